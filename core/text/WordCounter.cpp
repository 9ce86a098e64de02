#include "core/text/WordCounter.h"

#include "utils/QtLog.h"

#include <QRegularExpression>

namespace {

// Hiragana U+3041-3096, katakana U+30A1-30FA, the prolonged sound mark U+30FC,
// CJK unified ideographs U+4E00-9FAF and the iteration mark U+3005.
const char CJK_PATTERN[] = "[\\x{3041}-\\x{3096}\\x{30A1}-\\x{30FA}\\x{30FC}\\x{4E00}-\\x{9FAF}\\x{3005}]";
// Without the Unicode-properties option \w is ASCII only.
const char LATIN_PATTERN[] = "\\w+";

int countMatches(const QString &pattern, const QString &text)
{
    const QRegularExpression re(pattern);
    int count = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

int WordCounter::countWords(const QString &text) const
{
    const int count = countMatches(QLatin1String(CJK_PATTERN) + QLatin1Char('|') + QLatin1String(LATIN_PATTERN), text);
    QtLog::debug() << "WordCounter::countWords - wordCount=" << count;
    return count;
}

int WordCounter::countCJKWords(const QString &text) const
{
    const int count = countMatches(QLatin1String(CJK_PATTERN), text);
    QtLog::debug() << "WordCounter::countCJKWords " << "- wordCount=" << count;
    return count;
}

int WordCounter::countLatinWords(const QString &text) const
{
    const int count = countMatches(QLatin1String(LATIN_PATTERN), text);
    QtLog::debug() << "WordCounter::countLatinWords " << "- wordCount=" << count;
    return count;
}
