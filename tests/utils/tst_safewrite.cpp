#include "support/FailingDisk.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/files/InPlaceBackup.h"
#include "utils/files/QtSafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QtSafeWrite::InPlaceStep)

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

// The step of a write in place at which the child process is killed.
QtSafeWrite::InPlaceStep g_killAt = QtSafeWrite::InPlaceStep::Truncated;

void killAtStep(QtSafeWrite::InPlaceStep step)
{
    if (step == g_killAt)
        ::raise(SIGKILL);
}

// A write in place in a child process that stops at a step (its record
// held as a running write holds it) until it is let go on, and is then
// killed at a later step. A child still there at the end is killed.
class HeldSave
{
public:
    HeldSave(const QString &path, const QByteArray &bytes, QtSafeWrite::InPlaceStep holdAt,
             QtSafeWrite::InPlaceStep killAt)
    {
        if (::pipe(m_ready) != 0 || ::pipe(m_go) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            s_ready = m_ready[1];
            s_go = m_go[0];
            s_holdAt = holdAt;
            g_killAt = killAt;
            QtSafeWrite::setInPlaceStepHook(&holdThenKill);
            QtSafeWrite::writeBytes(path, bytes, "TstSafeWrite::held");
            ::_exit(0);
        }
        ::close(m_ready[1]);
        ::close(m_go[0]);
    }
    ~HeldSave()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_ready[0]);
        ::close(m_go[1]);
    }
    // Whether the child stands at its step now.
    bool held()
    {
        char byte = 0;
        return m_pid > 0 && ::read(m_ready[0], &byte, 1) == 1;
    }
    // Lets it go on; whether it was then killed at its step.
    bool letGoAndKilled()
    {
        char byte = 'g';
        int status = 0;
        if (::write(m_go[1], &byte, 1) != 1 || ::waitpid(m_pid, &status, 0) != m_pid)
            return false;
        m_reaped = true;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

private:
    static void holdThenKill(QtSafeWrite::InPlaceStep step)
    {
        if (step == s_holdAt) {
            char byte = 'h';
            if (::write(s_ready, &byte, 1) != 1 || ::read(s_go, &byte, 1) != 1)
                ::_exit(3);
        }
        if (step == g_killAt)
            ::raise(SIGKILL);
    }

    static inline int s_ready = -1;
    static inline int s_go = -1;
    static inline QtSafeWrite::InPlaceStep s_holdAt = QtSafeWrite::InPlaceStep::BackupHalfWritten;
    int m_ready[2] = {-1, -1};
    int m_go[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// What another program does to the file in the last moment of a write
// over a known version of it, once.
QString g_otherChange;
QByteArray g_otherBytes;

void changeInTheLastMoment(const QString &target)
{
    const QString change = g_otherChange;
    g_otherChange.clear();
    const QByteArray name = QFile::encodeName(target);
    if (change == QLatin1String("renamed over")) {
        // As sync tools and editors save: beside it, then renamed over it.
        const QString beside = target + QStringLiteral(".sync-part");
        if (writePlain(beside, g_otherBytes))
            ::rename(QFile::encodeName(beside).constData(), name.constData());
    } else if (change == QLatin1String("written in place")) {
        writePlain(target, g_otherBytes);
    } else if (change == QLatin1String("deleted")) {
        ::unlink(name.constData());
    } else if (change == QLatin1String("made writable for the group")) {
        ::chmod(name.constData(), 0664);
    } else if (change == QLatin1String("saved by another instance")) {
        QtSafeWrite::writeBytesOver(target, g_otherBytes, FileVersion::at(target), "TstSafeWrite::otherInstance");
    }
}

QByteArray payloadOf(int size)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; bytes.size() < size; ++i)
        bytes += QByteArray::number(i) + ' ';
    bytes.truncate(size);
    return bytes;
}

} // namespace

// Whole-file writes on a disk that fails them: the old file stays byte for byte,
// no temporary file is left, and the caller learns of the failure, whatever the
// size of the write (below the save file's 16 KB buffer, exactly it, above it).
class TstSafeWrite : public QObject
{
    Q_OBJECT

private slots:
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void openingIsToldApartFromWriting();
    void noRoomForTemporaryFileKeepsOldFile();
    void ownerGroupModeAndLinksKept_data();
    void ownerGroupModeAndLinksKept();
    void killedDuringInPlaceWrite_data();
    void killedDuringInPlaceWrite();
    void backupNameOfALongName();
    void strangersFileOfARecordsName_data();
    void strangersFileOfARecordsName();
    void recordFollowsTheFile();
    void twoSavesOfOneFileAtOnce_data();
    void twoSavesOfOneFileAtOnce();
    void runningWritesRecordIsNotLeft();
    void fileChangedInTheLastMomentIsNotWrittenOver_data();
    void fileChangedInTheLastMomentIsNotWrittenOver();
};

void TstSafeWrite::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("checkEachWrite");
    QTest::addColumn<bool>("oldFileThere");

    const struct
    {
        const char *name;
        int size;
        int pieces;
        bool checkEachWrite;
        bool oldFileThere;
    } cases[] = {
        {"a few KB", 3000, 1, true, true},
        {"a few KB in small pieces", 3000, 30, true, true},
        {"one buffer", 16384, 1, true, true},
        {"just over the buffer", 16385, 1, true, true},
        {"20000 bytes", 20000, 1, true, true},
        {"writer ignoring write results, a few KB", 5000, 5, false, true},
        {"writer ignoring write results, large", 40000, 4, false, true},
        {"new file, a few KB", 3000, 1, true, false},
    };
    for (const auto &c : cases) {
        for (FailingDisk::Kind kind : {FailingDisk::FullFileSystem, FailingDisk::SizeLimit}) {
            const char *how = kind == FailingDisk::FullFileSystem ? "full disk" : "size limit";
            QTest::addRow("%s, %s", how, c.name) << kind << c.size << c.pieces << c.checkEachWrite << c.oldFileThere;
        }
    }
}

void TstSafeWrite::failedWriteKeepsOldFile()
{
    QFETCH(FailingDisk::Kind, kind);
    QFETCH(int, size);
    QFETCH(int, pieces);
    QFETCH(bool, checkEachWrite);
    QFETCH(bool, oldFileThere);

    FailingDisk disk(kind);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString path = disk.filePath(QStringLiteral("chapter.md"));
    const QByteArray old = payloadOf(700);
    if (oldFileThere)
        QVERIFY(writePlain(path, old));
    const QByteArray payload = payloadOf(size);
    const auto write = [&](QFileDevice &file) {
        const int step = payload.size() / pieces;
        bool ok = true;
        for (int at = 0; at < payload.size(); at += step) {
            const QByteArray piece = payload.mid(at, step);
            const bool written = file.write(piece) == piece.size();
            ok = ok && written;
            if (checkEachWrite && !ok)
                return false;
        }
        return checkEachWrite ? ok : true;
    };

    QVERIFY(disk.arm());
    LogCapture log;
    bool opened = false;
    QVERIFY(!QtSafeWrite::writeWholeFile(path, "TstSafeWrite::write", write, &opened));
    QVERIFY(opened);
    const QStringList warnings = log.texts(QtWarningMsg);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.at(0).startsWith("TstSafeWrite::write - write failed: " + path + ", error="),
             qPrintable(warnings.at(0)));

    if (oldFileThere) {
        QCOMPARE(readBytes(path), old);
        QCOMPARE(disk.entries(), QStringList({"chapter.md"}));
    } else {
        QCOMPARE(disk.entries(), QStringList());
    }

    // With the room back the same write goes through.
    disk.disarm();
    QVERIFY(QtSafeWrite::writeWholeFile(path, "TstSafeWrite::write", write));
    QCOMPARE(readBytes(path), payload);
    QCOMPARE(disk.entries(), QStringList({"chapter.md"}));
}

void TstSafeWrite::openingIsToldApartFromWriting()
{
    const QString missing = TestEnvironment::makeTempDir() + QStringLiteral("/no/such/folder/a.md");
    LogCapture log;
    bool opened = true;
    QVERIFY(!QtSafeWrite::writeBytes(missing, "text", "TstSafeWrite::open", &opened));
    QVERIFY(!opened);
    QVERIFY(!QFile::exists(missing));
    QCOMPARE(log.texts(QtWarningMsg), QStringList());

    const QString fine = TestEnvironment::makeTempDir() + QStringLiteral("/a.md");
    QVERIFY(QtSafeWrite::writeBytes(fine, "text", "TstSafeWrite::open", &opened));
    QVERIFY(opened);
    QCOMPARE(readBytes(fine), QByteArray("text"));
}

// A file system out of both file entries and space: no temporary file can be
// made beside the old file. Writing straight into the old file instead would
// empty it first and then cut the new text at the first full page.
void TstSafeWrite::noRoomForTemporaryFileKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray target = QFile::encodeName(dir.path());
    if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=256k,nr_inodes=16,mode=0755") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a small file system: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{target};

    const QString path = QDir(dir.path()).filePath(QStringLiteral("chapter.md"));
    const QByteArray old = payloadOf(700);
    QVERIFY(writePlain(path, old));
    // Every file entry taken, then every byte.
    int entries = 0;
    while (writePlain(QDir(dir.path()).filePath(QStringLiteral("entry%1").arg(entries)), QByteArray()))
        ++entries;
    QFile filler(QDir(dir.path()).filePath(QStringLiteral("entry0")));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    while (filler.write("f", 1) == 1) {
    }
    filler.close();

    LogCapture log;
    QVERIFY(!QtSafeWrite::writeBytes(path, payloadOf(20000), "TstSafeWrite::write"));
    QCOMPARE(readBytes(path), old);
}

void TstSafeWrite::ownerGroupModeAndLinksKept_data()
{
    QTest::addColumn<uint>("mode");
    // Another name of the same file.
    QTest::addColumn<bool>("hardLink");
    // The user who writes: 0 (root) or, in a child process, another user of
    // the file's group, who cannot give a new file the owner.
    QTest::addColumn<uint>("writer");

    QTest::addRow("another user's file, mode 640") << 0640u << false << 0u;
    QTest::addRow("mode 600") << 0600u << false << 0u;
    QTest::addRow("two hard links") << 0644u << true << 0u;
    QTest::addRow("written by a member of its group") << 0660u << false << 4321u;
    QTest::addRow("two hard links, by a member of its group") << 0664u << true << 4321u;
}

// A file of uid 1234 and gid 2345 written again: it keeps its owner, group
// and mode; where it has two names, or its writer cannot give a new file its
// owner, it is written in place, so it keeps its inode and both names show
// the new text.
void TstSafeWrite::ownerGroupModeAndLinksKept()
{
    QFETCH(uint, mode);
    QFETCH(bool, hardLink);
    QFETCH(uint, writer);
    if (::geteuid() != 0)
        QSKIP("only root can give a file another owner");
    const uid_t owner = 1234;
    const gid_t group = 2345;

    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("owners"));
    QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
    // The other user passes through the test's home to the folder.
    if (writer != 0) {
        for (QDir up(dir); up.cdUp() && up.absolutePath().startsWith(TestEnvironment::homePath());)
            QCOMPARE(::chmod(QFile::encodeName(up.absolutePath()).constData(), 0711), 0);
    }
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString other = QDir(dir).filePath(QStringLiteral("other name.md"));
    QVERIFY(writePlain(path, "old text\n"));
    const QByteArray name = QFile::encodeName(path);
    QCOMPARE(::chown(name.constData(), owner, group), 0);
    QCOMPARE(::chmod(name.constData(), mode), 0);
    if (hardLink)
        QCOMPARE(::link(name.constData(), QFile::encodeName(other).constData()), 0);
    struct stat before {};
    QCOMPARE(::stat(name.constData(), &before), 0);

    const QByteArray text = payloadOf(30000);
    if (writer == 0) {
        QVERIFY(QtSafeWrite::writeBytes(path, text, "TstSafeWrite::owner"));
    } else {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const bool ok = ::setgid(group) == 0 && ::setuid(writer) == 0 &&
                            QtSafeWrite::writeBytes(path, text, "TstSafeWrite::owner");
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    QCOMPARE(readBytes(path), text);
    struct stat after {};
    QCOMPARE(::stat(name.constData(), &after), 0);
    QCOMPARE(after.st_uid, owner);
    QCOMPARE(after.st_gid, group);
    QCOMPARE(uint(after.st_mode & 07777), mode);
    if (hardLink || writer != 0)
        QCOMPARE(after.st_ino, before.st_ino);
    if (hardLink) {
        QCOMPARE(readBytes(other), text);
        QCOMPARE(after.st_nlink, before.st_nlink);
    }
    // No backup or temporary file stays behind.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(names, hardLink ? QStringList({QStringLiteral("chapter.md"), QStringLiteral("other name.md")})
                             : QStringList({QStringLiteral("chapter.md")}));
}

void TstSafeWrite::killedDuringInPlaceWrite_data()
{
    QTest::addColumn<QtSafeWrite::InPlaceStep>("step");
    QTest::addRow("record half written") << QtSafeWrite::InPlaceStep::BackupHalfWritten;
    QTest::addRow("record on disk") << QtSafeWrite::InPlaceStep::BackupOnDisk;
    QTest::addRow("file emptied") << QtSafeWrite::InPlaceStep::Truncated;
    QTest::addRow("half the new bytes written") << QtSafeWrite::InPlaceStep::HalfWritten;
    QTest::addRow("new bytes on disk") << QtSafeWrite::InPlaceStep::Written;
}

// A process killed at a step of the write in place of a hard-linked file
// (as a crash or a power cut would end it): the file holds its old bytes, a
// part of the new ones or all of them, and a named, hidden record beside it
// that outlives the process holds both whole texts. A later write keeps
// that record and makes its own.
void TstSafeWrite::killedDuringInPlaceWrite()
{
    QFETCH(QtSafeWrite::InPlaceStep, step);
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("inplace"));
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString other = QDir(dir).filePath(QStringLiteral("other name.md"));
    const QByteArray old = payloadOf(20000);
    const QByteArray text = payloadOf(30000).toUpper() + "new";
    QVERIFY(writePlain(path, old));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        g_killAt = step;
        QtSafeWrite::setInPlaceStepHook(&killAtStep);
        QtSafeWrite::writeBytes(path, text, "TstSafeWrite::killed");
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the child was not killed at the step");

    const QByteArray now = readBytes(path);
    QCOMPARE(readBytes(other), now);
    const QString backup = QDir(dir).filePath(QStringLiteral(".chapter.md.quillory-backup"));
    if (step == QtSafeWrite::InPlaceStep::BackupHalfWritten) {
        // Cut short before it was whole: the file untouched, and no record
        // that a load would take.
        QCOMPARE(now, old);
        QVERIFY(InPlaceBackup::leftFor(path).isEmpty());
        QVERIFY(QFileInfo::exists(backup + QStringLiteral(".part")));
        // The next write in place writes over the program's own piece and
        // leaves nothing.
        QVERIFY(QtSafeWrite::writeBytes(path, "later\n", "TstSafeWrite::killed"));
        QCOMPARE(readBytes(other), QByteArray("later\n"));
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("chapter.md"), QStringLiteral("other name.md")}));
        return;
    }
    QCOMPARE(now, step == QtSafeWrite::InPlaceStep::BackupOnDisk  ? old
                  : step == QtSafeWrite::InPlaceStep::Truncated   ? QByteArray()
                  : step == QtSafeWrite::InPlaceStep::HalfWritten ? text.left(text.size() / 2)
                                                                  : text);
    QList<InPlaceBackup::Left> left = InPlaceBackup::leftFor(path);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().path, backup);
    QCOMPARE(left.first().before, old);
    QCOMPARE(left.first().after, text);
    QCOMPARE(left.first().fileName, QStringLiteral("chapter.md"));
    QVERIFY(left.first().made.isValid());
    QVERIFY(qAbs(left.first().made.secsTo(QDateTime::currentDateTime())) < 3600);
    // Found from either name of the file.
    QCOMPARE(InPlaceBackup::leftFor(other).size(), 1);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(backup).constData(), &info), 0);
    QCOMPARE(uint(info.st_mode & 07777), 0640u);
    QCOMPARE(info.st_nlink, nlink_t(1));

    // The next write in place leaves the earlier record as it is.
    QVERIFY(QtSafeWrite::writeBytes(path, "later\n", "TstSafeWrite::killed"));
    QCOMPARE(readBytes(other), QByteArray("later\n"));
    left = InPlaceBackup::leftFor(path);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().path, backup);
    QCOMPARE(left.first().before, old);
    QVERIFY(InPlaceBackup::remove(left.first()));
    QVERIFY(InPlaceBackup::leftFor(path).isEmpty());
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("chapter.md"), QStringLiteral("other name.md")}));
}

// A name that leaves no room for the record's suffix: the record is named
// by the name's digest, and found by it.
void TstSafeWrite::backupNameOfALongName()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("longname"));
    const QString path = QDir(dir).filePath(QString(240, QLatin1Char('n')) + QStringLiteral(".md"));
    QVERIFY(writePlain(path, "old text\n"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    const QString made = InPlaceBackup::create(path, info, "old text\n", "new text\n");
    QVERIFY(!made.isEmpty());
    QVERIFY(QFileInfo(made).fileName().startsWith(QLatin1Char('.')));
    QVERIFY(QFileInfo(made).fileName().endsWith(QStringLiteral(".quillory-backup")));
    const QList<InPlaceBackup::Left> left = InPlaceBackup::leftFor(path);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().path, made);
    QCOMPARE(left.first().before, QByteArray("old text\n"));
    QCOMPARE(left.first().after, QByteArray("new text\n"));
    const QString other = QDir(dir).filePath(QStringLiteral("other.md"));
    QVERIFY(writePlain(other, "other\n"));
    QVERIFY(InPlaceBackup::leftFor(other).isEmpty());
}

void TstSafeWrite::strangersFileOfARecordsName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("the writer's own file") << QStringLiteral("own");
    QTest::addRow("a copy of a record") << QStringLiteral("copy");
    QTest::addRow("a record of another file") << QStringLiteral("other");
    QTest::addRow("a record with a damaged text") << QStringLiteral("damaged");
}

// A file under a record's name that is not this file's record, as the
// program made it: never taken for one, never removed, never written over,
// and a write in place takes another name beside it.
void TstSafeWrite::strangersFileOfARecordsName()
{
    QFETCH(QString, kind);
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("stranger"));
    const QString path = QDir(dir).filePath(QStringLiteral("own.md"));
    const QString name = QDir(dir).filePath(QStringLiteral(".own.md.quillory-backup"));
    QVERIFY(writePlain(path, "the document\n"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    if (kind == QLatin1String("own")) {
        QVERIFY(writePlain(name, "the writer's notes\n"));
    } else {
        const QString source = QDir(dir).filePath(QStringLiteral("source.md"));
        QVERIFY(writePlain(source, "another document\n"));
        struct stat sourceInfo {};
        QCOMPARE(::stat(QFile::encodeName(source).constData(), &sourceInfo), 0);
        const QString made = InPlaceBackup::create(kind == QLatin1String("other") ? source : path,
                                                   kind == QLatin1String("other") ? sourceInfo : info, "before\n",
                                                   "after\n");
        QVERIFY(!made.isEmpty());
        if (kind == QLatin1String("other")) {
            // The program's own record, of another file.
            QCOMPARE(::rename(QFile::encodeName(made).constData(), QFile::encodeName(name).constData()), 0);
        } else {
            QByteArray bytes = readBytes(made);
            if (kind == QLatin1String("damaged"))
                bytes[bytes.size() - 2] = 'X';
            // A new file (another inode) with the bytes, under the record's name.
            const QString copy = QDir(dir).filePath(QStringLiteral("copy"));
            QVERIFY(writePlain(copy, bytes));
            QVERIFY(QFile::remove(made));
            QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(name).constData()), 0);
        }
    }
    const QByteArray kept = readBytes(name);
    const QString part = name + QStringLiteral(".part");
    QVERIFY(writePlain(part, "the writer's other notes\n"));

    QVERIFY(InPlaceBackup::leftFor(path).isEmpty());
    if (kind != QLatin1String("other"))
        QVERIFY(!InPlaceBackup::remove(name));
    QCOMPARE(readBytes(name), kept);

    // A write in place: its record beside them, theirs untouched.
    const QString linked = QDir(dir).filePath(QStringLiteral("linked.md"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(linked).constData()), 0);
    g_killAt = QtSafeWrite::InPlaceStep::Written;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        QtSafeWrite::setInPlaceStepHook(&killAtStep);
        QtSafeWrite::writeBytes(path, "new text\n", "TstSafeWrite::stranger");
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(readBytes(name), kept);
    QCOMPARE(readBytes(part), QByteArray("the writer's other notes\n"));
    const QList<InPlaceBackup::Left> left = InPlaceBackup::leftFor(path);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().path, name + QStringLiteral("-2"));
    QCOMPARE(left.first().before, QByteArray("the document\n"));
    QCOMPARE(left.first().after, QByteArray("new text\n"));
}

// The record follows the file, not its name: a file renamed by another
// program finds it, a new file under the old name does not.
void TstSafeWrite::recordFollowsTheFile()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("follows"));
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString renamed = QDir(dir).filePath(QStringLiteral("renamed.md"));
    QVERIFY(writePlain(path, "before\n"));
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QVERIFY(!InPlaceBackup::create(path, info, "before\n", "after\n").isEmpty());
    QCOMPARE(::rename(QFile::encodeName(path).constData(), QFile::encodeName(renamed).constData()), 0);
    QVERIFY(writePlain(path, QByteArray()));

    QVERIFY(InPlaceBackup::leftFor(path).isEmpty());
    const QList<InPlaceBackup::Left> left = InPlaceBackup::leftFor(renamed);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().fileName, QStringLiteral("chapter.md"));
    QCOMPARE(left.first().after, QByteArray("after\n"));
}

void TstSafeWrite::twoSavesOfOneFileAtOnce_data()
{
    QTest::addColumn<bool>("otherKilled");
    QTest::addRow("the other save ends") << false;
    QTest::addRow("the other save is killed") << true;
}

// Two processes write one hard-linked file in place at once: the second
// saves while the first holds its record half written. Neither takes the
// other's record for its own: the first one's piece stays as it was, the
// second gets a record of its own; each renames and removes only the
// record it wrote, and each record left holds its own write's texts.
void TstSafeWrite::twoSavesOfOneFileAtOnce()
{
    QFETCH(bool, otherKilled);
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("atonce"));
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString other = QDir(dir).filePath(QStringLiteral("other name.md"));
    const QByteArray original = payloadOf(5000);
    const QByteArray first = payloadOf(7000).toUpper() + "first";
    const QByteArray second = payloadOf(6000) + "second";
    QVERIFY(writePlain(path, original));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);

    HeldSave held(path, first, QtSafeWrite::InPlaceStep::BackupHalfWritten, QtSafeWrite::InPlaceStep::Truncated);
    QVERIFY(held.held());
    const QString piece = QDir(dir).filePath(QStringLiteral(".chapter.md.quillory-backup.part"));
    const QByteArray pieceBytes = readBytes(piece);
    QVERIFY(pieceBytes.startsWith("Quillory in-place save"));

    if (otherKilled) {
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            g_killAt = QtSafeWrite::InPlaceStep::Truncated;
            QtSafeWrite::setInPlaceStepHook(&killAtStep);
            QtSafeWrite::writeBytes(path, second, "TstSafeWrite::atOnce");
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the second save was not killed");
    } else {
        QVERIFY(QtSafeWrite::writeBytes(path, second, "TstSafeWrite::atOnce"));
        QCOMPARE(readBytes(path), second);
    }
    // The first save's piece is its own still.
    QCOMPARE(readBytes(piece), pieceBytes);
    QList<InPlaceBackup::Left> left = InPlaceBackup::leftFor(path);
    QCOMPARE(left.size(), otherKilled ? 1 : 0);
    if (otherKilled) {
        QCOMPARE(left.first().before, original);
        QCOMPARE(left.first().after, second);
    }

    QVERIFY2(held.letGoAndKilled(), "the first save did not reach its write");
    QCOMPARE(readBytes(path), QByteArray());
    left = InPlaceBackup::leftFor(path);
    QCOMPARE(left.size(), otherKilled ? 2 : 1);
    QList<QByteArray> afters;
    for (const InPlaceBackup::Left &record : left) {
        QCOMPARE(record.before, original);
        afters << record.after;
    }
    std::sort(afters.begin(), afters.end());
    QList<QByteArray> expected{first};
    if (otherKilled)
        expected << second;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(afters, expected);
    QVERIFY(!QFileInfo::exists(piece));
}

// The record of a write that runs (held at a step) is neither left nor
// removable: a load meanwhile does not offer it nor take it away. Once
// the write is killed, it is a record left.
void TstSafeWrite::runningWritesRecordIsNotLeft()
{
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("running"));
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString other = QDir(dir).filePath(QStringLiteral("other name.md"));
    QVERIFY(writePlain(path, "the text before\n"));
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    HeldSave held(path, "the text of the save\n", QtSafeWrite::InPlaceStep::Truncated,
                  QtSafeWrite::InPlaceStep::HalfWritten);
    QVERIFY(held.held());
    const QString record = QDir(dir).filePath(QStringLiteral(".chapter.md.quillory-backup"));
    QVERIFY(QFileInfo::exists(record));
    QVERIFY(InPlaceBackup::leftFor(path).isEmpty());
    QVERIFY(!InPlaceBackup::remove(record));
    QVERIFY(QFileInfo::exists(record));
    QVERIFY(held.letGoAndKilled());
    const QList<InPlaceBackup::Left> left = InPlaceBackup::leftFor(path);
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().after, QByteArray("the text of the save\n"));
}

void TstSafeWrite::fileChangedInTheLastMomentIsNotWrittenOver_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::addColumn<QString>("change");
    for (const bool hardLink : {false, true}) {
        for (const char *change : {"none", "renamed over", "written in place", "deleted",
                                   "made writable for the group", "saved by another instance"})
            QTest::addRow("%s, %s", hardLink ? "written in place" : "replaced", change)
                << hardLink << QString::fromLatin1(change);
    }
}

// A write over the version of a file that was read is held at its last look
// while another program (or another instance of this program) changes the
// file: nothing of the write lands, the other program's file stays as it
// left it, and no temporary file or record of the write is left beside it.
// A file left alone is written.
void TstSafeWrite::fileChangedInTheLastMomentIsNotWrittenOver()
{
    QFETCH(bool, hardLink);
    QFETCH(QString, change);
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("lastmoment"));
    const QString path = QDir(dir).filePath(QStringLiteral("chapter.md"));
    const QString other = QDir(dir).filePath(QStringLiteral("other name.md"));
    const QByteArray original = payloadOf(20000);
    const QByteArray mine = payloadOf(30000) + "mine";
    const QByteArray theirs = payloadOf(25000) + "theirs";
    QVERIFY(writePlain(path, original));
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    if (hardLink)
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    const FileVersion read = FileVersion::at(path);
    QVERIFY(read.exists());

    g_otherChange = change;
    g_otherBytes = theirs;
    QtSafeWrite::setLastLookHook(&changeInTheLastMoment);
    const auto restore = qScopeGuard([]() {
        QtSafeWrite::setLastLookHook(nullptr);
        g_otherChange.clear();
    });
    const QtSafeWrite::Outcome outcome = QtSafeWrite::writeBytesOver(path, mine, read, "TstSafeWrite::lastMoment");
    QVERIFY(g_otherChange.isEmpty());

    if (change == QLatin1String("none")) {
        QCOMPARE(int(outcome), int(QtSafeWrite::Outcome::Written));
        QCOMPARE(readBytes(path), mine);
    } else {
        QCOMPARE(int(outcome), int(QtSafeWrite::Outcome::Changed));
        if (change == QLatin1String("deleted"))
            QVERIFY(!QFileInfo::exists(path));
        else if (change == QLatin1String("made writable for the group"))
            QCOMPARE(readBytes(path), original);
        else
            QCOMPARE(readBytes(path), theirs);
    }
    QVERIFY(InPlaceBackup::leftFor(path).isEmpty());
    QStringList expected;
    if (change != QLatin1String("deleted"))
        expected << QStringLiteral("chapter.md");
    if (hardLink)
        expected << QStringLiteral("other name.md");
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
}

QUILLORY_TEST_MAIN_CORE(TstSafeWrite)
#include "tst_safewrite.moc"
