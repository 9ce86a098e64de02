/*
 * Builds file versions from stat results and compares them. at asks by path, while read stats the
 * descriptor it then reads from, so bytes and version belong to the same opened file; both go
 * through of. A failure in either yields the default, missing version.
 */
#include "utils/files/FileVersion.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const struct timespec &time)
{
    return qint64(time.tv_sec) * 1000000000LL + qint64(time.tv_nsec);
}

} // namespace

FileVersion FileVersion::of(const struct stat &info)
{
    FileVersion identity;
    identity.m_exists = true;
    identity.m_device = quint64(info.st_dev);
    identity.m_inode = quint64(info.st_ino);
    identity.m_size = qint64(info.st_size);
    identity.m_modifiedNs = nanoseconds(info.st_mtim);
    identity.m_changedNs = nanoseconds(info.st_ctim);
    return identity;
}

FileVersion FileVersion::at(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return FileVersion();
    return of(info);
}

FileVersion FileVersion::read(const QString &path, QByteArray *bytes)
{
    bytes->clear();
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return FileVersion();
    struct stat info {};
    // Only regular files are read; a folder ends as missing, with *bytes empty.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    while (ok) {
        const ssize_t got = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // Zero is the end of the file and a success; a negative result, signals aside,
            // discards what was read so far.
            ok = got == 0;
            break;
        }
        bytes->append(buffer.constData(), int(got));
    }
    ::close(fd);
    if (!ok) {
        bytes->clear();
        return FileVersion();
    }
    return of(info);
}

bool FileVersion::operator==(const FileVersion &other) const
{
    // Two missing files are equal, and a missing one equals no existing one; the other fields do
    // not count here.
    if (!m_exists || !other.m_exists)
        return m_exists == other.m_exists;
    // The change time also catches a rewrite of equal size whose modification time was set back.
    return m_device == other.m_device && m_inode == other.m_inode && m_size == other.m_size &&
           m_modifiedNs == other.m_modifiedNs && m_changedNs == other.m_changedNs;
}

QString FileVersion::toString() const
{
    if (!m_exists)
        return QStringLiteral("missing");
    return QStringLiteral("%1:%2 size=%3 modified=%4 changed=%5")
        .arg(m_device)
        .arg(m_inode)
        .arg(m_size)
        .arg(m_modifiedNs)
        .arg(m_changedNs);
}
