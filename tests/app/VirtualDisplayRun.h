#pragma once

#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"
#include "support/PrivateSessionBus.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <functional>

#include <signal.h>
#include <sys/types.h>

// Starts a script on a virtual X display of its own (data/virtual-display.sh,
// a 1440×900 screen), for the tests that run the real program: its own home
// and XDG folders (and runtime folder when given), a session bus of its own
// where no service answers (no keyring, file manager or tray: the program
// behaves as on a desktop without them, whatever the machine has), the X11
// platform, output and errors merged. The bus ends with `run`.
namespace VirtualDisplayRun {

inline void start(QProcess &run, const QString &home, const QStringList &scriptAndArguments,
                  const QString &runtimeDir = QString())
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    if (!runtimeDir.isEmpty())
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    auto *bus = new PrivateSessionBus(&run);
    bus->start();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // In a process group of its own: a test that ends early (a failed check,
    // its time-out) takes the server, the script and the program with it
    // instead of leaving them running for the tests after it.
    run.start(QStringLiteral("setsid"),
              QStringList{QStringLiteral("bash"), QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/app/data/virtual-display.sh"),
                          QStringLiteral("bash")}
                  + scriptAndArguments);
    if (!run.waitForStarted())
        return;
    const pid_t group = static_cast<pid_t>(run.processId());
    QObject::connect(&run, &QObject::destroyed, [group]() { ::kill(-group, SIGKILL); });
}

// Runs work with this process's data and settings folders pointed at the
// program's home, outside the test mode: the settings and the application
// database made there are those the started program finds.
inline void inProgramHome(const QString &home, const std::function<void()> &work)
{
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    const QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    QStandardPaths::setTestModeEnabled(false);
    work();
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_DATA_HOME", savedDataHome);
    qputenv("XDG_CONFIG_HOME", savedConfigHome);
}

// Prepares the program's home so that its start opens the project (named
// projectName) and restores the document as its current tab, with no look
// for updates.
inline void restoreAtStart(const QString &home, const QString &project, const QString &projectName,
                           const QString &document)
{
    inProgramHome(home, [&] {
        QSettings ini(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quillory"),
                      QStringLiteral("Quillory"));
        ini.setValue(QStringLiteral("updateDisabled"), true);
        ini.sync();
        AppConfigDatabase database(AppConfigDatabase::DB_NAME);
        Project record(project);
        record.setName(projectName);
        record.setOpened(true);
        record.setRecent(true);
        database.projectDao.insert(record);
        ProjectFile file(document);
        file.setName(QFileInfo(document).fileName());
        file.setOpened(true);
        file.setRecent(true);
        file.setEditing(true);
        database.projectFileDao.insert(file);
    });
}

} // namespace VirtualDisplayRun
