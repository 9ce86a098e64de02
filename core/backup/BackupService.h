#pragma once

#include "core/db/Project.h"
#include "core/db/ProjectFile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class AppConfigDatabase;
class FileTask;
class PreferencesData;

// Writes, restores and deletes backup snapshots (layout in BackupUtils). The
// main window connects the signal hub's backup requests to the slots here and
// passes the results on; everything runs on the GUI thread except the write of
// "user_config", which goes through a FileTask.
class BackupService : public QObject
{
    Q_OBJECT

public:
    // Delay between a backup request and its run.
    static const int BACKUP_DELAY_MS;
    // A restore reopens at most this many of the opened projects it stores.
    static const int MAX_OPENED_PROJECTS;

    // prefs: the preferences to back up and restore; the application's
    // instance when null.
    explicit BackupService(PreferencesData *prefs = nullptr, QObject *parent = nullptr);

    // Called at the end of a restore so that restored appearance files and a
    // restored appearance preference take effect.
    void setReloadAppearance(std::function<void()> reloadAppearance);
    void setBackupDelay(int delayMs);
    // The task that writes "user_config" (the main window's); without one the
    // service makes its own.
    void setFileTask(FileTask *fileTask);
    // The database whose projects and documents are backed up and restored;
    // the application database when none is set.
    void setDatabase(AppConfigDatabase *database);

    // Copies the files below the source folder whose names end with one of
    // the suffixes into the target folder, each at the same path relative to
    // its folder (so that two files of one name in different sub-folders are
    // both kept), never replacing a file there. Returns the source paths of
    // the files that were not copied.
    static QStringList copyFilesKeepingPaths(const QString &sourceDir, const QStringList &suffixes,
                                             const QString &targetDir);

    // The files the last restore left out: their names were taken in the user
    // folder, or they could not be copied.
    QStringList filesNotRestored() const { return m_filesNotRestored; }

public slots:
    // Runs one complete backup BACKUP_DELAY_MS after each request; requests
    // are not merged, so a burst of requests writes the snapshot once per
    // request.
    void requestBackup();
    // Writes the current snapshot now: the four steps below, then backupFinished.
    void backup();
    void doBackupUserConfig();
    void doBackupAppearance();
    void doBackupPreviewStyle();
    void doBackupMindMapTheme();
    // Restores the snapshot folder; false (and nothing changed) when the path is
    // no snapshot folder. Files whose names are taken in the user folders are
    // left as they are and listed in filesNotRestored().
    bool restoreBackup(const QString &backupDataPath);
    // Removes a snapshot folder of the backup root; refuses any other folder.
    bool deleteBackup(const QString &backupDataPath);

signals:
    // After each run, and again when that run's "user_config" has been written.
    void backupFinished();
    // A run found the backup folder of the preferences unwritable and wrote
    // into the default one.
    void backupFolderNotWritable(const QString &chosenFolder, const QString &usedFolder);
    // During a restore: the opened projects (at most MAX_OPENED_PROJECTS) and
    // the opened documents it stored, to be opened as at start-up.
    void openedProjectsRestored(const QList<Project> &projects);
    void openedProjectFilesRestored(const QList<ProjectFile> &projectFiles);
    // Before restoreBackupFinished, when the restore left files out.
    void backupFilesNotRestored(const QStringList &filePaths);
    void restoreBackupFinished(const QString &backupRootPath);
    void deleteBackupFinished();

private slots:
    void onByteArrayToFileWrittenSafely(const QString &filePath, bool success);

private:
    AppConfigDatabase *database() const;
    FileTask *fileTask();
    void restoreUserConfig(const QString &backupDataPath);

    FileTask *m_fileTask = nullptr;
    AppConfigDatabase *m_database = nullptr;
    PreferencesData *m_prefs;
    std::function<void()> m_reloadAppearance;
    int m_backupDelayMs = BACKUP_DELAY_MS;
    QStringList m_filesNotRestored;
};
