#include "core/files/DocumentSave.h"

#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/files/QtSafeWrite.h"

DocumentSaveResult DocumentSave::carryOut(const DocumentSaveRequest &request)
{
    DocumentSaveResult result;
    result.requester = request.requester;
    result.path = request.path;
    result.byteOrderMark = request.byteOrderMark;
    result.crlf = request.crlf;
    // The state the file is known to be in, should the write fail.
    DiskFileState known = request.expected;

    QByteArray bytes;
    DiskFileState now;
    switch (request.expected.check(request.path, &bytes, &now)) {
    case DiskFileState::Unchanged:
        break;
    case DiskFileState::Missing:
        // Deleted, or renamed with the notice still to come: the editor
        // follows the file.
        QtLog::warning() << "DocumentSave::carryOut - the file is gone, the text is not written: " << request.path;
        result.outcome = DocumentSaveResult::Missing;
        return result;
    case DiskFileState::Changed: {
        // Only its status changed (touched, rewritten with the same text),
        // or the editor had not read this version itself: the text is what
        // the editor knows, and this version is the known one from now on.
        const bool sameBytes = now.sameBytes(request.expected);
        const QString onDisk = sameBytes ? QString() : FileUtils::decodeFileText(bytes, "UTF-8");
        bool sameText = sameBytes || onDisk == request.knownText;
        if (!sameText && request.knownText.contains(QLatin1Char('\r'))) {
            QString knownText = request.knownText;
            knownText.remove(QLatin1Char('\r'));
            sameText = onDisk == knownText;
        }
        result.byteOrderMark = FileUtils::startsWithUtf8ByteOrderMark(bytes);
        result.crlf = FileUtils::usesCrlfLineEndings(bytes);
        result.state = now;
        if (!sameText) {
            QtLog::info() << "DocumentSave::carryOut - changed by another program since it was last read or "
                             "written: "
                          << request.path;
            result.outcome = DocumentSaveResult::Changed;
            result.onDisk = onDisk;
            return result;
        }
        known = now;
        break;
    }
    }

    const QByteArray encoded = FileUtils::encodeText(request.text, "UTF-8", result.byteOrderMark, result.crlf);
    bool opened = false;
    if (!QtSafeWrite::writeBytes(request.path, encoded, "DocumentSave::carryOut", &opened)) {
        if (!opened)
            QtLog::warning() << "DocumentSave::carryOut - cannot open file: " << request.path;
        result.outcome = DocumentSaveResult::Failed;
        result.obstacle = FileWriteAccess::obstacle(request.path);
        result.state = known;
        return result;
    }
    result.outcome = DocumentSaveResult::Written;
    // Whatever changes the file from now on is someone else's.
    result.state = DiskFileState::written(request.path, encoded);
    return result;
}
