#include "utils/files/InPlaceBackup.h"

#include "utils/QtLog.h"
#include "utils/files/FileDescriptorIo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char RECORD_SUFFIX[] = ".quillory-backup";
// The record while it is being written.
const char PART_SUFFIX[] = ".part";
// The first line of every record: what it is, and the form of what follows
// (one line of JSON, then the text before the write, then the text after).
const char FIRST_LINE[] = "Quillory in-place save 1\n";
// No file name of the system may be longer.
const int LONGEST_NAME = 255;
// The record's first two lines are never longer.
const int LONGEST_HEADER = 4096;

// The record's name in bytes, without the number of a second one. A name
// too long for the suffixes stands as the digest of the file's name.
QByteArray baseName(const QString &target)
{
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
    QByteArray base = '.' + name + RECORD_SUFFIX;
    if (base.size() + 10 > LONGEST_NAME)
        base = '.' + QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex() + RECORD_SUFFIX;
    return base;
}

QByteArray folderOf(const QString &target)
{
    return QFile::encodeName(QFileInfo(target).absolutePath());
}

// The folder's entry (a new name, a removed one) on disk.
bool syncFolder(const QByteArray &folder)
{
    const int fd = FileDescriptorIo::retryOnInterrupt(
        [&]() { return ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// The file's birth time in milliseconds since the epoch, 0 where the file
// system does not keep it.
qint64 birthOf(const QByteArray &path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_BTIME, &status) != 0 || !(status.stx_mask & STATX_BTIME))
        return 0;
    return qint64(status.stx_btime.tv_sec) * 1000 + status.stx_btime.tv_nsec / 1000000;
}

QString number(quint64 value)
{
    return QString::number(value);
}

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A new name for `from`, never in place of a file that has it.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system that cannot rename so: a second name, then the first
    // one gone (the link fails where the name is taken).
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// A record's first lines, read from an open file: empty where the file is
// none of this program's records (its first line, or its own device and
// inode written into it, do not match).
QJsonObject headerOf(int fd, const struct stat &status, qint64 *headerSize)
{
    QByteArray head(LONGEST_HEADER, Qt::Uninitialized);
    qint64 got = 0;
    while (got < head.size()) {
        const ssize_t n = FileDescriptorIo::retryOnInterrupt(
            [&]() { return ::pread(fd, head.data() + got, size_t(head.size() - got), off_t(got)); });
        if (n <= 0)
            break;
        got += n;
    }
    head.truncate(int(got));
    const int firstLine = int(sizeof(FIRST_LINE)) - 1;
    if (!head.startsWith(FIRST_LINE))
        return QJsonObject();
    const int end = head.indexOf('\n', firstLine);
    if (end < 0)
        return QJsonObject();
    const QJsonObject header = QJsonDocument::fromJson(head.mid(firstLine, end - firstLine)).object();
    if (header.value(QStringLiteral("recordDevice")).toString() != number(quint64(status.st_dev)) ||
        header.value(QStringLiteral("recordInode")).toString() != number(quint64(status.st_ino)))
        return QJsonObject();
    *headerSize = end + 1;
    return header;
}

// Whether the file at `path` is a record (or a record being written) that
// this program made.
bool isOwnRecord(const QByteArray &path)
{
    const int fd = FileDescriptorIo::retryOnInterrupt(
        [&]() { return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0)
        return false;
    struct stat status {};
    qint64 headerSize = 0;
    const bool own = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                     !headerOf(fd, status, &headerSize).isEmpty();
    ::close(fd);
    return own;
}

// Opens a new file for the record under a name no file has, never writing
// over one that does; a record this program left there half-written is
// removed first. -1 where none can be made.
int openPart(const QByteArray &folder, const QByteArray &base, QByteArray *part)
{
    for (int n = 1; n < 1000; ++n) {
        *part = folder + '/' + base + (n == 1 ? QByteArray() : '-' + QByteArray::number(n)) + PART_SUFFIX;
        const auto openNew = [&]() {
            return FileDescriptorIo::retryOnInterrupt([&]() {
                return ::open(part->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            });
        };
        int fd = openNew();
        if (fd < 0 && errno == EEXIST && isOwnRecord(*part) && ::unlink(part->constData()) == 0)
            fd = openNew();
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// The record at `path` when it names the file of `device`, `inode` and
// `birth` and its texts are whole.
bool readRecord(const QByteArray &path, quint64 device, quint64 inode, qint64 birth, InPlaceBackup::Left *left)
{
    const int fd = FileDescriptorIo::retryOnInterrupt(
        [&]() { return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); });
    if (fd < 0)
        return false;
    struct stat status {};
    qint64 headerSize = 0;
    QJsonObject header;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        header = headerOf(fd, status, &headerSize);
    const auto text = [&](const char *key) { return header.value(QLatin1String(key)).toString(); };
    const qint64 recordedBirth = text("fileBirth").toLongLong();
    const bool thisFile = !header.isEmpty() && text("fileDevice") == number(device) &&
                          text("fileInode") == number(inode) &&
                          // An inode number given again to a new file.
                          !(birth != 0 && recordedBirth != 0 && birth != recordedBirth);
    const qint64 beforeSize = text("beforeSize").toLongLong();
    const qint64 afterSize = text("afterSize").toLongLong();
    bool whole = false;
    if (thisFile && beforeSize >= 0 && afterSize >= 0 && status.st_size == headerSize + beforeSize + afterSize &&
        beforeSize + afterSize < qint64(std::numeric_limits<int>::max())) {
        QByteArray bytes(int(beforeSize + afterSize), Qt::Uninitialized);
        qint64 got = 0;
        while (got < bytes.size()) {
            const ssize_t n = FileDescriptorIo::retryOnInterrupt([&]() {
                return ::pread(fd, bytes.data() + got, size_t(bytes.size() - got), off_t(headerSize + got));
            });
            if (n <= 0)
                break;
            got += n;
        }
        left->before = bytes.left(int(beforeSize));
        left->after = bytes.mid(int(beforeSize));
        whole = got == bytes.size() && sha256(left->before) == text("beforeSha256").toLatin1() &&
                sha256(left->after) == text("afterSha256").toLatin1();
        if (!whole)
            QtLog::warning() << "InPlaceBackup::leftFor - a record of this file is damaged, it is left as it is: "
                             << QFile::decodeName(path);
    }
    ::close(fd);
    if (!whole)
        return false;
    left->path = QFile::decodeName(path);
    left->made = QDateTime::fromMSecsSinceEpoch(text("time").toLongLong());
    left->fileName = text("fileName");
    left->device = quint64(status.st_dev);
    left->inode = quint64(status.st_ino);
    return true;
}

} // namespace

QString InPlaceBackup::create(const QString &target, const struct stat &file, const QByteArray &before,
                              const QByteArray &after, const std::function<void()> &halfWritten)
{
    const QByteArray folder = folderOf(target);
    const QByteArray base = baseName(target);
    // The record is made under a name no load looks for, and takes its own
    // name only once its bytes are on disk: a record cut short by a kill or
    // a power cut is never taken for one.
    QByteArray part;
    const int fd = openPart(folder, base, &part);
    struct stat own {};
    if (fd >= 0 && ::fstat(fd, &own) == 0) {
        QJsonObject header;
        header.insert(QStringLiteral("fileName"), QFileInfo(target).fileName());
        header.insert(QStringLiteral("fileDevice"), number(quint64(file.st_dev)));
        header.insert(QStringLiteral("fileInode"), number(quint64(file.st_ino)));
        header.insert(QStringLiteral("fileBirth"), QString::number(birthOf(QFile::encodeName(target))));
        header.insert(QStringLiteral("recordDevice"), number(quint64(own.st_dev)));
        header.insert(QStringLiteral("recordInode"), number(quint64(own.st_ino)));
        header.insert(QStringLiteral("time"), QString::number(QDateTime::currentMSecsSinceEpoch()));
        header.insert(QStringLiteral("beforeSize"), QString::number(before.size()));
        header.insert(QStringLiteral("beforeSha256"), QString::fromLatin1(sha256(before)));
        header.insert(QStringLiteral("afterSize"), QString::number(after.size()));
        header.insert(QStringLiteral("afterSha256"), QString::fromLatin1(sha256(after)));
        const QByteArray head = FIRST_LINE + QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
        // No more readable than the file itself.
        bool written = ::fchmod(fd, file.st_mode & 0666) == 0 &&
                       FileDescriptorIo::writeAll(fd, head.constData(), head.size()) &&
                       FileDescriptorIo::writeAll(fd, before.constData(), before.size());
        if (written && halfWritten)
            halfWritten();
        written = written && FileDescriptorIo::writeAll(fd, after.constData(), after.size()) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        for (int n = 1; written && closed && n < 1000; ++n) {
            const QByteArray path = folder + '/' + (n == 1 ? base : base + '-' + QByteArray::number(n));
            if (renameNoReplace(part, path)) {
                if (syncFolder(folder))
                    return QFile::decodeName(path);
                ::unlink(path.constData());
                break;
            }
            if (errno != EEXIST)
                break;
        }
        ::unlink(part.constData());
    } else if (fd >= 0) {
        ::close(fd);
        ::unlink(part.constData());
    }
    QtLog::warning() << "InPlaceBackup::create - no backup copy can be made beside " << target;
    return QString();
}

bool InPlaceBackup::remove(const QString &recordPath)
{
    const QByteArray path = QFile::encodeName(recordPath);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return errno == ENOENT;
    if (!isOwnRecord(path)) {
        QtLog::warning() << "InPlaceBackup::remove - not a record of this program, it is left as it is: "
                         << recordPath;
        return false;
    }
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        QtLog::warning() << "InPlaceBackup::remove - cannot remove " << recordPath;
        return false;
    }
    syncFolder(folderOf(recordPath));
    return true;
}

bool InPlaceBackup::remove(const Left &left)
{
    struct stat status {};
    const QByteArray path = QFile::encodeName(left.path);
    if (::lstat(path.constData(), &status) != 0)
        return errno == ENOENT;
    // Another file under its name since it was read: not the record.
    if (quint64(status.st_dev) != left.device || quint64(status.st_ino) != left.inode) {
        QtLog::warning() << "InPlaceBackup::remove - another file stands under the record's name now: "
                         << left.path;
        return false;
    }
    return remove(left.path);
}

QList<InPlaceBackup::Left> InPlaceBackup::leftFor(const QString &target)
{
    // The record lies beside the file a link points to.
    const QFileInfo info(target);
    const QString real = info.isSymLink() && !info.canonicalFilePath().isEmpty() ? info.canonicalFilePath() : target;
    const QByteArray realPath = QFile::encodeName(real);
    struct stat file {};
    QList<Left> found;
    if (::stat(realPath.constData(), &file) != 0 || !S_ISREG(file.st_mode))
        return found;
    const qint64 birth = birthOf(realPath);
    const QByteArray folder = folderOf(real);
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (!name.startsWith('.') || !name.contains(RECORD_SUFFIX) || name.endsWith(PART_SUFFIX))
                continue;
            Left left;
            if (readRecord(folder + '/' + name, quint64(file.st_dev), quint64(file.st_ino), birth, &left))
                found << left;
        }
        ::closedir(dir);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Left &a, const Left &b) { return a.made < b.made; });
    return found;
}
