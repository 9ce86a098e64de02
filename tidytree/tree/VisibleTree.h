#pragma once

#include "tidytree/tree/BoundingBox.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace tidytree {

class VisibleTree;
using VisibleTreePtr = std::shared_ptr<VisibleTree>;
using ChildList = std::vector<VisibleTreePtr>;
using ChildListPtr = std::shared_ptr<ChildList>;

// The child indices from the root down to a node; the first element indexes
// the one-element list holding the root, so the root's path is [0].
using NodePath = std::vector<int>;

// One topic of a mind map as the layout and the scene see it: its text, the
// size of its rectangle, the free space the layout keeps around it and, once
// laid out, its position and the box its subtree covers.
//
// Nodes are shared values: the with… operations return a new node that
// differs in one field (and shares the receiver's child vector); only
// addChild and the update…FromUI operations change a node in place.
class VisibleTree
{
public:
    // A node at (0, 0) without bounding box, of depth 0 and without children.
    VisibleTree(const QString &text, double width, double height, double leftMargin, double rightMargin,
                double topMargin, double bottomMargin);
    VisibleTree(const QString &text, double width, double height, double leftMargin, double rightMargin,
                double topMargin, double bottomMargin, const ChildListPtr &children);
    VisibleTree(const QString &text, double x, double y, double width, double height, double leftMargin,
                double rightMargin, double topMargin, double bottomMargin, const BoundingBoxPtr &boundingBox,
                int depth, const ChildListPtr &children);
    VisibleTree(const VisibleTree &) = default;
    VisibleTree &operator=(const VisibleTree &) = default;
    // Takes a tree apart without recursion, so that a chain of any depth can be dropped.
    ~VisibleTree();

    VisibleTreePtr withText(const QString &value) const;
    VisibleTreePtr withX(double value) const;
    VisibleTreePtr withY(double value) const;
    VisibleTreePtr withWidth(double value) const;
    VisibleTreePtr withHeight(double value) const;
    VisibleTreePtr withLeftMargin(double value) const;
    VisibleTreePtr withRightMargin(double value) const;
    VisibleTreePtr withTopMargin(double value) const;
    VisibleTreePtr withBottomMargin(double value) const;
    VisibleTreePtr withBoundingBox(const BoundingBoxPtr &value) const;
    VisibleTreePtr withDepth(int value) const;
    VisibleTreePtr withChildren(const ChildListPtr &value) const;

    void addChild(const VisibleTreePtr &child);
    void updateTextFromUI(const QString &text, double width, double height);
    void updateSizeFromUI(double width, double height);
    void updateLeftMarginFromUI(double value);
    void updateRightMarginFromUI(double value);
    void updateTopMarginFromUI(double value);
    void updateBottomMarginFromUI(double value);
    void updateDepthFromUI(int value);

    // The node a path names, or null (empty path, null root, an index beyond
    // the children).
    static VisibleTreePtr findNodeByPath(const VisibleTreePtr &root, const NodePath &path);
    // Inserts the node as child number row of the node at parentPath and gives
    // it the depth below its parent; returns the new node's path, or an empty
    // path (and changes nothing) when the parent or the row does not exist.
    static NodePath insertNodeFromUI(const VisibleTreePtr &root, const NodePath &parentPath, int row,
                                     const VisibleTreePtr &node);
    // Removes the node at path (never the root) and returns the path to select
    // afterwards: the next sibling, else the new last sibling, else the
    // parent. A path naming no node is returned unchanged.
    static NodePath deleteNodeFromUI(const VisibleTreePtr &root, const NodePath &path);

    QString text;
    double x = 0; // left edge of the rectangle; the margins lie outside it
    double y = 0; // top edge of the rectangle
    double width = 0;
    double height = 0;
    double leftMargin = 0;
    double rightMargin = 0;
    double topMargin = 0;
    double bottomMargin = 0;
    // The node's margin box united with the boxes of its descendants; null
    // until a layout or a reader sets it.
    BoundingBoxPtr boundingBox;
    qint32 depth = 0;
    ChildListPtr children;
    // Children are always iterated by this count.
    qint32 childrenCount = 0;
    // The caller's own value for the node.
    QVariant data;

private:
    VisibleTreePtr copy() const;
};

} // namespace tidytree
