#pragma once

#include <QGraphicsView>
#include <QRegion>

#include <vector>

namespace tidytree {

// The view of a mind-map scene. Keeps Tab for the map: Tab and Shift+Tab ask
// the scene for a new child topic instead of moving the keyboard focus, and
// no key press ever leaves the view.
//
// A repaint of parts far apart (the strip a scroll brought into view and,
// at the other end of the view, the area under a widget laid over it) paints
// each part on its own: the scene's cost follows the area it is asked for,
// and the rectangle around both parts would be most of the view.
class TreeGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit TreeGraphicsView(QWidget *parent = nullptr);
    ~TreeGraphicsView() override;

    bool event(QEvent *event) override;

    // The parts of a region to paint one after another: groups of its
    // rectangles, each painted with the rectangle around it, joined while
    // painting them apart would spare little area. One part (the region)
    // when its rectangles lie close together.
    static std::vector<QRegion> separateParts(const QRegion &region);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tidytree
