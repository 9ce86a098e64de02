#pragma once

#include <QString>

// The stretch of text a focus mode keeps clear around the caret; the rest of
// the view is dimmed. Lines are broken by "\n", "\r\n" or "\r"; a sentence
// ends at a period followed by white space and an upper-case letter.
struct FocusModeRange
{
    int start = 0;
    int end = 0;

    // The sentence around pos inside its paragraph. With the caret in the gap
    // after a sentence, the sentence before it; at the first letter of a
    // sentence, that sentence.
    static FocusModeRange sentence(const QString &text, int pos);
    // The paragraph (line) around pos, to the end of the text when no line
    // break follows.
    static FocusModeRange paragraph(const QString &text, int pos);
};
