#include "app/worker/PdfDocumentPrinter.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/pdf/PdfOutlineItem.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRect>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cmath>

namespace {

const QString PDF_STYLE = QStringLiteral(":/template/pdf.css");
const QString PAGE_HEADER = QStringLiteral(":/template/pdf_page_header.html");
const QString PAGE_FOOTER = QStringLiteral(":/template/pdf_page_footer.html");

// Halves away from zero.
int roundedLength(qreal value)
{
    return static_cast<int>(std::lround(value));
}

int truncated(qreal value)
{
    return static_cast<int>(value);
}

// Every "<style>…</style>" whose inside holds no "<" becomes one holding the
// print style. Built in one pass; the style text is taken as it is.
QString replaceStyleSheets(const QString &html, const QString &style)
{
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
    QString result = replaceStyleSheets(html, pdfStyle());
    result.remove(QStringLiteral("<p style=\"line-height: 50px\">&nbsp;</p>"));
    result.remove(QStringLiteral("<p style=\"line-height: 70px\">&nbsp;</p>"));
    static const QString tinySpace = QStringLiteral("<span style=\"font-size: 1px;\">&nbsp;</span>");
    result.replace(QStringLiteral("<strong>"), tinySpace + QStringLiteral("<strong>"));
    result.replace(QStringLiteral("<b>"), tinySpace + QStringLiteral("<b>"));
    return result;
}

QPair<int, int> PdfDocumentPrinter::outlinePlace(int top, int bodyHeight, int band)
{
    if (bodyHeight <= 0)
        return {1, band};
    return {top / bodyHeight + 1, bodyHeight + band - top % bodyHeight};
}

std::shared_ptr<PdfOutlineItem> PdfDocumentPrinter::buildOutline(const QTextDocument &body, qreal headerHeight,
                                                                 qreal footerHeight, qreal bodyHeight)
{
    auto root = std::make_shared<PdfOutlineItem>(QString(), 0, QPointF(0, 0));
    const int band = truncated(headerHeight) + truncated(footerHeight) + 10;
    const int pageBodyHeight = truncated(bodyHeight);
    QAbstractTextDocumentLayout *layout = body.documentLayout();
    std::shared_ptr<PdfOutlineItem> previous;
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level <= 0)
            continue;
        const QRectF bounds = layout->blockBoundingRect(block);
        QtLog::debug() << "BackgroundTaskWorker::printPdfFile - blockHeadingLevel: " << level
                       << ", pageSize=" << body.pageSize() << ", rect=" << bounds << ", text=" << block.text();
        const QPair<int, int> place = outlinePlace(truncated(bounds.top()), pageBodyHeight, band);
        auto item = std::make_shared<PdfOutlineItem>(block.text(), place.first, QPointF(0, place.second));
        item->level = level;

        std::shared_ptr<PdfOutlineItem> parent;
        if (!previous) {
            parent = root;
        } else if (level == previous->level) {
            parent = previous->parent.lock();
        } else if (level > previous->level) {
            parent = previous;
        } else {
            parent = previous->parent.lock();
            while (parent && parent->level >= level)
                parent = parent->parent.lock();
        }
        PdfOutlineItem::appendChild(parent ? parent : root, item);
        previous = item;
    }
    return root;
}

std::shared_ptr<PdfOutlineItem> PdfDocumentPrinter::printPdfFile(QPdfWriter &writer, QPainter &painter,
                                                                 const QString &html, const QString &headerHtml,
                                                                 const QString &footerHtml)
{
    return printPdfFile(writer, painter, QStringList{html}, headerHtml, footerHtml);
}

std::shared_ptr<PdfOutlineItem> PdfDocumentPrinter::printPdfFile(QPdfWriter &writer, QPainter &painter,
                                                                 QStringList pages, const QString &headerHtml,
                                                                 const QString &footerHtml)
{
    const qreal pageWidth = painter.viewport().width();
    const qreal pageHeight = painter.viewport().height();

    QTextDocument header;
    header.setPageSize(QSizeF(pageWidth, pageHeight));
    header.setHtml(headerHtml);
    const qreal headerHeight = header.size().height();

    QTextDocument footer;
    footer.setPageSize(QSizeF(pageWidth, pageHeight));
    footer.setHtml(footerHtml);
    const qreal footerHeight = footer.size().height();

    const qreal bodyHeight = pageHeight - roundedLength(headerHeight) - roundedLength(footerHeight);

    QTextDocument body;
    body.setUndoRedoEnabled(false);
    body.setHtml(pages.isEmpty() ? QString() : pages.takeFirst());
    // The later pages are appended one by one, each parsed on its own: every
    // page carries its own style sheet, which the engine would otherwise
    // apply to the nodes of all later pages too (a cost growing with the
    // square of their number), and the parser holds one page at a time. Each
    // page starts a block of its own with its own first block's format, as
    // in one combined text.
    QTextCursor cursor(&body);
    while (!pages.isEmpty()) {
        QTextDocument page;
        page.setUndoRedoEnabled(false);
        page.setHtml(pages.takeFirst());
        const QTextBlockFormat firstFormat = page.begin().blockFormat();
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        const int start = cursor.position();
        cursor.insertFragment(QTextDocumentFragment(&page));
        QTextCursor first(&body);
        first.setPosition(start);
        first.setBlockFormat(firstFormat);
    }
    body.setPageSize(QSizeF(pageWidth, bodyHeight));

    std::shared_ptr<PdfOutlineItem> root = buildOutline(body, headerHeight, footerHeight, bodyHeight);

    const QSizeF bodySize = body.size();
    const QRect docRect(0, 0, roundedLength(bodySize.width()), roundedLength(bodySize.height()));
    QRect slice(0, 0, roundedLength(pageWidth), roundedLength(bodyHeight));
    const QRectF headerClip(0, 0, roundedLength(header.size().width()), roundedLength(headerHeight));
    const QRectF footerClip(0, 0, roundedLength(footer.size().width()), roundedLength(footerHeight));
    while (slice.intersects(docRect)) {
        painter.resetTransform();
        painter.translate(0, -slice.top());
        painter.translate(0, roundedLength(headerHeight));
        body.drawContents(&painter, slice);

        painter.resetTransform();
        header.drawContents(&painter, headerClip);

        painter.translate(0, roundedLength(headerHeight));
        painter.translate(0, bodyHeight);
        footer.drawContents(&painter, footerClip);

        slice.translate(0, slice.height());
        if (slice.intersects(docRect))
            writer.newPage();
    }
    return root;
}
