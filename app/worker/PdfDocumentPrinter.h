#pragma once

#include "utils/pdf/PdfFileEditor.h"

#include <QPair>
#include <QString>

#include <memory>

class PdfOutlineBuilder;
class PdfOutlineItem;
class QPainter;
class QPdfWriter;
class QTextDocument;

// Paginates the HTML 4 page of a document onto a PDF writer with Qt's
// rich-text engine: the print style in place of the preview style, a header
// and a footer on every page, and the heading outline that the PDF editor
// later writes into the file as bookmarks (PdfPageFlow paints several
// documents as one). Keeps no state; runs on the background worker thread.
class PdfDocumentPrinter
{
public:
    // The print style in place of every style sheet of the page, without the
    // spacer paragraphs of the HTML 4 template, and with a one-pixel span
    // before every bold run (the engine drops the weight of a run that starts
    // a line otherwise).
    static QString applyPdfStyle(const QString &html);

    // Lays the body out in slices of the page's body height and paints them
    // page by page with the header above and the footer below; returns the
    // edits the finished file needs (PdfPageFlow::finish). The painter is
    // active on the writer. Pictures are read only from pictureFolders.
    static PdfFileEdits printPdfFile(QPdfWriter &writer, QPainter &painter, const QString &html,
                                                        const QString &headerHtml, const QString &footerHtml,
                                                        const QStringList &pictureFolders);

    // The outline of a laid-out body whose pages are bodyHeight high, with
    // the header and footer of the given heights on every page.
    static std::shared_ptr<PdfOutlineItem> buildOutline(const QTextDocument &body, qreal headerHeight,
                                                        qreal footerHeight, qreal bodyHeight);
    // Adds the headings of a laid-out body to outline; the body's top lies
    // topOffset below the top of the first page's body.
    static void addOutlineHeadings(PdfOutlineBuilder &outline, const QTextDocument &body, qreal headerHeight,
                                   qreal footerHeight, qreal bodyHeight, int topOffset);

    // Where a heading whose top lies at top (in the body) points: its page,
    // counted from 1, and its y in the page's PDF space.
    static QPair<int, int> outlinePlace(int top, int bodyHeight, int band);

    // The resources: print style, page header and page footer.
    static QString pdfStyle();
    static QString pageHeaderHtml();
    static QString pageFooterHtml();
};
