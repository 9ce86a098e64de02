#include "core/files/DocumentFileContent.h"

#include "core/files/FileUtils.h"

#include <QFileInfo>
#include <QTextCodec>

#include <memory>

namespace {

// The file read whole into one buffer, then looked at: for what the reading
// in pieces cannot tell alone (bytes that are no UTF-8 text).
DocumentFileContent readWhole(const QString &path)
{
    QByteArray bytes;
    const DiskFileState state = DiskFileState::read(path, &bytes);
    return DocumentFileContent::fromBytes(bytes, state);
}

} // namespace

DocumentFileContent DocumentFileContent::fromBytes(const QByteArray &bytes, const DiskFileState &state)
{
    DocumentFileContent content;
    content.state = state;
    content.byteOrderMark = !state.exists() || FileUtils::startsWithUtf8ByteOrderMark(bytes);
    content.lineEndings = LineEndings::scan(bytes);
    bool utf8 = true;
    content.text = FileUtils::decodeUtf8FileText(bytes, &utf8);
    content.utf8 = !state.exists() || utf8;
    return content;
}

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
    LineEndings::Scanner lineEnds;
    const DiskFileState state = DiskFileState::read(
        path,
        [&](const char *data, int size) {
            if (head.size() < 3)
                head.append(data, qMin(size, 3 - head.size()));
            lineEnds.feed(data, size);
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
    content.lineEndings = lineEnds.result();
    // A carriage return is never part of a UTF-8 sequence: line ends are
    // made line feeds after decoding as before.
    content.text = LineEndings::unified(std::move(text));
    return content;
}
