#include "core/text/WordCounter.h"

#include "utils/QtLog.h"

namespace {

// Hiragana U+3041-3096, katakana U+30A1-30FA, the prolonged sound mark U+30FC,
// CJK unified ideographs U+4E00-9FAF and the iteration mark U+3005. None of
// them lies in a surrogate pair, so code units can be tested one by one.
bool isCjkWord(ushort c)
{
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC
        || (c >= 0x4E00 && c <= 0x9FAF) || c == 0x3005;
}

// ASCII letters, digits and the underscore: nothing else, accented letters
// included, joins a Latin word.
bool isLatinWordChar(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Counted by hand rather than with a global regular-expression match: the
// site generator counts the words of every document, and a match object per
// word made that one of its costliest steps.
int countCjk(const QString &text)
{
    int count = 0;
    for (const QChar ch : text) {
        if (isCjkWord(ch.unicode()))
            ++count;
    }
    return count;
}

int countLatin(const QString &text)
{
    int count = 0;
    bool inWord = false;
    for (const QChar ch : text) {
        const bool wordChar = isLatinWordChar(ch.unicode());
        if (wordChar && !inWord)
            ++count;
        inWord = wordChar;
    }
    return count;
}

} // namespace

int WordCounter::countWords(const QString &text) const
{
    // A CJK character is never a Latin word character: the two counts add up.
    const int count = countCjk(text) + countLatin(text);
    QtLog::debug() << "WordCounter::countWords - wordCount=" << count;
    return count;
}

int WordCounter::countCJKWords(const QString &text) const
{
    const int count = countCjk(text);
    QtLog::debug() << "WordCounter::countCJKWords " << "- wordCount=" << count;
    return count;
}

int WordCounter::countLatinWords(const QString &text) const
{
    const int count = countLatin(text);
    QtLog::debug() << "WordCounter::countLatinWords " << "- wordCount=" << count;
    return count;
}
