#pragma once

#include "tidytree/tree/VisibleTree.h"

#include <utility>
#include <vector>

namespace tidytree {

// Walks over trees of visible nodes without recursion, so that the depth of a
// tree never decides how much stack a walk needs.
class TreeWalk
{
public:
    struct Entry
    {
        const VisibleTree *node = nullptr;
        int firstChild = 0; // position of the node's first child in the order
        int childCount = 0;
    };

    // The nodes in breadth-first order, the root first: a node's children
    // are consecutive and come after it. Children are taken by the node's
    // childrenCount (never beyond its vector); null entries are left out.
    static std::vector<Entry> breadthFirst(const VisibleTree &root)
    {
        std::vector<Entry> order;
        order.push_back(Entry{&root, 0, 0});
        for (std::size_t i = 0; i < order.size(); ++i) {
            const VisibleTree *node = order[i].node;
            const int first = int(order.size());
            const int count = qMin(node->childrenCount, int(node->children->size()));
            for (int k = 0; k < count; ++k) {
                if (const VisibleTree *child = node->children->at(std::size_t(k)).get())
                    order.push_back(Entry{child, 0, 0});
            }
            order[i].firstChild = first;
            order[i].childCount = int(order.size()) - first;
        }
        return order;
    }

    // A new tree of the same shape: every node is a copy of the old one that
    // change(copy) may alter; nodes with children get a new list of the new
    // children, leaves keep their (empty) list.
    template<typename Change>
    static VisibleTreePtr rebuild(const VisibleTreePtr &root, Change change)
    {
        if (!root)
            return root;
        return rebuildInOrder(breadthFirst(*root), [&change](VisibleTree &node, std::size_t) { change(node); });
    }

    // The same over a walk already made (breadthFirst of the root, not
    // empty): change(copy, i) also learns the node's place i in that order.
    template<typename Change>
    static VisibleTreePtr rebuildInOrder(const std::vector<Entry> &order, Change change)
    {
        std::vector<VisibleTreePtr> built(order.size());
        for (std::size_t i = order.size(); i-- > 0;) {
            const Entry &entry = order[i];
            auto node = std::make_shared<VisibleTree>(*entry.node);
            change(*node, i);
            if (entry.childCount > 0) {
                auto list = std::make_shared<ChildList>();
                list->reserve(std::size_t(entry.childCount));
                for (int k = 0; k < entry.childCount; ++k)
                    list->push_back(std::move(built[std::size_t(entry.firstChild + k)]));
                node->children = std::move(list);
            }
            node->childrenCount = entry.childCount;
            built[i] = std::move(node);
        }
        return built.front();
    }
};

} // namespace tidytree
