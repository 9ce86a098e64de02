#pragma once

#include <QLatin1String>
#include <QStringView>

#include "core/html/WordFinder.h"

// Small building blocks for hand-written scans over page text. Pages are
// rewritten many times per export; these look at the characters in place
// instead of compiling and running patterns.
namespace HtmlScan {

// White space as patterns know it: blank, tab, line feed, vertical tab, form
// feed and carriage return (ASCII only).
inline bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

inline bool isAngle(QChar c)
{
    const ushort u = c.unicode();
    return u == '<' || u == '>';
}

inline bool isAsciiLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

inline bool isAsciiDigit(QChar c)
{
    const ushort u = c.unicode();
    return u >= '0' && u <= '9';
}

inline bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// The character as an ASCII letter of `word` in lower case matches it
// without case: the letter itself, its upper case, and the long s and the
// Kelvin sign, which fold to "s" and "k".
inline ushort foldForAsciiWord(ushort u)
{
    if (u >= 'A' && u <= 'Z')
        return ushort(u + ('a' - 'A'));
    if (u == 0x017F)
        return 's';
    if (u == 0x212A)
        return 'k';
    return u;
}

// True when `word` stands at `at` in `text`. Without case, `word` is written
// in lower case and ASCII.
inline bool hasAt(QStringView text, int at, QLatin1String word, bool ignoreCase = false)
{
    if (at < 0 || at + word.size() > text.size())
        return false;
    const QChar *c = text.data() + at;
    const char *w = word.data();
    for (int i = 0; i < word.size(); ++i) {
        const ushort u = ignoreCase ? foldForAsciiWord(c[i].unicode()) : c[i].unicode();
        if (u != ushort(uchar(w[i])))
            return false;
    }
    return true;
}

// The first `word` at or after `from`, or -1.
inline int find(QStringView text, QLatin1String word, int from = 0, bool ignoreCase = false)
{
    if (word.size() == 0)
        return from <= text.size() ? from : -1;
    const ushort first = ushort(uchar(word.at(0).toLatin1()));
    const bool firstFolds = ignoreCase && first >= 'a' && first <= 'z';
    const QChar *data = text.data();
    const int last = text.size() - word.size();
    int at = qMax(from, 0);
    while (at <= last) {
        if (!firstFolds) {
            // Most words open with a character that has no case ("<"): the
            // library's character search skips ahead fastest.
            at = int(text.indexOf(QChar(first), at));
            if (at < 0 || at > last)
                return -1;
        } else {
            const ushort u = foldForAsciiWord(data[at].unicode());
            if (u != first) {
                ++at;
                continue;
            }
        }
        if (hasAt(text, at, word, ignoreCase))
            return at;
        ++at;
    }
    return -1;
}

// The first `word` of `finder` at or after `from`, or -1. For words in text
// full of tags, where a search for their first character stops too often.
inline int find(QStringView text, const WordFinder &finder, int from = 0)
{
    return finder.indexIn(text, from);
}

// The first character at or after `from` that is one of `a` or `b`, or the
// size of the text.
inline int findEither(QStringView text, QChar a, QChar b, int from)
{
    const QChar *data = text.data();
    const int size = text.size();
    while (from < size && data[from] != a && data[from] != b)
        ++from;
    return from;
}

// The first angle bracket at or after `from`, or the size of the text.
inline int findAngle(QStringView text, int from)
{
    return findEither(text, QLatin1Char('<'), QLatin1Char('>'), from);
}

inline int skipBlanks(QStringView text, int from)
{
    while (from < text.size() && isBlank(text.at(from)))
        ++from;
    return from;
}

// The length of the scheme name opening `text` ("https" of "https://…"): a
// letter, then letters, digits, "+", "." or "-", at least `minimum`
// characters, then ":". 0 when the text opens with no scheme.
inline int schemeLength(QStringView text, int minimum = 1)
{
    if (text.isEmpty() || !isAsciiLetter(text.at(0)))
        return 0;
    int at = 1;
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (isAsciiLetter(c) || isAsciiDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('.')
            || c == QLatin1Char('-'))
            ++at;
        else
            break;
    }
    if (at < minimum || at >= text.size() || text.at(at) != QLatin1Char(':'))
        return 0;
    return at;
}

// The value of the last `name` (written with its '="') that starts at or
// after `first` and whose value, non-empty and closed by '"', ends before
// `limit`. Meant for the inside of one tag, which holds no angle brackets.
inline bool lastQuotedValue(QStringView text, QLatin1String name, int first, int limit, int *valueStart,
                            int *valueEnd)
{
    for (int at = limit - name.size() - 2; at >= first; --at) {
        if (text.at(at) != QLatin1Char(name.at(0)) || !hasAt(text, at, name))
            continue;
        const int start = at + name.size();
        int quote = start;
        while (quote < limit && text.at(quote) != QLatin1Char('"'))
            ++quote;
        if (quote < limit && quote > start) {
            *valueStart = start;
            *valueEnd = quote;
            return true;
        }
    }
    return false;
}

} // namespace HtmlScan
