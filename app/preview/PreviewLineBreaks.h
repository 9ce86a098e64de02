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
// page sets it), the engine measures a run of blanks that shares a text node
// with the word after it wrongly: the preview page's own script, reading the
// style as the engine computed it, keeps every mark there and sets each run
// of blanks before a mark apart as a text node of its own.
//
// A long run of text without a blank (a pasted address, minified data, a
// word of a megabyte, a letter under thousands of combining marks) costs the
// engine the square of its length each time it lays the run out, and it does
// that on the window's thread: such a run is cut into text nodes of at most
// `LONG_RUN_UNITS` characters, which the engine lays out in the same lines.
// A letter under more than a few hundred marks costs the engine every one
// of them, however it is cut: its marks past `LONG_CLUSTER_UNITS` are shown
// as an ellipsis.
// These marks stay where white space is kept, and go into preformatted text
// too. The marks are placed in the text of the parser's tree, as the page is
// written out from it (PreviewTreeWriter).
class PreviewLineBreaks
{
public:
    // The longest piece of a run without a blank left in one text node, in
    // UTF-16 units.
    static constexpr int LONG_RUN_UNITS = 512;
    // The longest grapheme cluster (a letter and its combining marks) shown
    // whole, in UTF-16 units: a longer one is shown as so many units and
    // an ellipsis.
    static constexpr int LONG_CLUSTER_UNITS = 256;

    // How the text inside an element is written: with every mark, with the
    // long runs cut only (text kept as written), or as it is (text that is
    // not laid out as running text, or that a comment would change).
    enum class Marking { All, LongRunsOnly, None };

    // Text as the parser read it (its character references read), escaped
    // for the page, with the marks it needs appended to out. No piece of a
    // run without a blank is longer than LONG_RUN_UNITS, however long its
    // grapheme clusters: a cluster longer than that is cut between its
    // code points. However it is marked (None too), a cluster longer than
    // LONG_CLUSTER_UNITS is shortened to that and an ellipsis.
    static void appendMarked(const QString &text, Marking marking, QString *out);
    // The same where no mark may go (a text field's text): each run longer
    // than a piece is shortened to a piece, ending in an ellipsis, and each
    // cluster as above.
    static void appendShortened(const QString &text, QString *out);
    // Text escaped for the page (&, <, >, " and the no-break space; controls
    // and noncharacters as character references).
    static void appendEscaped(QStringView text, QString *out);
    // The HTML as the preview's engine is given it (PreviewTreeWriter),
    // read at any depth, with its marks.
    static QString withBreakMarks(const QString &html);
    // Whether the engine lays out this text through its complex-text path.
    static bool needsBreakMarks(const QString &text);
};
