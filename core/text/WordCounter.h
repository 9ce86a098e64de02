#pragma once

#include <QString>

// Counts the words of a text the way a reader of mixed Latin and CJK text
// expects: each hiragana, katakana or CJK ideograph is a word of its own, a
// run of ASCII letters, digits and underscores is one word, and every other
// character only separates words. countWords() == countCJKWords() +
// countLatinWords() for every text. Holds no state; safe on any thread.
class WordCounter
{
public:
    WordCounter() = default;

    int countWords(const QString &text) const;
    int countCJKWords(const QString &text) const;
    int countLatinWords(const QString &text) const;
};
