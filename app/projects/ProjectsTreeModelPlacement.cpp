// Where an entry new to a folder goes among the folder's rows: the place a
// listing of the folder gives it, worked out from one listing for a whole
// burst of new entries.

#include "app/projects/ProjectsTreeModel.h"

#include "core/db/FileMetadataCache.h"
#include "core/files/ProjectFileSorter.h"

#include <QFileInfo>

#include <climits>
#include <iterator>

ProjectsTreeModel::FolderListing &ProjectsTreeModel::folderListing(QStandardItem *parent,
                                                                   const QString &absolutePath)
{
    const QString folderPath = QFileInfo(absolutePath).absolutePath();
    const std::shared_ptr<FileMetadataCache> cache = getMetadataCache(getProjectPathOfFile(absolutePath));
    const auto kept = m_listings.find(parent);
    if (kept != m_listings.end() && kept->generation == cache->folderGeneration(folderPath)
        && kept->rankOf.contains(absolutePath))
        return *kept;

    // The positions the worker stored for new entries, read once for all.
    cache->reloadChildren(folderPath);
    QFileInfoList entries = listFolder(folderPath);
    cache->meet(entries);
    ProjectFileSorter(cache).sort(entries);

    FolderListing listing;
    listing.generation = cache->folderGeneration(folderPath);
    listing.rankOf.reserve(entries.size());
    for (int rank = 0; rank < entries.size(); ++rank)
        listing.rankOf.insert(entries.at(rank).absoluteFilePath(), rank);
    int lastRank = -1;
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem *child = parent->child(row, 0);
        const QString childPath = pathOf(child);
        if (childPath.isEmpty())
            continue;
        const int rank = listing.rankOf.value(QFileInfo(childPath).absoluteFilePath(), -1);
        if (rank < 0)
            continue;
        if (rank < lastRank)
            listing.ordered = false;
        lastRank = qMax(lastRank, rank);
        listing.placed[rank] = child;
    }
    return m_listings[parent] = std::move(listing);
}

int ProjectsTreeModel::placementRow(QStandardItem *parent, const QString &path, int *rank)
{
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    const FolderListing &listing = folderListing(parent, absolutePath);
    *rank = listing.rankOf.value(absolutePath, -1);
    // An entry gone again by now follows every listed row.
    const int limit = *rank < 0 ? INT_MAX : *rank;
    if (listing.ordered) {
        const auto after = listing.placed.lower_bound(limit);
        return after == listing.placed.begin() ? 0 : std::prev(after)->second->row() + 1;
    }
    // Rows out of the listing's order (a rename kept its row): each is looked at.
    int row = 0;
    for (int i = 0; i < parent->rowCount(); ++i) {
        const QString childPath = pathOf(parent->child(i, 0));
        const int childRank = childPath.isEmpty() ? -1 : listing.rankOf.value(QFileInfo(childPath).absoluteFilePath(), -1);
        if (childRank >= 0 && childRank < limit)
            row = i + 1;
    }
    return row;
}
