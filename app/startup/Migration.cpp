/*
 * Brings the database, the user folders and the settings from the old name's locations to the
 * current ones. One decision, taken from the two databases' modification times before anything is
 * copied, governs all three, so they move together or not at all. The default QSettings object
 * takes its location from the organisation and application names, which must therefore be set
 * before migrateOldAppData is called.
 */
#include "Migration.h"

#include "core/files/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {
const QString OLD_NAME = QStringLiteral("QYDesktop");

QString currentAppDataDir()
{
    return QFileInfo(PathUtils::appConfigDbPath(QStringLiteral("appconfig"))).absolutePath();
}

// Keeps the database that is about to be replaced, so a migration never loses data.
void keepDatedCopy(const QString &path)
{
    const QString copy = path + QStringLiteral(".")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")) + QStringLiteral(".bak");
    if (QFile::copy(path, copy))
        QtLog::info() << "migrateOldAppData - kept current database as: " << copy;
    else
        QtLog::warning() << "Failed to copy file: " << path << " => " << copy;
}
} // namespace

QString oldAppDataDir()
{
    QDir base(currentAppDataDir());
    // Two steps up: from /data/A/B the base becomes /data, and the result is
    // /data/QYDesktop/QYDesktop.
    base.cdUp();
    base.cdUp();
    return base.filePath(OLD_NAME + QLatin1Char('/') + OLD_NAME);
}

void migrateOldAppData()
{
    const QString currentDb = PathUtils::appConfigDbPath(QStringLiteral("appconfig"));
    const QString oldDb = QDir(oldAppDataDir()).filePath(QStringLiteral("appconfig"));

    const QFileInfo oldInfo(oldDb);
    const QFileInfo currentInfo(currentDb);
    // Without an old database nothing migrates. A missing current one migrates, as does one older
    // than the old; with equal times the current one stays.
    const bool migrate = oldInfo.exists()
        && (!currentInfo.exists() || currentInfo.lastModified() < oldInfo.lastModified());

    if (migrate) {
        bool copied = false;
        if (currentInfo.exists()) {
            keepDatedCopy(currentDb);
            // QFile::copy and QFile::rename do not overwrite an existing file. The current
            // database therefore has to move aside first, and a leftover from an interrupted run
            // is removed before that. If the copy fails, the file set aside gets its name back.
            const QString aside = currentDb + QStringLiteral(".migrating");
            QFile::remove(aside);
            if (QFile::rename(currentDb, aside)) {
                copied = QFile::copy(oldDb, currentDb);
                if (copied)
                    QFile::remove(aside);
                else
                    QFile::rename(aside, currentDb);
            }
        } else {
            copied = QFile::copy(oldDb, currentDb);
        }
        if (!copied)
            QtLog::warning() << "Failed to copy file: " << oldDb << " => " << currentDb;
    }

    // Done at each call, whether or not data migrates; a folder of that name is left alone.
    const QString legacy = PathUtils::appConfigDbPath(QStringLiteral("cache"));
    const QFileInfo legacyInfo(legacy);
    if (legacyInfo.exists() && legacyInfo.isFile() && !QFile::remove(legacy))
        QtLog::warning() << "Failed to remove legency db file: " << legacy;

    if (migrate) {
        const QStringList folders{PathUtils::customAppearanceDir(), PathUtils::previewStyleDir(),
                                  PathUtils::mindMapThemeDir()};
        for (const QString &current : folders) {
            const QString old = QDir(oldAppDataDir()).filePath(QFileInfo(current).fileName());
            if (!QFileInfo(old).isDir())
                continue;
            if (!FileUtils::copyDirRecursively(old, current, true))
                QtLog::warning() << "Failed to copy folder: " << old << " => " << current;
        }
    }

    QSettings settings;
    QSettings oldSettings(OLD_NAME, OLD_NAME);
    QtLog::debug() << "settingsFileName=" << settings.fileName() << ", oldSettingsFileName=" << oldSettings.fileName();
    if (migrate) {
        const QStringList keys = oldSettings.allKeys();
        // Old values replace current ones under the same key, and keys found only in the current
        // settings stay.
        for (const QString &key : keys)
            settings.setValue(key, oldSettings.value(key));
        settings.sync();
    }
}
