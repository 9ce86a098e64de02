#include "app/worker/PdfListMarks.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QVector>

#include <cmath>

namespace {

// A numbered item's mark: its number and a full stop.
bool listMarksIsNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\d{1,19}\\.$"));
    return number.match(text).hasMatch();
}

qreal listMarksBaseline(const QTextDocument &body, const QTextBlock &block)
{
    const QTextLayout *lines = block.layout();
    const qreal top = body.documentLayout()->blockBoundingRect(block).top();
    return lines && lines->lineCount() > 0 ? top + lines->lineAt(0).y() + lines->lineAt(0).ascent() : top;
}

// Whether the cell holds only a bullet or a task's box, or the number of an
// item of a list numbered from elsewhere than 1 ("7.").
bool listMarksIsMark(const QTextDocument &body, const QTextTableCell &cell)
{
    const QTextBlock block = body.findBlock(cell.firstPosition());
    if (block.position() + block.length() <= cell.lastPosition())
        return false;
    const QString text = block.text().trimmed();
    return text == QStringLiteral("\u2022") || text == QStringLiteral("\u2610") || text == QStringLiteral("\u2611")
           || listMarksIsNumber(text);
}

// The column of a list item's mark, when the table is a list item's: one row
// of the mark's cell and the item's text (the mark first, or last once the
// item is laid out from the right); else -1.
int listMarksColumn(const QTextDocument &body, const QTextTable &table)
{
    if (table.rows() != 1 || table.columns() != 2)
        return -1;
    if (listMarksIsMark(body, table.cellAt(0, 0)))
        return 0;
    return listMarksIsMark(body, table.cellAt(0, 1)) ? 1 : -1;
}

// Every list item's table, outer ones first, in the order of the text;
// walked with a list, not by recursion.
QVector<QTextTable *> listMarksItems(QTextDocument &body)
{
    QVector<QTextTable *> items;
    QVector<QTextFrame *> pending{body.rootFrame()};
    while (!pending.isEmpty()) {
        QTextFrame *frame = pending.takeLast();
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            if (listMarksColumn(body, *table) >= 0)
                items.append(table);
        }
        const QList<QTextFrame *> children = frame->childFrames();
        for (int i = children.size(); i > 0; --i)
            pending.append(children.at(i - 1));
    }
    return items;
}

} // namespace

int PdfListMarks::putOnTheTextsSide(QTextDocument &body)
{
    int mirrored = 0;
    QTextCursor edit(&body);
    edit.beginEditBlock();
    for (QTextTable *table : listMarksItems(body)) {
        const QTextTableCell mark = table->cellAt(0, 0);
        if (listMarksColumn(body, *table) != 0
            || body.findBlock(mark.firstPosition()).blockFormat().layoutDirection() != Qt::RightToLeft)
            continue;
        // The mark's cell goes behind the text's, with its content, format
        // and width.
        QTextCursor content(&body);
        content.setPosition(mark.firstPosition());
        content.setPosition(mark.lastPosition(), QTextCursor::KeepAnchor);
        const QTextDocumentFragment markContent = content.selection();
        const QTextCharFormat markCellFormat = mark.format();
        QTextTableFormat format = table->format();
        QVector<QTextLength> widths = format.columnWidthConstraints();
        table->appendColumns(1);
        QTextTableCell moved = table->cellAt(0, 2);
        // A number stands at the side of its cell next to the text: its
        // left, once the cell is on the text's right.
        QTextCharFormat movedFormat = markCellFormat;
        const bool number = listMarksIsNumber(body.findBlock(mark.firstPosition()).text().trimmed());
        if (number) {
            QTextTableCellFormat cellFormat = movedFormat.toTableCellFormat();
            const qreal right = cellFormat.rightPadding();
            cellFormat.setRightPadding(cellFormat.leftPadding());
            cellFormat.setLeftPadding(right);
            movedFormat = cellFormat;
        }
        moved.setFormat(movedFormat);
        QTextCursor into = moved.firstCursorPosition();
        into.insertFragment(markContent);
        if (number) {
            QTextBlockFormat alignment = into.blockFormat();
            alignment.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
            into.setBlockFormat(alignment);
        }
        table->removeColumns(0, 1);
        if (widths.size() == 2) {
            std::swap(widths[0], widths[1]);
            format = table->format();
            format.setColumnWidthConstraints(widths);
            table->setFormat(format);
        }
        ++mirrored;
    }
    edit.endEditBlock();
    return mirrored;
}

int PdfListMarks::levelWithText(QTextDocument &body, qreal pageHeight)
{
    const QVector<QTextTable *> items = listMarksItems(body);
    // Laid out whole first: the layout of a changed table is brought up to
    // date only as far as it is asked for.
    body.documentLayout()->documentSize();
    int moved = 0;
    QTextCursor edit(&body);
    edit.beginEditBlock();
    for (QTextTable *table : items) {
        const int markColumn = listMarksColumn(body, *table);
        QTextTableCell cell = table->cellAt(0, markColumn);
        const QTextBlock mark = body.findBlock(cell.firstPosition());
        const QTextBlock text = body.findBlock(table->cellAt(0, 1 - markColumn).firstPosition());
        const qreal markBaseline = listMarksBaseline(body, mark);
        const qreal textBaseline = listMarksBaseline(body, text);
        // Where the page ends between them, the text's line was moved to
        // the next page: the page cuts move the item whole, and it is set
        // level there.
        if (pageHeight > 0 && std::floor(markBaseline / pageHeight) != std::floor(textBaseline / pageHeight))
            continue;
        const qreal below = listMarksIsNumber(mark.text().trimmed()) ? 0 : MARK_BASELINE_BELOW_TEXT;
        const qreal shift = below - (markBaseline - textBaseline);
        if (qAbs(shift) < 0.5)
            continue;
        QTextTableCellFormat format = cell.format().toTableCellFormat();
        const qreal top = format.hasProperty(QTextFormat::TableCellTopPadding) ? format.topPadding()
                                                                                 : table->format().cellPadding();
        format.setTopPadding(qMax<qreal>(0, top + shift));
        cell.setFormat(format);
        ++moved;
    }
    edit.endEditBlock();
    if (moved > 0)
        body.markContentsDirty(0, body.characterCount());
    return moved;
}
