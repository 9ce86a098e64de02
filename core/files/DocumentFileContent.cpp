#include "core/files/DocumentFileContent.h"

#include "core/files/FileUtils.h"

#include <QFileInfo>
#include <QTextCodec>

#include <cstring>
#include <memory>

namespace {

// The file read whole into one buffer, then looked at: for what the reading
// in pieces cannot tell alone (bytes that are no UTF-8 text).
DocumentFileContent readWhole(const QString &path)
{
    DocumentFileContent content;
    QByteArray bytes;
    content.state = DiskFileState::read(path, &bytes);
    content.byteOrderMark = !content.state.exists() || FileUtils::startsWithUtf8ByteOrderMark(bytes);
    content.crlf = FileUtils::usesCrlfLineEndings(bytes);
    bool utf8 = true;
    content.text = FileUtils::decodeUtf8FileText(bytes, &utf8);
    content.utf8 = !content.state.exists() || utf8;
    return content;
}

} // namespace

DocumentFileContent DocumentFileContent::read(const QString &path, int pieceBytes)
{
    // Each piece is digested, scanned for line ends and decoded as it comes,
    // so that no buffer of the whole file's size is filled and read again.
    QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
    std::unique_ptr<QTextDecoder> decoder(utf8->makeDecoder());
    QString text;
    // UTF-8 never takes fewer bytes than UTF-16 units.
    const qint64 expected = QFileInfo(path).size();
    if (expected > 0 && expected < qint64(1) << 30)
        text.reserve(int(expected));
    QByteArray head;
    char previous = 0;
    qint64 crlf = 0;
    qint64 lf = 0;
    const DiskFileState state = DiskFileState::read(
        path,
        [&](const char *data, int size) {
            if (head.size() < 3)
                head.append(data, qMin(size, 3 - head.size()));
            for (const char *feed = static_cast<const char *>(std::memchr(data, '\n', size_t(size))); feed;
                 feed = static_cast<const char *>(std::memchr(feed + 1, '\n', size_t(data + size - feed - 1)))) {
                const char before = feed > data ? feed[-1] : previous;
                if (before == '\r')
                    ++crlf;
                else
                    ++lf;
            }
            previous = data[size - 1];
            decoder->toUnicode(&text, data, size);
        },
        pieceBytes);
    if (!state.exists())
        return readWhole(path);
    // Bytes that are no UTF-8 text, or a character cut at the end: decoded
    // as FileUtils decodes them, from the file read again.
    if (decoder->hasFailure() || decoder->needsMoreData())
        return readWhole(path);
    DocumentFileContent content;
    content.state = state;
    content.byteOrderMark = FileUtils::startsWithUtf8ByteOrderMark(head);
    content.crlf = crlf > lf;
    // A carriage return is never part of a UTF-8 sequence: dropped after
    // decoding as before.
    if (text.contains(QLatin1Char('\r')))
        text.remove(QLatin1Char('\r'));
    content.text = text;
    return content;
}
