#pragma once

#include <QStyledItemDelegate>

class ProjectsTreeModel;

// The item delegate of the projects tree: project rows show their display
// name in bold, one pixel larger; every other row is painted as usual.
class ProjectNodeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    ProjectNodeDelegate(ProjectsTreeModel *model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ProjectsTreeModel *m_model;
};
