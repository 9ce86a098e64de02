// How the tree follows the worker's file operations, the files the
// application writes itself and the changes other programs make; and the new
// documents and folders the tree creates itself.

#include "app/projects/ProjectsTreeModel.h"

#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "app/worker/OwnFileChanges.h"
#include "core/db/FileMarks.h"
#include "core/db/FileMetadataCache.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileDerivatives.h"
#include "core/files/ProjectFileSorter.h"
#include "core/files/ProjectNodeType.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFile>
#include <QPersistentModelIndex>
#include <QTimer>

namespace {
// A name that stays inside the folder it is joined to: not empty, no folder
// part, not "." or "..".
bool isBareName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool isHiddenName(const QString &path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).dir().absolutePath();
}
} // namespace

const int ProjectsTreeModel::SETTLE_MS = 300;
const int ProjectsTreeModel::ARRIVAL_QUIET_MS = 2000;

// ---- Results of the worker -------------------------------------------------

void ProjectsTreeModel::onProjectRenamed(const QString &oldPath, const QString &newPath,
                                         const QString &newProjectName)
{
    QModelIndex index = getIndexByFullPath(newPath);
    if (!index.isValid())
        index = getIndexByFullPath(oldPath);
    if (QStandardItem *item = itemAt(index))
        item->setData(newProjectName, ProjectNameRole);
}

void ProjectsTreeModel::onFileRenamed(const QString &oldPath, const QString &newPath)
{
    QStandardItem *item = itemAt(getIndexByFullPath(oldPath));
    // The monitor's notice of the rename may have come first.
    if (!item)
        item = itemAt(getIndexByFullPath(newPath));
    if (!item)
        return;
    const QString newName = QFileInfo(newPath).fileName();
    item->setText(newName);
    item->setData(newName, FileNameRole);
    item->setData(newPath, FilePathRole);
    QtLog::debug() << "ProjectsTreeModel::rename - index=" << item->index() << ", newFilename=" << newName
                   << ", newFilePath=" << newPath;

    const int type = nodeTypeOf(item);
    if (type == ProjectNodeType::ProjectRoot || type == ProjectNodeType::Folder) {
        if (item->rowCount() > 0)
            loadDirectoryChildren(newPath, item);
        else if (item->data(ChildrenLoadedRole).toBool())
            m_watches.watch(item, FolderWatches::Contents, newPath);
    }
    emit fileRenamed(item->index());

    // The renamed item keeps its place in the folder's manual order, as the
    // rows hold it (its own carried along): the order saved is the rows',
    // never a reading of the tree's that differs from them.
    QStandardItem *parent = item->parent();
    if (parent) {
        const QString parentPath = pathOf(parent);
        alignWithRows(parent->index());
        countOwnWrite(getProjectPathOfFile(parentPath));
        BackgroundTask::get()->saveSortedPaths(getProjectPathOfFile(parentPath), parentPath,
                                               getOrderToSave(parent->index()));
    }
}

void ProjectsTreeModel::onFilesDeleted(const QStringList &filePaths, const QStringList &failedPaths)
{
    QPersistentModelIndex nextIndex;
    for (const QString &path : filePaths) {
        if (failedPaths.contains(path)) {
            // Still on disk: the row stays; a folder shows what is left in it.
            QStandardItem *item = itemAt(getIndexByFullPath(path));
            if (item && item->data(ChildrenLoadedRole).toBool() && item->rowCount() > 0)
                loadDirectoryChildren(path, item);
            continue;
        }
        QStandardItem *item = itemAt(getIndexByFullPath(path));
        QStandardItem *parent = item ? item->parent() : nullptr;
        if (parent)
            nextIndex = parent->index();
        if (item)
            (parent ? parent : m_rootItem)->removeRow(item->row());
        if (!parent)
            emit projectCountChanged();
    }
    emit filesDeleted(nextIndex);
}

void ProjectsTreeModel::onFilesMovedInto(const QMap<QString, QString> &filePathsMap, const QString &targetFolder)
{
    for (auto it = filePathsMap.constBegin(); it != filePathsMap.constEnd(); ++it) {
        QStandardItem *item = itemAt(getIndexByFullPath(it.key()));
        if (item)
            (item->parent() ? item->parent() : m_rootItem)->removeRow(item->row());
    }
    const QPersistentModelIndex target = getIndexByFullPath(targetFolder);
    if (QStandardItem *targetItem = itemAt(target))
        loadDirectoryChildren(targetFolder, targetItem);
    const QModelIndexList moved = getIndexesByFilePaths(filePathsMap.values());
    emit filesMovedInto(moved, target);
}

void ProjectsTreeModel::onFilesMovedBefore(const QMap<QString, QString> &filePathsMap,
                                           const QString &targetFilePath)
{
    onFilesMovedInto(filePathsMap, folderOf(targetFilePath));
}

void ProjectsTreeModel::onFilesMovedAfter(const QMap<QString, QString> &filePathsMap, const QString &targetFilePath)
{
    onFilesMovedInto(filePathsMap, folderOf(targetFilePath));
}

void ProjectsTreeModel::onFileCopied(const QString &filePath, const QString &targetFilePath)
{
    Q_UNUSED(filePath)
    emit fileCopied(getIndexByFullPath(targetFilePath));
}

void ProjectsTreeModel::onFilesCopied(const QStringList &filePaths, const QString &targetFolder)
{
    Q_UNUSED(filePaths)
    const QModelIndex target = getIndexByFullPath(targetFolder);
    if (QStandardItem *targetItem = itemAt(target))
        loadDirectoryChildren(targetFolder, targetItem);
    emit filesCopied(getIndexByFullPath(targetFolder));
}

void ProjectsTreeModel::onMarkedAsDraft(const QStringList &filePaths)
{
    applyStoredMarks(filePaths);
}

void ProjectsTreeModel::onUnmarkedAsDraft(const QStringList &filePaths)
{
    applyStoredMarks(filePaths);
}

void ProjectsTreeModel::onMarkedAsUnlisted(const QStringList &filePaths)
{
    applyStoredMarks(filePaths);
}

void ProjectsTreeModel::onUnmarkedAsUnlisted(const QStringList &filePaths)
{
    applyStoredMarks(filePaths);
}

void ProjectsTreeModel::applyStoredMarks(const QStringList &filePaths)
{
    // What the project database holds, whatever the request was: a mark it
    // refused is never shown.
    for (const QString &path : filePaths) {
        const QString projectPath = getProjectPathOfFile(path);
        if (projectPath.isEmpty())
            continue;
        // The mark was written into the file at the database's path.
        if (dropReplacedDatabase(projectPath))
            scheduleReconcile(projectPath);
        countOwnWrite(projectPath);
        getMetadataCache(projectPath)->reloadFile(path);
        if (QStandardItem *item = itemAt(getIndexByFullPath(path))) {
            refreshMarks(item);
            refreshMarksOfCopies(item);
        }
    }
}

// ---- Files written by the application, changes from outside ---------------

void ProjectsTreeModel::onFileAddedInternally(const QString &filePath)
{
    addItemForPath(filePath);
}

void ProjectsTreeModel::onFileAddedExternally(const QString &filePath)
{
    addItemForPath(filePath);
    scheduleReconcile(filePath);
}

void ProjectsTreeModel::addItemForPath(const QString &filePath)
{
    // Dot-entries (the project database's journal among them) are never
    // listed, and an entry gone again by now is not either.
    if (isHiddenName(filePath) || !QFileInfo::exists(filePath))
        return;
    QStandardItem *folder = itemAt(getIndexByFullPath(folderOf(filePath)));
    if (!folder)
        return;
    if (QFileInfo(filePath).isDir()) {
        QStandardItem *item = insertItemIntoParent(folder, filePath, ProjectNodeType::Folder);
        if (item)
            loadDirectoryChildren(filePath, item);
    } else {
        insertItemIntoParent(folder, filePath, ProjectNodeType::getTypeByFileName(QFileInfo(filePath).fileName()));
    }
}

void ProjectsTreeModel::onFileRenamedExternally(const QString &fromFilePath, const QString &toFilePath)
{
    // One name gone and one come in a folder's notice is only a guess at a
    // rename (a deletion and an addition, or a file written anew, read the
    // same): a file's item goes and the new file's comes where the rows put
    // it (a folder's item shows the new name, keeping what is listed below),
    // and the rows are left to the judgement, which goes by what the files
    // show; its result puts each item where the rows put it.
    scheduleReconcile(fromFilePath);
    scheduleReconcile(toFilePath);
    QStandardItem *item = itemAt(getIndexByFullPath(fromFilePath));
    if (!item)
        return;
    if (isHiddenName(toFilePath)) {
        // Now a dot-entry: no longer listed.
        const bool topLevel = !item->parent();
        (topLevel ? m_rootItem : item->parent())->removeRow(item->row());
        if (topLevel)
            emit projectCountChanged();
        return;
    }
    const int type = nodeTypeOf(item);
    if (type != ProjectNodeType::ProjectRoot && type != ProjectNodeType::Folder && item->parent()) {
        // A file is not taken for the one gone: it stands where the rows
        // put it, and the judgement shows whether it is that one.
        QStandardItem *parent = item->parent();
        parent->removeRow(item->row());
        addItemForPath(toFilePath);
        return;
    }
    const QString newName = QFileInfo(toFilePath).fileName();
    item->setText(newName);
    item->setData(newName, FileNameRole);
    item->setData(toFilePath, FilePathRole);
    refreshMarks(item);
    // Children listed under the old name would keep paths that no longer exist.
    if (type == ProjectNodeType::ProjectRoot || type == ProjectNodeType::Folder) {
        if (item->rowCount() > 0)
            loadDirectoryChildren(toFilePath, item);
        else if (item->data(ChildrenLoadedRole).toBool())
            m_watches.watch(item, FolderWatches::Contents, toFilePath);
    }
}

void ProjectsTreeModel::onFileDeletedExternally(const QString &filePath)
{
    // The rows stay: the file may come back, or another file prove to be it.
    scheduleReconcile(filePath);
    QStandardItem *item = itemAt(getIndexByFullPath(filePath));
    if (!item)
        return;
    // A project folder gone from disk leaves the tree only: its stored
    // record stays, so the project is back once its disk is.
    const bool topLevel = !item->parent();
    (topLevel ? m_rootItem : item->parent())->removeRow(item->row());
    if (topLevel)
        emit projectCountChanged();
}

// ---- Which row each file is ------------------------------------------------

void ProjectsTreeModel::setSettleMs(int ms)
{
    m_settleTimer->setInterval(ms);
}

void ProjectsTreeModel::setArrivalQuietMs(int ms)
{
    m_arrivalTimer->setInterval(ms);
}

void ProjectsTreeModel::scheduleReconcile(const QString &path)
{
    const QString projectPath = getProjectPathOfFile(path);
    if (projectPath.isEmpty())
        return;
    m_unsettledProjects.insert(projectPath);
    // The folders whose order the judgement may change: the one of the
    // entry, and the entry itself when it is a folder.
    QSet<QString> &touched = m_touchedFolders[projectPath];
    touched.insert(folderOf(path));
    touched.insert(QFileInfo(path).absoluteFilePath());
    // Each notice of a burst puts the judgement off: it comes once, when
    // the changes have settled.
    m_settleTimer->start();
}

bool ProjectsTreeModel::hasUnsettledChanges() const
{
    return !m_unsettledProjects.isEmpty() || !m_judgedProjects.isEmpty();
}

void ProjectsTreeModel::setJudgementObserver(std::function<void(const QString &)> observer)
{
    m_judge->setObserver(std::move(observer));
}

void ProjectsTreeModel::reconcileNow()
{
    m_settleTimer->stop();
    const QSet<QString> projects = m_unsettledProjects;
    for (const QString &projectPath : projects) {
        // One judgement of a project at a time: changes reported meanwhile
        // are judged once it is done.
        if (m_judgedProjects.contains(projectPath))
            continue;
        m_unsettledProjects.remove(projectPath);
        if (getProjectIndexOfFile(projectPath).isValid())
            startJudgement(projectPath);
        else
            m_touchedFolders.remove(projectPath);
    }
}

QStringList ProjectsTreeModel::leftOutFolders(const QStandardItem *projectItem) const
{
    const QString projectPath = pathOf(projectItem);
    QStringList folders{QDir(projectPath).filePath(QStringLiteral("__site__")),
                        QDir(projectPath).filePath(QStringLiteral("__output__"))};
    for (const int role : {int(SiteOutputRole), int(PdfOutputRole)}) {
        const QString output = projectItem->data(role).toString();
        if (!output.isEmpty())
            folders << QDir::cleanPath(QDir(projectPath).absoluteFilePath(output));
    }
    return folders;
}

void ProjectsTreeModel::startJudgement(const QString &projectPath)
{
    QStandardItem *projectItem = itemAt(getProjectIndexOfFile(projectPath));
    if (!projectItem || !QFileInfo(projectPath).isDir()) {
        m_unsettledProjects.remove(projectPath);
        return;
    }
    m_unsettledProjects.remove(projectPath);
    m_judgedProjects.insert(projectPath);
    // The folders touched so far are this judgement's; those touched while
    // it runs are the next one's.
    m_judgedFolders.insert(projectPath, m_touchedFolders.take(projectPath));
    m_ownWritesJudged.insert(projectPath, m_ownWrites.value(projectPath));
    emit m_judge->judgeRows(RowJudgementRequest{projectPath, leftOutFolders(projectItem)});
}

void ProjectsTreeModel::applyJudgement(const RowJudgement &judgement)
{
    const QString projectPath = judgement.projectPath;
    m_judgedProjects.remove(projectPath);
    // Changes reported while it was judged are judged in turn.
    if (m_unsettledProjects.contains(projectPath) && !m_settleTimer->isActive())
        m_settleTimer->start();
    const QSet<QString> touched = m_judgedFolders.take(projectPath);
    // A mark or an order stored since the judgement started may be missing
    // from the rows it read: they are read again, and judged again.
    const bool ownWritesSince = m_ownWritesJudged.take(projectPath) != m_ownWrites.value(projectPath);
    QStandardItem *projectItem = itemAt(getProjectIndexOfFile(projectPath));
    if (!projectItem || pathOf(projectItem) != projectPath)
        return;
    QtLog::debug() << "ProjectsTreeModel::applyJudgement - projectPath=" << projectPath
                   << ", ok=" << judgement.ok << ", moved=" << judgement.moves.size()
                   << ", settled=" << judgement.settled;
    // A file met now or changed since the last look may still be arriving
    // (a copy written in pieces, no notice for each piece): it stays open to
    // proof, and the project is looked at again until it has settled.
    if (!judgement.settled) {
        m_unsettledProjects.insert(projectPath);
        if (!m_arrivalTimer->isActive())
            m_arrivalTimer->start();
    }
    if (!judgement.folders.isEmpty())
        m_watches.watchProjectFolders(projectItem, judgement.folders);
    if (judgement.databaseMissing) {
        // Judged once a database stands at its path again.
        emit rowsReconciled(projectPath, judgement.moves);
        return;
    }

    // The tree shows the database that stands at the path: one that a sync
    // tool put there in place of the file opened before is opened anew.
    dropReplacedDatabase(projectPath);
    const std::shared_ptr<FileMetadataCache> cache = getMetadataCache(projectPath);
    const QPair<quint64, quint64> shown = m_dbFiles.value(projectPath);
    const bool sameFile = judgement.databaseInode != 0 && shown.first == judgement.databaseDevice
        && shown.second == judgement.databaseInode;
    if (judgement.rows && sameFile && !ownWritesSince) {
        cache->reload(judgement.rows);
    } else {
        if (ownWritesSince)
            scheduleReconcile(projectPath);
        cache->reload();
        // Judged in another file than the one at the path now.
        if (judgement.problem.isEmpty() && judgement.databaseInode != 0 && shown.second != 0 && !sameFile)
            scheduleReconcile(projectPath);
    }
    if (!judgement.problem.isEmpty()) {
        if (m_toldProblems.value(projectPath) != judgement.problem) {
            m_toldProblems.insert(projectPath, judgement.problem);
            emit projectDatabaseUnusable(projectPath, judgement.problem);
        }
    } else {
        m_toldProblems.remove(projectPath);
    }

    // Every listed folder the burst touched, and those a moved item left or
    // came to, show their order as the rows now give it. A project just
    // opened was listed before its first judgement.
    QSet<QString> folders = touched;
    folders.insert(projectPath);
    for (auto move = judgement.moves.cbegin(); move != judgement.moves.cend(); ++move) {
        folders.insert(folderOf(move.key()));
        folders.insert(folderOf(move.value()));
    }
    if (ownWritesSince) {
        // An order the tree stored may not be in the rows yet: the folders
        // are put in line by the judgement that follows.
        m_touchedFolders[projectPath].unite(folders);
    } else {
        for (const QString &folder : qAsConst(folders)) {
            QStandardItem *folderItem = indexedItem(folder, projectItem);
            if (!folderItem && folder == projectPath)
                folderItem = projectItem;
            if (folderItem)
                alignFolderWithRows(folderItem);
        }
    }
    refreshMarksBelow(projectItem);
    emit rowsReconciled(projectPath, judgement.moves);
}

void ProjectsTreeModel::alignWithRows(const QModelIndex &folder)
{
    QStandardItem *folderItem = itemAt(folder);
    const QString projectPath = getProjectPathOfFile(pathOf(folderItem));
    if (!folderItem || projectPath.isEmpty())
        return;
    getMetadataCache(projectPath)->reloadDir(pathOf(folderItem));
    alignFolderWithRows(folderItem);
}

QStringList ProjectsTreeModel::entriesInRowsOrder(const QString &folderPath)
{
    QFileInfoList entries = listFolder(folderPath);
    const std::shared_ptr<FileMetadataCache> cache = getMetadataCache(getProjectPathOfFile(folderPath));
    cache->meet(entries);
    ProjectFileSorter(cache).sort(entries);
    QStringList paths;
    paths.reserve(entries.size());
    for (const QFileInfo &entry : qAsConst(entries))
        paths << entry.filePath();
    return paths;
}

QStringList ProjectsTreeModel::getOrderToSave(const QModelIndex &folder)
{
    QStandardItem *folderItem = itemAt(folder);
    const QString folderPath = pathOf(folderItem);
    const QString projectPath = getProjectPathOfFile(folderPath);
    if (!folderItem || projectPath.isEmpty() || !QFileInfo(folderPath).isDir())
        return {};
    getMetadataCache(projectPath)->reloadDir(folderPath);
    const QStringList rows = entriesInRowsOrder(folderPath);
    const QSet<QString> onDisk(rows.cbegin(), rows.cend());
    // The files the tree lists, in its order (a drag has just put some of
    // them elsewhere); an item whose file is gone is left out, its row kept.
    QStringList order;
    for (const QString &path : getChildrenPaths(folder)) {
        if (onDisk.contains(path))
            order << path;
    }
    // A file the tree does not list yet (its notice still to come) keeps its
    // place behind the one the rows put before it: it never loses its row.
    const QSet<QString> listed(order.cbegin(), order.cend());
    int place = 0;
    for (const QString &path : rows) {
        if (listed.contains(path)) {
            place = order.indexOf(path) + 1;
        } else {
            order.insert(place, path);
            ++place;
        }
    }
    return order;
}

void ProjectsTreeModel::alignFolderWithRows(QStandardItem *folderItem)
{
    const int type = nodeTypeOf(folderItem);
    if ((type != ProjectNodeType::ProjectRoot && type != ProjectNodeType::Folder)
        || !folderItem->data(ChildrenLoadedRole).toBool())
        return;
    const QString folderPath = pathOf(folderItem);
    const QString projectPath = getProjectPathOfFile(folderPath);
    if (projectPath.isEmpty() || !QFileInfo(folderPath).isDir())
        return;
    const QStringList wanted = entriesInRowsOrder(folderPath);
    // The items the tree shows in the rows' order. Entries the tree does
    // not show yet, or shows still, wait for the monitor's notices: a
    // listing here would take in changes that are still to be reported.
    QStringList shown;
    for (int row = 0; row < folderItem->rowCount(); ++row)
        shown << pathOf(folderItem->child(row, 0));
    const QSet<QString> onDisk(wanted.cbegin(), wanted.cend());
    QStringList inOrder;
    for (const QString &path : qAsConst(wanted)) {
        if (shown.contains(path))
            inOrder << path;
    }
    QStringList target = shown;
    int next = 0;
    for (int row = 0; row < target.size(); ++row) {
        if (!target.at(row).isEmpty() && onDisk.contains(target.at(row)))
            target[row] = inOrder.at(next++);
    }
    if (target == shown)
        return;
    QtLog::debug() << "ProjectsTreeModel::alignFolderWithRows - folderPath=" << folderPath;
    // Each item out of place is taken out and put where the rows put it,
    // with what is listed below it and its watches.
    for (int place = 0; place < target.size(); ++place) {
        if (pathOf(folderItem->child(place, 0)) == target.at(place))
            continue;
        int from = place + 1;
        while (from < folderItem->rowCount() && pathOf(folderItem->child(from, 0)) != target.at(place))
            ++from;
        if (from >= folderItem->rowCount())
            break;
        m_keepingWatches = true;
        const QList<QStandardItem *> row = folderItem->takeRow(from);
        m_keepingWatches = false;
        folderItem->insertRow(place, row);
    }
}

void ProjectsTreeModel::countOwnWrite(const QString &projectPath)
{
    if (!projectPath.isEmpty())
        ++m_ownWrites[projectPath];
}

void ProjectsTreeModel::refreshMarksBelow(QStandardItem *item)
{
    if (!item)
        return;
    refreshMarks(item);
    for (int row = 0; row < item->rowCount(); ++row)
        refreshMarksBelow(item->child(row, 0));
}

void ProjectsTreeModel::refreshMarks(QStandardItem *item)
{
    const QString path = pathOf(item);
    const QString projectPath = getProjectPathOfFile(path);
    const int type = nodeTypeOf(item);
    if (projectPath.isEmpty() || type == ProjectNodeType::ProjectRoot || type == ProjectNodeType::Loading)
        return;
    const std::shared_ptr<FileMetadataCache> cache = getMetadataCache(projectPath);
    const FileMetadata::Ptr record = cache->getByFilePath(path);
    const bool draft = record && record->isDraft();
    const bool unlisted = record && record->isUnlisted();
    // The roles hold the item's own marks, the ones its menu switches; the
    // icon shows what the site does with the file, which for a conflict copy
    // of a draft is a draft's fate (FileMarks).
    const FileMarks shown = FileMarks::of(path, *cache);
    item->setData(draft, IsDraftRole);
    item->setData(unlisted, IsUnlistedRole);
    item->setData(ProjectNodeItem::getIconPathByNodeType(type, item->data(IsOutputFolderRole).toBool(),
                                                         shown.isDraft(), shown.isUnlisted()),
                  IconPathRole);
}

void ProjectsTreeModel::refreshMarksOfCopies(QStandardItem *item)
{
    // The files beside it that come from it show its marks.
    QStandardItem *folder = item ? item->parent() : nullptr;
    if (!folder)
        return;
    const QString name = item->data(FileNameRole).toString();
    for (int row = 0; row < folder->rowCount(); ++row) {
        QStandardItem *sibling = folder->child(row, 0);
        if (sibling && sibling != item
            && FileDerivatives::sourceNames(sibling->data(FileNameRole).toString()).contains(name))
            refreshMarks(sibling);
    }
}

// ---- New documents and folders ---------------------------------------------

QModelIndex ProjectsTreeModel::getFolderForNewItemByTargetIndex(const QModelIndex &target) const
{
    if (!target.isValid()) {
        QtLog::debug() << "ProjectsTreeModel::getFolderForNewItemByTargetIndex - rowCount=" << projectCount();
        if (projectCount() == 0) {
            QtLog::critical() << "ProjectsTreeModel::getFolderForNewItemByTargetIndex - No projects are opened "
                                 "while creating a new item (document or folder)";
            return QModelIndex();
        }
        return index(0, 0);
    }
    const int type = target.data(NodeTypeRole).toInt();
    QtLog::debug() << "ProjectsTreeModel::getFolderForNewItemByTargetIndex - nodeType: " << type;
    if (type == ProjectNodeType::ProjectRoot || type == ProjectNodeType::Folder)
        return target;
    return target.parent();
}

bool ProjectsTreeModel::checkIfExistsOnCreatingNew(const QModelIndex &target, const QString &name) const
{
    const QModelIndex folder = getFolderForNewItemByTargetIndex(target);
    if (!folder.isValid())
        return false;
    return QFileInfo::exists(QDir(folder.data(FilePathRole).toString()).filePath(name));
}

QModelIndex ProjectsTreeModel::newDocument(const QModelIndex &target, ProjectNodeItem::NewItemLocation location,
                                           const QString &fileName)
{
    return createNewItem(target, location, fileName, false);
}

QModelIndex ProjectsTreeModel::newFolder(const QModelIndex &target, ProjectNodeItem::NewItemLocation location,
                                         const QString &folderName)
{
    return createNewItem(target, location, folderName, true);
}

QModelIndex ProjectsTreeModel::newDocument(const QString &folderPath, const QString &fileName)
{
    return createNewItemInFolder(folderPath, fileName, false);
}

QModelIndex ProjectsTreeModel::newFolder(const QString &folderPath, const QString &folderName)
{
    return createNewItemInFolder(folderPath, folderName, true);
}

QModelIndex ProjectsTreeModel::createNewItem(const QModelIndex &target, ProjectNodeItem::NewItemLocation location,
                                             const QString &name, bool folder)
{
    const QString targetPath = target.data(FilePathRole).toString();
    const QModelIndex base = location == ProjectNodeItem::Inside ? target : target.parent();
    QStandardItem *folderItem = itemAt(getFolderForNewItemByTargetIndex(base));
    if (!folderItem)
        return QModelIndex();

    QStandardItem *item = folder ? createFolderItem(folderItem, name) : createDocumentItem(folderItem, name);
    if (!item)
        return QModelIndex();
    const QString newPath = pathOf(item);
    const QModelIndex newIndex = item->index();
    if (newIndex.isValid() && location != ProjectNodeItem::Inside) {
        const QModelIndex targetIndex = getIndexByFullPath(targetPath);
        if (location == ProjectNodeItem::Below)
            emit moveAfterRequested({newIndex}, targetIndex);
        else
            emit moveBeforeRequested({newIndex}, targetIndex);
    }
    return getIndexByFullPath(newPath);
}

QModelIndex ProjectsTreeModel::createNewItemInFolder(const QString &folderPath, const QString &name, bool folder)
{
    if (!QFileInfo::exists(folderPath)) {
        QDir(QDir::rootPath()).mkpath(folderPath);
        QtLog::debug() << (folder ? "ProjectsTreeModel::newFolder - created parent dir: "
                                  : "ProjectsTreeModel::newDocument - created parent dir: ")
                       << folderPath;
    }
    const QString projectPath = detectProjectPath(folderPath);
    emit SignalBus::get()->openProjectOfNewDocumentOrFolder(projectPath);
    const QModelIndex folderIndex = getIndexByFullPath(folderPath);
    if (!folderIndex.isValid()) {
        // The project did not open: the item is made on disk all the same,
        // never in some other open project.
        if (folder)
            createFolderOnDisk(folderPath, name);
        else
            createDocumentFileOnDisk(folderPath, name);
        return QModelIndex();
    }
    return createNewItem(folderIndex, ProjectNodeItem::Inside, name, folder);
}

QStandardItem *ProjectsTreeModel::createDocumentItem(QStandardItem *folderItem, const QString &fileName)
{
    bool created = false;
    const QString path = createDocumentFileOnDisk(pathOf(folderItem), fileName, &created);
    if (!created)
        return nullptr;
    return insertItemIntoParent(folderItem, path, ProjectNodeType::getTypeByFileName(fileName));
}

QStandardItem *ProjectsTreeModel::createFolderItem(QStandardItem *folderItem, const QString &folderName)
{
    bool created = false;
    const QString path = createFolderOnDisk(pathOf(folderItem), folderName, &created);
    if (!created)
        return nullptr;
    return insertItemIntoParent(folderItem, path, ProjectNodeType::Folder);
}

QString ProjectsTreeModel::createDocumentFileOnDisk(const QString &folderPath, const QString &fileName,
                                                    bool *created)
{
    const QString path = QDir(folderPath).filePath(fileName);
    OwnFileChanges::get()->touch(path);
    bool ok = false;
    if (isBareName(fileName)) {
        // Only ever a new file: one that appeared meanwhile keeps its content.
        QFile file(path);
        ok = file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.flush();
        file.close();
    }
    if (!ok)
        QtLog::critical() << "Failed to create document: " << path;
    if (created)
        *created = ok;
    return path;
}

QString ProjectsTreeModel::createFolderOnDisk(const QString &folderPath, const QString &folderName, bool *created)
{
    const QString path = QDir(folderPath).filePath(folderName);
    OwnFileChanges::get()->touch(path);
    const bool ok = isBareName(folderName) && QDir(folderPath).mkpath(folderName);
    if (!ok)
        QtLog::critical() << "Failed to make path: " << path;
    if (created)
        *created = ok;
    return path;
}
