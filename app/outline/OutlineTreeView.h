#pragma once

#include "app/widgets/CustomTreeView.h"

// The tree of the outline page: a bookmark beside every heading, and the
// selected heading's text on the drag image.
class OutlineTreeView : public CustomTreeView
{
    Q_OBJECT

public:
    explicit OutlineTreeView(QWidget *parent = nullptr);

    QString getIconPath(QStandardItem *item) const override;
    QString getDraggableText(const QList<QModelIndex> &indexes) const override;
};
