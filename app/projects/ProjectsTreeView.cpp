/*
 * Supplies the icon path and the drag label of the projects tree, both read from the model's side
 * on each call, so the view holds no copy that could go stale.
 */
#include "app/projects/ProjectsTreeView.h"

#include "app/projects/ProjectsTreeModel.h"
#include "utils/QtLog.h"

#include <QStandardItem>

ProjectsTreeView::ProjectsTreeView(QWidget *parent)
    : CustomTreeView(parent)
{
}

QString ProjectsTreeView::getIconPath(QStandardItem *item) const
{
    return item ? item->data(ProjectsTreeModel::IconPathRole).toString() : QString();
}

QString ProjectsTreeView::getDraggableText(const QList<QModelIndex> &indexes) const
{
    const auto *projects = qobject_cast<const ProjectsTreeModel *>(model());
    // The cast gives null when no model is set and also when the model is of another class, such
    // as a proxy.
    if (!projects) {
        QtLog::critical() << "ProjectsTreeView::getDraggableText - no ProjectsTreeModel found";
        return QStringLiteral("ERROR: no ProjectsTreeModel found");
    }
    return projects->selectionLabel(indexes);
}
