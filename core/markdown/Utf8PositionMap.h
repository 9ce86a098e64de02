#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Maps every byte offset of a text's UTF-8 encoding to the UTF-16 position of
// the character that byte belongs to. A character of four bytes (a surrogate
// pair) maps its first two bytes to the high and its last two bytes to the low
// surrogate. The offset just past the encoding maps to the text length.
// Offsets the map does not hold give 0.
//
// The map is a flat array indexed by byte offset: building it is one linear
// walk and every lookup is a bounds check and a load.
class Utf8PositionMap
{
public:
    Utf8PositionMap() = default;
    // The encoding is read up to its first zero byte.
    explicit Utf8PositionMap(const QByteArray &utf8);

    int at(int byteOffset) const;
    // Number of byte offsets held: the mapped encoding length plus one.
    int size() const { return static_cast<int>(m_positions.size()); }

private:
    std::vector<int> m_positions;
};
