#include "tidytree/scene/TreeGraphicsScene.h"

#include "tidytree/layout/LayoutEngine.h"
#include "tidytree/scene/BranchLineCover.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsLine.h"
#include "tidytree/scene/TopicTextMetrics.h"
#include "tidytree/tree/TreeWalk.h"
#include "utils/QtLog.h"

#include <QGraphicsRectItem>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QStyleOptionGraphicsItem>
#include <QtMath>

#include <cmath>

namespace tidytree {

namespace {

// A line from the central topic is left out when the lines painted after it
// cover it up to this much of a device pixel at its sides (the picture
// changes only along their antialiased edges); the covering is worked out
// in bands of this many device rows.
constexpr double COVER_SLACK = 0.5;
constexpr int COVER_BAND = 16;
// The lowest band, for a central topic a few pixels high on the screen.
constexpr int COVER_BAND_LOWEST = 4;

int sceneStyleIndex(int depth)
{
    return depth <= 0 ? 0 : (depth == 1 ? 1 : 2);
}

} // namespace

TreeGraphicsScene::TreeGraphicsScene(TreeCanvasTheme theme, QObject *parent)
    : QGraphicsScene(parent)
    , m_theme(std::move(theme))
{
    connect(this, &TreeGraphicsScene::tabKeyPressEvent, this, &TreeGraphicsScene::handleTabKeyPressEvent);
}

TreeGraphicsScene::~TreeGraphicsScene()
{
    // Items refer to each other (lines, preview lines): take them all down
    // before the scene's own members go.
    clear();
}

TreeGraphicsItem *TreeGraphicsScene::selectedItem() const
{
    const QList<QGraphicsItem *> items = selectedItems();
    if (items.isEmpty())
        return nullptr;
    return dynamic_cast<TreeGraphicsItem *>(items.first());
}

void TreeGraphicsScene::setTheme(const TreeCanvasTheme &theme, bool relayout)
{
    // The same theme again (its owner sets it before every new tree) keeps
    // the items made with it, so that a tree of the same shape reuses them.
    // A theme is known to be the same only by the text it was read from.
    const bool same = !theme.jsonStr().isEmpty() && theme.jsonStr() == m_theme.jsonStr()
                      && theme.isBuiltIn() == m_theme.isBuiltIn();
    m_theme = theme;
    if (!same)
        ++m_themeGeneration;
    setBackgroundBrush(QBrush(m_theme.backgroundColor));
    if (relayout && m_visibleTree)
        setVisibleTree(rebuildVisibleTree(m_visibleTree));
}

void TreeGraphicsScene::setLayoutType(LayoutType type, bool relayout)
{
    m_layoutType = type;
    if (relayout && m_visibleTree)
        setVisibleTree(rebuildVisibleTree(m_visibleTree));
}

void TreeGraphicsScene::clearDragTargets()
{
    setDraggedOverItem(nullptr);
    m_draggedClosestSiblingItem = nullptr;
    m_draggedClosestParentItem = nullptr;
}

void TreeGraphicsScene::setVisibleTree(std::shared_ptr<VisibleTree> tree)
{
    const std::shared_ptr<VisibleTree> shown = std::move(m_visibleTree);
    m_visibleTree = std::move(tree);
    if (reuseMovedItems(shown, m_visibleTree) || reuseItems(m_visibleTree)) {
        clearDragTargets();
        clearSelection();
        doLayout();
        return;
    }
    m_draggedOverItem = nullptr;
    m_draggedClosestSiblingItem = nullptr;
    m_draggedClosestParentItem = nullptr;
    clear();
    m_debugRect = nullptr;
    clearSelection();
    m_itemsByPath.clear();
    m_pathsByItem.clear();
    m_resizedItems.clear();
    m_centralItem = nullptr;
    if (m_visibleTree)
        m_centralItem = createTreeItem(m_visibleTree, {0}, -1);
    m_itemsThemeGeneration = m_themeGeneration;
    // New lines have no path yet, wherever their topics are.
    m_linesToPlace = true;
    doLayout();
}

bool TreeGraphicsScene::reuseItems(const std::shared_ptr<VisibleTree> &tree)
{
    // A tree of the same shape as the one shown (after an edit of a text,
    // typically) keeps the items and lines: every place has its item, of the
    // same style, made with the current theme, and none is being edited.
    if (!tree || !m_centralItem || m_itemsThemeGeneration != m_themeGeneration)
        return false;
    const std::vector<TreeWalk::Entry> order = TreeWalk::breadthFirst(*tree);
    if (int(order.size()) != m_itemsByPath.size())
        return false;
    std::vector<QString> paths(order.size());
    std::vector<TreeGraphicsItem *> items(order.size(), nullptr);
    paths[0] = QStringLiteral("0,");
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TreeWalk::Entry &entry = order[i];
        for (int k = 0; k < entry.childCount; ++k)
            paths[std::size_t(entry.firstChild + k)] = paths[i] + QString::number(k) + QLatin1Char(',');
        TreeGraphicsItem *item = m_itemsByPath.value(paths[i]);
        if (!item || !item->node() || item->isEditing()
            || sceneStyleIndex(item->node()->depth) != sceneStyleIndex(entry.node->depth))
            return false;
        const int shownChildren = item->node()->childrenCount;
        if (shownChildren != entry.childCount)
            return false;
        items[i] = item;
    }
    // The walk skipped no node: the entries map back to shared pointers.
    std::vector<VisibleTreePtr> nodes(order.size());
    nodes[0] = tree;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TreeWalk::Entry &entry = order[i];
        for (int k = 0; k < entry.childCount; ++k)
            nodes[std::size_t(entry.firstChild + k)] = entry.node->children->at(std::size_t(k));
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
        // A topic whose size changes (its text did) has its lines drawn
        // anew in the layout pass, even where it keeps its place.
        const std::shared_ptr<VisibleTree> before = items[i]->node();
        const VisibleTree &after = *nodes[i];
        if (before->width != after.width || before->height != after.height)
            m_resizedItems.insert(items[i]);
        items[i]->reuseFor(nodes[i]);
        items[i]->setZValue(i == 0 && order[0].childCount == 0 ? 0.0 : 0.1);
    }
    return true;
}

TreeGraphicsItem *TreeGraphicsScene::createTreeItem(std::shared_ptr<VisibleTree> node, std::vector<int> path,
                                                    int branchIndex)
{
    if (!node)
        return nullptr;
    // Walked with a queue rather than recursion: no tree is too deep for it.
    struct Pending
    {
        const VisibleTree *node;
        VisibleTreePtr shared;
        QString pathStr;
        int branchIndex;
        TreeGraphicsItem *parentItem;
    };
    std::vector<Pending> queue;
    queue.push_back(Pending{node.get(), node, toNodePathStr(path), branchIndex, nullptr});
    m_itemsByPath.reserve(m_itemsByPath.size() + 64);
    m_pathsByItem.reserve(m_pathsByItem.size() + 64);
    TreeGraphicsItem *top = nullptr;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const Pending pending = queue[i];
        auto *item = new TreeGraphicsItem(pending.shared, m_theme, pending.branchIndex, nullptr);
        addItem(item);
        m_itemsByPath.insert(pending.pathStr, item);
        m_pathsByItem.insert(item, pending.pathStr);
        if (pending.parentItem) {
            TreeGraphicsLine *line = createLine(pending.parentItem, item);
            pending.parentItem->addLine(line);
            item->addLine(line);
            const double z = line->zValue() + 0.1;
            pending.parentItem->setZValue(qMax(pending.parentItem->zValue(), z));
            item->setZValue(qMax(item->zValue(), z));
        } else {
            top = item;
        }
        const bool centralChildren = pending.pathStr == QLatin1String("0,") && pending.branchIndex < 0;
        const int count = qMin(pending.node->childrenCount, int(pending.node->children->size()));
        for (int k = 0; k < count; ++k) {
            const VisibleTreePtr &child = pending.node->children->at(std::size_t(k));
            if (!child)
                continue;
            queue.push_back(Pending{child.get(), child, pending.pathStr + QString::number(k) + QLatin1Char(','),
                                    centralChildren ? k : pending.branchIndex, item});
        }
    }
    return top;
}

TreeGraphicsLine *TreeGraphicsScene::createLine(TreeGraphicsItem *parent, TreeGraphicsItem *child)
{
    auto *line = new TreeGraphicsLine(parent, child, false, nullptr);
    addItem(line);
    return line;
}

void TreeGraphicsScene::doLayout()
{
    if (!m_visibleTree) {
        QtLog::debug() << "TreeGraphicsScene::doLayout - no visible tree specified";
        return;
    }
    QtLog::debug() << "TreeGraphicsScene::doLayout...";
    VisibleTreePtr tree = applyBranchSpacing(m_visibleTree);
    tree = LayoutEngine::layout(tree, m_layoutType);
    tree = addAlignmentOffsets(tree, 0.0);
    if (!tree || !tree->boundingBox)
        return;
    const BoundingBox box = *tree->boundingBox;
    const QRectF bounds(0, 0, box.maxX - box.minX, box.maxY - box.minY);
    setSceneRect(bounds);
    if (box.minX != 0 || box.minY != 0)
        tree = LayoutEngine::moveTree(tree, -box.minX, -box.minY);
    updateTreeItemPosition(tree, {0});
    m_linesToPlace = false;
    m_resizedItems.clear();
    if (!m_selectedPath.empty()) {
        if (TreeGraphicsItem *item = m_itemsByPath.value(toNodePathStr(m_selectedPath)))
            item->setSelected(true);
    }
    // One rectangle, moved along with every pass.
    if (m_debugEnabled) {
        if (!m_debugRect) {
            m_debugRect = new QGraphicsRectItem();
            m_debugRect->setPen(QPen(Qt::red, 1.0));
            m_debugRect->setBrush(Qt::NoBrush);
            addItem(m_debugRect);
        }
        m_debugRect->setRect(bounds);
    }
}

std::shared_ptr<VisibleTree> TreeGraphicsScene::applyBranchSpacing(std::shared_ptr<VisibleTree> tree)
{
    if (!tree)
        return tree;
    const double half = m_theme.branchSpacing / 2;
    const bool vertical = isVerticalLayout(m_layoutType);
    const std::vector<TreeWalk::Entry> order = TreeWalk::breadthFirst(*tree);
    // Each node's place among its siblings: first, last (or both).
    std::vector<std::uint8_t> place(order.size(), 0);
    for (const TreeWalk::Entry &entry : order) {
        if (entry.childCount == 0)
            continue;
        place[std::size_t(entry.firstChild)] |= 1;
        place[std::size_t(entry.firstChild + entry.childCount - 1)] |= 2;
    }
    return TreeWalk::rebuildInOrder(order, [&](VisibleTree &node, std::size_t i) {
        if (place[i] & 1) {
            if (vertical)
                node.leftMargin += half;
            else
                node.topMargin += half;
        }
        if (place[i] & 2) {
            if (vertical)
                node.rightMargin += half;
            else
                node.bottomMargin += half;
        }
    });
}

double TreeGraphicsScene::calculateChildrenAlignmentOffset(
    std::shared_ptr<VisibleTree> node, std::shared_ptr<std::vector<std::shared_ptr<VisibleTree>>> children)
{
    if (!node || !children || children->empty() || node->depth > 0)
        return 0;
    const bool underlined = std::trunc(m_theme.mainTopic.underlineWidth) > 0 && node->depth == 0;
    auto attach = [underlined](const VisibleTreePtr &child) {
        return underlined ? child->y + child->height : child->y + child->height / 2;
    };
    const std::size_t n = children->size();
    const std::size_t m = n / 2;
    const double target = n % 2 ? attach(children->at(m)) : (attach(children->at(m - 1)) + attach(children->at(m))) / 2;
    return target - (node->y + node->height / 2);
}

std::shared_ptr<VisibleTree> TreeGraphicsScene::addAlignmentOffsets(std::shared_ptr<VisibleTree> tree, double offset)
{
    if (!tree || isVerticalLayout(m_layoutType))
        return tree;
    const std::vector<TreeWalk::Entry> order = TreeWalk::breadthFirst(*tree);
    // Offsets from the top down: the central topic's children take their
    // group's offset, every deeper node its parent's.
    std::vector<double> offsets(order.size(), offset);
    std::vector<VisibleTreePtr> originals(order.size());
    originals[0] = tree;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const TreeWalk::Entry &entry = order[i];
        if (entry.childCount == 0)
            continue;
        auto group = [&](int from, int to) {
            auto list = std::make_shared<ChildList>();
            for (int k = from; k < to; ++k)
                list->push_back(entry.node->children->at(std::size_t(k)));
            return list;
        };
        // Null children are left out of the walk; index by the walk's order.
        for (int k = 0; k < entry.childCount; ++k)
            originals[std::size_t(entry.firstChild + k)] = entry.node->children->at(std::size_t(k));
        const VisibleTreePtr &self = originals[i];
        if (m_layoutType == Standard && entry.node->depth == 0 && entry.childCount >= 4) {
            const int half = entry.childCount / 2;
            const double first = calculateChildrenAlignmentOffset(self, group(0, half)) + offsets[i];
            const double second = calculateChildrenAlignmentOffset(self, group(half, entry.childCount)) + offsets[i];
            for (int k = 0; k < entry.childCount; ++k)
                offsets[std::size_t(entry.firstChild + k)] = k < half ? first : second;
        } else {
            const double all = calculateChildrenAlignmentOffset(self, group(0, entry.childCount)) + offsets[i];
            for (int k = 0; k < entry.childCount; ++k)
                offsets[std::size_t(entry.firstChild + k)] = all;
        }
    }
    // Nodes and boxes from the bottom up.
    std::vector<VisibleTreePtr> built(order.size());
    for (std::size_t i = order.size(); i-- > 0;) {
        const TreeWalk::Entry &entry = order[i];
        const VisibleTree &old = *entry.node;
        const double off = offsets[i];
        BoundingBox box(old.x - old.leftMargin, old.y - old.topMargin - off, old.x + old.width + old.rightMargin,
                        old.y + old.height + old.bottomMargin - off);
        auto node = std::make_shared<VisibleTree>(old);
        node->y = old.y - off;
        if (entry.childCount > 0) {
            auto list = std::make_shared<ChildList>();
            list->reserve(std::size_t(entry.childCount));
            for (int k = 0; k < entry.childCount; ++k) {
                VisibleTreePtr &child = built[std::size_t(entry.firstChild + k)];
                if (child->boundingBox)
                    box = *box.expand(*child->boundingBox);
                list->push_back(std::move(child));
            }
            node->children = std::move(list);
        }
        node->childrenCount = entry.childCount;
        node->boundingBox = std::make_shared<BoundingBox>(box);
        built[i] = std::move(node);
    }
    return built.front();
}

void TreeGraphicsScene::updateTreeItemPosition(std::shared_ptr<VisibleTree> node, std::vector<int> path)
{
    if (!node)
        return;
    struct Pending
    {
        VisibleTreePtr node;
        QString pathStr;
    };
    std::vector<Pending> stack;
    stack.push_back(Pending{std::move(node), toNodePathStr(path)});
    while (!stack.empty()) {
        Pending pending = std::move(stack.back());
        stack.pop_back();
        TreeGraphicsItem *item = m_itemsByPath.value(pending.pathStr);
        if (!item) {
            QtLog::warning() << "TreeGraphicsScene::updateTreeItemPos "
                             << "- tree item not found: " << pending.pathStr;
            continue;
        }
        const VisibleTree &laid = *pending.node;
        // A topic that keeps its place and size keeps its lines as they
        // are: a line is drawn anew by whichever of its two topics moved.
        const std::shared_ptr<VisibleTree> before = item->node();
        const bool resized = !before || before->width != laid.width || before->height != laid.height
                             || before->depth != laid.depth || m_resizedItems.contains(item);
        item->setNode(pending.node);
        const TreeItemTheme &style = item->itemThemeRef();
        const double sp = item->canvasThemeRef().selectionPadding;
        const QPointF place(laid.x + sp + style.paddingLeft, laid.y + sp + style.paddingTop);
        const bool moved = item->pos() != place;
        item->setPos(place);
        if (m_linesToPlace || moved || resized)
            item->updateLinesPos();
        const int count = qMin(laid.childrenCount, int(laid.children->size()));
        for (int k = count; k-- > 0;) {
            if (const VisibleTreePtr &child = laid.children->at(std::size_t(k)))
                stack.push_back(Pending{child, pending.pathStr + QString::number(k) + QLatin1Char(',')});
        }
    }
}

std::shared_ptr<VisibleTree> TreeGraphicsScene::rebuildVisibleTree(std::shared_ptr<VisibleTree> tree)
{
    return rebuildVisibleNode(std::move(tree), nullptr);
}

std::shared_ptr<VisibleTree> TreeGraphicsScene::rebuildVisibleNode(std::shared_ptr<VisibleTree> node,
                                                                   std::shared_ptr<VisibleTree> parent)
{
    if (!node)
        return node;
    std::vector<std::pair<VisibleTreePtr, VisibleTreePtr>> queue; // old node, new parent
    queue.emplace_back(std::move(node), std::move(parent));
    VisibleTreePtr top;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const VisibleTreePtr old = queue[i].first;
        const VisibleTreePtr newParent = queue[i].second;
        VisibleTreePtr rebuilt = createNode(old->text, newParent ? newParent->depth + 1 : 0);
        rebuilt->data = old->data;
        if (newParent)
            newParent->addChild(rebuilt);
        else
            top = rebuilt;
        const int count = qMin(old->childrenCount, int(old->children->size()));
        for (int k = 0; k < count; ++k) {
            if (const VisibleTreePtr &child = old->children->at(std::size_t(k)))
                queue.emplace_back(child, rebuilt);
        }
    }
    return top;
}

std::shared_ptr<VisibleTree> TreeGraphicsScene::createNode(const QString &text, int depth)
{
    const QSizeF size = nodeSizeByText(text, depth);
    auto node = std::make_shared<VisibleTree>(text, size.width(), size.height(), nodeMarginLeft(depth),
                                              nodeMarginRight(depth), nodeMarginTop(depth), nodeMarginBottom(depth));
    return node->withDepth(depth);
}

QSizeF TreeGraphicsScene::nodeSizeByText(const QString &text, int depth)
{
    // A topic's size depends only on its text and its style: the text as its
    // item lays it out, plus padding and selection padding.
    const TreeItemTheme &itemStyle = m_theme.itemTheme(depth);
    const QSizeF textSize =
        TopicTextMetrics::documentSize(TreeGraphicsItem::fontOf(itemStyle), itemStyle.maxContentWidth, text);
    return QRectF(QPointF(0, 0), textSize)
        .marginsAdded(TreeGraphicsItem::paddingOf(itemStyle, m_theme.selectionPadding))
        .size();
}

double TreeGraphicsScene::nodeMarginLeft(int depth) const
{
    const TreeItemTheme &style = m_theme.itemTheme(depth);
    return isVerticalLayout(m_layoutType) ? style.marginSibling : style.marginParental;
}

double TreeGraphicsScene::nodeMarginRight(int depth) const
{
    return nodeMarginLeft(depth);
}

double TreeGraphicsScene::nodeMarginTop(int depth) const
{
    const TreeItemTheme &style = m_theme.itemTheme(depth);
    return isVerticalLayout(m_layoutType) ? style.marginParental : style.marginSibling;
}

double TreeGraphicsScene::nodeMarginBottom(int depth) const
{
    return nodeMarginTop(depth);
}

double TreeGraphicsScene::nodePaddingLeft(int depth) const
{
    return m_theme.itemTheme(depth).paddingLeft + m_theme.selectionPadding;
}

double TreeGraphicsScene::nodePaddingRight(int depth) const
{
    return m_theme.itemTheme(depth).paddingRight + m_theme.selectionPadding;
}

double TreeGraphicsScene::nodePaddingTop(int depth) const
{
    return m_theme.itemTheme(depth).paddingTop + m_theme.selectionPadding;
}

double TreeGraphicsScene::nodePaddingBottom(int depth) const
{
    return m_theme.itemTheme(depth).paddingBottom + m_theme.selectionPadding;
}

QString TreeGraphicsScene::toNodePathStr(std::vector<int> path) const
{
    QString text;
    for (int index : path) {
        text += QString::number(index);
        text += QLatin1Char(',');
    }
    return text;
}

std::vector<int> TreeGraphicsScene::toNodePath(const QString &pathStr) const
{
    std::vector<int> path;
    if (pathStr.isEmpty())
        return path;
    const QStringList parts = pathStr.split(QLatin1Char(','), Qt::SkipEmptyParts);
    path.reserve(std::size_t(parts.size()));
    for (const QString &part : parts)
        path.push_back(part.toInt(nullptr, 10));
    return path;
}

std::vector<int> TreeGraphicsScene::pathOfItem(TreeGraphicsItem *item) const
{
    if (!item)
        return {};
    const auto found = m_pathsByItem.constFind(item);
    return found == m_pathsByItem.constEnd() ? std::vector<int>() : toNodePath(found.value());
}

TreeGraphicsItem *TreeGraphicsScene::itemOfPath(std::vector<int> path) const
{
    return m_itemsByPath.value(toNodePathStr(path), nullptr);
}

bool TreeGraphicsScene::selectByNewPath(std::vector<int> path)
{
    TreeGraphicsItem *item = itemOfPath(path);
    if (!item)
        return false;
    if (TreeGraphicsItem *current = selectedItem())
        current->setSelected(false);
    m_selectedPath = std::move(path);
    item->setSelected(true);
    return true;
}

void TreeGraphicsScene::restoreSelection()
{
    selectByNewPath(m_selectedPath);
}

void TreeGraphicsScene::setDragModeEnabled(bool enabled)
{
    m_dragModeEnabled = enabled;
    for (TreeGraphicsItem *item : qAsConst(m_itemsByPath))
        item->setDragModeEnabled(enabled);
}

void TreeGraphicsScene::setDraggedOverItem(TreeGraphicsItem *item)
{
    if (m_draggedOverItem && m_draggedOverItem->draggedOver())
        m_draggedOverItem->setDraggedOver(false);
    m_draggedOverItem = nullptr;
    if (item) {
        m_draggedOverItem = item;
        item->setDraggedOver(true);
    }
}

void TreeGraphicsScene::insertNode(const QString &parentPathStr, int index, const QString &text)
{
    TreeGraphicsItem *parentItem = m_itemsByPath.value(parentPathStr);
    if (!parentItem || !parentItem->node())
        return;
    const VisibleTreePtr node = createNode(text, parentItem->node()->depth + 1);
    m_selectedPath = VisibleTree::insertNodeFromUI(m_visibleTree, toNodePath(parentPathStr), index, node);
    setVisibleTree(m_visibleTree);
}

void TreeGraphicsScene::deleteNode(const QString &pathStr)
{
    m_selectedPath = VisibleTree::deleteNodeFromUI(m_visibleTree, toNodePath(pathStr));
    setVisibleTree(m_visibleTree);
}

void TreeGraphicsScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    QGraphicsScene::drawBackground(painter, rect);
    m_paintPass = PaintPass();
    m_paintPass.id = ++m_paintPassCount;
    // Lines are left out only from pictures made of pixels: a drawing
    // (a vector export, a print) can be looked at closer than that.
    m_paintPass.open = painter->paintEngine() && painter->paintEngine()->type() == QPaintEngine::Raster;
    m_paintPass.painter = painter;
    m_paintPass.toDevice = painter->deviceTransform();
    m_paintPass.area = rect;
}

void TreeGraphicsScene::drawForeground(QPainter *painter, const QRectF &rect)
{
    m_paintPass = PaintPass();
    QGraphicsScene::drawForeground(painter, rect);
}

bool TreeGraphicsScene::branchLineCovered(const TreeGraphicsLine *line, const QPainter *painter)
{
    if (!m_paintPass.open || painter != m_paintPass.painter || painter->deviceTransform() != m_paintPass.toDevice)
        return false;
    if (!m_paintPass.measured)
        findCoveredLines();
    return line->leftOutOf() == m_paintPass.id;
}

void TreeGraphicsScene::refreshCoverStore(const QList<TreeGraphicsLine *> &lines)
{
    bool same = m_coverLines.size() == std::size_t(lines.size());
    for (int i = 0; i < lines.size() && same; ++i) {
        const QPainterPath path = lines[i]->path();
        if (m_coverLines[std::size_t(i)] != lines[i] || !(path == m_coverPaths[std::size_t(i)]))
            same = false;
        else
            m_coverPaths[std::size_t(i)] = path; // the next look compares no points
    }
    if (same)
        return;
    m_coverStore.clear();
    m_coverLines.assign(lines.begin(), lines.end());
    m_coverPaths.clear();
    m_coverPaths.reserve(std::size_t(lines.size()));
    for (const TreeGraphicsLine *line : lines) {
        m_coverPaths.push_back(line->path());
        m_coverStore.add(m_coverPaths.back());
    }
}

void TreeGraphicsScene::findCoveredLines()
{
    m_paintPass.measured = true;
    m_coveredLineCount = 0;
    if (!m_centralItem || !m_theme.taperedLine)
        return;
    // The lines from the central topic are painted in the order they were
    // made, the order the topic lists them in, while they all share one
    // stacking depth among the items at the top.
    const QList<TreeGraphicsLine *> lines = m_centralItem->lines();
    if (lines.size() < 2)
        return;
    const double depth = lines.first()->zValue();
    const double scale = QStyleOptionGraphicsItem::levelOfDetailFromTransform(m_paintPass.toDevice);
    const double pixel = scale > 0 ? 1.0 / scale : 1.0;
    // Where a line paints of itself (see its paint()).
    const QRectF near = m_paintPass.area.adjusted(-4 * pixel, -4 * pixel, 4 * pixel, 4 * pixel);
    QRect deviceArea = m_paintPass.toDevice.mapRect(m_paintPass.area).toAlignedRect();
    // Every line starts in the row through the central topic's centre,
    // which the topic paints over. A line counts as covered only where it
    // is covered in whole bands of rows, so the bands are laid with one of
    // them centred on that row and, zoomed out, made low enough to lie
    // inside the topic, wherever the picture begins: with a band edge near
    // that row, or a band higher than the topic, no line would be left out.
    int band = COVER_BAND;
    if (const std::shared_ptr<VisibleTree> centralNode = m_centralItem->node()) {
        const double centreY = m_centralItem->pos().y() - nodePaddingTop(centralNode->depth) + centralNode->height / 2;
        const QPointF start = m_paintPass.toDevice.map(QPointF(m_centralItem->pos().x(), centreY));
        const QRectF topic = m_paintPass.toDevice.mapRect(m_centralItem->mapRectToScene(m_centralItem->shape().boundingRect()));
        band = qBound(COVER_BAND_LOWEST, int(topic.height()) - 2, COVER_BAND);
        const int bandEdge = qFloor(start.y() - band / 2.0);
        const int offset = ((bandEdge - deviceArea.top()) % band + band) % band;
        if (offset > 0)
            deviceArea.setTop(deviceArea.top() + offset - band);
    }
    for (const TreeGraphicsLine *line : lines) {
        if (line->zValue() != depth || line->QGraphicsItem::parentItem() || line->parentItem() != m_centralItem)
            return;
    }
    // The outlines of the lines are read from the store, made again only
    // when a line or its path changed.
    refreshCoverStore(lines);
    m_coverStore.truncate(lines.size());
    std::vector<BranchLineCover::Use> uses;
    std::vector<TreeGraphicsLine *> shown;
    uses.reserve(std::size_t(lines.size()) + 1);
    shown.reserve(std::size_t(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        TreeGraphicsLine *line = lines[i];
        if (!line->isVisible())
            continue;
        // A line that does not come near the area paints nothing.
        if (!m_coverStore.box(i).intersects(near))
            continue;
        BranchLineCover::Use use;
        use.outline = i;
        use.opaque = line->paintColor().alpha() == 255 && line->effectiveOpacity() >= 1.0;
        uses.push_back(use);
        shown.push_back(line);
    }
    // The central topic is painted over its lines.
    if (m_centralItem->isVisible() && m_centralItem->coversWhatIsBelow()) {
        BranchLineCover::Use use;
        use.outline = m_coverStore.add(m_centralItem->sceneTransform().map(m_centralItem->shape()));
        use.coverOnly = true;
        uses.push_back(use);
    }
    const std::vector<bool> covered =
        BranchLineCover::covered(m_coverStore, uses, m_paintPass.toDevice, deviceArea, COVER_SLACK, band);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (covered[i]) {
            shown[i]->setLeftOutOf(m_paintPass.id);
            ++m_coveredLineCount;
        }
    }
}

} // namespace tidytree
