#include "core/html/WordFinder.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace HtmlScan {

namespace {
// Characters of pages from the most frequent on; those not listed are
// rarer than all of them. A rough order is all the choice needs.
constexpr char COMMON[] = " etaoinsrlhdcu<>/\"=-mpfgywb.,v:k_0123456789xjqz\n\t#;&'!()?";

int rarity(char c)
{
    for (int i = 0; COMMON[i]; ++i) {
        if (COMMON[i] == c)
            return i;
    }
    return int(sizeof(COMMON));
}
} // namespace

WordFinder::WordFinder(QLatin1String word)
    : m_word(word.data(), word.size())
{
    const int size = m_word.size();
    if (size < 2)
        return;
    int first = 0;
    for (int i = 1; i < size; ++i) {
        if (rarity(m_word.at(i)) > rarity(m_word.at(first)))
            first = i;
    }
    int second = first == 0 ? 1 : 0;
    for (int i = 0; i < size; ++i) {
        if (i == first)
            continue;
        // A character other than the first one looked at tells more.
        const bool differs = m_word.at(i) != m_word.at(first);
        const bool secondDiffers = m_word.at(second) != m_word.at(first);
        if ((differs && !secondDiffers)
            || (differs == secondDiffers && rarity(m_word.at(i)) > rarity(m_word.at(second))))
            second = i;
    }
    m_first = first;
    m_second = second;
}

bool WordFinder::matchesAt(const char16_t *at) const
{
    const char *w = m_word.constData();
    for (int i = 0; i < m_word.size(); ++i) {
        if (at[i] != char16_t(uchar(w[i])))
            return false;
    }
    return true;
}

#if defined(__x86_64__)
// Sixteen starts at a time where the processor has the wider registers;
// returns the first start at or after `at` that has both characters, or
// the first start it did not look at (all sixteen of a step are in the
// text).
__attribute__((target("avx2"))) int WordFinder::findWide(const char16_t *data, int at, int last,
                                                          const char16_t **found) const
{
    const __m256i wantA = _mm256_set1_epi16(short(uchar(m_word.at(m_first))));
    const __m256i wantB = _mm256_set1_epi16(short(uchar(m_word.at(m_second))));
    for (; at + 15 <= last; at += 16) {
        const __m256i hasA = _mm256_cmpeq_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + m_first)), wantA);
        const __m256i hasB = _mm256_cmpeq_epi16(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + m_second)), wantB);
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(hasA, hasB)));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (matchesAt(data + at + bit / 2)) {
                *found = data + at + bit / 2;
                return at;
            }
            mask &= ~(3u << bit);
        }
    }
    *found = nullptr;
    return at;
}

namespace {
const bool HAS_WIDE = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
} // namespace
#endif

int WordFinder::indexIn(QStringView text, int from) const
{
    const int size = int(text.size());
    const int length = m_word.size();
    if (from < 0)
        from = 0;
    if (length == 0)
        return from <= size ? from : -1;
    const int last = size - length;
    if (from > last)
        return -1;
    const char16_t *data = reinterpret_cast<const char16_t *>(text.utf16());
    if (length == 1)
        return int(text.indexOf(QChar(char16_t(uchar(m_word.at(0)))), from));

    const char16_t a = char16_t(uchar(m_word.at(m_first)));
    const char16_t b = char16_t(uchar(m_word.at(m_second)));
    int at = from;
#if defined(__x86_64__)
    if (HAS_WIDE) {
        const char16_t *found = nullptr;
        at = findWide(data, at, last, &found);
        if (found)
            return int(found - data);
    }
    // Eight starts at a time, while all eight lie within the text (so that
    // both loads stay inside it).
    const __m128i wantA = _mm_set1_epi16(short(a));
    const __m128i wantB = _mm_set1_epi16(short(b));
    for (; at + 7 <= last; at += 8) {
        const __m128i hasA =
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + m_first)), wantA);
        const __m128i hasB =
            _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + m_second)), wantB);
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(hasA, hasB)));
        while (mask) {
            const int bit = __builtin_ctz(mask);
            if (matchesAt(data + at + bit / 2))
                return at + bit / 2;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; at <= last; ++at) {
        if (data[at + m_first] == a && data[at + m_second] == b && matchesAt(data + at))
            return at;
    }
    return -1;
}

} // namespace HtmlScan
