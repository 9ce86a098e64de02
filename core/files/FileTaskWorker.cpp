/*
 * Carries out queued file requests and answers them with result signals. Reads load the whole file
 * into memory and decode it there. Byte writes and safe text writes share one helper, while plain
 * text writes, document reads and document saves are handed to FileUtils, DocumentFileContent and
 * DocumentSave. The one thing remembered between requests is the save chain of each requester and
 * path, which ties a save to the outcome of the one before it. No lock guards that table, so saves
 * have to run on a single thread.
 */
#include "core/files/FileTaskWorker.h"

#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/files/QtSafeWrite.h"

#include <QFile>
#include <QTextStream>

#include <limits>

namespace {

// Opens the file and reads all of it for a read. Logs a missing file or one
// that cannot be opened under the given operation name. The bytes are read
// rather than mapped: a mapped file that another program shortens while it is
// decoded ends the whole program with a bus error, while a read just gets the
// bytes that were there.
bool openAndRead(QFile &file, const char *operation, QByteArray *bytes)
{
    if (!file.exists()) {
        QtLog::warning() << "FileTaskWorker::" << operation << " - File not found: " << file.fileName();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        QtLog::critical() << "FileTaskWorker::" << operation << " - Could not open file: " << file.fileName();
        return false;
    }
    // QByteArray counts its bytes in an int, so a file of 2147483648 bytes or more is refused
    // before reading. The callers' QFile closes itself when it goes out of scope.
    if (file.size() > std::numeric_limits<int>::max()) {
        QtLog::warning() << "FileTaskWorker::" << operation << " - file too large: " << file.fileName()
                         << ", size=" << file.size();
        return false;
    }
    *bytes = file.readAll();
    file.close();
    return true;
}

// Every write of the worker, plain or safe, goes through the safe write: the
// file is replaced only by a complete new one, and a full disk is a failure.
// A file that cannot be opened is logged under the operation's name.
bool writeWholeFile(const QString &filePath, const QByteArray &bytes, const char *operation)
{
    // Starts false, so a write that does not report an opening counts as unopened. A failure after
    // the opening logs nothing here and shows just in the false returned.
    bool opened = false;
    const bool written = QtSafeWrite::writeBytes(filePath, bytes, operation, &opened);
    if (!opened)
        QtLog::warning() << operation << " - cannot open file: " << filePath;
    return written;
}

} // namespace

// Sender and receiver are the same object, so the emitting thread decides whether a slot runs
// directly or is queued. A queued call copies its arguments: the codec name travels as a
// QByteArray because copying a bare char pointer would not keep its characters alive.
FileTaskWorker::FileTaskWorker(QObject *parent)
    : QObject(parent)
{
    connect(this, &FileTaskWorker::readFileContent, this, &FileTaskWorker::doReadFileContent);
    connect(this, &FileTaskWorker::readFileChunks, this, &FileTaskWorker::doReadFileChunks);
    connect(this, &FileTaskWorker::readDocument, this, &FileTaskWorker::doReadDocument);
    connect(this, &FileTaskWorker::writeStringToFileSafely, this, &FileTaskWorker::doWriteStringToFileSafely);
    connect(this, &FileTaskWorker::writeStringToFile, this, &FileTaskWorker::doWriteStringToFile);
    connect(this, &FileTaskWorker::writeByteArrayToFileSafely, this, &FileTaskWorker::doWriteByteArrayToFileSafely);
    connect(this, &FileTaskWorker::writeByteArrayToFile, this, &FileTaskWorker::doWriteByteArrayToFile);
    connect(this, &FileTaskWorker::saveDocument, this, &FileTaskWorker::doSaveDocument);
}

void FileTaskWorker::doReadFileContent(const QString &filePath, const QByteArray &codecName)
{
    if (filePath.isEmpty()) {
        emit fileContentLoaded(filePath, QString());
        return;
    }
    QFile file(filePath);
    QByteArray bytes;
    // A failed read and an empty file give the same empty answer; the signal does not tell them
    // apart.
    if (!openAndRead(file, "doReadFileContent", &bytes) || bytes.isEmpty()) {
        emit fileContentLoaded(filePath, QString());
        return;
    }
    // Carriage returns stay in the text.
    QTextStream in(&bytes, QIODevice::ReadOnly);
    in.setCodec(codecName.constData());
    // A UTF-16 or UTF-32 byte-order mark at the start takes precedence over the codec named above.
    in.setAutoDetectUnicode(true);
    emit fileContentLoaded(filePath, in.readAll());
}

void FileTaskWorker::doReadDocument(const QString &filePath)
{
    emit documentRead(filePath, DocumentFileContent::read(filePath));
}

void FileTaskWorker::doReadFileChunks(const QString &filePath, int chunkSize, const QByteArray &codecName)
{
    if (filePath.isEmpty()) {
        QtLog::warning() << "FileTaskWorker::doReadFileChunks - filePath is empty.";
        // An empty chunk with hasMore false closes the sequence, so a listener collecting chunks
        // until the last one also finishes when there is nothing to read.
        emit fileChunkLoaded(filePath, QString(), false);
        return;
    }
    if (chunkSize < 1) {
        QtLog::warning() << "FileTaskWorker::doReadFileChunks - chunkSize=" << chunkSize
                         << ", using=" << FileTask::DEFAULT_CHUNK_SIZE;
        chunkSize = FileTask::DEFAULT_CHUNK_SIZE;
    }
    QFile file(filePath);
    QByteArray bytes;
    if (!openAndRead(file, "doReadFileChunks", &bytes) || bytes.isEmpty()) {
        emit fileChunkLoaded(filePath, QString(), false);
        return;
    }
    QTextStream in(&bytes, QIODevice::ReadOnly);
    in.setCodec(codecName.constData());
    in.setAutoDetectUnicode(true);
    bool hasMore = true;
    while (hasMore) {
        const QString chunk = in.read(chunkSize);
        // Asked after the read, so the last piece itself carries false: 25000 characters at 10240
        // go out as 10240, 10240 and 4520. A surrogate pair can fall across two chunks, so join
        // them before looking at single characters.
        hasMore = !in.atEnd();
        emit fileChunkLoaded(filePath, chunk, hasMore);
    }
}

// Needs no check for an empty path: FileUtils::writeStringToFile returns false for one, and that
// becomes the answer.
void FileTaskWorker::doWriteStringToFile(const QString &filePath, const QString &fileContent,
                                         const QByteArray &codecName)
{
    emit stringToFileWritten(filePath, FileUtils::writeStringToFile(filePath, fileContent, codecName.constData()));
}

void FileTaskWorker::doWriteStringToFileSafely(const QString &filePath, const QString &fileContent,
                                               const QByteArray &codecName, bool byteOrderMark)
{
    if (filePath.isEmpty()) {
        QtLog::warning() << "FileTaskWorker::doWriteStringToFileSafely - filePath is empty";
        emit stringToFileWrittenSafely(filePath, false);
        return;
    }
    const QByteArray bytes = FileUtils::encodeText(fileContent, codecName.constData(), byteOrderMark);
    emit stringToFileWrittenSafely(filePath,
                                   writeWholeFile(filePath, bytes, "FileTaskWorker::doWriteStringToFileSafely"));
}

// Differs from doWriteByteArrayToFileSafely just in the logged name and the answering signal, so a
// caller has to listen for the signal that matches its request.
void FileTaskWorker::doWriteByteArrayToFile(const QString &filePath, const QByteArray &data)
{
    if (filePath.isEmpty()) {
        QtLog::warning() << "FileTaskWorker::doWriteByteArrayToFile - filePath is empty";
        emit byteArrayToFileWritten(filePath, false);
        return;
    }
    emit byteArrayToFileWritten(filePath, writeWholeFile(filePath, data, "FileTaskWorker::doWriteByteArrayToFile"));
}

void FileTaskWorker::doWriteByteArrayToFileSafely(const QString &filePath, const QByteArray &data)
{
    if (filePath.isEmpty()) {
        QtLog::warning() << "FileTaskWorker::doWriteByteArrayToFileSafely - filePath is empty";
        emit byteArrayToFileWrittenSafely(filePath, false);
        return;
    }
    emit byteArrayToFileWrittenSafely(filePath,
                                      writeWholeFile(filePath, data, "FileTaskWorker::doWriteByteArrayToFileSafely"));
}

void FileTaskWorker::doSaveDocument(const DocumentSaveRequest &request)
{
    // The path is compared as spelled, so two spellings of one file, or two requesters of it, have
    // separate chains.
    const QPair<qlonglong, QString> key(request.requester, request.path);
    DocumentSaveRequest checked = request;
    const auto chain = m_saveChains.constFind(key);
    if (request.followsPrevious && chain != m_saveChains.constEnd()) {
        // Answers without touching the file or the chain, which therefore stays held for the next
        // following save.
        if (chain->held) {
            DocumentSaveResult result;
            result.requester = request.requester;
            result.path = request.path;
            result.outcome = DocumentSaveResult::Held;
            emit documentSaved(result);
            return;
        }
        // The previous save may have altered the file since this request was made. Checked against
        // the request's own expectations, that write could pass for a foreign change.
        checked.expected = chain->state;
        checked.knownText = chain->knownText;
        checked.byteOrderMark = chain->byteOrderMark;
        checked.lineEndings = chain->lineEndings;
        checked.endingsBase = chain->endingsBase;
    }
    const DocumentSaveResult result = DocumentSave::carryOut(checked);
    SaveChain next;
    next.state = result.state;
    next.byteOrderMark = result.byteOrderMark;
    next.lineEndings = result.lineEndings;
    next.endingsBase = result.endingsBase;
    switch (result.outcome) {
    case DocumentSaveResult::Written:
        // The state's digest stands for the written text; the line endings
        // are those of its lines.
        next.knownText = checked.text;
        break;
    case DocumentSaveResult::Failed:
        // A failed save does not hold the chain: a following save is still tried, with the text
        // known before this attempt.
        next.knownText = checked.knownText;
        break;
    case DocumentSaveResult::Changed:
    case DocumentSaveResult::Missing:
    case DocumentSaveResult::Held:
        // If save 1 ends as Changed, following saves 2 and 3 are answered Held. A save 4 with
        // followsPrevious false is carried out, and its outcome replaces this entry.
        next.held = true;
        break;
    }
    // Stored before the signal, so a save requested directly from a listener on this thread finds
    // the new entry. The insert may invalidate the chain iterator, so it must not be used from
    // here on.
    m_saveChains.insert(key, next);
    emit documentSaved(result);
}
