/*
 * Asks the system through access whether a file and its folder can be written, and turns the errno
 * values into one obstacle. Links are resolved first, then the kind of target is checked, then the
 * folder, then the file; the first obstacle found is returned.
 */
#include "utils/files/FileWriteAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// errno of access() asking to write, 0 where writing is allowed.
int writeAccessError(const QByteArray &path, int mode)
{
    return ::access(path.constData(), mode) == 0 ? 0 : errno;
}

bool ownedBySelf(const QByteArray &path)
{
    struct stat info {};
    // Root counts as the owner, since it may change the mode of another user's file.
    return ::stat(path.constData(), &info) == 0 && (info.st_uid == ::geteuid() || ::geteuid() == 0);
}

} // namespace

FileWriteAccess::Obstacle FileWriteAccess::obstacle(const QString &path)
{
    QString target = path;
    const QFileInfo info(path);
    // A dangling link has an empty canonical path, so the link's own path and folder are examined.
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isFile())
        return NotAFile;
    const QByteArray file = QFile::encodeName(targetInfo.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(targetInfo.absolutePath());

    // The folder first: where it refuses, making the file writable would
    // not help.
    const int folderError = writeAccessError(folder, W_OK | X_OK);
    // A file that does not exist yet has no mode to refuse, so only its folder counts.
    const int fileError = targetInfo.exists() ? writeAccessError(file, W_OK) : 0;
    if (folderError == EROFS)
        return ReadOnlyFolder;
    if (folderError == EACCES || folderError == EPERM)
        return ownedBySelf(folder) ? ReadOnlyFolder : NoPermissionInFolder;
    if (fileError == EROFS)
        return ReadOnlyFile;
    if (fileError == EACCES || fileError == EPERM)
        return ownedBySelf(file) ? ReadOnlyFile : NoPermission;
    return None;
}
