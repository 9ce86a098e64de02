#include "core/db/FileRowReconciler.h"

#include "core/db/FileMetadataDao.h"
#include "core/files/FileUtils.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/GitRenameDetection.h"
#include "core/files/ProjectNodeType.h"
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
// A file met for the first time whose last change is older than this has
// settled: none still arrives. One changed more lately stays open to proof
// until a later look finds it unchanged.
const qint64 RECONCILED_ARRIVAL_NS = qint64(5) * 1000000000;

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

// Whether the row carries anything of the writer's: a mark, a position, a
// template, a cover, an author or another setting. One that carries nothing
// goes with its file.
bool reconciledCarries(const FileMetadata &row)
{
    return row.isDraft() || row.isUnlisted() || row.positionId() != 0 || !row.authorName().isEmpty()
        || !row.authorAvatar().isEmpty() || !row.coverImageUrl().isEmpty() || !row.coverImageDesc().isEmpty()
        || !row.contentTemplate().isEmpty() || !row.directoryTemplate().isEmpty() || !row.previewStyle().isEmpty()
        || !row.mindMapTheme().isEmpty() || !row.mindMapLayout().isEmpty() || !row.mindMapMainTopic().isEmpty();
}

// A row that only records when the project met its item: made by a listing
// since the last reconciliation, before the item's file was seen. A file
// shown to be a gone item takes that item's row in its place.
bool reconciledIsBlank(const FileMetadata &row)
{
    return !row.fileIdentity().isKnown() && !reconciledCarries(row);
}

// Whether the row's file went since the last settled judgement (or stood at
// its path at the last one): only then may its bytes show where it went.
bool reconciledRecentlyGone(const FileIdentity &identity)
{
    return identity.standing == FileIdentity::Seen || identity.standing == FileIdentity::Open
        || identity.standing == FileIdentity::Gone;
}

bool reconciledHasBytes(const FileIdentity &identity)
{
    return identity.size > 0 && !identity.contentHash.isEmpty();
}

struct ReconciledEntry
{
    QString path;   // absolute
    QString stored; // relative to the project
    bool folder = false;
    bool document = false;
    FileIdentity identity;
    int blankRow = -1; // the id of the row it replaces if it proves to be a gone one
    int comingBack = -1; // the id of the gone row of its path, which takes it back unless another proves it
    bool added = false;
};

QString reconciledFileKey(const FileIdentity &identity)
{
    return QStringLiteral("%1:%2:%3").arg(identity.device).arg(identity.inode).arg(identity.birthNs);
}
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

FileIdentity FileRowReconciler::identityOf(const QString &path, const FileIdentity &recorded, bool readBytes)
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
    if (!recorded.contentHash.isEmpty() && recorded.sameStatus(identity)) {
        identity.contentHash = recorded.contentHash;
        identity.storedHash = recorded.storedHash;
        return identity;
    }
    // Pictures and other files that are no documents are known by their
    // status: their bytes are read only where a proof needs them.
    if (!readBytes && !ProjectNodeType::isDocumentFile(QFileInfo(path).fileName()))
        return identity;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return identity;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return identity;
    // The size read is the one hashed: a file growing meanwhile is
    // recorded as read, and read again next time (its time changed).
    identity.size = bytes.size();
    identity.contentHash = gitObjectId(bytes);
    const QByteArray stored = GitRenameDetection::asStored(bytes);
    if (stored.size() != bytes.size())
        identity.storedHash = gitObjectId(stored);
    return identity;
}

bool FileRowReconciler::recordWritten(const QString &projectPath, const QString &path)
{
    if (projectPath.isEmpty() || !QFileInfo(ProjectConfigDatabase::getDatabaseFile(projectPath)).isFile())
        return false;
    const std::shared_ptr<ProjectConfigDatabase> database = ProjectConfigDatabase::create(projectPath);
    const FileMetadataDao &dao = database->fileMetadataDao;
    const FileMetadata::Ptr row = dao.findByFullPath(path);
    if (!row)
        return false;
    FileIdentity identity = identityOf(path, FileIdentity(), true);
    if (!identity.isKnown())
        return false;
    identity.standing = FileIdentity::Seen;
    QList<FileMetadata> none;
    const bool ok = dao.storePlaces({}, {FileMetadataDao::RowPlace{row->id(), QString(), identity}}, none);
    QtLog::debug() << "FileRowReconciler::recordWritten - path=" << path << ", ok=" << ok;
    return ok;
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
                entry.document = !entry.folder && ProjectNodeType::isDocumentFile(info.fileName());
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
    const qint64 nowNs =
        (m_lookTime.isValid() ? m_lookTime.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch()) * 1000000;
    result.rowsRead = int(rows->size());
    result.folders = std::move(listing.folders);
    std::vector<ReconciledEntry> &entries = listing.entries;
    QHash<QString, FileMetadata::Ptr> rowOf;
    for (const FileMetadata::Ptr &row : *rows) {
        if (reconciledInScope(row->fullPath()) && !isLeftOut(project.filePath(row->fullPath())))
            rowOf.insert(row->fullPath(), row);
    }

    // What each file is now: a status each, and the bytes of documents
    // changed since their row recorded them, on several threads.
    const QHash<QString, FileMetadata::Ptr> &rowsByPath = rowOf;
    ParallelFor(0, RECONCILED_ENTRIES_PER_THREAD).run(int(entries.size()), [&entries, &rowsByPath](int i) {
        ReconciledEntry &entry = entries[size_t(i)];
        const auto row = rowsByPath.constFind(entry.stored);
        entry.identity = identityOf(entry.path, row != rowsByPath.constEnd() ? row.value()->fileIdentity()
                                                                              : FileIdentity());
    });

    // The rows of paths no file stands at, by the file each last saw.
    QSet<QString> present;
    for (const ReconciledEntry &entry : entries)
        present.insert(entry.stored);
    QHash<QString, QString> goneByFile; // file key -> stored path of a gone row
    for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it) {
        const FileIdentity &identity = it.value()->fileIdentity();
        if (!present.contains(it.key()) && identity.isKnown() && identity.birthNs != 0)
            goneByFile.insert(reconciledFileKey(identity), it.key());
    }

    QList<FileMetadataDao::RowPlace> places;
    QList<int> replaced;
    QHash<QString, size_t> moveOf; // gone stored path -> entry
    QSet<size_t> taken;
    const auto match = [&](const QString &gone, size_t entry) {
        if (moveOf.contains(gone) || taken.contains(entry))
            return false;
        moveOf.insert(gone, entry);
        taken.insert(entry);
        return true;
    };
    // Rows whose path another row's file took: gone from there, they may
    // have gone elsewhere; left with no file, they go.
    QSet<QString> displaced;
    std::vector<size_t> added;
    for (size_t i = 0; i < entries.size(); ++i) {
        ReconciledEntry &entry = entries[i];
        const FileMetadata::Ptr row = rowOf.value(entry.stored);
        if (!row || reconciledIsBlank(*row)) {
            if (row)
                entry.blankRow = row->id();
            entry.added = true;
            added.push_back(i);
            continue;
        }
        const FileIdentity &recorded = row->fileIdentity();
        // The same device, inode and birth time as a gone row that carries
        // something: that row's file, moved over this path's, and its marks
        // with it. A file whose row carries nothing (a sync tool's
        // temporary file renamed over its document) leaves the path its
        // row.
        if (entry.identity.isKnown() && entry.identity.birthNs != 0 && !recorded.sameStatus(entry.identity)
            && reconciledFileKey(recorded) != reconciledFileKey(entry.identity)) {
            const QString other = goneByFile.value(reconciledFileKey(entry.identity));
            const FileMetadata::Ptr otherRow = other.isEmpty() ? nullptr : rowOf.value(other);
            if (otherRow && reconciledCarries(*otherRow) && match(other, i)) {
                displaced.insert(entry.stored);
                entry.added = true;
                added.push_back(i);
                continue;
            }
        }
        // A file come back to the path of a row whose file had gone: the
        // weakest proof. Were it shown to be another gone row's file, that
        // row takes the path; else the path's own row takes it back.
        if ((recorded.standing == FileIdentity::Gone
             || (recorded.standing == FileIdentity::Unknown && recorded.isKnown()))
            && !entry.folder) {
            displaced.insert(entry.stored);
            entry.comingBack = row->id();
            entry.added = true;
            added.push_back(i);
            continue;
        }
        // A row made for a file still arriving at the last look: its file
        // changed since, or changed too lately to tell a pause between two
        // pieces from the end (two looks may come a moment apart), is judged
        // as one added again, open to proof.
        if (recorded.standing == FileIdentity::Open && !reconciledCarries(*row)
            && (!recorded.sameStatus(entry.identity)
                || qAbs(nowNs - entry.identity.modifiedNs) < RECONCILED_ARRIVAL_NS)) {
            entry.blankRow = row->id();
            entry.added = true;
            added.push_back(i);
            continue;
        }
        FileIdentity seen = entry.identity;
        seen.standing = FileIdentity::Seen;
        if (seen.isKnown() && seen != recorded) {
            places << FileMetadataDao::RowPlace{row->id(), QString(), seen};
            // A row whose file settled since the last look is no news.
            if (!(recorded.standing == FileIdentity::Open && recorded.sameStatus(seen)))
                ++result.refreshed;
        }
    }

    // A gone row that recorded the inode of a file now known by another row
    // (a sync tool's temporary file renamed over its document) says nothing
    // of where it went: what it saw is forgotten, the row itself stays.
    // (An inode freed by a deletion and given to a new file has another
    // birth time: that is another file.)
    QSet<QString> filesOfRows;
    for (const ReconciledEntry &entry : entries) {
        if (!entry.added && entry.identity.isKnown() && entry.identity.birthNs != 0)
            filesOfRows.insert(reconciledFileKey(entry.identity));
    }
    QStringList vanished;
    QHash<QString, FileIdentity> goneIdentity; // what each gone row last saw, as judged now
    for (auto it = rowOf.cbegin(); it != rowOf.cend(); ++it) {
        if (present.contains(it.key()) && !displaced.contains(it.key()))
            continue;
        FileIdentity identity = it.value()->fileIdentity();
        if (identity.isKnown() && identity.birthNs != 0 && filesOfRows.contains(reconciledFileKey(identity))
            && !moveOf.contains(it.key())) {
            identity = FileIdentity();
            identity.standing = it.value()->fileIdentity().standing;
        }
        goneIdentity.insert(it.key(), identity);
        vanished << it.key();
    }
    std::sort(vanished.begin(), vanished.end());

    if (!vanished.isEmpty() && !added.empty()) {
        // The same file under a new name: its device, inode and birth time.
        // An inode freed by a deletion and given to a new file has another
        // birth time; where the file system keeps none, the bytes must tell.
        QHash<QString, QString> vanishedByFile;
        for (const QString &gone : qAsConst(vanished)) {
            const FileIdentity &identity = goneIdentity.value(gone);
            if (identity.isKnown() && identity.birthNs != 0)
                vanishedByFile.insert(reconciledFileKey(identity), gone);
        }
        for (const size_t i : added) {
            const FileIdentity &identity = entries[i].identity;
            if (!identity.isKnown() || identity.birthNs == 0)
                continue;
            const QString gone = vanishedByFile.value(reconciledFileKey(identity));
            if (!gone.isEmpty())
                match(gone, i);
        }

        // Bytes prove only for rows gone since the last settled judgement,
        // and only where no other candidate holds them: a file present (with
        // a row or without) or another such gone row. Files other than
        // documents are read where a gone row's bytes may be theirs.
        // A gone row whose bytes were never read (a picture known by its
        // status) may have held the same bytes as any file of its size:
        // where one of its size went too, bytes of that size prove nothing.
        QList<QString> recent;
        QSet<qint64> recentSizes;
        QSet<qint64> unreadSizes;
        for (const QString &gone : qAsConst(vanished)) {
            const FileIdentity &identity = goneIdentity.value(gone);
            if (moveOf.contains(gone) || !reconciledRecentlyGone(identity))
                continue;
            if (reconciledHasBytes(identity)) {
                recent << gone;
                recentSizes.insert(identity.size);
            } else if (identity.size > 0) {
                unreadSizes.insert(identity.size);
            }
        }
        if (!recent.isEmpty()) {
            ParallelFor(0, RECONCILED_ENTRIES_PER_THREAD).run(int(entries.size()), [&entries, &recentSizes](int i) {
                ReconciledEntry &entry = entries[size_t(i)];
                if (!entry.folder && entry.identity.contentHash.isEmpty() && recentSizes.contains(entry.identity.size))
                    entry.identity = identityOf(entry.path, FileIdentity(), true);
            });
        }
        QHash<QString, int> holders;
        for (const QString &gone : qAsConst(recent))
            ++holders[goneIdentity.value(gone).contentHash];
        for (const ReconciledEntry &entry : entries) {
            if (!entry.folder && reconciledHasBytes(entry.identity))
                ++holders[entry.identity.contentHash];
        }
        QHash<QString, QString> recentByContent;
        for (const QString &gone : qAsConst(recent))
            recentByContent.insert(goneIdentity.value(gone).contentHash, gone);
        for (const size_t i : added) {
            const FileIdentity &identity = entries[i].identity;
            if (!taken.contains(i) && !entries[i].folder && reconciledHasBytes(identity)
                && holders.value(identity.contentHash) == 2 && recentByContent.contains(identity.contentHash)
                && !unreadSizes.contains(identity.size))
                match(recentByContent.value(identity.contentHash), i);
        }

        // Renamed and edited in one step: git's own rename detection, where
        // the project is in a git work tree that still has the old bytes,
        // between files whose bytes no other candidate holds.
        QList<GitRenameDetection::Gone> gitGone;
        QStringList gitGonePaths;
        for (const QString &gone : qAsConst(recent)) {
            const FileIdentity &identity = goneIdentity.value(gone);
            if (moveOf.contains(gone) || holders.value(identity.contentHash) != 1)
                continue;
            GitRenameDetection::Gone file{gone, {identity.contentHash}};
            if (!identity.storedHash.isEmpty())
                file.objectIds << identity.storedHash;
            gitGone << file;
            gitGonePaths << gone;
        }
        QList<GitRenameDetection::Added> gitAdded;
        std::vector<size_t> gitAddedEntries;
        for (const size_t i : added) {
            const FileIdentity &identity = entries[i].identity;
            if (taken.contains(i) || entries[i].folder || !reconciledHasBytes(identity)
                || holders.value(identity.contentHash) != 1)
                continue;
            gitAdded << GitRenameDetection::Added{entries[i].stored, entries[i].path};
            gitAddedEntries.push_back(i);
        }
        if (!gitGone.isEmpty() && !gitAdded.isEmpty()) {
            const QString objects = GitRenameDetection::objectFolderOf(projectPath);
            if (!objects.isEmpty()) {
                for (const QPair<int, int> &pair : GitRenameDetection::pairs(objects, gitGone, gitAdded))
                    match(gitGonePaths.at(pair.first), gitAddedEntries.at(size_t(pair.second)));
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

        // Under a folder's proven move, an item whose bytes prove nothing
        // (an empty note, a picture that another folder holds too) follows
        // it by its own name, where what its row last saw agrees with it:
        // a folder, the same bytes, or, for a file never read, the same
        // size.
        QHash<QString, size_t> addedByPath;
        for (const size_t i : added) {
            if (!taken.contains(i))
                addedByPath.insert(entries[i].stored, i);
        }
        QList<QPair<QString, QString>> folderMoves; // (from, to), stored paths
        for (auto it = moveOf.cbegin(); it != moveOf.cend(); ++it) {
            if (entries[it.value()].folder)
                folderMoves << qMakePair(it.key(), entries[it.value()].stored);
        }
        while (!folderMoves.isEmpty()) {
            const QPair<QString, QString> folderMove = folderMoves.takeFirst();
            for (auto it = addedByPath.cbegin(); it != addedByPath.cend(); ++it) {
                if (taken.contains(it.value()) || reconciledParentOf(it.key()) != folderMove.second)
                    continue;
                const QString gone = folderMove.first + QLatin1Char('/') + reconciledNameOf(it.key());
                if (!vanishedSet.contains(gone) || moveOf.contains(gone))
                    continue;
                const FileIdentity &was = goneIdentity.value(gone);
                const ReconciledEntry &entry = entries[it.value()];
                if (!reconciledRecentlyGone(was))
                    continue;
                bool agrees = false;
                if (entry.folder)
                    agrees = was.size < 0;
                else if (was.size == 0 || entry.identity.size == 0)
                    agrees = was.size == entry.identity.size;
                else if (!was.contentHash.isEmpty() && !entry.identity.contentHash.isEmpty())
                    agrees = was.contentHash == entry.identity.contentHash;
                else
                    agrees = !entry.document && was.size == entry.identity.size;
                if (agrees && match(gone, it.value()) && entry.folder)
                    folderMoves << qMakePair(gone, entry.stored);
            }
        }
    }

    // Whether every file added has settled: then the rows gone until now
    // prove nothing more by their bytes, and those that carry nothing go.
    bool settled = true;
    for (const size_t i : added) {
        const ReconciledEntry &entry = entries[i];
        if (taken.contains(i) || entry.folder || !entry.identity.isKnown() || entry.comingBack > 0)
            continue;
        const FileMetadata::Ptr open = rowOf.value(entry.stored);
        const bool changedSinceLastLook = open && !reconciledIsBlank(*open)
            && open->fileIdentity().standing == FileIdentity::Open;
        if (changedSinceLastLook || qAbs(nowNs - entry.identity.modifiedNs) < RECONCILED_ARRIVAL_NS)
            settled = false;
    }
    result.settled = settled;

    // Moves of rows out of a path come before those into it.
    QList<FileMetadataDao::RowPlace> moved;
    QList<FileMetadataDao::RowPlace> movedOut;
    for (auto it = moveOf.cbegin(); it != moveOf.cend(); ++it) {
        const ReconciledEntry &entry = entries[it.value()];
        if (entry.blankRow > 0)
            replaced << entry.blankRow;
        FileIdentity identity = entry.identity;
        identity.standing = FileIdentity::Seen;
        const FileMetadataDao::RowPlace place{rowOf.value(it.key())->id(), entry.path, identity};
        (displaced.contains(it.key()) ? movedOut : moved) << place;
        result.moves << Move{project.filePath(it.key()), entry.path};
        QtLog::info() << "FileRowReconciler::reconcile - moved from=" << it.key() << ", to=" << entry.stored;
    }
    places << movedOut << moved;
    QList<FileMetadata> newRows;
    for (const size_t i : added) {
        if (taken.contains(i) || entries[i].comingBack > 0)
            continue;
        ReconciledEntry &entry = entries[i];
        // A file met now, still arriving, is open to proof at the next look.
        entry.identity.standing = entry.folder || qAbs(nowNs - entry.identity.modifiedNs) >= RECONCILED_ARRIVAL_NS
            ? FileIdentity::Seen
            : FileIdentity::Open;
        const FileMetadata::Ptr open = rowOf.value(entry.stored);
        if (open && open->fileIdentity().standing == FileIdentity::Open && !reconciledIsBlank(*open))
            entry.identity.standing = FileIdentity::Open;
        if (entry.blankRow > 0) {
            if (entry.identity.isKnown() && entry.identity != open->fileIdentity()) {
                places << FileMetadataDao::RowPlace{entry.blankRow, QString(), entry.identity};
                ++result.refreshed;
            }
            continue;
        }
        FileMetadata row(entry.path);
        row.setCreationTime(FileMetadata::firstMeetingTime(QFileInfo(entry.path)));
        row.setFileIdentity(entry.identity);
        newRows << row;
    }
    QHash<int, size_t> comingBackTo; // row id -> the entry come back to its path
    for (const size_t i : added) {
        if (entries[i].comingBack > 0)
            comingBackTo.insert(entries[i].comingBack, i);
    }
    // The rows left without a file: while the judgement has not settled,
    // they stay open to proof; once it has, those that carry nothing go,
    // and the bytes of the others prove nothing more.
    for (const QString &gone : qAsConst(vanished)) {
        if (moveOf.contains(gone))
            continue;
        const FileMetadata::Ptr row = rowOf.value(gone);
        if (displaced.contains(gone)) {
            // A path come back that no other row's file took: its own row
            // takes it back.
            const auto back = comingBackTo.constFind(row->id());
            if (back != comingBackTo.constEnd() && !taken.contains(back.value())) {
                FileIdentity identity = entries[back.value()].identity;
                identity.standing = FileIdentity::Seen;
                places << FileMetadataDao::RowPlace{row->id(), QString(), identity};
                ++result.refreshed;
                continue;
            }
        }
        if (displaced.contains(gone) || (settled && !reconciledCarries(*row))) {
            replaced << row->id();
            ++result.dropped;
            continue;
        }
        FileIdentity identity = goneIdentity.value(gone);
        identity.standing = settled || !reconciledRecentlyGone(identity) ? FileIdentity::Unknown : FileIdentity::Gone;
        if (identity != row->fileIdentity()) {
            places << FileMetadataDao::RowPlace{row->id(), QString(), identity};
            row->setFileIdentity(identity);
        }
        ++result.gone;
    }
    result.met = newRows.size();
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
