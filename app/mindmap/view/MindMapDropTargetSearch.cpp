#include "app/mindmap/view/MindMapDropTargetSearch.h"

#include "app/mindmap/MindMapView.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/tree/VisibleTree.h"
#include "utils/QtLog.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

using tidytree::TreeGraphicsItem;

namespace {

QRectF dropSearchSceneRect(const TreeGraphicsItem *item)
{
    return item->mapRectToScene(item->boundingRect());
}

QString dropSearchText(const TreeGraphicsItem *item)
{
    return item && item->node() ? item->node()->text : QString();
}

// The gap between two ranges on one axis, each given by its start and end:
// from the end of the first to the start of the second when the first starts
// first, else the other way round.
double dropSearchGap(double firstStart, double firstEnd, double secondStart, double secondEnd)
{
    return firstStart <= secondStart ? secondStart - firstEnd : firstStart - secondEnd;
}

// The part of a lane between `from` and `to` along the x axis (`alongX`)
// or the y axis.
QRectF dropSearchBand(const QRectF &lane, double from, double to, bool alongX)
{
    const QRectF band = alongX ? QRectF(from, lane.y(), to - from, lane.height())
                               : QRectF(lane.x(), from, lane.width(), to - from);
    return lane.intersected(band);
}

// The first half width of a band: a few topics on each side.
double dropSearchFirstHalfWidth(const QRectF &dragged)
{
    return std::max(256.0, 4 * std::max(dragged.width(), dragged.height()));
}

} // namespace

MindMapDropTargetSearch::MindMapDropTargetSearch(const MindMapView &view)
    : m_view(view)
{
}

MindMapDropTargetSearch::Candidates MindMapDropTargetSearch::candidates(const QRectF &lane, const QRectF &window,
                                                                       TreeGraphicsItem *dragged) const
{
    Candidates found;
    if (lane.isEmpty() || window.isEmpty())
        return found;
    tidytree::TreeGraphicsScene *scene = m_view.treeScene();
    const bool whole = window == lane;
    // The whole lane as the reference asks for it: the items whose shape
    // meets it. A band: the items whose bounding rectangle meets it, each
    // tested against the lane only when it could change the answer.
    const QList<QGraphicsItem *> items = scene->items(
        window, whole ? Qt::IntersectsItemShape : Qt::IntersectsItemBoundingRect, Qt::DescendingOrder);
    found.items.reserve(items.size());
    for (QGraphicsItem *item : items) {
        auto *topic = dynamic_cast<TreeGraphicsItem *>(item);
        if (topic && topic != dragged)
            found.items << topic;
    }
    if (!whole)
        found.lanePath.addRect(lane);
    found.tested = !whole;
    return found;
}

bool MindMapDropTargetSearch::Candidates::inLane(TreeGraphicsItem *topic) const
{
    if (!tested)
        return true;
    // As the scene's index tests an item's shape against a rectangle.
    const QTransform transform = topic->sceneTransform();
    const QPainterPath local = transform.type() <= QTransform::TxTranslate
                                   ? lanePath.translated(-transform.dx(), -transform.dy())
                                   : transform.inverted().map(lanePath);
    return topic->collidesWithPath(local, Qt::IntersectsItemShape);
}

MindMapDropTargetSearch::Result MindMapDropTargetSearch::find(TreeGraphicsItem *dragged, Scope scope) const
{
    Result result;
    tidytree::TreeGraphicsScene *scene = m_view.treeScene();
    TreeGraphicsItem *central = scene->centralItem();
    if (!dragged || !central)
        return result;
    const bool vertical = tidytree::TreeGraphicsScene::isVerticalLayout(scene->layoutType());
    const QRectF D = dropSearchSceneRect(dragged);
    const QRectF C = dropSearchSceneRect(central);
    const QRectF S = scene->sceneRect();

    const QRectF siblingLane = vertical ? QRectF(S.x(), D.y(), S.width(), D.height())
                                        : QRectF(D.x(), S.y(), D.width(), S.height());
    const QRectF towardsRight(D.x(), D.y(), S.right() - D.x(), D.height());
    const QRectF towardsLeft(S.x(), D.y(), D.right() - S.x(), D.height());
    QRectF parentLane;
    switch (scene->layoutType()) {
    case tidytree::Standard:
        parentLane = D.x() < C.x() ? towardsRight : towardsLeft;
        break;
    case tidytree::Leftward:
        parentLane = towardsRight;
        break;
    case tidytree::Rightward:
        parentLane = towardsLeft;
        break;
    case tidytree::Downward:
        parentLane = QRectF(D.x(), S.y(), D.width(), D.bottom() - S.y());
        break;
    case tidytree::Upward:
        parentLane = QRectF(D.x(), D.y(), D.width(), S.bottom() - D.y());
        break;
    default:
        break;
    }

    const QPointF P = dragged->mapToScene(dragged->boundingRect().center());
    const QPointF dragCentre = D.center();
    const double N = (S.width() + S.height()) / 2;

    // The sibling lane runs along the cross axis; a band of it is centred on
    // the dragged topic. A topic outside the band is more than its half width
    // h away, so its score is below 6 N / (h + 1): a best score above 6 N / h
    // found inside is the whole lane's best.
    const bool siblingAlongX = vertical;
    const double siblingCentre = siblingAlongX ? dragCentre.x() : dragCentre.y();
    const double siblingLaneStart = siblingAlongX ? siblingLane.left() : siblingLane.top();
    const double siblingLaneEnd = siblingAlongX ? siblingLane.right() : siblingLane.bottom();
    double bestScore = 0;
    for (double h = dropSearchFirstHalfWidth(D);; h *= 2) {
        const bool whole = scope == Scope::WholeLanes
                           || (siblingCentre - h <= siblingLaneStart && siblingCentre + h >= siblingLaneEnd);
        const QRectF window =
            whole ? siblingLane : dropSearchBand(siblingLane, siblingCentre - h, siblingCentre + h, siblingAlongX);
        result.over = nullptr;
        result.sibling = nullptr;
        bestScore = 0;
        const Candidates found = candidates(siblingLane, window, dragged);
        for (TreeGraphicsItem *candidate : found.items) {
            if (m_view.draggedOverRect(candidate).contains(P)) {
                if (!found.inLane(candidate))
                    continue;
                QtLog::debug() << "MindMapView::onMouseDraggingItem - sibling candidate=" << dropSearchText(candidate);
                result.over = candidate;
                break;
            }
            const QRectF R = dropSearchSceneRect(candidate);
            const double overlap = vertical ? std::min(D.bottom(), R.bottom()) - std::max(D.y(), R.y())
                                            : std::min(D.right(), R.right()) - std::max(D.x(), R.x());
            const double m = vertical ? std::min(D.height(), R.height()) : std::min(D.width(), R.width());
            const double dc = vertical ? R.center().x() - dragCentre.x() : R.center().y() - dragCentre.y();
            double score = N / (std::abs(dc) + 1) * std::abs(overlap) / (m + 1);
            const int depth = candidate->node() ? candidate->node()->depth : 0;
            score *= 6 / (depth + 1);
            // Only a topic that would be the best so far needs to be in the
            // lane for sure.
            if ((!result.sibling || score > bestScore) && found.inLane(candidate)) {
                QtLog::debug() << "MindMapView::onMouseDraggingItem - sibling candidate=" << dropSearchText(candidate);
                result.sibling = candidate;
                bestScore = score;
            }
        }
        if (whole || (result.sibling && bestScore > 6 * N / h))
            break;
    }

    // The parent lane runs along the main axis from the dragged topic; a band
    // of it reaches h beyond the dragged topic's ends. A topic outside is
    // more than h away, so a smallest gap below h - 1 found inside is the
    // whole lane's smallest.
    const bool parentAlongX = !vertical;
    const double draggedStart = parentAlongX ? D.left() : D.top();
    const double draggedEnd = parentAlongX ? D.right() : D.bottom();
    const double parentLaneStart = parentAlongX ? parentLane.left() : parentLane.top();
    const double parentLaneEnd = parentAlongX ? parentLane.right() : parentLane.bottom();
    TreeGraphicsItem *overFromSiblings = result.over;
    for (double h = dropSearchFirstHalfWidth(D);; h *= 2) {
        const bool whole = scope == Scope::WholeLanes
                           || (draggedStart - h <= parentLaneStart && draggedEnd + h >= parentLaneEnd);
        const QRectF window =
            whole ? parentLane : dropSearchBand(parentLane, draggedStart - h, draggedEnd + h, parentAlongX);
        result.over = overFromSiblings;
        result.parent = nullptr;
        result.parentGap = 0;
        const Candidates found = candidates(parentLane, window, dragged);
        for (TreeGraphicsItem *candidate : found.items) {
            if (!result.over && m_view.draggedOverRect(candidate).contains(P)) {
                if (!found.inLane(candidate))
                    continue;
                QtLog::debug() << "MindMapView::onMouseDraggingItem - parent candidate=" << dropSearchText(candidate);
                result.over = candidate;
                break;
            }
            const QRectF R = dropSearchSceneRect(candidate);
            double gap = vertical ? dropSearchGap(D.y(), D.bottom(), R.y(), R.bottom())
                                  : dropSearchGap(D.x(), D.right(), R.x(), R.right());
            if (!result.sibling)
                gap += vertical ? std::abs(R.center().x() - dragCentre.x())
                                : std::abs(R.center().y() - dragCentre.y());
            if ((!result.parent || gap < result.parentGap) && found.inLane(candidate)) {
                QtLog::debug() << "MindMapView::onMouseDraggingItem - parent candidate=" << dropSearchText(candidate);
                result.parent = candidate;
                result.parentGap = gap;
            }
        }
        if (whole || (result.parent && result.parentGap < h - 1))
            break;
    }
    return result;
}
