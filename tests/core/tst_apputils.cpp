/*
 * Tests the platform helpers: page measures, version text, system log block, single-instance
 * check, installation id, autostart entry, crash handler and updater. The binary is also its own
 * helper: startChild runs it again with --child and a mode, appUtilsTestMain passes that mode to
 * runChild, and the test reads what the child prints. Real processes can thus compete for the lock
 * file and the stored process id. Parent and child set the same organization and application
 * names, so that both reach the same settings.
 */
#include "core/platform/AppUtils.h"
#include "core/platform/MachineUuid.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/QtLog.h"
#include "utils/QtLogConf.h"
#include "utils/platform/QCrashpad.h"
#include "utils/platform/QtUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QUuid>
#include <QtTest>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
// Runs as a child process of the test: one start of "the application".
int runChild(const QString &mode)
{
    if (mode == QLatin1String("instance")) {
        AppUtils::setInstanceCheckInterval(40);
        int calls = 0;
        const bool running = AppUtils::isAppRunning([&calls]() {
            ++calls;
            // Output to a pipe is buffered in blocks, so each line is flushed by hand. Otherwise
            // the parent would wait for a line that sits in the child's buffer while the child
            // waits for input.
            std::printf("CALLBACK\n");
            std::fflush(stdout);
        });
        // The tests compare this line literally: RESULT=0 CALLS=0 for a start that passes,
        // RESULT=1 CALLS=1 for one that finds another instance.
        std::printf("RESULT=%d CALLS=%d\n", running ? 1 : 0, calls);
        std::fflush(stdout);
        if (!running) {
            // Hold the instance until the test says so.
            std::string line;
            // getline also returns at end of input, so the child does not hang if the parent
            // closes the pipe without writing.
            std::getline(std::cin, line);
        }
        return 0;
    }
    if (mode == QLatin1String("uuid")) {
        std::printf("%s\n", qPrintable(AppUtils::getAppUuid(QStringLiteral("app_uuid"))));
        return 0;
    }
    // An unknown mode exits with a code other than the 0 of the known ones.
    return 3;
}
} // namespace

class TstAppUtils : public QObject
{
    Q_OBJECT

private slots:
    void pageMeasures_data();
    void pageMeasures();
    void displayVersion_data();
    void displayVersion();
    void sysInfoBlock();
    void secondInstanceIsDetected();
    void simultaneousStartsNeverBothPass();
    void stalePidOfOtherProgramIsIgnored();
    void installationIdIsStableAndHashed();
    void placeholderIdIsReplaced();
    void autostartEntry();
    void autostartWriteFailureIsLogged();
    void crashStandInKeepsRunning();
    void updaterChecksDoNothing();

private:
    QProcess *startChild(const QString &mode);
    static QString readLine(QProcess *p);
    static QString configHome();
};

QString TstAppUtils::configHome()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

QProcess *TstAppUtils::startChild(const QString &mode)
{
    // The test object is the parent, and destroying a QProcess kills its process, so a child left
    // behind by a failed check ends with the test object at the latest.
    auto *p = new QProcess(this);
    p->setProgram(QCoreApplication::applicationFilePath());
    p->setArguments(TestEnvironment::selfArguments() + QStringList{QStringLiteral("--child"), mode});
    p->start();
    return p;
}

QString TstAppUtils::readLine(QProcess *p)
{
    QString out;
    QElapsedTimer timer;
    timer.start();
    // Waits for a complete line, in steps of 100 ms and for about 10 seconds at most. After that
    // the caller gets whatever has arrived, possibly an empty string, and its comparison fails
    // instead of the test hanging.
    while (!p->canReadLine() && timer.elapsed() < 10000)
        p->waitForReadyRead(100);
    out = QString::fromUtf8(p->readLine()).trimmed();
    return out;
}

void TstAppUtils::pageMeasures_data()
{
    QTest::addColumn<double>("mm");
    QTest::addColumn<int>("points");
    // 210 / 25.4 * 72 is about 595.28 and gives 596, so the result is rounded up, not to the
    // nearest point. An exact inch stays at 72.
    QTest::newRow("A4 width") << 210.0 << 596;
    QTest::newRow("A4 height") << 297.0 << 842;
    QTest::newRow("one inch") << 25.4 << 72;
    QTest::newRow("zero") << 0.0 << 0;
}

void TstAppUtils::pageMeasures()
{
    QFETCH(double, mm);
    QFETCH(int, points);
    QCOMPARE(AppUtils::mmToPX(mm), points);
    QVERIFY(qAbs(AppUtils::pxToMM(72) - 25.4) < 1e-9);
}

void TstAppUtils::displayVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QString>("expected");
    const QString arch = QSysInfo::buildCpuArchitecture();
    QTest::newRow("release") << "1.3.12" << "stable" << "abc1234" << QStringLiteral("1.3.12-%1 (stable-abc1234)").arg(arch);
    // A value holding a placeholder is not expanded again.
    QTest::newRow("percent in value") << "%2" << "beta" << "%1" << QString("%2-" + arch + " (beta-%1)");
}

void TstAppUtils::displayVersion()
{
    QFETCH(QString, version);
    QFETCH(QString, label);
    QFETCH(QString, revision);
    QFETCH(QString, expected);
    QCOMPARE(AppUtils::getAppVersionForDisplay(version, label, revision), expected);
}

void TstAppUtils::sysInfoBlock()
{
    QtLog::init(QStringLiteral("SysInfo.log"), false);
    AppUtils::logSysInfo(QStringLiteral("1.3.12"));
    QFile f(QtLog::getConf()->getLogFilePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QStringList lines;
    // The sample prefix is used only for its length: 23 characters of date and time plus 5 for the
    // level make 28 to cut off each line. A change in the log format has to be followed here.
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
        lines << line.mid(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz [I] ").size());
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines.at(0), QString(51, '-'));
    QCOMPARE(lines.at(1), QStringLiteral("Quillory Version: 1.3.12"));
    QCOMPARE(lines.at(2), "Application file path: " + QCoreApplication::applicationFilePath());
    QCOMPARE(lines.at(3), "Build Abi: " + QSysInfo::buildAbi());
    QCOMPARE(lines.at(4), "Build CPU Architecture: " + QSysInfo::buildCpuArchitecture());
    QCOMPARE(lines.at(5), "Current OS type: " + QSysInfo::productType());
    QCOMPARE(lines.at(6), "Current OS version: " + QSysInfo::productVersion());
    QCOMPARE(lines.at(7), "Current OS pretty name: " + QSysInfo::prettyProductName());
    QCOMPARE(lines.at(8), "Current CPU Architecture: " + QSysInfo::currentCpuArchitecture());
    QCOMPARE(lines.at(9), QString(51, '-'));
}

void TstAppUtils::secondInstanceIsDetected()
{
    QProcess *first = startChild(QStringLiteral("instance"));
    // The first child prints this line after passing the check and then blocks on its input, so it
    // surely holds the instance when the second one starts.
    QCOMPARE(readLine(first), QStringLiteral("RESULT=0 CALLS=0"));

    QProcess *second = startChild(QStringLiteral("instance"));
    QVERIFY(second->waitForFinished(10000));
    const QStringList out = QString::fromUtf8(second->readAll()).split('\n', Qt::SkipEmptyParts);
    // The callback runs once, before isAppRunning returns, and this child then exits without
    // waiting for input.
    QCOMPARE(out, QStringList({"CALLBACK", "RESULT=1 CALLS=1"}));
    // The rejected start must not overwrite the stored id, which still names the running instance.
    QCOMPARE(QSettings().value(AppUtils::CURR_PID).toLongLong(), first->processId());

    // The newline matters, since the child waits for a whole line.
    first->write("quit\n");
    QVERIFY(first->waitForFinished(5000));

    // With the first one gone, the next start passes.
    QProcess *third = startChild(QStringLiteral("instance"));
    QCOMPARE(readLine(third), QStringLiteral("RESULT=0 CALLS=0"));
    third->write("quit\n");
    QVERIFY(third->waitForFinished(5000));
}

void TstAppUtils::simultaneousStartsNeverBothPass()
{
    // The result depends on timing, so the race is repeated a few times.
    for (int round = 0; round < 5; ++round) {
        QProcess *a = startChild(QStringLiteral("instance"));
        QProcess *b = startChild(QStringLiteral("instance"));
        QStringList results;
        for (QProcess *p : {a, b}) {
            QString line = readLine(p);
            // Only the rejected child prints CALLBACK ahead of its result, so that line is
            // skipped.
            if (line == QLatin1String("CALLBACK"))
                line = readLine(p);
            results << line;
        }
        // Either child may win. Sorting makes the comparison independent of which one did.
        results.sort();
        QCOMPARE(results, QStringList({"RESULT=0 CALLS=0", "RESULT=1 CALLS=1"}));
        for (QProcess *p : {a, b}) {
            p->write("quit\n");
            QVERIFY(p->waitForFinished(5000));
        }
    }
}

void TstAppUtils::stalePidOfOtherProgramIsIgnored()
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(sleeper.waitForStarted());
    // The process is alive, yet the answer is false: an id counts only if it belongs to this
    // program, because the system hands out old ids again.
    QVERIFY(!AppUtils::isProcessRunning(sleeper.processId()));
    QVERIFY(AppUtils::isProcessRunning(QCoreApplication::applicationPid()));

    // A lock and a stored id left behind by a crashed instance whose id now
    // belongs to another program.
    QSettings().setValue(AppUtils::CURR_PID, sleeper.processId());
    const QString lockPath = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                                 .filePath(QStringLiteral("instance.lock"));
    {
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The lock names a live process on this very host, so neither a dead id nor a foreign host
        // name gives it away as stale. Only the program behind the id does.
        lock.write(QByteArray::number(sleeper.processId()) + "\nquillory\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    QProcess *child = startChild(QStringLiteral("instance"));
    QCOMPARE(readLine(child), QStringLiteral("RESULT=0 CALLS=0"));
    // Read now, because processId returns 0 once the process has ended.
    const qint64 childPid = child->processId();
    child->write("quit\n");
    QVERIFY(child->waitForFinished(5000));
    QCOMPARE(QSettings().value(AppUtils::CURR_PID).toLongLong(), childPid);
    sleeper.kill();
    sleeper.waitForFinished();
}

void TstAppUtils::installationIdIsStableAndHashed()
{
    // Two separate processes are used, so equal ids cannot come from a value kept in memory.
    QProcess *a = startChild(QStringLiteral("uuid"));
    QVERIFY(a->waitForFinished(5000));
    QProcess *b = startChild(QStringLiteral("uuid"));
    QVERIFY(b->waitForFinished(5000));
    const QString idA = QString::fromUtf8(a->readAll()).trimmed();
    const QString idB = QString::fromUtf8(b->readAll()).trimmed();
    QCOMPARE(idA, idB);
    QVERIFY(!QUuid::fromString(idA).isNull());

    QFile machineId(QStringLiteral("/etc/machine-id"));
    if (machineId.open(QIODevice::ReadOnly)) {
        const QString raw = QString::fromLatin1(machineId.readAll().trimmed());
        QVERIFY(!idA.contains(raw, Qt::CaseInsensitive));
        // The machine id is written without dashes, so the dashes are removed to find it even when
        // it is merely reformatted as a UUID.
        QVERIFY(!QString(idA).remove('-').contains(raw, Qt::CaseInsensitive));
    }
    // Surrounding whitespace does not count, so the newline at the end of the file leaves the id
    // unchanged. Input of nothing but blanks gives an empty string and no id.
    QCOMPARE(MachineUuid::fromMachineId("abc\n"), MachineUuid::fromMachineId("abc"));
    QVERIFY(MachineUuid::fromMachineId("abc") != MachineUuid::fromMachineId("abd"));
    QCOMPARE(MachineUuid::fromMachineId("  "), QString());
}

void TstAppUtils::placeholderIdIsReplaced()
{
    // With a path that does not exist, no machine id is available and the new id has to come from
    // elsewhere.
    MachineUuid::setMachineIdPaths({TestEnvironment::homePath() + QStringLiteral("/no-machine-id")});
    QSettings().setValue(QStringLiteral("test_uuid"), AppUtils::APP_UUID_PLACEHOLDER);
    const QString id = AppUtils::getAppUuid(QStringLiteral("test_uuid"));
    QVERIFY(id != AppUtils::APP_UUID_PLACEHOLDER);
    // 32 hexadecimal digits and 4 dashes, so the text has no braces.
    QCOMPARE(id.size(), 36);
    QCOMPARE(id, id.toLower());
    QCOMPARE(QSettings().value(QStringLiteral("test_uuid")).toString(), id);
    // Kept from then on.
    QCOMPARE(AppUtils::getAppUuid(QStringLiteral("test_uuid")), id);
    // The path list outlives this test, so it is set back for those that run later.
    MachineUuid::setMachineIdPaths({QStringLiteral("/etc/machine-id")});
}

void TstAppUtils::autostartEntry()
{
    const QString path = AppUtils::startupFilePath(QStringLiteral("io.quillory.Test"));
    QVERIFY(path.startsWith(configHome() + QStringLiteral("/autostart/")));
    // A file from an earlier run could pass the checks below even if nothing were written now.
    QFile::remove(path);
    AppUtils::registerStartup(QStringLiteral("io.quillory.Test"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    const QStringList lines = text.split('\n');
    // value(0) yields an empty string when no line matches, so a missing key fails the comparison
    // instead of stopping the program.
    const QString exec = lines.filter(QRegularExpression(QStringLiteral("^Exec="))).value(0);
    QCOMPARE(exec, QStringLiteral("Exec=\"%1\" \"--auto-start\"").arg(QCoreApplication::applicationFilePath()));
    QVERIFY(exec.endsWith(QStringLiteral("--auto-start\"")));
    QVERIFY(lines.contains(QStringLiteral("Name=Quillory")));

    // Characters with a meaning in the Exec key are escaped.
    QCOMPARE(AppUtils::quoteDesktopExecArgument(QStringLiteral("/a b/$x\"y`%z\\w")),
             QStringLiteral("/a b/\\\\$x\\\\\"y\\\\`%%z\\\\\\\\w"));
}

void TstAppUtils::autostartWriteFailureIsLogged()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full here");
    const QString path = AppUtils::startupFilePath(QStringLiteral("io.quillory.Full"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    // Opening /dev/full succeeds but writing to it fails for lack of space, so the error shows up
    // only when the text is written out.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
    LogCapture log;
    AppUtils::registerStartup(QStringLiteral("io.quillory.Full"));
    const QStringList critical = log.texts(QtCriticalMsg);
    QCOMPARE(critical.size(), 1);
    QVERIFY(critical.first().startsWith(QStringLiteral("AppUtils::registerStartup - failed to write the startup file: ")));
    // Removes the link and not the device it points to.
    QFile::remove(path);
}

void TstAppUtils::crashStandInKeepsRunning()
{
    QCrashpad crashpad;
    // Constructing the object does not create the folder; startCrashHandler does so, even though
    // it returns false.
    QVERIFY(!QDir(crashpad.databasePath()).exists());
    const bool started = crashpad.startCrashHandler(QStringLiteral("https://crash.invalid/submit"),
                                                    {{QStringLiteral("format"), QStringLiteral("custom")},
                                                     {QStringLiteral("appVersion"), QStringLiteral("1.3.12")}});
    QVERIFY(!started);
    QVERIFY(QDir(crashpad.databasePath()).exists());
    QVERIFY(crashpad.databasePath().endsWith(QStringLiteral("/crash_db")));
    QCOMPARE(crashpad.annotations().value(QStringLiteral("format")), QStringLiteral("custom"));
    // The test passed no token, so this annotation was added by the class itself.
    QVERIFY(crashpad.annotations().contains(QStringLiteral("token")));
    QVERIFY(!crashpad.isUploadsEnabled());
}

void TstAppUtils::updaterChecksDoNothing()
{
    QtUpdater updater(nullptr, QStringLiteral("1.3.12"), QStringLiteral("https://updates.invalid/appcast/x"));
    QSignalSpy started(&updater, &QtUpdater::checkingUpdatesStarted);
    updater.checkForUpdatesInBackground();
    // Neither check emits the signal nor sets a last check time, while the interval is still
    // stored and returned.
    updater.checkForUpdatesWithUI();
    updater.setUpdateCheckInterval(86400);
    QCOMPARE(updater.updateCheckInterval(), 86400);
    QVERIFY(!updater.lastCheckTime().isValid());
    QCOMPARE(started.count(), 0);
}

static int appUtilsTestMain(int argc, char *argv[])
{
    // This branch returns before the test environment is set up, so a child runs one mode and no
    // tests.
    if (argc > 2 && QByteArray(argv[1]) == "--child") {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication app(argc, argv);
        // A QSettings object built without arguments picks its storage by these names. They have
        // to match those set below, or the test would not find the process id stored by the child.
        app.setOrganizationName(QStringLiteral("Quillory"));
        app.setApplicationName(QStringLiteral("Quillory"));
        return runChild(QString::fromLocal8Bit(argv[2]));
    }
    TestEnvironment::setUp();
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quillory"));
    app.setApplicationName(QStringLiteral("Quillory"));
    TstAppUtils tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_apputils.moc"

QUILLORY_TEST_ENTRY(appUtilsTestMain)
