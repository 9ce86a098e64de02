// The real program told to stop (SIGTERM, SIGINT, or its terminal hung up)
// 0.1 s after the writer's last key: it writes the text and ends within
// 10 s, whatever it was doing when the signal came; and told to stop while
// a box of its start waits for an answer, it ends within 10 s too, the
// documents as they were. Driven with xdotool on a virtual X display of its
// own.

#include "VirtualDisplayRun.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/files/FileUtils.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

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

} // namespace

class TestStopAfterTyping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stopRightAfterTyping_data();
    void stopRightAfterTyping();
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
    // Whether the signal comes while the start's box waits, instead of
    // after typing.
    QTest::addColumn<bool>("boxWaiting");
    for (const char *name : {"TERM", "INT", "HUP"})
        QTest::addRow("SIG%s after typing", name) << QString::fromLatin1(name) << false;
    QTest::addRow("SIGTERM while a box of the start waits") << QStringLiteral("TERM") << true;
}

void TestStopAfterTyping::stopRightAfterTyping()
{
    QFETCH(QString, signalName);
    QFETCH(bool, boxWaiting);
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("stophome"));
    const QString project = home + QStringLiteral("/projects/") + QLatin1String(SAT_SAMPLE_NAME);
    const QString document = project + QLatin1Char('/') + QLatin1String(SAT_DOCUMENT);
    const QString sample = QStringLiteral(QUILLORY_SOURCE_DIR "/samples/") + QLatin1String(SAT_SAMPLE_NAME);
    QVERIFY(FileUtils::copyDirRecursively(sample, project, true));
    QVERIFY(QFile::copy(sample + QStringLiteral("/.qyconfig"), project + QStringLiteral("/.qyconfig")));
    const QByteArray original = satReadFile(document);
    QVERIFY(original.endsWith('\n'));

    // The sample project open, no document yet, no look for updates.
    VirtualDisplayRun::inProgramHome(home, [&] {
        QSettings ini(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillory"),
                      QStringLiteral("Quillory"));
        ini.setValue(QStringLiteral("updateDisabled"), true);
        ini.sync();
        AppConfigDatabase database(AppConfigDatabase::DB_NAME);
        Project record(project);
        record.setName(QLatin1String(SAT_SAMPLE_NAME));
        record.setOpened(true);
        record.setRecent(true);
        database.projectDao.insert(record);
        if (!boxWaiting)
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
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/stop-after-typing.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), log,
                              QLatin1String(SAT_DOCUMENT),
                              boxWaiting ? QStringLiteral("Project Not Opened") : QLatin1String(SAT_TYPED),
                              QString::number(SAT_STOP_DEADLINE_MS), signalName,
                              boxWaiting ? QStringLiteral("box") : QStringLiteral("typing")});
    QVERIFY(run.waitForStarted());
    QVERIFY2(run.waitForFinished(400000), "the script did not end");
    const QString report = QString::fromUtf8(run.readAll());
    const QString programLog = QString::fromUtf8(satReadFile(log)).right(3000);
    QVERIFY2(!report.contains(QLatin1String("nowindow")) && !report.contains(QLatin1String("noopen")) &&
                 !report.contains(QLatin1String("nobox")),
             qPrintable(report + programLog));
    // Ended by itself within the deadline, with the text on disk.
    const QRegularExpressionMatch stopped =
        QRegularExpression(QStringLiteral("stopped=yes ms=(\\d+) exit=(\\d+)")).match(report);
    QVERIFY2(stopped.hasMatch(), qPrintable(report + QStringLiteral("\n--- the program's log ---\n") + programLog));
    QVERIFY(stopped.captured(1).toInt() <= SAT_STOP_DEADLINE_MS);
    QCOMPARE(stopped.captured(2), QStringLiteral("0"));
    QCOMPARE(satReadFile(document), boxWaiting ? original : original + QByteArray(SAT_TYPED));
}

QUILLORY_TEST_MAIN_GUI(TestStopAfterTyping)
#include "tst_stopaftertyping.moc"
