/*
 * Starts the updater's own check if there is one, then in either case shows a message box that
 * names the package manager as the source of updates.
 */
#include "app/updates/UpdateCheck.h"

#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/platform/QtUpdater.h"

#include <QCoreApplication>

namespace UpdateCheck {

void checkWithUserInterface(QtUpdater *updater, QWidget *parent)
{
    // A null updater is allowed: it is only logged, and the message box below still appears.
    if (updater) {
        QtLog::info() << "Check for updates with UI...";
        updater->checkForUpdatesWithUI();
    } else {
        QtLog::info() << "No updater initialised.";
    }
    const QString name = QCoreApplication::applicationName();
    ModalCallProvider::get()->information(
        parent, QCoreApplication::translate("UpdateCheck", "Check for Updates"),
        QCoreApplication::translate("UpdateCheck",
                                    "On Linux, %1 is updated by the system's package manager: install its "
                                    "updates with it, as for your other programs.")
            .arg(name));
}

} // namespace UpdateCheck
