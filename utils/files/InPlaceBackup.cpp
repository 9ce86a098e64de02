#include "utils/files/InPlaceBackup.h"

#include "utils/QtLog.h"
#include "utils/files/FileDescriptorIo.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>

#include <algorithm>
#include <atomic>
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

std::atomic<InPlaceBackup::BirthReader> g_birthReader{nullptr};

// The file's birth time in milliseconds since the epoch, 0 where the file
// system does not keep it.
qint64 systemBirthOf(const QByteArray &path)
{
    struct statx status {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_BTIME, &status) != 0 || !(status.stx_mask & STATX_BTIME))
        return 0;
    return qint64(status.stx_btime.tv_sec) * 1000 + status.stx_btime.tv_nsec / 1000000;
}

qint64 birthOf(const QByteArray &path)
{
    const InPlaceBackup::BirthReader reader = g_birthReader.load();
    return reader ? reader(path) : systemBirthOf(path);
}

// The whole file under an open file description lock, as the write that
// makes a record holds it. Where the file system has no such locks the
// write goes on without (nothing then tells a running write's record from
// a left one, as before locks).
bool lockWhole(int fd, bool *unsupported = nullptr)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const int result = FileDescriptorIo::retryOnInterrupt([&]() { return ::fcntl(fd, F_OFD_SETLK, &lock); });
    if (unsupported)
        *unsupported = result != 0 && (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP);
    return result == 0;
}

// Whether a running write holds the record open at `fd`.
bool isHeld(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (FileDescriptorIo::retryOnInterrupt([&]() { return ::fcntl(fd, F_OFD_GETLK, &lock); }) != 0)
        return false;
    return lock.l_type != F_UNLCK;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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

// Whether the file open at `fd` is a record (or a record being written)
// that this program made.
bool isOwnRecord(int fd)
{
    struct stat status {};
    qint64 headerSize = 0;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && !headerOf(fd, status, &headerSize).isEmpty();
}

// Opens a regular file of a record's name; no device, pipe or link is
// opened (an open may do something there), whoever made it.
int openExisting(const QByteArray &path, int access)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    return FileDescriptorIo::retryOnInterrupt(
        [&]() { return ::open(path.constData(), access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK); });
}

// Removes the record piece at `part` when a write of this program began it
// and did not live to end it (no write holds it): the lock taken first, so
// that no other write removes it meanwhile, and only while its name still
// is that very file.
bool removeLeftPart(const QByteArray &part)
{
    const int fd = openExisting(part, O_RDWR);
    if (fd < 0)
        return false;
    struct stat own {};
    struct stat named {};
    const bool removed = isOwnRecord(fd) && lockWhole(fd) && ::fstat(fd, &own) == 0 &&
                         ::lstat(part.constData(), &named) == 0 && sameFile(own, named) &&
                         ::unlink(part.constData()) == 0;
    ::close(fd);
    return removed;
}

// Opens a new file for the record under a name no file has, never writing
// over one that does, and takes its lock; a piece of a record that a killed
// write left there is removed first, one a running write holds is left to
// it. -1 where none can be made.
int openPart(const QByteArray &folder, const QByteArray &base, QByteArray *part)
{
    for (int n = 1; n < 1000; ++n) {
        *part = folder + '/' + base + (n == 1 ? QByteArray() : '-' + QByteArray::number(n)) + PART_SUFFIX;
        const auto openNew = [&]() {
            return FileDescriptorIo::retryOnInterrupt([&]() {
                return ::open(part->constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            });
        };
        int fd = openNew();
        if (fd < 0 && errno == EEXIST) {
            // Taken: by a piece left (removed, and the name taken again) or
            // by one a running write holds (the next name).
            if (!removeLeftPart(*part))
                continue;
            fd = openNew();
        }
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        bool unsupported = false;
        if (lockWhole(fd, &unsupported) || unsupported)
            return fd;
        ::close(fd);
        ::unlink(part->constData());
        return -1;
    }
    return -1;
}

// The record at `path` when it names the file of `device`, `inode` and
// `birth`, no running write holds it and its texts are whole.
bool readRecord(const QByteArray &path, quint64 device, quint64 inode, qint64 birth, InPlaceBackup::Left *left)
{
    const int fd = openExisting(path, O_RDONLY);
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
    if (thisFile && isHeld(fd)) {
        QtLog::info() << "InPlaceBackup::leftFor - a write running now holds the record: " << QFile::decodeName(path);
        ::close(fd);
        return false;
    }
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
    left->sameBirth = birth != 0 && birth == recordedBirth;
    return true;
}

// Whether `name` may be a record's (not a piece of one being written).
bool isRecordName(const QByteArray &name)
{
    return name.startsWith('.') && name.contains(RECORD_SUFFIX) && !name.endsWith(PART_SUFFIX);
}

// The records in `folder` that name the file.
void readFolder(const QByteArray &folder, const struct stat &file, qint64 birth, QList<InPlaceBackup::Left> *found)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!isRecordName(name))
            continue;
        InPlaceBackup::Left left;
        // A folder reached by two paths (the project's through a link) is
        // read once.
        if (readRecord(folder + '/' + name, quint64(file.st_dev), quint64(file.st_ino), birth, &left) &&
            std::none_of(found->cbegin(), found->cend(), [&left](const InPlaceBackup::Left &known) {
                return known.device == left.device && known.inode == left.inode;
            }))
            *found << left;
    }
    ::closedir(dir);
}

// No more folders of a project are looked through for a moved file's
// records.
const int MOST_FOLDERS = 5000;

// The folders under `root` (itself among them), breadth first: no hidden
// one (the projects tree lists none, a repository's own is one), no link
// followed, at most MOST_FOLDERS of them.
QList<QByteArray> foldersUnder(const QByteArray &root)
{
    QList<QByteArray> folders{root};
    for (int next = 0; next < folders.size() && folders.size() < MOST_FOLDERS; ++next) {
        DIR *dir = ::opendir(folders.at(next).constData());
        if (!dir)
            continue;
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.' || folders.size() >= MOST_FOLDERS)
                continue;
            const QByteArray path = folders.at(next) + '/' + entry->d_name;
            bool folder = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat status {};
                folder = ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
            }
            if (folder)
                folders << path;
        }
        ::closedir(dir);
    }
    if (folders.size() >= MOST_FOLDERS)
        QtLog::warning() << "InPlaceBackup::leftFor - only the first " << MOST_FOLDERS
                         << " folders are looked through: " << QFile::decodeName(root);
    return folders;
}

// Whether the folder holds a file of a record's name.
bool holdsRecordNames(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    bool holds = false;
    while (const dirent *entry = ::readdir(dir)) {
        if (isRecordName(QByteArray(entry->d_name))) {
            holds = true;
            break;
        }
    }
    ::closedir(dir);
    return holds;
}

// The folders of a project that held files of a record's name when the
// project was first looked through in this process: records are left by
// writes of an earlier run, so the project's folders are walked once, and
// only these read again at each load.
QList<QByteArray> foldersWithRecordsUnder(const QByteArray &root)
{
    static QMutex mutex;
    static QHash<QByteArray, QList<QByteArray>> known;
    QMutexLocker locker(&mutex);
    const auto found = known.constFind(root);
    if (found != known.constEnd())
        return found.value();
    QList<QByteArray> folders;
    for (const QByteArray &folder : foldersUnder(root)) {
        if (holdsRecordNames(folder))
            folders << folder;
    }
    known.insert(root, folders);
    return folders;
}

// No byte of it but zeros: what a new empty file and a cut one both hold.
bool isBlank(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return c == '\0'; });
}

} // namespace

InPlaceBackup::Record::Record(const QString &path, int fd, quint64 device, quint64 inode)
    : m_path(path)
    , m_fd(fd)
    , m_device(device)
    , m_inode(inode)
{
}

InPlaceBackup::Record::Record(Record &&other) noexcept
{
    *this = std::move(other);
}

InPlaceBackup::Record &InPlaceBackup::Record::operator=(Record &&other) noexcept
{
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_fd = other.m_fd;
        m_device = other.m_device;
        m_inode = other.m_inode;
        other.m_fd = -1;
    }
    return *this;
}

InPlaceBackup::Record::~Record()
{
    release();
}

void InPlaceBackup::Record::release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool InPlaceBackup::Record::remove()
{
    if (m_fd < 0)
        return false;
    const QByteArray path = QFile::encodeName(m_path);
    struct stat named {};
    bool removed = false;
    if (::lstat(path.constData(), &named) != 0) {
        removed = errno == ENOENT;
    } else if (quint64(named.st_dev) != m_device || quint64(named.st_ino) != m_inode) {
        QtLog::warning() << "InPlaceBackup::Record::remove - another file stands under the record's name now: "
                         << m_path;
    } else if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        QtLog::warning() << "InPlaceBackup::Record::remove - cannot remove " << m_path;
    } else {
        syncFolder(folderOf(m_path));
        removed = true;
    }
    release();
    return removed;
}

InPlaceBackup::Record InPlaceBackup::begin(const QString &target, const struct stat &file, const QByteArray &before,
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
        // The piece is this write's own while it holds it (no other write
        // removes a held piece): renamed by its name, it is the file written.
        for (int n = 1; written && n < 1000; ++n) {
            const QByteArray path = folder + '/' + (n == 1 ? base : base + '-' + QByteArray::number(n));
            if (renameNoReplace(part, path)) {
                Record record(QFile::decodeName(path), fd, quint64(own.st_dev), quint64(own.st_ino));
                if (syncFolder(folder))
                    return record;
                record.remove();
                QtLog::warning() << "InPlaceBackup::begin - no backup copy can be made beside " << target;
                return Record();
            }
            if (errno != EEXIST)
                break;
        }
        ::unlink(part.constData());
        ::close(fd);
    } else if (fd >= 0) {
        ::unlink(part.constData());
        ::close(fd);
    }
    QtLog::warning() << "InPlaceBackup::begin - no backup copy can be made beside " << target;
    return Record();
}

QString InPlaceBackup::create(const QString &target, const struct stat &file, const QByteArray &before,
                              const QByteArray &after)
{
    return begin(target, file, before, after).path();
}

bool InPlaceBackup::remove(const QString &recordPath)
{
    const QByteArray path = QFile::encodeName(recordPath);
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return errno == ENOENT;
    const int fd = openExisting(path, O_RDONLY);
    const bool own = fd >= 0 && isOwnRecord(fd);
    const bool held = own && isHeld(fd);
    if (fd >= 0)
        ::close(fd);
    if (!own || held) {
        QtLog::warning() << "InPlaceBackup::remove - "
                         << (own ? "a running write holds it" : "not a record of this program")
                         << ", it is left as it is: " << recordPath;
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

QList<InPlaceBackup::Left> InPlaceBackup::leftFor(const QString &target, const QString &searchRoot)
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
    readFolder(folder, file, birth, &found);
    // Moved to another folder of its project since: the record stayed in
    // the folder the file was in.
    if (!searchRoot.isEmpty()) {
        const QByteArray root = QFile::encodeName(QFileInfo(searchRoot).absoluteFilePath());
        for (const QByteArray &other : foldersWithRecordsUnder(root)) {
            if (other != folder)
                readFolder(other, file, birth, &found);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Left &a, const Left &b) { return a.made < b.made; });
    return found;
}

bool InPlaceBackup::isCutFrom(const QByteArray &current, const QByteArray &after)
{
    if (current.size() > after.size())
        return false;
    for (int i = 0; i < current.size(); ++i) {
        if (current.at(i) != after.at(i) && current.at(i) != '\0')
            return false;
    }
    return true;
}

InPlaceBackup::Offer InPlaceBackup::offerFor(const QString &target, const QString &searchRoot)
{
    QList<Left> records = leftFor(target, searchRoot);
    if (records.isEmpty())
        return Offer();
    QByteArray current;
    const FileVersion version = FileVersion::read(target, &current);
    if (!version.exists()) {
        QtLog::warning() << "InPlaceBackup::offerFor - cannot read the file of a backup copy: " << target;
        return Offer();
    }
    const bool proven =
        std::all_of(records.cbegin(), records.cend(), [](const Left &left) { return left.sameBirth; });
    const auto cutOfAnAfter = [&records](const QByteArray &bytes) {
        return std::any_of(records.cbegin(), records.cend(),
                           [&bytes](const Left &left) { return bytes != left.after && isCutFrom(bytes, left.after); });
    };
    const bool blank = isBlank(current);
    if (!proven && !blank) {
        // Only the bytes can tell this file from one that took the inode
        // number of the records' file.
        const bool theirs = cutOfAnAfter(current) ||
                            std::any_of(records.cbegin(), records.cend(), [&current](const Left &left) {
                                return current == left.before || current == left.after;
                            });
        if (!theirs) {
            QtLog::info() << "InPlaceBackup::offerFor - the file holds none of its records' texts, they are not "
                             "its own and are left as they are: "
                          << target;
            return Offer();
        }
    }
    Offer offer;
    offer.unproven = !proven && blank;
    // The last write ended (only its record's removal was lost), or never
    // began: its record tells nothing more, and the one before it is judged.
    while (!offer.unproven && !records.isEmpty() &&
           (current == records.last().after || current == records.last().before)) {
        QtLog::info() << "InPlaceBackup::offerFor - the file holds a whole text of the save: "
                      << records.last().path;
        remove(records.last());
        records.removeLast();
    }
    if (records.isEmpty())
        return Offer();

    // A text from before a write that is a beginning of what an earlier
    // write was to leave is that write's cut (a load's own write over a cut
    // file, itself stopped): never a text to take.
    QVector<bool> cutBefore(records.size(), false);
    for (int j = 0; j < records.size(); ++j) {
        const QByteArray &before = records.at(j).before;
        bool whole = false;
        bool cut = false;
        for (int i = 0; i < j; ++i) {
            whole = whole || (before == records.at(i).before && !cutBefore.at(i)) || before == records.at(i).after;
            cut = cut || isCutFrom(before, records.at(i).after);
        }
        cutBefore[j] = cut && !whole;
    }
    offer.records = records;
    offer.current = current;
    offer.version = version;
    offer.last = records.last();
    offer.finished = offer.last.after;
    // The latest whole text before the last write, other than its own.
    const auto consider = [&offer](const QByteArray &text, bool isEarlierSave) {
        if (offer.hasBackup || text == offer.finished)
            return;
        offer.backup = text;
        offer.backupIsEarlierSave = isEarlierSave;
        offer.hasBackup = true;
    };
    for (int j = records.size() - 1; j >= 0; --j) {
        if (j < records.size() - 1)
            consider(records.at(j).after, true);
        if (!cutBefore.at(j))
            consider(records.at(j).before, false);
    }
    offer.cut = isCutFrom(current, offer.finished);
    if (offer.unproven)
        offer.ready = Offer::Ready::Nothing;
    else if (offer.cut || cutOfAnAfter(current))
        offer.ready = Offer::Ready::FinishTheSave;
    else
        offer.ready = Offer::Ready::KeepTheFile;
    return offer;
}

bool InPlaceBackup::settle(const Offer &offer)
{
    bool all = true;
    for (const Left &left : offer.records)
        all = remove(left) && all;
    return all;
}

void InPlaceBackup::setBirthReader(BirthReader reader)
{
    g_birthReader.store(reader);
}
