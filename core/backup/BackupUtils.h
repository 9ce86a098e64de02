#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>

// Layout of the backup folder. Under the backup root (a preference) every run
// of the program writes one snapshot folder named by the moment the process
// started ("yyyyMMdd_hh_mm_ss_zzz"), holding "user_config" and flat copies of
// the user's appearances, preview styles and mind-map themes. Older snapshots
// form the history, trimmed to the newest MAX_HISTORY_COUNT.
//
// Static functions only; GUI thread.
class BackupUtils
{
public:
    static const QString USER_CONFIG_FILE_NAME;
    static const QString APPEARANCE_DIR_NAME;
    static const QString PREVIEW_STYLE_DIR_NAME;
    static const QString MINDMAP_THEME_DIR_NAME;
    static const QString SNAPSHOT_NAME_FORMAT;
    static const int MAX_HISTORY_COUNT;

    BackupUtils() = delete;

    // The backup root of the preferences, created when missing; the default
    // root when that one cannot be written.
    static QDir backupRoot();
    // The backup root the preferences name when it cannot be written (and
    // backups go to the default root instead); empty otherwise.
    static QString unwritableChosenRoot();
    // This run's snapshot folder; creating it trims the history.
    static QDir backupCurrent();
    // The name of this run's snapshot, fixed when the process starts.
    static QString currentBackupName();

    // Removes the oldest snapshots so that MAX_HISTORY_COUNT remain besides the
    // current one. The result is always empty.
    static QStringList cleanBackupHistory();

    static QString userConfigBackupPath();
    static QString userConfigBackupPath(const QString &backupDataPath, bool create);

    static QString appearanceBackupDir(const QString &backupDataPath, bool create);
    static QString previewStyleBackupDir(const QString &backupDataPath, bool create);
    static QString mindMapThemeBackupDir(const QString &backupDataPath, bool create);
    static QString appearanceBackupDir();
    static QString previewStyleBackupDir();
    static QString mindMapThemeBackupDir();

    static void cleanAppearanceBackupDir();
    static void cleanPreviewStyleBackupDir();
    static void cleanMindMapThemeBackupDir();

    // True when a snapshot of the history under the root holds a user
    // configuration or copied files. Creates nothing.
    static bool hasBackupData(const QString &rootPath);
    // Snapshot folder names under the root, newest first, without the current one.
    static QStringList backupHistoryNames(const QString &rootPath);
    static QStringList backupHistoryNames();
    // Newest modification time among the backup files of a snapshot; invalid
    // when it has none. Creates nothing.
    static QDateTime lastBackupTime(const QString &backupDataPath);
    // The time a snapshot name stands for; invalid unless the name is exactly
    // of the snapshot form.
    static QDateTime backupHistoryTime(const QString &name);

    // Whether a folder name contains a date-time of the snapshot form.
    static bool isSnapshotName(const QString &name);
    // Whether the path is a real (not linked) folder directly inside the root
    // whose name is a snapshot name.
    static bool isSnapshotFolderIn(const QString &rootPath, const QString &backupDataPath);

    // File-name endings, compared without regard to case, per operation.
    static const QStringList APPEARANCE_BACKUP_SUFFIXES;    // copied in, removed, counted
    static const QStringList APPEARANCE_RESTORE_SUFFIXES;   // copied back
    static const QStringList PREVIEW_STYLE_BACKUP_SUFFIXES; // copied in, copied back
    static const QStringList PREVIEW_STYLE_DATA_SUFFIXES;   // removed, counted
    static const QStringList MINDMAP_THEME_SUFFIXES;        // every operation

    // Every file below the folder (through sub-folders, not following linked
    // folders) whose name ends with one of the suffixes.
    static QStringList filesBelow(const QString &dirPath, const QStringList &suffixes);

private:
    static QString subDir(const QString &backupDataPath, const QString &name, bool create,
                          const char *createdMessage);
    static void removeFilesBelow(const QString &dirPath, const QStringList &suffixes, const char *context);
};
