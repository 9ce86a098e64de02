/*
 * Keeps two hashes in step: one from a path to its items, one from an item to the path it was
 * filed under. The second finds an entry even after the item's role has changed. Tree calls walk a
 * subtree and add or remove node by node, while update files an item again only when its path
 * differs from the stored one.
 */
#include "app/projects/TreePathIndex.h"

#include <QStandardItem>

#include <vector>

TreePathIndex::TreePathIndex(int pathRole)
    : m_pathRole(pathRole)
{
}

void TreePathIndex::add(const QStandardItem *item)
{
    // Dropping the old entry first keeps an item under one path at most; an item whose path became
    // empty ends up in neither hash.
    remove(item);
    const QString path = item->data(m_pathRole).toString();
    if (path.isEmpty())
        return;
    m_items.insert(path, const_cast<QStandardItem *>(item));
    m_pathOf.insert(item, path);
}

void TreePathIndex::remove(const QStandardItem *item)
{
    const auto found = m_pathOf.find(item);
    if (found == m_pathOf.end())
        return;
    // Takes the stored path, not the item's present one, and leaves other items under that path
    // alone.
    m_items.remove(found.value(), const_cast<QStandardItem *>(item));
    m_pathOf.erase(found);
}

namespace {
// Each item of the subtree, walked with an explicit stack: a tree may be
// deeper than the call stack.
template<typename Visit>
void eachInTree(const QStandardItem *item, Visit visit)
{
    std::vector<const QStandardItem *> stack{item};
    while (!stack.empty()) {
        const QStandardItem *next = stack.back();
        stack.pop_back();
        if (!next)
            continue;
        visit(next);
        for (int row = 0; row < next->rowCount(); ++row)
            stack.push_back(next->child(row, 0));
    }
}
} // namespace

void TreePathIndex::addTree(const QStandardItem *item)
{
    eachInTree(item, [this](const QStandardItem *next) { add(next); });
}

void TreePathIndex::removeTree(const QStandardItem *item)
{
    eachInTree(item, [this](const QStandardItem *next) { remove(next); });
}

void TreePathIndex::update(const QStandardItem *item)
{
    const auto found = m_pathOf.constFind(item);
    if (found == m_pathOf.constEnd() || found.value() != item->data(m_pathRole).toString())
        add(item);
}

void TreePathIndex::clear()
{
    m_items.clear();
    m_pathOf.clear();
}

QList<QStandardItem *> TreePathIndex::items(const QString &path) const
{
    return m_items.values(path);
}
