#include "utils/fsmonitor/FileSystemMonitor.h"

#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>

#include <sys/stat.h>

FileSystemMonitor *FileSystemMonitor::s_instance = nullptr;

namespace {
QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// True when path is the excluded folder or lies inside it, compared by whole
// path components ("/p/out" covers "/p/out/x", not "/p/outline").
bool isExcluded(const QString &path, const QString &excludedPath)
{
    if (excludedPath.isEmpty())
        return false;
    QString excluded = QDir::cleanPath(excludedPath);
    const QString candidate = QDir::cleanPath(path);
    if (candidate == excluded)
        return true;
    if (!excluded.endsWith(QLatin1Char('/')))
        excluded += QLatin1Char('/');
    return candidate.startsWith(excluded);
}

// The nearest folder above path that is there.
QString nearestFolderAbove(const QString &path)
{
    QString folder = QFileInfo(path).absolutePath();
    while (!QFileInfo(folder).isDir() && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

bool isLinkedFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isSymLink() && info.isDir();
}
} // namespace

FileSystemMonitor::FileSystemMonitor(QObject *parent)
    : QObject(parent)
{
}

void FileSystemMonitor::init()
{
    QtLog::debug() << "FileSystemMonitor::init ...";
    s_instance = new FileSystemMonitor(QCoreApplication::instance());
    s_instance->m_watcher = new QFileSystemWatcher(s_instance);
    QtLog::debug() << "FileSystemMonitor::init - created FileSystemMonitor instance.";
    QtLog::debug() << "FileSystemMonitor::init - created QFileSystemWatcher instance.";
    connect(s_instance->m_watcher, &QFileSystemWatcher::directoryChanged, s_instance,
            &FileSystemMonitor::onDirChanged);
    connect(s_instance->m_watcher, &QFileSystemWatcher::fileChanged, s_instance, &FileSystemMonitor::onFileChanged);
    s_instance->m_returnWatcher = new QFileSystemWatcher(s_instance);
    connect(s_instance->m_returnWatcher, &QFileSystemWatcher::directoryChanged, s_instance,
            &FileSystemMonitor::onReturnFolderChanged);
    connect(s_instance, &QObject::destroyed, []() { s_instance = nullptr; });
}

FileSystemMonitor *FileSystemMonitor::get()
{
    if (!s_instance)
        init();
    return s_instance;
}

QStringList FileSystemMonitor::listEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot,
                                  QDir::Name | QDir::DirsFirst);
}

void FileSystemMonitor::addWatchPath(const QString &path, bool recursive, const QString &excludedPath)
{
    get()->addPath(path, recursive, excludedPath);
}

void FileSystemMonitor::addPath(const QString &path, bool recursive, const QString &excludedPath)
{
    if (isExcluded(path, excludedPath))
        return;
    QtLog::debug() << "FileSystemMonitor::addWatchPath - path=" << path;
    const QFileInfo info(path);
    if (info.isSymLink() && info.isDir())
        return; // never follow a link to a folder
    if (!info.exists())
        return;
    if (!info.isDir()) {
        watchFile(path);
        return;
    }
    m_watcher->addPath(path);
    const QStringList entries = listEntries(path);
    m_folderEntries.insert(path, entries);
    m_rules.insert(path, WatchRule{recursive, excludedPath});
    if (!recursive)
        return;
    for (const QString &entry : entries)
        addPath(joined(path, entry), true, excludedPath);
}

void FileSystemMonitor::addWatchPaths(const QStringList &paths)
{
    FileSystemMonitor *self = get();
    QtLog::debug() << "FileSystemMonitor::addWatchPaths - paths=" << paths.join(QLatin1String(", "));
    QStringList folders;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || isLinkedFolder(path))
            continue;
        if (info.isDir())
            folders.append(path);
        else
            self->watchFile(path);
    }
    if (!folders.isEmpty())
        self->m_watcher->addPaths(folders);
    for (const QString &path : folders) {
        self->m_folderEntries.insert(path, listEntries(path));
        self->m_rules.insert(path, WatchRule{false, QString()});
    }
}

void FileSystemMonitor::removeWatchPath(const QString &path, bool recursive)
{
    get()->removePath(path, recursive);
}

void FileSystemMonitor::removePath(const QString &path, bool recursive)
{
    QtLog::debug() << "FileSystemMonitor::removeWatchPath - path=" << path;
    if (m_watcher->files().contains(path) || m_watcher->directories().contains(path))
        m_watcher->removePath(path);
    m_rules.remove(path);
    forgetFile(path);
    const QFileInfo info(path);
    if (!info.isDir() || isLinkedFolder(path))
        return;
    m_folderEntries.remove(path);
    if (!recursive)
        return;
    for (const QString &entry : listEntries(path))
        removePath(joined(path, entry), true);
}

void FileSystemMonitor::removeWatchPaths(const QStringList &paths)
{
    FileSystemMonitor *self = get();
    QtLog::debug() << "FileSystemMonitor::removeWatchPaths - paths=" << paths.join(QLatin1String(", "));
    QStringList watched;
    const QStringList files = self->m_watcher->files();
    const QStringList directories = self->m_watcher->directories();
    for (const QString &path : paths) {
        if (files.contains(path) || directories.contains(path))
            watched.append(path);
        self->m_rules.remove(path);
        self->forgetFile(path);
    }
    if (!watched.isEmpty())
        self->m_watcher->removePaths(watched);
    for (const QString &path : paths) {
        if (QFileInfo(path).isDir())
            self->m_folderEntries.remove(path);
    }
}

QStringList FileSystemMonitor::watchedPaths()
{
    FileSystemMonitor *self = get();
    return self->m_watcher->directories() + self->m_watcher->files();
}

void FileSystemMonitor::onDirChanged(QString path)
{
    QtLog::debug() << "FileSystemMonitor::onDirChanged - path=" << path;
    const QStringList oldEntries = m_folderEntries.value(path);
    const QStringList newEntries = QFileInfo(path).isDir() ? listEntries(path) : QStringList();
    const QSet<QString> oldSet(oldEntries.cbegin(), oldEntries.cend());
    const QSet<QString> newSet(newEntries.cbegin(), newEntries.cend());
    QStringList added;
    QStringList vanished;
    for (const QString &name : newEntries) {
        if (!oldSet.contains(name))
            added.append(name);
    }
    for (const QString &name : oldEntries) {
        if (!newSet.contains(name))
            vanished.append(name);
    }
    if (QFileInfo(path).isDir())
        m_folderEntries.insert(path, newEntries);

    // A folder watched before and now back under the same name is watched
    // again: the watch went with the folder it was on. Deleted and made anew
    // between two looks, the folder is no news to its parent's listing, so
    // the folder itself and every entry of the parent are looked at.
    // (The watcher's list is read only when an entry has a rule.)
    QSet<QString> watched;
    bool watchedRead = false;
    const auto watchAgain = [this, &watched, &watchedRead](const QString &folder) {
        const auto rule = m_rules.constFind(folder);
        if (rule == m_rules.constEnd())
            return;
        if (!watchedRead) {
            const QStringList directories = m_watcher->directories();
            watched = QSet<QString>(directories.cbegin(), directories.cend());
            watchedRead = true;
        }
        if (!watched.contains(folder) && QFileInfo(folder).isDir())
            addPath(folder, rule->recursive, rule->excludedPath);
    };
    watchAgain(path);
    for (const QString &name : newEntries)
        watchAgain(joined(path, name));

    if (added.size() == 1 && vanished.size() == 1) {
        const QString from = joined(path, vanished.first());
        const QString to = joined(path, added.first());
        // Only a guess: a deletion and an addition in one notice read the same.
        QtLog::debug() << "FileSystemMonitor::onDirChanged - File renamed from " << from << " to " << to;
        emit fileRenamed(from, to);
        emit folderChanged(path);
        return;
    }
    for (const QString &name : added) {
        const QString full = joined(path, name);
        QtLog::debug() << "FileSystemMonitor::onDirChanged - New file added: " << full;
        emit fileAdded(full);
    }
    for (const QString &name : vanished) {
        const QString full = joined(path, name);
        QtLog::debug() << "FileSystemMonitor::onDirChanged - File deleted: " << full;
        emit fileDeleted(full);
    }
    emit folderChanged(path);
}

void FileSystemMonitor::onFileChanged(QString path)
{
    if (QFileInfo::exists(path)) {
        QtLog::debug() << "FileSystemMonitor::onFileChanged - File modified: " << path;
        // A file replaced (written beside and renamed over, deleted and made
        // again) is another file: the watch on the old one is gone, or
        // watches a file no path leads to any more. It moves to the file
        // that stands at the path now.
        FileIdentity identity;
        if (!m_watcher->files().contains(path) || !fileIdentity(path, &identity)
            || m_files.value(path) != identity)
            watchFile(path);
        emit fileModified(path);
    } else {
        QtLog::debug() << "FileSystemMonitor::onFileChanged - File deleted: " << path;
        // Reported through its folder's notification where the folder is
        // watched; a file watched alone (an open document in a folder no
        // one lists) is reported here, or its move or deletion goes unseen.
        // Its watch ends here, so that the notices still to come for the
        // gone file (its last link removed, then the file freed) find none;
        // its folder is watched for its return.
        if (m_watcher->files().contains(path))
            m_watcher->removePath(path);
        awaitReturn(path);
        if (!m_folderEntries.contains(QFileInfo(path).absolutePath()))
            emit fileDeleted(path);
    }
}

bool FileSystemMonitor::fileIdentity(const QString &path, FileIdentity *identity)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    *identity = FileIdentity(quint64(status.st_dev), quint64(status.st_ino));
    return true;
}

void FileSystemMonitor::watchFile(const QString &path)
{
    // Known before the watch begins: a file that replaces it meanwhile is
    // the one watched, and its next notice finds it is not the one known.
    FileIdentity identity;
    if (m_files.contains(path))
        m_watcher->removePath(path);
    if (!fileIdentity(path, &identity) || !m_watcher->addPath(path)) {
        awaitReturn(path);
        return;
    }
    m_files.insert(path, identity);
    if (m_goneFiles.remove(path) > 0)
        updateReturnWatches();
}

void FileSystemMonitor::awaitReturn(const QString &path)
{
    m_files.remove(path);
    const QString folder = nearestFolderAbove(path);
    m_goneFiles.insert(path, folder);
    updateReturnWatches();
    // Back before its folder was watched: reported once this notice is
    // handled, not inside it.
    if (QFileInfo(path).isFile())
        QMetaObject::invokeMethod(
            this, [this, folder]() { onReturnFolderChanged(folder); }, Qt::QueuedConnection);
}

void FileSystemMonitor::forgetFile(const QString &path)
{
    m_files.remove(path);
    if (m_goneFiles.remove(path) > 0)
        updateReturnWatches();
}

void FileSystemMonitor::onReturnFolderChanged(const QString &folder)
{
    QStringList back;
    for (auto gone = m_goneFiles.begin(); gone != m_goneFiles.end(); ++gone) {
        if (gone.value() != folder)
            continue;
        if (QFileInfo(gone.key()).isFile()) {
            back.append(gone.key());
            continue;
        }
        // A folder on its way made again, or gone: the nearest one there is
        // watched.
        gone.value() = nearestFolderAbove(gone.key());
    }
    updateReturnWatches();
    for (const QString &path : qAsConst(back)) {
        watchFile(path);
        if (!m_files.contains(path))
            continue;
        QtLog::debug() << "FileSystemMonitor::onReturnFolderChanged - File back: " << path;
        emit fileModified(path);
    }
}

void FileSystemMonitor::updateReturnWatches()
{
    const QStringList watched = m_returnWatcher->directories();
    QSet<QString> needed;
    for (const QString &folder : qAsConst(m_goneFiles))
        needed.insert(folder);
    for (const QString &folder : watched) {
        if (!needed.contains(folder))
            m_returnWatcher->removePath(folder);
    }
    for (const QString &folder : qAsConst(needed)) {
        if (!watched.contains(folder) && QFileInfo(folder).isDir())
            m_returnWatcher->addPath(folder);
    }
}
