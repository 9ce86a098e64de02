#pragma once

#include <QByteArray>

// Builds gzip members (RFC 1952) in memory, without touching the file system.
class QtGzip
{
public:
    // One complete gzip member holding the data, deflated by zlib at its default
    // level: 10-byte header (no name, no time, OS code 11), raw deflate data,
    // CRC-32 and length, both little-endian. Every input, the empty one
    // included, gives a member that standard gzip readers decompress.
    static QByteArray compressBytes(const QByteArray &data);

    // CRC-32 as gzip uses it (IEEE 802.3, reflected 0xEDB88320); 0 when empty.
    static quint32 crc32buf(const QByteArray &data);
};
