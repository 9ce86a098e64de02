/*
 * Accepts update requests and settings without contacting the feed. The check methods and the
 * interval setter all end in one shared log call, which a flag limits to a single message per
 * object.
 */
#include "QtUpdater.h"

#include "utils/QtLog.h"

QtUpdater::QtUpdater(QObject *parent, const QString &appVersion, const QString &feedUrl)
    : QObject(parent)
    , m_feedUrl(feedUrl)
{
    Q_UNUSED(appVersion)
}

void QtUpdater::logUnavailableOnce()
{
    if (m_loggedUnavailable)
        return;
    m_loggedUnavailable = true;
    QtLog::info() << "QtUpdater - software update is not available on this platform, checks do nothing";
}

void QtUpdater::checkForUpdatesWithUI()
{
    logUnavailableOnce();
}

void QtUpdater::checkForUpdatesInBackground()
{
    logUnavailableOnce();
}

void QtUpdater::setUpdateCheckInterval(int seconds)
{
    // Kept for updateCheckInterval() to return; no timer is started.
    m_checkInterval = seconds;
    logUnavailableOnce();
}

QDateTime QtUpdater::lastCheckTime()
{
    // A default QDateTime is invalid, so callers must test isValid(); its text in the log is
    // empty.
    const QDateTime lastCheck;
    QtLog::debug() << "QtUpdater::lastCheckTime - lastCheck: " << lastCheck.toString(Qt::ISODateWithMs);
    return lastCheck;
}
