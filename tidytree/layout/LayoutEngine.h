#pragma once

#include "tidytree/layout/SeamlessTree.h"
#include "tidytree/tree/LayoutType.h"
#include "tidytree/tree/VisibleTree.h"

#include <QString>

#include <utility>

namespace tidytree {

// Lays a sized tree out in one of the five layouts and returns a positioned
// copy; the given tree is never changed. Each node takes part with its margin
// box (its rectangle grown by its margins): margin boxes of a parent and its
// child touch along the depth axis, those of neighbouring sibling subtrees
// where they come closest. Horizontal layouts are the vertical one transposed
// (and mirrored); their results carry the margins transposed too: left and
// right margin hold the input's top and bottom margin and the other way round.
// Stateless.
class LayoutEngine
{
public:
    // Null for a null tree.
    static VisibleTreePtr layout(const VisibleTreePtr &tree, LayoutType type);

    static VisibleTreePtr layoutDownward(const VisibleTreePtr &tree);
    static VisibleTreePtr layoutUpward(const VisibleTreePtr &tree);
    static VisibleTreePtr layoutRightward(const VisibleTreePtr &tree);
    // fromStandard: the left half of a Standard layout, whose siblings run
    // from bottom to top (clockwise), rather than from top to bottom.
    static VisibleTreePtr layoutLeftward(const VisibleTreePtr &tree, bool fromStandard);
    // More than three children: the first half to the right, the rest to the
    // left, read clockwise from the top right; else Rightward.
    static VisibleTreePtr layoutStandard(const VisibleTreePtr &tree);

    // The tree laid out in the algorithm's own orientation (root on top) or,
    // horizontal, its transposition; the root's margin box starts at y 0.
    static VisibleTreePtr doLayout(const VisibleTreePtr &tree, bool horizontal);
    static WorkingTree toSeamlessTree(const VisibleTreePtr &tree, bool horizontal);
    static VisibleTreePtr toVisualTree(const WorkingTree &tree);

    // Two copies of the root: the first with the later half of the children,
    // the second with the first half (the smaller one when their number is odd).
    static std::pair<VisibleTreePtr, VisibleTreePtr> splitTree(const VisibleTreePtr &tree);
    static VisibleTreePtr mergeToStandard(const VisibleTreePtr &left, const VisibleTreePtr &right);

    // These read every node's bounding box: for laid-out trees.
    static VisibleTreePtr moveTree(const VisibleTreePtr &tree, double dx, double dy);
    // y mirrored within the height; boxes stay as they were.
    static VisibleTreePtr flipUpVertically(const VisibleTreePtr &tree, double height);
    // Mirrored about the main diagonal (x and y exchanged); margins stay.
    static VisibleTreePtr flipTopRightDiagonally(const VisibleTreePtr &tree);
    // Mirrored about the anti-diagonal of a width × height picture; margins stay.
    static VisibleTreePtr flipTopLeftDiagonally(const VisibleTreePtr &tree, double width, double height);

    // "Standard", "Downward", "Upward", "Leftward", "Rightward"; names are
    // compared exactly, and anything unknown is Standard.
    static QString layoutToName(LayoutType type);
    static LayoutType layoutFromName(const QString &name);
};

} // namespace tidytree
