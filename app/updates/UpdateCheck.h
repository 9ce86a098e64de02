#pragma once

class QtUpdater;
class QWidget;

// The "Check for Updates..." entries of the menu bar and the tray: the
// updater is asked (it checks nothing on Linux and logs that once), and the
// user is told in a message box that updates come from the system's package
// manager, so that the entry never seems to do nothing.
namespace UpdateCheck {
void checkWithUserInterface(QtUpdater *updater, QWidget *parent);
}
