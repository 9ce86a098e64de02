/*
 * The length of each character is judged from its lead byte alone, and the running UTF-16 position
 * is written for its bytes; at() then only reads the finished array.
 */
#include "core/markdown/Utf8PositionMap.h"

#include <cstring>

Utf8PositionMap::Utf8PositionMap(const QByteArray &utf8)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(utf8.constData());
    const void *zero = std::memchr(bytes, 0, static_cast<size_t>(utf8.size()));
    const int n = zero ? static_cast<int>(static_cast<const unsigned char *>(zero) - bytes) : utf8.size();

    // Offsets without an entry (stray continuation bytes) keep 0.
    m_positions.assign(static_cast<size_t>(n) + 1, 0);
    int *map = m_positions.data();

    // A sequence cut off by the end of the data must not write past it; entry n is left for the
    // total set after the loop.
    auto put = [map, n](int offset, int position) {
        if (offset < n)
            map[offset] = position;
    };

    // i counts bytes and c UTF-16 units: characters of 1, 2 and 4 bytes in a row give the entries
    // 0, 1 1, 2 2 3 3, then 4 at the end.
    int i = 0;
    int c = 0;
    while (i < n) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            map[i] = c;
            i += 1;
            c += 1;
        } else if ((b & 0xE0) == 0xC0) {
            put(i, c);
            put(i + 1, c);
            i += 2;
            c += 1;
        } else if ((b & 0xF0) == 0xE0) {
            put(i, c);
            put(i + 1, c);
            put(i + 2, c);
            i += 3;
            c += 1;
        } else if ((b & 0xF8) == 0xF0) {
            put(i, c);
            put(i + 1, c);
            put(i + 2, c + 1);
            put(i + 3, c + 1);
            i += 4;
            c += 2;
        } else {
            // A byte that starts no sequence still counts as one unit, so later positions move by
            // one.
            i += 1;
            c += 1;
        }
    }
    map[n] = c;
}

int Utf8PositionMap::at(int byteOffset) const
{
    if (byteOffset < 0 || byteOffset >= size())
        return 0;
    return m_positions[static_cast<size_t>(byteOffset)];
}
