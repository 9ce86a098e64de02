/*
 * Drives FileTask through its signals: a test prepares a path, sends requests, and runs the event
 * loop until the answers reach a QSignalSpy or a lambda. It then compares the signal arguments
 * and, depending on the test, the bytes on disk and the captured log. Spies and lambdas are
 * connected before the request they observe, so an answer cannot slip past them. Requests are
 * expected to be answered in the order they were sent, which is why several tests wait for the
 * last answer alone and then check the earlier ones. Each test builds its own FileTask, so no
 * queue is shared between tests.
 */
#include "support/FailingDisk.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "core/files/FileTask.h"

#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// A short write counts as failure, because the number of bytes taken is compared with the number
// given. The file is closed when the local QFile goes, so a task started afterwards finds the
// bytes in place.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the text "<unreadable>" and not an empty array, so a
// comparison can tell a missing file from an empty one. The "deleted" row of
// documentSaveChecksFirst_data() relies on this exact text.
QByteArray filetaskReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Picks the request failingDiskKeepsOldFile() sends. Document stands for saveDocument(); the
// others stand for the four write methods.
enum class WriteWay { String, StringSafely, Bytes, BytesSafely, Document };

} // namespace

// QTest::addColumn and QFETCH carry WriteWay inside a QVariant, which needs it to be a known
// metatype. The macro has to stand at global scope, after the enum is complete, hence its place
// outside the unnamed namespace.
Q_DECLARE_METATYPE(WriteWay)

class TstFileTask : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs the private slots as tests. A slot whose name ends in _data is not a test
    // itself: it fills the table for the slot of the same name, which then runs once per row.
    void readsWholeContent_data();
    void readsWholeContent();
    void readsInChunks_data();
    void readsInChunks();
    void chunkSizeBelowOneUsesDefault();
    void fileShrinkingDuringReadEndsTheRead();
    void unreadablePathsAnswerEmptyAndLog();
    void emptyPathAnswersEveryRequestOnce();
    void writesAllFourWays();
    void writeIntoMissingFolderFails();
    void plainWriteToFullDeviceFails();
    void failingDiskKeepsOldFile_data();
    void failingDiskKeepsOldFile();
    void requestsAnswerInOrderOnOwningThread();
    void pendingWritesRunBeforeTaskGoes();
    void documentSaveChecksFirst_data();
    void documentSaveChecksFirst();
};

void TstFileTask::readsWholeContent_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The literal is split because a hex escape takes as many hex digits as follow it: written in
    // one piece, "\xBFabc" would read a, b and c as part of the escape.
    QTest::newRow("mark skipped") << QByteArray("\xEF\xBB\xBF" "abc") << "abc";
    QTest::newRow("CR LF kept") << QByteArray("a\r\nb\r\n") << "a\r\nb\r\n";
    QTest::newRow("utf-8 without mark") << QByteArray("\xE2\x86\x92 caf\xC3\xA9") << QStringLiteral("\u2192 caf\u00e9");
    // The length must be given, since the text holds zero bytes and would otherwise end after "h".
    // Two mark bytes and two for each letter make 6. The test still asks for "UTF-8", so this row
    // shows that the mark in the file outweighs the requested encoding.
    QTest::newRow("utf-16 mark") << QByteArray("\xFF\xFE" "h\0i\0", 6) << "hi";
    QTest::newRow("empty file") << QByteArray() << "";
}

void TstFileTask::readsWholeContent()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/doc.md");
    QVERIFY(writeBytes(path, bytes));

    FileTask task;
    QSignalSpy loaded(&task, &FileTask::fileContentLoaded);
    task.readFileContent(path, "UTF-8");
    // wait() counts just the signals that arrive after it starts. The answer therefore has to come
    // through the event loop; one emitted inside readFileContent() itself would make this fail.
    QVERIFY(loaded.wait());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.at(0).at(0).toString(), path);
    QCOMPARE(loaded.at(0).at(1).toString(), expected);
}

void TstFileTask::readsInChunks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QList<int>>("sizes");

    // 25000 characters at 10240 a chunk give two full chunks and a rest of 25000 - 20480 = 4520.
    QTest::newRow("25000 characters") << QString(25000, QLatin1Char('x')) << int(FileTask::DEFAULT_CHUNK_SIZE)
                                      << QList<int>({10240, 10240, 4520});
    // Chunks count characters, not bytes.
    QTest::newRow("25000 two-byte characters") << QString(25000, QChar(0x00e9)) << int(FileTask::DEFAULT_CHUNK_SIZE)
                                               << QList<int>({10240, 10240, 4520});
    // A text that ends right at a chunk border must not be followed by an empty chunk: the single
    // full chunk already has to say that nothing more comes.
    QTest::newRow("exactly one chunk") << QString(10240, QLatin1Char('y')) << int(FileTask::DEFAULT_CHUNK_SIZE)
                                       << QList<int>({10240});
    QTest::newRow("small chunks") << "abcdefg" << 3 << QList<int>({3, 3, 1});
    // An empty file still gives one answer, an empty chunk, so that a caller waiting for the last
    // chunk is not left waiting.
    QTest::newRow("empty file") << "" << int(FileTask::DEFAULT_CHUNK_SIZE) << QList<int>({0});
}

void TstFileTask::readsInChunks()
{
    QFETCH(QString, text);
    QFETCH(int, chunkSize);
    QFETCH(QList<int>, sizes);
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/long.md");
    // Non-empty texts are written with a UTF-8 mark in front. As the joined chunks must equal the
    // text alone, the mark may neither be delivered nor count towards the first chunk's size. The
    // empty row gets a file of zero bytes, without a mark.
    QVERIFY(writeBytes(path, text.isEmpty() ? QByteArray() : QByteArray("\xEF\xBB\xBF") + text.toUtf8()));

    FileTask task;
    QSignalSpy chunks(&task, &FileTask::fileChunkLoaded);
    task.readFileChunks(path, chunkSize, "UTF-8");
    QTRY_COMPARE(chunks.size(), sizes.size());
    // QTRY_COMPARE stops as soon as the count is right. The extra wait gives a surplus chunk time
    // to arrive, and the count is then checked again.
    QTest::qWait(20);
    QCOMPARE(chunks.size(), sizes.size());

    QString joined;
    for (int i = 0; i < sizes.size(); ++i) {
        QCOMPARE(chunks.at(i).at(0).toString(), path);
        QCOMPARE(chunks.at(i).at(1).toString().size(), sizes.at(i));
        // The third argument says whether more chunks follow. With three chunks it has to be true,
        // true, false.
        QCOMPARE(chunks.at(i).at(2).toBool(), i < sizes.size() - 1);
        joined += chunks.at(i).at(1).toString();
    }
    QCOMPARE(joined, text);
}

// A chunk size of 0 is replaced by the default and reported with one warning. The 12000 characters
// then arrive as 10240 and 1760; the second chunk is the last.
void TstFileTask::chunkSizeBelowOneUsesDefault()
{
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/a.md");
    QVERIFY(writeBytes(path, QByteArray(12000, 'a')));

    LogCapture log;
    FileTask task;
    QSignalSpy chunks(&task, &FileTask::fileChunkLoaded);
    task.readFileChunks(path, 0, "UTF-8");
    QTRY_COMPARE(chunks.size(), 2);
    QCOMPARE(chunks.at(0).at(1).toString().size(), 10240);
    QCOMPARE(chunks.at(1).at(2).toBool(), false);
    QCOMPARE(log.texts(QtWarningMsg).size(), 1);
}

void TstFileTask::fileShrinkingDuringReadEndsTheRead()
{
    // Another program empties the file while the task is still reading it: the
    // read ends with what it got, and the program goes on.
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/big.md");
    // Large enough to need many chunks: at 10240 characters each, 41943040 bytes would make 4096
    // of them. The first chunk can so be handled here while much of the file is still to be read.
    const int size = 40 * 1024 * 1024;
    QVERIFY(writeBytes(path, QByteArray(size, 'x')));

    FileTask task;
    int received = 0;
    bool finished = false;
    bool truncated = false;
    // Runs in this thread for each chunk. The first call empties the file under the running read;
    // later calls just add to the count. A failing QVERIFY in here marks the test as failed but
    // leaves the lambda alone, not the test method.
    connect(&task, &FileTask::fileChunkLoaded, this, [&](const QString &, const QString &chunk, bool hasMore) {
        received += chunk.size();
        if (!truncated) {
            truncated = true;
            QVERIFY(QFile::resize(path, 0));
        }
        // Holds the state of the latest chunk, so it turns true with the chunk that reports
        // nothing more to come.
        finished = !hasMore;
    });
    task.readFileChunks(path);
    // The default limit of QTRY_VERIFY is five seconds, which a slow machine could exceed with a
    // file of this size.
    QTRY_VERIFY_WITH_TIMEOUT(finished, 60000);
    QVERIFY(truncated);
    // How much arrives depends on how far the read had come when the file was emptied, so only the
    // upper bound can be checked.
    QVERIFY(received <= size);

    // A whole read of the emptied file answers at once.
    QSignalSpy content(&task, &FileTask::fileContentLoaded);
    task.readFileContent(path);
    QTRY_COMPARE(content.size(), 1);
    QCOMPARE(content.at(0).at(1).toString(), QString());
}

// Two kinds of unreadable path are told apart in the log: a missing file gives a warning, while a
// folder, which exists but cannot be opened as a file, gives a critical message. The caller sees
// the same answer for both, an empty text, and for chunked reads also false for "more to come".
void TstFileTask::unreadablePathsAnswerEmptyAndLog()
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString missing = dir + QStringLiteral("/missing.md");

    LogCapture log;
    FileTask task;
    QSignalSpy loaded(&task, &FileTask::fileContentLoaded);
    QSignalSpy chunks(&task, &FileTask::fileChunkLoaded);
    task.readFileContent(missing);
    task.readFileContent(dir);
    task.readFileChunks(missing);
    task.readFileChunks(dir);
    // The chunk requests were sent last, so once both are answered the two whole reads must have
    // been answered as well.
    QTRY_COMPARE(chunks.size(), 2);

    QCOMPARE(loaded.size(), 2);
    // Comparing the whole argument list checks the number of arguments along with their values.
    QCOMPARE(loaded.at(0), QVariantList({missing, QString()}));
    QCOMPARE(loaded.at(1), QVariantList({dir, QString()}));
    QCOMPARE(chunks.at(0), QVariantList({missing, QString(), false}));
    QCOMPARE(chunks.at(1), QVariantList({dir, QString(), false}));

    QCOMPARE(log.texts(QtWarningMsg), QStringList({"FileTaskWorker::doReadFileContent - File not found: " + missing,
                                                   "FileTaskWorker::doReadFileChunks - File not found: " + missing}));
    QCOMPARE(log.texts(QtCriticalMsg), QStringList({"FileTaskWorker::doReadFileContent - Could not open file: " + dir,
                                                    "FileTaskWorker::doReadFileChunks - Could not open file: " + dir}));
}

// An empty path is not dropped silently: reads answer with empty text and writes answer false, so
// code that counts one answer per request stays in step.
void TstFileTask::emptyPathAnswersEveryRequestOnce()
{
    FileTask task;
    QSignalSpy loaded(&task, &FileTask::fileContentLoaded);
    QSignalSpy chunks(&task, &FileTask::fileChunkLoaded);
    QSignalSpy string(&task, &FileTask::stringToFileWritten);
    QSignalSpy stringSafely(&task, &FileTask::stringToFileWrittenSafely);
    QSignalSpy bytes(&task, &FileTask::byteArrayToFileWritten);
    QSignalSpy bytesSafely(&task, &FileTask::byteArrayToFileWrittenSafely);

    task.readFileContent(QString());
    task.readFileChunks(QString());
    task.writeStringToFile(QString(), QStringLiteral("x"));
    task.writeStringToFileSafely(QString(), QStringLiteral("x"));
    task.writeByteArrayToFile(QString(), QByteArray("x"));
    task.writeByteArrayToFileSafely(QString(), QByteArray("x"));
    QTRY_COMPARE(bytesSafely.size(), 1);
    // The answer to the last request is in by now; this pause is for second answers, which the
    // size checks below would reveal.
    QTest::qWait(20);

    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.at(0), QVariantList({QString(), QString()}));
    QCOMPARE(chunks.size(), 1);
    QCOMPARE(chunks.at(0), QVariantList({QString(), QString(), false}));
    for (QSignalSpy *spy : {&string, &stringSafely, &bytes, &bytesSafely}) {
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0), QVariantList({QString(), false}));
    }
}

void TstFileTask::writesAllFourWays()
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString text = QStringLiteral("# Title\r\ncaf\u00e9\n");
    // Both string writes put the UTF-8 mark in front and keep the line ends as they are, here a CR
    // LF and a lone LF. The byte writes add nothing.
    const QByteArray withMark = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // The explicit length is needed because the first byte is zero; without it the array would be
    // empty.
    const QByteArray blob("\x00\x01\xFF", 3);

    FileTask task;
    QSignalSpy string(&task, &FileTask::stringToFileWritten);
    QSignalSpy stringSafely(&task, &FileTask::stringToFileWrittenSafely);
    QSignalSpy bytes(&task, &FileTask::byteArrayToFileWritten);
    QSignalSpy bytesSafely(&task, &FileTask::byteArrayToFileWrittenSafely);

    // The old content has 26 bytes and the new one 18, mark included. A write that failed to
    // shorten the file would leave old bytes at the end and fail the comparison.
    QVERIFY(writeBytes(dir + QStringLiteral("/safe.md"), "old content that is longer"));
    task.writeStringToFile(dir + QStringLiteral("/plain.md"), text);
    task.writeStringToFileSafely(dir + QStringLiteral("/safe.md"), text);
    task.writeByteArrayToFile(dir + QStringLiteral("/plain.bin"), blob);
    task.writeByteArrayToFileSafely(dir + QStringLiteral("/safe.bin"), blob);
    QTRY_COMPARE(bytesSafely.size(), 1);

    QCOMPARE(string.at(0), QVariantList({dir + QStringLiteral("/plain.md"), true}));
    QCOMPARE(stringSafely.at(0), QVariantList({dir + QStringLiteral("/safe.md"), true}));
    QCOMPARE(bytes.at(0), QVariantList({dir + QStringLiteral("/plain.bin"), true}));
    QCOMPARE(bytesSafely.at(0), QVariantList({dir + QStringLiteral("/safe.bin"), true}));
    QCOMPARE(filetaskReadBytes(dir + QStringLiteral("/plain.md")), withMark);
    QCOMPARE(filetaskReadBytes(dir + QStringLiteral("/safe.md")), withMark);
    QCOMPARE(filetaskReadBytes(dir + QStringLiteral("/plain.bin")), blob);
    QCOMPARE(filetaskReadBytes(dir + QStringLiteral("/safe.bin")), blob);
    // No save file is left beside the targets.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// A write does not create missing folders: all four ways answer false and leave nothing behind.
void TstFileTask::writeIntoMissingFolderFails()
{
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/no/such/folder/a.md");

    LogCapture log;
    FileTask task;
    QSignalSpy string(&task, &FileTask::stringToFileWritten);
    QSignalSpy stringSafely(&task, &FileTask::stringToFileWrittenSafely);
    QSignalSpy bytes(&task, &FileTask::byteArrayToFileWritten);
    QSignalSpy bytesSafely(&task, &FileTask::byteArrayToFileWrittenSafely);
    task.writeStringToFile(path, QStringLiteral("x"));
    task.writeStringToFileSafely(path, QStringLiteral("x"));
    task.writeByteArrayToFile(path, QByteArray("x"));
    task.writeByteArrayToFileSafely(path, QByteArray("x"));
    QTRY_COMPARE(bytesSafely.size(), 1);

    for (QSignalSpy *spy : {&string, &stringSafely, &bytes, &bytesSafely}) {
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0), QVariantList({path, false}));
    }
    // Four writes fail but three warnings are expected: the plain string write reports its failure
    // through the signal and logs no warning. The entries follow the order of the requests.
    QCOMPARE(log.texts(QtWarningMsg),
             QStringList({"FileTaskWorker::doWriteStringToFileSafely - cannot open file: " + path,
                          "FileTaskWorker::doWriteByteArrayToFile - cannot open file: " + path,
                          "FileTaskWorker::doWriteByteArrayToFileSafely - cannot open file: " + path}));
    QVERIFY(!QFile::exists(path));
}

void TstFileTask::plainWriteToFullDeviceFails()
{
    // On Linux this device can be opened for writing, but writing to it fails for lack of space.
    // Texts this short may sit in a buffer first, so the error can show up as late as the flush;
    // success may not be reported before that.
    const QString full = QStringLiteral("/dev/full");
    if (!QFile::exists(full)) {
        QSKIP("no /dev/full on this system");
    }
    FileTask task;
    QSignalSpy string(&task, &FileTask::stringToFileWritten);
    QSignalSpy bytes(&task, &FileTask::byteArrayToFileWritten);
    task.writeStringToFile(full, QStringLiteral("text that finds no room"));
    task.writeByteArrayToFile(full, QByteArray("bytes that find no room"));
    QTRY_COMPARE(bytes.size(), 1);
    QCOMPARE(string.at(0), QVariantList({full, false}));
    QCOMPARE(bytes.at(0), QVariantList({full, false}));
}

// Crosses five ways, two kinds of failure and two sizes into 20 rows, with names such as "text
// safely, full disk, 3000 bytes".
void TstFileTask::failingDiskKeepsOldFile_data()
{
    QTest::addColumn<WriteWay>("way");
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::addColumn<int>("size");
    const struct
    {
        const char *name;
        WriteWay way;
    } ways[] = {{"text", WriteWay::String},
                {"text safely", WriteWay::StringSafely},
                {"bytes", WriteWay::Bytes},
                {"bytes safely", WriteWay::BytesSafely},
                {"document save", WriteWay::Document}};
    for (const auto &way : ways) {
        for (FailingDisk::Kind kind : {FailingDisk::FullFileSystem, FailingDisk::SizeLimit}) {
            for (int size : {3000, 16385}) {
                const char *how = kind == FailingDisk::FullFileSystem ? "full disk" : "size limit";
                QTest::addRow("%s, %s, %d bytes", way.name, how, size)
                    << way.way << kind << size;
            }
        }
    }
}

// Whichever way is used, a write that fails must answer false, leave the old bytes untouched and
// leave no other file in the folder. This holds for the plain writes as well as for the ones named
// safe.
void TstFileTask::failingDiskKeepsOldFile()
{
    QFETCH(WriteWay, way);
    QFETCH(FailingDisk::Kind, kind);
    QFETCH(int, size);
    FailingDisk disk(kind);
    // A non-empty error means the failing disk could not be set up here, so the row is skipped and
    // not failed.
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath(QStringLiteral("chapter.md"));
    const QByteArray old = QByteArray("\xEF\xBB\xBF# Chapter\n\nThe text saved before.\n");
    QVERIFY(writeBytes(path, old));
    const QString text = QString(size, QLatin1Char('w'));

    FileTask task;
    QSignalSpy string(&task, &FileTask::stringToFileWritten);
    QSignalSpy stringSafely(&task, &FileTask::stringToFileWrittenSafely);
    QSignalSpy bytes(&task, &FileTask::byteArrayToFileWritten);
    QSignalSpy bytesSafely(&task, &FileTask::byteArrayToFileWrittenSafely);
    QSignalSpy *answer = nullptr;
    // The old file has to be written before this call, since the disk is meant to refuse writes
    // from here on. Creating the file later would fail the setup and not the code under test.
    QVERIFY(disk.arm());
    switch (way) {
    case WriteWay::String:
        answer = &string;
        task.writeStringToFile(path, text);
        break;
    case WriteWay::StringSafely:
        answer = &stringSafely;
        task.writeStringToFileSafely(path, text);
        break;
    case WriteWay::Bytes:
        answer = &bytes;
        // Latin-1 gives one byte per character, so the array has exactly the size named in the
        // row.
        task.writeByteArrayToFile(path, text.toLatin1());
        break;
    case WriteWay::BytesSafely:
        answer = &bytesSafely;
        task.writeByteArrayToFileSafely(path, text.toLatin1());
        break;
    case WriteWay::Document: {
        // saveDocument() is watched here through the same signal as writeStringToFileSafely();
        // documentSaveChecksFirst() covers its detailed answer.
        answer = &stringSafely;
        DocumentSaveRequest request;
        request.path = path;
        request.text = text;
        QByteArray read;
        // The expected state and known text are taken from the file as it stands, so the check
        // before the save finds nothing changed and the save gets as far as the failing write.
        request.expected = DiskFileState::read(path, &read);
        request.knownText = QString::fromUtf8(read);
        task.saveDocument(request);
        break;
    }
    }
    QTRY_COMPARE(answer->size(), 1);
    QCOMPARE(answer->at(0), QVariantList({path, false}));
    QCOMPARE(filetaskReadBytes(path), old);
    QCOMPARE(disk.entries(), QStringList({"chapter.md"}));
}

void TstFileTask::requestsAnswerInOrderOnOwningThread()
{
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/order.md");

    FileTask task;
    QStringList events;
    QThread *const owner = QThread::currentThread();
    bool allOnOwner = true;
    connect(&task, &FileTask::stringToFileWritten, this, [&](const QString &, bool success) {
        allOnOwner = allOnOwner && QThread::currentThread() == owner;
        // arg() turns the bool into a number, so a successful write is noted as "written 1".
        events << QStringLiteral("written %1").arg(success);
    });
    connect(&task, &FileTask::fileContentLoaded, this, [&](const QString &, const QString &content) {
        allOnOwner = allOnOwner && QThread::currentThread() == owner;
        events << QStringLiteral("loaded ") + content;
    });

    // All four requests are sent before any answer is handled. "loaded first" shows that a read
    // sees the write sent before it and not the one sent after it; run in another order, the first
    // read could find no file or the text "second".
    task.writeStringToFile(path, QStringLiteral("first"));
    task.readFileContent(path);
    task.writeStringToFile(path, QStringLiteral("second"));
    task.readFileContent(path);
    QTRY_COMPARE(events.size(), 4);

    QCOMPARE(events, QStringList({"written 1", "loaded first", "written 1", "loaded second"}));
    QVERIFY(allOnOwner);
    QCOMPARE(filetaskReadBytes(path), QByteArray("\xEF\xBB\xBF" "second"));
}

// Destroying a FileTask waits for the writes already requested. The file is read right after the
// block without running the event loop, so the last of the 50 saves must be on disk when the
// destructor returns.
void TstFileTask::pendingWritesRunBeforeTaskGoes()
{
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/last.md");
    // Lives outside the block because it is read after the task has gone.
    int answers = 0;
    {
        auto task = std::make_unique<FileTask>();
        connect(task.get(), &FileTask::stringToFileWrittenSafely, this, [&answers]() { ++answers; });
        for (int i = 0; i < 50; ++i) {
            task->writeStringToFileSafely(path, QStringLiteral("version %1").arg(i));
        }
    }
    // The save requested last reached the disk, and no result of the destroyed
    // task reaches anyone.
    QCOMPARE(filetaskReadBytes(path), QByteArray("\xEF\xBB\xBF" "version 49"));
    // Runs the event loop once more, so an answer still queued would be delivered now and raise
    // the count above 0.
    QTest::qWait(20);
    QCOMPARE(answers, 0);
}

void TstFileTask::documentSaveChecksFirst_data()
{
    QTest::addColumn<QString>("meanwhile");
    // The outcomes of the first and the second save, in that order.
    QTest::addColumn<QList<int>>("outcomes");
    QTest::addColumn<QByteArray>("onDisk");
    const QByteArray mine = "mine, the second\n";
    const QByteArray theirs = "theirs\n";
    // Two saves, the second asked for while the first is on its way; what
    // happens to the file before the first is carried out.
    QTest::addRow("nothing") << "nothing" << QList<int>{DocumentSaveResult::Written, DocumentSaveResult::Written}
                             << mine;
    // The file is removed and created again with equal bytes. That is no change to the document,
    // so both saves go through.
    QTest::addRow("rewritten with the same text")
        << "same text" << QList<int>{DocumentSaveResult::Written, DocumentSaveResult::Written} << mine;
    // The file's form is the one on disk now: both saves keep its CR LF.
    QTest::addRow("rewritten with the same text, lines ending with CR LF")
        << "same text, CR LF" << QList<int>{DocumentSaveResult::Written, DocumentSaveResult::Written}
        << QByteArray("mine, the second\r\n");
    // The second save is not carried out on its own account: once the first is refused, the one
    // that follows it is held, and the other program's text stays.
    QTest::addRow("changed by another program")
        << "changed" << QList<int>{DocumentSaveResult::Changed, DocumentSaveResult::Held} << theirs;
    // A deleted file is not brought back by either save, so reading it at the end gives the
    // "<unreadable>" marker.
    QTest::addRow("deleted") << "deleted" << QList<int>{DocumentSaveResult::Missing, DocumentSaveResult::Held}
                             << QByteArray("<unreadable>");
}

void TstFileTask::documentSaveChecksFirst()
{
    QFETCH(QString, meanwhile);
    QFETCH(QList<int>, outcomes);
    QFETCH(QByteArray, onDisk);

    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/checked.md");
    const QByteArray loaded = "loaded\n";
    QVERIFY(writeBytes(path, loaded));
    QByteArray read;
    DocumentSaveRequest request;
    request.requester = 7;
    request.path = path;
    // Read before the file is altered below, so the request describes the file as the document
    // last knew it, which is what the save compares the disk against.
    request.expected = DiskFileState::read(path, &read);
    request.knownText = QString::fromUtf8(read);
    request.byteOrderMark = false;
    // The change is made before the task exists, so it is certain to be in place when the first
    // save checks the file; no timing is involved.
    if (meanwhile == QLatin1String("same text")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(writeBytes(path, loaded));
    } else if (meanwhile == QLatin1String("same text, CR LF")) {
        QVERIFY(writeBytes(path, "loaded\r\n"));
    } else if (meanwhile == QLatin1String("changed")) {
        // This text has 7 bytes, just as "loaded\n" has, so the size alone would not give the
        // change away.
        QVERIFY(writeBytes(path, "theirs\n"));
    } else if (meanwhile == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(path));
    }

    FileTask task;
    QList<DocumentSaveResult> results;
    QThread *const owner = QThread::currentThread();
    bool allOnOwner = true;
    connect(&task, &FileTask::documentSaved, this, [&](const DocumentSaveResult &result) {
        allOnOwner = allOnOwner && QThread::currentThread() == owner;
        results << result;
    });
    request.text = QStringLiteral("mine, the first\n");
    task.saveDocument(request);
    request.text = QStringLiteral("mine, the second\n");
    // The expected state in the request is still the one from before the first save, which that
    // save itself makes out of date. This flag ties the second save to the first: it is written if
    // the first was, and held if the first was refused.
    request.followsPrevious = true;
    task.saveDocument(request);
    QTRY_COMPARE(results.size(), 2);

    QVERIFY(allOnOwner);
    QCOMPARE(QList<int>({results.at(0).outcome, results.at(1).outcome}), outcomes);
    QCOMPARE(filetaskReadBytes(path), onDisk);
    for (const DocumentSaveResult &result : results) {
        // The requester number is handed back as given, which lets a receiver match an answer to
        // its request.
        QCOMPARE(result.requester, qlonglong(7));
        QCOMPARE(result.path, path);
    }
    // A refused save also hands over the text found on disk, so the receiver need not read the
    // file again.
    if (outcomes.first() == DocumentSaveResult::Changed)
        QCOMPARE(results.first().onDisk, QStringLiteral("theirs\n"));
    if (outcomes.last() == DocumentSaveResult::Written) {
        // The state the answer carries is the written file's.
        QCOMPARE(results.last().state.check(path), DiskFileState::Unchanged);
        // The file was loaded without a mark, and the save must not add one.
        QVERIFY(!results.last().byteOrderMark);
    }
}

// The test class is declared with Q_OBJECT in a .cpp file, so the code moc generates for it has to
// be included here, after the class.
QUILLORY_TEST_MAIN_CORE(TstFileTask)
#include "tst_filetask.moc"
