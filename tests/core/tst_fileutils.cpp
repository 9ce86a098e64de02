/*
 * Exercises the file helpers in FileUtils, and two name checks in ByteNames, against real files,
 * folders and links on a Unix system. A typical test makes a temporary folder, prepares files with
 * plain QFile or system calls, runs one helper, and then reads the disk back independently of the
 * code under test. Table-driven tests get their rows from a slot of the same name ending in _data,
 * and the class keeps no state between tests. Where a failure matters, the tests also look at what
 * is left on disk and at the captured log messages. Conditions the system may not offer, such as a
 * full disk, lead to a skip rather than a failure.
 */
#include "support/ByteNamedFiles.h"
#include "support/FailingDisk.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "core/files/ByteNames.h"
#include "core/files/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses QFile directly, so that preparing a test does not rely on the helpers being tested. A write
// that fails returns -1 and a short one returns less than the size, so both give false. An
// existing file is truncated first.
bool fileutilsWriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Returns a marker text when the file cannot be opened. An empty result would look like an empty
// file: the "empty" row of the copy test expects no bytes, and a copy that was never made must not
// satisfy it.
QByteArray fileutilsReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data is not a
// test of its own: it runs before the slot whose name it extends, which is then called once per
// row. The two must therefore be renamed together.
class TstFileUtils : public QObject
{
    Q_OBJECT

private slots:
    void stringRoundTripWritesByteOrderMark_data();
    void stringRoundTripWritesByteOrderMark();
    void readDecodesBytes_data();
    void readDecodesBytes();
    void readFailuresAreEmptyAndLogged();
    void writeFailuresReturnFalse();
    void failedWriteKeepsEarlierContent_data();
    void failedWriteKeepsEarlierContent();
    void rewriteKeepsPermissionsAndLinks();
    void byteArrayRoundTripAndChecksum();
    void removeFileRefusesFoldersAndForcesReadOnly();
    void copyFileCopiesBytesAndPermissions_data();
    void copyFileCopiesBytesAndPermissions();
    void copyFileFailuresLeaveNoCopy();
    void copyDirKeepsExistingFilesWithoutOverwrite();
    void copyDirOverwritesAndSkipsLinkedFolders();
    void copyDirFailsOnAnEntryItCannotRead();
    void copyDirKeepsNamesThatAreNotUtf8_data();
    void copyDirKeepsNamesThatAreNotUtf8();
    void namesThatAreNotUtf8AreNamed();
    void isParentComparesComponents_data();
    void isParentComparesComponents();
    void isParentAgreesWithComponentLists();
    void determineNewFileNameFindsFreeName_data();
    void determineNewFileNameFindsFreeName();
    void normaliseFileBaseName_data();
    void normaliseFileBaseName();
    void pathsAndUrls();
};

void TstFileUtils::stringRoundTripWritesByteOrderMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << "abc";
    // These characters take two, three and four bytes in UTF-8, and the last one is a surrogate
    // pair in a QString, so each encoded length is covered.
    QTest::newRow("non-ascii") << QStringLiteral("caf\u00e9 \u2192 \u4e2d\u6587 \U0001F600");
    QTest::newRow("line ends kept as LF") << "one\ntwo\n";
}

void TstFileUtils::stringRoundTripWritesByteOrderMark()
{
    QFETCH(QString, text);
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/doc.md");

    QVERIFY(FileUtils::writeStringToFile(path, text, "UTF-8"));
    // The file must hold the three mark bytes followed by the plain UTF-8 text, so "abc" is stored
    // as six bytes. Comparing raw bytes also shows a line feed that was changed on the way out.
    QCOMPARE(fileutilsReadBytes(path), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
    // encodeText has to produce exactly the bytes that writeStringToFile stores, mark included, so
    // that callers can use either one for the same content.
    QCOMPARE(FileUtils::encodeText(text), fileutilsReadBytes(path));

    bool ok = false;
    // The mark must be gone after reading, otherwise the text would come back with an extra U+FEFF
    // in front.
    QCOMPARE(FileUtils::readFileToString(path, &ok, "UTF-8"), text);
    QVERIFY(ok);

    // A second write truncates what was there.
    QVERIFY(FileUtils::writeStringToFile(path, QStringLiteral("x"), "UTF-8"));
    QCOMPARE(fileutilsReadBytes(path), QByteArray("\xEF\xBB\xBFx"));
}

void TstFileUtils::readDecodesBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    // The literal is split because a hex escape takes as many hex digits as follow it: written in
    // one piece, the "abc" would be read as part of the last escape.
    QTest::newRow("utf-8 mark skipped") << QByteArray("\xEF\xBB\xBF" "abc") << "abc";
    QTest::newRow("no mark is utf-8") << QByteArray("caf\xC3\xA9") << QStringLiteral("caf\u00e9");
    QTest::newRow("CR LF becomes LF") << QByteArray("a\r\nb") << "a\nb";
    // The length is given because the data holds zero bytes. Without it the QByteArray would end
    // at the first one, after three bytes instead of six.
    QTest::newRow("utf-16 mark decodes utf-16") << QByteArray("\xFF\xFE" "a\0b\0", 6) << "ab";
    // Without a mark the given codec holds, even for UTF-16 bytes.
    QTest::newRow("utf-16 without mark") << QByteArray("a\0b\0", 4) << QString::fromUtf8("a\0b\0", 4);
    QTest::newRow("empty file") << QByteArray() << "";
    // CR LF ends a line, and so does a CR alone, as CommonMark reads them.
    QTest::newRow("every line end a line feed") << QByteArray("a\rb\r\r\nc\r") << "a\nb\n\nc\n";
    // C3 opens a two-byte character that the file ends before completing. It is dropped silently,
    // unlike the invalid FF in the next row, which leaves a replacement character in the middle of
    // the text.
    QTest::newRow("incomplete last character left out") << QByteArray("ab\xC3") << "ab";
    QTest::newRow("invalid byte replaced") << QByteArray("a\xFF" "b") << QStringLiteral("a\ufffdb");
    // A carriage return ends a line wherever it stands: the bytes around it
    // are no character.
    QTest::newRow("carriage return inside a character")
        << QByteArray("a\xC3\r\xA9") << QStringLiteral("a\ufffd\n\ufffd");
    QTest::newRow("utf-8 mark and CR LF") << QByteArray("\xEF\xBB\xBF" "a\r\n\xC3\xA9") << QStringLiteral("a\n\u00e9");
    // The first two bytes, FF FE, are also the UTF-16 little-endian mark. The longer mark has to
    // be tried first, or the file would decode as UTF-16 with null characters around the "a".
    QTest::newRow("utf-32 mark decodes utf-32") << QByteArray("\xFF\xFE\0\0" "a\0\0\0", 8) << "a";
    QTest::newRow("big-endian utf-16 mark") << QByteArray("\xFE\xFF" "\0a\0b", 6) << "ab";
    QTest::newRow("big-endian utf-32 mark") << QByteArray("\0\0\xFE\xFF" "\0\0\0a", 8) << "a";
    // One line is 99 + 2 + 1 = 102 bytes but 101 characters, so 2000 of them turn 204,000 bytes
    // into 202,000 characters. Text lost or doubled where one read ends and the next begins would
    // change the result.
    const QByteArray line = QByteArray(99, 'x') + "\xC3\xA9\n";
    QTest::newRow("text longer than one read") << line.repeated(2000)
                                                << (QString(99, QLatin1Char('x')) + QStringLiteral("\u00e9\n")).repeated(2000);
}

void TstFileUtils::readDecodesBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/in.txt");
    QVERIFY(fileutilsWriteBytes(path, bytes));

    bool ok = false;
    QCOMPARE(FileUtils::readFileToString(path, &ok, "UTF-8"), expected);
    QVERIFY(ok);
    // Called with the path alone, the function must decode like the UTF-8 call above, and it must
    // cope without a place to report success.
    QCOMPARE(FileUtils::readFileToString(path), expected);
    // The editor's single pass gives the same text and the same verdict on
    // the bytes as decoding and checking them one after the other.
    bool utf8 = !FileUtils::isUtf8Text(bytes);
    QCOMPARE(FileUtils::decodeUtf8FileText(bytes, &utf8), FileUtils::decodeFileText(bytes, "UTF-8"));
    // The flag was preset to the opposite of the expected verdict, so this passes only if
    // decodeUtf8FileText really sets it.
    QCOMPARE(utf8, FileUtils::isUtf8Text(bytes));
}

void TstFileUtils::readFailuresAreEmptyAndLogged()
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString missing = dir + QStringLiteral("/missing.md");
    LogCapture log;
    // The flag is set to true again before each read, so that finding it false proves the call
    // wrote it and not an earlier one.
    bool ok = true;

    QCOMPARE(FileUtils::readFileToString(QString(), &ok, "UTF-8"), QString());
    QVERIFY(!ok);
    // An empty path counts as nothing to read: it fails, but without a message. A missing file
    // gives a warning, and something that exists but cannot be opened gives a critical message.
    QVERIFY(log.messages().isEmpty());

    ok = true;
    QCOMPARE(FileUtils::readFileToString(missing, &ok, "UTF-8"), QString());
    QVERIFY(!ok);
    QCOMPARE(log.texts(QtWarningMsg), QStringList({"FileUtils::readFileToString - File not found: " + missing}));
    log.clear();

    ok = true;
    // A folder passes an existence check but cannot be opened for reading, which is how the test
    // reaches the second kind of failure without changing any permissions.
    QCOMPARE(FileUtils::readFileToString(dir, &ok, "UTF-8"), QString());
    QVERIFY(!ok);
    QCOMPARE(log.texts(QtCriticalMsg), QStringList({"FileUtils::readFileToString - Could not open file: " + dir}));
    QVERIFY(log.texts(QtWarningMsg).isEmpty());
    log.clear();

    QVERIFY(FileUtils::readFileToByteArray(QString()).isEmpty());
    QVERIFY(log.messages().isEmpty());
    QVERIFY(FileUtils::readFileToByteArray(missing).isEmpty());
    QCOMPARE(log.texts(QtWarningMsg), QStringList({"FileUtils::readFileToByteArray - File not found: " + missing}));
    QVERIFY(FileUtils::readFileToByteArray(dir).isEmpty());
    // The warning about the missing file is still in the log here. That does no harm, since only
    // the critical messages are compared.
    QCOMPARE(log.texts(QtCriticalMsg), QStringList({"FileUtils::readFileToByteArray - Could not open file: " + dir}));
}

void TstFileUtils::writeFailuresReturnFalse()
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString inMissingFolder = dir + QStringLiteral("/no/such/folder/a.md");

    QVERIFY(!FileUtils::writeStringToFile(QString(), QStringLiteral("x"), "UTF-8"));
    QVERIFY(!FileUtils::writeByteArrayToFile(QString(), QByteArray("x")));
    // The parent folders are missing and the write is expected to fail, so callers have to create
    // the folder themselves before saving.
    QVERIFY(!FileUtils::writeStringToFile(inMissingFolder, QStringLiteral("x"), "UTF-8"));
    QVERIFY(!FileUtils::writeByteArrayToFile(inMissingFolder, QByteArray("x")));
    QVERIFY(!FileUtils::writeStringToFile(dir, QStringLiteral("x"), "UTF-8"));
    QVERIFY(!QFile::exists(inMissingFolder));

    // A device that is always full opens fine but takes no byte: the write must fail.
    if (!QFile::exists(QStringLiteral("/dev/full"))) {
        QSKIP("no /dev/full on this system");
    }
    // The capture starts only now, so that messages from the failures above are not counted. Each
    // of the three writes below must log one warning.
    LogCapture log;
    QVERIFY(!FileUtils::writeStringToFile(QStringLiteral("/dev/full"), QStringLiteral("some text"), "UTF-8"));
    // One block is far larger than a 16 KB write buffer and the next far smaller. The small one
    // may be accepted into the buffer and fail only when that is flushed, so success must not be
    // reported before then.
    QVERIFY(!FileUtils::writeByteArrayToFile(QStringLiteral("/dev/full"), QByteArray(100000, 'x')));
    QVERIFY(!FileUtils::writeByteArrayToFile(QStringLiteral("/dev/full"), QByteArray("small")));
    QCOMPARE(log.texts(QtWarningMsg).size(), 3);
}

// Builds 2 x 2 x 4 = 16 rows. The sizes stand close to 16384 on both sides: as text, 16380
// characters plus the 3-byte mark make 16383 bytes, one short of the buffer, while 16385 is
// already past it.
void TstFileUtils::failedWriteKeepsEarlierContent_data()
{
    QTest::addColumn<bool>("asText");
    // A column type has to be known to Qt's meta type system, or this does not compile. An enum
    // used here therefore needs its declaration as a meta type.
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::addColumn<int>("size");
    for (bool asText : {true, false}) {
        for (FailingDisk::Kind kind : {FailingDisk::FullFileSystem, FailingDisk::SizeLimit}) {
            // Below the save file's 16 KB buffer the failure shows only when
            // the buffer goes out; above it, at the write itself.
            for (int size : {3000, 16380, 16385, 20000}) {
                QTest::addRow("%s, %s, %d bytes", asText ? "text" : "bytes",
                              kind == FailingDisk::FullFileSystem ? "full disk" : "size limit", size)
                    << asText << kind << size;
            }
        }
    }
}

void TstFileUtils::failedWriteKeepsEarlierContent()
{
    QFETCH(bool, asText);
    QFETCH(FailingDisk::Kind, kind);
    QFETCH(int, size);
    FailingDisk disk(kind);
    // Setting up such a disk may not be possible on every system. The reason is then shown as the
    // skip message.
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath(QStringLiteral("saved.md"));
    const QByteArray earlier("the text saved before");
    // The earlier content has to be in place before the disk is armed, because from then on writes
    // are meant to fail.
    QVERIFY(fileutilsWriteBytes(path, earlier));

    // The new content does not fit: the write fails half-way.
    QVERIFY(disk.arm());
    const QByteArray big(size, 'x');
    LogCapture log;
    const bool written = asText ? FileUtils::writeStringToFile(path, QString::fromLatin1(big), "UTF-8")
                                : FileUtils::writeByteArrayToFile(path, big);
    QVERIFY(!written);
    // The old text must survive whole. This rules out truncating the file in place: new content
    // has to be written elsewhere and take the file's place only once it is complete.
    QCOMPARE(fileutilsReadBytes(path), earlier);
    // Only the saved file may be in the folder, so a temporary file used for the write has to be
    // removed when the write fails.
    QCOMPARE(disk.entries(), QStringList({"saved.md"}));
    QCOMPARE(log.texts(QtWarningMsg).size(), 1);
}

void TstFileUtils::rewriteKeepsPermissionsAndLinks()
{
    const QString dir = TestEnvironment::makeTempDir();
    const QString target = dir + QStringLiteral("/target.md");
    const QString link = dir + QStringLiteral("/link.md");
    QVERIFY(fileutilsWriteBytes(target, "old"));
    // Group may read and others have no access. A replacement file created with default
    // permissions would typically differ from this, so the loss would show.
    const QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(target, permissions));
    QVERIFY(QFile::link(target, link));

    QVERIFY(FileUtils::writeStringToFile(link, QStringLiteral("new"), "UTF-8"));
    // Writing through the link must change the file it points to. If the write replaced the path
    // it was given, the link would become a regular file and the target would keep its old text.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(fileutilsReadBytes(target), QByteArray("\xEF\xBB\xBFnew"));
    QVERIFY(FileUtils::writeByteArrayToFile(target, QByteArray("bytes")));
    QCOMPARE(fileutilsReadBytes(link), QByteArray("bytes"));
    // QFile also reports what the current user may do, in the bits 0x0700, which were never set
    // here. The mask drops them: owner read and write plus group read is 0x6040, and only that
    // part is compared.
    QCOMPARE(QFile::permissions(target) & 0x7077, permissions); // owner, group, others
}

void TstFileUtils::byteArrayRoundTripAndChecksum()
{
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/blob.bin");
    // Six bytes holding a zero, a CR LF and an FF, each of which a text path would alter or stop
    // at. Raw writes must store them as they are and add no byte order mark.
    const QByteArray bytes("a\0\r\nb\xFF", 6);
    QVERIFY(FileUtils::writeByteArrayToFile(path, bytes));
    QCOMPARE(fileutilsReadBytes(path), bytes);
    QCOMPARE(FileUtils::readFileToByteArray(path), bytes);

    QVERIFY(FileUtils::writeByteArrayToFile(path, QByteArray("abc")));
    // The expected values are the well-known digests of the three bytes "abc". A byte order mark
    // in the file would change them completely.
    QCOMPARE(FileUtils::fileChecksum(path, QCryptographicHash::Md5), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    QCOMPARE(FileUtils::fileChecksum(path, QCryptographicHash::Sha256),
             QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // A file that cannot be read gives an empty string and not the digest of empty input, so
    // callers can tell the two apart.
    QCOMPARE(FileUtils::fileChecksum(path + QStringLiteral(".missing"), QCryptographicHash::Md5), QString());
}

void TstFileUtils::removeFileRefusesFoldersAndForcesReadOnly()
{
    const QString dir = TestEnvironment::makeTempDir();
    LogCapture log;
    QVERIFY(!FileUtils::removeFile(dir));
    QVERIFY(QDir(dir).exists());
    QCOMPARE(log.texts(QtCriticalMsg),
             QStringList({"FileUtils::removeFile - cannot remove because it's not a file: " + dir}));
    // A file that is not there counts as a failed removal, not as one already done. The log is
    // compared before this call, so whether it logs anything is left open.
    QVERIFY(!FileUtils::removeFile(dir + QStringLiteral("/missing")));

    const QString readOnly = dir + QStringLiteral("/locked.md");
    QVERIFY(fileutilsWriteBytes(readOnly, "x"));
    // On Unix the right to delete a name comes from the folder, not from the file's own
    // permissions, and the folder is writable here.
    QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner));
    QVERIFY(FileUtils::removeFile(readOnly));
    QVERIFY(!QFile::exists(readOnly));
}

void TstFileUtils::copyFileCopiesBytesAndPermissions_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("permissions");
    // 307,200 random bytes, enough to need more than one pass through an ordinary copy buffer. The
    // generator is not seeded here, so the content differs between runs, but the same array serves
    // as input and as expected result.
    QByteArray binary(300 * 1024, Qt::Uninitialized);
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(QRandomGenerator::global()->bounded(256));
    // With no bytes to transfer the target file must still be created, with its permissions.
    QTest::newRow("empty") << QByteArray() << 0644;
    QTest::newRow("text") << QByteArray("# Title\n\nSome text.\n") << 0644;
    QTest::newRow("private") << QByteArray("secret") << 0600;
    QTest::newRow("large executable") << binary << 0755;
}

void TstFileUtils::copyFileCopiesBytesAndPermissions()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, permissions);
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("copy"));
    const QString source = dir + QStringLiteral("/source.bin");
    const QString target = dir + QStringLiteral("/target.bin");
    QVERIFY(fileutilsWriteBytes(source, bytes));
    // The mode is set explicitly because a newly created file gets one that depends on the umask
    // of the process.
    QVERIFY(::chmod(QFile::encodeName(source).constData(), mode_t(permissions)) == 0);

    QVERIFY(FileUtils::copyFile(source, target));

    QCOMPARE(fileutilsReadBytes(target), bytes);
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(target).constData(), &info) == 0);
    // st_mode also holds the file type, so only the nine permission bits are compared. In the
    // "private" row, 0600 must not turn into something others can read.
    QCOMPARE(int(info.st_mode & 0777), permissions);
    QCOMPARE(fileutilsReadBytes(source), bytes);
}

// An entry the copy cannot look at (here: its path longer than the system
// takes, the folder holding it still within reach) fails the copy; only an
// entry gone meanwhile is passed over.
void TstFileUtils::copyDirFailsOnAnEntryItCannotRead()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("copyunreadable"));
    QString deep = dir + QStringLiteral("/source");
    // Each turn adds 201 characters, so the length ends between PATH_MAX - 240 and PATH_MAX - 40.
    // The folder can still be opened by its path, but a slash and the 250-character file name add
    // 251, which gives at least PATH_MAX + 11.
    while (deep.size() < PATH_MAX - 240)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    QVERIFY(QDir().mkpath(deep));
    const int folder = ::open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(folder >= 0);
    const QByteArray name(250, 'f');
    // openat takes the name relative to the open folder, so the length limit applies to the 250
    // bytes alone and the file can be created despite its overlong full path.
    const int file = ::openat(folder, name.constData(), O_WRONLY | O_CREAT, 0644);
    ::close(folder);
    QVERIFY(file >= 0);
    QCOMPARE(::write(file, "text", 4), ssize_t(4));
    ::close(file);
    // "/target" is as long as "/source", so the folders of the copy stay within the limit too and
    // only the file can make the copy fail.
    const bool copied =
        FileUtils::copyDirRecursively(dir + QStringLiteral("/source"), dir + QStringLiteral("/target"), false);
    // Removed through its folder: its whole path is too long for the tree's removal.
    const int parent = ::open(QFile::encodeName(deep).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(parent >= 0);
    QCOMPARE(::unlinkat(parent, name.constData(), 0), 0);
    ::close(parent);
    // Checked last on purpose: a failing QVERIFY leaves the function at once, and the file removed
    // above would then stay behind where the cleanup cannot reach it.
    QVERIFY(!copied);
}

void TstFileUtils::copyFileFailuresLeaveNoCopy()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("copy"));
    const QString source = dir + QStringLiteral("/source.md");
    QVERIFY(fileutilsWriteBytes(source, QByteArray(20000, 'x')));

    // Something already stands at the target: it stays as it is.
    const QString taken = dir + QStringLiteral("/taken.md");
    QVERIFY(fileutilsWriteBytes(taken, "earlier"));
    // copyFile never overwrites: a target that exists makes it fail, even though the source is
    // readable.
    QVERIFY(!FileUtils::copyFile(source, taken));
    QCOMPARE(fileutilsReadBytes(taken), QByteArray("earlier"));

    // No source, or a folder for one: nothing is made.
    const QString missingCopy = dir + QStringLiteral("/missing-copy.md");
    QVERIFY(!FileUtils::copyFile(dir + QStringLiteral("/missing.md"), missingCopy));
    QVERIFY(!QFileInfo::exists(missingCopy));
    const QString folderCopy = dir + QStringLiteral("/folder-copy");
    QVERIFY(!FileUtils::copyFile(dir, folderCopy));
    QVERIFY(!QFileInfo::exists(folderCopy));

    // A copy that breaks off part-way (here: past the file size limit) is removed.
    const QString cut = dir + QStringLiteral("/cut.md");
    bool copied = true;
    {
        // The limit object lives only inside this block. The 20000-byte source was written before
        // it, so the copy is what runs into the 4096 bytes.
        const FileSizeLimit limit(4096);
        if (!limit.isActive())
            QSKIP("cannot lower the file size limit here");
        copied = FileUtils::copyFile(source, cut);
    }
    QVERIFY(!copied);
    QVERIFY(!QFileInfo::exists(cut));
}

void TstFileUtils::copyDirKeepsExistingFilesWithoutOverwrite()
{
    const QString source = TestEnvironment::makeTempDir(QStringLiteral("source"));
    const QString target = TestEnvironment::makeTempDir(QStringLiteral("target")) + QStringLiteral("/new/deep");
    QVERIFY(QDir().mkpath(source + QStringLiteral("/sub/deeper")));
    QVERIFY(fileutilsWriteBytes(source + QStringLiteral("/a.md"), "source a"));
    QVERIFY(fileutilsWriteBytes(source + QStringLiteral("/b.md"), "source b"));
    QVERIFY(fileutilsWriteBytes(source + QStringLiteral("/.hidden"), "hidden"));
    QVERIFY(fileutilsWriteBytes(source + QStringLiteral("/sub/c.md"), "source c"));
    QVERIFY(fileutilsWriteBytes(source + QStringLiteral("/sub/deeper/d.png"), "source d"));
    // The target already exists in part, so the copy has to merge into it, going into "sub" even
    // though that folder is there.
    QVERIFY(QDir().mkpath(target + QStringLiteral("/sub")));
    QVERIFY(fileutilsWriteBytes(target + QStringLiteral("/a.md"), "kept a"));
    QVERIFY(fileutilsWriteBytes(target + QStringLiteral("/sub/c.md"), "kept c"));

    // A set, because the order in which entries are copied is not part of what is tested.
    QSet<QString> copied;
    QVERIFY(FileUtils::copyDirRecursively(source, target, false,
                                          [&copied](const QString &path) { copied.insert(path); }));

    // The callback gets the path in the target, and only for files really copied: a.md and
    // sub/c.md were kept, so they are not reported.
    QCOMPARE(copied, QSet<QString>({target + QStringLiteral("/b.md"), target + QStringLiteral("/sub/deeper/d.png")}));
    QCOMPARE(fileutilsReadBytes(target + QStringLiteral("/a.md")), QByteArray("kept a"));
    QCOMPARE(fileutilsReadBytes(target + QStringLiteral("/b.md")), QByteArray("source b"));
    QCOMPARE(fileutilsReadBytes(target + QStringLiteral("/sub/c.md")), QByteArray("kept c"));
    QCOMPARE(fileutilsReadBytes(target + QStringLiteral("/sub/deeper/d.png")), QByteArray("source d"));
    // Hidden files are left out without making the copy fail.
    QVERIFY(!QFile::exists(target + QStringLiteral("/.hidden")));

    // An empty callback is allowed.
    QVERIFY(FileUtils::copyDirRecursively(source, target + QStringLiteral("2"), false, {}));
    // This target is a new folder, "deep2", beside the first one. Nothing stands there to be kept,
    // so c.md now arrives with the source's content.
    QCOMPARE(fileutilsReadBytes(target + QStringLiteral("2/sub/c.md")), QByteArray("source c"));
}

void TstFileUtils::copyDirOverwritesAndSkipsLinkedFolders()
{
    const QString source = TestEnvironment::makeTempDir(QStringLiteral("source"));
    const QString target = TestEnvironment::makeTempDir(QStringLiteral("target"));
    QVERIFY(QDir().mkpath(source + QStringLiteral("/sub")));
    QVERIFY(fileutilsWriteBytes(source + QStringLiteral("/a.md"), "source a"));
    QVERIFY(fileutilsWriteBytes(source + QStringLiteral("/sub/c.md"), "source c"));
    QVERIFY(fileutilsWriteBytes(target + QStringLiteral("/a.md"), "old a"));
    // A link back to the top of the tree would make the copy endless.
    QVERIFY(QFile::link(source, source + QStringLiteral("/sub/loop")));

    int calls = 0;
    QVERIFY(FileUtils::copyDirRecursively(source, target, true, [&calls](const QString &) { ++calls; }));
    // Two files are reported: a.md, which replaced an existing one, and sub/c.md. The linked
    // folder is passed over, neither followed nor counted as a failure.
    QCOMPARE(calls, 2);
    QCOMPARE(fileutilsReadBytes(target + QStringLiteral("/a.md")), QByteArray("source a"));
    QCOMPARE(fileutilsReadBytes(target + QStringLiteral("/sub/c.md")), QByteArray("source c"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/sub/loop")));

    // Copying a folder into itself, or below itself, is refused before anything is copied.
    QVERIFY(!FileUtils::copyDirRecursively(source, source + QStringLiteral("/sub/copy"), false, {}));
    // The same folder written with a trailing slash. Comparing the two paths as plain strings
    // would miss that they are equal.
    QVERIFY(!FileUtils::copyDirRecursively(source, source + QStringLiteral("/"), true, {}));
    QVERIFY(!QFileInfo::exists(source + QStringLiteral("/sub/copy")));

    // A target that cannot be created fails.
    QVERIFY(fileutilsWriteBytes(target + QStringLiteral("/file"), "x"));
    // "file" is a regular file, so no folder can be created below it.
    QVERIFY(!FileUtils::copyDirRecursively(source, target + QStringLiteral("/file/below"), true, {}));
}

void TstFileUtils::copyDirKeepsNamesThatAreNotUtf8_data()
{
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::newRow("the three names") << ByteNamedFiles::fixtureNames();
    QTest::newRow("a folder whose name is not UTF-8")
        << QList<QByteArray>{QByteArray("D\xfe/inner.md"), QByteArray("D\xfe/p\xe9.png"), QByteArray("ok.md")};
    // Bytes of every kind in names, from a seeded generator: each copied as it is.
    QRandomGenerator random(806);
    QList<QByteArray> generated;
    for (int i = 0; i < 40; ++i) {
        QByteArray name;
        const int length = 1 + random.bounded(12);
        for (int j = 0; j < length; ++j) {
            // The range is 1 to 255, since a file name cannot hold a zero byte. A slash would
            // split the name, and a leading dot would make the file hidden and so left out of the
            // copy; both become 'x'.
            char byte = char(random.bounded(1, 256));
            if (byte == '/' || (j == 0 && byte == '.'))
                byte = 'x';
            name.append(byte);
        }
        // About one name in four goes into a subfolder whose name ends in a single byte from 0x80
        // to 0xFF. Such a byte alone is never valid UTF-8, so folder names are tested as well as
        // file names.
        generated << (random.bounded(4) == 0 ? QByteArray("Sub") + char(random.bounded(0x80, 0x100)) + '/' + name
                                              : name);
    }
    QTest::newRow("seeded names") << generated;
}

void TstFileUtils::copyDirKeepsNamesThatAreNotUtf8()
{
    QFETCH(QList<QByteArray>, names);
    const QString source = TestEnvironment::makeTempDir(QStringLiteral("source"));
    const QString target = TestEnvironment::makeTempDir(QStringLiteral("target")) + QStringLiteral("/copy");
    // Each file contains its own name, so two files swapped during the copy would show as
    // different content.
    for (const QByteArray &name : names)
        QVERIFY(ByteNamedFiles::write(QFile::encodeName(source) + '/' + name, "bytes of " + name));
    const auto before = ByteNamedFiles::readTree(QFile::encodeName(source));

    QStringList copied;
    QVERIFY(FileUtils::copyDirRecursively(source, target, false, [&copied](const QString &path) { copied << path; }));

    // Every file, byte for byte, under the bytes of its name.
    QCOMPARE(ByteNamedFiles::readTree(QFile::encodeName(target)), before);
    // The paths told are paths Qt reads back to the same files.
    for (const QString &path : qAsConst(copied))
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
}

void TstFileUtils::namesThatAreNotUtf8AreNamed()
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("names"));
    const QByteArray bytes = QFile::encodeName(folder);
    for (const QByteArray &name : ByteNamedFiles::fixtureNames())
        QVERIFY(ByteNamedFiles::write(bytes + '/' + name, "x"));
    QVERIFY(ByteNamedFiles::write(bytes + "/good.md", "x"));
    QVERIFY(ByteNamedFiles::write(bytes + "/.hidden\xff", "x"));
    // Qt's own listing leaves them out; that is what is named.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("good.md")});
    // Only direct entries of the folder are named. The hidden file is left out although its name
    // is not UTF-8, and so is the one inside "Sub", which the next check asks for. Each
    // undecodable byte appears as U+FFFD.
    QCOMPARE(ByteNames::unreadableNames(folder),
             QStringList({QStringLiteral("bad\uFFFD.md"), QStringLiteral("lone\uFFFD.md")}));
    QCOMPARE(ByteNames::unreadableNames(folder + QStringLiteral("/Sub")), QStringList{QStringLiteral("x\uFFFDy.md")});
    // C3 A9 is the UTF-8 form of the accented letter. E9 alone is its Latin-1 form; in UTF-8 it
    // would open a three-byte character, which the dot after it cannot continue.
    QVERIFY(ByteNames::isReadableByQt("caf\xc3\xa9.md"));
    QVERIFY(!ByteNames::isReadableByQt("caf\xe9.md"));
}

void TstFileUtils::isParentComparesComponents_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("child");
    QTest::addColumn<bool>("expected");

    QTest::newRow("file below") << "/a/b" << "/a/b/c.md" << true;
    QTest::newRow("itself") << "/a/b" << "/a/b" << true;
    // "/a/b" is the beginning of the string "/a/bc", but the component "b" is not "bc". A plain
    // prefix comparison would give the wrong answer here.
    QTest::newRow("name prefix only") << "/a/b" << "/a/bc" << false;
    QTest::newRow("empty parent") << "" << "/a" << false;
    QTest::newRow("empty child") << "/a" << "" << false;
    QTest::newRow("child above") << "/a/b/c" << "/a/b" << false;
    QTest::newRow("trailing and doubled separators") << "/a//b/" << "/a/b//c" << true;
    QTest::newRow("backslashes") << "C:\\work\\site" << "C:/work/site/index.md" << true;
    QTest::newRow("case matters") << "/a/B" << "/a/b/c" << false;
    QTest::newRow("sibling") << "/a/b" << "/a/c/b" << false;
    QTest::newRow("root") << "/" << "/a" << true;
    // Both paths are non-empty but have no components, and an empty list begins every list, so the
    // answer is true. An empty string is different: it is nobody's parent and nobody's child.
    QTest::newRow("separators only") << "//" << "\\" << true;
    QTest::newRow("relative") << "a/b" << "a/b/c" << true;
    QTest::newRow("longer last component") << "/a/bc" << "/a/b" << false;
    QTest::newRow("mixed separators both sides") << "\\a/b\\" << "/a\\b/c" << true;
}

void TstFileUtils::isParentComparesComponents()
{
    QFETCH(QString, parent);
    QFETCH(QString, child);
    QFETCH(bool, expected);
    QCOMPARE(FileUtils::isParent(parent, child), expected);
}

// Random paths of short names and both separators: the parent's components
// must be the first components of the child's.
void TstFileUtils::isParentAgreesWithComponentLists()
{
    // After the C++ escapes the pattern is a character class holding a backslash and a slash, so
    // either one separates components.
    const QRegularExpression separators(QStringLiteral("[\\\\/]"));
    auto reference = [&separators](const QString &parent, const QString &child) {
        // Has to come before the split: an empty parent would give an empty list, which is the
        // start of any other, and the answer would be true.
        if (parent.isEmpty() || child.isEmpty())
            return false;
        const QStringList parentParts = parent.split(separators, Qt::SkipEmptyParts);
        const QStringList childParts = child.split(separators, Qt::SkipEmptyParts);
        return parentParts.size() <= childParts.size() && childParts.mid(0, parentParts.size()) == parentParts;
    };
    // "a", "b" and "ab" join into names that nearly match, "A" differs only in case, and "." is
    // treated as an ordinary name because neither side resolves it.
    const QStringList pieces = {QStringLiteral("/"), QStringLiteral("\\"), QStringLiteral("a"), QStringLiteral("b"),
                                QStringLiteral("ab"), QStringLiteral("."), QStringLiteral("A")};
    // The fixed seed repeats the same paths on each run, so a failing pair can be reproduced.
    QRandomGenerator random(4242);
    auto randomPath = [&]() {
        QString path;
        const int count = int(random.bounded(7));
        for (int i = 0; i < count; ++i)
            path += pieces.at(int(random.bounded(pieces.size())));
        return path;
    };
    for (int round = 0; round < 5000; ++round) {
        const QString parent = randomPath();
        // Half of the children start with the parent, so that both answers come up often.
        const QString child = random.bounded(2) ? parent + randomPath() : randomPath();
        // Beginning with the parent's text does not make a path its child: "/a" followed by "b"
        // gives "/ab", which is false. The answer is therefore worked out afresh for both kinds of
        // children.
        const bool expected = reference(parent, child);
        QVERIFY2(FileUtils::isParent(parent, child) == expected, qPrintable(parent + QStringLiteral(" | ") + child));
    }
}

void TstFileUtils::determineNewFileNameFindsFreeName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("free") << QStringList() << "notes.md" << "notes.md";
    QTest::newRow("taken") << QStringList({"notes.md"}) << "notes.md" << "notes-1.md";
    // Numbers are tried upwards from 1 until a name is free: -1 and -2 are taken, so -3 is next.
    QTest::newRow("several taken") << QStringList({"notes.md", "notes-1.md", "notes-2.md"}) << "notes.md"
                                   << "notes-3.md";
    QTest::newRow("last suffix only") << QStringList({"a.tar.gz"}) << "a.tar.gz" << "a.tar-1.gz";
    // The colon is replaced even though nothing in the folder has this name.
    QTest::newRow("colons") << QStringList() << "12:30.md" << "12-30.md";
    QTest::newRow("no suffix free") << QStringList() << "notes" << "notes";
    QTest::newRow("no suffix taken by folder") << QStringList({"notes/"}) << "notes" << "notes-1";
    // Only the last part of the path counts. The search for a free name takes place in the folder
    // passed along, not in the one the path mentions.
    QTest::newRow("path given") << QStringList({"x.md"}) << "/elsewhere/x.md" << "x-1.md";
    // "%2" looks like a QString::arg placeholder. A name built by filling in one part after
    // another could have it replaced by the number, so it must come out unchanged.
    QTest::newRow("percent and digit in the name") << QStringList({"growth 100%2.md"}) << "growth 100%2.md"
                                                   << "growth 100%2-1.md";
    QTest::newRow("percent and digit, no suffix") << QStringList({"50%1off"}) << "50%1off" << "50%1off-1";
    QTest::newRow("placeholder-like suffix") << QStringList({"a.%1"}) << "a.%1" << "a-1.%1";
}

void TstFileUtils::determineNewFileNameFindsFreeName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);

    const QDir dir(TestEnvironment::makeTempDir());
    for (const QString &name : existing) {
        // A trailing slash in the table asks for a folder instead of a file, to show that a folder
        // blocks a name too.
        if (name.endsWith(QLatin1Char('/'))) {
            QVERIFY(dir.mkpath(name));
        } else {
            QVERIFY(fileutilsWriteBytes(dir.filePath(name), "x"));
        }
    }
    QCOMPARE(FileUtils::determineNewFileName(fileName, dir), expected);
}

void TstFileUtils::normaliseFileBaseName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The colon and the space after it become one hyphen, then the slash and the question mark one
    // each. A hyphen left at the end stays.
    QTest::newRow("example") << "Draft: a/b?" << "Draft-a-b-";
    QTest::newRow("spaced hyphen") << "a - b" << "a-b";
    QTest::newRow("double colon") << "a::b" << "a-b";
    QTest::newRow("backslash") << "x \\ y" << "x-y";
    // A run of reserved characters gives a single hyphen: the three between "a" and "b" become
    // one, and so do the two at the end.
    QTest::newRow("reserved runs") << "<a>|\"b\"*" << "-a-b-";
    QTest::newRow("line break") << "line1 \r\n  line2" << "line1 line2";
    QTest::newRow("short text not trimmed") << "  padded  " << "  padded  ";
    QTest::newRow("plain") << "My Project" << "My Project";
    // The text has 249 + 1 + 50 = 300 characters. Cutting it to 250 leaves the space at the end,
    // and trimming that gives 249. Short text keeps its outer spaces, as the padded row shows.
    QTest::newRow("long text cut and trimmed") << QString(249, QLatin1Char('x')) + " " + QString(50, QLatin1Char('y'))
                                               << QString(249, QLatin1Char('x'));
    QTest::newRow("300 characters") << QString(300, QLatin1Char('z')) << QString(250, QLatin1Char('z'));
}

void TstFileUtils::normaliseFileBaseName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(FileUtils::normaliseFileBaseName(name), expected);
}

void TstFileUtils::pathsAndUrls()
{
    // Unescaped in a URL, the '#' would start the fragment and cut the path to ".../a", so the
    // round trip shows that it is kept as part of the file name.
    const QString path = QStringLiteral("/tmp/with space/a#b.md");
    const QUrl url = FileUtils::toFileUrl(path);
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.scheme(), QStringLiteral("file"));
    QCOMPARE(FileUtils::toFilePath(url), path);

    const QString home = FileUtils::homeDir();
    QCOMPARE(home, QDir::homePath());
    QCOMPARE(FileUtils::shortenHomeDir(home + QStringLiteral("/docs/a.md")), QStringLiteral("~/docs/a.md"));
    QCOMPARE(FileUtils::shortenHomeDir(QStringLiteral("/opt/site/a.md")), QStringLiteral("/opt/site/a.md"));

    QCOMPARE(FileUtils::newFilePath(QStringLiteral("/a/b"), QStringLiteral("c.md")), QStringLiteral("/a/b/c.md"));
    // A name that is already absolute is returned as it is, and the folder is ignored.
    QCOMPARE(FileUtils::newFilePath(QStringLiteral("/a/b"), QStringLiteral("/x/c.md")), QStringLiteral("/x/c.md"));

    const QString dir = TestEnvironment::makeTempDir();
    // Despite the name, a folder counts as existing too.
    QVERIFY(FileUtils::fileExists(dir));
    QVERIFY(!FileUtils::fileExists(dir + QStringLiteral("/none")));
    QVERIFY(fileutilsWriteBytes(dir + QStringLiteral("/f"), "x"));
    QVERIFY(FileUtils::fileExists(dir + QStringLiteral("/f")));
}

// The class is declared in a .cpp file, so the output of moc has to be included after it. Without
// that the meta object Q_OBJECT declares would have no definition and linking would fail.
QUILLORY_TEST_MAIN_CORE(TstFileUtils)
#include "tst_fileutils.moc"
