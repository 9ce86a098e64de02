#pragma once

#include "app/widgets/CustomTreeView.h"

// The tree widget of the projects page: each row shows the icon the model
// keeps for it, and a drag is labelled with what it carries ("2 Files and
// 1 Folder").
class ProjectsTreeView : public CustomTreeView
{
    Q_OBJECT

public:
    explicit ProjectsTreeView(QWidget *parent = nullptr);

    QString getIconPath(QStandardItem *item) const override;
    QString getDraggableText(const QList<QModelIndex> &indexes) const override;
};
