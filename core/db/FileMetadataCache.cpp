/*
 * Keeps the file metadata records of a project in memory, indexed by path and by folder, with a
 * counter for each folder that rises when its list changes. The reload methods read the database
 * first, then lock the cache, drop the records being replaced and insert the fresh ones. Both
 * indexes hold the same record objects and change under one shared mutex, which lookups take
 * shared. Methods ending in Locked do not take it themselves: their caller must hold it
 * exclusively, as it is not recursive.
 */
#include "core/db/FileMetadataCache.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

FileMetadataCache::FileMetadataCache(const QString &projectPath)
    : FileMetadataCache(std::shared_ptr<const ProjectConfigDatabase>(ProjectConfigDatabase::create(projectPath)))
{
}

// The database must not be null: its project path is read at once and is the base of the keys.
FileMetadataCache::FileMetadataCache(const std::shared_ptr<const ProjectConfigDatabase> &database)
    : m_projectPath(database->projectPath())
    , m_database(database)
{
}

QString FileMetadataCache::fileKey(const FileMetadata &fileMetadata) const
{
    // With the project at /p, a stored "docs/a.md" gives "/p/docs/a.md"; an absolute path comes
    // back unchanged, so records of either form share one key.
    return QDir(m_projectPath).filePath(fileMetadata.fullPath());
}

// Cleaned, so that the items directly in the project folder are listed under
// the project folder itself rather than under "<project>/.".
QString FileMetadataCache::dirKey(const FileMetadata &fileMetadata) const
{
    return QDir::cleanPath(QDir(m_projectPath).filePath(fileMetadata.dirPath()));
}

namespace {
// The prefix shared by every path beneath the folder.
QString beneath(const QString &folder)
{
    // The closing slash keeps siblings out: "/p/a/" is no prefix of "/p/ab/x.md". The root already
    // ends in one.
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}
} // namespace

void FileMetadataCache::countRead(const FileMetadata::ListPtr &list)
{
    if (list)
        m_recordsRead += qint64(list->size());
}

void FileMetadataCache::reload()
{
    reload(m_database->fileMetadataDao.findAll());
}

void FileMetadataCache::reload(const FileMetadata::ListPtr &all)
{
    countRead(all);
    const std::lock_guard<std::shared_mutex> locker(m_mutex);
    // The counters are raised, not cleared with the lists: a folder left without records still
    // shows a change, and no counter returns to a number a reader may have kept.
    for (auto it = m_dirs.cbegin(); it != m_dirs.cend(); ++it)
        ++m_generations[it.key()];
    m_files.clear();
    m_dirs.clear();
    insertLocked(all);
}

FileMetadata::Ptr FileMetadataCache::reloadFile(const QString &filePath)
{
    // Read before the cache is locked: its readers do not wait on the
    // database.
    const FileMetadata::Ptr fresh = m_database->fileMetadataDao.findByFullPath(filePath);
    if (fresh)
        ++m_recordsRead;
    const std::lock_guard<std::shared_mutex> locker(m_mutex);
    const auto earlier = m_files.find(filePath);
    // The old record goes even when the database no longer has the row; the insert below ignores
    // null, so the path is then simply absent.
    if (earlier != m_files.end()) {
        dropFromFolderLocked(earlier.value());
        m_files.erase(earlier);
    }
    insertLocked(fresh);
    return fresh;
}

FileMetadata::ListPtr FileMetadataCache::reloadDir(const QString &dirPath)
{
    const QString folder = QDir::cleanPath(dirPath);
    const FileMetadata::ListPtr fresh = m_database->fileMetadataDao.findDescendantsByDirPath(folder);
    countRead(fresh);
    const std::lock_guard<std::shared_mutex> locker(m_mutex);
    // Everything strictly beneath the folder goes; the folder's own record
    // stays, since the re-read below brings back only what lies inside it.
    const QString prefix = beneath(folder);
    // The map is sorted, so the keys with this prefix stand together: the scan starts at the first
    // and ends at the first key without it.
    for (auto it = m_files.lowerBound(prefix); it != m_files.end() && it.key().startsWith(prefix);) {
        if (FileUtils::isParent(folder, it.key()))
            it = m_files.erase(it);
        else
            ++it;
    }
    // Counts the change before erasing, while the iterator's key can still be read, and returns
    // the next position so that the loop below can go on.
    const auto dropDir = [this](QMap<QString, DirList>::iterator it) {
        ++m_generations[it.key()];
        return m_dirs.erase(it);
    };
    // The folder's own key has no closing slash, so the prefix scan below would not reach it.
    const auto own = m_dirs.find(folder);
    if (own != m_dirs.end())
        dropDir(own);
    for (auto it = m_dirs.lowerBound(prefix); it != m_dirs.end() && it.key().startsWith(prefix);) {
        if (FileUtils::isParent(folder, it.key()))
            it = dropDir(it);
        else
            ++it;
    }
    insertLocked(fresh);
    return fresh;
}

FileMetadata::ListPtr FileMetadataCache::reloadChildren(const QString &dirPath)
{
    const QString folder = QDir::cleanPath(dirPath);
    const FileMetadata::ListPtr fresh = m_database->fileMetadataDao.findChildrenByDirPath(folder);
    countRead(fresh);
    const std::lock_guard<std::shared_mutex> locker(m_mutex);
    const auto earlier = m_dirs.find(folder);
    if (earlier != m_dirs.end()) {
        if (earlier.value()) {
            // Only the records listed directly in this folder leave the path index; those of
            // deeper folders stay. A path that meanwhile holds another record object is left
            // alone.
            for (const FileMetadata::Ptr &record : qAsConst(*earlier.value())) {
                const auto file = m_files.find(fileKey(*record));
                if (file != m_files.end() && file.value() == record)
                    m_files.erase(file);
            }
        }
        m_dirs.erase(earlier);
        ++m_generations[folder];
    }
    insertLocked(fresh);
    return fresh;
}

void FileMetadataCache::meet(const QList<QFileInfo> &entries)
{
    QList<QFileInfo> unmet;
    {
        // The shared lock ends with this block: addToCache takes the same mutex exclusively and
        // would wait forever if this thread still held it.
        const std::shared_lock<std::shared_mutex> locker(m_mutex);
        for (const QFileInfo &entry : entries) {
            if (!m_files.contains(entry.absoluteFilePath()))
                unmet << entry;
        }
    }
    // The write itself is not held up by readers: the database serialises
    // its own connection, and a row met meanwhile by another thread is not
    // inserted twice.
    if (!unmet.isEmpty())
        addToCache(m_database->fileMetadataDao.meet(unmet));
}

QDateTime FileMetadataCache::creationTimeOf(const QFileInfo &entry) const
{
    return creationTimeOf(getByFilePath(entry.absoluteFilePath()), entry);
}

QDateTime FileMetadataCache::creationTimeOf(const FileMetadata::Ptr &record, const QFileInfo &entry)
{
    // A record without a valid creation time counts like no record: the time then comes from the
    // item on disk.
    if (record && record->creationTime().isValid())
        return record->creationTime();
    return FileMetadata::firstMeetingTime(entry);
}

void FileMetadataCache::addToCache(const FileMetadata::Ptr &fileMetadata)
{
    const std::lock_guard<std::shared_mutex> locker(m_mutex);
    insertLocked(fileMetadata);
}

void FileMetadataCache::addToCache(const FileMetadata::ListPtr &list)
{
    const std::lock_guard<std::shared_mutex> locker(m_mutex);
    insertLocked(list);
}

void FileMetadataCache::dropFromFolderLocked(const FileMetadata::Ptr &fileMetadata)
{
    // The list is found through the record's present folder path, so a record has to be dropped
    // before that path is changed.
    const QString folder = dirKey(*fileMetadata);
    const auto list = m_dirs.constFind(folder);
    if (list == m_dirs.constEnd() || !list.value())
        return;
    FileMetadata::List &records = *list.value();
    // Compares pointers, not contents: only this very object is removed. A list that becomes empty
    // stays in the map.
    const auto kept = std::remove(records.begin(), records.end(), fileMetadata);
    if (kept != records.end()) {
        records.erase(kept, records.end());
        ++m_generations[folder];
    }
}

void FileMetadataCache::insertLocked(const FileMetadata::Ptr &fileMetadata)
{
    if (!fileMetadata)
        return;
    const QString key = fileKey(*fileMetadata);
    // A record replaced under its path leaves its folder's list as well.
    const FileMetadata::Ptr earlier = m_files.value(key);
    if (earlier && earlier != fileMetadata)
        dropFromFolderLocked(earlier);
    m_files.insert(key, fileMetadata);
    const QString folder = dirKey(*fileMetadata);
    // Indexing adds a null entry for a folder not seen before, which is given its list here.
    DirList &list = m_dirs[folder];
    if (!list)
        list = std::make_shared<FileMetadata::List>();
    list->push_back(fileMetadata);
    // Raised for each record: three inserted into one folder add 3. Only a difference between two
    // readings has meaning, not its size.
    ++m_generations[folder];
}

void FileMetadataCache::insertLocked(const FileMetadata::ListPtr &list)
{
    if (!list)
        return;
    for (const FileMetadata::Ptr &m : *list)
        insertLocked(m);
}

bool FileMetadataCache::contains(const QString &filePath) const
{
    const std::shared_lock<std::shared_mutex> locker(m_mutex);
    return m_files.contains(filePath);
}

FileMetadata::Ptr FileMetadataCache::getByFilePath(const QString &filePath) const
{
    const std::shared_lock<std::shared_mutex> locker(m_mutex);
    // The path is looked up as given, without cleaning, so it must be spelled as fileKey spells
    // it; null when there is no record.
    return m_files.value(filePath);
}

FileMetadataCache::DirList FileMetadataCache::getByDirPath(const QString &dirPath) const
{
    const std::shared_lock<std::shared_mutex> locker(m_mutex);
    // Null for a folder that has no list, which callers must tell from an empty one.
    return m_dirs.value(QDir::cleanPath(dirPath));
}

quint64 FileMetadataCache::folderGeneration(const QString &dirPath) const
{
    const std::shared_lock<std::shared_mutex> locker(m_mutex);
    // Gives 0 for a folder that has never held a record.
    return m_generations.value(QDir::cleanPath(dirPath));
}
