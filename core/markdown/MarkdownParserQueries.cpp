// Structure queries of MarkdownParser: line tables, inline formats, tables.

#include "core/markdown/MarkdownParser.h"

#include "core/markdown/CmarkDocument.h"
#include "core/markdown/Utf8PositionMap.h"

#include <cmark-gfm.h>

#include <memory>

// These are variables, not enumerators: the library sets them when the extensions are registered.
// They can be compared with a node's type at run time, but a value of 0 means that the type does
// not exist yet.
extern "C" cmark_node_type CMARK_NODE_STRIKETHROUGH;
extern "C" cmark_node_type CMARK_NODE_TABLE;
extern "C" cmark_node_type CMARK_NODE_TABLE_ROW;
extern "C" cmark_node_type CMARK_NODE_TABLE_CELL;

namespace {

// Lets a walk end at any return without leaking its iterator.
struct IterDeleter
{
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};
using IterPtr = std::unique_ptr<cmark_iter, IterDeleter>;

// A source position of the library: 1-based line, 1-based byte column.
struct SourcePos
{
    int line = 0;
    int column = 0;
};

SourcePos startOf(cmark_node *node)
{
    return {cmark_node_get_start_line(node), cmark_node_get_start_column(node)};
}

// The library's end column names the last byte of the node, not the one after it, so the ranges
// built from it are inclusive.
SourcePos endOf(cmark_node *node)
{
    return {cmark_node_get_end_line(node), cmark_node_get_end_column(node)};
}

} // namespace

// Works on the encoded bytes because the library counts columns in bytes. "a", a line feed and "é"
// give the lengths {2, 2} and the starts {0, 2}. A line feed at the very end opens no further
// entry.
LinesBytesInfo MarkdownParser::getLinesBytesInfo(const QString &text)
{
    LinesBytesInfo info;
    const QByteArray utf8 = text.toUtf8();
    const int n = utf8.size();
    int lineStart = 0;
    while (lineStart < n) {
        const int feed = utf8.indexOf('\n', lineStart);
        // A last line without a line feed runs to the end of the bytes; otherwise the feed belongs
        // to the line it ends.
        const int lineEnd = feed < 0 ? n : feed + 1;
        info.lineLengths.append(lineEnd - lineStart);
        info.lineStarts.append(lineStart);
        lineStart = lineEnd;
    }
    return info;
}

int MarkdownParser::toPosition(const LinesBytesInfo &lines, int line, int column)
{
    if (line >= 1 && line <= lines.lineStarts.size())
        return lines.lineStarts.at(line - 1) + column - 1;
    int offset = column - 1;
    const int before = qMin(line - 1, lines.lineLengths.size());
    for (int i = 0; i < before; ++i)
        offset += lines.lineLengths.at(i);
    return offset;
}

// Byte columns become UTF-16 positions through a map of the same bytes that are parsed. In "é *b*"
// the emphasis has the columns 4 to 6, thus the byte offsets 3 to 5, and is reported as 2 to 4
// because "é" takes two bytes but one UTF-16 unit.
QVector<InlineFormatInfo> MarkdownParser::parseInlineFormatInfo(const QString &text)
{
    QVector<InlineFormatInfo> result;
    const QByteArray utf8 = CmarkDocument::sourceText(text).toUtf8();
    const Utf8PositionMap positions(utf8);
    const CmarkDocument document = CmarkDocument::parse(utf8, CmarkDocument::Extensions::Standard);
    if (!document.root())
        return result;

    // Tested against 0 below, since 0 is also the library's "none" type and must not count as a
    // span.
    const int strike = static_cast<int>(CMARK_NODE_STRIKETHROUGH);
    auto isSpanKind = [strike](int type) {
        return type == CMARK_NODE_EMPH || type == CMARK_NODE_STRONG || type == CMARK_NODE_LINK
            || type == CMARK_NODE_IMAGE || (strike != 0 && type == strike);
    };

    // The text is one line, so the columns are byte offsets into it. Every
    // open element keeps its own start column, so an element that contains
    // another one (or a code span) still gets its exact range.
    QVector<int> openStarts;
    IterPtr iter(cmark_iter_new(document.root()));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const int type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_ENTER) {
            if (isSpanKind(type)) {
                // Works as a stack: elements close in the reverse order of opening, so the last
                // start belongs to the element that closes next. For "**a *b* c**" the emphasis (4
                // to 6) is reported before the strong element (0 to 10).
                openStarts.append(cmark_node_get_start_column(node));
            } else if (type == CMARK_NODE_CODE) {
                // A code span is a leaf and gets no exit event, so it is recorded on entry and
                // never put on the stack.
                result.append({type, positions.at(cmark_node_get_start_column(node) - 1),
                               positions.at(cmark_node_get_end_column(node) - 1)});
            }
        } else if (event == CMARK_EVENT_EXIT && isSpanKind(type) && !openStarts.isEmpty()) {
            const int startColumn = openStarts.takeLast();
            const int endColumn = cmark_node_get_end_column(node);
            // A link without a usable column range is left out. Its start has already been taken
            // off the stack, so the elements around it still find their own.
            if (type == CMARK_NODE_LINK && !(startColumn > 0 && endColumn > startColumn))
                continue;
            result.append({type, positions.at(startColumn - 1), positions.at(endColumn - 1)});
        }
    }
    return result;
}

// Builds each table from the inside out: a cell joins its row, a row its table and a table the
// result when the walk leaves it.
QVector<MarkdownTable> MarkdownParser::parseTable(const QString &text)
{
    QVector<MarkdownTable> result;
    // The line table, the position map and the parse all use this one string, so their offsets
    // agree. The cell texts are cut from `text` with these positions, which requires both strings
    // to match position for position.
    const QString source = CmarkDocument::sourceText(text);
    const QByteArray utf8 = source.toUtf8();
    const LinesBytesInfo lines = getLinesBytesInfo(source);
    const Utf8PositionMap positions(utf8);
    const CmarkDocument document = CmarkDocument::parse(utf8, CmarkDocument::Extensions::Standard);
    // While the table type is 0, no node can be a table, and the comparisons below would match the
    // "none" type instead.
    if (!document.root() || CMARK_NODE_TABLE == 0)
        return result;

    auto translate = [&](const SourcePos &pos) {
        return positions.at(toPosition(lines, pos.line, pos.column));
    };

    // One table and one row at a time are enough: cells hold inline content only, so tables cannot
    // nest. Both are reset on entry so that nothing of the previous one remains.
    MarkdownTable table;
    MarkdownTableRow row;
    IterPtr iter(cmark_iter_new(document.root()));
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_ENTER) {
            if (type == CMARK_NODE_TABLE) {
                table = MarkdownTable();
            } else if (type == CMARK_NODE_TABLE_ROW) {
                row = MarkdownTableRow();
            }
            continue;
        }
        if (event != CMARK_EVENT_EXIT)
            continue;

        if (type == CMARK_NODE_TABLE_CELL) {
            MarkdownTableCell cell;
            cell.start = translate(startOf(node));
            cell.end = translate(endOf(node));
            // A padding cell that the extension adds to a short row has no
            // source; it stays empty rather than taking text from elsewhere.
            if (cell.end >= cell.start)
                cell.text = text.mid(cell.start, cell.end - cell.start + 1).trimmed();
            // Added even when empty, so that a cell's index in the row stays its column number.
            row.cells.append(cell);
            table.columnCount = qMax(table.columnCount, static_cast<int>(row.cells.size()));
        } else if (type == CMARK_NODE_TABLE_ROW) {
            row.start = translate(startOf(node));
            row.end = translate(endOf(node));
            // Stores a copy, so the reset at the next row leaves it untouched.
            table.rows.append(row);
            table.rowCount = table.rows.size();
        } else if (type == CMARK_NODE_TABLE) {
            table.start = translate(startOf(node));
            table.end = translate(endOf(node));
            result.append(table);
        }
    }
    return result;
}
