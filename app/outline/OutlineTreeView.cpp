#include "app/outline/OutlineTreeView.h"

#include "app/outline/OutlineTreeModel.h"
#include "utils/QtLog.h"

OutlineTreeView::OutlineTreeView(QWidget *parent)
    : CustomTreeView(parent)
{
}

QString OutlineTreeView::getIconPath(QStandardItem *) const
{
    return QStringLiteral(":/icons/bookmark.svg");
}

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
