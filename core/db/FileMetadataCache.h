#pragma once

#include "core/db/FileMetadata.h"

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>

class ProjectConfigDatabase;

// The file_metadata rows of one project in memory, indexed by absolute path,
// so that code looking at many files at once (ordering a folder's entries,
// the draft and unlisted marks of a tree) asks a hash instead of the database.
// It is filled and refreshed only by its owner; it watches nothing by itself.
// Its calls may come from several threads at once (the site's listing
// threads record first meetings while others read); records handed out are
// shared with the cache and are read, not changed (changes go through the
// DAO and are then reloaded).
class FileMetadataCache
{
public:
    using DirList = FileMetadata::ListPtr;

    // Opens a project database of its own for the folder.
    explicit FileMetadataCache(const QString &projectPath);
    // Shares an open database.
    explicit FileMetadataCache(const std::shared_ptr<const ProjectConfigDatabase> &database);

    QString projectPath() const { return m_projectPath; }

    // Replaces the whole content with every row of the table.
    void reload();
    // The same with the rows given: every row of the table, as just read by
    // another (FileRowReconciler), so that they are not read twice.
    void reload(const FileMetadata::ListPtr &all);
    // Refreshes one file or folder; its new record, null when it has no row.
    FileMetadata::Ptr reloadFile(const QString &filePath);
    // Refreshes the records beneath a folder (the folder's own record is
    // kept); the re-read records in ascending position order, never null.
    FileMetadata::ListPtr reloadDir(const QString &dirPath);
    // Refreshes the records directly in the folder only; the re-read records
    // in ascending position order, never null.
    FileMetadata::ListPtr reloadChildren(const QString &dirPath);

    // Records the first meeting with the entries that have no record yet
    // (FileMetadataDao::meet): call it before ordering a folder's entries.
    void meet(const QList<QFileInfo> &entries);
    // When the entry was made, as the folder order reads it: its record's
    // creation time, else the first-meeting time it would get now.
    QDateTime creationTimeOf(const QFileInfo &entry) const;
    // The same for an entry whose record (or null) was looked up already.
    static QDateTime creationTimeOf(const FileMetadata::Ptr &record, const QFileInfo &entry);

    void addToCache(const FileMetadata::Ptr &fileMetadata);
    void addToCache(const FileMetadata::ListPtr &list);

    bool contains(const QString &filePath) const;
    FileMetadata::Ptr getByFilePath(const QString &filePath) const;
    // The records directly in the folder, null when the folder is not indexed.
    DirList getByDirPath(const QString &dirPath) const;

    // Counts every change of the records directly in the folder (one added,
    // replaced or dropped): an order worked out from them holds while the
    // count stays the same.
    quint64 folderGeneration(const QString &dirPath) const;
    // How many records the cache has read from the database so far.
    qint64 recordsRead() const { return m_recordsRead.load(); }

private:
    // The same as addToCache, with m_mutex held.
    void insertLocked(const FileMetadata::Ptr &fileMetadata);
    void insertLocked(const FileMetadata::ListPtr &list);
    QString fileKey(const FileMetadata &fileMetadata) const;
    QString dirKey(const FileMetadata &fileMetadata) const;

    // Drops the record from its folder's list, with m_mutex held.
    void dropFromFolderLocked(const FileMetadata::Ptr &fileMetadata);
    void countRead(const FileMetadata::ListPtr &list);

    QString m_projectPath;
    std::shared_ptr<const ProjectConfigDatabase> m_database;
    // Ordered by path, so that everything beneath a folder is one range.
    QMap<QString, FileMetadata::Ptr> m_files;
    QMap<QString, DirList> m_dirs;
    QHash<QString, quint64> m_generations;
    // Guards m_files, m_dirs and m_generations; the many threads that read
    // the records while a model is built read them at once.
    mutable std::shared_mutex m_mutex;
    std::atomic<qint64> m_recordsRead{0};
};
