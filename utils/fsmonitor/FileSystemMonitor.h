#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QFileSystemWatcher;

// The process-wide watcher of files and folders. It keeps the entries of every
// watched folder as last listed and turns the platform's raw notifications
// into added, renamed, modified and deleted signals carrying full paths.
// Symbolic links to folders are never followed. A watched folder that is
// removed and created again is watched again once its parent reports it.
// A watched file stays watched however it is replaced (renamed over,
// deleted and made again, its folder made again): the watch follows the
// file that stands at the path, and a file back at a path it had left is
// reported as modified.
class FileSystemMonitor : public QObject
{
    Q_OBJECT

public:
    static void init();
    static FileSystemMonitor *get();

    // Watches the path, and with recursive everything below it, except the
    // excluded folder and what lies inside it.
    static void addWatchPath(const QString &path, bool recursive, const QString &excludedPath);
    static void addWatchPaths(const QStringList &paths);
    static void removeWatchPath(const QString &path, bool recursive);
    static void removeWatchPaths(const QStringList &paths);

    // The paths the platform watcher currently watches (files and folders).
    static QStringList watchedPaths();

signals:
    void fileAdded(QString filePath);
    void fileRenamed(QString fromFilePath, QString toFilePath);
    void fileModified(QString filePath);
    void fileDeleted(QString filePath);
    // A watched folder's entries changed, whatever its listing shows: a file
    // written anew by deleting and creating it (as git does) keeps its name,
    // and the other signals say nothing of it. Emitted after them.
    void folderChanged(QString folderPath);

public slots:
    void onDirChanged(QString path);
    void onFileChanged(QString path);

private:
    explicit FileSystemMonitor(QObject *parent);

    struct WatchRule
    {
        bool recursive = false;
        QString excludedPath;
    };

    // The file's device and inode.
    using FileIdentity = QPair<quint64, quint64>;

    void addPath(const QString &path, bool recursive, const QString &excludedPath);
    void watchFile(const QString &path);
    void awaitReturn(const QString &path);
    void forgetFile(const QString &path);
    void onReturnFolderChanged(const QString &folder);
    void updateReturnWatches();
    static bool fileIdentity(const QString &path, FileIdentity *identity);
    void removePath(const QString &path, bool recursive);
    static QStringList listEntries(const QString &folder);

    static FileSystemMonitor *s_instance;

    QMap<QString, QStringList> m_folderEntries;
    QFileSystemWatcher *m_watcher = nullptr;
    // How each folder came to be watched, kept after it vanishes so that a
    // folder created again under the same path is watched the same way.
    QHash<QString, WatchRule> m_rules;
    // The watched files, with the file each watch is on.
    QHash<QString, FileIdentity> m_files;
    // Watched files that are gone, each with the nearest folder above it
    // that is there, watched (by a watcher of its own, whose notices are no
    // one else's business) until the file is back.
    QHash<QString, QString> m_goneFiles;
    QFileSystemWatcher *m_returnWatcher = nullptr;
};
