/*
 * Turns pointer movement into selection: each move looks up the row under the pointer and makes it
 * the sole selected one.
 */
#include "app/projectlist/ProjectItemListView.h"

#include "app/projectlist/ProjectItemDelegate.h"
#include "core/model/CustomListModel.h"

#include <QMouseEvent>

ProjectItemListView::ProjectItemListView(QWidget *parent)
    : QListView(parent)
{
    // Without tracking, move events would arrive only while a button is held down.
    setAttribute(Qt::WA_MouseTracking, true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void ProjectItemListView::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
    // The delegate reads names and paths from a CustomListModel; any other model keeps the
    // delegate already set.
    if (auto *listModel = qobject_cast<CustomListModel *>(model))
        setItemDelegate(new ProjectItemDelegate(listModel, this));
}

void ProjectItemListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!selectionModel())
        return;
    const QModelIndex index = indexAt(event->pos());
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}
