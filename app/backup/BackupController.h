#pragma once

#include "core/db/Project.h"
#include "core/db/ProjectFile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class BackupService;
class FileTask;
class QWidget;

// The main window's share of backups: it serves the signal hub's backup,
// restore and delete requests with a BackupService and answers on the hub
// (backupFinished, restoreBackupFinished, deleteBackupFinished). A restore's
// reopened projects and documents come out of openProjectsRestored and
// openFilesRestored, for the window to open as at start-up; files a restore
// had to leave out are shown to the user over the window.
class BackupController : public QObject
{
    Q_OBJECT

public:
    // window: parent of the message about files left out (not owned).
    explicit BackupController(QWidget *window, QObject *parent = nullptr);
    ~BackupController() override;

    // The task that writes "user_config" (the window's own).
    void setFileTask(FileTask *fileTask);
    void setBackupDelay(int delayMs);
    BackupService *service() const { return m_service; }

public slots:
    void onBackupRequested();
    void onRestoreBackupRequested(const QString &backupDataPath);
    void onDeleteBackupRequested(const QString &backupDataPath);

signals:
    void openProjectsRestored(const QList<Project> &projects);
    void openFilesRestored(const QList<ProjectFile> &projectFiles);

private slots:
    void onBackupFolderNotWritable(const QString &chosenFolder, const QString &usedFolder);
    void onRestoreBackupFinished(const QString &backupRootPath);

private:
    QPointer<QWidget> m_window;
    BackupService *m_service;
    QStringList m_filesNotRestored;
    QSet<QString> m_unwritableFoldersTold;
};
