#include "utils/files/InPlaceBackup.h"

#include "utils/QtLog.h"
#include "utils/files/FileDescriptorIo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char BACKUP_SUFFIX[] = ".quillory-backup";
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

QString InPlaceBackup::create(const QString &target, const QByteArray &bytes, mode_t mode)
{
    const QByteArray folder = folderOf(target);
    const QByteArray base = baseName(target);
    // A copy left by an earlier write keeps its text: the new one takes the
    // next free number.
    for (int number = 1; number < 1000; ++number) {
        const QByteArray name = number == 1 ? base : base + '-' + QByteArray::number(number);
        const QByteArray path = folder + '/' + name;
        const int fd = FileDescriptorIo::retryOnInterrupt(
            [&]() { return ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); });
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            break;
        // No more readable than the file itself.
        const bool written = ::fchmod(fd, mode & 0666) == 0 &&
                             FileDescriptorIo::writeAll(fd, bytes.constData(), bytes.size()) && ::fsync(fd) == 0;
        const bool closed = ::close(fd) == 0;
        if (written && closed && syncFolder(folder))
            return QFile::decodeName(path);
        ::unlink(path.constData());
        break;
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
