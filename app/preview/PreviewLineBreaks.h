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
// the printed page. A whole text node of one direction is measured
// correctly. An empty comment ends a text node where it stands, adding no
// box and no place to break: one after each run of blanks, one between two
// emoji written without a blank, and one wherever the direction changes (a
// right-to-left word and the punctuation after it, a number beside a word)
// leave every piece a text node of its own, measured as the engine lays it
// out, and the paragraph wraps as Latin text does. Text that the engine takes
// the simple path for (Latin, Greek, Cyrillic, Chinese, Japanese) is left as
// it is.
//
// Where white space is kept (`white-space` other than `normal`, however the
// page sets it), the engine draws the pieces of one line over each other:
// the preview page's own script takes the marks out there again, reading
// the style as the engine computed it.
//
// A long run of text without a blank (a pasted address, minified data, a
// word of a megabyte) costs the engine the square of its length each time it
// lays the run out, and it does that on the window's thread: such a run is
// cut into text nodes of `LONG_RUN_UNITS` characters, which the engine lays
// out in the same lines. These marks stay where white space is kept, and go
// into preformatted text too.
class PreviewLineBreaks
{
public:
    // The longest piece of a run without a blank left in one text node, in
    // UTF-16 units.
    static constexpr int LONG_RUN_UNITS = 512;

    // The HTML with the marks in the text that needs them; text inside
    // script, style, textarea, title, svg and math elements, inside attribute
    // values and inside character references is never touched, text inside
    // pre elements only where a run is long, and HTML that needs no mark
    // comes back as it is.
    static QString withBreakMarks(const QString &html);
    // Whether the engine lays out this text through its complex-text path.
    static bool needsBreakMarks(const QString &text);
};
