// Dragging tree items and what a drop asks for: a move into a folder, or a
// place between rows (a manual order within the folder, or a move next to
// an item of another folder). The model moves nothing on disk itself; the
// projects page answers the requests.

#include "app/projects/CustomMimeData.h"
#include "app/projects/ProjectsTreeModel.h"

#include "core/files/ProjectNodeType.h"
#include "utils/QtLog.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>

#include <algorithm>

namespace {
// Turns a drag of tree items into a request signal. canDropMimeData answers while the drag hovers
// and steers the drop indicator; dropMimeData repeats that check, then chooses between moving
// into, before or after an item. The dragged items come from m_selectionModel, not from the mime
// payload, so that model must be set before a drop can work. reorderFiles changes the tree itself:
// it rebuilds the moved rows beside the target and reports them with filesReordered. A selection
// holding a project root is refused.
bool containsProject(const QModelIndexList &indexes)
{
    return std::any_of(indexes.cbegin(), indexes.cend(), [](const QModelIndex &index) {
        return index.data(ProjectsTreeModel::NodeTypeRole).toInt() == ProjectNodeType::ProjectRoot;
    });
}
} // namespace

QStringList ProjectsTreeModel::mimeTypes() const
{
    return {MIME_TYPE};
}

// The payload is the items' paths, streamed one after another without a count. What ties the drag
// to this model is the CustomMimeData object, built with this model as its origin.
QMimeData *ProjectsTreeModel::mimeData(const QModelIndexList &indexes) const
{
    auto *data = new CustomMimeData(this);
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    for (const QModelIndex &index : indexes) {
        if (index.isValid())
            stream << index.data(FilePathRole).toString();
    }
    data->setData(MIME_TYPE, payload);
    return data;
}

// The cast gives null for null data and for a plain QMimeData, such as another application's drag.
// A CustomMimeData from another model fails the origin comparison.
bool ProjectsTreeModel::isOwnDrag(const QMimeData *data) const
{
    const auto *own = qobject_cast<const CustomMimeData *>(data);
    return own && own->origin() == this;
}

// Returning true only lets the drag go on over this place; whether the place fits is told by
// updateDropIndicator. dropMimeData therefore tests the target again before it emits a request.
bool ProjectsTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                        const QModelIndex &parent) const
{
    Q_UNUSED(action)
    if (column > 0 || !data || !data->hasFormat(MIME_TYPE))
        return false;
    // The outline view drags headings under the same type: the drop acts on
    // the projects view's selection, so only a drag that started there counts.
    if (!isOwnDrag(data)) {
        emit updateDropIndicator(false);
        return false;
    }
    if (!m_selectionModel) {
        QtLog::critical() << "ProjectsTreeModel::canDropMimeData - 'm_selectionModel' hasn't been initialised!";
        return false;
    }
    if (!parent.isValid()) {
        emit updateDropIndicator(false);
        return true;
    }
    const QModelIndexList selected = m_selectionModel->selectedIndexes();
    QtLog::debug() << "ProjectsTreeModel::canDropMimeData - row=" << row << ", column=" << column
                   << ", parentFileName=" << parent.data(FileNameRole).toString();
    bool allowed;
    // Qt passes row -1 for a drop on the item itself, which asks for a move into it; 0 or more
    // names a gap among its children.
    if (row < 0) {
        allowed = isMoveTarget(selected, parent);
        QtLog::debug() << "ProjectsTreeModel::canDropMimeData - attempt to move: canMove="
                       << (allowed ? "true" : "false");
    } else {
        allowed = isReorderTarget(selected, parent, row);
        QtLog::debug() << "ProjectsTreeModel::canDropMimeData - attempt to reorder: canReorder="
                       << (allowed ? "true" : "false");
    }
    emit updateDropIndicator(allowed);
    return true;
}

bool ProjectsTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                     const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    if (action == Qt::IgnoreAction)
        return true;
    // An invalid parent is the top level, among or below the projects. It passes canDropMimeData,
    // but there is no folder to move into.
    if (!parent.isValid())
        return false;

    QElapsedTimer timer;
    timer.start();
    const QModelIndexList selected = m_selectionModel->selectedIndexes();
    QtLog::debug() << "ProjectsTreeModel::dropMimeData " << QString(30, QLatin1Char('-'));
    QtLog::debug() << "ProjectsTreeModel::dropMimeData - row=" << row << ", column=" << column
                   << ", parent=" << parent.data(FileNameRole).toString();

    if (row < 0) {
        if (!isMoveTarget(selected, parent))
            return false;
        QtLog::debug() << "ProjectsTreeModel::dropMimeData - show move dialog spent " << timer.elapsed()
                       << " milliseconds";
        emit moveIntoRequested(selected, parent);
        return true;
    }

    if (!isReorderTarget(selected, parent, row))
        return false;
    const int count = rowCount(parent);
    // The gap below an open folder could belong to either level. With row 3 and an expanded folder
    // at row 2, the items go to the top of that folder; if it is collapsed, they stay at the
    // parent's level, at row 3.
    if (row >= 1) {
        const QModelIndex above = index(row - 1, 0, parent);
        if (above.data(NodeTypeRole).toInt() == ProjectNodeType::Folder) {
            const bool expanded = above.data(FolderExpandedRole).toBool();
            QtLog::debug() << "ProjectsTreeModel::dropMimeData - previous item expanded="
                           << (expanded ? "true" : "false");
            if (expanded) {
                // The gap between an expanded folder and its first child:
                // first place in that folder; into it when it shows nothing.
                if (rowCount(above) > 0)
                    emit moveBeforeRequested(selected, index(0, 0, above));
                else if (isMoveTarget(selected, above))
                    emit moveIntoRequested(selected, above);
                else
                    return false;
                return true;
            }
        }
    }
    // The request names an existing neighbour, and the gap after the last row has no item of its
    // own. With four children, row 2 means before the item at 2 and row 4 means after the item at
    // 3. An empty folder has no neighbour, so the drop becomes a move into it.
    if (row < count)
        emit moveBeforeRequested(selected, index(row, 0, parent));
    else if (count > 0)
        emit moveAfterRequested(selected, index(count - 1, 0, parent));
    else if (isMoveTarget(selected, parent))
        emit moveIntoRequested(selected, parent);
    else
        return false;
    return true;
}

bool ProjectsTreeModel::isMoveTarget(const QModelIndexList &selectedIndexes, const QModelIndex &targetIndex) const
{
    const int type = targetIndex.data(NodeTypeRole).toInt();
    if (type != ProjectNodeType::ProjectRoot && type != ProjectNodeType::Folder)
        return false;
    return !containsProject(selectedIndexes);
}

bool ProjectsTreeModel::isReorderTarget(const QModelIndexList &selectedIndexes, const QModelIndex &parentIndex,
                                        int targetRow) const
{
    QtLog::debug() << "ProjectsTreeModel::isReorderTarget - parentIndex=" << parentIndex
                   << ", targetRow=" << targetRow;
    if (!parentIndex.isValid() || selectedIndexes.isEmpty())
        return false;
    return !containsProject(selectedIndexes);
}

void ProjectsTreeModel::reorderFilesBefore(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex)
{
    reorderFiles(sourceIndexes, targetIndex, false);
}

void ProjectsTreeModel::reorderFilesAfter(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex)
{
    reorderFiles(sourceIndexes, targetIndex, true);
}

void ProjectsTreeModel::reorderFiles(const QModelIndexList &sourceIndexes, const QModelIndex &targetIndex,
                                     bool after)
{
    QStandardItem *target = itemAt(targetIndex);
    QStandardItem *parent = target ? target->parent() : nullptr;
    if (!parent)
        return; // projects keep the order in which they were opened
    // Taken as paths before alignWithRows, which may shift rows: a plain QModelIndex keeps its old
    // row number and could then point to another item.
    const QStringList sourcePaths = getFilePathsByIndexes(sourceIndexes);

    // The order that is moved in (and then saved) is the rows', never a
    // reading of the tree's that differs from them.
    const QString targetPath = pathOf(target);
    alignWithRows(parent->index());
    target = nullptr;
    for (int row = 0; row < parent->rowCount() && !target; ++row) {
        if (pathOf(parent->child(row, 0)) == targetPath)
            target = parent->child(row, 0);
    }
    if (!target)
        return;

    // Every moved item that stood above the place makes it one row higher
    // once taken out (the target itself may be among them).
    const int place = target->row() + (after ? 1 : 0);
    QList<QStandardItem *> sources;
    int above = 0;
    for (const QString &path : sourcePaths) {
        QStandardItem *item = nullptr;
        for (int row = 0; !path.isEmpty() && row < parent->rowCount() && !item; ++row) {
            if (pathOf(parent->child(row, 0)) == path)
                item = parent->child(row, 0);
        }
        // Skips items of other folders, empty paths and repeated paths. A repeated item would
        // otherwise be counted twice in above and removed twice.
        if (!item || sources.contains(item)) {
            QtLog::warning() << "ProjectsTreeModel::reorderFiles - not in the target's folder: " << path;
            continue;
        }
        if (item->row() < place)
            ++above;
        sources << item;
    }

    QList<QStandardItem *> moved;
    for (QStandardItem *item : sources) {
        // Path and type are read first because removeRow deletes the item. Pointers and indexes to
        // it end here, and a folder's listed children go with it.
        const QString path = pathOf(item);
        const int type = nodeTypeOf(item);
        parent->removeRow(item->row());
        QStandardItem *fresh = createStandardItem(path, false, type);
        if (type == ProjectNodeType::Folder) {
            prepareUnloadedFolder(fresh);
            QtLog::debug() << "ProjectsTreeModel::reorderFiles - dirToReorder=" << path
                           << ", childrenCount=" << fresh->rowCount();
        }
        moved << fresh;
    }
    int insertRow = place;
    // With rows A B C D, moving A and C after D gives place 4 and above 2; B and D remain, so the
    // insertion at row 2 yields B D A C. Moving B before itself gives place 1 and above 0, so it
    // returns to row 1.
    insertRow = qBound(0, insertRow - above, parent->rowCount());
    if (moved.isEmpty())
        return;
    parent->insertRows(insertRow, moved);

    QModelIndexList reordered;
    for (QStandardItem *item : moved)
        reordered << item->index();
    // The page stores the new order.
    countOwnWrite(getProjectPathOfFile(pathOf(parent)));
    // The write is counted before the signal goes out. A judgement already running then finds a
    // different count in applyJudgement and does not align the folders with rows that may lack
    // this order.
    emit filesReordered(parent->index(), reordered);
}
