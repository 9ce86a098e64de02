/*
 * Turns zoom, drag mode and mini-map moves into calls on the view it is given. It keeps no state
 * of its own: the scale is read from the view's transform each time.
 */
#include "app/mindmap/panel/MindMapViewZoomAdapter.h"

#include "app/mindmap/MindMapView.h"
#include "tidytree/scene/TreeGraphicsScene.h"

#include <QScrollBar>

double MindMapViewZoomAdapter::currScale(const MindMapView *view)
{
    // The horizontal factor stands for both axes, as scaleBy scales them equally.
    return view->transform().m11();
}

void MindMapViewZoomAdapter::scaleBy(MindMapView *view, double factor)
{
    const double current = currScale(view);
    if ((factor < 1 && current == MIN_SCALE) || (factor > 1 && current == MAX_SCALE))
        return;
    // A step past a limit is shortened to end on it: at scale 2 with a limit of 3, factor 2
    // becomes 1.5.
    if (factor < 1 && current * factor < MIN_SCALE)
        factor = MIN_SCALE / current;
    else if (factor > 1 && current * factor > MAX_SCALE)
        factor = MAX_SCALE / current;
    view->scale(factor, factor);
}

void MindMapViewZoomAdapter::setZoom(MindMapView *view, int zoomPercent)
{
    // 150 percent at scale 0.5 gives factor 3.
    scaleBy(view, (zoomPercent / 100.0) / currScale(view));
}

void MindMapViewZoomAdapter::setDragModeEnabled(MindMapView *view, bool enabled)
{
    view->setDragMode(enabled ? QGraphicsView::ScrollHandDrag : QGraphicsView::NoDrag);
    // The scene needs the mode too.
    view->treeScene()->setDragModeEnabled(enabled);
}

void MindMapViewZoomAdapter::onVisibleRectMoved(MindMapView *view, double hScrollRatio, double vScrollRatio)
{
    QScrollBar *horizontal = view->horizontalScrollBar();
    QScrollBar *vertical = view->verticalScrollBar();
    // Ratio 0.25 of maximum 800 gives 200.
    horizontal->setValue(static_cast<int>(horizontal->maximum() * hScrollRatio));
    vertical->setValue(static_cast<int>(vertical->maximum() * vScrollRatio));
}
