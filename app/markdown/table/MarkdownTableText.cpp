/*
 * Carries a pipe table between Markdown text and a grid model. On the way in,
 * readColumnAlignments() and unescapeCell() turn the delimiter row and the cell texts into grid
 * values; on the way out, write() goes over the model twice, first measuring, then writing.
 * locate() finds a table again by its cell texts, since its positions go stale when the text is
 * edited. A table's end is its last character, so its length is end - start + 1.
 */
#include "app/markdown/table/MarkdownTableText.h"

#include "core/markdown/MarkdownParser.h"

#include <QAbstractItemModel>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Both passes of write() take their text from here, so widths are measured on the escaped text:
// "a|b" counts as four characters.
QString mdTableCellText(const QAbstractItemModel *model, int row, int column)
{
    return MarkdownTableText::escapeCell(model->data(model->index(row, column), Qt::DisplayRole).toString());
}

// An aligned cell fills exactly the column's width, colons included: at width 5 that is ":----",
// "----:", ":---:" or "-----". write() passes no width below MIN_COLUMN_WIDTH, so the dash counts
// stay positive. The whole value is compared, so an alignment combined with a vertical flag takes
// the default branch and gets no colon.
QString mdTableDelimiterCell(int alignment, bool aligned, int width)
{
    switch (alignment) {
    case Qt::AlignLeft:
        return aligned ? QStringLiteral(" :") + QString(width - 1, QLatin1Char('-')) + QStringLiteral(" |")
                       : QStringLiteral(" :--- |");
    case Qt::AlignRight:
        return aligned ? QStringLiteral(" ") + QString(width - 1, QLatin1Char('-')) + QStringLiteral(": |")
                       : QStringLiteral(" ---: |");
    case Qt::AlignHCenter:
        return aligned ? QStringLiteral(" :") + QString(width - 2, QLatin1Char('-')) + QStringLiteral(": |")
                       : QStringLiteral(" :---: |");
    default:
        return aligned ? QStringLiteral(" ") + QString(width, QLatin1Char('-')) + QStringLiteral(" |")
                       : QStringLiteral(" --- |");
    }
}

// Positions are left out of the comparison, so a table that only moved still matches. Checking the
// counts first keeps the index into the other table in range.
bool mdTableSameCells(const MarkdownTable &a, const MarkdownTable &b)
{
    if (a.rows.size() != b.rows.size())
        return false;
    for (int row = 0; row < a.rows.size(); ++row) {
        const QVector<MarkdownTableCell> &left = a.rows.at(row).cells;
        const QVector<MarkdownTableCell> &right = b.rows.at(row).cells;
        if (left.size() != right.size())
            return false;
        for (int column = 0; column < left.size(); ++column) {
            if (left.at(column).text != right.at(column).text)
                return false;
        }
    }
    return true;
}

} // namespace

MarkdownTable MarkdownTableText::moved(MarkdownTable table, int by)
{
    table.start += by;
    table.end += by;
    for (MarkdownTableRow &row : table.rows) {
        row.start += by;
        row.end += by;
        for (MarkdownTableCell &cell : row.cells) {
            cell.start += by;
            cell.end += by;
        }
    }
    return table;
}

MarkdownTable MarkdownTableText::none()
{
    MarkdownTable table;
    table.start = -1;
    table.end = -1;
    return table;
}

MarkdownTable MarkdownTableText::locate(const QString &text, const MarkdownTable &table)
{
    // Still in its place: its text alone reads as the same table.
    if (table.start >= 0 && table.end >= table.start && table.end < text.size()) {
        // A table at 10 to 29 is cut out as 20 characters and must read as a single table from 0
        // to 19; its places are then shifted back by 10.
        const QVector<MarkdownTable> here =
            MarkdownParser::parseTable(text.mid(table.start, table.end - table.start + 1));
        if (here.size() == 1 && here.first().start == 0 && here.first().end == table.end - table.start
            && mdTableSameCells(here.first(), table))
            return moved(here.first(), table.start);
    }
    // Moved by an edit before it, or by a text put back whole (an undo).
    MarkdownTable nearest = none();
    for (const MarkdownTable &found : MarkdownParser::parseTable(text)) {
        if (!mdTableSameCells(found, table))
            continue;
        // A table lost before comes in with start -1: it skips the check in place, and the match
        // nearest the top of the text wins here. The strict comparison keeps the earlier find when
        // two are equally far away.
        if (nearest.start < 0 || qAbs(found.start - table.start) < qAbs(nearest.start - table.start))
            nearest = found;
    }
    return nearest;
}

QHash<int, Qt::AlignmentFlag> MarkdownTableText::readColumnAlignments(const QString &tableText)
{
    // One line only: a body row of dashes right under the delimiter row must
    // not be read as part of it.
    static const QRegularExpression delimiterRow(QStringLiteral("^[ \\t\\|\\:\\-]+$"),
                                                 QRegularExpression::MultilineOption);
    QHash<int, Qt::AlignmentFlag> alignments;
    const QRegularExpressionMatch match = delimiterRow.match(tableText);
    if (!match.hasMatch())
        return alignments;
    // For "| :--- | ---: |" the pieces are " :--- " and " ---: ", so column 0 is left and column 1
    // right. The counter moves only on a piece with a marker, so an indent before the first pipe
    // does not shift the columns.
    const QStringList pieces = match.captured(0).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    int column = 0;
    for (const QString &piece : pieces) {
        const QString marker = piece.trimmed();
        // Blanks after the last pipe are no column.
        if (marker.isEmpty())
            continue;
        const bool left = marker.startsWith(QLatin1Char(':'));
        const bool right = marker.endsWith(QLatin1Char(':'));
        Qt::AlignmentFlag alignment = Qt::AlignLeft;
        if (left && right)
            alignment = Qt::AlignHCenter;
        else if (right)
            alignment = Qt::AlignRight;
        alignments.insert(column++, alignment);
    }
    return alignments;
}

QString MarkdownTableText::unescapeCell(const QString &text)
{
    QString result = text;
    return result.replace(QStringLiteral("\\|"), QStringLiteral("|"));
}

// "a|b" becomes "a\|b", while "a\|b" stays as it is, so a pipe escaped by hand in the grid gets no
// second backslash.
QString MarkdownTableText::escapeCell(const QString &text)
{
    QString result;
    result.reserve(text.size() + 4);
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('|') && (i == 0 || text.at(i - 1) != QLatin1Char('\\')))
            result += QLatin1Char('\\');
        result += text.at(i);
    }
    return result;
}

QString MarkdownTableText::write(const QAbstractItemModel *model)
{
    if (!model)
        return QString();
    // Widths of the columns that hold text, and the box around those cells.
    QMap<int, int> widths;
    int firstRow = -1, lastRow = -1, firstColumn = -1, lastColumn = -1;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString text = mdTableCellText(model, row, column);
            if (text.trimmed().isEmpty())
                continue;
            widths[column] = qMax(widths.value(column, 0), qMax(int(MIN_COLUMN_WIDTH), int(text.length())));
            if (firstRow < 0)
                firstRow = row;
            // Rows are walked in rising order, so the latest hit is the last row, while columns
            // need a minimum and a maximum. Texts at (2, 3) and (4, 1) give rows 2 to 4 and
            // columns 1 to 3.
            lastRow = row;
            firstColumn = firstColumn < 0 ? column : qMin(firstColumn, column);
            lastColumn = qMax(lastColumn, column);
        }
    }
    if (firstRow < 0)
        return QString();

    int totalWidth = 0;
    for (int width : qAsConst(widths))
        totalWidth += width;
    // Blanks and pipes are not part of the sum. Widths of 30, 30 and 19 make 79 and are still
    // padded; at 80 the table is written compact.
    const bool aligned = totalWidth <= ALIGNED_MAX_WIDTH;

    QStringList lines;
    for (int row = firstRow; row <= lastRow; ++row) {
        QString line = QStringLiteral("|");
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // A column inside the box that holds no text has no entry in widths and is padded to
            // MIN_COLUMN_WIDTH.
            QString text = mdTableCellText(model, row, column);
            if (aligned)
                text = text.leftJustified(widths.value(column, MIN_COLUMN_WIDTH), QLatin1Char(' '));
            line += QLatin1Char(' ') + text + QStringLiteral(" |");
        }
        lines << line;
        if (row != firstRow)
            continue;
        QString delimiter = QStringLiteral("|");
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int alignment = model->data(model->index(row, column), Qt::TextAlignmentRole).toInt();
            delimiter += mdTableDelimiterCell(alignment, aligned, widths.value(column, MIN_COLUMN_WIDTH));
        }
        lines << delimiter;
    }
    return lines.join(QLatin1Char('\n'));
}
