#include "BackupService.h"

#include "core/backup/BackupUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

const int BackupService::BACKUP_DELAY_MS = 100;

BackupService::BackupService(PreferencesData *prefs, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs ? prefs : PreferencesData::get())
    , m_backupDelayMs(BACKUP_DELAY_MS)
{
}

void BackupService::setReloadAppearance(std::function<void()> reloadAppearance)
{
    m_reloadAppearance = std::move(reloadAppearance);
}

void BackupService::setBackupDelay(int delayMs)
{
    m_backupDelayMs = delayMs;
}

int BackupService::copyFilesFlat(const QString &sourceDir, const QStringList &suffixes, const QString &targetDir)
{
    int copied = 0;
    const QDir target(targetDir);
    for (const QString &source : BackupUtils::filesBelow(sourceDir, suffixes)) {
        const QString targetPath = target.absoluteFilePath(QFileInfo(source).fileName());
        // QFile::copy never replaces an existing file.
        if (QFile::copy(source, targetPath)) {
            ++copied;
            QtLog::debug() << "Copied file: " << source << " => " << targetPath;
        } else {
            QtLog::warning() << "Failed to copy file: " << source << " => " << targetPath;
        }
    }
    return copied;
}

void BackupService::requestBackup()
{
    QTimer::singleShot(m_backupDelayMs, this, &BackupService::backup);
}

void BackupService::backup()
{
    BackupUtils::cleanAppearanceBackupDir();
    copyFilesFlat(PathUtils::customAppearanceDir(), BackupUtils::APPEARANCE_BACKUP_SUFFIXES,
                  BackupUtils::appearanceBackupDir());

    BackupUtils::cleanPreviewStyleBackupDir();
    copyFilesFlat(PathUtils::previewStyleDir(), BackupUtils::PREVIEW_STYLE_BACKUP_SUFFIXES,
                  BackupUtils::previewStyleBackupDir());

    BackupUtils::cleanMindMapThemeBackupDir();
    copyFilesFlat(PathUtils::mindMapThemeDir(), BackupUtils::MINDMAP_THEME_SUFFIXES,
                  BackupUtils::mindMapThemeBackupDir());

    emit backupFinished();
}

bool BackupService::restoreBackup(const QString &backupDataPath)
{
    QtLog::debug() << "MainWindow::onRestoreBackupRequested...";
    const QFileInfo snapshot(QDir::cleanPath(backupDataPath));
    // Only a real snapshot folder: the caller then makes its parent the backup
    // root, and a root is where old snapshots get trimmed.
    if (backupDataPath.isEmpty() || snapshot.isSymLink() || !snapshot.isDir()
        || !BackupUtils::isSnapshotName(snapshot.fileName())) {
        QtLog::warning() << "BackupService::restoreBackup - not a backup folder: backupDataPath=" << backupDataPath;
        return false;
    }
    const QString snapshotPath = snapshot.absoluteFilePath();

    copyFilesFlat(BackupUtils::appearanceBackupDir(snapshotPath, true), BackupUtils::APPEARANCE_RESTORE_SUFFIXES,
                  PathUtils::customAppearanceDir());
    copyFilesFlat(BackupUtils::previewStyleBackupDir(snapshotPath, true),
                  BackupUtils::PREVIEW_STYLE_BACKUP_SUFFIXES, PathUtils::previewStyleDir());
    copyFilesFlat(BackupUtils::mindMapThemeBackupDir(snapshotPath, true), BackupUtils::MINDMAP_THEME_SUFFIXES,
                  PathUtils::mindMapThemeDir());

    if (m_reloadAppearance)
        m_reloadAppearance();
    emit restoreBackupFinished(snapshot.absolutePath());
    return true;
}

bool BackupService::deleteBackup(const QString &backupDataPath)
{
    const QString rootPath = BackupUtils::backupRoot().absolutePath();
    bool removed = false;
    if (!BackupUtils::isSnapshotFolderIn(rootPath, backupDataPath)) {
        QtLog::warning() << "BackupService::deleteBackup - not a backup folder of the backup root: backupDataPath="
                         << backupDataPath << ", root=" << rootPath;
    } else if (QDir(backupDataPath).removeRecursively()) {
        removed = true;
        QtLog::debug() << "MainWindow::onDeleteBackupRequested - removed dir: " << backupDataPath;
    } else {
        QtLog::debug() << "MainWindow::onDeleteBackupRequested - failed to remove dir: " << backupDataPath;
    }
    emit deleteBackupFinished();
    return removed;
}
