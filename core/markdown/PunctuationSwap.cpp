#include "core/markdown/PunctuationSwap.h"

#include "core/html/WordFinder.h"

namespace PunctuationSwap {

namespace {

struct Pair
{
    char16_t mark;
    const char *word;
};

constexpr Pair PAIRS[] = {
    {u'.', "QYPUNC001"},      {u',', "QYPUNC002"},      {u':', "QYPUNC003"},
    {u';', "QYPUNC004"},      {u'?', "QYPUNC005"},      {u'\u3002', "QYPUNC006"},
    {u'\uFF0C', "QYPUNC007"}, {u'\uFF1A', "QYPUNC008"}, {u'\uFF1B', "QYPUNC009"},
    {u'\uFF1F', "QYPUNC010"}, {u'\u3001', "QYPUNC011"}, {u'\'', "QYPUNC012"},
    {u'"', "QYPUNC013"},      {u'\u201C', "QYPUNC014"}, {u'\u201D', "QYPUNC015"},
};
constexpr int PAIR_COUNT = sizeof(PAIRS) / sizeof(PAIRS[0]);
constexpr char PREFIX[] = "QYPUNC";
constexpr int PREFIX_LENGTH = 6;

inline bool isMarkerCode(ushort c)
{
    return c == '*' || c == '_';
}

// Marks of Western text: ASCII punctuation and the curly double quotes.
inline bool isWesternMark(ushort c)
{
    return c < 0x80 || c == 0x201C || c == 0x201D;
}

inline bool isAsciiLetter(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isAsciiDigit(ushort c)
{
    return c >= '0' && c <= '9';
}

inline bool isHexDigit(ushort c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether the ';' at `semicolon` closes a character reference: "&name;" (a
// letter and up to 31 more letters or digits), "&#" and 1 to 7 decimal
// digits, or "&#x" and 1 to 6 hex digits. The reference must reach the
// parser whole, or it would print as text.
bool closesCharacterReference(const ushort *in, int semicolon)
{
    int start = semicolon;
    while (start > 0 && semicolon - start < 32 && (isAsciiLetter(in[start - 1]) || isAsciiDigit(in[start - 1])))
        --start;
    const int length = semicolon - start; // letters and digits before the ';'
    if (length == 0 || start == 0)
        return false;
    if (in[start - 1] == '&')
        return isAsciiLetter(in[start]) && length >= 2;
    if (in[start - 1] != '#' || start < 2)
        return false;
    if (in[start - 2] == '&') {
        // "&#123;", or "&#x3C;" read as the letters and digits "x3C"
        if (in[start] == 'x' || in[start] == 'X') {
            for (int i = start + 1; i < semicolon; ++i) {
                if (!isHexDigit(in[i]))
                    return false;
            }
            return length >= 2 && length <= 7;
        }
        for (int i = start; i < semicolon; ++i) {
            if (!isAsciiDigit(in[i]))
                return false;
        }
        return length <= 7;
    }
    return false;
}

} // namespace

const char *wordFor(QChar mark)
{
    const char16_t u = mark.unicode();
    // Quick rejection of the common case: letters, digits and blanks.
    if (u > 0x3F && u < 0x2000)
        return nullptr;
    for (const Pair &pair : PAIRS) {
        if (pair.mark == u)
            return pair.word;
    }
    return nullptr;
}

QChar markFor(const QChar *word, int available)
{
    if (available < WORD_LENGTH)
        return QChar();
    for (int i = 0; i < PREFIX_LENGTH; ++i) {
        if (word[i] != QLatin1Char(PREFIX[i]))
            return QChar();
    }
    const QChar d0 = word[6];
    const QChar d1 = word[7];
    const QChar d2 = word[8];
    auto isAsciiDigit = [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; };
    if (d0 != QLatin1Char('0') || !isAsciiDigit(d1) || !isAsciiDigit(d2))
        return QChar();
    const int number = (d1.unicode() - '0') * 10 + (d2.unicode() - '0');
    if (number < 1 || number > PAIR_COUNT)
        return QChar();
    return QChar(PAIRS[number - 1].mark);
}

QString swapOut(const QString &text)
{
    // Only the neighbours of "*" and "_" can change, so the walk looks for
    // markers and inspects the characters on either side of each.
    const int n = text.size();
    const ushort *in = text.utf16();
    QString out;
    int copied = 0; // input consumed into `out` so far
    // Next to "_" a Western mark stays: an underscore between two letters
    // never opens or closes emphasis, so "__bold__," or "_em_." would lose
    // the emphasis that CommonMark gives them if the mark became a word.
    auto swap = [&](int at, bool besideUnderscore) {
        if (at < copied || at >= n || isMarkerCode(in[at]))
            return;
        if (besideUnderscore && isWesternMark(in[at]))
            return;
        if (in[at] == ';' && closesCharacterReference(in, at))
            return;
        const char *word = wordFor(QChar(in[at]));
        if (!word)
            return;
        if (out.isNull())
            out.reserve(n + n / 16 + 64);
        out.append(reinterpret_cast<const QChar *>(in) + copied, at - copied);
        out.append(QLatin1String(word, WORD_LENGTH));
        copied = at + 1;
    };
    for (int i = 0; i < n; ++i) {
        if (!isMarkerCode(in[i]))
            continue;
        const bool underscore = in[i] == '_';
        swap(i - 1, underscore);
        swap(i + 1, underscore);
    }
    if (out.isNull())
        return text;
    out.append(reinterpret_cast<const QChar *>(in) + copied, n - copied);
    return out;
}

QString swapBack(const QString &html)
{
    static const HtmlScan::WordFinder findPrefix(QLatin1String(PREFIX, PREFIX_LENGTH));
    int found = findPrefix.indexIn(html);
    if (found < 0)
        return html;
    const int n = html.size();
    const QChar *in = html.constData();
    QString out;
    out.reserve(n);
    int copied = 0;
    while (found >= 0) {
        const QChar mark = markFor(in + found, n - found);
        if (!mark.isNull()) {
            out.append(in + copied, found - copied);
            out.append(mark);
            copied = found + WORD_LENGTH;
            found = findPrefix.indexIn(html, copied);
        } else {
            found = findPrefix.indexIn(html, found + 1);
        }
    }
    out.append(in + copied, n - copied);
    return out;
}

} // namespace PunctuationSwap
