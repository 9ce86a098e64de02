#pragma once

#include <QModelIndex>
#include <QString>

class QStandardItemModel;

// What the projects tree and its neighbours share about a tree node: the icon
// of a node kind with its marks, tree positions written as row paths
// ("0-3-2": row 2 under row 3 under the first project), and where a new
// document or folder goes relative to the selected item.
class ProjectNodeItem
{
public:
    enum NewItemLocation {
        Above = 0,  // in the selected item's folder, directly before it
        Below = 1,  // in the selected item's folder, directly after it
        Inside = 2, // in the selected folder, at its sorted place
    };

    ProjectNodeItem() = default;

    // The ":/icons/" resource of a node. An output folder wins over its marks;
    // its icon follows the current appearance, read at the moment of the call.
    static QString getIconPathByNodeType(int nodeType, bool isOutputFolder, bool isDraft, bool isUnlisted);

    // The rows from the top level down joined by "-"; "" for an invalid index.
    static QString toFullIndexPath(const QModelIndex &index);
    // The index a row path names. A part that is not a number counts as 0; a
    // row out of range is skipped and the next parts apply to the item reached
    // so far. Invalid when no step could be taken.
    static QModelIndex toModelIndex(QStandardItemModel *model, const QString &indexPath);
};
