/*
 * Prepares HTML for printing, passes it through PdfPageFlow to the PDF writer, and works out where
 * the headings of a laid-out body fall in the PDF outline. The outline methods share one integer
 * page arithmetic: addOutlineHeadings finds each heading's distance from the start of the body and
 * outlinePlace turns it into a page number and a height on that page.
 */
#include "app/worker/PdfDocumentPrinter.h"

#include "app/worker/PdfOutlineBuilder.h"
#include "app/worker/PdfPageFlow.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/pdf/PdfOutlineItem.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>


namespace {

const QString PDF_STYLE = QStringLiteral(":/template/pdf.css");
const QString PAGE_HEADER = QStringLiteral(":/template/pdf_page_header.html");
const QString PAGE_FOOTER = QStringLiteral(":/template/pdf_page_footer.html");

// Drops the fraction, so 841.9 gives 841; the divisions by page height below are then whole-number
// ones.
int truncated(qreal value)
{
    return static_cast<int>(value);
}

// Every "<style>…</style>" whose inside holds no "<" becomes one holding the
// print style. Built in one pass; the style text is taken as it is.
QString replaceStyleSheets(const QString &html, const QString &style)
{
    // Matched exactly, so a style tag with attributes or in capitals is left as it is.
    static const QString open = QStringLiteral("<style>");
    static const QString close = QStringLiteral("</style>");
    QString result;
    result.reserve(html.size());
    int from = 0;
    while (true) {
        const int start = html.indexOf(open, from);
        if (start < 0)
            break;
        const int inside = start + open.size();
        int end = inside;
        while (end < html.size() && html.at(end) != QLatin1Char('<'))
            ++end;
        // An empty sheet, one with "<" inside, or one without its closing tag ends up here. Moving
        // on to just after the opening tag guarantees progress, so the loop ends.
        if (end == inside || !html.midRef(end).startsWith(close)) {
            // Not a plain style sheet: keep "<style>" and look further on.
            result += html.midRef(from, inside - from);
            from = inside;
            continue;
        }
        result += html.midRef(from, start - from);
        result += open;
        result += style;
        result += close;
        // In "a<style>x</style>b" the tag starts at 1, the inside at 8 and the closing tag at 9,
        // so the search resumes at 17, on "b". The inserted style is never searched itself.
        from = end + close.size();
    }
    result += html.midRef(from);
    return result;
}

} // namespace

QString PdfDocumentPrinter::pdfStyle()
{
    return FileUtils::readFileToString(PDF_STYLE);
}

QString PdfDocumentPrinter::pageHeaderHtml()
{
    return FileUtils::readFileToString(PAGE_HEADER);
}

QString PdfDocumentPrinter::pageFooterHtml()
{
    return FileUtils::readFileToString(PAGE_FOOTER);
}

QString PdfDocumentPrinter::applyPdfStyle(const QString &html)
{
    // The style sheets are exchanged first, so the removals and replacements below also run over
    // the inserted style text.
    QString result = replaceStyleSheets(html, pdfStyle());
    result.remove(QStringLiteral("<p style=\"line-height: 50px\">&nbsp;</p>"));
    result.remove(QStringLiteral("<p style=\"line-height: 70px\">&nbsp;</p>"));
    static const QString tinySpace = QStringLiteral("<span style=\"font-size: 1px;\">&nbsp;</span>");
    // Only the bare tags match, so "<br>" is not affected. Running the method twice on the same
    // HTML would put a second tiny space before each bold part.
    result.replace(QStringLiteral("<strong>"), tinySpace + QStringLiteral("<strong>"));
    result.replace(QStringLiteral("<b>"), tinySpace + QStringLiteral("<b>"));
    return result;
}

QPair<int, int> PdfDocumentPrinter::outlinePlace(int top, int bodyHeight, int band)
{
    // Without a page height there is nothing to divide by: everything goes to page 1.
    if (bodyHeight <= 0)
        return {1, band};
    // Pages count from 1, and the height shrinks as the heading moves down the page. With a body
    // height of 800, a band of 110 and a top of 1700, the page is 1700 / 800 + 1 = 3 and the
    // height 800 + 110 - 100 = 810.
    return {top / bodyHeight + 1, bodyHeight + band - top % bodyHeight};
}

std::shared_ptr<PdfOutlineItem> PdfDocumentPrinter::buildOutline(const QTextDocument &body, qreal headerHeight,
                                                                 qreal footerHeight, qreal bodyHeight)
{
    PdfOutlineBuilder outline;
    // The offset is 0 because this body is the only one in the outline and starts on its first
    // page.
    addOutlineHeadings(outline, body, headerHeight, footerHeight, bodyHeight, 0);
    return outline.root();
}

// Appends one body's headings to an outline that may already hold others. The topOffset is added
// to every position in this body, so it must be in the same units as the layout.
void PdfDocumentPrinter::addOutlineHeadings(PdfOutlineBuilder &outline, const QTextDocument &body,
                                            qreal headerHeight, qreal footerHeight, qreal bodyHeight, int topOffset)
{
    // Header and footer are truncated separately before adding: 40.7 and 30.6 give 40 + 30 + 10 =
    // 80.
    const int band = truncated(headerHeight) + truncated(footerHeight) + 10;
    const int pageBodyHeight = truncated(bodyHeight);
    QAbstractTextDocumentLayout *layout = body.documentLayout();
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        // The level is 0 for a block that is no heading.
        const int level = block.blockFormat().headingLevel();
        if (level <= 0)
            continue;
        const QRectF bounds = layout->blockBoundingRect(block);
        QtLog::debug() << "BackgroundTaskWorker::printPdfFile - blockHeadingLevel: " << level
                       << ", pageSize=" << body.pageSize() << ", rect=" << bounds << ", text=" << block.text();
        int top = topOffset + truncated(bounds.top());
        // A heading that did not fit at the bottom of a page has its first
        // line moved to the next page, below the block's own top: it points
        // at that line.
        const QTextLayout *lines = block.layout();
        if (lines && lines->lineCount() > 0 && pageBodyHeight > 0) {
            const int lineTop = topOffset + truncated(bounds.top() + lines->lineAt(0).y());
            if (lineTop / pageBodyHeight > top / pageBodyHeight)
                top = lineTop;
        }
        const QPair<int, int> place = outlinePlace(top, pageBodyHeight, band);
        outline.addHeading(block.text(), level, place.first, place.second);
    }
}

PdfFileEdits PdfDocumentPrinter::printPdfFile(QPdfWriter &writer, QPainter &painter,
                                                                 const QString &html, const QString &headerHtml,
                                                                 const QString &footerHtml,
                                                                 const QStringList &pictureFolders)
{
    // The caller keeps the writer and painter, which must outlive the flow. The HTML goes in as
    // given, without applyPdfStyle, and finish comes last because its result is what the caller
    // gets back.
    PdfPageFlow flow(writer, painter, headerHtml, footerHtml);
    flow.addDocument(html, pictureFolders);
    return flow.finish();
}
