// The graphical start-up: start at login, the window left as the tray allows,
// the update feed, the instance channel — in this process — and the real
// program under a virtual X display (Xvfb, no tray): a second start hands
// over to the first, a stale lock starts at once, a start at login shows no
// splash. Pictures are kept in the build folder under guistartup/.

#include "ToolbarTestSupport.h"
#include "VirtualDisplayRun.h"
#include "WorkspaceTestSupport.h"
#include "app/mainwindow/MainWindow.h"
#include "app/shell/SplashScreen.h"
#include "app/shell/SystemTrayIcon.h"
#include "app/startup/GuiStartupSteps.h"
#include "app/startup/SingleInstanceChannel.h"
#include "core/platform/UpdateFeed.h"
#include "core/settings/PreferencesData.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/platform/QtUpdater.h"

#include <QDir>
#include <QHostInfo>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {
// The lines "key=value" of the start-up script's report.
QStringList guiStartupReportValues(const QString &report, const QString &key)
{
    QStringList values;
    for (const QString &line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            values << line.mid(key.size() + 1);
    }
    return values;
}

// The main window among the windows of a report line set: "ID|NAME|WxH|viewable|iconic".
QStringList guiStartupMainWindow(const QStringList &windows)
{
    for (const QString &window : windows) {
        const QStringList fields = window.split(QLatin1Char('|'));
        if (fields.size() == 5 && fields.at(1) == QLatin1String("Welcome"))
            return fields;
    }
    return {};
}

QString readGuiStartupFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The program's own account of how it failed (a sanitizer's report, a fatal
// message, a failed assertion) with its first stack frames, on one line: the
// line a failure's summary shows first.
QString guiStartupFault(const QString &log)
{
    static const QStringList markers{QStringLiteral("ERROR: AddressSanitizer"), QStringLiteral("runtime error:"),
                                     QStringLiteral(" [F] "),                     QStringLiteral("ASSERT"),
                                     QStringLiteral("Assertion"),                 QStringLiteral("terminate called"),
                                     QStringLiteral("ThreadSanitizer")};
    const QStringList lines = log.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        for (const QString &marker : markers) {
            if (!lines.at(i).contains(marker))
                continue;
            QStringList digest{lines.at(i).trimmed()};
            for (int j = i + 1; j < lines.size() && digest.size() < 12; ++j) {
                if (lines.at(j).trimmed().startsWith(QLatin1Char('#')))
                    digest << lines.at(j).trimmed();
            }
            return digest.join(QStringLiteral(" | "));
        }
    }
    return QString();
}

bool writeGuiStartupFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}
} // namespace

class TestGuiStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void autoStartArgument_data();
    void autoStartArgument();
    void windowAtStart_data();
    void windowAtStart();
    void windowComesBackThroughTheTray_data();
    void windowComesBackThroughTheTray();
    void updaterFeedAddressIsNeverLogged_data();
    void updaterFeedAddressIsNeverLogged();
    void instanceChannelCarriesTheShowRequest();
    void realProgram_data();
    void realProgram();
    void stopRequestedWhileStartingEndsTheProgram();

private:
};

void TestGuiStartup::init()
{
    WorkspaceTest::useTestPanels();
    ToolbarTest::useAppearance(QStringLiteral("Light"));
}

void TestGuiStartup::cleanupTestCase()
{
    WorkspaceTest::useTestPanels(false);
}

void TestGuiStartup::autoStartArgument_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("autoStart");
    QTest::newRow("no argument") << QStringList{"quillory"} << false;
    QTest::newRow("--auto-start") << QStringList{"quillory", "--auto-start"} << true;
    QTest::newRow("--auto-start and more") << QStringList{"quillory", "--auto-start", "x"} << true;
    QTest::newRow("other letter case") << QStringList{"quillory", "--Auto-Start"} << false;
    QTest::newRow("not first") << QStringList{"quillory", "-x", "--auto-start"} << false;
}

void TestGuiStartup::autoStartArgument()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, autoStart);
    std::vector<QByteArray> bytes;
    std::vector<char *> argv;
    for (const QString &argument : arguments)
        bytes.push_back(argument.toUtf8());
    for (QByteArray &argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    QCOMPARE(isAutoStartArgument(int(arguments.size()), argv.data()), autoStart);
}

void TestGuiStartup::windowAtStart_data()
{
    QTest::addColumn<bool>("autoStart");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("minimized");
    QTest::newRow("normal start with a tray") << false << true << int(StartupWindowMode::Shown) << true << false;
    QTest::newRow("normal start without a tray") << false << false << int(StartupWindowMode::Shown) << true << false;
    QTest::newRow("at login with a tray") << true << true << int(StartupWindowMode::HiddenInTray) << false << false;
    QTest::newRow("at login without a tray") << true << false << int(StartupWindowMode::Minimized) << true << true;
}

void TestGuiStartup::windowAtStart()
{
    QFETCH(bool, autoStart);
    QFETCH(bool, trayAvailable);
    QFETCH(int, mode);
    QFETCH(bool, visible);
    QFETCH(bool, minimized);
    QCOMPARE(int(startupWindowMode(autoStart, trayAvailable)), mode);

    auto window = WorkspaceTest::makeMainWindow(false);
    SplashScreen splash;
    if (!autoStart)
        splash.show();
    presentMainWindow(*window, autoStart ? nullptr : &splash, StartupWindowMode(mode));
    QCOMPARE(window->isVisible(), visible);
    QCOMPARE(window->isMinimized(), minimized);
    QVERIFY(!splash.isVisible());

    // Asked by a second start, the window comes back whatever state it was left in.
    bringMainWindowBack(*window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
}

void TestGuiStartup::windowComesBackThroughTheTray_data()
{
    QTest::addColumn<bool>("trayAvailable");
    QTest::newRow("hidden at login") << true;
    QTest::newRow("minimised at login") << false;
}

void TestGuiStartup::windowComesBackThroughTheTray()
{
    QFETCH(bool, trayAvailable);
    auto window = WorkspaceTest::makeMainWindow(false);
    presentMainWindow(*window, nullptr, startupWindowMode(true, trayAvailable));
    QVERIFY(!window->isVisible() || window->isMinimized());

    // As the start-up sets it up: the tray's poll of the second-start flag.
    SystemTrayIcon tray(window.get(), nullptr);
    tray.setShowWindowFunction([&window]() { bringMainWindowBack(*window); });
    tray.setLaunchPollInterval(10);
    QSettings().setValue(SystemTrayIcon::SINGLE_INSTANCE_LAUNCHED_KEY, true);
    QTRY_VERIFY(window->isVisible() && !window->isMinimized());
    QTRY_VERIFY(!QSettings().value(SystemTrayIcon::SINGLE_INSTANCE_LAUNCHED_KEY, true).toBool());
}

void TestGuiStartup::updaterFeedAddressIsNeverLogged_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("updates on") << true;
    QTest::newRow("updates off") << false;
}

void TestGuiStartup::updaterFeedAddressIsNeverLogged()
{
    QFETCH(bool, enabled);
    PreferencesData::get()->setUpdateEnabled(enabled, false);
    const UpdateFeed::Fields fields = UpdateFeed::currentFields(PreferencesData::get()->updateChannel());
    const QString expectedUrl = UpdateFeed::feedUrl(UpdateFeed::baseUrl(), UpdateFeed::key(fields));

    LogCapture log;
    std::unique_ptr<QtUpdater> updater(configUpdater());
    QCOMPARE(updater != nullptr, enabled);
    if (updater)
        QCOMPARE(updater->feedUrl(), expectedUrl);

    const QString all = log.messages().isEmpty() ? QString() : [&log]() {
        QString text;
        for (const auto &message : log.messages())
            text += message.second + QLatin1Char('\n');
        return text;
    }();
    QVERIFY2(all.contains(QStringLiteral("Update feed URL: ") + UpdateFeed::baseUrl() + QStringLiteral("/appcast/")),
             qPrintable(all));
    QVERIFY2(!all.contains(QString::fromLatin1(UpdateFeed::encodedKey(UpdateFeed::key(fields)))), qPrintable(all));
    QVERIFY2(!all.contains(fields.appUuid), qPrintable(all));
    QCOMPARE(all.contains(QStringLiteral("Auto-update is disabled on linux")), !enabled);
    QCOMPARE(all.contains(QStringLiteral("Checking for updates...")), enabled);
    PreferencesData::get()->setUpdateEnabled(true, false);
}

void TestGuiStartup::instanceChannelCarriesTheShowRequest()
{
    // Nobody listens: the second start learns it at once.
    QVERIFY(!SingleInstanceChannel::requestShowWindow(200));

    SingleInstanceChannel channel;
    QVERIFY(channel.listen());
    QVERIFY(QFileInfo::exists(SingleInstanceChannel::serverName()));
    QVERIFY(SingleInstanceChannel::serverName().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)));
    QSignalSpy shown(&channel, &SingleInstanceChannel::showWindowRequested);
    QVERIFY(SingleInstanceChannel::requestShowWindow(1000));
    QTRY_COMPARE(shown.count(), 1);

    // Anything else is ignored.
    LogCapture log;
    QLocalSocket stranger;
    stranger.connectToServer(SingleInstanceChannel::serverName());
    QVERIFY(stranger.waitForConnected(1000));
    stranger.write("open /etc/passwd\n");
    stranger.write(QByteArray(200, 'x'));
    QVERIFY(stranger.waitForBytesWritten(1000));
    QTRY_VERIFY(!log.texts(QtWarningMsg).filter(QStringLiteral("SingleInstanceChannel - unknown request")).isEmpty());
    QTRY_VERIFY(stranger.state() == QLocalSocket::UnconnectedState);
    QCOMPARE(shown.count(), 1);

    // A socket left by a run that ended is taken over.
    SingleInstanceChannel next;
    QVERIFY(next.listen());
}

void TestGuiStartup::stopRequestedWhileStartingEndsTheProgram()
{
    for (const char *tool : {"Xvfb", "xauth", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (bash scripts/install-deps.sh)").arg(tool)));
    }
    // SIGTERM the moment the window is mapped: the program may still be in
    // its start-up (the splash waits for the window), before its event loop
    // runs. Each of the runs must end by itself, cleanly. A program that
    // missed the request would run on for ever: the bound only ends the
    // wait, and is far above what the slowest build on a busy machine needs.
    // A sanitizer build starts several times slower: fewer runs there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const int runs = 6;
#else
    const int runs = 20;
#endif
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("startup-stop"));
    const QString out = WidgetGrab::folder(QStringLiteral("guistartup/stop"));
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QProcess run;
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/gui-stop-at-start.sh"),
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), out, QString::number(runs),
                              QStringLiteral("30000")});
    QVERIFY(run.waitForFinished(280000));
    const QString report = QString::fromUtf8(run.readAll());
    QVERIFY2(run.exitCode() == 0, qPrintable(report));
    QStringList expected;
    for (int i = 1; i <= runs; ++i)
        expected << QStringLiteral("run=%1 exit=0").arg(i);
    QStringList seen;
    for (const QString &line : report.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("run=")))
            seen << line.trimmed();
    }
    QVERIFY2(seen == expected, qPrintable(report));
    // Each run heard the request (none was ended by the signal's default action).
    for (int i = 1; i <= runs; ++i) {
        const QString log = readGuiStartupFile(out + QStringLiteral("/run-%1.log").arg(i));
        QVERIFY2(log.contains(QStringLiteral("guiMain - quitting on signal 15")), qPrintable(log.right(2000)));
    }
}

void TestGuiStartup::realProgram_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("a second start hands over") << "handover";
    QTest::newRow("a stale lock starts at once") << "stalelock";
    QTest::newRow("at login without a tray") << "autostart";
}

void TestGuiStartup::realProgram()
{
    QFETCH(QString, mode);
    for (const char *tool : {"Xvfb", "xauth", "xdotool", "import", "xprop", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (bash scripts/install-deps.sh)").arg(tool)));
    }
    const QString home = TestEnvironment::makeTempDir(QStringLiteral("startup-") + mode);
    const QString runtime = home + QStringLiteral("/run");
    const QString out = WidgetGrab::folder(QStringLiteral("guistartup/") + mode);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Debug lines on, so that the waits of the instance check show in the log.
    QVERIFY(writeGuiStartupFile(home + QStringLiteral("/.config/Quillory/Quillory.ini"),
                                "[General]\ndebugEnabled=true\n"));

    qint64 deadPid = 0;
    if (mode == QLatin1String("stalelock")) {
        // A lock and a recorded id of a process that has ended.
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForStarted());
        deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QVERIFY(writeGuiStartupFile(home + QStringLiteral("/.local/share/Quillory/Quillory/instance.lock"),
                                    QByteArray::number(deadPid) + "\nquillory\n"
                                        + QSysInfo::machineHostName().toUtf8() + "\n"));
        QVERIFY(writeGuiStartupFile(home + QStringLiteral("/.config/Quillory/Quillory.conf"),
                                    "[General]\ncurrPid=" + QByteArray::number(deadPid) + "\n"));
    }

    QProcess run;
    VirtualDisplayRun::start(run, home,
                             {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/gui-startup.sh"), mode,
                              QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), out},
                             runtime);
    QVERIFY(run.waitForFinished(90000));
    const QString report = QString::fromUtf8(run.readAll());
    const QString firstLog = readGuiStartupFile(out + QStringLiteral("/first.log"));
    const QString fault = guiStartupFault(firstLog);
    const QString context = (fault.isEmpty() ? QString() : QStringLiteral("first program: ") + fault + QLatin1Char('\n'))
                            + report + QStringLiteral("\n--- first.log (end) ---\n") + firstLog.right(3000);
    QVERIFY2(run.exitCode() == 0, qPrintable(context));
    QVERIFY2(guiStartupReportValues(report, QStringLiteral("first_exit")) == QStringList{"0"}, qPrintable(context));
    QVERIFY2(!firstLog.contains(QStringLiteral("is already running, quit now")), qPrintable(context));
    // The update feed's key (installation id) never reaches the log.
    QVERIFY2(firstLog.contains(QStringLiteral("Update feed URL: ")), qPrintable(context));
    QCOMPARE(firstLog.count(QStringLiteral("/appcast/")), firstLog.count(QStringLiteral("/appcast/<key withheld>")));
    const QString installationId =
        QSettings(home + QStringLiteral("/.config/Quillory/Quillory.conf"), QSettings::IniFormat)
            .value(QStringLiteral("app_uuid"))
            .toString();
    QVERIFY(!installationId.isEmpty());
    QVERIFY2(!firstLog.contains(installationId), qPrintable(installationId));

    const QStringList seen = guiStartupReportValues(report, QStringLiteral("seen_window"));
    const QStringList before = guiStartupMainWindow(guiStartupReportValues(report, QStringLiteral("before_window")));
    QVERIFY2(before.size() == 5, qPrintable(context));
    // The default size, 1224 x 650 on this screen; the window grows by what
    // its contents need at the least (the bottom bar takes 35 px).
    const QStringList size = before.at(2).split(QLatin1Char('x'));
    QVERIFY2(size.size() == 2, qPrintable(before.at(2)));
    QCOMPARE(size.at(0), QStringLiteral("1224"));
    QVERIFY2(size.at(1).toInt() >= 650 && size.at(1).toInt() <= 700, qPrintable(before.at(2)));

    if (mode == QLatin1String("handover")) {
        // The first start, at login with no tray, left its window minimised.
        QCOMPARE(before.at(4), QStringLiteral("yes"));
        // The second one asked it to come back, waited for it to end, and left.
        const QString secondLog = readGuiStartupFile(out + QStringLiteral("/second.log"));
        QVERIFY2(guiStartupReportValues(report, QStringLiteral("second_exit")) == QStringList{"0"},
                 qPrintable(report + secondLog));
        QVERIFY2(secondLog.contains(QStringLiteral("[W] A Quillory instance is already running, quit now.")),
                 qPrintable(secondLog));
        QCOMPARE(secondLog.count(QStringLiteral(" app is already running, check=")), 5);
        QVERIFY2(!secondLog.contains(QStringLiteral("MainWindow::MainWindow")), qPrintable(secondLog));
        QVERIFY2(firstLog.contains(QStringLiteral("SingleInstanceChannel - a second start asks to show the window")),
                 qPrintable(context));
        const QStringList after = guiStartupMainWindow(guiStartupReportValues(report, QStringLiteral("after_window")));
        QVERIFY2(after.size() == 5, qPrintable(context));
        QCOMPARE(after.at(3), QStringLiteral("yes"));
        QCOMPARE(after.at(4), QStringLiteral("no"));
        // Answered: the flag for the tray's poll is down again.
        QSettings settings(home + QStringLiteral("/.config/Quillory/Quillory.conf"), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("s_i_launched"), true).toBool(), false);
        const QImage picture(out + QStringLiteral("/after-handover.png"));
        QCOMPARE(picture.size(), QSize(1440, 900));
        const QRect window = MainWindow::centeredGeometry(QRect(0, 0, 1440, 900));
        QVERIFY(picture.pixelColor(window.center()) != QColor(Qt::black));
    } else if (mode == QLatin1String("stalelock")) {
        // The lock of the ended process was taken over without any wait.
        QVERIFY2(firstLog.contains(QStringLiteral("Got currPid: %1").arg(deadPid)), qPrintable(context));
        QVERIFY2(firstLog.contains(QStringLiteral("Set currPid: ")), qPrintable(context));
        QVERIFY2(!firstLog.contains(QStringLiteral("app is already running, check=")), qPrintable(context));
        QCOMPARE(before.at(3), QStringLiteral("yes"));
        QCOMPARE(before.at(4), QStringLiteral("no"));
        QVERIFY(!QImage(out + QStringLiteral("/start-window.png")).isNull());
        // The splash (untitled, so named after the application) was made for
        // this start; it may have come and gone between two looks.
        QVERIFY2(!seen.filter(QStringLiteral("|Quillory|600x320|")).isEmpty(), qPrintable(context));
    } else {
        // At login: no splash ever, and the window minimised as there is no tray.
        QVERIFY2(seen.filter(QStringLiteral("|600x320|")).isEmpty(), qPrintable(context));
        QVERIFY2(!firstLog.contains(QStringLiteral("SplashScreen")), qPrintable(context));
        QVERIFY2(firstLog.contains(QStringLiteral("without a tray, the window starts minimised")), qPrintable(context));
        // The last projects and documents are still loaded.
        QVERIFY2(firstLog.contains(QStringLiteral("MainWindow::onOpenProjectsLoaded - openProjects: ")), qPrintable(context));
        QVERIFY2(firstLog.contains(QStringLiteral("MainWindow::onOpenFilesLoaded - openFiles: ")), qPrintable(context));
        QCOMPARE(before.at(4), QStringLiteral("yes"));
    }
}

QUILLORY_TEST_MAIN_GUI(TestGuiStartup)
#include "tst_guistartup.moc"
