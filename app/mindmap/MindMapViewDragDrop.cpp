// Where a dragged topic would land, and the section move its drop asks for.
#include "app/mindmap/MindMapView.h"

#include "app/mindmap/view/MindMapDropTargetSearch.h"
#include "app/mindmap/view/MindMapEditingPopup.h"
#include "app/shell/SignalBus.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"
#include "utils/QtLog.h"

#include <algorithm>
#include <cmath>

using tidytree::TreeGraphicsItem;

namespace {

// Works in scene coordinates, so the rectangles of two topics can be compared whatever their own
// local origins are.
QRectF mindMapDragSceneRect(const TreeGraphicsItem *item)
{
    return item->mapRectToScene(item->boundingRect());
}

QPointF mindMapDragCentre(const TreeGraphicsItem *item)
{
    // The centre is taken in the item's local coordinates first and then mapped.
    // siblingDropGoesBefore() compares two such points to choose the side of a drop.
    return item->mapToScene(item->boundingRect().center());
}

QString mindMapDragText(const TreeGraphicsItem *item)
{
    // A null item or one without a node gives an empty string, so the log lines can pass either
    // without a check of their own.
    return item && item->node() ? item->node()->text : QString();
}

// True when `prefix` is `path` itself or a leading part of it.
bool mindMapDragIsLeadingPart(const std::vector<int> &prefix, const std::vector<int> &path)
{
    // The size test has to come first: std::equal reads as many elements from path as prefix has,
    // and would run past the end of a shorter path. {0, 1} leads {0, 1, 2} but not {0, 2}, and an
    // empty prefix leads any path.
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// The gap between two ranges on one axis, each given by its start and end:
// from the end of the first to the start of the second when the first starts
// first, else the other way round.
double mindMapDragGap(double firstStart, double firstEnd, double secondStart, double secondEnd)
{
    // Ranges 0 to 10 and 15 to 20 give 5 in either order. Overlapping ranges give a negative
    // number, for example 6 - 10 = -4 for 0 to 10 and 6 to 20, so an overlap counts as nearer than
    // any real gap.
    return firstStart <= secondStart ? secondStart - firstEnd : firstStart - secondEnd;
}

} // namespace

bool MindMapView::isVerticalLayout() const
{
    return tidytree::TreeGraphicsScene::isVerticalLayout(m_scene->layoutType());
}

std::shared_ptr<OutlineHeading> MindMapView::headingOfItem(const TreeGraphicsItem *item) const
{
    // An artificial root carries no key: it stands for no heading, not for
    // the heading that happens to start the document.
    return item && item->node() ? headingOf(item->node()->data) : nullptr;
}

// Cuts 5/24 off the side where the topic starts, the left in a vertical layout and the top
// otherwise, and keeps the far edge in place. A topic 240 wide at x = 0 in a vertical layout gives
// a rectangle from 50 to 240.
QRectF MindMapView::draggedOverRect(TreeGraphicsItem *item) const
{
    const QRectF r = mindMapDragSceneRect(item);
    if (isVerticalLayout())
        return QRectF(r.x() + 5.0 / 24 * r.width(), r.y(), 19.0 / 24 * r.width(), r.height());
    return QRectF(r.x(), r.y() + 5.0 / 24 * r.height(), r.width(), 19.0 / 24 * r.height());
}

// Tells whether dragged may become a child of target. Dropping a topic on its present parent is
// allowed, because the parent's path is shorter than the dragged one.
bool MindMapView::canMoveInsideTarget(TreeGraphicsItem *dragged, TreeGraphicsItem *target) const
{
    if (!dragged || !target || target == dragged)
        return false;
    // A level-6 heading takes no children.
    const std::shared_ptr<OutlineHeading> heading = headingOfItem(target);
    // An artificial root has no heading, so it passes this test and can still take the topic.
    if (heading && heading->level() >= 6)
        return false;
    // Refuses a target inside the dragged topic's own branch: with dragged at {0, 1}, a target at
    // {0, 1, 2} would make the topic a descendant of itself.
    return !mindMapDragIsLeadingPart(m_scene->pathOfItem(dragged), m_scene->pathOfItem(target));
}

// Tells whether dragged may be placed next to target. Unlike canMoveInsideTarget() it has no level
// limit, since the topic becomes a neighbour and not a child.
bool MindMapView::canMoveBeforeOrAfterTarget(TreeGraphicsItem *dragged, TreeGraphicsItem *target) const
{
    if (!dragged || !target || target == dragged)
        return false;
    const std::vector<int> targetPath = m_scene->pathOfItem(target);
    // The path {0} is the root of the map, which has no siblings to be placed among.
    if (targetPath == std::vector<int>{0})
        return false;
    return !mindMapDragIsLeadingPart(m_scene->pathOfItem(dragged), targetPath);
}

// Runs while a topic is dragged and leaves its result as marks on the scene: the topic under the
// drag, the closest parent and the closest sibling. onMouseDroppedItem() reads those marks and
// does no search of its own, so what is marked here decides what the drop asks for.
void MindMapView::onMouseDraggingItem()
{
    // The popup was placed beside the hovered topic and does not follow it, so it would be left
    // behind at the old spot.
    m_editingPopup->hide();
    TreeGraphicsItem *dragged = m_scene->selectedItem();
    TreeGraphicsItem *central = m_scene->centralItem();
    if (!dragged || !central)
        return;
    const bool vertical = isVerticalLayout();
    const QRectF D = mindMapDragSceneRect(dragged);
    const MindMapDropTargetSearch::Result found = MindMapDropTargetSearch(*this).find(dragged);
    TreeGraphicsItem *over = found.over;
    TreeGraphicsItem *sibling = found.sibling;
    TreeGraphicsItem *parent = found.parent;
    const double G = found.parentGap;

    // A topic that may not take the dragged one is not marked, so the drop can still fall back on
    // the closest parent or sibling.
    m_scene->setDraggedOverItem(over && canMoveInsideTarget(dragged, over) ? over : nullptr);
    if (sibling && !parent) {
        m_scene->setDraggedClosestParentItem(nullptr);
        m_scene->setDraggedClosestSiblingItem(canMoveBeforeOrAfterTarget(dragged, sibling) ? sibling : nullptr);
    } else if (parent && !sibling) {
        m_scene->setDraggedClosestParentItem(canMoveInsideTarget(dragged, parent) ? parent : nullptr);
        m_scene->setDraggedClosestSiblingItem(nullptr);
    } else if (parent && sibling) {
        const QRectF s = mindMapDragSceneRect(sibling);
        // Siblings lie side by side in a vertical layout and one above another otherwise, so the
        // gap is measured along x in the first case and along y in the second.
        const double gapToSibling = vertical ? mindMapDragGap(D.x(), D.right(), s.x(), s.right())
                                             : mindMapDragGap(D.y(), D.bottom(), s.y(), s.bottom());
        QtLog::debug() << "MindMapView::onMouseDraggingItem - sibling=" << mindMapDragText(sibling)
                       << ", parent=" << mindMapDragText(parent) << ", gapToSibling=" << gapToSibling
                       << ", gapToParent=" << G;
        // The sibling is preferred when both candidates are the same item, when the dragged topic
        // touches it, or when it is strictly nearer. With equal gaps, say 12 and 12, the parent is
        // preferred.
        const bool siblingFirst = sibling == parent || dragged->collidesWithItem(sibling, Qt::IntersectsItemShape)
                                  || G > gapToSibling;
        const bool siblingAllowed = canMoveBeforeOrAfterTarget(dragged, sibling);
        const bool parentAllowed = canMoveInsideTarget(dragged, parent);
        TreeGraphicsItem *siblingMark = nullptr;
        TreeGraphicsItem *parentMark = nullptr;
        // The preferred candidate may be one the move rules refuse, in which case the other is
        // tried. At most one of the two marks ends up set, so the drop never has to choose between
        // them.
        if (siblingFirst) {
            if (siblingAllowed)
                siblingMark = sibling;
            else if (parentAllowed)
                parentMark = parent;
        } else {
            if (parentAllowed)
                parentMark = parent;
            else if (siblingAllowed)
                siblingMark = sibling;
        }
        m_scene->setDraggedClosestSiblingItem(siblingMark);
        m_scene->setDraggedClosestParentItem(parentMark);
    }
    // Has to come after the marks are set, as it reads them back from the scene. A topic directly
    // under the drag turns the flag off, even when a neighbour is marked too.
    dragged->setDroppableNearby(!m_scene->draggedOverItem()
                                && (m_scene->draggedClosestSiblingItem() || m_scene->draggedClosestParentItem()));
}

// Compares the centres along the axis in which siblings follow one another. In a vertical layout a
// source at x = 100 goes before a sibling at x = 150.
bool MindMapView::siblingDropGoesBefore(TreeGraphicsItem *source, TreeGraphicsItem *sibling) const
{
    const QPointF d = mindMapDragCentre(source);
    const QPointF c = mindMapDragCentre(sibling);
    switch (m_scene->layoutType()) {
    case tidytree::Downward:
    case tidytree::Upward:
        return c.x() > d.x();
    case tidytree::Leftward:
    case tidytree::Rightward:
        return c.y() > d.y();
    case tidytree::Standard:
        // With few branches the order simply runs downwards, so a source above the sibling goes
        // before it.
        if (m_rootChildCount < 4)
            return d.y() < c.y();
        // On the second half of the branches the order runs upwards.
        return (d.y() < c.y()) != (m_rootChildCount / 2 <= sibling->branchIndex());
    default:
        return true;
    }
}

// Turns the marks left by the drag into one deferred outline request. It also works out the path
// the topic will have after the move, so that the selection can follow it. A drop that leads to no
// request puts the topic back.
void MindMapView::onMouseDroppedItem()
{
    QtLog::debug() << "MindMapView::onMouseDroppedItem - start";
    TreeGraphicsItem *source = m_scene->selectedItem();
    if (!source)
        return;
    QtLog::debug() << "MindMapView::onMouseDroppedItem " << "- sourceItem=" << mindMapDragText(source);
    const std::vector<int> sourcePath = m_scene->pathOfItem(source);
    const std::shared_ptr<OutlineHeading> sourceHeading = headingOfItem(source);
    // The artificial root has no heading and so cannot be moved as a section. The check on the
    // path also protects the later uses of sourcePath.back().
    if (!sourceHeading || sourcePath.empty()) {
        putBackDraggedTopic();
        return;
    }

    bool requested = false;
    std::vector<int> expected;
    // A topic directly under the drag wins over the closest parent, and the closest sibling is
    // considered only when neither is set.
    TreeGraphicsItem *target = m_scene->draggedOverItem();
    if (!target)
        target = m_scene->draggedClosestParentItem();
    if (target) {
        QtLog::debug() << "MindMapView::onMouseDroppedItem " << "- targetParentItem=" << mindMapDragText(target);
        const std::vector<int> targetPath = m_scene->pathOfItem(target);
        const std::shared_ptr<OutlineHeading> targetHeading = headingOfItem(target);
        if (!targetHeading) {
            // The artificial root: the section goes after the last top-level
            // section (unless it is that section already).
            const bool artificialRoot = target->node() && target->node()->depth == 0;
            if (artificialRoot && m_outlineHeadings && !m_outlineHeadings->empty()
                && m_outlineHeadings->back() != sourceHeading) {
                const std::shared_ptr<OutlineHeading> last = m_outlineHeadings->back();
                // The request runs after this method has returned, so it holds its own shared
                // pointers to the headings. No expected path is set in this branch.
                sendDeferred([sourceHeading, last]() {
                    emit SignalBus::get()->outlineMovingSectionAfter(sourceHeading, last);
                });
                requested = true;
            }
        } else {
            const int children = target->node() ? target->node()->childrenCount : 0;
            expected = targetPath;
            if (sourceHeading->parent() == targetHeading) {
                // The topic is already among these children, so moving it to the end leaves the
                // count unchanged: with 3 children its new index is 2.
                expected.push_back(children - 1);
            } else {
                expected.push_back(children);
                // Taking the source out moves its later siblings up by one. With the source at {0,
                // 1} and a target at {0, 3} that has 2 children, the topic ends up at {0, 2, 2}.
                if (sourceHeading->parent() == targetHeading->parent() && !targetPath.empty()
                    && sourcePath.back() < targetPath.back())
                    expected[targetPath.size() - 1] -= 1;
            }
            sendDeferred([sourceHeading, targetHeading]() {
                emit SignalBus::get()->outlineMovingSectionInto(sourceHeading, targetHeading);
            });
            requested = true;
        }
    } else if (TreeGraphicsItem *sibling = m_scene->draggedClosestSiblingItem()) {
        QtLog::debug() << "MindMapView::onMouseDroppedItem - closestSiblingItem=" << mindMapDragText(sibling);
        const std::vector<int> siblingPath = m_scene->pathOfItem(sibling);
        const std::shared_ptr<OutlineHeading> siblingHeading = headingOfItem(sibling);
        if (!siblingHeading || siblingPath.empty()) {
            putBackDraggedTopic();
            return;
        }
        const bool before = siblingDropGoesBefore(source, sibling);
        expected = siblingPath;
        const size_t n = sourcePath.size();
        // The same shift, for a sibling that lies after the source under one parent or deeper
        // inside such a later branch. With the source at {0, 1}, a sibling at {0, 3, 0} will be at
        // {0, 2, 0} after the move.
        if (siblingPath.size() >= n && std::equal(sourcePath.begin(), sourcePath.end() - 1, siblingPath.begin())
            && siblingPath[n - 1] > sourcePath.back())
            expected[n - 1] -= 1;
        if (before) {
            sendDeferred([sourceHeading, siblingHeading]() {
                emit SignalBus::get()->outlineMovingSectionBefore(sourceHeading, siblingHeading);
            });
        } else {
            const int siblingLast = siblingPath.back();
            // Under one parent the old index decides. Dropping index 1 after index 3 gives 3,
            // since the removal closes the gap, while dropping index 3 after index 1 gives 2.
            // Under different parents the place is one past the sibling.
            if (sourceHeading->parent() == siblingHeading->parent())
                expected.back() = siblingLast <= sourcePath.back() ? siblingLast + 1 : siblingLast;
            else
                expected.back() = siblingLast + 1;
            sendDeferred([sourceHeading, siblingHeading]() {
                emit SignalBus::get()->outlineMovingSectionAfter(sourceHeading, siblingHeading);
            });
        }
        requested = true;
    }
    if (!requested)
        putBackDraggedTopic();
    // The deferred request has not run yet, so this path describes the tree as it will be after
    // the move. It is empty when the topic was put back, and the selection restored by
    // putBackDraggedTopic() then stays.
    if (!expected.empty()) {
        m_scene->setSelectedPath(expected);
        m_scene->restoreSelection();
        ensureCurrentItemVisible();
    }
    QtLog::debug() << "MindMapView::onMouseDroppedItem - finish";
}

void MindMapView::putBackDraggedTopic()
{
    // No request, so no new tree will come: the dropped topic goes back to
    // its place now instead of staying where the mouse left it.
    if (std::shared_ptr<tidytree::VisibleTree> tree = m_scene->visibleTree()) {
        // The selected path is read before the tree is set again and written back afterwards, so
        // the same topic is selected as before the drag.
        const std::vector<int> selected = m_scene->selectedPath();
        m_scene->setVisibleTree(tree);
        m_scene->setSelectedPath(selected);
        m_scene->restoreSelection();
    }
}
