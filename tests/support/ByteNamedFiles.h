#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files whose names are not UTF-8, made and read by the bytes of their
// paths (Qt cannot name them).
namespace ByteNamedFiles {

// A byte that is never UTF-8, a lead byte with nothing after it, and one in
// a sub-folder: relative paths.
inline QList<QByteArray> fixtureNames()
{
    return {QByteArray("bad\xff.md"), QByteArray("lone\xc3.md"), QByteArray("Sub/x\xffy.md")};
}

// Writes the file, making its folder when needed.
inline bool write(const QByteArray &path, const QByteArray &bytes)
{
    for (int slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1))
        ::mkdir(path.left(slash).constData(), 0777);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

// Every file below the folder, by its path relative to the folder, with its
// bytes; links are not followed.
inline QMap<QByteArray, QByteArray> readTree(const QByteArray &folder, const QByteArray &prefix = QByteArray())
{
    QMap<QByteArray, QByteArray> files;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return files;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        struct stat info;
        if (::lstat(path.constData(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const auto below = readTree(path, prefix + name + '/');
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                files.insert(it.key(), it.value());
        } else if (S_ISREG(info.st_mode)) {
            QByteArray bytes;
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            char block[4096];
            ssize_t read = 0;
            while (fd >= 0 && (read = ::read(fd, block, sizeof block)) > 0)
                bytes.append(block, int(read));
            if (fd >= 0)
                ::close(fd);
            files.insert(prefix + name, bytes);
        }
    }
    ::closedir(dir);
    return files;
}

} // namespace ByteNamedFiles
