#include "app/startup/GuiMain.h"

#include "QyVersion.h"
#include "app/editing/thumbnails/ImageThumbnailsPopup.h"
#include "app/mainwindow/MainWindow.h"
#include "app/markdown/MarkdownHighlightingWarmUp.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/richtext/RichTextPanels.h"
#include "app/shell/SoundEffects.h"
#include "app/shell/SplashScreen.h"
#include "app/shell/SystemTrayIcon.h"
#include "app/startup/GuiStartupSteps.h"
#include "app/startup/SingleInstanceChannel.h"
#include "app/startup/StartupNotices.h"
#include "app/startup/StopOnSignal.h"
#include "app/startup/Migration.h"
#include "app/startup/Startup.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/style/CustomProxyStyle.h"
#include "core/account/AccountInfo.h"
#include "core/platform/AppUtils.h"
#include "core/text/SyntaxRepo.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/QtUpdater.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFont>
#include <QIcon>
#include <QSettings>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

namespace {
// The identifier of the entry that starts the application at login.
QString guiBundleIdentifier()
{
    return QSettings().value(QStringLiteral("app/bundleIdentifier"), QStringLiteral("io.quillory.Quillory")).toString();
}

// Qt's own answer to a missing display is to abort; say it plainly instead.
bool guiDisplayMissing()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = platform.isEmpty() || platform.startsWith("xcb");
    return x11 && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
} // namespace

int guiMain(int argc, char *argv[])
{
    if (guiDisplayMissing()) {
        std::fprintf(stderr, "Quillory: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set). "
                             "Without a display, use the publisher mode: quillory --publisher-cli -h\n");
        return 1;
    }
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, false);
    QtLog::debug() << "Available style names: " << QStyleFactory::keys().join(QStringLiteral(", "));
    QApplication::setStyle(new CustomProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))));

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillory"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillory"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(getQyAppVersion()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillory.svg")));
    AccountInfo::setDesktopOpener(&QDesktopServices::openUrl);
    // Told to stop (SIGTERM, or Ctrl+C in a terminal), from here on: the
    // listeners save their state, then the event loop ends as after a quit,
    // or never starts when the request came during the start-up.
    StopOnSignal stopOnSignal;

    migrateOldAppData();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    registerMetaTypes();
    registerDesktopMetaTypes();
    PreferencesData::get()->initTranslator();
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    QApplication::setFont(font);
    AppUtils::registerStartup(guiBundleIdentifier());
    QtLog::init(QCoreApplication::applicationName() + QStringLiteral("Gui.log"), isDebugEnabled());

    // One instance per user: a second start asks the running one to show its
    // window (through the settings flag its tray polls, and at once through
    // the instance channel) and leaves.
    const bool anotherRunning = AppUtils::isAppRunning([]() {
        QSettings().setValue(SystemTrayIcon::SINGLE_INSTANCE_LAUNCHED_KEY, true);
        SingleInstanceChannel::requestShowWindow();
    });
    if (anotherRunning) {
        QtLog::warning() << "A Quillory instance is already running, quit now.";
        return 0;
    }
    SingleInstanceChannel instanceChannel;
    instanceChannel.listen();

    bool autoStart = false;
    if (argc >= 2) {
        QtLog::info() << "argument: " << QString::fromUtf8(argv[1]);
        autoStart = isAutoStartArgument(argc, argv);
    }

    // Progress steps are skipped, not queued, for a start at login.
    SplashScreen splash;
    auto progress = [&splash, autoStart](double value) {
        if (!autoStart)
            splash.setProgress(value);
    };
    auto progressWithMessage = [&splash, autoStart](double value, SplashScreen::MessageIndex message) {
        if (!autoStart)
            splash.setProgress(value, message, QString());
    };
    if (!autoStart)
        splash.show();
    progressWithMessage(0.02, SplashScreen::Initializing);
    SyntaxRepo::get();
    progressWithMessage(0.04, SplashScreen::Initializing);
    initCrashpad();
    progress(0.08);
    logSysInfo();
    progress(0.10);
    configMenuForMac();
    progress(0.12);
    SoundEffects::get();
    progress(0.14);
    CocoaInitializer cocoaInitializer;
    Q_UNUSED(cocoaInitializer)
    QtUpdater *updater = configUpdater();
    progress(0.16);

    registerMarkdownPanels();
    registerRichTextPanels();
    ImageThumbnailsPopup::registerForEditors();
    MainWindow window(updater);
    MainWindow::set(&window);
    SystemTrayIcon trayIcon(&window, updater, &app);
    // Also out of a minimised state, or the tray's entry would seem to do nothing.
    trayIcon.setShowWindowFunction([&window]() { bringMainWindowBack(window); });
    // Where the desktop has no tray, nothing could bring a hidden window
    // back: closing the window quits.
    const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    window.setQuitOnClose(!trayAvailable);
    QObject::connect(&instanceChannel, &SingleInstanceChannel::showWindowRequested, &window, [&window]() {
        bringMainWindowBack(window);
        // Already answered: the tray's poll of the flag has nothing left to do.
        QSettings().setValue(SystemTrayIcon::SINGLE_INSTANCE_LAUNCHED_KEY, false);
    });
    progressWithMessage(0.18, SplashScreen::LoadingProjects);

    BackgroundTask::get()->loadOpenProjects(50);
    progressWithMessage(0.20, SplashScreen::LoadingFiles);
    BackgroundTask::get()->loadOpenFiles();
    presentMainWindow(window, autoStart ? nullptr : &splash,
                      startupWindowMode(autoStart, trayAvailable));
    // Told over the window, once the event loop runs: the window is usable
    // with the defaults that took their place.
    QTimer::singleShot(0, &window, [&window]() { StartupNotices::show(&window); });
    warmUpMarkdownHighlighting();
    AccountInfo::get()->refreshTokens();

    const int result = stopOnSignal.exec();
    cleanupUpdater(updater);
    QObject::disconnect(&instanceChannel, nullptr, &window, nullptr);
    MainWindow::set(nullptr);
    // Going out of scope: the tray icon, the window, the splash, in this order.
    return result;
}
