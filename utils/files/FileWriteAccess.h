#pragma once

#include <QString>

// What keeps a file from being written where it stands, as far as the file
// system tells without writing a byte: a read-only file, a folder where no
// file can be replaced (read-only, or on a file system mounted read-only),
// or a file or folder of another user. A write through a save file needs
// both the file and its folder writable. Where nothing keeps the file from
// being written, a write that failed all the same was refused by the disk
// (full, or failing).
class FileWriteAccess
{
public:
    enum Obstacle {
        None,
        // The file itself: its mode (the owner may change it), or a file
        // system that holds it read-only.
        ReadOnlyFile,
        // Its folder, where the new version is put beside the old.
        ReadOnlyFolder,
        // The file belongs to someone else, who did not allow writing it.
        NoPermission,
        // Its folder belongs to someone else, who did not allow making files
        // there (the file itself may be writable): the new version cannot be
        // put beside the old.
        NoPermissionInFolder,
        // Something other than a file stands at the path (a folder made
        // where the file was): no file can be written there.
        NotAFile,
    };

    // A link is looked at through to its target, as the safe write follows it.
    static Obstacle obstacle(const QString &path);
};
