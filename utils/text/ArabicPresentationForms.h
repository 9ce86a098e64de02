#pragma once

#include <QString>

// The Arabic presentation forms (U+FB50–U+FDFF and U+FE70–U+FEFC): a letter
// in one of its joining shapes, or a ligature of letters, coded as a
// character of its own. Text is written in the letters; fonts draw their
// shapes with glyphs that their tables name by these forms, so a text read
// back from glyphs may give the forms where the letters were written.
namespace ArabicPresentationForms {
// Whether the code point lies in one of the two blocks.
bool isPresentationForm(uint codePoint);
// The letter the form stands for (its compatibility decomposition); empty
// when codePoint is no form, one without a letter (U+FDFD and a few
// others), or a ligature of several letters: readers give the letters of
// one glyph in right-to-left text in reverse, where they keep the ligature
// as it is.
QString letterOf(uint codePoint);
} // namespace ArabicPresentationForms
