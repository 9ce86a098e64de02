#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <memory>
#include <vector>

class FileMetadataCache;

// The order of a project folder's entries: documents and folders before every
// other file; then the user's manual order where entries have a position; then
// folders before files; then the newest first (by when the project first met
// the entry, which a save never changes: FileMetadata's creation time).
// Positions and times come from a FileMetadataCache, which must hold the
// folder's records when the entries are compared (FileMetadataCache::meet
// records those it has not met yet).
//
// Entries with a position are ordered among themselves by position, and entries
// without one by folders-first and age; between the two kinds the rule is
// folders-first and age again. Over a whole folder those three rules can form a
// cycle, so that no order satisfies them all. sort() gives the folder's order:
// each kind in its own order, merged by folders-first and age; wherever the
// rules are free of cycles this is exactly their order. operator() gives the
// very same order one pair at a time, and is a strict weak order: it looks at
// the positioned entries of the folder (read once per folder and sorter) to
// know where the merge puts a positioned entry among the others. A sorter is a
// snapshot: make a new one after the folder or its positions change.
class ProjectFileSorter
{
public:
    // What the order looks at, read once per entry.
    struct SortKey
    {
        bool firstClass = false; // a folder, a Markdown or a rich-text document
        bool isDir = false;
        qint64 position = 0;     // > 0: manual position
        QDateTime time;          // when the project first met the entry

        bool hasPosition() const { return position > 0; }
    };

    explicit ProjectFileSorter(const std::shared_ptr<const FileMetadataCache> &cache);

    // True when a comes before b; a strict weak order.
    bool operator()(const QFileInfo &a, const QFileInfo &b) const;
    // Puts a folder's entries into the folder order.
    void sort(QList<QFileInfo> &entries) const;

    SortKey keyOf(const QFileInfo &entry) const;

    // The strict weak order behind operator().
    static bool lessThan(const SortKey &a, const SortKey &b);
    // Folders before files, then the newer first: the order between entries
    // that do not both have a position.
    static bool folderThenNewer(const SortKey &a, const SortKey &b);
    // The folder order as the indexes of the keys in their new order.
    static std::vector<int> folderOrder(const std::vector<SortKey> &keys);

    // What a pair comparison needs to know of the rest of its folder: for
    // each class, the positioned entries in their order, and for each of
    // them the weakest by folders-first and age up to it. The merge of the
    // folder order places an unpositioned entry before a positioned one
    // exactly when it beats that weakest entry.
    struct FolderContext
    {
        std::vector<SortKey> positioned[2];
        std::vector<SortKey> weakest[2];
    };
    static FolderContext folderContext(const std::vector<SortKey> &keys);
    // The folder order of two entries of the folder; a strict weak order.
    static bool lessInFolder(const FolderContext &context, const SortKey &a, const SortKey &b);

private:
    const FolderContext &contextOf(const QString &folderPath) const;

    std::shared_ptr<const FileMetadataCache> m_cache;
    std::shared_ptr<QHash<QString, FolderContext>> m_contexts;
};
