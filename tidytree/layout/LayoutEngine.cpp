/*
 * Computes node positions by copying the visible tree into a flat working array, running
 * Algorithm::layout on it and building a new visible tree from the result. There is only one real
 * layout, with the root on top; the other directions exchange width and height before the run,
 * mirror the picture after it, or both. Standard cuts the root's children into two halves, lays
 * each out as a tree of its own and joins them at the root. The mirroring steps need the total
 * extents, which come from the root's bounding box, so they must follow doLayout.
 */
#include "tidytree/layout/LayoutEngine.h"

#include "tidytree/layout/Algorithm.h"
#include "tidytree/tree/TreeWalk.h"

namespace tidytree {

namespace {

// The names stored with a document's mind-map settings.
const QString kStandardName = QStringLiteral("Standard");
// layoutFromName looks for exactly these texts: with one of them changed, settings stored under
// the old text would be read as Standard.
const QString kDownwardName = QStringLiteral("Downward");
const QString kUpwardName = QStringLiteral("Upward");
const QString kLeftwardName = QStringLiteral("Leftward");
const QString kRightwardName = QStringLiteral("Rightward");

// For a root this is the extent of the whole picture, since toVisualTree makes each box enclose
// the node's subtree; a node without a box counts as 0.
double boxWidth(const VisibleTree &node)
{
    return node.boundingBox ? node.boundingBox->maxX - node.boundingBox->minX : 0;
}

double boxHeight(const VisibleTree &node)
{
    return node.boundingBox ? node.boundingBox->maxY - node.boundingBox->minY : 0;
}

} // namespace

VisibleTreePtr LayoutEngine::layout(const VisibleTreePtr &tree, LayoutType type)
{
    switch (type) {
    case Downward:
        return layoutDownward(tree);
    case Upward:
        return layoutUpward(tree);
    case Leftward:
        return layoutLeftward(tree, false);
    case Rightward:
        return layoutRightward(tree);
    default:
        return layoutStandard(tree);
    }
}

VisibleTreePtr LayoutEngine::layoutDownward(const VisibleTreePtr &tree)
{
    return doLayout(tree, false);
}

VisibleTreePtr LayoutEngine::layoutUpward(const VisibleTreePtr &tree)
{
    const VisibleTreePtr down = layoutDownward(tree);
    if (!down)
        return down;
    // The root's box starts at y 0, so its height is also the lower edge of the picture and
    // mirroring keeps the tree within the same range.
    return flipUpVertically(down, boxHeight(*down));
}

VisibleTreePtr LayoutEngine::layoutRightward(const VisibleTreePtr &tree)
{
    // The run had width and height exchanged; this flip gives the nodes their own size back and
    // turns depth from y into x.
    return flipTopRightDiagonally(doLayout(tree, true));
}

VisibleTreePtr LayoutEngine::layoutLeftward(const VisibleTreePtr &tree, bool fromStandard)
{
    const VisibleTreePtr transposed = doLayout(tree, true);
    if (!transposed)
        return transposed;
    // Puts the root at the right end, but also reverses the siblings: the first child, leftmost in
    // the transposed picture, ends up lowest.
    const VisibleTreePtr mirrored = flipTopLeftDiagonally(transposed, boxWidth(*transposed), boxHeight(*transposed));
    if (fromStandard)
        return mirrored;
    // A second mirroring brings the siblings back to top-to-bottom order.
    return flipUpVertically(mirrored, boxHeight(*mirrored));
}

VisibleTreePtr LayoutEngine::layoutStandard(const VisibleTreePtr &tree)
{
    if (!tree || tree->childrenCount <= 3)
        return layoutRightward(tree);
    // With five children the first two go right and the last three go left. The pair's first
    // member is the left half, although it holds the later children.
    const auto halves = splitTree(tree);
    const VisibleTreePtr left = layoutLeftward(halves.first, true);
    const VisibleTreePtr right = layoutRightward(halves.second);
    return mergeToStandard(left, right);
}

VisibleTreePtr LayoutEngine::doLayout(const VisibleTreePtr &tree, bool horizontal)
{
    if (!tree)
        return tree;
    // The working nodes point at the nodes of the given tree, which must stay alive until
    // toVisualTree has read them.
    WorkingTree working = toSeamlessTree(tree, horizontal);
    Algorithm::layout(working);
    return toVisualTree(working);
}

WorkingTree LayoutEngine::toSeamlessTree(const VisibleTreePtr &tree, bool horizontal)
{
    WorkingTree working;
    working.horizontal = horizontal;
    if (!tree)
        return working;
    const std::vector<TreeWalk::Entry> order = TreeWalk::breadthFirst(*tree);
    std::vector<SeamlessTree> &nodes = working.nodes;
    // Sized once, before any address is taken: the nodes point at their children inside this
    // vector, and growing it later would leave those pointers dangling.
    nodes.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const VisibleTree &node = *order[i].node;
        SeamlessTree &st = nodes[i];
        const double wt = node.width + node.leftMargin + node.rightMargin;
        const double ht = node.height + node.topMargin + node.bottomMargin;
        st.tree = &node;
        // A node of 100 × 30 with margins of 20 has a box of 140 × 70; for a horizontal run it
        // takes part as 70 wide and 140 high.
        st.w = horizontal ? ht : wt;
        st.h = horizontal ? wt : ht;
        // The root's y is 0; a child starts where its parent's box ends,
        // whatever the depth: the layout is not layered.
        const int count = order[i].childCount;
        // Parents come first in the order, so st.y is final here. With boxes 70 high the root is
        // at 0, its child at 70 and its grandchild at 140.
        if (count > 0) {
            st.setChildren(&nodes[std::size_t(order[i].firstChild)], count);
            for (int k = 0; k < count; ++k)
                st.child(k).y = st.y + st.h;
        }
    }
    return working;
}

VisibleTreePtr LayoutEngine::toVisualTree(const WorkingTree &tree)
{
    const std::vector<SeamlessTree> &nodes = tree.nodes;
    if (nodes.empty())
        return VisibleTreePtr();
    const SeamlessTree *base = nodes.data();
    std::vector<VisibleTreePtr> built(nodes.size());
    // Backwards, because a parent's box is the union of its children's boxes, which must exist by
    // then.
    for (std::size_t i = nodes.size(); i-- > 0;) {
        const SeamlessTree &st = nodes[i];
        const VisibleTree &source = *st.tree;
        // The box starts from the margin box, not the bare rectangle, so margins count in all
        // extents.
        double minX = st.x;
        double minY = st.y;
        double maxX = st.x + st.w;
        double maxY = st.y + st.h;
        auto children = std::make_shared<ChildList>();
        if (st.childrenCount > 0) {
            const std::size_t first = std::size_t(st.children - base);
            children->reserve(std::size_t(st.childrenCount));
            for (int k = 0; k < st.childrenCount; ++k) {
                // Taken by reference, so that the move below empties the slot in built; the child
                // itself, and with it the box, lives on in the list.
                VisibleTreePtr &child = built[first + std::size_t(k)];
                const BoundingBox &box = *child->boundingBox;
                minX = qMin(minX, box.minX);
                minY = qMin(minY, box.minY);
                maxX = qMax(maxX, box.maxX);
                maxY = qMax(maxY, box.maxY);
                children->push_back(std::move(child));
            }
        }
        // A horizontal run worked on the transposed picture: the node stands
        // for a copy whose margin pairs are exchanged, and its rectangle's
        // extents along x and y are its height and width.
        const double left = tree.horizontal ? source.topMargin : source.leftMargin;
        const double right = tree.horizontal ? source.bottomMargin : source.rightMargin;
        const double top = tree.horizontal ? source.leftMargin : source.topMargin;
        const double bottom = tree.horizontal ? source.rightMargin : source.bottomMargin;
        const double width = tree.horizontal ? source.height : source.width;
        const double height = tree.horizontal ? source.width : source.height;
        // The position is that of the rectangle inside its margins: a box at x 0 with a left
        // margin of 20 gives a node at x 20 whose bounding box still begins at 0.
        auto node = std::make_shared<VisibleTree>(source.text, st.x + left, st.y + top, width, height, left, right,
                                                  top, bottom, std::make_shared<BoundingBox>(minX, minY, maxX, maxY),
                                                  source.depth, children);
        node->data = source.data;
        built[i] = std::move(node);
    }
    return built.front();
}

std::pair<VisibleTreePtr, VisibleTreePtr> LayoutEngine::splitTree(const VisibleTreePtr &tree)
{
    // The tree and its child list must not be null. The smaller count wins, so that the iterators
    // below stay within the list.
    const int n = qMin(tree->childrenCount, int(tree->children->size()));
    const int half = n / 2;
    auto firstHalf = std::make_shared<ChildList>(tree->children->begin(), tree->children->begin() + half);
    auto laterHalf = std::make_shared<ChildList>(tree->children->begin() + half, tree->children->begin() + n);
    // Only the root is copied; the children are shared with the input. That is enough because
    // doLayout reads them and builds new nodes.
    auto copyWith = [&tree](const ChildListPtr &list) {
        auto copy = std::make_shared<VisibleTree>(tree->text, tree->width, tree->height, tree->leftMargin,
                                                  tree->rightMargin, tree->topMargin, tree->bottomMargin, list);
        copy->depth = tree->depth;
        copy->data = tree->data;
        return copy;
    };
    return {copyWith(laterHalf), copyWith(firstHalf)};
}

VisibleTreePtr LayoutEngine::mergeToStandard(const VisibleTreePtr &left, const VisibleTreePtr &right)
{
    // Put the right half's root onto the left half's.
    const double dx = left->x - right->x;
    const double dy = left->y - right->y;
    // One positive offset is enough to move along both axes: with dx 200 and dy -30 the right half
    // goes right by 200 and up by 30.
    const VisibleTreePtr movedRight = (dx > 0 || dy > 0) ? moveTree(right, dx, dy) : right;

    const BoundingBoxPtr box = left->boundingBox->expand(*movedRight->boundingBox);
    // The right half holds the first children: together they keep the input's order.
    auto children = std::make_shared<ChildList>();
    children->reserve(std::size_t(movedRight->childrenCount + left->childrenCount));
    children->insert(children->end(), movedRight->children->begin(),
                     movedRight->children->begin() + movedRight->childrenCount);
    children->insert(children->end(), left->children->begin(), left->children->begin() + left->childrenCount);
    // The merged root comes from the left half. The right half's root, a copy of the same node now
    // at the same place, is dropped and only its children are kept.
    VisibleTreePtr merged = left->withBoundingBox(box)->withChildren(children);
    // A right half that reaches higher above the root than the left one gives a negative top, say
    // -35, and everything moves down by 35. x needs no such step, since the left half's box begins
    // at x 0.
    if (box->minY < 0)
        merged = moveTree(merged, 0, -box->minY);
    return merged;
}

VisibleTreePtr LayoutEngine::moveTree(const VisibleTreePtr &tree, double dx, double dy)
{
    return TreeWalk::rebuild(tree, [dx, dy](VisibleTree &node) {
        node.x += dx;
        node.y += dy;
        // The box is replaced rather than edited, so one shared with the source node would keep
        // its values.
        if (const BoundingBoxPtr old = node.boundingBox)
            node.boundingBox = std::make_shared<BoundingBox>(old->minX + dx, old->minY + dy, old->maxX + dx,
                                                             old->maxY + dy);
    });
}

VisibleTreePtr LayoutEngine::flipUpVertically(const VisibleTreePtr &tree, double height)
{
    // y is the upper edge, so the node's own height is subtracted too: within 100, a node at y 10
    // and 30 high moves to 60.
    return TreeWalk::rebuild(tree, [height](VisibleTree &node) { node.y = height - node.y - node.height; });
}

VisibleTreePtr LayoutEngine::flipTopRightDiagonally(const VisibleTreePtr &tree)
{
    return TreeWalk::rebuild(tree, [](VisibleTree &node) {
        std::swap(node.x, node.y);
        std::swap(node.width, node.height);
        // Exchanging the axes keeps each minimum a minimum, unlike the mirroring in
        // flipTopLeftDiagonally.
        if (const BoundingBoxPtr old = node.boundingBox)
            node.boundingBox = std::make_shared<BoundingBox>(old->minY, old->minX, old->maxY, old->maxX);
    });
}

VisibleTreePtr LayoutEngine::flipTopLeftDiagonally(const VisibleTreePtr &tree, double width, double height)
{
    return TreeWalk::rebuild(tree, [width, height](VisibleTree &node) {
        // Both values are computed before either is stored, and the sizes are exchanged last,
        // since the formulas need the old ones. In a picture 100 wide and 200 high, a 30 × 40 node
        // at (10, 0) becomes 40 × 30 at (160, 60).
        const double x = height - node.y - node.height;
        const double y = width - node.x - node.width;
        node.x = x;
        node.y = y;
        std::swap(node.width, node.height);
        // Mirroring turns the old maxima into the new minima, so the corners trade places as well
        // as the axes: (10, 0, 40, 40) becomes (160, 60, 200, 90) in the same picture.
        if (const BoundingBoxPtr old = node.boundingBox)
            node.boundingBox = std::make_shared<BoundingBox>(height - old->maxY, width - old->maxX,
                                                             height - old->minY, width - old->minX);
    });
}

QString LayoutEngine::layoutToName(LayoutType type)
{
    switch (type) {
    case Downward:
        return kDownwardName;
    case Upward:
        return kUpwardName;
    case Leftward:
        return kLeftwardName;
    case Rightward:
        return kRightwardName;
    // Takes Standard and also any value outside the enumeration, as layout does.
    default:
        return kStandardName;
    }
}

LayoutType LayoutEngine::layoutFromName(const QString &name)
{
    if (name == kDownwardName)
        return Downward;
    if (name == kUpwardName)
        return Upward;
    if (name == kLeftwardName)
        return Leftward;
    if (name == kRightwardName)
        return Rightward;
    return Standard;
}

} // namespace tidytree
