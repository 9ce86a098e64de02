#include "publisher/site/SiteOutputFile.h"

#include "utils/files/FileDescriptorIo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Named: the library's files are compiled in batches, where local names of
// one file meet those of the others.
namespace SiteOutputDetail {

std::atomic<unsigned> s_temporaryNumber{0};

QString tr(const char *text)
{
    return QCoreApplication::translate("SiteOutputFile", text);
}

int openNew(const QByteArray &path, mode_t mode)
{
    return FileDescriptorIo::retryOnInterrupt(
        [&] { return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); });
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
    // the folder is made when missing.
    bool create(const QString &target, mode_t mode, QString *error)
    {
        const QByteArray targetPath = QFile::encodeName(target);
        m_fd = openNew(targetPath, mode);
        if (m_fd < 0 && errno == ENOENT) {
            const QString folder = QFileInfo(target).absolutePath();
            if (!QDir().mkpath(folder)) {
                const int reason = errno;
                if (error)
                    *error = tr("the folder %1 cannot be made (%2)").arg(folder, qt_error_string(reason));
                return false;
            }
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
        // Something stands there (an earlier export's file, a link): it is
        // replaced only by a complete file of a name no other writer uses.
        static const QByteArray processId = QByteArray::number(::getpid());
        const QByteArray prefix = QFile::encodeName(QFileInfo(target).absolutePath()) + "/.qy-" + processId + '-';
        // A name left by an earlier process of the same id is passed over.
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QByteArray path = prefix + QByteArray::number(++s_temporaryNumber) + ".part";
            m_fd = openNew(path, mode);
            if (m_fd >= 0) {
                m_path = path;
                return true;
            }
            if (errno != EEXIST)
                break;
        }
        if (error)
            *error = qt_error_string(errno);
        return false;
    }

    // Closes the file and, when it is a temporary one, puts it at the
    // target's place.
    bool finish(const QString &target, QString *error)
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0
            || (!m_inPlace && ::rename(m_path.constData(), QFile::encodeName(target).constData()) != 0)) {
            if (error)
                *error = qt_error_string(errno);
            return false;
        }
        m_path.clear();
        return true;
    }

private:
    int m_fd = -1;
    QByteArray m_path;
    bool m_inPlace = false;
};

} // namespace SiteOutputDetail

bool SiteOutputFile::write(const QString &target, const QByteArray &bytes, QString *error)
{
    SiteOutputDetail::PendingFile file;
    if (!file.create(target, 0666, error))
        return false;
    if (!FileDescriptorIo::writeAll(file.fd(), bytes.constData(), bytes.size())) {
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
    return file.finish(target, error);
}

bool SiteOutputFile::copy(const QString &sourcePath, const QString &target, QString *error)
{
    const QByteArray source = QFile::encodeName(sourcePath);
    const int in = FileDescriptorIo::retryOnInterrupt([&] { return ::open(source.constData(), O_RDONLY | O_CLOEXEC); });
    if (in < 0) {
        if (error)
            *error = SiteOutputDetail::tr("%1 cannot be read (%2)").arg(sourcePath, qt_error_string(errno));
        return false;
    }
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closeSource{in};
    struct stat info;
    if (::fstat(in, &info) != 0) {
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        if (error)
            *error = qt_error_string(EISDIR);
        return false;
    }
    SiteOutputDetail::PendingFile file;
    if (!file.create(target, 0600, error))
        return false;
    // The copy gets the source's permissions whatever the umask.
    if (::fchmod(file.fd(), info.st_mode & 0777) != 0
        || !FileDescriptorIo::copyAll(in, file.fd(), S_ISREG(info.st_mode) && info.st_size > 0 ? info.st_size : -1)) {
        if (error)
            *error = qt_error_string(errno);
        return false;
    }
    return file.finish(target, error);
}
