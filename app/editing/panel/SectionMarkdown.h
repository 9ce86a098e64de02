#pragma once

#include <QPair>
#include <QString>
#include <QVector>

class QRegularExpression;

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

    // The line of a "#" heading, with the markers of the block quotes and
    // list items it stands in: capture 1 is the run of "#".
    static const QRegularExpression &headingLinePattern();
    // Whether the line is a "#" heading written from its very first
    // character: no indentation, no block quote or list marker in front.
    static bool startsWithPlainHashHeading(const QString &line);

    // The rename of the heading whose first line starts at sectionStart to
    // name (one line): it replaces the heading's whole content. For a "#"
    // heading that is everything after the "#" run and its blanks, up to a
    // closing "#" run or the trailing blanks; for an underlined heading
    // everything from its first character to the end of its last text line
    // (textEnd, inclusive). The name is written so that it reads as typed.
    static Replacement headingRename(const QString &text, int sectionStart, int textEnd, const QString &name);

    // The line that closes a fenced code block left open at the end of the
    // text, where it would take in whatever came after it; empty when the
    // text ends outside of one.
    static QString closingFence(const QString &text);

    // The first and last line (counted from 0) of every code block and HTML
    // block of the text: lines whose blanks belong to what they show.
    static QVector<QPair<int, int>> verbatimLines(const QString &text);

    // A typed name as the text of a "#" heading, or of an underlined one,
    // written so that the heading reads as typed.
    static QString atxHeadingText(const QString &name);
    static QString underlinedHeadingText(const QString &name);
};
