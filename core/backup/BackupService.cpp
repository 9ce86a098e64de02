/*
 * Runs backups into the snapshot folder of this process, and restores or deletes snapshots. A
 * backup hands the preferences, projects and documents to a FileTask as one "user_config" file,
 * then copies the appearance, preview style and mind map theme files itself. A restore goes the
 * other way: first the files, then the preferences and database records, then the appearance
 * reload, with signals telling the listeners what to reopen. BackupUtils decides the paths, so the
 * service keeps only its collaborators, the delay and the list of files the last restore left out.
 */
#include "BackupService.h"

#include "core/backup/BackupUtils.h"
#include "core/backup/UserConfig.h"
#include "core/db/AppConfigDatabase.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

const int BackupService::BACKUP_DELAY_MS = 100;
// With 60 opened projects in a snapshot, all 60 go into the database but only the first 50 are
// passed on for opening. Documents have no such limit.
const int BackupService::MAX_OPENED_PROJECTS = 50;

// The preferences given here are the ones saved and restored. The backup folder does not follow
// them: BackupUtils reads it from PreferencesData::get().
BackupService::BackupService(PreferencesData *prefs, QObject *parent)
    : QObject(parent)
    , m_prefs(prefs ? prefs : PreferencesData::get())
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

void BackupService::setFileTask(FileTask *fileTask)
{
    // Connecting the same task twice would deliver each finished write twice, and so emit
    // backupFinished once too often.
    if (m_fileTask == fileTask)
        return;
    // A write still running in the old task is no longer reported here once it ends.
    if (m_fileTask)
        disconnect(m_fileTask, nullptr, this, nullptr);
    m_fileTask = fileTask;
    if (m_fileTask)
        connect(m_fileTask, &FileTask::byteArrayToFileWrittenSafely, this,
                &BackupService::onByteArrayToFileWrittenSafely);
}

void BackupService::setDatabase(AppConfigDatabase *database)
{
    m_database = database;
}

AppConfigDatabase *BackupService::database() const
{
    return m_database ? m_database : AppConfigDatabase::instance();
}

FileTask *BackupService::fileTask()
{
    // Goes through setFileTask so that the new task is connected as well. The service is its
    // parent and deletes it.
    if (!m_fileTask)
        setFileTask(new FileTask(this));
    return m_fileTask;
}

QStringList BackupService::copyFilesKeepingPaths(const QString &sourceDir, const QStringList &suffixes,
                                                 const QString &targetDir)
{
    QStringList notCopied;
    const QDir source(sourceDir);
    const QDir target(targetDir);
    for (const QString &sourcePath : BackupUtils::filesBelow(sourceDir, suffixes)) {
        // For example, "/a/x/dark.json" below source "/a" goes to "/b/x/dark.json" for target
        // "/b".
        const QString targetPath = target.absoluteFilePath(source.relativeFilePath(sourcePath));
        // QFile::copy does not make missing folders. If this fails, the copy fails too and the
        // file is reported as not copied.
        QDir().mkpath(QFileInfo(targetPath).absolutePath());
        // QFile::copy never replaces an existing file.
        if (QFile::copy(sourcePath, targetPath)) {
            QtLog::debug() << "Copied file: " << sourcePath << " => " << targetPath;
        } else {
            QtLog::warning() << "Failed to copy file: " << sourcePath << " => " << targetPath;
            notCopied.append(sourcePath);
        }
    }
    return notCopied;
}

void BackupService::requestBackup()
{
    // Every request gets a run of its own, even within the delay of another:
    // each caller hears its own backupFinished.
    QTimer::singleShot(m_backupDelayMs, this, &BackupService::backup);
}

void BackupService::backup()
{
    // The folder is tried once for each choice, but the signal is sent on every run while the
    // folder counts as unwritable.
    const QString unwritable = BackupUtils::unwritableChosenRoot();
    if (!unwritable.isEmpty())
        emit backupFolderNotWritable(unwritable, BackupUtils::backupRoot().absolutePath());
    doBackupUserConfig();
    doBackupAppearance();
    doBackupPreviewStyle();
    doBackupMindMapTheme();
    // The copies are done at this point, but the "user_config" write may still be running; its end
    // is reported by onByteArrayToFileWrittenSafely.
    emit backupFinished();
}

void BackupService::doBackupUserConfig()
{
    AppConfigDatabase *db = database();
    UserConfig config;
    config.setPreferences(m_prefs->toJsonObject());
    config.setProjects(db->projectDao.loadList(0));
    config.setProjectFiles(db->projectFileDao.loadList(0));
    // The data is turned into bytes before the task gets it, so changes made while the write runs
    // do not reach this backup.
    fileTask()->writeByteArrayToFileSafely(BackupUtils::userConfigBackupPath(), config.toBinaryData());
}

void BackupService::doBackupAppearance()
{
    // All backups of one run share a folder, and the copy never replaces a file. Without this
    // cleaning, a second backup would keep the first one's versions, and files the user has since
    // deleted would stay in the snapshot.
    BackupUtils::cleanAppearanceBackupDir();
    copyFilesKeepingPaths(PathUtils::customAppearanceDir(), BackupUtils::APPEARANCE_BACKUP_SUFFIXES,
                          BackupUtils::appearanceBackupDir());
}

void BackupService::doBackupPreviewStyle()
{
    // Removes .html files too, although only .css files are copied afterwards.
    BackupUtils::cleanPreviewStyleBackupDir();
    copyFilesKeepingPaths(PathUtils::previewStyleDir(), BackupUtils::PREVIEW_STYLE_BACKUP_SUFFIXES,
                          BackupUtils::previewStyleBackupDir());
}

void BackupService::doBackupMindMapTheme()
{
    BackupUtils::cleanMindMapThemeBackupDir();
    copyFilesKeepingPaths(PathUtils::mindMapThemeDir(), BackupUtils::MINDMAP_THEME_SUFFIXES,
                          BackupUtils::mindMapThemeBackupDir());
}

bool BackupService::restoreBackup(const QString &backupDataPath)
{
    QtLog::debug() << "MainWindow::onRestoreBackupRequested...";
    // Cleaning drops a trailing slash; with one, fileName() would be empty and a good snapshot
    // folder would be refused.
    const QFileInfo snapshot(QDir::cleanPath(backupDataPath));
    // Only a real snapshot folder: the caller then makes its parent the backup
    // root, and a root is where old snapshots get trimmed.
    if (backupDataPath.isEmpty() || snapshot.isSymLink() || !snapshot.isDir()
        || !BackupUtils::isSnapshotName(snapshot.fileName())) {
        QtLog::warning() << "BackupService::restoreBackup - not a backup folder: backupDataPath=" << backupDataPath;
        return false;
    }
    const QString snapshotPath = snapshot.absoluteFilePath();

    // Cleared only once the path is accepted, so a refused restore leaves the list of the previous
    // one in place.
    m_filesNotRestored.clear();
    m_filesNotRestored << copyFilesKeepingPaths(BackupUtils::appearanceBackupDir(snapshotPath, true),
                                                BackupUtils::APPEARANCE_RESTORE_SUFFIXES,
                                                PathUtils::customAppearanceDir());
    m_filesNotRestored << copyFilesKeepingPaths(BackupUtils::previewStyleBackupDir(snapshotPath, true),
                                                BackupUtils::PREVIEW_STYLE_BACKUP_SUFFIXES,
                                                PathUtils::previewStyleDir());
    m_filesNotRestored << copyFilesKeepingPaths(BackupUtils::mindMapThemeBackupDir(snapshotPath, true),
                                                BackupUtils::MINDMAP_THEME_SUFFIXES, PathUtils::mindMapThemeDir());

    restoreUserConfig(snapshotPath);

    // Must follow both the file copies and the preferences, since the reload has to see the
    // restored state of each.
    if (m_reloadAppearance)
        m_reloadAppearance();
    if (!m_filesNotRestored.isEmpty())
        emit backupFilesNotRestored(m_filesNotRestored);
    // The parent of the snapshot: for "/b/20240102_03_04_05_678" this sends "/b".
    emit restoreBackupFinished(snapshot.absolutePath());
    return true;
}

bool BackupService::deleteBackup(const QString &backupDataPath)
{
    const QString rootPath = BackupUtils::backupRoot().absolutePath();
    bool removed = false;
    // The removal below takes the whole folder tree, so the path must first prove to be a snapshot
    // lying directly in the current backup root.
    if (!BackupUtils::isSnapshotFolderIn(rootPath, backupDataPath)) {
        QtLog::warning() << "BackupService::deleteBackup - not a backup folder of the backup root: backupDataPath="
                         << backupDataPath << ", root=" << rootPath;
    } else if (QDir(backupDataPath).removeRecursively()) {
        removed = true;
        QtLog::debug() << "MainWindow::onDeleteBackupRequested - removed dir: " << backupDataPath;
    } else {
        QtLog::debug() << "MainWindow::onDeleteBackupRequested - failed to remove dir: " << backupDataPath;
    }
    // Sent after a refusal or a failed removal as well; only the return value tells whether the
    // folder is gone.
    emit deleteBackupFinished();
    return removed;
}

void BackupService::onByteArrayToFileWrittenSafely(const QString &filePath, bool success)
{
    // The task may be shared: only writes into this run's snapshot are ours.
    const QString current = BackupUtils::backupRoot().absoluteFilePath(BackupUtils::currentBackupName());
    // The path is built with currentBackupName() because backupCurrent() would create the folder
    // and trim the history as a side effect.
    if (!FileUtils::isParent(current, filePath))
        return;
    if (!success) {
        QtLog::warning() << "BackupService::onByteArrayToFileWrittenSafely - failed to write user config: path="
                         << filePath;
        return;
    }
    emit backupFinished();
}

void BackupService::restoreUserConfig(const QString &backupDataPath)
{
    const QString path = BackupUtils::userConfigBackupPath(backupDataPath, false);
    UserConfig config;
    if (QFileInfo(path).isFile())
        config.fromBinaryData(FileUtils::readFileToByteArray(path));
    else
        QtLog::debug() << "BackupService::restoreUserConfig - no user config: path=" << path;

    // Every preference the snapshot holds, without change notifications; saved at once.
    m_prefs->fromJsonObject(config.preferences());

    // Records are merged: those in the snapshot are added or updated, and nothing here removes
    // projects or documents that the snapshot does not know.
    AppConfigDatabase *db = database();
    QList<Project> openedProjects;
    for (Project project : config.projects()) {
        if (!project.isValid()) {
            QtLog::warning() << "BackupService::restoreUserConfig - skipped project without path: name="
                             << project.name();
            continue;
        }
        db->projectDao.addOrUpdate(project);
        if (project.opened() && openedProjects.size() < MAX_OPENED_PROJECTS)
            openedProjects.append(project);
    }

    QList<ProjectFile> openedFiles;
    for (ProjectFile file : config.projectFiles()) {
        if (!file.isValid()) {
            QtLog::warning() << "BackupService::restoreUserConfig - skipped document without path: name="
                             << file.name();
            continue;
        }
        db->projectFileDao.addOrUpdate(file);
        if (file.opened())
            openedFiles.append(file);
    }

    // Sent after both loops, so the listeners find all restored records in the database when they
    // start opening projects and documents.
    emit openedProjectsRestored(openedProjects);
    emit openedProjectFilesRestored(openedFiles);
}
