#include "utils/files/InPlaceBackup.h"

#include "utils/QtLog.h"
#include "utils/files/FileDescriptorIo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char BACKUP_SUFFIX[] = ".quillory-backup";
// The copy while it is being written.
const char PART_SUFFIX[] = ".part";
// No file name of the system may be longer.
const int LONGEST_NAME = 255;

// The copy's name in bytes, without the number of a second copy. A name too
// long for one more suffix stands as the digest of the file's name.
QByteArray baseName(const QString &target)
{
    const QByteArray name = QFile::encodeName(QFileInfo(target).fileName());
    QByteArray base = '.' + name + BACKUP_SUFFIX;
    if (base.size() + 4 > LONGEST_NAME)
        base = '.' + QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex() + BACKUP_SUFFIX;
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

// The number of a copy's name ("" is 1, "-2" is 2), 0 for another name.
int copyNumber(const QByteArray &entry, const QByteArray &base)
{
    if (!entry.startsWith(base))
        return 0;
    const QByteArray rest = entry.mid(base.size());
    if (rest.isEmpty())
        return 1;
    if (rest.size() < 2 || rest.at(0) != '-' || rest.at(1) == '0')
        return 0;
    bool number = false;
    const int value = rest.mid(1).toInt(&number);
    return number && value >= 2 ? value : 0;
}

} // namespace

QString InPlaceBackup::create(const QString &target, const QByteArray &bytes, mode_t mode,
                             const std::function<void()> &halfWritten)
{
    const QByteArray folder = folderOf(target);
    const QByteArray base = baseName(target);
    // The copy is made under a name no load looks for, and takes its own
    // name only once its bytes are on disk: a copy cut short by a kill or a
    // power cut is never offered as the file's earlier text. One left by
    // such a cut is written over here.
    const QByteArray part = folder + '/' + base + PART_SUFFIX;
    const int fd = FileDescriptorIo::retryOnInterrupt([&]() {
        return ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (fd >= 0) {
        const int half = bytes.size() / 2;
        // No more readable than the file itself.
        bool written = ::fchmod(fd, mode & 0666) == 0 && FileDescriptorIo::writeAll(fd, bytes.constData(), half);
        if (written && halfWritten)
            halfWritten();
        written = written && FileDescriptorIo::writeAll(fd, bytes.constData() + half, bytes.size() - half) &&
                  ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        // A copy left by an earlier write keeps its text: this one takes the
        // next free number.
        for (int number = 1; written && closed && number < 1000; ++number) {
            const QByteArray name = number == 1 ? base : base + '-' + QByteArray::number(number);
            const QByteArray path = folder + '/' + name;
            struct stat info {};
            if (::lstat(path.constData(), &info) == 0 || errno != ENOENT)
                continue;
            if (::rename(part.constData(), path.constData()) == 0 && syncFolder(folder))
                return QFile::decodeName(path);
            ::unlink(path.constData());
            break;
        }
        ::unlink(part.constData());
    }
    QtLog::warning() << "InPlaceBackup::create - no backup copy can be made beside " << target;
    return QString();
}

bool InPlaceBackup::remove(const QString &backupPath)
{
    const QByteArray path = QFile::encodeName(backupPath);
    if (::unlink(path.constData()) != 0 && errno != ENOENT) {
        QtLog::warning() << "InPlaceBackup::remove - cannot remove " << backupPath;
        return false;
    }
    syncFolder(folderOf(backupPath));
    return true;
}

QStringList InPlaceBackup::leftBeside(const QString &target)
{
    const QByteArray folder = folderOf(target);
    const QByteArray base = baseName(target);
    std::vector<std::pair<int, QByteArray>> found;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (const int number = copyNumber(name, base))
                found.emplace_back(number, name);
        }
        ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto &copy : found) {
        struct stat info {};
        const QByteArray path = folder + '/' + copy.second;
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
            paths << QFile::decodeName(path);
    }
    return paths;
}
