// The real program told to stop (SIGTERM) 0.1 s after the writer's last key:
// it writes the text and ends within 10 s, whatever it was doing when the
// signal came. Driven with xdotool on a virtual X display of its own.

#include "VirtualDisplayRun.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/files/FileUtils.h"
#include "support/TestEnvironment.h"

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
    void stopRightAfterTyping();
};

void TestStopAfterTyping::initTestCase()
{
    for (const char *tool : {"Xvfb", "xauth", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (bash scripts/install-deps.sh)").arg(tool)));
    }
}

void TestStopAfterTyping::stopRightAfterTyping()
{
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
    });

    QProcess run;
    const QString log = home + QStringLiteral("/quillory.out");
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/stop-after-typing.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), log,
                              QLatin1String(SAT_DOCUMENT),
                              QLatin1String(SAT_TYPED), QString::number(SAT_STOP_DEADLINE_MS)});
    QVERIFY(run.waitForStarted());
    QVERIFY2(run.waitForFinished(400000), "the script did not end");
    const QString report = QString::fromUtf8(run.readAll());
    const QString programLog = QString::fromUtf8(satReadFile(log)).right(3000);
    QVERIFY2(!report.contains(QLatin1String("nowindow")) && !report.contains(QLatin1String("noopen")),
             qPrintable(report + programLog));
    // Ended by itself within the deadline, with the text on disk.
    const QRegularExpressionMatch stopped =
        QRegularExpression(QStringLiteral("stopped=yes ms=(\\d+) exit=(\\d+)")).match(report);
    QVERIFY2(stopped.hasMatch(), qPrintable(report + QStringLiteral("\n--- the program's log ---\n") + programLog));
    QVERIFY(stopped.captured(1).toInt() <= SAT_STOP_DEADLINE_MS);
    QCOMPARE(stopped.captured(2), QStringLiteral("0"));
    QCOMPARE(satReadFile(document), original + QByteArray(SAT_TYPED));
}

QUILLORY_TEST_MAIN_GUI(TestStopAfterTyping)
#include "tst_stopaftertyping.moc"
