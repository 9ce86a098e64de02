#pragma once

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

class QStandardItem;

// The items of a tree by the path each holds in one of its roles, kept up
// to date as items come, go and change paths, so that finding the item of a
// path costs the same in a folder of ten entries as in one of ten thousand.
// A path may stand for more than one item (a project folder inside another
// open project). Items are only looked at, never owned.
class TreePathIndex
{
public:
    explicit TreePathIndex(int pathRole);

    // The item and everything below it, with the paths they hold now.
    void addTree(const QStandardItem *item);
    void removeTree(const QStandardItem *item);
    // The item's path may have changed.
    void update(const QStandardItem *item);
    void clear();

    QList<QStandardItem *> items(const QString &path) const;
    int size() const { return m_pathOf.size(); }

private:
    void add(const QStandardItem *item);
    void remove(const QStandardItem *item);

    int m_pathRole;
    QMultiHash<QString, QStandardItem *> m_items;
    QHash<const QStandardItem *, QString> m_pathOf;
};
