// The real program told to stop (SIGTERM, SIGINT, or its terminal hung up)
// 0.1 s after the writer's last key: it writes the text and ends within
// 10 s, whatever it was doing when the signal came; and told to stop while
// a box it raised by itself waits for an answer (at the start, or raised by
// typing), it ends within 10 s too, each box answered as by Escape. Driven
// with xdotool on a virtual X display of its own.

#include "VirtualDisplayRun.h"
#include "app/projects/ProjectOpenCheck.h"
#include "core/db/FileMetadata.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"
#include "utils/files/InPlaceBackup.h"
#include "support/WidgetGrab.h"
#include "core/files/FileUtils.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QImage>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

const char *SAT_SAMPLE_NAME = "Garden Journal";
const char *SAT_DOCUMENT = "Welcome.md";
const char *SAT_TYPED = "Typed just before the stop.";
// The program has this long to end after the signal.
const int SAT_STOP_DEADLINE_MS = 10000;

QByteArray satReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// In the program's home: no look for updates, and the project open at the
// start.
void satOpenAtStart(AppConfigDatabase &database, const QString &project, const QString &name)
{
    QSettings ini(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillory"), QStringLiteral("Quillory"));
    ini.setValue(QStringLiteral("updateDisabled"), true);
    ini.sync();
    Project record(project);
    record.setName(name);
    record.setOpened(true);
    record.setRecent(true);
    database.projectDao.insert(record);
}

// The project's rows as the tree and the site read them: each path with its
// place in the order and its marks.
QStringList satRows(const QString &project)
{
    QStringList rows;
    auto database = ProjectConfigDatabase::create(project);
    const FileMetadata::ListPtr list = database->fileMetadataDao.loadList(0);
    if (!list)
        return {QStringLiteral("no table")};
    for (const FileMetadata::Ptr &row : *list)
        rows << QStringLiteral("%1 position=%2 draft=%3 unlisted=%4")
                    .arg(row->fullPath())
                    .arg(row->positionId())
                    .arg(row->isDraft())
                    .arg(row->isUnlisted());
    rows.sort();
    return rows;
}

} // namespace

class TestStopAfterTyping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stopRightAfterTyping_data();
    void stopRightAfterTyping();
    void deadKeysKeepTheirOrderInALongLine();
    void typingOnAFullDisk();
    void killedDuringASaveOpensAgain();
};

void TestStopAfterTyping::initTestCase()
{
    for (const char *tool : {"Xvfb", "xauth", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (bash scripts/install-deps.sh)").arg(tool)));
    }
}

void TestStopAfterTyping::stopRightAfterTyping_data()
{
    QTest::addColumn<QString>("signalName");
    // The question that waits when the signal comes, instead of after
    // typing: "refusal" (a box: a project of the start not opened),
    // "backup" (a box: a save cut short offered back at the start),
    // "readonly" (the bar above the text: the pause in typing asks to make
    // the file writable), "emptied" (the bar: typing over a file another
    // program emptied asks which text to keep).
    QTest::addColumn<QString>("box");
    for (const char *name : {"TERM", "INT", "HUP"})
        QTest::addRow("SIG%s after typing", name) << QString::fromLatin1(name) << QString();
    QTest::addRow("SIGTERM while a box of the start waits") << QStringLiteral("TERM") << QStringLiteral("refusal");
    QTest::addRow("SIGTERM while the backup copy is offered") << QStringLiteral("TERM") << QStringLiteral("backup");
    QTest::addRow("SIGTERM while asked to make the file writable")
        << QStringLiteral("TERM") << QStringLiteral("readonly");
    QTest::addRow("SIGTERM while asked which text to keep") << QStringLiteral("TERM") << QStringLiteral("emptied");
}

void TestStopAfterTyping::stopRightAfterTyping()
{
    QFETCH(QString, signalName);
    QFETCH(QString, box);
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("stophome"));
    const QString project = home + QStringLiteral("/projects/") + QLatin1String(SAT_SAMPLE_NAME);
    const QString document = project + QLatin1Char('/') + QLatin1String(SAT_DOCUMENT);
    const QString sample = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/") + QLatin1String(SAT_SAMPLE_NAME);
    QVERIFY(FileUtils::copyDirRecursively(sample, project, true));
    QVERIFY(QFile::copy(sample + QStringLiteral("/.qyconfig"), project + QStringLiteral("/.qyconfig")));
    const QByteArray original = satReadFile(document);
    QVERIFY(original.endsWith('\n'));

    // A save of the document cut short: the record beside it, half the
    // new text in it.
    const QByteArray cut = (original + "The end of a save that was cut short.\n").left(original.size() + 10);
    if (box == QLatin1String("backup")) {
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(document).constData(), &info), 0);
        QVERIFY(!InPlaceBackup::create(document, info, original, original + "The end of a save that was cut short.\n")
                     .isEmpty());
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(cut), qint64(cut.size()));
        file.close();
    }
    if (box == QLatin1String("readonly"))
        QVERIFY(QFile::setPermissions(document, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));

    // The sample project open, no document yet, no look for updates.
    VirtualDisplayRun::inProgramHome(home, [&] {
        AppConfigDatabase database(AppConfigDatabase::DB_NAME);
        satOpenAtStart(database, project, QLatin1String(SAT_SAMPLE_NAME));
        if (box == QLatin1String("backup")) {
            // The document is the tab the start restores.
            ProjectFile file(document);
            file.setName(QLatin1String(SAT_DOCUMENT));
            file.setOpened(true);
            file.setRecent(true);
            file.setEditing(true);
            database.projectFileDao.insert(file);
        }
        if (box != QLatin1String("refusal"))
            return;
        // A second project whose database is a link that leads nowhere: the
        // start says it is not opened, and waits for the writer's Ok.
        const QString broken = home + QStringLiteral("/projects/Broken Link");
        QDir().mkpath(broken);
        QFile::link(broken + QStringLiteral("/gone.db"), broken + QStringLiteral("/.qyconfig"));
        Project linked(broken);
        linked.setName(QStringLiteral("Broken Link"));
        linked.setOpened(true);
        database.projectDao.insert(linked);
    });

    QProcess run;
    const QString log = home + QStringLiteral("/quillory.out");
    const QString shots = WidgetGrab::folder(QStringLiteral("stopaftertyping/") + box);
    QDir(shots).removeRecursively();
    QDir().mkpath(shots);
    const bool atStart = box == QLatin1String("refusal") || box == QLatin1String("backup");
    const QString title = box == QLatin1String("refusal")  ? QStringLiteral("Project Not Opened")
                          : box == QLatin1String("backup") ? QStringLiteral("Backup Copy Found")
                                                           : QLatin1String(SAT_TYPED);
    const QString mode = box.isEmpty() ? QStringLiteral("typing")
                         : atStart     ? QStringLiteral("box")
                         : box == QLatin1String("emptied") ? QStringLiteral("emptied")
                                                           : QStringLiteral("asked");
    // A file's mode keeps only another user from writing it: the program
    // runs as one where it is to find its file read-only.
    const QString user = box == QLatin1String("readonly") ? QStringLiteral("65534") : QString();
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/stop-after-typing.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), log,
                              QLatin1String(SAT_DOCUMENT), title, QString::number(SAT_STOP_DEADLINE_MS),
                              signalName, mode, shots, user});
    QVERIFY(run.waitForStarted());
    QVERIFY2(run.waitForFinished(400000), "the script did not end");
    const QString report = QString::fromUtf8(run.readAll());
    const QString programLog = QString::fromUtf8(satReadFile(log)).right(3000);
    QVERIFY2(!report.contains(QLatin1String("nowindow")) && !report.contains(QLatin1String("noopen")) &&
                 !report.contains(QLatin1String("nobox")) && !report.contains(QLatin1String("noempty")),
             qPrintable(report + programLog));
    // Ended by itself within the deadline, with the text on disk.
    const QRegularExpressionMatch stopped =
        QRegularExpression(QStringLiteral("stopped=yes ms=(\\d+) exit=(\\d+)")).match(report);
    QVERIFY2(stopped.hasMatch(), qPrintable(report + QStringLiteral("\n--- the program's log ---\n") + programLog));
    QVERIFY(stopped.captured(1).toInt() <= SAT_STOP_DEADLINE_MS);
    QCOMPARE(stopped.captured(2), QStringLiteral("0"));
    const QByteArray typed = original + QByteArray(SAT_TYPED);
    QCOMPARE(satReadFile(document), box == QLatin1String("backup") ? cut
                                    : box == QLatin1String("refusal") || box == QLatin1String("readonly")
                                        ? original
                                        : typed);
    if (box == QLatin1String("backup")) {
        // Not answered: the record stays for the next start.
        QCOMPARE(InPlaceBackup::leftFor(document).size(), 1);
        // The box above every window of the program, the splash gone.
        const QString boxId = QString::fromUtf8(satReadFile(shots + QStringLiteral("/box.txt"))).trimmed();
        const QStringList stacking =
            QString::fromUtf8(satReadFile(shots + QStringLiteral("/stacking.txt"))).split(QLatin1Char('\n'),
                                                                                           Qt::SkipEmptyParts);
        QVERIFY2(!stacking.isEmpty() && stacking.first().startsWith(boxId + QLatin1Char(' ')),
                 qPrintable(boxId + QStringLiteral(" not on top of:\n") + stacking.join(QLatin1Char('\n'))));
        QVERIFY2(stacking.filter(QStringLiteral("600x320")).isEmpty(), qPrintable(stacking.join(QLatin1Char('\n'))));
        QVERIFY(programLog.contains(QStringLiteral("SplashScreen - a box is shown, the splash closes first")) ||
                QString::fromUtf8(satReadFile(log)).contains(QStringLiteral("the splash closes first")));
        QVERIFY(!QImage(shots + QStringLiteral("/box.png")).isNull());
    }
}

// Keys typed quickly through the window system into a line of 200,000
// characters, dead keys among the plain ones (the program composes "é" of
// "´" and "e" itself), so that the keys come while the editor is still busy
// with the ones before: the file holds the characters in the order they were
// typed.
void TestStopAfterTyping::deadKeysKeepTheirOrderInALongLine()
{
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        QSKIP("setxkbmap is not installed");
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("deadkeys"));
    const QString project = home + QStringLiteral("/projects/Long");
    const QString document = project + QStringLiteral("/Long.md");
    QVERIFY(QDir().mkpath(project));
    QByteArray original = "# Long\n\n";
    for (int i = 0; original.size() < 200000; ++i)
        original += "word" + QByteArray::number(i);
    QFile file(document);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(original), qint64(original.size()));
    file.close();
    VirtualDisplayRun::inProgramHome(home, [&] {
        AppConfigDatabase database(AppConfigDatabase::DB_NAME);
        satOpenAtStart(database, project, QStringLiteral("Long"));
    });
    // "abécdàfüg", each composed letter of a dead key and its letter.
    const QString keys = QStringLiteral("a b dead_acute e c d dead_grave a f dead_diaeresis u g");
    const QByteArray typed = QStringLiteral("ab\u00e9cd\u00e0f\u00fcg").toUtf8();
    QProcess run;
    const QString log = home + QStringLiteral("/quillory.out");
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/stop-after-typing.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), log, QStringLiteral("Long.md"),
                              keys, QString::number(SAT_STOP_DEADLINE_MS), QStringLiteral("TERM"),
                              QStringLiteral("keys")});
    QVERIFY(run.waitForStarted());
    QVERIFY2(run.waitForFinished(400000), "the script did not end");
    const QString report = QString::fromUtf8(run.readAll());
    const QString programLog = QString::fromUtf8(satReadFile(log)).right(3000);
    QVERIFY2(report.contains(QStringLiteral("stopped=yes")), qPrintable(report + programLog));
    const QByteArray now = satReadFile(document);
    QVERIFY2(now == original + typed, now.right(40).constData());
}

// The project on a small file system that is full while the writer types a
// sentence with blanks, Returns and a Tab over several pauses: every save
// fails, the failure is told once above the text and never takes a key, no
// box shows; with room again, the stop writes every typed key.
void TestStopAfterTyping::typingOnAFullDisk()
{
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("fullhome"));
    const QString project = home + QStringLiteral("/projects/") + QLatin1String(SAT_SAMPLE_NAME);
    const QString document = project + QLatin1Char('/') + QLatin1String(SAT_DOCUMENT);
    QVERIFY(QDir().mkpath(project));
    if (::mount("tmpfs", QFile::encodeName(project).constData(), "tmpfs", 0, "size=8m,mode=0755") != 0)
        QSKIP(qPrintable(QStringLiteral("cannot mount a small file system (%1): the full disk needs permission to "
                                        "mount")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(project)};
    const QString sample = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/") + QLatin1String(SAT_SAMPLE_NAME);
    QVERIFY(FileUtils::copyDirRecursively(sample, project, true));
    QVERIFY(QFile::copy(sample + QStringLiteral("/.qyconfig"), project + QStringLiteral("/.qyconfig")));
    const QByteArray original = satReadFile(document);
    VirtualDisplayRun::inProgramHome(home, [&] {
        AppConfigDatabase database(AppConfigDatabase::DB_NAME);
        satOpenAtStart(database, project, QLatin1String(SAT_SAMPLE_NAME));
    });
    QProcess run;
    const QString log = home + QStringLiteral("/quillory.out");
    // The pieces are typed one after another, each followed by a pause in
    // typing whose save fails.
    const QString pieces = QStringLiteral("First sentence here.|\\nSecond one\\ttyped on.|\\n Third one.");
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/stop-after-typing.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), log,
                              QLatin1String(SAT_DOCUMENT), pieces, QString::number(SAT_STOP_DEADLINE_MS),
                              QStringLiteral("TERM"), QStringLiteral("fulldisk")});
    QVERIFY(run.waitForStarted());
    QVERIFY2(run.waitForFinished(400000), "the script did not end");
    const QString report = QString::fromUtf8(run.readAll());
    const QString programLog = QString::fromUtf8(satReadFile(log));
    QVERIFY2(report.contains(QStringLiteral("stopped=yes")), qPrintable(report + programLog.right(3000)));
    // Every key on disk, the Tab as the editor puts it in.
    const QByteArray now = satReadFile(document);
    QVERIFY2(now.startsWith(original), now.right(200).constData());
    QVERIFY2(QRegularExpression(QStringLiteral("\\AFirst sentence here\\.\nSecond one[ \t]+typed on\\.\n Third one\\.\\z"))
                 .match(QString::fromUtf8(now.mid(original.size())))
                 .hasMatch(),
             now.right(200).constData());
    // Failed at every pause, told once.
    QString full;
    for (const QFileInfo &file : QDir(home + QStringLiteral("/.local/share/Quillory/Quillory/logs"))
                                     .entryInfoList({QStringLiteral("*.log")}, QDir::Files))
        full += QString::fromUtf8(satReadFile(file.filePath()));
    QVERIFY2(full.count(QStringLiteral("DocumentSave::carryOut - write failed")) >= 3, qPrintable(report));
    QCOMPARE(full.count(QStringLiteral("tellSaveFailure - cannot save file")), 1);
}

// The real program, its project database on a slow disk, killed (SIGKILL,
// as a crash or a power cut ends it) in the middle of the database's write
// that a save of the writer's typing brings: the project opens again, with
// every row, mark and place in the order it had.
void TestStopAfterTyping::killedDuringASaveOpensAgain()
{
    if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
        QSKIP("strace is not installed (bash scripts/install-deps.sh)");
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("killhome"));
    const QString project = home + QStringLiteral("/projects/") + QLatin1String(SAT_SAMPLE_NAME);
    const QString sample = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/") + QLatin1String(SAT_SAMPLE_NAME);
    QVERIFY(FileUtils::copyDirRecursively(sample, project, true));
    QVERIFY(QFile::copy(sample + QStringLiteral("/.qyconfig"), project + QStringLiteral("/.qyconfig")));
    QVERIFY(QFile::setPermissions(project + QStringLiteral("/.qyconfig"), QFileDevice::ReadOwner |
                                                                             QFileDevice::WriteOwner));
    const QString document = project + QLatin1Char('/') + QLatin1String(SAT_DOCUMENT);
    const QByteArray original = satReadFile(document);
    const QStringList before = satRows(project);
    QVERIFY(before.size() > 1);
    VirtualDisplayRun::inProgramHome(home, [&] {
        AppConfigDatabase database(AppConfigDatabase::DB_NAME);
        satOpenAtStart(database, project, QLatin1String(SAT_SAMPLE_NAME));
    });

    QProcess run;
    const QString log = home + QStringLiteral("/quillory.out");
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/stop-after-typing.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), log,
                              QLatin1String(SAT_DOCUMENT), QLatin1String(SAT_TYPED),
                              QString::number(SAT_STOP_DEADLINE_MS), QStringLiteral("KILL"),
                              QStringLiteral("dbkill")});
    QVERIFY(run.waitForStarted());
    QVERIFY2(run.waitForFinished(400000), "the script did not end");
    const QString report = QString::fromUtf8(run.readAll());
    const QString programLog = QString::fromUtf8(satReadFile(log)).right(3000);
    QVERIFY2(report.contains(QStringLiteral("killed=yes")),
             qPrintable(report + QStringLiteral("\n--- the program's log ---\n") + programLog));
    // The save was written before the write it brought, and the program
    // was killed in the middle of that write: its journal is beside the file.
    // On a busy machine a save may come between two keys: the file then
    // holds the keys typed before it.
    const QByteArray saved = satReadFile(document);
    const QByteArray typed(SAT_TYPED);
    QVERIFY2(saved.startsWith(original) && saved.size() > original.size()
                 && typed.startsWith(saved.mid(original.size())),
             qPrintable(QString::fromUtf8(saved.mid(original.size())) + QStringLiteral("\n") + report
                        + QStringLiteral("\n--- the program's log ---\n") + programLog));
    const QString journal = project + QStringLiteral("/.qyconfig-journal");
    QVERIFY2(QFileInfo(journal).size() > 0, qPrintable(report));

    const QString refusal = ProjectOpenCheck::refusal(project);
    QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
    QVERIFY(!QFileInfo::exists(journal));
    // Rows the program met since its start may have been added; none that
    // was there is lost or changed.
    const QStringList after = satRows(project);
    for (const QString &row : before)
        QVERIFY2(after.contains(row), qPrintable(row + QStringLiteral(" is not among:\n") + after.join('\n')));
}

QUILLORY_TEST_MAIN_GUI(TestStopAfterTyping)
#include "tst_stopaftertyping.moc"
