#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// Software update. No update framework exists on this platform: checks are
// accepted and do nothing (said once in the log); the last check time is
// invalid. Installed packages are updated by the system's package manager.
class QtUpdater : public QObject
{
    Q_OBJECT
public:
    QtUpdater(QObject *parent, const QString &appVersion, const QString &feedUrl);

    void checkForUpdatesWithUI();
    void checkForUpdatesInBackground();
    void setUpdateCheckInterval(int seconds);
    QDateTime lastCheckTime();

    QString feedUrl() const { return m_feedUrl; }
    int updateCheckInterval() const { return m_checkInterval; }

signals:
    void checkingUpdatesStarted(bool withUI);
    void checkingUpdatesError(const QString &error);
    void checkingUpdatesSuccess(const QString &currVersion, const QString &latestVersion, const QString &downloadUrl);

private:
    void logUnavailableOnce();

    QString m_feedUrl;
    int m_checkInterval = 0;
    bool m_loggedUnavailable = false;
};

// Prepares the native application environment on platforms that need it; on
// this one there is nothing to prepare.
class CocoaInitializer
{
public:
    CocoaInitializer() = default;
    ~CocoaInitializer() = default;
};
