#pragma once

#include "core/db/FileMetadata.h"

#include <QString>

#include <functional>

class FileMetadataCache;

// The draft and unlisted marks a file is shown and published with: its own
// row's, joined with those of every file its name says it comes from
// (FileDerivatives: a conflict copy, a merge tool's side, a backup, a swap or
// partial file) while that file stands in the same folder. A copy of a draft
// is a draft, a copy of an unlisted document unlisted; a copy of a public
// document goes by its own row, as a new document does. A copy that outlives
// its document goes by its own row alone.
//
// Decided when asked: whether the source stands is read from the disk at the
// call, the rows from the lookup given.
class FileMarks
{
public:
    // The row of an absolute path, null when it has none.
    using RowLookup = std::function<FileMetadata::Ptr(const QString &filePath)>;

    FileMarks() = default;
    FileMarks(bool draft, bool unlisted);

    bool isDraft() const { return m_draft; }
    bool isUnlisted() const { return m_unlisted; }

    static FileMarks of(const QString &filePath, const RowLookup &rowOf);
    // With the rows the cache holds.
    static FileMarks of(const QString &filePath, const FileMetadataCache &cache);

private:
    bool m_draft = false;
    bool m_unlisted = false;
};
