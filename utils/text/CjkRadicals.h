#pragma once

#include <QString>

// The radical signs of the Kangxi Radicals (U+2F00–U+2FD5) and CJK Radicals
// Supplement (U+2E80–U+2EF3) blocks, and the unified ideographs Unicode pairs
// them with (EquivalentUnifiedIdeograph.txt). Fonts draw a radical and its
// ideograph with one glyph, so a text read back from glyphs may name the
// radical where the ideograph was written.
namespace CjkRadicals {
// Whether the code point lies in one of the two radical blocks.
bool isRadical(uint codePoint);
// The ideograph the radical stands for; 0 when codePoint is no radical or
// one Unicode pairs with no ideograph (U+2E80, U+2E9A and a few others).
uint ideographOf(uint codePoint);
} // namespace CjkRadicals
