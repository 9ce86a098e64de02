/*
 * Gathers process-wide helpers: unit conversion, the single-instance check, the installation id
 * and the autostart entry. The instance check relies on a lock object that lives as long as the
 * process, and it falls back to the process id kept in QSettings when no lock file can be made.
 * The installation id is refreshed from the machine on the first request and served from QSettings
 * after that. Both use default-constructed QSettings, so the application and organization names
 * must be set before they are called.
 */
#include "AppUtils.h"

#include "MachineUuid.h"
#include "TextResources.h"
#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QUuid>

#include <cmath>
#include <memory>

const QString AppUtils::CURR_PID = QStringLiteral("currPid");
const QString AppUtils::APP_UUID_PLACEHOLDER = QStringLiteral("C41337A1-0EC3-3896-A954-A1F85E849D53");

namespace {
int g_instanceCheckInterval = 500;
// One flag for the whole process, whatever key is asked for: only the first getAppUuid call
// refreshes the stored id from the machine.
bool g_uuidReadThisProcess = false;

// Held for the whole life of the instance that passed the check.
std::unique_ptr<QLockFile> &instanceLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

QString instanceLockPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // QLockFile does not create missing directories, so without this a first start would fail to
    // make the lock and drop to the weaker check by process id.
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("instance.lock"));
}
} // namespace

void AppUtils::logSysInfo(const QString &version)
{
    const QString line(51, QLatin1Char('-'));
    QtLog::info() << line;
    QtLog::info() << QStringLiteral("%1 Version: %2").arg(QCoreApplication::applicationName(), version);
    QtLog::info() << "Application file path: " << QCoreApplication::applicationFilePath();
    QtLog::info() << "Build Abi: " << QSysInfo::buildAbi();
    QtLog::info() << "Build CPU Architecture: " << QSysInfo::buildCpuArchitecture();
    QtLog::info() << "Current OS type: " << QSysInfo::productType();
    QtLog::info() << "Current OS version: " << QSysInfo::productVersion();
    QtLog::info() << "Current OS pretty name: " << QSysInfo::prettyProductName();
    QtLog::info() << "Current CPU Architecture: " << QSysInfo::currentCpuArchitecture();
    QtLog::info() << line;
}

// Rounds up, so a length is never given too few units: 10 mm / 0.35278 is about 28.35 and becomes
// 29. Converting back with pxToMM gives about 10.23 mm, so repeated round trips can grow a length.
int AppUtils::mmToPX(double mm)
{
    return static_cast<int>(std::ceil(mm / MM_PER_POINT));
}

double AppUtils::pxToMM(int px)
{
    return px * MM_PER_POINT;
}

void AppUtils::setInstanceCheckInterval(int msecs)
{
    g_instanceCheckInterval = msecs;
}

bool AppUtils::isProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    // The id may have been reused by another program: compare executables.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // The link target is empty when the process has ended or its entry may not be read; both count
    // as not running.
    if (exe.isEmpty())
        return false;
    const QString own = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // Both paths are made canonical, so a start through a symbolic link still matches the same
    // executable.
    return QFileInfo(exe).canonicalFilePath() == own || exe == own;
}

// Returning false also claims the instance: the lock stays held and the own process id is stored.
// The callback runs before the waiting starts, so it may have been called even when the result is
// false because the other instance quit meanwhile.
bool AppUtils::isAppRunning(const std::function<void()> &callback)
{
    QSettings settings;
    const qint64 storedPid = settings.value(CURR_PID, 0).toLongLong();
    QtLog::info() << "Got currPid: " << storedPid;

    // The lock file makes the check atomic: of two instances starting at the
    // same moment exactly one gets it. A lock left by a dead process, or by a
    // process whose id now belongs to another program, counts as stale.
    auto &lock = instanceLock();
    if (!lock) {
        lock = std::make_unique<QLockFile>(instanceLockPath());
        // Zero turns off expiry by age (QLockFile's default is 30 seconds), so the lock of a
        // long-running instance is not taken over. The check for a dead owner still applies.
        lock->setStaleLockTime(0);
    }
    auto otherRunning = [&]() {
        // isLocked comes first so that a repeated call in the instance that already holds the lock
        // does not try to take it again. tryLock(0) returns at once, which leaves the waiting to
        // the loop below.
        if (lock->isLocked() || lock->tryLock(0))
            return false;
        if (lock->error() == QLockFile::LockFailedError)
            return true;
        // The lock file cannot be made here: fall back to the stored id.
        return isProcessRunning(storedPid) && storedPid != QCoreApplication::applicationPid();
    };

    if (otherRunning()) {
        if (callback)
            callback();
        bool stillRunning = true;
        // Gives an instance that is just shutting down time to finish, for example during a
        // restart. With the default interval, five waits block the calling thread for up to 2.5
        // seconds.
        for (int check = 1; check <= 5 && stillRunning; ++check) {
            QtLog::debug() << QCoreApplication::applicationName() << " app is already running, check=" << check;
            QThread::msleep(static_cast<unsigned long>(g_instanceCheckInterval));
            stillRunning = otherRunning();
        }
        if (stillRunning)
            return true;
    }

    const qint64 ownPid = QCoreApplication::applicationPid();
    // Stored even when the lock was obtained, because a later instance that cannot make the lock
    // file has only this id to go by.
    settings.setValue(CURR_PID, ownPid);
    QtLog::info() << "Set currPid: " << ownPid;
    return false;
}

// The first call prefers the machine's id and overwrites the stored one, so settings copied from
// another machine do not keep that machine's id. Later calls read the setting.
QString AppUtils::getAppUuid(const QString &key)
{
    QString result;
    if (!g_uuidReadThisProcess) {
        result = MachineUuid::get();
        if (!result.isEmpty())
            QSettings().setValue(key, result);
    }
    g_uuidReadThisProcess = true;

    if (result.isEmpty())
        result = QSettings().value(key).toString();

    // Reached when neither source gave an id, or when the placeholder was stored. The random id
    // made here is saved, so a machine without a readable id still gets the same one on later
    // starts.
    if (result.isEmpty() || result == APP_UUID_PLACEHOLDER) {
        result = MachineUuid::get();
        if (result.isEmpty() || result == QLatin1String("00:00:00:00"))
            result = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QSettings().setValue(key, result);
    }
    return result;
}

QString AppUtils::getAppVersionForDisplay(const QString &version, const QString &label, const QString &revision)
{
    // Gives, for instance, "1.2-x86_64 (beta-abc)" for version "1.2", label "beta" and revision
    // "abc".
    return QStringLiteral("%1-%2 (%3-%4)").arg(version, QSysInfo::buildCpuArchitecture(), label, revision);
}

// Escapes for two readings, first as a desktop-entry string and then as a quoted Exec argument. So
// "a$b" gets two backslashes before the "$", one backslash becomes four, and "%" is doubled
// because a single one starts a field code. The enclosing quotes are not added here; the template
// has them.
QString AppUtils::quoteDesktopExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar ch : argument) {
        if (ch == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + ch; // escaped in the quote, then the backslash in the value
        else if (ch == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (ch == QLatin1Char('\n'))
            quoted += QStringLiteral("\\n");
        else
            quoted += ch;
    }
    return quoted;
}

QString AppUtils::startupFilePath(const QString &bundleIdentifier)
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset and an empty variable are treated alike and lead to ~/.config.
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return QDir(configHome).filePath(QStringLiteral("autostart/") + bundleIdentifier + QStringLiteral(".desktop"));
}

void AppUtils::registerStartup(const QString &bundleIdentifier)
{
    const QString executable = QCoreApplication::applicationFilePath();
    QtLog::debug() << "AppUtils::registerStartup - identifier=" << bundleIdentifier
                   << ", executablePath=" << executable;

    const QString path = startupFilePath(bundleIdentifier);
    const QDir agentsDir = QFileInfo(path).dir();
    QtLog::debug() << "agentsDir: " << agentsDir.absolutePath();
    if (!agentsDir.exists()) {
        QDir().mkpath(agentsDir.absolutePath());
        QtLog::debug() << "Created directory: " << agentsDir.absolutePath();
    }
    QtLog::debug() << "Startup file: " << path;

    // All three texts go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a "%2" inside the executable path would be taken for a marker.
    const QString content = TextResources::ubuntuStartupDesktop().arg(
        quoteDesktopExecArgument(executable), quoteDesktopExecArgument(QStringLiteral("--auto-start")),
        QCoreApplication::applicationName());
    QFile file(path);
    // An existing entry is replaced, so registering again updates the path after the program has
    // moved. Failures are only logged; the caller is not told.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        QtLog::critical() << "Error opening file '" << path << "'.";
        return;
    }
    const QByteArray bytes = content.toUtf8();
    // write() may only fill a buffer, so a full disk can first show up in flush().
    if (file.write(bytes) != bytes.size() || !file.flush())
        QtLog::critical() << "AppUtils::registerStartup - failed to write the startup file: " << path << ", error="
                          << file.errorString();
}
