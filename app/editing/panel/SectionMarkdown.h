#pragma once

#include "core/markdown/OutlineHeading.h"

#include <QPair>
#include <QString>
#include <QVector>

// The Markdown rules the outline's and the map's section edits keep, so
// that an edit changes the reading of no text but the one it was asked for.
class SectionMarkdown
{
public:
    // A replacement of the characters from start to end by text.
    struct Replacement
    {
        int start = 0;
        int end = 0;
        QString text;
    };

    // The length of the run of "#" of a "#" heading that begins at
    // headingStart (where the parsed document puts the heading, whatever
    // indentation, list item or block quote markers stand before it on its
    // line); 0 when no such run begins there (an underlined heading).
    static int hashRunLength(const QString &text, int headingStart);
    // The change that gives the heading that begins at headingStart, whose
    // text ends at textEnd (inclusive), the level: a "#" heading gets a run
    // of as many "#"; an underlined one keeps its form at levels 1 and 2
    // ("=" or "-" under it) and becomes a "#" heading of one line from
    // level 3 on, its lines joined by blanks. A start of -1 when nothing
    // changes.
    static Replacement headingLevelChange(const QString &text, int headingStart, int textEnd, int level);
    // Whether the line is a "#" heading written from its very first
    // character: no indentation, no block quote or list marker in front.
    static bool startsWithPlainHashHeading(const QString &line);
    // Whether the line is one of a block quote's: a ">" after at most three
    // blanks.
    static bool startsWithQuoteMarker(const QString &line);

    // The rename of the heading that begins at headingStart to name (one
    // line): it replaces the heading's whole content. For a "#"
    // heading that is everything after the "#" run and its blanks, up to a
    // closing "#" run or the trailing blanks; for an underlined heading
    // everything from its first character to the end of its last text line
    // (textEnd, inclusive). The name is written so that it reads as typed.
    // With the heading's inline parts and the words it shows, only the
    // words the name changes are written: code spans, links and entities
    // the writer left alone stay as they are.
    static Replacement headingRename(const QString &text, int headingStart, int textEnd, const QString &name,
                                     const QVector<OutlineHeading::InlinePart> &parts = {},
                                     const QString &shown = QString());

    // The line that closes a block left open at the end of the text, which
    // would take in whatever came after it: a fenced code block, or an HTML
    // block that runs to its end marker (a comment, "<pre>", "<script>",
    // "<style>", "<?", "<!X", "<![CDATA["). Empty when the text leaves no
    // such block open.
    static QString closingLine(const QString &text);

    // The blanks in front of the heading on the line that starts at
    // lineStart, when that heading stands in a list item: the indentation
    // of the item's content. Empty for any other line.
    static QString listItemIndentation(const QString &text, int lineStart);
    // How many lines, from the one that starts at lineStart, stand in the
    // list item its heading stands in (lines after the item's end are none
    // of its own, whatever section they belong to); -1 for a line whose
    // heading stands in no list item.
    static int listItemLinesFrom(const QString &text, int lineStart);

    // How many lines, from the one that starts at lineStart, stand in the
    // block quote its heading stands in, when that quote (written from the
    // start of its lines, the heading's only container) begins on a line
    // above: the lines a section taken out of it leaves the quote with.
    // -1 for any other line.
    static int quoteLinesFrom(const QString &text, int lineStart);
    // The lines with the first `count` of them out of their block quote:
    // without its ">" and the blank after it.
    static QString withoutQuoteMarkers(const QString &lines, int count);
    // The lines in a block quote: each behind a ">" and a blank, a blank
    // line behind the ">" alone. With between, the text runs on from a line
    // before it to one after it, whose parts at either end stay as they are.
    static QString withQuoteMarkers(const QString &lines, bool between = false);

    // The columns blanks take at the start of a line: a tab reaches the next
    // multiple of four, as CommonMark counts it.
    static int indentColumns(const QString &blanks);
    // The line without its first columns of indentation, however written (a
    // tab that reaches past them leaves the columns beyond as spaces); a
    // line indented less loses the indentation it has.
    static QString withoutIndentColumns(const QString &line, int columns);

    // Whether a line is blank: only spaces and tabs make it so. A line of
    // no-break spaces, or of any other space, is a paragraph the writer
    // typed.
    static bool isBlankLine(const QString &line);
    // The end of the text's content between from and to: the position
    // right after the last character of its last line that is not blank
    // (from when every line is).
    static int contentEnd(const QString &text, int from, int to);

    // Whether a blank line stands between the position, at a line's start,
    // and the last line above it that is not blank.
    static bool blankLineBefore(const QString &text, int position);

    // The first and last line (counted from 0) of every code block and HTML
    // block of the text: lines whose blanks belong to what they show.
    static QVector<QPair<int, int>> verbatimLines(const QString &text);

    // A typed name as the text of a "#" heading, or of an underlined one,
    // written so that the heading reads as typed.
    static QString atxHeadingText(const QString &name);
    static QString underlinedHeadingText(const QString &name);
    // Typed words written so that no inline markup opens in them: emphasis,
    // code spans, links, HTML, entities and backslash escapes read as the
    // characters typed. Words put in amid a heading's Markdown are written
    // so that they read as typed whatever stands beside them.
    static QString inlineEscaped(const QString &words, bool amidMarkdown = false);
    // A typed name as a heading written from it reads: without the blanks
    // around it.
    static QString typedReading(const QString &name);
};
