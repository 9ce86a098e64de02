#pragma once

class QTextLayout;

namespace TextLayoutMemory {

// Gives back the room a block layout keeps once it is laid out: the spare
// room its lines grew into, and the per-item formats of the last layout
// (emptied, not freed, by the text engine, which rebuilds them whenever it
// needs them again). The lines, their positions and widths and the formats
// stay as they are. A long document keeps one such layout for every line.
void trim(QTextLayout *layout);

} // namespace TextLayoutMemory
