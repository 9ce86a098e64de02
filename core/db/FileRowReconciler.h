#pragma once

#include "core/db/FileMetadata.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class FileMetadataDao;

// Decides which row of a project's file_metadata each file and folder on disk
// is, from what the files themselves tell, never from their names alone:
// - a path keeps its row while a file stands at it, whatever rewrote it, and
//   gets it back when a file comes back to it; a row whose file is gone is
//   kept, marks and all;
// - a row goes to a file added under another path only when that file is
//   shown to be the gone one: the same device, inode and birth time (a
//   rename), or the same bytes (a file written anew elsewhere, as git or a
//   sync tool does), or, in a git work tree, the similarity git's own rename
//   detection finds (a rename and an edit in one step); a folder goes where
//   its files went. Never onto a path that has a row of its own.
// Files added that are none of the gone ones get rows of their own, without
// marks; every row with a file records what was seen of it (FileIdentity).
//
// One reconciliation walks the whole project once (dot-entries, linked
// folders and the given left-out folders excepted), reads the rows once, and
// reads the bytes only of files whose size, time or inode changed since last
// seen. The projects tree calls it once a burst of changes has settled, and
// the site export at its start, so that both read the same rows.
class FileRowReconciler
{
public:
    struct Move
    {
        QString from; // absolute
        QString to;   // absolute
    };
    struct Result
    {
        bool ok = true;
        QList<Move> moves;
        int met = 0;       // rows made for files met for the first time
        int refreshed = 0; // rows whose file identity was recorded anew
        int gone = 0;      // rows kept without a file
        // Every folder walked, the project folder first.
        QStringList folders;
        // Every row of the table as read, where the reconciliation changed
        // none (the table as it stands, for a reader that comes next); null
        // otherwise.
        FileMetadata::ListPtr rows;
    };

    explicit FileRowReconciler(const FileMetadataDao &dao);

    // Folders whose content is none of the project's documents (the site and
    // PDF output folders, the site's own templates).
    void setLeftOutFolders(const QStringList &folders) { m_leftOut = folders; }

    Result reconcile() const;

    // What the file at the path is now; the bytes are read (and their git
    // object id made) only when the recorded identity of the same file,
    // size and time does not give it already.
    static FileIdentity identityOf(const QString &path, const FileIdentity &recorded = FileIdentity());
    // The object id git gives the bytes.
    static QString gitObjectId(const QByteArray &bytes);

private:
    bool isLeftOut(const QString &absolutePath) const;

    const FileMetadataDao &m_dao;
    QStringList m_leftOut;
};
