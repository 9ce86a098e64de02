/*
 * Serves byte ranges of a file by absolute offset. The backward search, the object reader and the
 * copy all fetch their bytes through read(), which clamps to the size taken once in open(). Until
 * open() has succeeded that size is 0, so reads come back empty.
 */
#include "utils/pdf/PdfFileReader.h"

PdfFileReader::PdfFileReader(const QString &path)
    : m_file(path)
{
}

bool PdfFileReader::open()
{
    // Unbuffered: every read seeks anyway, and the chunks are large.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    m_size = m_file.size();
    return true;
}

QByteArray PdfFileReader::read(qint64 offset, qint64 count)
{
    if (offset < 0 || offset >= m_size || count <= 0 || !m_file.seek(offset))
        return QByteArray();
    return m_file.read(qMin(count, m_size - offset));
}

qint64 PdfFileReader::lastIndexOf(const QByteArray &needle, qint64 before)
{
    if (needle.isEmpty())
        return -1;
    // A match found in [start, end) starts at end - needle size at the latest,
    // so before the limit.
    qint64 end = qMin(before + needle.size() - 1, m_size);
    while (end >= needle.size()) {
        const qint64 start = qMax<qint64>(0, end - CHUNK_SIZE);
        const QByteArray bytes = read(start, end - start);
        if (bytes.size() != end - start)
            return -1;
        const int at = bytes.lastIndexOf(needle);
        if (at >= 0)
            return start + at;
        if (start == 0)
            break;
        // The next window reaches needle size - 1 bytes into the one just searched, so a match
        // across the border is still found: for a 9-byte needle it ends at start + 8.
        end = start + needle.size() - 1;
    }
    return -1;
}

QByteArray PdfFileReader::readObject(qint64 offset, qint64 limit)
{
    static const QByteArray endKeyword = QByteArrayLiteral("endobj");
    limit = qMin(limit, m_size);
    if (offset < 0 || offset >= limit)
        return QByteArray();
    QByteArray bytes;
    int step = 1024;
    while (offset + bytes.size() < limit) {
        // "endobj" may be split between two reads, so the search goes back 5 bytes: with 1024
        // bytes held it resumes at 1019.
        const int searchFrom = qMax(0, bytes.size() - endKeyword.size() + 1);
        const QByteArray more = read(offset + bytes.size(), qMin<qint64>(step, limit - offset - bytes.size()));
        if (more.isEmpty())
            return QByteArray();
        bytes += more;
        const int end = bytes.indexOf(endKeyword, searchFrom);
        if (end >= 0)
            return bytes.left(end + endKeyword.size());
        // Doubling from 1024 up to CHUNK_SIZE keeps small objects to one short read and long ones
        // to few.
        step = qMin(step * 2, CHUNK_SIZE);
    }
    return QByteArray();
}

bool PdfFileReader::copyTo(QIODevice &out, qint64 from, qint64 to)
{
    while (from < to) {
        const QByteArray chunk = read(from, qMin<qint64>(CHUNK_SIZE, to - from));
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
        // Advances by what was really read, as a read may return less than asked for.
        from += chunk.size();
    }
    return true;
}
