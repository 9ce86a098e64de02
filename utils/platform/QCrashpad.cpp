/*
 * Collects the annotations for crash reports and makes sure the database folder exists, then
 * returns false because no handler runs. The annotations stay readable after that call; the upload
 * switch keeps no value and reads as off.
 */
#include "QCrashpad.h"

#include "utils/QtLog.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {
const char *SUBMISSION_TOKEN_KEY = "crash.submissionToken";
}

QCrashpad::QCrashpad(QObject *parent)
    : QObject(parent)
{
}

QString QCrashpad::databasePath() const
{
    // Qt builds this location from the organization and application names, so they must be set
    // before the path is asked for.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("crash_db"));
}

bool QCrashpad::startCrashHandler(const QString &url, const QMap<QString, QString> &annotations)
{
    const QString dbPath = databasePath();
    if (!QDir(dbPath).exists()) {
        QDir().mkpath(dbPath);
        QtLog::debug() << "Created directory: " << QDir(dbPath).absolutePath();
    }

    // The submission token is a setting of the installation, never built in.
    QSettings settings;
    // Cleared first, so a second start does not carry over entries from the one before.
    m_annotations.clear();
    m_annotations.insert(QStringLiteral("token"), settings.value(QLatin1String(SUBMISSION_TOKEN_KEY)).toString());
    m_annotations.insert(QStringLiteral("format"), QStringLiteral("minidump"));
    // The caller's entries go in last, so one named "token" or "format" replaces the value set
    // above.
    for (auto it = annotations.cbegin(); it != annotations.cend(); ++it)
        m_annotations.insert(it.key(), it.value());

    m_databaseOpen = false;
    // Just the host of the address is logged; its path and query stay out of the log.
    QtLog::warning() << "QCrashpad::startCrashHandler - no crash-report handler on this platform, "
                     << "crash reports are off, url=" << QUrl(url).host();
    return false;
}

void QCrashpad::setUploadsEnabled(bool enabled)
{
    Q_UNUSED(enabled)
    // Without a database there is nothing to store the switch in.
}

bool QCrashpad::isUploadsEnabled() const
{
    return false;
}
