/*
 * Adapts the shared tree view to the outline model, controlling which expansions and collapses are
 * reported during a rebuild and which model changes reach the base view.
 */
#include "app/outline/OutlineTreeView.h"

#include "app/outline/OutlineTreeModel.h"
#include "utils/QtLog.h"

#include <QSignalBlocker>

#include <algorithm>

OutlineTreeView::OutlineTreeView(QWidget *parent)
    : CustomTreeView(parent)
{
}

QString OutlineTreeView::getIconPath(QStandardItem *) const
{
    return QStringLiteral(":/icons/bookmark.svg");
}

// The indexes passed in are ignored; the text is that of the heading the model holds as selected.
QString OutlineTreeView::getDraggableText(const QList<QModelIndex> &) const
{
    auto *outlineModel = qobject_cast<OutlineTreeModel *>(model());
    if (outlineModel) {
        const QModelIndex selected = outlineModel->selectedIndex();
        if (selected.isValid())
            return outlineModel->getHeadingText(selected);
    }
    QtLog::critical() << "OutlineTreeView::getDraggableText - no OutlineTreeModel found";
    return QStringLiteral("ERROR: no OutlineTreeModel found");
}

void OutlineTreeView::expandAnew(const QModelIndex &index)
{
    // Qt's expand() does nothing on a row already expanded, so the signal is emitted by hand.
    if (isExpanded(index)) {
        emit expanded(index);
        return;
    }
    // Laid out once, when next shown, rather than after every expansion.
    scheduleDelayedItemsLayout();
    expand(index);
}

void OutlineTreeView::collapseQuietly(const QModelIndexList &indexes)
{
    if (indexes.isEmpty())
        return;
    scheduleDelayedItemsLayout();
    const QSignalBlocker blocker(this);
    for (const QModelIndex &index : indexes)
        collapse(index);
}

void OutlineTreeView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                  const QVector<int> &roles)
{
    // An empty role list means in Qt that anything may have changed, and all_of would accept it,
    // hence the first test. A lone SectionStartRole is dropped; together with HeadingTextRole it
    // goes to the base.
    const bool positionsOnly = !roles.isEmpty() && std::all_of(roles.cbegin(), roles.cend(), [](int role) {
        return role == OutlineTreeModel::HeadingTextStartRole || role == OutlineTreeModel::HeadingTextEndRole
               || role == OutlineTreeModel::SectionStartRole;
    });
    if (!positionsOnly)
        CustomTreeView::dataChanged(topLeft, bottomRight, roles);
}
