#include "core/db/FileRowReconciler.h"

#include "core/db/FileMetadataDao.h"
#include "core/files/FileUtils.h"
#include "core/files/GitRenameDetection.h"
#include "utils/QtLog.h"
#include "utils/thread/ParallelFor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {
// Larger files are known by their inode alone: reading gigabytes of video at
// every change would hold the program.
const qint64 RECONCILED_MAX_HASHED_BYTES = qint64(64) * 1024 * 1024;
const QString RECONCILED_PROJECT_FOLDER = QStringLiteral(".");
// A status costs a few microseconds: fewer entries are not worth a thread.
const int RECONCILED_ENTRIES_PER_THREAD = 64;

qint64 reconciledNanoseconds(const struct statx_timestamp &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// The stored path of a row inside the project, or empty for one the
// reconciliation leaves alone: the project folder's own, one outside it, one
// below a dot-entry (never listed).
bool reconciledInScope(const QString &stored)
{
    if (stored.isEmpty() || stored == RECONCILED_PROJECT_FOLDER || stored.startsWith(QLatin1Char('/')))
        return false;
    for (const QStringRef &part : stored.splitRef(QLatin1Char('/'))) {
        if (part.startsWith(QLatin1Char('.')))
            return false;
    }
    return true;
}

QString reconciledParentOf(const QString &stored)
{
    const int slash = stored.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? RECONCILED_PROJECT_FOLDER : stored.left(slash);
}

QString reconciledNameOf(const QString &stored)
{
    return stored.mid(stored.lastIndexOf(QLatin1Char('/')) + 1);
}

// A row that only records when the project met its item: made by a listing
// since the last reconciliation, before the item's file was seen. A file
// shown to be a gone item takes that item's row in its place.
bool reconciledIsBlank(const FileMetadata &row)
{
    return !row.fileIdentity().isKnown() && !row.isDraft() && !row.isUnlisted() && row.positionId() == 0
        && row.authorName().isEmpty() && row.authorAvatar().isEmpty() && row.coverImageUrl().isEmpty()
        && row.coverImageDesc().isEmpty() && row.contentTemplate().isEmpty() && row.directoryTemplate().isEmpty()
        && row.previewStyle().isEmpty() && row.mindMapTheme().isEmpty() && row.mindMapLayout().isEmpty()
        && row.mindMapMainTopic().isEmpty();
}

struct ReconciledEntry
{
    QString path;   // absolute
    QString stored; // relative to the project
    bool folder = false;
    FileIdentity identity;
    int blankRow = -1; // the id of its blank row, if it has one
};
} // namespace

FileRowReconciler::FileRowReconciler(const FileMetadataDao &dao)
    : m_dao(dao)
{
}

QString FileRowReconciler::gitObjectId(const QByteArray &bytes)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData("blob " + QByteArray::number(bytes.size()));
    hash.addData("\0", 1);
    hash.addData(bytes);
    return QString::fromLatin1(hash.result().toHex());
}

FileIdentity FileRowReconciler::identityOf(const QString &path, const FileIdentity &recorded)
{
    FileIdentity identity;
    struct statx status;
    const QByteArray name = QFile::encodeName(path);
    if (::statx(AT_FDCWD, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return identity;
    identity.device = qint64(makedev(status.stx_dev_major, status.stx_dev_minor));
    identity.inode = qint64(status.stx_ino);
    if (status.stx_mask & STATX_BTIME)
        identity.birthNs = reconciledNanoseconds(status.stx_btime);
    if (!S_ISREG(status.stx_mode))
        return identity; // a folder or a link: known by its inode
    identity.size = qint64(status.stx_size);
    identity.modifiedNs = reconciledNanoseconds(status.stx_mtime);
    if (identity.size > RECONCILED_MAX_HASHED_BYTES)
        return identity;
    if (!recorded.contentHash.isEmpty() && recorded.device == identity.device && recorded.inode == identity.inode
        && recorded.birthNs == identity.birthNs && recorded.size == identity.size
        && recorded.modifiedNs == identity.modifiedNs) {
        identity.contentHash = recorded.contentHash;
        return identity;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return identity;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return identity;
    // The size read is the one hashed: a file growing meanwhile is
    // recorded as read, and read again next time (its time changed).
    identity.size = bytes.size();
    identity.contentHash = gitObjectId(bytes);
    return identity;
}

bool FileRowReconciler::isLeftOut(const QString &absolutePath) const
{
    for (const QString &folder : m_leftOut) {
        if (!folder.isEmpty() && FileUtils::isParent(folder, absolutePath))
            return true;
    }
    return false;
}

FileRowReconciler::Result FileRowReconciler::reconcile() const
{
    Result result;
    const QString projectPath = m_dao.projectPath();
    const QDir project(projectPath);
    if (!project.exists()) {
        result.ok = false;
        return result;
    }
    // The project as it is now: one listing of every folder, made while the
    // rows are read (the one waits on the file system, the other on the
    // database).
    struct Listing
    {
        std::vector<ReconciledEntry> entries;
        QStringList folders;
    };
    std::future<Listing> listed = std::async(std::launch::async, [this, &projectPath] {
        const QDir project(projectPath);
        Listing listing;
        QStringList pending{projectPath};
        while (!pending.isEmpty()) {
            const QString folder = pending.takeFirst();
            listing.folders << folder;
            const QFileInfoList infos =
                QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
            for (const QFileInfo &info : infos) {
                const QString path = info.absoluteFilePath();
                if (isLeftOut(path))
                    continue;
                ReconciledEntry entry;
                entry.path = path;
                entry.stored = project.relativeFilePath(path);
                entry.folder = info.isDir() && !info.isSymLink();
                listing.entries.push_back(entry);
                // A linked folder may lead out of the project or back into it.
                if (entry.folder)
                    pending << path;
            }
        }
        return listing;
    });
    const FileMetadata::ListPtr rows = m_dao.findAll();
    Listing listing = listed.get();
    if (!rows) {
        result.ok = false;
        return result;
    }
    result.folders = std::move(listing.folders);
    std::vector<ReconciledEntry> &entries = listing.entries;
    QHash<QString, FileMetadata::Ptr> rowOf;
    for (const FileMetadata::Ptr &row : *rows) {
        if (reconciledInScope(row->fullPath()) && !isLeftOut(project.filePath(row->fullPath())))
            rowOf.insert(row->fullPath(), row);
    }

    // What each file is now: a status each, and the bytes of those changed
    // since their row recorded them, on several threads.
    const QHash<QString, FileMetadata::Ptr> &rowsByPath = rowOf;
    ParallelFor(0, RECONCILED_ENTRIES_PER_THREAD).run(int(entries.size()), [&entries, &rowsByPath](int i) {
        ReconciledEntry &entry = entries[size_t(i)];
        const auto row = rowsByPath.constFind(entry.stored);
        entry.identity = identityOf(entry.path, row != rowsByPath.constEnd() ? row.value()->fileIdentity()
                                                                              : FileIdentity());
    });

    QList<FileMetadataDao::RowPlace> places;
    QSet<QString> present;
    std::vector<size_t> added;
    for (size_t i = 0; i < entries.size(); ++i) {
        ReconciledEntry &entry = entries[i];
        present.insert(entry.stored);
        const FileMetadata::Ptr row = rowOf.value(entry.stored);
        if (!row || reconciledIsBlank(*row)) {
            if (row)
                entry.blankRow = row->id();
            added.push_back(i);
            continue;
        }
        if (entry.identity.isKnown() && entry.identity != row->fileIdentity()) {
            places << FileMetadataDao::RowPlace{row->id(), QString(), entry.identity};
            ++result.refreshed;
        }
    }
    // A gone row that recorded the inode of a file now known by another row
    // (a sync tool's temporary file renamed over its document) says nothing
    // of where it went: what it saw is forgotten, the row itself stays.
    // (An inode freed by a deletion and given to a new file has another
    // birth time: that is another file.)
    const auto fileKey = [](const FileIdentity &identity) {
        return QStringLiteral("%1:%2:%3").arg(identity.device).arg(identity.inode).arg(identity.birthNs);
    };
    QSet<QString> filesOfRows;
    for (const ReconciledEntry &entry : entries) {
        if (entry.identity.isKnown() && entry.identity.birthNs != 0 && entry.blankRow < 0
            && rowOf.contains(entry.stored))
            filesOfRows.insert(fileKey(entry.identity));
    }
    QStringList vanished;
    for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it) {
        if (present.contains(it.key()))
            continue;
        const FileIdentity &identity = it.value()->fileIdentity();
        if (identity.isKnown() && identity.birthNs != 0 && filesOfRows.contains(fileKey(identity))) {
            places << FileMetadataDao::RowPlace{it.value()->id(), QString(), FileIdentity()};
            it.value()->setFileIdentity(FileIdentity());
        }
        vanished << it.key();
    }
    std::sort(vanished.begin(), vanished.end());

    // Which added entry each gone row is, where a file proves it.
    QHash<QString, size_t> moveOf; // gone stored path -> entry
    QSet<size_t> taken;
    const auto match = [&](const QString &gone, size_t entry) {
        if (moveOf.contains(gone) || taken.contains(entry))
            return false;
        moveOf.insert(gone, entry);
        taken.insert(entry);
        return true;
    };

    if (!vanished.isEmpty() && !added.empty()) {
        // The same file under a new name: its device, inode and birth time.
        // An inode freed by a deletion and given to a new file has another
        // birth time; where the file system keeps none, the bytes must tell.
        QHash<QPair<qint64, qint64>, QString> goneByInode;
        for (const QString &gone : qAsConst(vanished)) {
            const FileIdentity &identity = rowOf.value(gone)->fileIdentity();
            if (identity.isKnown() && identity.birthNs != 0)
                goneByInode.insert(qMakePair(identity.device, identity.inode), gone);
        }
        for (const size_t i : added) {
            const FileIdentity &identity = entries[i].identity;
            const QString gone = goneByInode.value(qMakePair(identity.device, identity.inode));
            if (!gone.isEmpty() && identity.birthNs != 0
                && rowOf.value(gone)->fileIdentity().birthNs == identity.birthNs)
                match(gone, i);
        }

        // The same bytes written anew elsewhere. Bytes that several gone or
        // added files share prove nothing, except between files that also
        // share their name (a folder renamed with its copies of one file).
        QHash<QString, QStringList> goneByContent;
        for (const QString &gone : qAsConst(vanished)) {
            const FileIdentity &identity = rowOf.value(gone)->fileIdentity();
            if (!moveOf.contains(gone) && identity.size > 0 && !identity.contentHash.isEmpty())
                goneByContent[identity.contentHash] << gone;
        }
        QHash<QString, std::vector<size_t>> addedByContent;
        for (const size_t i : added) {
            const FileIdentity &identity = entries[i].identity;
            if (!taken.contains(i) && !entries[i].folder && identity.size > 0 && !identity.contentHash.isEmpty()
                && goneByContent.contains(identity.contentHash))
                addedByContent[identity.contentHash].push_back(i);
        }
        for (auto it = addedByContent.cbegin(); it != addedByContent.cend(); ++it) {
            const QStringList &gones = goneByContent.value(it.key());
            const std::vector<size_t> &adds = it.value();
            if (gones.size() == 1 && adds.size() == 1) {
                match(gones.first(), adds.front());
                continue;
            }
            for (const QString &gone : gones) {
                std::vector<size_t> sameName;
                for (const size_t i : adds) {
                    if (reconciledNameOf(entries[i].stored) == reconciledNameOf(gone))
                        sameName.push_back(i);
                }
                int goneOfName = 0;
                for (const QString &other : gones)
                    goneOfName += reconciledNameOf(other) == reconciledNameOf(gone) ? 1 : 0;
                if (sameName.size() == 1 && goneOfName == 1)
                    match(gone, sameName.front());
            }
        }

        // Renamed and edited in one step: git's own rename detection, where
        // the project is in a git work tree that still has the old bytes.
        QStringList goneIds;
        QStringList goneLeft;
        for (const QString &gone : qAsConst(vanished)) {
            const FileIdentity &identity = rowOf.value(gone)->fileIdentity();
            if (!moveOf.contains(gone) && identity.size > 0 && !identity.contentHash.isEmpty()) {
                goneIds << identity.contentHash;
                goneLeft << gone;
            }
        }
        QStringList addedPaths;
        std::vector<size_t> addedLeft;
        for (const size_t i : added) {
            if (!taken.contains(i) && !entries[i].folder && entries[i].identity.size > 0
                && !entries[i].identity.contentHash.isEmpty()) {
                addedPaths << entries[i].path;
                addedLeft.push_back(i);
            }
        }
        if (!goneIds.isEmpty() && !addedPaths.isEmpty()) {
            const QString workTree = GitRenameDetection::workTreeOf(projectPath);
            if (!workTree.isEmpty()) {
                for (const QPair<int, int> &pair : GitRenameDetection::pairs(workTree, goneIds, addedPaths))
                    match(goneLeft.at(pair.first), addedLeft.at(size_t(pair.second)));
            }
        }

        // A folder written anew elsewhere (a checkout of a renamed folder) is
        // where all the items found in it came from, deepest folders first,
        // so that a folder holding only folders follows them.
        std::vector<size_t> addedFolders;
        for (const size_t i : added) {
            if (entries[i].folder && !taken.contains(i))
                addedFolders.push_back(i);
        }
        std::sort(addedFolders.begin(), addedFolders.end(), [&entries](size_t a, size_t b) {
            return entries[a].stored.count(QLatin1Char('/')) > entries[b].stored.count(QLatin1Char('/'));
        });
        const QSet<QString> vanishedSet(vanished.cbegin(), vanished.cend());
        for (const size_t folder : addedFolders) {
            QSet<QString> sources;
            for (auto it = moveOf.cbegin(); it != moveOf.cend(); ++it) {
                if (reconciledParentOf(entries[it.value()].stored) == entries[folder].stored)
                    sources.insert(reconciledParentOf(it.key()));
            }
            if (sources.size() != 1)
                continue;
            const QString source = *sources.cbegin();
            if (vanishedSet.contains(source))
                match(source, folder);
        }
    }

    QList<FileMetadata> newRows;
    QList<int> replaced;
    for (auto it = moveOf.cbegin(); it != moveOf.cend(); ++it) {
        const ReconciledEntry &entry = entries[it.value()];
        if (entry.blankRow > 0)
            replaced << entry.blankRow;
        places << FileMetadataDao::RowPlace{rowOf.value(it.key())->id(), entry.path, entry.identity};
        result.moves << Move{project.filePath(it.key()), entry.path};
        QtLog::info() << "FileRowReconciler::reconcile - moved from=" << it.key() << ", to=" << entry.stored;
    }
    for (const size_t i : added) {
        if (taken.contains(i))
            continue;
        if (entries[i].blankRow > 0) {
            if (entries[i].identity.isKnown()) {
                places << FileMetadataDao::RowPlace{entries[i].blankRow, QString(), entries[i].identity};
                ++result.refreshed;
            }
            continue;
        }
        FileMetadata row(entries[i].path);
        row.setCreationTime(FileMetadata::firstMeetingTime(QFileInfo(entries[i].path)));
        row.setFileIdentity(entries[i].identity);
        newRows << row;
    }
    result.met = newRows.size();
    result.gone = vanished.size() - moveOf.size();
    const bool unchanged = replaced.isEmpty() && places.isEmpty() && newRows.isEmpty();
    result.ok = m_dao.storePlaces(replaced, places, newRows);
    if (result.ok && unchanged)
        result.rows = rows;
    if (!result.ok) {
        QtLog::critical() << "FileRowReconciler::reconcile - the project database did not take the changes, project="
                          << projectPath;
        result.moves.clear();
    }
    return result;
}
