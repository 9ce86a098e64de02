#pragma once

#include <QListView>

// A list of projects in which the row under the mouse pointer is the
// selected one; a click on a row is the choice. Given a CustomListModel it
// paints each project on two lines, name and folder.
class ProjectItemListView : public QListView
{
    Q_OBJECT

public:
    explicit ProjectItemListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;

protected:
    // Selects the row under the pointer (none over empty space); never drags
    // or extends a selection.
    void mouseMoveEvent(QMouseEvent *event) override;
};
