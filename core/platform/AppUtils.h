#pragma once

#include <QString>

#include <functional>

// Facts about the machine and the running process.
class AppUtils
{
public:
    static const QString CURR_PID;
    static const QString APP_UUID_PLACEHOLDER;
    static constexpr double MM_PER_POINT = 0.35277777777777775;

    static void logSysInfo(const QString &version);
    static int mmToPX(double mm);
    static double pxToMM(int px);

    // The single-instance check of the graphical mode. True when another
    // instance of this program runs; the callback is called once in that case.
    static bool isAppRunning(const std::function<void()> &callback);
    // True when the process with this id runs this program's executable.
    static bool isProcessRunning(qint64 pid);
    // Wait between two tests of a running instance (500 ms; tests shorten it).
    static void setInstanceCheckInterval(int msecs);

    static QString getAppUuid(const QString &key);
    static QString getAppVersionForDisplay(const QString &version, const QString &label, const QString &revision);

    // Start at login: writes an autostart desktop entry for this executable
    // with "--auto-start".
    static void registerStartup(const QString &bundleIdentifier);
    static QString startupFilePath(const QString &bundleIdentifier);
    // Quotes one Exec argument of a desktop entry.
    static QString quoteDesktopExecArgument(const QString &argument);

    AppUtils() = delete;
};
