#include "core/text/WordCounter.h"

#include "utils/QtLog.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// word made that one of its costliest steps. Eight code units are looked at
// at once where the processor can.
int countCjk(const QString &text)
{
    const ushort *units = text.utf16();
    const int size = text.size();
    int count = 0;
    int i = 0;
#ifdef __SSE2__
    // No unit below U+3005 is CJK: blocks of such units (all of ASCII) are
    // passed over. The units are compared as signed numbers once shifted.
    const __m128i shift = _mm_set1_epi16(short(0x8000));
    const __m128i first = _mm_set1_epi16(short(0x3005 ^ 0x8000));
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i)), shift);
        if (_mm_movemask_epi8(_mm_cmplt_epi16(v, first)) == 0xffff)
            continue;
        for (int k = i; k < i + 8; ++k)
            count += isCjkWord(units[k]) ? 1 : 0;
    }
#endif
    for (; i < size; ++i)
        count += isCjkWord(units[i]) ? 1 : 0;
    return count;
}

int countLatin(const QString &text)
{
    const ushort *units = text.utf16();
    const int size = text.size();
    int count = 0;
    bool inWord = false;
    int i = 0;
#ifdef __SSE2__
    for (; i + 8 <= size; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i));
        // Only "A".."Z" and "a".."z" are letters once 0x20 is set (units from
        // U+8000 up compare as negative and are none).
        const __m128i folded = _mm_or_si128(v, _mm_set1_epi16(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi16(folded, _mm_set1_epi16('a' - 1)),
                                             _mm_cmplt_epi16(folded, _mm_set1_epi16('z' + 1)));
        const __m128i digit =
            _mm_and_si128(_mm_cmpgt_epi16(v, _mm_set1_epi16('0' - 1)), _mm_cmplt_epi16(v, _mm_set1_epi16('9' + 1)));
        const __m128i word = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi16(v, _mm_set1_epi16('_')));
        // One bit per unit, the first unit lowest; a word starts at a word
        // character after one that is none.
        const unsigned wordBits = unsigned(_mm_movemask_epi8(_mm_packs_epi16(word, _mm_setzero_si128()))) & 0xffu;
        count += __builtin_popcount(wordBits & ~((wordBits << 1) | (inWord ? 1u : 0u)));
        inWord = (wordBits & 0x80u) != 0;
    }
#endif
    for (; i < size; ++i) {
        const bool wordChar = isLatinWordChar(units[i]);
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
