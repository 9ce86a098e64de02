// Moving and copying documents, other files and folders inside a project and
// between open projects: the requests of BackgroundTask, their do-slots on the
// worker thread and their connections. The links of a moved or copied
// document are fitted to its new place, and the project-database rows and
// document rows of the items follow them.

#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"
#include "app/worker/OwnFileChanges.h"
#include "app/worker/FileMover.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/FileMetadataCache.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/TreeRemoval.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectFileSorter.h"
#include "core/files/ProjectNodeType.h"
#include "core/html/PathRefactor.h"
#include "utils/QtLog.h"
#include "utils/files/FileVersion.h"
#include "utils/files/QtSafeWrite.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QTextCodec>

// ---- Front (GUI thread) ----

void BackgroundTask::moveFilesInto(const QStringList &projectPaths, const QStringList &filePaths,
                                   const QString &targetFolder, bool copyAttachments)
{
    OwnFileChanges::get()->touch(filePaths + QStringList{targetFolder});
    emit m_worker->moveFilesInto(projectPaths, filePaths, targetFolder, copyAttachments);
}

void BackgroundTask::moveFilesBefore(const QStringList &projectPaths, const QStringList &filePaths,
                                     const QString &targetFilePath, bool copyAttachments)
{
    OwnFileChanges::get()->touch(filePaths + QStringList{QFileInfo(targetFilePath).absolutePath()});
    emit m_worker->moveFilesBefore(projectPaths, filePaths, targetFilePath, copyAttachments);
}

void BackgroundTask::moveFilesAfter(const QStringList &projectPaths, const QStringList &filePaths,
                                    const QString &targetFilePath, bool copyAttachments)
{
    OwnFileChanges::get()->touch(filePaths + QStringList{QFileInfo(targetFilePath).absolutePath()});
    emit m_worker->moveFilesAfter(projectPaths, filePaths, targetFilePath, copyAttachments);
}

void BackgroundTask::copyFile(const QStringList &projectPaths, const QString &filePath,
                              const QString &targetFilePath, bool copyAttachments)
{
    OwnFileChanges::get()->touch(targetFilePath);
    emit m_worker->copyFile(projectPaths, filePath, targetFilePath, copyAttachments);
}

void BackgroundTask::copyFiles(const QStringList &projectPaths, const QStringList &filePaths,
                               const QString &targetFolder, bool copyAttachments)
{
    OwnFileChanges::get()->touch(targetFolder);
    emit m_worker->copyFiles(projectPaths, filePaths, targetFolder, copyAttachments);
}

void BackgroundTask::connectMoveCopyResults()
{
    // The move results cross the thread boundary in queued calls.
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");

    connect(m_worker, &BackgroundTaskWorker::filesMovedInto, this, &BackgroundTask::filesMovedInto);
    connect(m_worker, &BackgroundTaskWorker::filesMovedBefore, this, &BackgroundTask::filesMovedBefore);
    connect(m_worker, &BackgroundTaskWorker::filesMovedAfter, this, &BackgroundTask::filesMovedAfter);
    connect(m_worker, &BackgroundTaskWorker::fileCopied, this, &BackgroundTask::fileCopied);
    connect(m_worker, &BackgroundTaskWorker::filesCopied, this, &BackgroundTask::filesCopied);
}

// ---- Worker (worker thread) ----

void BackgroundTaskWorker::connectMoveCopyRequests()
{
    connect(this, &BackgroundTaskWorker::moveFilesInto, this, &BackgroundTaskWorker::doMoveFilesInto);
    connect(this, &BackgroundTaskWorker::moveFilesBefore, this, &BackgroundTaskWorker::doMoveFilesBefore);
    connect(this, &BackgroundTaskWorker::moveFilesAfter, this, &BackgroundTaskWorker::doMoveFilesAfter);
    connect(this, &BackgroundTaskWorker::copyFile, this, &BackgroundTaskWorker::doCopyFile);
    connect(this, &BackgroundTaskWorker::copyFiles, this, &BackgroundTaskWorker::doCopyFiles);
}

namespace {

bool isDocument(const QFileInfo &info)
{
    return info.isFile() && ProjectNodeType::isDocumentFile(info.fileName());
}

// The bytes of an item whose links may have to be fitted to its new place:
// those of a document, nothing for any other item.
QByteArray documentBytes(const QFileInfo &info)
{
    return isDocument(info) ? FileUtils::readFileToByteArray(info.absoluteFilePath()) : QByteArray();
}

// Fits the links of a document that now lies at newPath, given its bytes as
// they were before it went there. Inside its project the links keep reaching
// the same files; leaving it, with copyAttachments, the linked files are copied
// along and the links point at the copies. The file is rewritten only when a
// link changed, and then only the links change: its byte-order mark, its line
// endings and every other byte stay. A document that is not UTF-8 is never
// rewritten: its text could not be written back as it was.
void relocateLinks(const QString &oldPath, const QByteArray &bytes, const QString &newPath, bool sameProject,
                   bool copyAttachments)
{
    if (bytes.isEmpty())
        return;
    if (!FileUtils::isUtf8Text(bytes)) {
        QtLog::warning() << "BackgroundTaskWorker::relocateLinks - not UTF-8, links left as they are: " << newPath;
        return;
    }
    // A byte-order mark is kept in the text (as U+FEFF) and so written back.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    const QString relocated = PathRefactor::relocateDocument(oldPath, text, newPath, !sameProject, copyAttachments);
    if (relocated == text)
        return;
    // Written only over the very text the links were fitted in: a version
    // another program wrote since it was read keeps its text (and its links).
    QByteArray landed;
    const FileVersion version = FileVersion::read(newPath, &landed);
    if (!version.exists() || landed != bytes) {
        QtLog::info() << "BackgroundTaskWorker::relocateLinks - changed by another program since it was read, "
                         "links left as they are: "
                      << newPath;
        return;
    }
    switch (QtSafeWrite::writeBytesOver(newPath, relocated.toUtf8(), version, "BackgroundTaskWorker::relocateLinks")) {
    case QtSafeWrite::Outcome::Written:
        break;
    case QtSafeWrite::Outcome::Changed:
        QtLog::info() << "BackgroundTaskWorker::relocateLinks - changed by another program while the links were "
                         "written, links left as they are: "
                      << newPath;
        break;
    case QtSafeWrite::Outcome::Failed:
        QtLog::warning() << "BackgroundTaskWorker::relocateLinks - failed to write links: " << newPath;
        break;
    }
}

// Records when the project first met the item and, below a folder, every
// entry of it (links to folders not followed), before they move or are
// copied: a copy to another disk is born anew, and the folder order must
// still see when they were made.
void meetItemAndBelow(const ProjectConfigDatabase *database, const QString &path)
{
    if (!database)
        return;
    const QFileInfo item(path);
    QList<QFileInfo> items{item};
    if (item.isDir() && !item.isSymLink()) {
        QDirIterator it(path, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            items << it.fileInfo();
        }
    }
    database->fileMetadataDao.meet(items);
}

} // namespace

std::shared_ptr<ProjectConfigDatabase> BackgroundTaskWorker::openDatabaseOfProject(const QString &projectPath)
{
    if (projectPath.isEmpty() || !QFileInfo(projectPath).isDir())
        return nullptr;
    return openProjectDatabase(projectPath);
}

bool BackgroundTaskWorker::storeMetadataUnder(const FileMetadataDao &target, FileMetadata row,
                                              const QString &newPath)
{
    row.setFullPath(newPath);
    // An id belongs to its own database: the target's row of the path, or a new one.
    const FileMetadata::Ptr existing = target.findByFullPath(newPath);
    row.setId(existing ? existing->id() : -1);
    return target.addOrUpdate(row);
}

bool BackgroundTaskWorker::carryMetadataOfMove(const ProjectConfigDatabase *sourceDatabase,
                                               const QString &sourceProject,
                                               const ProjectConfigDatabase *targetDatabase,
                                               const QString &targetProject, const QString &oldPath,
                                               const QString &newPath, bool isFolder)
{
    if (!sourceDatabase)
        return true;
    const FileMetadataDao &sourceDao = sourceDatabase->fileMetadataDao;
    // Within one project the rows change their paths, as a rename's do.
    if (targetDatabase && QDir::cleanPath(sourceProject) == QDir::cleanPath(targetProject))
        return sourceDao.carryRows(oldPath, newPath);

    // Into another project the item's own row, and every row below a folder,
    // are stored in the target's database (never under their old ids), and
    // only then leave the source's.
    QList<QPair<FileMetadata::Ptr, QString>> rows;
    if (const FileMetadata::Ptr row = sourceDao.findByFullPath(oldPath))
        rows.append({row, newPath});
    if (isFolder) {
        const FileMetadata::ListPtr descendants = sourceDao.findDescendantsByDirPath(oldPath);
        for (const FileMetadata::Ptr &row : *descendants)
            rows.append(
                {row, descendantNewPath(oldPath, newPath, absoluteMetadataPath(sourceProject, row->fullPath()))});
    }
    if (targetDatabase) {
        DbTransaction transaction(targetDatabase->connection());
        bool stored = true;
        for (const auto &row : qAsConst(rows))
            stored = stored && storeMetadataUnder(targetDatabase->fileMetadataDao, *row.first, row.second);
        if (!stored) {
            transaction.rollback();
            return false;
        }
        if (!transaction.commit())
            return false;
    }
    // Left behind in the source, a row would only pass to a later item of its path.
    for (const auto &row : qAsConst(rows)) {
        if (!sourceDao.removeById(row.first->id()))
            QtLog::warning() << "BackgroundTaskWorker::doMoveFiles - row left in the source project: "
                             << row.first->fullPath();
    }
    return true;
}

void BackgroundTaskWorker::doMoveFilesInto(const QStringList &projectPaths, const QStringList &filePaths,
                                           const QString &targetFolder, bool copyAttachments)
{
    const QMap<QString, QString> moved = moveFilesIntoInternally(projectPaths, filePaths, targetFolder,
                                                                 copyAttachments);
    emit filesMovedInto(moved, targetFolder);
}

void BackgroundTaskWorker::doMoveFilesBefore(const QStringList &projectPaths, const QStringList &filePaths,
                                             const QString &targetFilePath, bool copyAttachments)
{
    const QMap<QString, QString> moved = moveFilesNextTo(projectPaths, filePaths, targetFilePath, copyAttachments,
                                                         false);
    emit filesMovedBefore(moved, targetFilePath);
}

void BackgroundTaskWorker::doMoveFilesAfter(const QStringList &projectPaths, const QStringList &filePaths,
                                            const QString &targetFilePath, bool copyAttachments)
{
    const QMap<QString, QString> moved = moveFilesNextTo(projectPaths, filePaths, targetFilePath, copyAttachments,
                                                         true);
    emit filesMovedAfter(moved, targetFilePath);
}

QMap<QString, QString> BackgroundTaskWorker::moveFilesIntoInternally(const QStringList &projectPaths,
                                                                     const QStringList &filePaths,
                                                                     const QString &targetFolder,
                                                                     bool copyAttachments)
{
    QMap<QString, QString> moved;
    const QString targetProject = checkProjectPath(projectPaths, targetFolder);
    const auto targetDatabase = openDatabaseOfProject(targetProject);
    const QString targetPath = QDir::cleanPath(targetFolder);
    AppConfigDatabase *const appDb = appDatabase();

    for (const QString &filePath : filePaths) {
        const QString oldPath = QDir::cleanPath(filePath);
        const QFileInfo oldInfo(oldPath);
        const bool isFolder = oldInfo.isDir() && !oldInfo.isSymLink();
        // Already there: reordering inside one folder is not a move.
        if (QDir::cleanPath(oldInfo.path()) == targetPath)
            continue;

        const bool sameProject = !targetProject.isEmpty() && FileUtils::isParent(targetProject, oldPath);
        const QByteArray bytes = documentBytes(oldInfo);

        QString newPath = QDir(targetPath).filePath(oldInfo.fileName());
        if (isOnDisk(newPath))
            newPath = QDir(targetPath).filePath(FileUtils::determineNewFileName(oldInfo.fileName(), QDir(targetPath)));
        const QString sourceProject = checkProjectPath(projectPaths, oldPath);
        const auto sourceDatabase = openDatabaseOfProject(sourceProject);
        meetItemAndBelow(sourceDatabase.get(), oldPath);
        // Rows left at the new path belong to items gone from there: they go
        // before the item lands, never to pass to it.
        if (targetDatabase && !targetDatabase->fileMetadataDao.removeItemAndBelow(newPath)) {
            QtLog::warning() << "BackgroundTaskWorker::doMoveFiles - project database not written, not moved: "
                             << oldPath;
            continue;
        }
        // Onto another file system the item is copied and checked before its
        // source goes; a move that fails leaves it where it was, out of the map.
        FileMover mover;
        if (!mover.move(oldPath, newPath)) {
            QtLog::warning() << "BackgroundTaskWorker::doMoveFiles - failed to move: " << oldPath << " => "
                             << newPath << ", error=" << mover.errorString();
            continue;
        }
        // The item's rows go along; where they cannot, the item goes back
        // rather than lose its marks (a draft would be published).
        if (!carryMetadataOfMove(sourceDatabase.get(), sourceProject, targetDatabase.get(), targetProject, oldPath,
                                 newPath, isFolder)) {
            FileMover back;
            if (back.move(newPath, oldPath)) {
                QtLog::warning() << "BackgroundTaskWorker::doMoveFiles - project database not written, not moved: "
                                 << oldPath;
                continue;
            }
            QtLog::critical() << "BackgroundTaskWorker::doMoveFiles - moved, its records left behind: " << oldPath
                              << " => " << newPath;
        }
        moved.insert(filePath, newPath);

        relocateLinks(oldPath, bytes, newPath, sameProject, copyAttachments);

        ProjectFile file = appDb->projectFileDao.findByFullPath(oldPath);
        if (file.isValid()) {
            file.setName(QFileInfo(newPath).fileName());
            file.setFullPath(newPath);
            appDb->projectFileDao.update(file);
        }
        if (isFolder) {
            const QList<ProjectFile> files = appDb->projectFileDao.findByParentFolder(oldPath);
            for (ProjectFile descendant : files) {
                QtLog::debug() << "BackgroundTaskWorker::doMoveFiles - id=" << descendant.id()
                               << ", fullPath=" << descendant.fullPath()
                               << ", editing=" << (descendant.editing() ? "true" : "false")
                               << ", opened=" << (descendant.opened() ? "true" : "false");
                descendant.setFullPath(descendantNewPath(oldPath, newPath, descendant.fullPath()));
                appDb->projectFileDao.update(descendant);
                QtLog::debug() << "BackgroundTaskWorker::doMoveFiles - update file path in cache: " << oldPath
                               << " => " << newPath;
            }
        }
    }
    return moved;
}

QMap<QString, QString> BackgroundTaskWorker::moveFilesNextTo(const QStringList &projectPaths,
                                                             const QStringList &filePaths,
                                                             const QString &targetFilePath, bool copyAttachments,
                                                             bool after)
{
    const QString targetFolder = QFileInfo(targetFilePath).path();
    const QMap<QString, QString> moved = moveFilesIntoInternally(projectPaths, filePaths, targetFolder,
                                                                 copyAttachments);
    // In ascending order of their old paths, as one block.
    const QStringList newPaths = moved.values();

    const QString projectPath = checkProjectPath(projectPaths, targetFilePath);
    const auto database = openDatabaseOfProject(projectPath);
    if (!database) {
        QtLog::warning() << "BackgroundTaskWorker::doMoveFiles - target in no open project, order not saved: "
                         << targetFilePath;
        return moved;
    }

    QList<QFileInfo> entries = QDir(targetFolder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                                                                QDir::DirsFirst | QDir::IgnoreCase);
    auto cache = std::make_shared<FileMetadataCache>(database);
    cache->reload();
    cache->meet(entries);
    ProjectFileSorter(cache).sort(entries);

    const QFileInfo target(targetFilePath);
    QStringList order;
    bool placed = false;
    for (const QFileInfo &entry : qAsConst(entries)) {
        const QString path = entry.absoluteFilePath();
        if (newPaths.contains(path))
            continue;
        const bool atTarget = entry == target;
        if (atTarget && !after) {
            order << newPaths;
            placed = true;
        }
        order << path;
        if (atTarget && after) {
            order << newPaths;
            placed = true;
        }
    }
    // The target went away meanwhile: the moved items still keep their rows.
    if (!placed)
        order << newPaths;

    doSaveSortedPaths(projectPath, targetFolder, order);
    return moved;
}

void BackgroundTaskWorker::doCopyFile(const QStringList &projectPaths, const QString &filePath,
                                      const QString &targetFilePath, bool copyAttachments)
{
    QtLog::debug() << "BackgroundTaskWorker::doCopyFile - filePath=" << filePath;
    const bool success = copyItem(projectPaths, filePath, targetFilePath, copyAttachments, false);
    emit fileCopied(filePath, targetFilePath, success);
}

void BackgroundTaskWorker::doCopyFiles(const QStringList &projectPaths, const QStringList &filePaths,
                                       const QString &targetFolder, bool copyAttachments)
{
    QtLog::debug() << "BackgroundTaskWorker::doCopyFiles - filePaths=" << filePaths;
    QStringList failedPaths;
    for (const QString &filePath : filePaths) {
        // No other name is chosen: an item of the same name there is kept and
        // the copy of this one fails.
        const QString newPath = QDir(targetFolder).filePath(QFileInfo(filePath).fileName());
        if (!copyItem(projectPaths, filePath, newPath, copyAttachments, true))
            failedPaths << filePath;
    }
    emit filesCopied(filePaths, targetFolder, failedPaths);
}

bool BackgroundTaskWorker::copyItem(const QStringList &projectPaths, const QString &filePath,
                                    const QString &targetFilePath, bool copyAttachments, bool recordDocument)
{
    const QString sourceProject = checkProjectPath(projectPaths, filePath);
    const QString targetProject = checkProjectPath(projectPaths, targetFilePath);
    const auto sourceDatabase = openDatabaseOfProject(sourceProject);
    const auto targetDatabase = openDatabaseOfProject(targetProject);
    const QFileInfo info(filePath);

    if (info.isFile()) {
        const bool sameProject = !targetProject.isEmpty() && FileUtils::isParent(targetProject, filePath);
        const QByteArray bytes = documentBytes(info);

        const QString targetDir = QFileInfo(targetFilePath).absolutePath();
        if (!QFileInfo(targetDir).exists()) {
            QDir::root().mkpath(targetDir);
            QtLog::debug() << "BackgroundTaskWorker::doCopyFile - created dir: " << targetDir;
        }
        // QFile::copy never replaces an existing item.
        if (!QFile::copy(filePath, targetFilePath)) {
            QtLog::warning() << "Failed to copy file: " << filePath << " => " << targetFilePath;
            return false;
        }
        relocateLinks(filePath, bytes, targetFilePath, sameProject, copyAttachments);
        if (sourceDatabase && targetDatabase) {
            if (const FileMetadata::Ptr row = sourceDatabase->fileMetadataDao.findByFullPath(filePath)) {
                // The copy is a document made now: the newest in its folder.
                row->setCreationTime(QDateTime());
                storeMetadataUnder(targetDatabase->fileMetadataDao, *row, targetFilePath);
            }
        }
        if (recordDocument) {
            ProjectFile file(targetFilePath);
            appDatabase()->projectFileDao.addOrUpdate(file);
        }
        return true;
    }

    if (!info.isDir()) {
        QtLog::warning() << "Failed to copy file: " << filePath << " => " << targetFilePath;
        return false;
    }
    const bool targetExisted = isOnDisk(targetFilePath);
    // Inside the copied folder its entries keep the order they had.
    meetItemAndBelow(sourceDatabase.get(), filePath);
    if (!copyDirRecursively(filePath, targetFilePath, false)) {
        QtLog::warning() << "Failed to copy folder: " << filePath << " => " << targetFilePath;
        // A new folder that did not get all of its files goes again, with the
        // document rows recorded for the files copied so far; a folder that
        // was there before keeps what it held.
        if (!targetExisted) {
            const ProjectFileDao &fileDao = appDatabase()->projectFileDao;
            for (const ProjectFile &file : fileDao.findByParentFolder(targetFilePath))
                fileDao.removeByFullPath(file.fullPath());
            QStringList kept;
            if (!TreeRemoval::removeFolder(targetFilePath, &kept))
                QtLog::warning() << "BackgroundTaskWorker::doCopyFile - the unfinished copy keeps: " << targetFilePath
                                 << ": " << kept.join(QStringLiteral(", "));
        }
        return false;
    }
    if (sourceDatabase && targetDatabase) {
        const FileMetadataDao &targetDao = targetDatabase->fileMetadataDao;
        const FileMetadata::ListPtr descendants = sourceDatabase->fileMetadataDao.findDescendantsByDirPath(filePath);
        for (const FileMetadata::Ptr &row : *descendants) {
            const QString newPath = descendantNewPath(filePath, targetFilePath,
                                                      absoluteMetadataPath(sourceProject, row->fullPath()));
            // Items that were already there keep their own rows.
            if (!targetDao.findByFullPath(newPath))
                storeMetadataUnder(targetDao, *row, newPath);
        }
    }
    return true;
}

bool BackgroundTaskWorker::copyDirRecursively(const QString &sourceDir, const QString &targetDir, bool overwrite)
{
    const ProjectFileDao &fileDao = appDatabase()->projectFileDao;
    return FileUtils::copyDirRecursively(sourceDir, targetDir, overwrite, [&fileDao](const QString &copiedPath) {
        ProjectFile file(copiedPath);
        fileDao.addOrUpdate(file);
    });
}
