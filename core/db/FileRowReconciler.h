#pragma once

#include "core/db/FileMetadata.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class FileMetadataDao;

// Decides which row of a project's file_metadata each file and folder on disk
// is, from what the files themselves tell, never from their names alone:
// - a path keeps its row while a file stands at it, whatever rewrote it, and
//   gets it back when a file comes back to it, unless the file there proves
//   to be another row's (the same device, inode and birth time: the
//   strongest proof wins over a path);
// - a row goes to a file added under another path only when that file is
//   shown to be the gone one: the same device, inode and birth time (a
//   rename), or bytes that only the gone row and that file hold (a file
//   written anew elsewhere, as git or a sync tool does), or, in a git work
//   tree, the similarity git's own rename detection finds (a rename and an
//   edit in one step) between such files; a folder goes where its files
//   went, and a file whose bytes prove nothing (empty, or shared) follows
//   its folder's proven move under its own name. Never onto a path that has
//   a row of its own. Bytes prove only for rows whose files went since the
//   last settled judgement.
// Files added that are none of the gone ones get rows of their own, without
// marks, open to proof until their files have settled (a file arriving in
// pieces); every row with a file records what was seen of it
// (FileIdentity). A gone row that carries nothing (no mark, position,
// template, cover, author or other setting) goes with its file once the
// judgement has settled; one that carries something is kept until its file
// comes back or another file proves to be it.
//
// One reconciliation walks the whole project once (dot-entries, linked
// folders and the given left-out folders excepted), reads the rows once, and
// reads the bytes only of documents whose size, time or inode changed since
// last seen (other files only where a proof needs them). git runs without
// any of the project's configuration (GitRenameDetection). Nothing here
// touches the GUI: a reconciler may run on any thread, with a database
// connection of that thread. The projects tree calls it once a burst of
// changes has settled, and the site export at its start, so that both read
// the same rows.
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
        int dropped = 0;   // rows that went with their files (they carried nothing)
        int rowsRead = 0;  // rows read from the table
        // Whether no file added was still open to proof after this
        // judgement (none met at this look or changed since the last one):
        // the rows gone until now then prove nothing more by their bytes.
        // A caller judges again a little later where it is false.
        bool settled = true;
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

    // The moment of the look, for a judgement of files as they will stand
    // later (by default the moment reconcile() runs).
    void setLookTime(const QDateTime &time) { m_lookTime = time; }

    Result reconcile() const;

    // What the file at the path is now; the bytes of a document are read
    // (and their git object ids made) only when the recorded identity of the
    // same file, size and time does not give them already. Other files are
    // known by their status alone (readBytes forces a read).
    static FileIdentity identityOf(const QString &path, const FileIdentity &recorded = FileIdentity(),
                                   bool readBytes = false);
    // The object id git gives the bytes.
    static QString gitObjectId(const QByteArray &bytes);

    // Records what the program itself has just written at the path into the
    // row of the document there (if it has one), at once: a rename right
    // after the save is then known by the file's new inode and bytes. Opens
    // a connection of the calling thread; false when nothing was recorded.
    static bool recordWritten(const QString &projectPath, const QString &path);

private:
    bool isLeftOut(const QString &absolutePath) const;

    const FileMetadataDao &m_dao;
    QStringList m_leftOut;
    QDateTime m_lookTime;
};
