#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>

class MindMapView;

namespace tidytree {
class TreeGraphicsItem;
} // namespace tidytree

// Where a dragged topic of the map would land: the topic under its centre,
// the closest sibling (the best score in the sibling lane) and the closest
// parent (the smallest gap in the parent lane), in the view's drag rules.
//
// A lane runs across the whole scene, so a big map has thousands of topics
// in it. The search asks the scene's item index only for a band of the lane
// around the dragged topic, and widens the band until no topic outside it
// could change the answer: a topic outside the band is farther than the
// band's half width, which caps its sibling score and its parent gap. The
// answer is thus the one the whole lanes give, candidate order and ties
// included.
class MindMapDropTargetSearch
{
public:
    enum class Scope {
        Neighbourhood,
        // Every topic in the lanes, as a reference.
        WholeLanes
    };

    struct Result
    {
        tidytree::TreeGraphicsItem *over = nullptr;
        tidytree::TreeGraphicsItem *sibling = nullptr;
        tidytree::TreeGraphicsItem *parent = nullptr;
        // The parent's gap along the main axis (plus the cross distance when
        // there is no sibling).
        double parentGap = 0;
    };

    explicit MindMapDropTargetSearch(const MindMapView &view);

    Result find(tidytree::TreeGraphicsItem *dragged, Scope scope = Scope::Neighbourhood) const;

private:
    // The topics other than the dragged one in `window` (the lane, or a band
    // of it), in descending stacking order; a topic counts as a candidate
    // when its shape meets the lane (inLane()).
    struct Candidates
    {
        QList<tidytree::TreeGraphicsItem *> items;
        QPainterPath lanePath;
        bool tested = false;
        bool inLane(tidytree::TreeGraphicsItem *topic) const;
    };
    Candidates candidates(const QRectF &lane, const QRectF &window, tidytree::TreeGraphicsItem *dragged) const;

    const MindMapView &m_view;
};
