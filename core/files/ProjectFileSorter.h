#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QList>

#include <memory>
#include <vector>

class FileMetadataCache;

// The order of a project folder's entries: documents and folders before every
// other file; then the user's manual order where entries have a position; then
// folders before files; then the newest first (birth time, else the time of
// the last metadata change). Positions come from a FileMetadataCache, which
// must hold the folder's records when the entries are compared.
//
// Entries with a position are ordered among themselves by position, and entries
// without one by folders-first and age; between the two kinds the rule is
// folders-first and age again. Over a whole folder those three rules can form a
// cycle, so that no order satisfies them all. sort() gives the folder's order:
// each kind in its own order, merged by folders-first and age; wherever the
// rules are free of cycles this is exactly their order. operator() is a strict
// weak order for single comparisons and for the standard sorts (which must
// never be given an inconsistent comparison): it puts positioned entries before
// unpositioned ones of the same class and otherwise follows the rules above.
class ProjectFileSorter
{
public:
    // What the order looks at, read once per entry.
    struct SortKey
    {
        bool firstClass = false; // a folder, a Markdown or a rich-text document
        bool isDir = false;
        qint64 position = 0;     // > 0: manual position
        QDateTime time;          // birth time, else metadata change time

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

private:
    std::shared_ptr<const FileMetadataCache> m_cache;
};
