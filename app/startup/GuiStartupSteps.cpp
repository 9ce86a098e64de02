/*
 * Carries out the steps guiMain takes around the main window: recognising a start at login,
 * creating the updater, and choosing and applying the window's first state. startupWindowMode only
 * decides; presentMainWindow acts on the result. The updater made by configUpdater is handed to
 * the window and the tray, and is deleted by cleanupUpdater after the event loop ends.
 * bringMainWindowBack answers requests that come while the application runs.
 */
#include "app/startup/GuiStartupSteps.h"

#include "QyVersion.h"
#include "app/mainwindow/MainWindow.h"
#include "app/startup/Startup.h"
#include "core/platform/UpdateFeed.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"
#include "utils/platform/QtUpdater.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QSplashScreen>

#include <cstring>

bool isAutoStartArgument(int argc, char *argv[])
{
    // The count is tested first: with argc 1, argv[1] is null, which strcmp must not be given.
    return argc >= 2 && std::strcmp(argv[1], "--auto-start") == 0;
}

QtUpdater *configUpdater()
{
    PreferencesData *preferences = PreferencesData::get();
    const bool enabled = preferences->updateEnabled();
    const int intervalSecs = preferences->updateIntervalSecs();
    const QString baseUrl = UpdateFeed::baseUrl();
    const QString key = UpdateFeed::key(UpdateFeed::currentFields(preferences->updateChannel()));
    const QString feedUrl = UpdateFeed::feedUrl(baseUrl, key);
    // The key carries the installation id: only the service's address is logged.
    QtLog::debug() << "Update feed URL: " << UpdateFeed::loggableFeedUrl(baseUrl);
    // Either switch alone turns updates off, and users of the result must then accept null.
    if (!enabled || isUpdateDisabled()) {
        QtLog::info() << "Auto-update is disabled on " << UpdateFeed::PLATFORM;
        return nullptr;
    }
    auto *updater = new QtUpdater(QCoreApplication::instance(), QString::fromLatin1(getQyAppVersion()), feedUrl);
    QtLog::info() << "Checking for updates...";
    updater->checkForUpdatesInBackground();
    updater->setUpdateCheckInterval(intervalSecs);
    return updater;
}

void cleanupUpdater(QtUpdater *updater)
{
    // Deleting null does nothing, so the null result of configUpdater can be passed here.
    delete updater;
}

void configMenuForMac()
{
    MacUtils::disableDefaultTabbingFromViewMenu();
    MacUtils::disableDefaultFullScreenFromViewMenu();
}

StartupWindowMode startupWindowMode(bool autoStart, bool trayAvailable)
{
    // The tray counts only at login: (false, false) gives Shown, while (true, false) gives
    // Minimized.
    if (!autoStart)
        return StartupWindowMode::Shown;
    return trayAvailable ? StartupWindowMode::HiddenInTray : StartupWindowMode::Minimized;
}

void presentMainWindow(MainWindow &window, QSplashScreen *splash, StartupWindowMode mode)
{
    switch (mode) {
    case StartupWindowMode::Shown:
        // The splash waits for the window to appear before it closes: the
        // window is shown first.
        window.centerAndShow();
        // Null for a start at login, where guiMain does not show the splash.
        if (splash)
            splash->finish(&window);
        break;
    case StartupWindowMode::HiddenInTray:
        QtLog::info() << "guiMain - started at login, the window waits in the tray";
        MacUtils::hideDockIcon();
        break;
    case StartupWindowMode::Minimized: {
        // Nothing in the tray could bring a hidden window back.
        QtLog::info() << "guiMain - started at login without a tray, the window starts minimised";
        QScreen *screen = QGuiApplication::primaryScreen();
        if (screen)
            window.setGeometry(MainWindow::centeredGeometry(screen->geometry()));
        window.showMinimized();
        break;
    }
    }
}

void bringMainWindowBack(MainWindow &window)
{
    window.centerAndShow();
    // Clears one bit and keeps the others, so a maximised window comes back maximised: Minimized
    // with Maximized is 1 + 2 = 3, clearing leaves 2, and adding Active (8) gives 10.
    if (window.windowState() & Qt::WindowMinimized)
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.raise();
    window.activateWindow();
}
