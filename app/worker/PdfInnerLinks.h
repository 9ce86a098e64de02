#pragma once

#include "utils/pdf/PdfFileEditor.h"

#include <QString>
#include <QVector>

class QTextDocument;

// Links of a document exported to PDF to places of the document itself
// (a footnote's mark and its note, "#fn-…" and "#fnref-…"). The rich-text
// engine writes every link as a web address, and takes each element with an
// id for a link to nowhere; the PDF gets jumps to named destinations instead
// (PdfFileEditor), and what is no link is not written as one.
class PdfInnerLinks
{
public:
    // Once the HTML is set: a link to an id the document has points at it
    // under its new name; one to an id it lacks, and an element's id alone,
    // are no links. Each id is prefixed (a merged file's chapters may share
    // them); returns how many links point into the document.
    static int prepare(QTextDocument &body, const QString &prefix);

    // Once the body is laid out and its pages cut, on pages whose body is
    // bodyHeight high and starts at bodyTopY in the page's PDF space: the
    // place of each of its ids (the top of the line it starts on), the body's
    // top lying topOffset below the top of the first page's body.
    static void addDestinations(QVector<PdfNamedDestination> &destinations, const QTextDocument &body,
                                qreal bodyHeight, qreal bodyTopY, int topOffset);
};
