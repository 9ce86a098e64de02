#pragma once

#include <QString>

// The front matter of a Markdown file: a YAML block that opens it, between a
// first line "---" and the next line "---" or "...", holding a mapping of at
// least one key ("title: Notes"), as static-site tools read it. It is the
// file's metadata, no part of its text: it heads no section and holds no
// heading, and the text that follows it is read as if the block's lines
// were blank.
//
// Lines end with LF, CRLF or a lone CR; blanks may follow the "---" and
// "..." lines. Lines between the two that are not a YAML mapping (a
// paragraph between two rules) make no front matter.
class FrontMatter
{
public:
    // Where the front matter ends: just after the line break of its closing
    // line (the text's end when it has none); 0 when the text opens with
    // none.
    static int lengthOf(const QString &text);
    // The text with every character of the front matter's lines but their
    // line breaks made a blank: its lines, their lengths and every position
    // after them stay as they were.
    static QString blanked(const QString &text);
};
