#include "app/worker/PdfPageFlow.h"

#include "app/worker/PdfBodyDocument.h"
#include "app/worker/PdfBreakMarkup.h"
#include "app/worker/PdfDocumentPrinter.h"
#include "app/worker/PdfInnerLinks.h"
#include "app/worker/PdfListMarks.h"
#include "app/worker/PdfPageBreaks.h"
#include "app/worker/PdfTallPictures.h"
#include "app/worker/PdfWideTables.h"
#include "utils/pdf/PdfToUnicodeMap.h"

#include <QAbstractTextDocumentLayout>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>
#include <QTextBlock>
#include <QTextCursor>

#include <cmath>

namespace {

// How often the marks are set level and the cuts moved again, at most.
const int MARK_LEVELLING_ROUNDS = 4;

// How far inside a slice's edges a line must reach to be drawn on its page.
const qreal SLICE_EDGE = 0.5;

// Halves away from zero.
int roundedFlowLength(qreal value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

PdfPageFlow::PdfPageFlow(QPdfWriter &writer, QPainter &painter, const QString &headerHtml, const QString &footerHtml)
    : m_writer(writer)
    , m_painter(painter)
{
    m_pageWidth = painter.viewport().width();
    const qreal pageHeight = painter.viewport().height();

    m_header.setPageSize(QSizeF(m_pageWidth, pageHeight));
    m_header.setHtml(headerHtml);
    m_headerHeight = m_header.size().height();

    m_footer.setPageSize(QSizeF(m_pageWidth, pageHeight));
    m_footer.setHtml(footerHtml);
    m_footerHeight = m_footer.size().height();

    m_bodyHeight = pageHeight - roundedFlowLength(m_headerHeight) - roundedFlowLength(m_footerHeight);
    m_headerClip = QRectF(0, 0, roundedFlowLength(m_header.size().width()), roundedFlowLength(m_headerHeight));
    m_footerClip = QRectF(0, 0, roundedFlowLength(m_footer.size().width()), roundedFlowLength(m_footerHeight));
}

void PdfPageFlow::insertSpacer(QTextDocument &body, int continueAt) const
{
    const qreal height = continueAt - body.documentMargin();
    if (height <= 0)
        return;
    QTextCursor cursor(&body);
    cursor.movePosition(QTextCursor::Start);
    cursor.insertBlock(body.begin().blockFormat(), body.begin().charFormat());
    QTextCursor spacer(&body);
    spacer.movePosition(QTextCursor::Start);
    QTextBlockFormat format;
    format.setTopMargin(0);
    format.setBottomMargin(0);
    format.setLineHeight(height, QTextBlockFormat::FixedHeight);
    spacer.setBlockFormat(format);
    spacer.setBlockCharFormat(QTextCharFormat());
}

void PdfPageFlow::addDocument(const QString &html, const QStringList &pictureFolders)
{
    const int pageBodyHeight = static_cast<int>(m_bodyHeight);

    PdfBodyDocument body(pictureFolders);
    body.setUndoRedoEnabled(false);
    PdfWideTables::breakLongWords(body);
    body.setHtml(PdfBreakMarkup::rewrite(html));
    // A break that ends the document before starts this one on a new page;
    // one that ends this document waits for the next, and leaves no empty
    // page at the file's end.
    if (m_breakPending && m_continueAt > 0) {
        ++m_nextPage;
        m_continueAt = 0;
    }
    m_breakPending = PdfBreakMarkup::dropBreaksAtTheEnd(body) > 0;
    ++m_documents;
    PdfInnerLinks::prepare(body, m_chapterIds ? QStringLiteral("c%1-").arg(m_documents) : QString());
    for (const uint codePoint : body.toPlainText().toUcs4()) {
        if (PdfToUnicodeMap::isStandIn(codePoint))
            m_writtenStandIns.insert(codePoint);
    }
    if (m_continueAt > 0)
        insertSpacer(body, m_continueAt);
    const int firstPage = m_nextPage;
    PdfListMarks::putOnTheTextsSide(body);
    body.setPageSize(QSizeF(m_pageWidth, m_bodyHeight));
    PdfWideTables::fitToPage(body);
    PdfTallPictures::fitToPage(body, m_bodyHeight);
    // The marks are set level once the cuts are settled: a mark padded down
    // before may cross a page's end that a moved cut takes away. Setting
    // them level makes an item taller, which may move a cut again.
    PdfPageBreaks::keepTogether(body, m_bodyHeight);
    for (int round = 0; round < MARK_LEVELLING_ROUNDS && PdfListMarks::levelWithText(body, m_bodyHeight) > 0; ++round)
        PdfPageBreaks::keepTogether(body, m_bodyHeight);

    PdfDocumentPrinter::addOutlineHeadings(m_outline, body, m_headerHeight, m_footerHeight, m_bodyHeight,
                                           firstPage * pageBodyHeight);
    PdfPageBreaks::partParagraphsAtCuts(body, m_bodyHeight);
    // The body's top on a page, in the page's PDF space (points from its
    // foot): below the page's margin and the header.
    const QPageLayout layout = m_writer.pageLayout();
    const qreal bodyTopY = layout.fullRectPoints().height() - layout.paintRectPoints().top()
                           - roundedFlowLength(m_headerHeight);
    PdfInnerLinks::addDestinations(m_destinations, body, m_bodyHeight, bodyTopY, firstPage * pageBodyHeight);

    const QSizeF bodySize = body.size();
    const QRect docRect(0, 0, roundedFlowLength(bodySize.width()), roundedFlowLength(bodySize.height()));
    QRect slice(0, 0, roundedFlowLength(m_pageWidth), roundedFlowLength(m_bodyHeight));
    int page = firstPage;
    while (slice.intersects(docRect)) {
        goToPage(page);
        m_painter.resetTransform();
        m_painter.translate(0, -slice.top());
        m_painter.translate(0, roundedFlowLength(m_headerHeight));
        drawSlice(body, slice);
        m_pageOpen = true;
        m_painted = true;
        slice.translate(0, slice.height());
        ++page;
    }
    if (page == firstPage)
        return;

    // The next document goes on below this one's end, unless that end fills
    // the page (or leaves no room below the page's own margin).
    const int used = docRect.height() - (page - 1 - firstPage) * slice.height();
    if (used >= slice.height() - body.documentMargin()) {
        m_nextPage = page;
        m_continueAt = 0;
    } else {
        m_nextPage = page - 1;
        m_continueAt = used;
    }
}

void PdfPageFlow::drawSlice(const QTextDocument &body, const QRect &slice)
{
    // The layout draws every block that touches its clip, one ending right
    // on the slice's top edge included (and of a block, the line above the
    // clip as well: paragraphs are parted at the cuts for that), and the PDF
    // keeps the text that the clip hides: the last line of a page would be
    // in the next page's text once more. The blocks are chosen from the
    // slice's inside; the clip stays the slice's own.
    m_painter.save();
    m_painter.setClipRect(slice);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(slice).adjusted(0, SLICE_EDGE, 0, -SLICE_EDGE);
    body.documentLayout()->draw(&m_painter, context);
    m_painter.restore();
}

void PdfPageFlow::goToPage(int page)
{
    if (page <= m_currentPage)
        return;
    finishPage();
    while (m_currentPage < page) {
        m_writer.newPage();
        ++m_currentPage;
    }
}

void PdfPageFlow::finishPage()
{
    if (!m_pageOpen)
        return;
    m_painter.resetTransform();
    m_header.drawContents(&m_painter, m_headerClip);

    m_painter.translate(0, roundedFlowLength(m_headerHeight));
    m_painter.translate(0, m_bodyHeight);
    m_footer.drawContents(&m_painter, m_footerClip);
    m_pageOpen = false;
}

PdfFileEdits PdfPageFlow::finish()
{
    // Without any document the file still gets its one page with header
    // and footer, as an empty document does.
    if (!m_painted)
        addDocument(QString(), QStringList());
    finishPage();
    PdfFileEdits edits;
    edits.outline = m_outline.root();
    edits.mendTextMaps = true;
    edits.keptStandIns = m_writtenStandIns;
    edits.mendInnerLinks = true;
    edits.destinations = m_destinations;
    return edits;
}
