#include "QtGzip.h"

#include "QtLog.h"

#include <zlib.h>

#include <limits>

namespace {

void appendLittleEndian32(QByteArray &out, quint32 value)
{
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
    out.append(static_cast<char>((value >> 16) & 0xff));
    out.append(static_cast<char>((value >> 24) & 0xff));
}

// Raw deflate data (no zlib header or trailer) of the whole input.
QByteArray rawDeflate(const QByteArray &data)
{
    z_stream stream{};
    // A negative window size asks zlib for raw deflate output.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        QtLog::critical() << "QtGzip::compressBytes - deflateInit2 failed";
        return QByteArray();
    }
    QByteArray out;
    out.resize(static_cast<int>(deflateBound(&stream, static_cast<uLong>(data.size()))));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    int produced = 0;
    int rc = Z_OK;
    do {
        if (produced == out.size())
            out.resize(out.size() * 2 + 64);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + produced);
        stream.avail_out = static_cast<uInt>(out.size() - produced);
        rc = deflate(&stream, Z_FINISH);
        produced = out.size() - static_cast<int>(stream.avail_out);
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) {
        QtLog::critical() << "QtGzip::compressBytes - deflate failed: rc=" << rc;
        return QByteArray();
    }
    out.truncate(produced);
    return out;
}

} // namespace

quint32 QtGzip::crc32buf(const QByteArray &data)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), static_cast<uInt>(data.size()));
    return static_cast<quint32>(crc);
}

QByteArray QtGzip::compressBytes(const QByteArray &data)
{
    const QByteArray deflated = rawDeflate(data);
    if (deflated.isEmpty())
        return QByteArray(); // zlib itself failed (logged); a finished stream is never empty
    QByteArray out;
    out.reserve(deflated.size() + 18);
    // Header: magic 1f 8b, method deflate, no flags, no time, no extra flags, OS 11.
    out.append(QByteArray::fromHex("1f8b08000000000000" "0b"));
    out.append(deflated);
    appendLittleEndian32(out, crc32buf(data));
    appendLittleEndian32(out, static_cast<quint32>(data.size()));
    return out;
}
