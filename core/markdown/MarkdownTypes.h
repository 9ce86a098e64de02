#pragma once

#include "core/markdown/ImageTextSnippet.h"

#include <QString>
#include <QVector>

// Line table of a text: one entry per line, in bytes of its UTF-8 encoding.
// A line ends after each line feed; a last line without a line feed is an
// entry of its own, and an empty text has no entries.
// A heading of a Markdown document: its level (1-6) and its text, made of
// its text and code spans, a line break read as a blank.
struct MarkdownHeading
{
    int level = 0;
    QString text;
};

struct LinesBytesInfo
{
    QVector<int> lineLengths; // bytes of the line, its line feed included
    QVector<int> lineStarts;  // byte offset at which the line starts
};

// One inline element of a line. Positions are UTF-16 positions in the text
// that was queried; the end is the element's last character (inclusive).
// `type` is the parser's node type: emphasis, strong, code span, link, image,
// or the strikethrough type registered by the extension at run time.
struct InlineFormatInfo
{
    qint32 type = 0;
    qint32 start = 0;
    qint32 end = 0;
};

// One table cell: its source text (markup kept, blanks trimmed) and the
// UTF-16 range of its source, end inclusive.
struct MarkdownTableCell
{
    QString text;
    int start = 0;
    int end = 0;
};

struct MarkdownTableRow
{
    QVector<MarkdownTableCell> cells;
    int start = 0;
    int end = 0;
};

// One table of a text: the header row first, the delimiter row left out.
// columnCount is the largest number of cells of any row (padding cells count).
struct MarkdownTable
{
    QVector<MarkdownTableRow> rows;
    int start = 0;
    int end = 0;
    int rowCount = 0;
    int columnCount = 0;
};

