/*
 * Turns directory entries into sort keys and orders a folder by them, as a whole or one pair at a
 * time. sort() reads a key for each entry, folderOrder() arranges indexes into those keys, and the
 * entries are then copied out in that order. The pair comparison gets there by another route:
 * contextOf() lists the folder from disk, folderContext() condenses its positioned keys, and
 * lessInFolder() answers from that summary. The two routes must change together, or a list sorted
 * by pairs would differ from one sorted whole.
 */
#include "core/files/ProjectFileSorter.h"

#include "core/db/FileMetadataCache.h"
#include "core/files/ProjectNodeType.h"

#include <QDir>

#include <algorithm>

// The contexts sit behind a shared pointer because standard algorithms copy their comparator: the
// copies then fill one map instead of each listing the folder again.
ProjectFileSorter::ProjectFileSorter(const std::shared_ptr<const FileMetadataCache> &cache)
    : m_cache(cache)
    , m_contexts(std::make_shared<QHash<QString, FolderContext>>())
{
}

ProjectFileSorter::SortKey ProjectFileSorter::keyOf(const QFileInfo &entry) const
{
    SortKey key;
    key.isDir = entry.isDir();
    const ProjectNodeType::FileType type = ProjectNodeType::getTypeByFileName(entry.fileName());
    key.firstClass = key.isDir || type == ProjectNodeType::MarkdownFile || type == ProjectNodeType::RichTextFile;
    // One look into the cache, which the listing threads share.
    const FileMetadata::Ptr metadata = m_cache ? m_cache->getByFilePath(entry.absoluteFilePath()) : nullptr;
    // Without a record the position stays 0, which hasPosition() takes for none.
    if (metadata)
        key.position = metadata->positionId();
    // When the project met the entry, not its birth time: a save replaces
    // the file and renews that.
    key.time = FileMetadataCache::creationTimeOf(metadata, entry);
    return key;
}

// Two folders, or two files, of equal time are a tie: neither call order returns true.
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
    // This puts a positioned key before an unpositioned one outright, which is not the folder's
    // rule. operator() and lessInFolder() therefore settle such a pair themselves when both keys
    // are of one class.
    if (a.hasPosition() != b.hasPosition())
        return a.hasPosition();
    if (a.hasPosition() && a.position != b.position)
        return a.position < b.position;
    return folderThenNewer(a, b);
}

bool ProjectFileSorter::operator()(const QFileInfo &a, const QFileInfo &b) const
{
    const SortKey keyA = keyOf(a);
    const SortKey keyB = keyOf(b);
    // Only a positioned entry against an unpositioned one needs the folder.
    if (keyA.firstClass != keyB.firstClass || keyA.hasPosition() == keyB.hasPosition())
        return lessThan(keyA, keyB);
    // Only the folder of a is looked up, so both entries must lie in the same one.
    return lessInFolder(contextOf(a.absolutePath()), keyA, keyB);
}

const ProjectFileSorter::FolderContext &ProjectFileSorter::contextOf(const QString &folderPath) const
{
    auto it = m_contexts->constFind(folderPath);
    if (it == m_contexts->constEnd()) {
        std::vector<SortKey> keys;
        // Hidden and system entries are listed too: a positioned entry missing from the context
        // could change the weakest one and so the answer.
        const QFileInfoList entries = QDir(folderPath).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                     | QDir::NoDotAndDotDot);
        keys.reserve(size_t(entries.size()));
        for (const QFileInfo &entry : entries)
            keys.push_back(keyOf(entry));
        it = m_contexts->insert(folderPath, folderContext(keys));
    }
    return *it;
}

ProjectFileSorter::FolderContext ProjectFileSorter::folderContext(const std::vector<SortKey> &keys)
{
    FolderContext context;
    for (const SortKey &key : keys) {
        if (key.hasPosition())
            context.positioned[key.firstClass ? 0 : 1].push_back(key);
    }
    // Index 0 holds the first class, 1 the rest. Positioned files with times 9, 3, 7 in position
    // order get the weakest times 9, 3, 3. An unpositioned file of time 5 beats the 3 but not the
    // 9, so the merge gives 9, 5, 3, 7.
    for (int c = 0; c < 2; ++c) {
        std::vector<SortKey> &positioned = context.positioned[c];
        std::stable_sort(positioned.begin(), positioned.end(), &lessThan);
        std::vector<SortKey> &weakest = context.weakest[c];
        weakest.reserve(positioned.size());
        for (const SortKey &key : positioned)
            weakest.push_back(weakest.empty() || folderThenNewer(weakest.back(), key) ? key : weakest.back());
    }
    return context;
}

bool ProjectFileSorter::lessInFolder(const FolderContext &context, const SortKey &a, const SortKey &b)
{
    if (a.firstClass != b.firstClass || a.hasPosition() == b.hasPosition())
        return lessThan(a, b);
    const SortKey &positioned = a.hasPosition() ? a : b;
    const SortKey &unpositioned = a.hasPosition() ? b : a;
    // The weakest positioned entry up to this one (and those tied with it).
    const int c = positioned.firstClass ? 0 : 1;
    const std::vector<SortKey> &list = context.positioned[c];
    // The search ends past all keys tied with this one, so the element before it covers them as
    // well. Starting from the key itself gives an answer even if the list does not hold it.
    const auto end = std::upper_bound(list.begin(), list.end(), positioned, &lessThan);
    SortKey weakest = positioned;
    if (end != list.begin()) {
        const SortKey &before = context.weakest[c][size_t(end - list.begin() - 1)];
        if (folderThenNewer(weakest, before))
            weakest = before;
    }
    // A tie yields false here, so the positioned entry goes first, as in the merge of
    // folderOrder().
    const bool unpositionedFirst = folderThenNewer(unpositioned, weakest);
    return a.hasPosition() ? !unpositionedFirst : unpositionedFirst;
}

std::vector<int> ProjectFileSorter::folderOrder(const std::vector<SortKey> &keys)
{
    std::vector<int> order;
    order.reserve(keys.size());
    // The first class is finished before the second begins, so the merge never mixes them.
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
        // At most one run still has entries; the other insert adds nothing.
        order.insert(order.end(), positioned.begin() + p, positioned.end());
        order.insert(order.end(), unpositioned.begin() + u, unpositioned.end());
    }
    return order;
}

// Keys are read before sorting, so the cache is asked once for each entry and not at each
// comparison.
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
