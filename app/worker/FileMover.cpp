/*
 * Moves a file, folder or symbolic link to a new path, refusing when that path is taken. A plain
 * rename is tried first. Only when the system reports two different file systems is the item
 * copied and its source then removed. The copy walks folders recursively, reads every regular file
 * back to compare it, and leaves the source alone until the whole item has been copied. A failing
 * step stores its reason in m_error and returns false, which ends the walk, so the caller sees the
 * first cause and the partial copy is removed.
 */
#include "app/worker/FileMover.h"

#include "core/files/ByteNames.h"
#include "utils/QtLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The unit for copying and for comparing. A file of 600 KiB takes reads of 256, 256 and 88 KiB,
// then an empty one that ends the loop.
constexpr qint64 BlockSize = 256 * 1024;

// Takes the error number as an argument because later calls may overwrite errno; callers save it
// before they build a message.
QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// rename(2) that never replaces an item at newPath. Where the file system
// cannot refuse by itself, the check comes first.
bool renameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean that the file system or the kernel lacks the no-replace flag. Other
    // errors, EXDEV among them, stay in errno for move() to judge.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat existing;
    // lstat does not follow links, so a dangling link at the new path counts as taken too. Setting
    // EEXIST gives the caller the same error as the flag would.
    if (::lstat(to.constData(), &existing) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

// The folder that holds path must let an entry be removed from it.
bool canRemoveFrom(const QString &folderPath)
{
    // Removing an entry needs write and search permission on its folder, not on the entry itself.
    // On failure errno holds the reason.
    return ::access(QFile::encodeName(folderPath).constData(), W_OK | X_OK) == 0;
}

// Removes what lies at path: a folder tree (never following symbolic links),
// or a file or link.
void removeItem(const QString &path)
{
    const QFileInfo info(path);
    // isDir() is also true for a link to a folder; without the second test the contents of the
    // link's target would be deleted.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

} // namespace

bool FileMover::move(const QString &oldPath, const QString &newPath)
{
    m_error.clear();
    if (renameWithoutReplacing(QFile::encodeName(oldPath), QFile::encodeName(newPath)))
        return true;
    const int error = errno;
    // Only EXDEV can be cured by copying; an error such as EEXIST must end the move here.
    if (error != EXDEV)
        return fail(systemError(error));
    return moveAcrossFileSystems(oldPath, newPath);
}

bool FileMover::moveAcrossFileSystems(const QString &oldPath, const QString &newPath)
{
    const QFileInfo source(oldPath);
    // The source goes only after a complete copy: it must be removable.
    if (!canRemoveFrom(source.absolutePath())) {
        const int error = errno;
        return fail(QStringLiteral("cannot remove from the folder %1 (%2)").arg(source.absolutePath(),
                                                                                 systemError(error)));
    }
    // Checked again because EXDEV does not tell whether newPath is free. exists() follows links
    // and is false for a dangling one, hence the second test.
    if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink())
        return fail(systemError(EEXIST));
    // A copy made from Qt's listings would leave such entries behind, split
    // from the folder: the folder stays where it is, whole.
    if (source.isDir() && !source.isSymLink()) {
        const QStringList unreadable = ByteNames::unreadableNamesBelow(oldPath);
        if (!unreadable.isEmpty())
            return fail(QStringLiteral("names that are not UTF-8 cannot be moved to another disk: %1")
                            .arg(unreadable.join(QStringLiteral(", "))));
    }

    if (!copyEntry(source, newPath)) {
        // Whatever was made at newPath is this copy's, which never finished.
        removeItem(newPath);
        return false;
    }

    if (source.isDir() && !source.isSymLink()) {
        // Every folder of the tree was found removable before copying; what is
        // left now stays beside the complete copy.
        if (!QDir(oldPath).removeRecursively()) {
            m_error = QStringLiteral("entries of the old folder could not be removed: %1").arg(oldPath);
            QtLog::warning() << "FileMover::move - " << m_error;
        }
        // The move counts as done although m_error may be set: the old tree may be partly gone, so
        // the copy has to stay.
        return true;
    }
    if (!QFile::remove(oldPath)) {
        const QString error = QStringLiteral("cannot remove the old file (%1)").arg(QFile(oldPath).errorString());
        // A single file that could not be removed is still whole, so here the copy goes and the
        // item remains at its old path only.
        removeItem(newPath);
        return fail(error);
    }
    return true;
}

bool FileMover::copyEntry(const QFileInfo &source, const QString &targetPath)
{
    const QString sourcePath = source.absoluteFilePath();
    // Links come first, since isDir() and isFile() answer for the target of a link.
    if (source.isSymLink())
        return copySymLink(sourcePath, targetPath);
    if (source.isDir())
        return copyFolder(sourcePath, targetPath);
    if (source.isFile())
        return copyFile(sourcePath, targetPath);
    if (!source.exists())
        return fail(QStringLiteral("no such file or folder: %1").arg(sourcePath));
    // Pipes, sockets and devices end up here, and one of them inside a folder fails the move of
    // the whole folder.
    return fail(QStringLiteral("not a file, folder or link: %1").arg(sourcePath));
}

bool FileMover::copyFolder(const QString &sourcePath, const QString &targetPath)
{
    if (!canRemoveFrom(sourcePath)) {
        const int error = errno;
        return fail(QStringLiteral("cannot remove from the folder %1 (%2)").arg(sourcePath, systemError(error)));
    }
    // mkdir fails on an existing path, so two folders are never merged. Mode 0700 lets the owner
    // fill the folder; the source's permissions follow at the end.
    if (::mkdir(QFile::encodeName(targetPath).constData(), 0700) != 0) {
        const int error = errno;
        return fail(QStringLiteral("cannot create the folder %1 (%2)").arg(targetPath, systemError(error)));
    }

    // Hidden and System bring in dot files, dangling links and special files. An entry missing
    // from this list would not be copied, yet would be deleted with the source.
    const QFileInfoList entries = QDir(sourcePath).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                 | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (!copyEntry(entry, QDir(targetPath).filePath(entry.fileName())))
            return false;
    }
    // Last, so that a read-only folder still took its entries.
    QFile::setPermissions(targetPath, QFile::permissions(sourcePath));
    return true;
}

bool FileMover::copyFile(const QString &sourcePath, const QString &targetPath)
{
    QFile in(sourcePath);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1 (%2)").arg(sourcePath, in.errorString()));
    QFile out(targetPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(QStringLiteral("cannot create %1 (%2)").arg(targetPath, out.errorString()));

    QByteArray block(BlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(block.data(), block.size());
        if (read < 0)
            return fail(QStringLiteral("cannot read %1 (%2)").arg(sourcePath, in.errorString()));
        if (read == 0)
            break;
        if (out.write(block.constData(), read) != read)
            return fail(QStringLiteral("cannot write %1 (%2)").arg(targetPath, out.errorString()));
    }
    // Hands Qt's buffer to the system, so that fsync below covers all the data and no later write
    // changes the modification time set in between.
    if (!out.flush())
        return fail(QStringLiteral("cannot write %1 (%2)").arg(targetPath, out.errorString()));
    out.setPermissions(in.permissions());
    out.setFileTime(in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
    // On the disk before the source may go.
    if (::fsync(out.handle()) != 0) {
        const int error = errno;
        return fail(QStringLiteral("cannot write %1 (%2)").arg(targetPath, systemError(error)));
    }
    out.close();
    if (out.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot write %1 (%2)").arg(targetPath, out.errorString()));
    return sameContent(sourcePath, targetPath);
}

bool FileMover::copySymLink(const QString &sourcePath, const QString &targetPath)
{
    // The link as it is written, relative targets included.
    QByteArray target(4096, Qt::Uninitialized);
    const ssize_t size = ::readlink(QFile::encodeName(sourcePath).constData(), target.data(), target.size());
    // readlink cuts a long target without an error, so a completely filled buffer is taken as too
    // long: 4095 bytes pass, 4096 do not.
    if (size < 0 || size >= target.size()) {
        const int error = size < 0 ? errno : ENAMETOOLONG;
        return fail(QStringLiteral("cannot read the link %1 (%2)").arg(sourcePath, systemError(error)));
    }
    target.truncate(int(size));
    if (::symlink(target.constData(), QFile::encodeName(targetPath).constData()) != 0) {
        const int error = errno;
        return fail(QStringLiteral("cannot create the link %1 (%2)").arg(targetPath, systemError(error)));
    }
    return true;
}

bool FileMover::sameContent(const QString &sourcePath, const QString &targetPath)
{
    QFile source(sourcePath);
    QFile copy(targetPath);
    if (!source.open(QIODevice::ReadOnly) || !copy.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read back %1").arg(targetPath));
    if (source.size() != copy.size())
        return fail(QStringLiteral("the copy %1 differs from its source").arg(targetPath));
    for (;;) {
        const QByteArray expected = source.read(BlockSize);
        const QByteArray actual = copy.read(BlockSize);
        if (expected != actual)
            return fail(QStringLiteral("the copy %1 differs from its source").arg(targetPath));
        if (expected.isEmpty())
            break;
    }
    // read() returns an empty array on an error as well as at the end, so two empty blocks prove
    // equality only when neither file reports an error.
    if (source.error() != QFileDevice::NoError || copy.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read back %1").arg(targetPath));
    return true;
}

bool FileMover::fail(const QString &error)
{
    m_error = error;
    return false;
}
