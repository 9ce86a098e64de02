#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Random access to a PDF file on disk, a few bytes at a time, for edits that
// must not hold the whole file in memory. Searches read the file in chunks of
// CHUNK_SIZE bytes.
class PdfFileReader
{
public:
    static constexpr int CHUNK_SIZE = 64 * 1024;

    explicit PdfFileReader(const QString &path);

    bool open();
    QString errorString() const { return m_file.errorString(); }
    qint64 size() const { return m_size; }

    // Up to count bytes from offset; fewer at the end of the file, none
    // outside it.
    QByteArray read(qint64 offset, qint64 count);
    // Where the last occurrence of needle that starts before `before` starts;
    // -1 when there is none.
    qint64 lastIndexOf(const QByteArray &needle, qint64 before);
    // The object at offset through the end of the first "endobj" at or after
    // it, as long as that ends before limit; empty otherwise.
    QByteArray readObject(qint64 offset, qint64 limit);
    // Copies the bytes from `from` up to `to` into out.
    bool copyTo(QIODevice &out, qint64 from, qint64 to);

private:
    QFile m_file;
    qint64 m_size = 0;
};
