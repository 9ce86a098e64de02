#pragma once

#include "core/files/DocumentFileContent.h"
#include "core/files/DocumentSave.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>

class FileTaskWorker;

// Reads and writes files on a thread of its own, so the thread that owns the
// task never waits for the disk. Requests go in through the slots and return at
// once; results come back as signals on the owning thread, one request at a time
// in the order the requests were made. Since one task may serve several
// listeners, every result carries the request's path.
//
// Every write goes through a save file that replaces the target only when the
// whole write succeeded (a full disk leaves the old file and answers false); the
// "Safely" names say so for callers that rely on it. Text is written as UTF-8 (or the named codec) with a
// byte-order mark unless a safe write leaves it out; reads skip a mark and keep line ends as they are.
class FileTask : public QObject
{
    Q_OBJECT

public:
    explicit FileTask(QObject *parent = nullptr);
    // Carries out the requests still waiting, then stops the thread.
    ~FileTask() override;

    static const int DEFAULT_CHUNK_SIZE = 10240;

public slots:
    void readFileContent(const QString &filePath, const char *codecName = "UTF-8");
    // Reads a document's file as an editor takes it (DocumentFileContent),
    // answering with documentRead.
    void readDocument(const QString &filePath);
    // Answers with one fileChunkLoaded per chunkSize characters (UTF-16 units),
    // the last with hasMore false. A chunk size below 1 means the default.
    void readFileChunks(const QString &filePath, int chunkSize = DEFAULT_CHUNK_SIZE,
                        const char *codecName = "UTF-8");
    void writeStringToFile(const QString &filePath, const QString &fileContent, const char *codecName = "UTF-8");
    // Without byteOrderMark the text is written without one (a document
    // read without one keeps its form).
    void writeStringToFileSafely(const QString &filePath, const QString &fileContent,
                                 const char *codecName = "UTF-8", bool byteOrderMark = true);
    void writeByteArrayToFile(const QString &filePath, const QByteArray &data);
    void writeByteArrayToFileSafely(const QString &filePath, const QByteArray &data);
    // Checks a document's file and writes its text (DocumentSave::carryOut),
    // answering with documentSaved; a save that came to write answers with
    // stringToFileWrittenSafely too, right after. Saves of one requester and
    // path are carried out in the order requested, each checked against what
    // the one before left.
    void saveDocument(const DocumentSaveRequest &request);

signals:
    void fileContentLoaded(const QString &filePath, const QString &fileContent);
    void fileChunkLoaded(const QString &filePath, const QString &fileChunk, bool hasMore);
    void documentRead(const QString &filePath, const DocumentFileContent &content);
    void stringToFileWritten(const QString &filePath, bool success);
    void stringToFileWrittenSafely(const QString &filePath, bool success);
    void byteArrayToFileWritten(const QString &filePath, bool success);
    void byteArrayToFileWrittenSafely(const QString &filePath, bool success);
    void documentSaved(const DocumentSaveResult &result);

private:
    FileTaskWorker *m_worker = nullptr;
    QThread m_thread;
};
