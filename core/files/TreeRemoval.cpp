/*
 * Deletes a folder and its contents in two passes. The first walks the tree, collecting entries
 * and checking that each can be taken out of its folder; one blocked entry ends the call before
 * anything is deleted. The second goes through the collected list backwards. The checks only
 * forecast, so a deletion can still fail and leave the tree partly removed. On failure kept, if
 * given, receives sorted paths relative to the folder, with "." for the folder itself.
 */
#include "core/files/TreeRemoval.h"

#include "core/files/ByteNames.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Entry
{
    QByteArray path;  // as the file system holds it
    QString shown;    // relative to the removed folder, as a person reads it
    bool isFolder = false;
};

// Whether this user may take an entry out of a folder: the folder can be
// written and entered, and in a sticky folder the entry or the folder is ours.
bool removableFrom(const QByteArray &folder, const struct stat &folderInfo, const struct stat &entryInfo)
{
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    if (!(folderInfo.st_mode & S_ISVTX))
        return true;
    const uid_t user = ::geteuid();
    return user == 0 || entryInfo.st_uid == user || folderInfo.st_uid == user;
}

QString joinedShown(const QString &prefix, const QByteArray &name)
{
    const QString shown = ByteNames::shownName(name);
    return prefix.isEmpty() ? shown : prefix + QLatin1Char('/') + shown;
}

} // namespace

bool TreeRemoval::removeFolder(const QString &folder, QStringList *kept)
{
    QStringList blocked;
    const QByteArray root = QFile::encodeName(folder);
    struct stat rootInfo;
    if (::lstat(root.constData(), &rootInfo) != 0) {
        // A folder that does not exist counts as removed.
        if (errno == ENOENT)
            return true;
        blocked << QStringLiteral(".");
    } else {
        struct stat parentInfo;
        const int slash = root.lastIndexOf('/');
        // "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives the current directory.
        const QByteArray parent = slash > 0 ? root.left(slash) : (slash == 0 ? QByteArray("/") : QByteArray("."));
        if (::stat(parent.constData(), &parentInfo) != 0 || !removableFrom(parent, parentInfo, rootInfo))
            blocked << QStringLiteral(".");
    }

    // Every entry, folders after what they hold; an explicit stack, no recursion.
    QList<Entry> order;
    QList<QPair<Entry, struct stat>> pending;
    if (blocked.isEmpty())
        pending.append({Entry{root, QString(), true}, rootInfo});
    while (!pending.isEmpty()) {
        const QPair<Entry, struct stat> current = pending.takeLast();
        order.append(current.first);
        if (!current.first.isFolder)
            continue;
        const QString here = current.first.shown.isEmpty() ? QStringLiteral(".") : current.first.shown;
        QList<QByteArray> names;
        // What an unreadable folder holds cannot be checked, so it blocks the removal. The walk
        // still goes on, to report the other obstacles too.
        if (::access(current.first.path.constData(), R_OK | X_OK) != 0
            || !ByteNames::list(current.first.path, &names)) {
            blocked << here;
            continue;
        }
        for (const QByteArray &name : qAsConst(names)) {
            Entry entry{current.first.path + '/' + name, joinedShown(current.first.shown, name), false};
            struct stat info;
            if (::lstat(entry.path.constData(), &info) != 0) {
                if (errno == ENOENT)
                    continue; // gone meanwhile
                blocked << entry.shown;
                continue;
            }
            if (!removableFrom(current.first.path, current.second, info)) {
                blocked << entry.shown;
                continue;
            }
            // The information comes from lstat, so a link to a folder is no folder here: the walk
            // does not enter it, and unlink takes the link and leaves its target.
            entry.isFolder = S_ISDIR(info.st_mode);
            pending.append({entry, info});
        }
    }
    if (!blocked.isEmpty()) {
        blocked.sort();
        if (kept)
            *kept = blocked;
        return false;
    }

    // Pre-order reversed: everything inside a folder goes before the folder.
    QStringList failed;
    // The order ".", "a", "a/x" is deleted as "a/x", "a", ".", since rmdir takes only empty
    // folders.
    for (int i = order.size() - 1; i >= 0; --i) {
        const Entry &entry = order.at(i);
        const int result = entry.isFolder ? ::rmdir(entry.path.constData()) : ::unlink(entry.path.constData());
        if (result == 0 || errno == ENOENT)
            continue;
        const QString shown = entry.shown.isEmpty() ? QStringLiteral(".") : entry.shown;
        // A folder left non-empty by a failure already listed is not reported again: after "a/x"
        // fails, "a" matches the prefix "a/" and is skipped. If nothing listed explains it, such
        // as a file added after the walk, the folder itself is reported.
        bool holdsFailure = false;
        if (entry.isFolder && (errno == ENOTEMPTY || errno == EEXIST)) {
            const QString prefix = entry.shown.isEmpty() ? QString() : entry.shown + QLatin1Char('/');
            for (const QString &path : qAsConst(failed))
                holdsFailure = holdsFailure || prefix.isEmpty() || path.startsWith(prefix);
        }
        if (!holdsFailure)
            failed << shown;
    }
    if (failed.isEmpty())
        return true;
    failed.sort();
    if (kept)
        *kept = failed;
    return false;
}
