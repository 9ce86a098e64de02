#pragma once

#include <QString>

// A run of text of a Markdown inline, read in its source: the parser leaves
// the place of some runs unset or wrong (one that starts or ends with a
// reference to a note nothing defines, folded into the text), so their
// Markdown is found from the words they show.
class WrittenTextRun
{
public:
    // Where the Markdown of the words, written from start on, ends: each
    // character as itself, behind a backslash or as an entity; -1 when the
    // text up to limit does not read as the words.
    static int end(const QString &text, int start, int limit, const QString &words);
};
