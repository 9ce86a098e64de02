#include "app/projects/FolderWatches.h"

#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QCoreApplication>

FolderWatches::~FolderWatches()
{
    releaseAll();
}

void FolderWatches::watch(const QStandardItem *item, Kind kind, const QString &folder)
{
    const Key key(item, kind);
    const auto found = m_folderOf.constFind(key);
    if (found != m_folderOf.constEnd()) {
        if (found.value() == folder) {
            // Listed again: the monitor refreshes what it knows of the folder.
            FileSystemMonitor::addWatchPath(folder, false, QString());
            return;
        }
        const QString previous = found.value();
        m_folderOf.remove(key);
        releaseFolder(previous);
    }
    m_folderOf.insert(key, folder);
    acquireFolder(folder);
}

void FolderWatches::watchProjectFolders(const QStandardItem *project, const QStringList &folders)
{
    const QSet<QString> wanted(folders.cbegin(), folders.cend());
    QSet<QString> &held = m_projectFolders[project];
    for (const QString &folder : wanted) {
        if (held.contains(folder))
            continue;
        // A folder watched already is not listed again: the walk behind the
        // list is older than the monitor's own listing, and listing it anew
        // would take in the changes still to be reported as if they had been.
        const auto count = m_counts.find(folder);
        if (count != m_counts.end())
            ++count.value();
        else
            acquireFolder(folder);
    }
    const QSet<QString> dropped = held - wanted;
    held = wanted;
    for (const QString &folder : dropped)
        releaseFolder(folder);
}

void FolderWatches::release(const QStandardItem *item)
{
    const auto projectFolders = m_projectFolders.find(item);
    if (projectFolders != m_projectFolders.end()) {
        const QSet<QString> folders = projectFolders.value();
        m_projectFolders.erase(projectFolders);
        for (const QString &folder : folders)
            releaseFolder(folder);
    }
    for (const int kind : {int(Contents), int(ParentFolder)}) {
        const Key key(item, kind);
        const auto found = m_folderOf.constFind(key);
        if (found == m_folderOf.constEnd())
            continue;
        const QString folder = found.value();
        m_folderOf.remove(key);
        releaseFolder(folder);
    }
}

void FolderWatches::releaseAll()
{
    const QList<QString> folders = m_counts.keys();
    m_folderOf.clear();
    m_projectFolders.clear();
    m_counts.clear();
    if (!QCoreApplication::instance())
        return; // the monitor went with the application
    for (const QString &folder : folders)
        FileSystemMonitor::removeWatchPath(folder, false);
}

void FolderWatches::acquireFolder(const QString &folder)
{
    // Added again even when counted already: the folder may have been
    // created anew since, and the monitor keeps its listing current.
    FileSystemMonitor::addWatchPath(folder, false, QString());
    ++m_counts[folder];
}

void FolderWatches::releaseFolder(const QString &folder)
{
    auto count = m_counts.find(folder);
    if (count == m_counts.end())
        return;
    if (--count.value() > 0)
        return;
    m_counts.erase(count);
    FileSystemMonitor::removeWatchPath(folder, false);
}
