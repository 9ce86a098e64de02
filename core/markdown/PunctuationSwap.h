#pragma once

#include <QString>

// The placeholder words that stand for punctuation next to emphasis markers
// while a Markdown text is parsed. Fifteen marks, each with a word of nine
// ASCII letters and digits ("QYPUNC001" ... "QYPUNC015"); the table is
// constant, so it is safe to read from any thread.
namespace PunctuationSwap {

constexpr int WORD_LENGTH = 9;

// The placeholder word of a mark, or nullptr when `mark` is not in the table.
const char *wordFor(QChar mark);
// The mark of a placeholder word starting at `word`, or a null QChar.
QChar markFor(const QChar *word, int available);

// Every mark of the table that directly follows or precedes "*" is replaced
// by its word, and so is every CJK mark of the table beside "_"; Western
// marks beside "_" stay as they are. A ';' that closes a character reference
// ("&lt;", "&#60;", "&#x3C;") stays too.
QString swapOut(const QString &text);
// Every placeholder word is replaced by its mark.
QString swapBack(const QString &html);

} // namespace PunctuationSwap
