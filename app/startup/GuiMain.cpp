#include "app/startup/GuiMain.h"

#include "QyVersion.h"
#include "app/mainwindow/MainWindow.h"
#include "app/shell/SignalBus.h"
#include "app/shell/SystemTrayIcon.h"
#include "app/startup/Migration.h"
#include "app/startup/Startup.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/style/CustomProxyStyle.h"
#include "core/markdown/OutlineHeading.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/process/UnixSignalWatcher.h"

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QMap>
#include <QStyleFactory>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
void registerGuiMetaTypes()
{
    registerMetaTypes();
    qRegisterMetaType<std::shared_ptr<OutlineHeading>>("std::shared_ptr<OutlineHeading>");
    qRegisterMetaType<std::shared_ptr<std::vector<std::shared_ptr<OutlineHeading>>>>(
        "std::shared_ptr<std::vector<std::shared_ptr<OutlineHeading>>>");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    qRegisterMetaType<QHash<QString, QString>>("QHash<QString,QString>");
}
} // namespace

namespace {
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

    migrateOldAppData();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    registerGuiMetaTypes();
    PreferencesData::get()->initTranslator();
    QFont font = QGuiApplication::font();
    font.setPixelSize(13);
    QApplication::setFont(font);
    QtLog::init(QCoreApplication::applicationName() + QStringLiteral("Gui.log"), isDebugEnabled());
    initCrashpad();
    logSysInfo();

    MainWindow window(nullptr);
    MainWindow::set(&window);
    // The application lives on in the tray once the window is closed; where
    // the desktop has no tray, closing the window quits.
    SystemTrayIcon trayIcon(&window, nullptr, &app);
    trayIcon.setShowWindowFunction([&window]() { window.centerAndShow(); });
    window.setQuitOnClose(!QSystemTrayIcon::isSystemTrayAvailable());

    // Told to stop (SIGTERM, or Ctrl+C in a terminal): the listeners save
    // their state, then the event loop ends as after a quit.
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::signalReceived, &app, [](int signalNumber) {
        QtLog::info() << "guiMain - quitting on signal " << signalNumber;
        emit SignalBus::get()->beforeAppClosing();
        QCoreApplication::quit();
    });

    BackgroundTask::get()->loadOpenProjects(50);
    BackgroundTask::get()->loadOpenFiles();
    window.centerAndShow();

    const int result = QApplication::exec();
    MainWindow::set(nullptr);
    return result;
}
