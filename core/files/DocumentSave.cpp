#include "core/files/DocumentSave.h"

#include "core/db/FileRowReconciler.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/files/QtSafeWrite.h"

#include <QFileInfo>

namespace {
// How often a save checks the file again when it is changed each time the
// text is about to replace it, though it holds the known text.
const int MAX_ROUNDS = 3;

// The answer for a file another program changes while the save is to
// replace it: its text and form as they are now.
DocumentSaveResult changedOnDisk(DocumentSaveResult result)
{
    QByteArray bytes;
    const DiskFileState now = DiskFileState::read(result.path, &bytes);
    if (!now.exists()) {
        QtLog::warning() << "DocumentSave::carryOut - the file is gone, the text is not written: " << result.path;
        result.outcome = DocumentSaveResult::Missing;
        return result;
    }
    QtLog::info() << "DocumentSave::carryOut - changed by another program each time it was to be written: "
                  << result.path;
    result.outcome = DocumentSaveResult::Changed;
    result.state = now;
    result.onDisk = FileUtils::decodeUtf8FileText(bytes, &result.utf8);
    result.byteOrderMark = FileUtils::startsWithUtf8ByteOrderMark(bytes);
    result.lineEndings = LineEndings::scan(bytes);
    result.endingsBase = result.onDisk;
    return result;
}
} // namespace

DocumentSaveResult DocumentSave::carryOut(const DocumentSaveRequest &request)
{
    DocumentSaveResult result;
    result.requester = request.requester;
    result.path = request.path;
    result.byteOrderMark = request.byteOrderMark;
    // How the lines of the text the editor knows end in the file.
    LineEndings knownEndings = request.lineEndings;
    QString endingsBase = request.endingsBase.isNull() ? request.knownText : request.endingsBase;
    // The state the file is known to be in, should the write fail.
    DiskFileState known = request.expected;

    // A folder (or anything but a file) made at the document's path: no
    // write can succeed there, and it is no file that went missing either.
    const QFileInfo standing(request.path);
    if (standing.exists() && !standing.isFile()) {
        QtLog::warning() << "DocumentSave::carryOut - no file stands at the path, the text is not written: "
                         << request.path;
        result.outcome = DocumentSaveResult::Failed;
        result.obstacle = FileWriteAccess::NotAFile;
        result.state = known;
        result.lineEndings = knownEndings;
        result.endingsBase = endingsBase;
        return result;
    }

    // The file is looked at again right before the write replaces it: where
    // another program wrote it since this check, the check is made again,
    // and the text goes into the file only over a version found unchanged
    // (or holding the known text) at the moment of the act.
    for (int round = 1;; ++round) {
        result.byteOrderMark = request.byteOrderMark;
        knownEndings = request.lineEndings;
        endingsBase = request.endingsBase.isNull() ? request.knownText : request.endingsBase;
        known = request.expected;
        QByteArray bytes;
        DiskFileState now;
        switch (request.expected.check(request.path, &bytes, &now)) {
        case DiskFileState::Unchanged:
            break;
        case DiskFileState::Missing:
            // Deleted, or renamed with the notice still to come: the editor
            // follows the file.
            QtLog::warning() << "DocumentSave::carryOut - the file is gone, the text is not written: "
                             << request.path;
            result.outcome = DocumentSaveResult::Missing;
            return result;
        case DiskFileState::Changed: {
            // Only its status changed (touched, rewritten with the same
            // text), or the editor had not read this version itself: the
            // text is what the editor knows, and this version is the known
            // one from now on.
            const bool sameBytes = now.sameBytes(request.expected);
            bool utf8 = true;
            const QString onDisk = sameBytes ? QString() : FileUtils::decodeUtf8FileText(bytes, &utf8);
            const bool sameText = sameBytes || (utf8 && onDisk == request.knownText);
            result.state = now;
            if (!sameBytes) {
                // The file's own form, as it is now.
                result.byteOrderMark = FileUtils::startsWithUtf8ByteOrderMark(bytes);
                knownEndings = LineEndings::scan(bytes);
                endingsBase = sameText ? request.knownText : onDisk;
            }
            if (!sameText) {
                QtLog::info() << "DocumentSave::carryOut - changed by another program since it was last read or "
                                 "written: "
                              << request.path;
                result.outcome = DocumentSaveResult::Changed;
                result.onDisk = onDisk;
                result.lineEndings = knownEndings;
                result.endingsBase = endingsBase;
                result.utf8 = utf8;
                return result;
            }
            known = now;
            break;
        }
        }

        // Each line ends as the line it keeps, carries or replaces did in
        // the file.
        const LineEndings endings = knownEndings.adaptedTo(endingsBase, request.text);
        QByteArray encoded = FileUtils::encodeText(endings.applied(request.text), "UTF-8", result.byteOrderMark);
        // An empty text keeps the file's mark too (the encoder writes it only
        // before a first character): a file that held only the mark holds it
        // again once its text is empty again.
        if (encoded.isEmpty() && result.byteOrderMark)
            encoded = QByteArray("\xEF\xBB\xBF", 3);
        bool opened = false;
        switch (QtSafeWrite::writeBytesOver(request.path, encoded, now.version(), "DocumentSave::carryOut",
                                            &opened)) {
        case QtSafeWrite::Outcome::Written:
            result.outcome = DocumentSaveResult::Written;
            // The record the next save adapts stays the one of the text as
            // read.
            result.lineEndings = knownEndings;
            result.endingsBase = endingsBase;
            // Whatever changes the file from now on is someone else's.
            result.state = DiskFileState::written(request.path, encoded);
            // At once, so that a rename right after the save knows the new
            // file.
            FileRowReconciler::recordWritten(request.projectPath, request.path);
            return result;
        case QtSafeWrite::Outcome::Changed:
            // Written by another program meanwhile: checked again, as it is
            // now. Changed each time it was to be replaced: the editor reads
            // it once it has stopped changing.
            if (round < MAX_ROUNDS)
                continue;
            return changedOnDisk(result);
        case QtSafeWrite::Outcome::Failed:
            break;
        }
        if (!opened)
            QtLog::warning() << "DocumentSave::carryOut - cannot open file: " << request.path;
        result.outcome = DocumentSaveResult::Failed;
        result.obstacle = FileWriteAccess::obstacle(request.path);
        result.state = known;
        result.lineEndings = knownEndings;
        result.endingsBase = endingsBase;
        return result;
    }
}
