#pragma once

#include <QString>

class QFileInfo;

// Moves one file or folder tree to a new path, also onto another file system.
//
// On one file system the move is a rename. Across file systems (the rename
// fails with EXDEV) the item is copied — every file written, synced and read
// back for comparison, folders and symbolic links made anew — and only then is
// the source removed. When the copy fails part-way (a full disk, an unreadable
// file, a special file) what was copied is removed again and the source stays
// as it was.
//
//   FileMover mover;
//   if (!mover.move(oldPath, newPath))
//       QtLog::warning() << "... - failed to move: " << oldPath << ", error=" << mover.errorString();
class FileMover
{
public:
    // Moves oldPath to newPath; nothing may exist at newPath yet. False when
    // the item is still (only) at oldPath; errorString() then says why.
    bool move(const QString &oldPath, const QString &newPath);

    // Why the last move failed, or a note on source entries that could not be
    // removed after a complete copy of a folder (the move still succeeded).
    QString errorString() const { return m_error; }

private:
    bool moveAcrossFileSystems(const QString &oldPath, const QString &newPath);
    bool copyEntry(const QFileInfo &source, const QString &targetPath);
    bool copyFolder(const QString &sourcePath, const QString &targetPath);
    bool copyFile(const QString &sourcePath, const QString &targetPath);
    bool copySymLink(const QString &sourcePath, const QString &targetPath);
    bool sameContent(const QString &sourcePath, const QString &targetPath);
    bool fail(const QString &error);

    QString m_error;
};
