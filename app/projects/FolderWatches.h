#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class QStandardItem;

// The folder watches that the projects tree holds with the file-system
// monitor, counted per folder and remembered per tree item, so that a watch
// ends when the last item that needed it leaves the tree (a closed project, a
// deleted or moved folder, children replaced by a reload). Without this the
// number of watches would only grow.
class FolderWatches
{
public:
    enum Kind {
        Contents,     // the item's own folder, watched once it is listed
        ParentFolder, // a project's parent folder: reports the project folder's renaming or removal
    };

    FolderWatches() = default;
    ~FolderWatches();
    FolderWatches(const FolderWatches &) = delete;
    FolderWatches &operator=(const FolderWatches &) = delete;

    // The item needs the folder watched; an earlier folder of the same kind
    // for that item (before a rename) is let go.
    void watch(const QStandardItem *item, Kind kind, const QString &folder);
    // Every folder of a project, listed in the tree or not, so that a change
    // in a folder never expanded is heard too; folders no longer in the list
    // are let go.
    void watchProjectFolders(const QStandardItem *project, const QStringList &folders);
    // The item no longer needs its watches (it leaves the tree).
    void release(const QStandardItem *item);
    // Ends every watch held here.
    void releaseAll();

    bool isWatched(const QString &folder) const { return m_counts.contains(folder); }
    // The number of distinct folders watched.
    int folderCount() const { return m_counts.size(); }

private:
    using Key = QPair<const QStandardItem *, int>;

    void acquireFolder(const QString &folder);
    void releaseFolder(const QString &folder);

    QHash<Key, QString> m_folderOf;
    QHash<const QStandardItem *, QSet<QString>> m_projectFolders;
    QHash<QString, int> m_counts;
};
