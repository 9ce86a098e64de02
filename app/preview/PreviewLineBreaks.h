#pragma once

#include <QString>

// Gives the web engine of the preview the places where a line may end in
// text that it would otherwise lay out as one unbreakable run.
//
// The engine measures a piece of a text node (a word inside a paragraph)
// through the font code's complex-text path whenever the text needs shaping
// (right-to-left scripts, combining marks, the scripts of India and South-East
// Asia, emoji sequences), and it measures such a piece as left-to-right text
// in the paragraph's first font alone. A right-to-left word then measures
// nothing at all, and letters that only a fallback font holds measure as
// nothing or as the first font's blank: the line never seems full, and a long
// Arabic or emoji paragraph runs out of the column, of the scroll area and of
// the printed page. A whole text node is measured correctly. A `<wbr>` ends a
// text node and marks a place to break: one after each run of blanks, and one
// between two emoji written without a blank, leave every word a text node of
// its own, measured as the engine lays it out, and the paragraph wraps as
// Latin text does. Text that the engine takes the simple path for (Latin,
// Greek, Cyrillic, Chinese, Japanese) is left as it is.
class PreviewLineBreaks
{
public:
    // The HTML with the break marks in the text that needs them; text inside
    // pre, script, style, textarea, title, svg and math elements and inside
    // attribute values is never touched, and HTML that needs no mark comes
    // back as it is.
    static QString withBreakMarks(const QString &html);
    // Whether the engine lays out this text through its complex-text path.
    static bool needsBreakMarks(const QString &text);
};
