/*
 * Records a file's status and MD5 digest and later tells whether a file still matches them. Both
 * read functions and written fill the record through existing, so their results can be compared
 * with each other. A file that cannot be opened or read is recorded as known but not existing, the
 * same as an absent one. Once stat succeeds, check reads the bytes again, while isSameFileAs first
 * tries to decide from the status alone.
 */
#include "core/files/DiskFileState.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

// Nanoseconds keep two saves within one second apart; 2 s and 5 ns give 2000000005.
qint64 modifiedNs(const struct stat &info)
{
    return qint64(info.st_mtim.tv_sec) * 1000000000LL + qint64(info.st_mtim.tv_nsec);
}

int openForReading(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    // A signal can interrupt the open, which is no failure of the file, so it is tried again.
    do {
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The file's status and all its bytes, from one open file.
bool readOpenFile(int fd, struct stat *info, QByteArray *bytes)
{
    if (::fstat(fd, info) != 0)
        return false;
    bytes->clear();
    // One byte more than the size leaves room for the read that reports the end: a file of 100
    // bytes fills 100 of 101, and the next read gives 0. A file that grew meanwhile, or reports
    // size 0 but has content, is met by doubling.
    QByteArray buffer(qMax<qint64>(info->st_size, 0) + 1, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        // A read into no space would return 0 and pass for the end of the file.
        if (size == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + size, size_t(buffer.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        size += got;
    }
    buffer.resize(int(size));
    *bytes = buffer;
    return true;
}

} // namespace

DiskFileState DiskFileState::existing(const struct stat &info, const QByteArray &digest)
{
    DiskFileState state;
    state.m_known = true;
    state.m_exists = true;
    state.m_size = qint64(info.st_size);
    state.m_modifiedNs = modifiedNs(info);
    state.m_device = quint64(info.st_dev);
    state.m_inode = quint64(info.st_ino);
    state.m_version = FileVersion::of(info);
    state.m_digest = digest;
    return state;
}

DiskFileState DiskFileState::read(const QString &path, QByteArray *bytes)
{
    DiskFileState state;
    state.m_known = true;
    bytes->clear();
    const int fd = openForReading(path);
    if (fd < 0)
        return state;
    struct stat info {};
    const bool ok = readOpenFile(fd, &info, bytes);
    ::close(fd);
    if (!ok) {
        bytes->clear();
        return state;
    }
    return existing(info, digestOf(*bytes));
}

// Pieces reach consume before it is known whether the whole file can be read, so a caller has to
// discard them when the state comes back as not existing. The buffer is reused, so the pointer
// holds only during the call.
DiskFileState DiskFileState::read(const QString &path, const PieceConsumer &consume, int pieceBytes)
{
    DiskFileState state;
    state.m_known = true;
    const int fd = openForReading(path);
    if (fd < 0)
        return state;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return state;
    }
    QCryptographicHash digest(QCryptographicHash::Md5);
    // At least one byte, since a zero-length read would end the loop at once with the digest of no
    // data.
    QByteArray buffer(qMax(1, pieceBytes), Qt::Uninitialized);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        digest.addData(buffer.constData(), int(got));
        consume(buffer.constData(), int(got));
    }
    ::close(fd);
    if (!ok)
        return state;
    return existing(info, digest.result());
}

// The digest comes from the given bytes and the status from the disk, so this belongs right after
// writing exactly these bytes.
DiskFileState DiskFileState::written(const QString &path, const QByteArray &bytes)
{
    DiskFileState state;
    state.m_known = true;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return state;
    return existing(info, digestOf(bytes));
}

DiskFileState::Check DiskFileState::check(const QString &path, QByteArray *current, DiskFileState *now) const
{
    struct stat info {};
    // A file recorded as absent and still absent is Unchanged; a state that was never filled gives
    // Missing here.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return (m_known && !m_exists) ? Unchanged : Missing;
    const bool sameStatus = m_known && m_exists && m_size == qint64(info.st_size)
                            && m_modifiedNs == modifiedNs(info) && m_inode == quint64(info.st_ino);
    QByteArray bytes;
    const DiskFileState read = DiskFileState::read(path, &bytes);
    if (!read.m_exists)
        return Missing;
    // Both have to agree: a file touched without new content counts as Changed, and so does an
    // edit that keeps size and time.
    if (sameStatus && read.m_digest == m_digest) {
        if (now)
            *now = read;
        return Unchanged;
    }
    if (current)
        *current = bytes;
    if (now)
        *now = read;
    return Changed;
}

bool DiskFileState::isSameFileAs(const QString &path) const
{
    if (!m_known || !m_exists)
        return false;
    struct stat info {};
    // The test for a regular file comes before any open, which could block on a pipe.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || qint64(info.st_size) != m_size)
        return false;
    // Inode numbers are unique only within one device, so both are compared. A hard link to the
    // recorded file matches too, without its bytes being read.
    if (quint64(info.st_dev) == m_device && quint64(info.st_ino) == m_inode && modifiedNs(info) == m_modifiedNs)
        return true;
    // A copy made before the recorded version was written is another file
    // that happens to hold the same text.
    const qint64 changedNs = qint64(info.st_ctim.tv_sec) * 1000000000LL + qint64(info.st_ctim.tv_nsec);
    // With a recorded time of 2000, a file last changed at 1500 is refused, while one changed at
    // 2500 goes on to the comparison of its content.
    if (changedNs < m_modifiedNs)
        return false;
    QByteArray bytes;
    return DiskFileState::read(path, &bytes).sameBytes(*this);
}
