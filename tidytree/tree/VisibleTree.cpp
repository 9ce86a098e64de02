/*
 * Builds mind-map nodes, copies them with one field changed, edits them in place and finds them by
 * index path. The constructors defined here end in the longest one, which gives a node a child
 * list and a matching childrenCount. Copies share the child list of the node they came from, so an
 * insert or erase through one reaches the others' vector, while childrenCount changes only in the
 * node edited. For that reason findNodeByPath bounds an index by both numbers.
 */
#include "tidytree/tree/VisibleTree.h"

namespace tidytree {

namespace {

// Replaces a null list by an empty one, since the constructor, addChild and the path functions
// dereference children without a test. Each call makes its own list; with a common one, a child
// added to one leaf would land in the others.
ChildListPtr listOrNew(const ChildListPtr &children)
{
    return children ? children : std::make_shared<ChildList>();
}

} // namespace

VisibleTree::VisibleTree(const QString &text, double width, double height, double leftMargin, double rightMargin,
                         double topMargin, double bottomMargin)
    : VisibleTree(text, width, height, leftMargin, rightMargin, topMargin, bottomMargin, ChildListPtr())
{
}

VisibleTree::VisibleTree(const QString &text, double width, double height, double leftMargin, double rightMargin,
                         double topMargin, double bottomMargin, const ChildListPtr &children)
    : VisibleTree(text, 0, 0, width, height, leftMargin, rightMargin, topMargin, bottomMargin, BoundingBoxPtr(), 0,
                  children)
{
}

// Members are initialised in the order the class declares them, so children is ready when
// childrenCount reads its size. It has to read this->children, because the parameter of the same
// name may be null.
VisibleTree::VisibleTree(const QString &text, double x, double y, double width, double height, double leftMargin,
                         double rightMargin, double topMargin, double bottomMargin, const BoundingBoxPtr &boundingBox,
                         int depth, const ChildListPtr &children)
    : text(text)
    , x(x)
    , y(y)
    , width(width)
    , height(height)
    , leftMargin(leftMargin)
    , rightMargin(rightMargin)
    , topMargin(topMargin)
    , bottomMargin(bottomMargin)
    , boundingBox(boundingBox)
    , depth(depth)
    , children(listOrNew(children))
    , childrenCount(int(this->children->size()))
{
}

VisibleTree::~VisibleTree()
{
    // Dropping the last owner of a child list would destroy the children, and
    // through them their children, one stack frame set per level. Instead the
    // lists of children about to die are moved out onto a worklist first, so
    // each list is destroyed when nothing below it is left.
    if (!children || children.use_count() != 1)
        return;
    // For a chain A, B, C, A's list goes onto pending first. Taking it off moves B's list there,
    // and B then dies with a null children pointer and returns at the test above.
    std::vector<ChildListPtr> pending;
    pending.push_back(std::move(children));
    while (!pending.empty()) {
        ChildListPtr list = std::move(pending.back());
        pending.pop_back();
        for (VisibleTreePtr &child : *list) {
            // A child or list that someone else still owns stays whole: emptying it here would cut
            // the children off a node still in use.
            if (child && child.use_count() == 1 && child->children && child->children.use_count() == 1)
                pending.push_back(std::move(child->children));
        }
    }
}

VisibleTreePtr VisibleTree::copy() const
{
    // Goes through the constructor, not the copy constructor, so childrenCount is taken afresh
    // from the shared list. data is no constructor argument and has to be carried over separately.
    auto node = std::make_shared<VisibleTree>(text, x, y, width, height, leftMargin, rightMargin, topMargin,
                                              bottomMargin, boundingBox, depth, children);
    node->data = data;
    return node;
}

#define QY_WITH(Name, Type, field)                                                                                     \
    VisibleTreePtr VisibleTree::Name(Type value) const                                                                 \
    {                                                                                                                  \
        VisibleTreePtr node = copy();                                                                                  \
        node->field = value;                                                                                           \
        return node;                                                                                                   \
    }

QY_WITH(withText, const QString &, text)
QY_WITH(withX, double, x)
QY_WITH(withY, double, y)
QY_WITH(withWidth, double, width)
QY_WITH(withHeight, double, height)
QY_WITH(withLeftMargin, double, leftMargin)
QY_WITH(withRightMargin, double, rightMargin)
QY_WITH(withTopMargin, double, topMargin)
QY_WITH(withBottomMargin, double, bottomMargin)
QY_WITH(withBoundingBox, const BoundingBoxPtr &, boundingBox)
QY_WITH(withDepth, int, depth)

#undef QY_WITH

VisibleTreePtr VisibleTree::withChildren(const ChildListPtr &value) const
{
    // Not made by the macro above: assigning a list to a finished copy would leave childrenCount
    // at the old list's size. The constructor counts the new list and turns null into an empty
    // one.
    auto node = std::make_shared<VisibleTree>(text, x, y, width, height, leftMargin, rightMargin, topMargin,
                                              bottomMargin, boundingBox, depth, value);
    node->data = data;
    return node;
}

void VisibleTree::addChild(const VisibleTreePtr &child)
{
    children->push_back(child);
    ++childrenCount;
}

void VisibleTree::updateTextFromUI(const QString &newText, double newWidth, double newHeight)
{
    text = newText;
    width = newWidth;
    height = newHeight;
}

void VisibleTree::updateSizeFromUI(double newWidth, double newHeight)
{
    width = newWidth;
    height = newHeight;
}

void VisibleTree::updateLeftMarginFromUI(double value)
{
    leftMargin = value;
}

void VisibleTree::updateRightMarginFromUI(double value)
{
    rightMargin = value;
}

void VisibleTree::updateTopMarginFromUI(double value)
{
    topMargin = value;
}

void VisibleTree::updateBottomMarginFromUI(double value)
{
    bottomMargin = value;
}

void VisibleTree::updateDepthFromUI(int value)
{
    depth = value;
}

VisibleTreePtr VisibleTree::findNodeByPath(const VisibleTreePtr &root, const NodePath &path)
{
    if (!root || path.empty())
        return VisibleTreePtr();
    // The first index picks from the one-element list [root].
    if (path.front() != 0)
        return VisibleTreePtr();
    VisibleTreePtr node = root;
    // Path [0, 2, 1] gives the root, its third child and that child's second child; [0] skips the
    // loop and gives the root itself.
    for (std::size_t i = 1; i < path.size(); ++i) {
        const int index = path[i];
        const int count = qMin(node->childrenCount, int(node->children->size()));
        if (index < 0 || index >= count)
            return VisibleTreePtr();
        node = node->children->at(std::size_t(index));
        if (!node)
            return VisibleTreePtr();
    }
    return node;
}

NodePath VisibleTree::insertNodeFromUI(const VisibleTreePtr &root, const NodePath &parentPath, int row,
                                       const VisibleTreePtr &node)
{
    const VisibleTreePtr parent = findNodeByPath(root, parentPath);
    // A row equal to the list's size is allowed and appends: with three children under [0, 1], row
    // 3 gives the path [0, 1, 3].
    if (!parent || !node || row < 0 || row > int(parent->children->size()))
        return NodePath();
    parent->children->insert(parent->children->begin() + row, node);
    ++parent->childrenCount;
    // Only the node itself gets a new depth; descendants it brings along keep theirs.
    node->depth = parent->depth + 1;
    NodePath result = parentPath;
    result.push_back(row);
    return result;
}

NodePath VisibleTree::deleteNodeFromUI(const VisibleTreePtr &root, const NodePath &path)
{
    if (path.size() <= 1)
        return path;
    const NodePath parentPath(path.begin(), path.end() - 1);
    const VisibleTreePtr parent = findNodeByPath(root, parentPath);
    const int index = path.back();
    if (!parent || index < 0 || index >= int(parent->children->size()))
        return path;
    const int countBefore = parent->childrenCount;
    parent->children->erase(parent->children->begin() + index);
    --parent->childrenCount;
    if (countBefore < 2)
        return parentPath;
    NodePath result = path;
    // With three children, deleting index 2 leaves two, so the path moves to index 1. Deleting
    // index 1 keeps the path, which now names the former third child.
    if (index >= parent->childrenCount)
        result.back() = parent->childrenCount - 1;
    return result;
}

} // namespace tidytree
