#pragma once

#include "core/files/DocumentFileContent.h"
#include "core/files/DocumentSave.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

// Does the reading and writing of a FileTask on the task's own thread. Each
// request signal is connected to the do-slot of the same name, so emitting a
// request from another thread queues it into this thread's event loop; every
// request answers with exactly one result signal (a chunked read with one or
// more), carrying the request's path unchanged.
class FileTaskWorker : public QObject
{
    Q_OBJECT

public:
    explicit FileTaskWorker(QObject *parent = nullptr);

signals:
    void readFileContent(const QString &filePath, const QByteArray &codecName);
    void readFileChunks(const QString &filePath, int chunkSize, const QByteArray &codecName);
    void readDocument(const QString &filePath);
    void writeStringToFile(const QString &filePath, const QString &fileContent, const QByteArray &codecName);
    void writeStringToFileSafely(const QString &filePath, const QString &fileContent, const QByteArray &codecName,
                                 bool byteOrderMark);
    void writeByteArrayToFile(const QString &filePath, const QByteArray &data);
    void writeByteArrayToFileSafely(const QString &filePath, const QByteArray &data);
    void saveDocument(const DocumentSaveRequest &request);

    void fileContentLoaded(const QString &filePath, const QString &fileContent);
    void fileChunkLoaded(const QString &filePath, const QString &fileChunk, bool hasMore);
    void documentRead(const QString &filePath, const DocumentFileContent &content);
    void stringToFileWritten(const QString &filePath, bool success);
    void stringToFileWrittenSafely(const QString &filePath, bool success);
    void byteArrayToFileWritten(const QString &filePath, bool success);
    void byteArrayToFileWrittenSafely(const QString &filePath, bool success);
    void documentSaved(const DocumentSaveResult &result);

private slots:
    void doReadFileContent(const QString &filePath, const QByteArray &codecName);
    void doReadFileChunks(const QString &filePath, int chunkSize, const QByteArray &codecName);
    void doReadDocument(const QString &filePath);
    void doWriteStringToFile(const QString &filePath, const QString &fileContent, const QByteArray &codecName);
    void doWriteStringToFileSafely(const QString &filePath, const QString &fileContent,
                                   const QByteArray &codecName, bool byteOrderMark);
    void doWriteByteArrayToFile(const QString &filePath, const QByteArray &data);
    void doWriteByteArrayToFileSafely(const QString &filePath, const QByteArray &data);
    void doSaveDocument(const DocumentSaveRequest &request);

private:
    // What the last save of a requester's document left: the file it wrote
    // or found, the text the file is known to hold where that is not the
    // written one, the form, and whether it found the file changed or gone
    // (then the saves requested behind it write nothing).
    struct SaveChain
    {
        DiskFileState state;
        QString knownText;
        bool byteOrderMark = true;
        LineEndings lineEndings;
        QString endingsBase;
        bool held = false;
    };
    QHash<QPair<qlonglong, QString>, SaveChain> m_saveChains;
};
