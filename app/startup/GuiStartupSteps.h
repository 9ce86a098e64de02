#pragma once

#include <QString>

class MainWindow;
class QSplashScreen;
class QtUpdater;

// Steps of the graphical start-up that are more than one call.

// True for a start at login: at least two arguments, the first exactly "--auto-start".
bool isAutoStartArgument(int argc, char *argv[]);

// The updater of the update feed with the update preferences; null when
// updates are switched off by preference or by the INI flag.
QtUpdater *configUpdater();
void cleanupUpdater(QtUpdater *updater);
// Keeps the platform from adding its own window entries to the View menu.
void configMenuForMac();

// How the start-up leaves the main window: shown and centred; hidden in the
// tray for a start at login; minimised for a start at login where there is no
// tray to bring it back from.
enum class StartupWindowMode {
    Shown,
    HiddenInTray,
    Minimized,
};
StartupWindowMode startupWindowMode(bool autoStart, bool trayAvailable);
// Closes the splash (when there is one) and leaves the window as the mode says.
void presentMainWindow(MainWindow &window, QSplashScreen *splash, StartupWindowMode mode);
// The window to the front, as asked by a second start: shown, centred, not
// minimised, raised and active.
void bringMainWindowBack(MainWindow &window);
