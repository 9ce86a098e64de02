/*
 * Hands file reads and writes to a worker object living on a thread of its own, so callers need
 * not wait for the disk. Each request method passes its arguments on by emitting on the worker and
 * returns no result; answers come back as the worker's signals, re-emitted here under the same
 * names. The constructor wires and starts the thread, and the destructor drains it before the
 * members go.
 */
#include "core/files/FileTask.h"

#include "core/files/FileTaskWorker.h"
#include "utils/QtLog.h"

namespace {

// The codec name is copied, so the caller's text need not outlive the request.
QByteArray codecBytes(const char *codecName)
{
    // Null and "" both give UTF-8; null is tested first because the second test reads through the
    // pointer.
    return (codecName && *codecName) ? QByteArray(codecName) : QByteArray("UTF-8");
}

} // namespace

FileTask::FileTask(QObject *parent)
    : QObject(parent)
    , m_worker(new FileTaskWorker())
{
    // Queued signals copy their arguments by registered type, so these must be known before the
    // first one crosses threads.
    qRegisterMetaType<DocumentSaveRequest>();
    qRegisterMetaType<DocumentSaveResult>();
    qRegisterMetaType<DocumentFileContent>();
    m_worker->moveToThread(&m_thread);
    // The worker has no parent, since an object with one cannot change threads; this connection is
    // what frees it.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);

    connect(m_worker, &FileTaskWorker::fileContentLoaded, this, &FileTask::fileContentLoaded);
    connect(m_worker, &FileTaskWorker::fileChunkLoaded, this, &FileTask::fileChunkLoaded);
    connect(m_worker, &FileTaskWorker::documentRead, this, &FileTask::documentRead);
    connect(m_worker, &FileTaskWorker::stringToFileWrittenSafely, this, &FileTask::stringToFileWrittenSafely);
    connect(m_worker, &FileTaskWorker::stringToFileWritten, this, &FileTask::stringToFileWritten);
    connect(m_worker, &FileTaskWorker::byteArrayToFileWrittenSafely, this, &FileTask::byteArrayToFileWrittenSafely);
    connect(m_worker, &FileTaskWorker::byteArrayToFileWritten, this, &FileTask::byteArrayToFileWritten);
    // Written emits documentSaved, then true; Failed emits documentSaved, then false. Changed,
    // Missing and Held emit documentSaved alone, as no write was tried.
    connect(m_worker, &FileTaskWorker::documentSaved, this, [this](const DocumentSaveResult &result) {
        emit documentSaved(result);
        if (result.attemptedWrite())
            emit stringToFileWrittenSafely(result.path, result.outcome == DocumentSaveResult::Written);
    });

    // Named before the start, as the system thread takes its name then.
    m_thread.setObjectName(QStringLiteral("FileTask"));
    m_thread.start(QThread::InheritPriority);
}

FileTask::~FileTask()
{
    QtLog::debug() << "FileTask::FileTask stopping worker thread";
    // The quit is queued behind the requests still waiting, so a save requested
    // just before the task goes is still carried out. Their results no longer
    // reach anyone: the queued re-emissions die with this object.
    QThread *thread = &m_thread;
    // Calling quit() directly from here could end the event loop ahead of requests still queued.
    QMetaObject::invokeMethod(m_worker, [thread]() { thread->quit(); }, Qt::QueuedConnection);
    // Waits without a time limit: destroying a QThread that still runs aborts the program.
    m_thread.wait();
    QtLog::debug() << "FileTask::FileTask worker thread stopped";
}

void FileTask::readFileContent(const QString &filePath, const char *codecName)
{
    emit m_worker->readFileContent(filePath, codecBytes(codecName));
}

void FileTask::readDocument(const QString &filePath)
{
    emit m_worker->readDocument(filePath);
}

void FileTask::readFileChunks(const QString &filePath, int chunkSize, const char *codecName)
{
    emit m_worker->readFileChunks(filePath, chunkSize, codecBytes(codecName));
}

void FileTask::writeStringToFile(const QString &filePath, const QString &fileContent, const char *codecName)
{
    emit m_worker->writeStringToFile(filePath, fileContent, codecBytes(codecName));
}

void FileTask::writeStringToFileSafely(const QString &filePath, const QString &fileContent, const char *codecName,
                                       bool byteOrderMark)
{
    emit m_worker->writeStringToFileSafely(filePath, fileContent, codecBytes(codecName), byteOrderMark);
}

void FileTask::writeByteArrayToFile(const QString &filePath, const QByteArray &data)
{
    emit m_worker->writeByteArrayToFile(filePath, data);
}

void FileTask::writeByteArrayToFileSafely(const QString &filePath, const QByteArray &data)
{
    emit m_worker->writeByteArrayToFileSafely(filePath, data);
}

void FileTask::saveDocument(const DocumentSaveRequest &request)
{
    // Passed on as it stands: `followsPrevious` is neither set nor read here.
    emit m_worker->saveDocument(request);
}
