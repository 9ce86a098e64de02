#pragma once

class MindMapView;

// The zoom, scrolling and drag-mode calls the panel makes on the map view,
// in one place: each forwards to the view's call of the same name once the
// view has it (currScale, setZoom, scaleBy, setDragModeEnabled,
// onVisibleRectMoved).
namespace MindMapViewZoomAdapter {

const double MIN_SCALE = 0.125;
const double MAX_SCALE = 4.5;

double currScale(const MindMapView *view);
// Makes the scale percent / 100, within the bounds.
void setZoom(MindMapView *view, int zoomPercent);
// Multiplies the scale within the bounds.
void scaleBy(MindMapView *view, double factor);
void setDragModeEnabled(MindMapView *view, bool enabled);
// Scrolls to the fractions 0..1 of the scroll ranges.
void onVisibleRectMoved(MindMapView *view, double hScrollRatio, double vScrollRatio);

} // namespace MindMapViewZoomAdapter
