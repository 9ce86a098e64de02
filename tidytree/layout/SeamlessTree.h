#pragma once

#include <QtGlobal>

#include <vector>

namespace tidytree {

class VisibleTree;

// One node of the tidy-tree algorithm's working tree. x runs along the
// breadth axis (siblings side by side), y along the depth axis, growing from
// the root towards the leaves.
class SeamlessTree
{
public:
    SeamlessTree() = default;
    SeamlessTree(const VisibleTree *tree, double w, double h, double y)
        : tree(tree), w(w), h(h), y(y)
    {
    }

    SeamlessTree &child(int k) const { return children[k]; }
    SeamlessTree &lastChild() const { return children[childrenCount - 1]; }
    double bottom() const { return y + h; }

    // The children are childrenCount consecutive nodes of the working tree.
    void setChildren(SeamlessTree *first, int count)
    {
        children = first;
        childrenCount = count;
    }

    const VisibleTree *tree = nullptr; // the visible node this one stands for
    double w = 0;      // extent along x, margins included
    double h = 0;      // extent along y, margins included
    double x = 0;      // left edge, set by the second walk
    double y = 0;      // top edge: the parent's y + h, 0 for the root
    double prelim = 0; // preliminary x in the parent's frame
    double mod = 0;    // added to the x of every node below this one
    double shift = 0;  // spacing increment handed on to later siblings
    double change = 0; // spacing change handed on to later siblings
    // Threads, and the deepest nodes of the left and right contour. They
    // point into the same working tree and own nothing.
    SeamlessTree *tl = nullptr;
    SeamlessTree *tr = nullptr;
    SeamlessTree *el = nullptr;
    SeamlessTree *er = nullptr;
    double msel = 0; // sum of the mods on the path down to el
    double mser = 0; // sum of the mods on the path down to er
    SeamlessTree *children = nullptr;
    qint32 childrenCount = 0;
};

// The working tree of one layout run. Its nodes lie in breadth-first order,
// the root first, so that the children of every node are consecutive and
// every node comes after its parent: the walks run over this array in either
// direction instead of recursing, whatever the depth of the tree.
class WorkingTree
{
public:
    std::vector<SeamlessTree> nodes;
    // Set when the run lays a horizontal picture out: the visible nodes'
    // widths and heights, and their margin pairs, count exchanged.
    bool horizontal = false;

    SeamlessTree *root() { return nodes.empty() ? nullptr : &nodes.front(); }
};

} // namespace tidytree
