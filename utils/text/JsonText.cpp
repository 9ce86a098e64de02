#include "utils/text/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace JsonText {

namespace {

inline bool needsEscape(uint c)
{
    return c < 0x20 || c == '"' || c == '\\';
}

// What the escape of a character adds to its one byte.
inline int escapeGrowth(uint c)
{
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
        return 1;
    return c < 0x20 ? 5 : 0;
}

inline char *writeEscape(char *w, uint c)
{
    static const char hex[] = "0123456789abcdef";
    *w++ = '\\';
    switch (c) {
    case '"': *w++ = '"'; break;
    case '\\': *w++ = '\\'; break;
    case '\b': *w++ = 'b'; break;
    case '\f': *w++ = 'f'; break;
    case '\n': *w++ = 'n'; break;
    case '\r': *w++ = 'r'; break;
    case '\t': *w++ = 't'; break;
    default:
        *w++ = 'u';
        *w++ = '0';
        *w++ = '0';
        *w++ = hex[c >> 4];
        *w++ = hex[c & 0xf];
    }
    return w;
}

// Text is read in blocks: most blocks of a page's text hold no character to
// escape, and are counted and copied whole.
#ifdef __SSE2__
constexpr int UNITS_PER_BLOCK = 8;  // UTF-16 units of a 16-byte register
constexpr int BYTES_PER_BLOCK = 16; // UTF-8 bytes

// Whether any of the eight units at p is not ASCII.
inline bool blockHasNonAscii(const ushort *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i high = _mm_and_si128(v, _mm_set1_epi16(short(0xff80)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xffff;
}

// Whether any of the eight ASCII units at p needs an escape.
inline bool blockNeedsEscape(const ushort *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i control = _mm_cmplt_epi16(v, _mm_set1_epi16(0x20));
    const __m128i quote = _mm_cmpeq_epi16(v, _mm_set1_epi16('"'));
    const __m128i backslash = _mm_cmpeq_epi16(v, _mm_set1_epi16('\\'));
    return _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))) != 0;
}

// The eight ASCII units at p as eight bytes at w.
inline void narrowBlock(const ushort *p, char *w)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(w), _mm_packus_epi16(v, v));
}

// Whether any of the sixteen bytes at p needs an escape.
inline bool blockNeedsEscape(const uchar *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v);
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    return _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))) != 0;
}
#endif

int asciiGrowth(const ushort *p, int count)
{
    int grows = 0;
    int i = 0;
#ifdef __SSE2__
    for (; i + UNITS_PER_BLOCK <= count; i += UNITS_PER_BLOCK) {
        if (!blockNeedsEscape(p + i))
            continue;
        for (int k = i; k < i + UNITS_PER_BLOCK; ++k)
            grows += escapeGrowth(p[k]);
    }
#endif
    for (; i < count; ++i)
        grows += escapeGrowth(p[i]);
    return grows;
}

char *writeAscii(char *w, const ushort *p, int count)
{
    int i = 0;
#ifdef __SSE2__
    for (; i + UNITS_PER_BLOCK <= count; i += UNITS_PER_BLOCK) {
        if (!blockNeedsEscape(p + i)) {
            narrowBlock(p + i, w);
            w += UNITS_PER_BLOCK;
            continue;
        }
        for (int k = i; k < i + UNITS_PER_BLOCK; ++k)
            w = needsEscape(p[k]) ? writeEscape(w, p[k]) : (*w = char(p[k]), w + 1);
    }
#endif
    for (; i < count; ++i)
        w = needsEscape(p[i]) ? writeEscape(w, p[i]) : (*w = char(p[i]), w + 1);
    return w;
}

int utf8Growth(const uchar *p, int count)
{
    int grows = 0;
    int i = 0;
#ifdef __SSE2__
    for (; i + BYTES_PER_BLOCK <= count; i += BYTES_PER_BLOCK) {
        if (!blockNeedsEscape(p + i))
            continue;
        for (int k = i; k < i + BYTES_PER_BLOCK; ++k)
            grows += escapeGrowth(p[k]);
    }
#endif
    for (; i < count; ++i)
        grows += escapeGrowth(p[i]);
    return grows;
}

char *writeUtf8(char *w, const uchar *p, int count)
{
    int i = 0;
#ifdef __SSE2__
    for (; i + BYTES_PER_BLOCK <= count; i += BYTES_PER_BLOCK) {
        if (!blockNeedsEscape(p + i)) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(w),
                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i)));
            w += BYTES_PER_BLOCK;
            continue;
        }
        for (int k = i; k < i + BYTES_PER_BLOCK; ++k)
            w = needsEscape(p[k]) ? writeEscape(w, p[k]) : (*w = char(p[k]), w + 1);
    }
#endif
    for (; i < count; ++i)
        w = needsEscape(p[i]) ? writeEscape(w, p[i]) : (*w = char(p[i]), w + 1);
    return w;
}

// The place of the first unit that is not ASCII, or count.
int firstNonAscii(const ushort *p, int count)
{
    int i = 0;
#ifdef __SSE2__
    while (i + UNITS_PER_BLOCK <= count && !blockHasNonAscii(p + i))
        i += UNITS_PER_BLOCK;
#endif
    while (i < count && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace

void appendString(QByteArray *out, const QString &text)
{
    const ushort *units = text.utf16();
    const int size = text.size();
    const int nonAscii = firstNonAscii(units, size);
    for (int i = nonAscii; i < size; ++i) {
        // What Qt's writer makes of a lone surrogate is left to it.
        if (QChar::isSurrogate(units[i])) {
            const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
            out->append(array.constData() + 1, array.size() - 2);
            return;
        }
    }
    const int start = out->size();
    if (nonAscii == size) {
        // The text is written in place at once, escapes and all.
        out->resize(start + size + asciiGrowth(units, size) + 2);
        char *w = out->data() + start;
        *w++ = '"';
        w = writeAscii(w, units, size);
        *w = '"';
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    const uchar *bytes = reinterpret_cast<const uchar *>(utf8.constData());
    out->resize(start + utf8.size() + utf8Growth(bytes, utf8.size()) + 2);
    char *w = out->data() + start;
    *w++ = '"';
    w = writeUtf8(w, bytes, utf8.size());
    *w = '"';
}

} // namespace JsonText
