#pragma once

#include <QTextLayout>
#include <QVector>

class QTextBlock;

namespace TextLayoutMemory {

// Gives back the room a block layout keeps once it is laid out: the spare
// room its lines grew into, and the per-item formats of the last layout
// (emptied, not freed, by the text engine, which rebuilds them whenever it
// needs them again). The lines, their positions and widths and the formats
// stay as they are. A long document keeps one such layout for every line.
void trim(QTextLayout *layout);

// Lets go of the block's whole layout: its lines, its formats and the layout
// itself. The next QTextBlock::layout() gives the block a fresh, empty one,
// which the document's layout lays out again and the formats are set on
// anew. Returns whether there was a layout to let go of; a layout holding
// text being composed is kept. Nobody may hold a pointer to the layout.
bool drop(const QTextBlock &block);
// Whether the block holds a layout (without making one, as layout() does).
bool holdsLayout(const QTextBlock &block);

// Sets a block layout's formats as QTextLayout::setFormats does, but without
// noting the block as changed in its document. The document keeps that note
// until its next edit and then reports the edit as reaching from the first
// to the last block noted since: colours given back to lines far apart
// turned one typed key into a change of most of the document, which the
// highlighter then coloured again line by line.
void setFormatsQuietly(QTextLayout *layout, const QVector<QTextLayout::FormatRange> &formats);

} // namespace TextLayoutMemory
