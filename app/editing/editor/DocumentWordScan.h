#pragma once

class QTextDocument;

// Where word deletion (Ctrl+Backspace) starts: scanning back from the caret
// over one "word" of the block, where a word ends at a change of kind (a
// lower-case run after an upper-case letter, digits one at a time, a run of
// punctuation) and takes the blanks after it along.
class DocumentWordScan
{
public:
    // The position the deletion starts at, between blockStart and caret. The
    // character after the caret is looked at (as the right neighbour) but
    // never part of the result.
    static int wordStartBefore(const QTextDocument *document, int caret, int blockStart);
};
