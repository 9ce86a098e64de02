#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class PreferencesData;

// Writes, restores and deletes backup snapshots (layout in BackupUtils). The
// main window connects the signal hub's backup requests to the slots here and
// passes the results on; everything runs on the GUI thread.
class BackupService : public QObject
{
    Q_OBJECT

public:
    // Delay between a backup request and its run.
    static const int BACKUP_DELAY_MS;

    // prefs: the preferences to back up and restore; the application's
    // instance when null.
    explicit BackupService(PreferencesData *prefs = nullptr, QObject *parent = nullptr);

    // Called at the end of a restore so that restored appearance files and a
    // restored appearance preference take effect.
    void setReloadAppearance(std::function<void()> reloadAppearance);
    void setBackupDelay(int delayMs);

    // Copies the files of the user folder whose names end with one of the
    // suffixes flat into the target folder, never replacing a file there.
    // Returns the number of files copied.
    static int copyFilesFlat(const QString &sourceDir, const QStringList &suffixes, const QString &targetDir);

public slots:
    // Runs one complete backup BACKUP_DELAY_MS later; every request gets its own run.
    void requestBackup();
    // Writes the current snapshot now.
    void backup();
    // Restores the snapshot folder; false (and nothing changed) when the path is
    // no snapshot folder.
    bool restoreBackup(const QString &backupDataPath);
    // Removes a snapshot folder of the backup root; refuses any other folder.
    bool deleteBackup(const QString &backupDataPath);

signals:
    void backupFinished();
    void restoreBackupFinished(const QString &backupRootPath);
    void deleteBackupFinished();

private:
    PreferencesData *m_prefs;
    std::function<void()> m_reloadAppearance;
    int m_backupDelayMs;
};
