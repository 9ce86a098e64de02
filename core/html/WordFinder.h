#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QStringView>

namespace HtmlScan {

// Finds one ASCII word, exactly, in long page text. Made once for a word
// (typically a static), then used from any number of threads.
//
// Page text is full of the characters words of markup open with ("<", "/",
// blanks), so neither a search for the first character nor a skip table
// moves far at a time. The finder picks the two characters of the word that
// are rarest in pages and looks at both places of eight or sixteen starts
// at once; only starts that have both are compared in full.
class WordFinder
{
public:
    explicit WordFinder(QLatin1String word);

    // The first start at or after `from` (0 when negative), or -1.
    int indexIn(QStringView text, int from = 0) const;
    int size() const { return int(m_word.size()); }

private:
    bool matchesAt(const char16_t *at) const;
#if defined(__x86_64__)
    int findWide(const char16_t *data, int at, int last, const char16_t **found) const;
#endif

    QByteArray m_word;
    int m_first = 0;
    int m_second = 0;
};

// The next place of a word at or after a place, for scans that ask with
// growing places: an answer is given again while it still holds, so that
// the text is read once for the word however often it is asked.
class WordCursor
{
public:
    WordCursor(const WordFinder &finder, QStringView text)
        : m_finder(finder)
        , m_text(text)
    {
    }

    int next(int from)
    {
        if (!m_asked || from < m_from || (m_found >= 0 && m_found < from)) {
            m_found = m_finder.indexIn(m_text, from);
            m_from = from;
            m_asked = true;
        }
        return m_found;
    }

private:
    const WordFinder &m_finder;
    QStringView m_text;
    int m_from = 0;
    int m_found = -1;
    bool m_asked = false;
};

// The first place at or after `from` of either of two cursors' words.
inline int nextOfEither(WordCursor &first, WordCursor &second, int from)
{
    const int a = first.next(from);
    const int b = second.next(from);
    if (a < 0 || b < 0)
        return a < 0 ? b : a;
    return a < b ? a : b;
}

} // namespace HtmlScan
