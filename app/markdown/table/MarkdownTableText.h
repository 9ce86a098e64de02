#pragma once

#include "core/markdown/MarkdownTypes.h"

#include <QHash>
#include <QString>

class QAbstractItemModel;

// Turns the table editing grid to and from Markdown pipe-table text: the
// column alignments of a delimiter row, the cell escaping of "|", and the
// written table, aligned when it is narrow and compact when it is wide.
class MarkdownTableText
{
public:
    // Up to this total of column widths the table is written aligned.
    static constexpr int ALIGNED_MAX_WIDTH = 79;
    static constexpr int MIN_COLUMN_WIDTH = 5;

    // The alignments (1 left, 2 right, 4 centred) of the first delimiter-like
    // line of the table text; a column without a colon reads as left. Empty
    // when no line consists only of blanks, "|", ":" and "-".
    static QHash<int, Qt::AlignmentFlag> readColumnAlignments(const QString &tableText);

    // A cell's text as the grid shows it: an escaped "\|" is a plain "|".
    static QString unescapeCell(const QString &text);
    // A cell's text as the table holds it: a "|" that no backslash escapes
    // yet gets one, so that it stays inside its cell.
    static QString escapeCell(const QString &text);

    // The pipe table of the grid's cells that hold text (the smallest box
    // around them), its first written row the header, the delimiter row
    // taking the header cells' alignments. Lines are joined by a line feed
    // and the text does not end with one. Empty when no cell holds text.
    static QString write(const QAbstractItemModel *model);

    // Where a table found earlier stands in the text now: the table of the
    // text with the same cells, the nearest to its old place when several
    // match. Its start is -1 when the text holds no such table any more.
    static MarkdownTable locate(const QString &text, const MarkdownTable &table);

    // The table with every position of it, rows and cells too, moved by by.
    static MarkdownTable moved(MarkdownTable table, int by);
    // No table: start and end -1.
    static MarkdownTable none();
};
