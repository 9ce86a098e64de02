#pragma once

#include <QByteArray>
#include <QSet>

// The text map (ToUnicode CMap) of a font in a PDF file: which text each of
// its glyph codes stands for, as readers copy and search it. Qt's writer
// takes, for a glyph that several characters share, the lowest of them; a
// CJK font draws a radical sign and its ideograph with one glyph, so every
// 日 it writes reads back as the radical ⽇ (U+2F47).
namespace PdfToUnicodeMap {
// The map with every radical sign it gives (CjkRadicals) read as the
// ideograph it stands for, save the radicals in kept (those the document
// writes itself). Every other byte stays as it was; a range written as a
// start value and holding a radical is written as a list of its values.
// changed receives how many glyph codes now read otherwise; a map that
// cannot be read is given back as it was, with 0.
QByteArray withIdeographs(const QByteArray &cmap, const QSet<uint> &kept, int *changed = nullptr);
} // namespace PdfToUnicodeMap
