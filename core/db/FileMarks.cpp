/*
 * Works out a file's marks from its own row first and then from the row of each source its name
 * points to, reading rows through a lookup that the cache overload serves from memory.
 */
#include "core/db/FileMarks.h"

#include "core/db/FileMetadataCache.h"
#include "core/files/FileDerivatives.h"

#include <QDir>
#include <QFileInfo>

FileMarks::FileMarks(bool draft, bool unlisted)
    : m_draft(draft)
    , m_unlisted(unlisted)
{
}

FileMarks FileMarks::of(const QString &filePath, const RowLookup &rowOf)
{
    FileMarks marks;
    if (const FileMetadata::Ptr own = rowOf(filePath)) {
        marks.m_draft = own->isDraft();
        marks.m_unlisted = own->isUnlisted();
    }
    const QFileInfo info(filePath);
    const QStringList sources = FileDerivatives::sourceNames(info.fileName());
    if (sources.isEmpty())
        return marks;
    const QDir folder = info.dir();
    for (const QString &source : sources) {
        const QString sourcePath = folder.filePath(source);
        // A source gone from the folder is passed over, even when its row is still there.
        if (!QFileInfo(sourcePath).isFile())
            continue;
        if (const FileMetadata::Ptr row = rowOf(sourcePath)) {
            // Marks only add up: a copy marked draft stays one beside a public source.
            marks.m_draft = marks.m_draft || row->isDraft();
            marks.m_unlisted = marks.m_unlisted || row->isUnlisted();
        }
    }
    return marks;
}

FileMarks FileMarks::of(const QString &filePath, const FileMetadataCache &cache)
{
    return of(filePath, [&cache](const QString &path) { return cache.getByFilePath(path); });
}
