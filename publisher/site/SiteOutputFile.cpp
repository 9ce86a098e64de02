#include "publisher/site/SiteOutputFile.h"

#include "utils/files/FileDescriptorIo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// Named: the library's files are compiled in batches, where local names of
// one file meet those of the others.
namespace SiteOutputDetail {

std::atomic<unsigned> s_temporaryNumber{0};
const uid_t s_userId = ::geteuid();

QString tr(const char *text)
{
    return QCoreApplication::translate("SiteOutputFile", text);
}

int openNew(const QByteArray &path, mode_t mode)
{
    return FileDescriptorIo::retryOnInterrupt(
        [&] { return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); });
}

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The folder of a path, with its closing slash.
QByteArray folderOf(const QByteArray &path)
{
    return path.left(path.lastIndexOf('/') + 1);
}

// What stands at a target before it is written.
struct Place
{
    enum Kind { Missing, RegularFile, Other };
    Kind kind = Other;
    struct stat info = {};

    Place() = default;
    // Nothing stands there, as far as is known: the file is made at once.
    static Place assumedMissing()
    {
        Place place;
        place.kind = Missing;
        return place;
    }
    explicit Place(const QByteArray &path)
    {
        if (::lstat(path.constData(), &info) != 0)
            kind = errno == ENOENT ? Missing : Other;
        else
            kind = S_ISREG(info.st_mode) ? RegularFile : Other;
    }
};

// What stands at a target, looked at unless its folder was made by these
// writes (SiteOutputReleases::madeFolder).
Place placeOf(const QByteArray &targetPath, const SiteOutputReleases *releases)
{
    if (releases && releases->madeFolder(folderOf(targetPath)))
        return Place::assumedMissing();
    return Place(targetPath);
}

// The process's file mode creation mask, read once (setting it to read it
// would race with the files other threads make); -1 when it cannot be read.
int processUmask()
{
    static const int mask = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const int value = line.mid(6).trimmed().toInt(&ok, 8);
                return ok ? value : -1;
            }
        }
        return -1;
    }();
    return mask;
}

// A write lease tells whether another process has a file open. Should one
// open it while the lease is held, the kernel signals the holder (SIGIO),
// whose default action ends the process: unless the program handles it, the
// signal is ignored, and the lease, dropped at once, only delays that open.
void ignoreLeaseBreaks()
{
    static const bool ignored = [] {
        struct sigaction current;
        if (::sigaction(SIGIO, nullptr, &current) != 0)
            return false;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
            ::signal(SIGIO, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

// Opens a regular file for reading without following a link at its place
// and without waiting on a pipe that replaced it meanwhile.
int openToCompare(const QByteArray &path)
{
    return FileDescriptorIo::retryOnInterrupt([&] {
        return ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
}

// Whether the file holds exactly these bytes. Its size was found equal.
bool holdsBytes(const QByteArray &path, const char *data, qint64 size)
{
    Descriptor file{openToCompare(path)};
    if (file.fd < 0)
        return false;
    // One byte more than expected is asked for, so that a file that grew
    // meanwhile is told apart; a short read of a regular file is its end.
    const qint64 chunk = std::min<qint64>(size + 1, 1 << 18);
    std::unique_ptr<char[]> buffer(new char[size_t(chunk)]);
    qint64 done = 0;
    for (;;) {
        const ssize_t got =
            FileDescriptorIo::retryOnInterrupt([&] { return ::read(file.fd, buffer.get(), size_t(chunk)); });
        if (got < 0)
            return false;
        if (done + got > size || std::memcmp(buffer.get(), data + done, size_t(got)) != 0)
            return false;
        done += got;
        if (got < chunk)
            return done == size;
    }
}

// Whether the file at path holds the same bytes as the open source file.
// Both sizes were found equal.
bool holdsCopyOf(const QByteArray &path, int source, qint64 size)
{
    Descriptor file{openToCompare(path)};
    if (file.fd < 0)
        return false;
    const size_t chunk = size_t(std::min<qint64>(size + 1, 1 << 18));
    std::unique_ptr<char[]> ours(new char[chunk]);
    std::unique_ptr<char[]> theirs(new char[chunk]);
    qint64 done = 0;
    for (;;) {
        const ssize_t got =
            FileDescriptorIo::retryOnInterrupt([&] { return ::pread(file.fd, ours.get(), chunk, done); });
        if (got < 0)
            return false;
        qint64 read = 0;
        while (read < got) {
            const ssize_t part = FileDescriptorIo::retryOnInterrupt(
                [&] { return ::pread(source, theirs.get() + read, size_t(got - read), done + read); });
            if (part <= 0)
                return false;
            read += part;
        }
        if (done + got > size || std::memcmp(ours.get(), theirs.get(), size_t(got)) != 0)
            return false;
        done += got;
        if (size_t(got) < chunk)
            return done == size;
    }
}

// The file being written: the target itself when nothing stood at its place,
// else a temporary file beside it that replaces it once complete. Closes the
// descriptor and removes what it made unless the write got to the end.
class PendingFile
{
public:
    ~PendingFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }

    int fd() const { return m_fd; }

    // Made new (O_EXCL: a file or link is never opened and written through);
    // the folder is made when missing. size: the bytes the file will hold,
    // or -1 when not known. Where something stands at the target, a spare of
    // the releases serves when one fits.
    bool create(const QByteArray &targetPath, const Place &place, mode_t mode, qint64 size,
                SiteOutputReleases *releases, QString *error)
    {
        if (place.kind == Place::Missing) {
            m_fd = openNew(targetPath, mode);
            if (m_fd < 0 && errno == ENOENT) {
                const QString folder = QFileInfo(QFile::decodeName(targetPath)).absolutePath();
                if (!QDir().mkpath(folder)) {
                    const int reason = errno;
                    if (error)
                        *error = tr("the folder %1 cannot be made (%2)").arg(folder, qt_error_string(reason));
                    return false;
                }
                if (releases)
                    releases->noteMadeFolder(folder);
                m_fd = openNew(targetPath, mode);
            }
            if (m_fd >= 0) {
                m_path = targetPath;
                m_inPlace = true;
                return true;
            }
            if (errno != EEXIST) {
                if (error)
                    *error = qt_error_string(errno);
                return false;
            }
            // Made meanwhile by another writer: replaced like any other.
        }
        // Something stands there (an earlier export's file, a link): it is
        // replaced only by a complete file of a name no other writer uses.
        if (releases && reuseSpare(targetPath, mode, size, releases))
            return true;
        static const QByteArray processId = QByteArray::number(::getpid());
        const int slash = targetPath.lastIndexOf('/');
        const QByteArray prefix = targetPath.left(slash + 1) + ".qy-" + processId + '-';
        // A name left by an earlier process of the same id is passed over.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QByteArray path = prefix + QByteArray::number(++s_temporaryNumber) + ".part";
            m_fd = openNew(path, mode);
            if (m_fd >= 0) {
                m_path = path;
                break;
            }
            if (errno != EEXIST)
                break;
        }
        if (m_fd < 0) {
            if (error)
                *error = qt_error_string(errno);
            return false;
        }
        // The blocks are taken before the bytes come (the size still follows
        // the bytes written, should a copied file have shrunk): a full disk
        // says so at once, and the file system need not write the new file
        // out while it renames it over the earlier one (ext4 does so for
        // files whose blocks are not placed yet), holding the folder's lock
        // on which the other threads writing into that folder wait.
        if (size > 0 && FileDescriptorIo::retryOnInterrupt([&] {
                            return ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
                        }) != 0
            && errno != EOPNOTSUPP && errno != ENOSYS) {
            if (error)
                *error = qt_error_string(errno);
            return false;
        }
        return true;
    }

    // Closes the file and, when it is a temporary one, puts it at the
    // target's place. An earlier file swaps names with it and is removed
    // after: by the releases where given, else here. The earlier file is so
    // freed outside the rename, which holds the folder's lock (on which the
    // other threads making files in that folder wait) until it returns;
    // freeing the file's blocks can wait on the disk (a file system that
    // discards freed blocks does so at once), a removal frees them once the
    // folder's lock is given back.
    bool finish(const QByteArray &targetPath, const Place &place, SiteOutputReleases *releases, QString *error)
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            if (error)
                *error = qt_error_string(errno);
            return false;
        }
        if (m_inPlace) {
            m_path.clear();
            return true;
        }
        if (place.kind == Place::RegularFile) {
            if (::renameat2(AT_FDCWD, m_path.constData(), AT_FDCWD, targetPath.constData(), RENAME_EXCHANGE) == 0) {
                if (releases)
                    releases->keepSpare(folderOf(targetPath), m_path);
                else
                    ::unlink(m_path.constData());
                m_path.clear();
                return true;
            }
            // A file system without the swap, or the earlier file gone
            // meanwhile: a plain rename.
            if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != ENOENT) {
                if (error)
                    *error = qt_error_string(errno);
                return false;
            }
        }
        if (::rename(m_path.constData(), targetPath.constData()) != 0) {
            if (error)
                *error = qt_error_string(errno);
            return false;
        }
        m_path.clear();
        return true;
    }

private:

    // Opens a spare of the target's folder to be written over. A spare that
    // another process has open (a reader of the earlier page, which must
    // keep its bytes), that another name links to, or that is not ours is
    // removed and not written. False when none serves: a file is made new.
    bool reuseSpare(const QByteArray &targetPath, mode_t mode, qint64 size, SiteOutputReleases *releases)
    {
        const int umask = processUmask();
        if (umask < 0)
            return false;
        // A file made new would get the mode less the umask.
        const mode_t wanted = mode & ~mode_t(umask) & 07777;
        const off_t length = size < 0 ? 0 : off_t(size);
        for (;;) {
            const QByteArray spare = releases->takeSpare(folderOf(targetPath));
            if (spare.isEmpty())
                return false;
            // Not blocking on a lease that another process holds on it.
            Descriptor file{FileDescriptorIo::retryOnInterrupt([&] {
                return ::open(spare.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            })};
            struct stat info;
            // A write lease is granted only while no other open file refers
            // to it (a descriptor, a mapping); no one else can open it by
            // its name, which no other writer uses, once the lease is gone.
            bool fits = file.fd >= 0 && ::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode)
                && info.st_nlink == 1 && info.st_uid == s_userId;
            if (fits)
                ignoreLeaseBreaks();
            if (fits && ::fcntl(file.fd, F_SETLEASE, F_WRLCK) != 0) {
                // A file system without leases: no spare can be told free.
                if (errno != EAGAIN)
                    releases->refuseSpares();
                fits = false;
            }
            if (fits)
                ::fcntl(file.fd, F_SETLEASE, F_UNLCK);
            // The bytes it holds go beyond the new ones: cut first, so that
            // no byte of the earlier file stays past the new end; room for
            // more bytes than its blocks hold is taken before they come (a
            // full disk says so at once).
            if (!fits || ((info.st_mode & 07777) != wanted && ::fchmod(file.fd, wanted) != 0)
                || (info.st_size > length && ::ftruncate(file.fd, length) != 0)
                || (length > info.st_size && length > qint64(info.st_blocks) * 512
                    && FileDescriptorIo::retryOnInterrupt([&] {
                                                 return ::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, length);
                                             }) != 0
                    && errno != EOPNOTSUPP && errno != ENOSYS)) {
                releases->release(spare);
                continue;
            }
            m_fd = file.fd;
            file.fd = -1;
            m_path = spare;
            return true;
        }
    }

    int m_fd = -1;
    QByteArray m_path;
    bool m_inPlace = false;
};

} // namespace SiteOutputDetail

bool SiteOutputFile::write(const QString &target, const QByteArray &bytes, QString *error,
                           SiteOutputReleases *releases)
{
    using namespace SiteOutputDetail;
    const QByteArray targetPath = QFile::encodeName(target);
    const Place place = placeOf(targetPath, releases);
    // The same bytes stay where they are, time stamp and all.
    if (place.kind == Place::RegularFile && place.info.st_size == bytes.size()
        && holdsBytes(targetPath, bytes.constData(), bytes.size()))
        return true;
    PendingFile file;
    if (!file.create(targetPath, place, 0666, bytes.size(), releases, error))
        return false;
    if (!FileDescriptorIo::writeAll(file.fd(), bytes.constData(), bytes.size())) {
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
    return file.finish(targetPath, place, releases, error);
}

bool SiteOutputFile::copy(const QString &sourcePath, const QString &target, QString *error,
                          SiteOutputReleases *releases)
{
    using namespace SiteOutputDetail;
    const QByteArray source = QFile::encodeName(sourcePath);
    Descriptor in{
        FileDescriptorIo::retryOnInterrupt([&] { return ::open(source.constData(), O_RDONLY | O_CLOEXEC); })};
    if (in.fd < 0) {
        if (error)
            *error = tr("%1 cannot be read (%2)").arg(sourcePath, qt_error_string(errno));
        return false;
    }
    struct stat info;
    if (::fstat(in.fd, &info) != 0) {
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        if (error)
            *error = qt_error_string(EISDIR);
        return false;
    }
    const QByteArray targetPath = QFile::encodeName(target);
    const Place place = placeOf(targetPath, releases);
    const bool regular = S_ISREG(info.st_mode);
    // A copy with the source's bytes and permissions stays where it is.
    if (regular && place.kind == Place::RegularFile && place.info.st_size == info.st_size
        && (place.info.st_mode & 0777) == (info.st_mode & 0777) && holdsCopyOf(targetPath, in.fd, info.st_size))
        return true;
    PendingFile file;
    if (!file.create(targetPath, place, 0600, regular ? info.st_size : -1, releases, error))
        return false;
    // The copy gets the source's permissions whatever the umask.
    if (::fchmod(file.fd(), info.st_mode & 0777) != 0
        || !FileDescriptorIo::copyAll(in.fd, file.fd(), regular && info.st_size > 0 ? info.st_size : -1)) {
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
    return file.finish(targetPath, place, releases, error);
}

class SiteOutputReleases::Threads
{
public:
    ~Threads()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_more.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // False when the file is better removed by the caller: too many wait
    // already, or no thread could be started.
    bool offer(const QByteArray &path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending >= MAX_PENDING)
            return false;
        // Threads start as files wait for them: a re-export that replaces a
        // handful of files starts one, not all of them.
        if (m_threads.empty() || (m_waiting.size() + 1 >= BATCH && int(m_threads.size()) == m_busy))
            startOne();
        if (m_threads.empty())
            return false;
        m_waiting.push_back(path);
        ++m_pending;
        // A thread is woken for a batch, not for every file: waking costs
        // the writer and the thread a system call each.
        if (m_idle > 0 && m_waiting.size() >= BATCH)
            m_more.notify_one();
        return true;
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_pending == 0)
            return;
        ++m_flushing;
        m_more.notify_all();
        m_done.wait(lock, [this] { return m_pending == 0; });
        --m_flushing;
    }

private:
    // Freeing is the disk's work: a few threads let the disk take several
    // files at once, on any number of cores.
    static constexpr size_t THREAD_COUNT = 8;
    // Files a thread takes at a time.
    static constexpr size_t BATCH = 8;
    // Files at most waiting to be removed.
    static constexpr int MAX_PENDING = 512;

    void startOne()
    {
        if (m_threads.size() >= THREAD_COUNT)
            return;
        try {
            m_threads.emplace_back([this] { run(); });
        } catch (const std::system_error &) {
            // Those that started serve.
        }
    }

    void run()
    {
        std::vector<QByteArray> batch;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_more.wait(lock, [this] {
                return m_waiting.size() >= BATCH || ((m_stop || m_flushing > 0) && !m_waiting.empty())
                    || (m_stop && m_waiting.empty());
            });
            --m_idle;
            if (m_waiting.empty())
                return;
            const size_t count = std::min(BATCH, m_waiting.size());
            batch.assign(m_waiting.end() - std::ptrdiff_t(count), m_waiting.end());
            m_waiting.resize(m_waiting.size() - count);
            // More than a batch waits: another thread takes the next.
            if (m_idle > 0 && m_waiting.size() >= BATCH)
                m_more.notify_one();
            ++m_busy;
            lock.unlock();
            for (const QByteArray &path : batch)
                ::unlink(path.constData());
            lock.lock();
            --m_busy;
            m_pending -= int(count);
            if (m_pending == 0)
                m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_more;
    std::condition_variable m_done;
    std::vector<QByteArray> m_waiting;
    std::vector<std::thread> m_threads;
    // Handed over and not yet freed.
    int m_pending = 0;
    // Threads waiting for files, and callers waiting for every file freed.
    int m_idle = 0;
    int m_flushing = 0;
    // Threads removing a batch just now.
    int m_busy = 0;
    bool m_stop = false;
};

// Spares by folder (its path up to the last slash).
class SiteOutputReleases::MadeFolders
{
public:
    mutable std::mutex mutex;
    QSet<QByteArray> folders;
};

class SiteOutputReleases::Spares
{
public:
    std::mutex mutex;
    std::unordered_map<std::string, std::vector<QByteArray>> byFolder;
    bool refused = false;
};

SiteOutputReleases::SiteOutputReleases()
    : m_threads(std::make_unique<Threads>())
    , m_spares(std::make_unique<Spares>())
    , m_madeFolders(std::make_unique<MadeFolders>())
{
}

void SiteOutputReleases::noteMadeFolder(const QString &folder)
{
    const QByteArray key = QFile::encodeName(QDir::cleanPath(folder)) + '/';
    std::lock_guard<std::mutex> lock(m_madeFolders->mutex);
    m_madeFolders->folders.insert(key);
}

bool SiteOutputReleases::madeFolder(const QString &folder) const
{
    return madeFolder(QFile::encodeName(QDir::cleanPath(folder)) + '/');
}

bool SiteOutputReleases::madeFolder(const QByteArray &folder) const
{
    std::lock_guard<std::mutex> lock(m_madeFolders->mutex);
    return m_madeFolders->folders.contains(folder);
}

SiteOutputReleases::~SiteOutputReleases()
{
    releaseSpares();
}

QByteArray SiteOutputReleases::takeSpare(const QByteArray &folder)
{
    std::lock_guard<std::mutex> lock(m_spares->mutex);
    const auto found = m_spares->byFolder.find(folder.toStdString());
    if (found == m_spares->byFolder.end() || found->second.empty())
        return {};
    QByteArray path = std::move(found->second.back());
    found->second.pop_back();
    return path;
}

void SiteOutputReleases::keepSpare(const QByteArray &folder, const QByteArray &path)
{
    {
        std::lock_guard<std::mutex> lock(m_spares->mutex);
        if (!m_spares->refused) {
            m_spares->byFolder[folder.toStdString()].push_back(path);
            return;
        }
    }
    release(path);
}

void SiteOutputReleases::refuseSpares()
{
    {
        std::lock_guard<std::mutex> lock(m_spares->mutex);
        m_spares->refused = true;
    }
    releaseSpares();
}

void SiteOutputReleases::releaseSpares()
{
    std::unordered_map<std::string, std::vector<QByteArray>> spares;
    {
        std::lock_guard<std::mutex> lock(m_spares->mutex);
        spares.swap(m_spares->byFolder);
    }
    for (const auto &folder : spares) {
        for (const QByteArray &path : folder.second)
            release(path);
    }
}

void SiteOutputReleases::release(const QByteArray &path)
{
    if (!m_threads->offer(path))
        ::unlink(path.constData());
}

void SiteOutputReleases::wait()
{
    {
        // What the writes made now holds their files.
        std::lock_guard<std::mutex> lock(m_madeFolders->mutex);
        m_madeFolders->folders.clear();
    }
    releaseSpares();
    m_threads->wait();
}
