/*
 * Reads folders through POSIX calls so that names stay bytes, and makes text of them only for
 * display. Folders are opened and examined by their byte paths, since a shown name may not lead
 * back to its entry.
 */
#include "core/files/ByteNames.h"

#include <QFile>

#include <QPair>

#include <dirent.h>
#include <sys/stat.h>

bool ByteNames::list(const QByteArray &folder, QList<QByteArray> *names)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return false;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->append(name);
    }
    ::closedir(dir);
    return true;
}

// A lone byte E9 decodes to U+FFFD, which encodes to EF BF BD; the bytes differ, so the result is
// false.
bool ByteNames::isReadableByQt(const QByteArray &name)
{
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

QString ByteNames::shownName(const QByteArray &name)
{
    return QString::fromUtf8(name);
}

// A folder that cannot be opened gives an empty list, just as one without such names does.
QStringList ByteNames::unreadableNames(const QString &folder)
{
    QList<QByteArray> names;
    QStringList unreadable;
    if (!list(QFile::encodeName(folder), &names))
        return unreadable;
    for (const QByteArray &name : qAsConst(names)) {
        if (!name.startsWith('.') && !isReadableByQt(name))
            unreadable << shownName(name);
    }
    unreadable.sort();
    return unreadable;
}

QStringList ByteNames::unreadableNamesBelow(const QString &folder)
{
    QStringList unreadable;
    // An explicit stack of (folder bytes, shown prefix): no recursion.
    QList<QPair<QByteArray, QString>> pending{{QFile::encodeName(folder), QString()}};
    // For an entry x in the subfolder b, the stack holds the byte path folder/b with the prefix
    // b/, and the entry is shown as b/x.
    while (!pending.isEmpty()) {
        const QPair<QByteArray, QString> current = pending.takeLast();
        QList<QByteArray> names;
        if (!list(current.first, &names))
            continue;
        for (const QByteArray &name : qAsConst(names)) {
            if (!isReadableByQt(name)) {
                unreadable << current.second + shownName(name);
                continue;
            }
            const QByteArray path = current.first + '/' + name;
            struct stat info;
            // lstat does not follow links, so a link to a parent folder cannot make the walk
            // endless.
            if (::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
                pending.append({path, current.second + shownName(name) + QLatin1Char('/')});
        }
    }
    unreadable.sort();
    return unreadable;
}
