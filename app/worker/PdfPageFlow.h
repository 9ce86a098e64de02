#pragma once

#include "app/worker/PdfOutlineBuilder.h"
#include "utils/pdf/PdfFileEditor.h"

#include <QRect>
#include <QRectF>
#include <QSet>
#include <QVector>
#include <QString>
#include <QStringList>
#include <QTextDocument>

#include <memory>

class PdfOutlineItem;
class QPainter;
class QPdfWriter;

// Paints the HTML 4 pages of one or more documents onto the pages of a PDF
// writer as one continuous body, cut into slices of the page's body height,
// with the header above and the footer below every slice. Each document is
// laid out on its own and let go once painted, so only one document's layout
// is held at a time; a document's first lines continue on the page where the
// document before it ended. The headings of all documents go into one
// outline. The painter is active on the writer for the flow's whole life.
class PdfPageFlow
{
public:
    PdfPageFlow(QPdfWriter &writer, QPainter &painter, const QString &headerHtml, const QString &footerHtml);

    // Lays out and paints one document's page, its pictures read only from
    // pictureFolders (PdfBodyDocument).
    void addDocument(const QString &html, const QStringList &pictureFolders);

    // Each document's ids are made its own in the flow (a merged file's
    // chapters may share them): off by default.
    void setChapterIds(bool chapterIds) { m_chapterIds = chapterIds; }

    // Puts header and footer on the last page (a flow without documents gets
    // one empty page); returns the edits the finished file needs: the outline
    // root (an item with an empty title on page 0) with one item per heading,
    // the places the documents' links to their own ids jump to, and the
    // stand-ins (radical signs, presentation forms) the documents write
    // themselves, kept in the text maps.
    PdfFileEdits finish();

private:
    // Makes page (counted from 0) the writer's current page.
    void goToPage(int page);
    void finishPage();
    // Paints the lines of the body that lie in the slice (document
    // coordinates; the painter is translated to it).
    void drawSlice(const QTextDocument &body, const QRect &slice);
    // Reserves the top of the first page for the end of the document before:
    // an empty first line of fixed height down to where that document ended.
    void insertSpacer(QTextDocument &body, int continueAt) const;

    QPdfWriter &m_writer;
    QPainter &m_painter;
    QTextDocument m_header;
    QTextDocument m_footer;
    qreal m_pageWidth = 0;
    qreal m_headerHeight = 0;
    qreal m_footerHeight = 0;
    qreal m_bodyHeight = 0;
    QRectF m_headerClip;
    QRectF m_footerClip;
    PdfOutlineBuilder m_outline;
    QVector<PdfNamedDestination> m_destinations;
    QSet<uint> m_writtenStandIns;
    bool m_chapterIds = false;
    int m_documents = 0;
    // The document before ended with a page break.
    bool m_breakPending = false;

    // The writer's current page, counted from 0; whether a slice was painted
    // on it that still lacks its header and footer; whether any was painted.
    int m_currentPage = 0;
    bool m_pageOpen = false;
    bool m_painted = false;
    // Where the next document starts: its page, and the height already used
    // on that page (0: the page is a new one).
    int m_nextPage = 0;
    int m_continueAt = 0;
};
