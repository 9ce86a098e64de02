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

    // Shows the row expanded and reports it (expanded), also when it was
    // expanded already: a rebuild of the outline shows each row it expands
    // as expanded anew, whether the model kept the row or made it new.
    void expandAnew(const QModelIndex &index);
    // Collapses the rows without reporting them (no collapsed signal), so
    // that the stored expansions stay as they are: for rows a rebuild does
    // not show expanded.
    void collapseQuietly(const QModelIndexList &indexes);

    // Where the headings stand in the document is not shown: a change of
    // that alone (which every key typed above them makes) needs no repaint
    // and no new row heights.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QVector<int> &roles = QVector<int>()) override;
};
