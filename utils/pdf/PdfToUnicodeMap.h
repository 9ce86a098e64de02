#pragma once

#include <QByteArray>
#include <QSet>

// The text map (ToUnicode CMap) of a font in a PDF file: which text each of
// its glyph codes stands for, as readers copy and search it. Qt's writer
// takes, for a glyph that several characters share, the lowest of them; a
// CJK font draws a radical sign and its ideograph with one glyph, so every
// 日 it writes reads back as the radical ⽇ (U+2F47). And it names a shaped
// glyph by the character the font's own table gives it: an Arabic letter
// drawn in its joining shape reads back as that shape's presentation form.
namespace PdfToUnicodeMap {
// Whether a glyph code's text may stand for other text that was written: a
// radical sign (CjkRadicals) or an Arabic presentation form.
bool isStandIn(uint codePoint);
// The map with every stand-in it gives read as the text it stands for (a
// radical as its ideograph, a presentation form as its letter), save the
// stand-ins in kept (those the document writes itself). Every other byte
// stays as it was; a range written as a start value and holding a stand-in
// is written as a list of its values. changed receives how many glyph codes
// now read otherwise; a map that cannot be read is given back as it was,
// with 0.
QByteArray withWrittenText(const QByteArray &cmap, const QSet<uint> &kept, int *changed = nullptr);
} // namespace PdfToUnicodeMap
