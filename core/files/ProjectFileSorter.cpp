#include "core/files/ProjectFileSorter.h"

#include "core/db/FileMetadataCache.h"
#include "core/files/ProjectNodeType.h"

#include <algorithm>

ProjectFileSorter::ProjectFileSorter(const std::shared_ptr<const FileMetadataCache> &cache)
    : m_cache(cache)
{
}

ProjectFileSorter::SortKey ProjectFileSorter::keyOf(const QFileInfo &entry) const
{
    SortKey key;
    key.isDir = entry.isDir();
    const ProjectNodeType::FileType type = ProjectNodeType::getTypeByFileName(entry.fileName());
    key.firstClass = key.isDir || type == ProjectNodeType::MarkdownFile || type == ProjectNodeType::RichTextFile;
    if (m_cache) {
        const QString path = entry.absoluteFilePath();
        if (m_cache->contains(path)) {
            const FileMetadata::Ptr metadata = m_cache->getByFilePath(path);
            if (metadata)
                key.position = metadata->positionId();
        }
    }
    key.time = entry.birthTime();
    if (!key.time.isValid())
        key.time = entry.metadataChangeTime();
    return key;
}

bool ProjectFileSorter::folderThenNewer(const SortKey &a, const SortKey &b)
{
    if (a.isDir != b.isDir)
        return a.isDir;
    return b.time < a.time;
}

bool ProjectFileSorter::lessThan(const SortKey &a, const SortKey &b)
{
    if (a.firstClass != b.firstClass)
        return a.firstClass;
    if (a.hasPosition() != b.hasPosition())
        return a.hasPosition();
    if (a.hasPosition() && a.position != b.position)
        return a.position < b.position;
    return folderThenNewer(a, b);
}

bool ProjectFileSorter::operator()(const QFileInfo &a, const QFileInfo &b) const
{
    return lessThan(keyOf(a), keyOf(b));
}

std::vector<int> ProjectFileSorter::folderOrder(const std::vector<SortKey> &keys)
{
    std::vector<int> order;
    order.reserve(keys.size());
    for (const bool firstClass : {true, false}) {
        std::vector<int> positioned;
        std::vector<int> unpositioned;
        for (int i = 0; i < static_cast<int>(keys.size()); ++i) {
            if (keys[i].firstClass != firstClass)
                continue;
            (keys[i].hasPosition() ? positioned : unpositioned).push_back(i);
        }
        // Both comparisons are strict weak orders.
        std::stable_sort(positioned.begin(), positioned.end(), [&](int a, int b) { return lessThan(keys[a], keys[b]); });
        std::stable_sort(unpositioned.begin(), unpositioned.end(),
                         [&](int a, int b) { return folderThenNewer(keys[a], keys[b]); });
        // The two-pointer merge, written out: the positioned run is ordered by
        // position, not by the comparison that merges, which std::merge would
        // not allow. Folders-first and age decide between the runs; on a tie
        // the positioned entry goes first.
        size_t p = 0;
        size_t u = 0;
        while (p < positioned.size() && u < unpositioned.size()) {
            if (folderThenNewer(keys[unpositioned[u]], keys[positioned[p]]))
                order.push_back(unpositioned[u++]);
            else
                order.push_back(positioned[p++]);
        }
        order.insert(order.end(), positioned.begin() + p, positioned.end());
        order.insert(order.end(), unpositioned.begin() + u, unpositioned.end());
    }
    return order;
}

void ProjectFileSorter::sort(QList<QFileInfo> &entries) const
{
    std::vector<SortKey> keys;
    keys.reserve(entries.size());
    for (const QFileInfo &entry : entries)
        keys.push_back(keyOf(entry));
    const std::vector<int> order = folderOrder(keys);
    QList<QFileInfo> sorted;
    sorted.reserve(entries.size());
    for (const int index : order)
        sorted << entries.at(index);
    entries = sorted;
}
