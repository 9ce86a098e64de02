#pragma once

#include "tidytree/theme/TreeCanvasTheme.h"

#include <QGraphicsPathItem>

namespace tidytree {

class TreeGraphicsItem;

// The branch line from a parent topic to one child topic. Its path, in scene
// coordinates, is rebuilt from the two topics' current boxes on every
// updatePosition(): shaped by the layout, the side the child lies on, the
// line style of the parent's level, the underlines of both levels and, for
// lines leaving the central topic, the canvas's tapering.
class TreeGraphicsLine : public QGraphicsPathItem
{
public:
    TreeGraphicsLine(TreeGraphicsItem *parentItem, TreeGraphicsItem *childItem, bool dragging,
                     QGraphicsItem *parent = nullptr);
    ~TreeGraphicsLine() override;

    TreeGraphicsItem *parentItem() const { return m_parentItem; }
    void setParentItem(TreeGraphicsItem *item) { m_parentItem = item; }
    TreeGraphicsItem *childItem() const { return m_childItem; }
    bool isDragging() const { return m_dragging; }
    double cornerRadius() const { return m_cornerRadius; }

    void updatePosition();
    void calculatePath();

    // The colour the line is painted in: its parent's branch colour, else
    // its child's.
    QColor paintColor() const;

    // The scene's canvas theme; a default theme outside a mind-map scene.
    TreeCanvasTheme canvasTheme() const;

    void leftwardCurveLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void leftwardHalfCurveLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void leftwardPolyline(QPainterPath *path, double x1, double y1, double x2, double y2);
    void leftwardStraightLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void leftwardRightAngle(QPainterPath *path, double x1, double y1, double x2, double y2);
    void leftwardRoundedRightAngle(QPainterPath *path, double x1, double y1, double x2, double y2);
    void rightwardCurveLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void rightwardHalfCurveLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void rightwardPolyline(QPainterPath *path, double x1, double y1, double x2, double y2);
    void rightwardStraightLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void rightwardRightAngle(QPainterPath *path, double x1, double y1, double x2, double y2);
    void rightwardRoundedRightAngle(QPainterPath *path, double x1, double y1, double x2, double y2);
    void upwardCurveLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void upwardHalfCurveLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void upwardPolyline(QPainterPath *path, double x1, double y1, double x2, double y2);
    void upwardStraightLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void upwardRightAngle(QPainterPath *path, double x1, double y1, double x2, double y2);
    void upwardRoundedRightAngle(QPainterPath *path, double x1, double y1, double x2, double y2);
    void downwardCurveLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void downwardHalfCurveLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void downwardPolyline(QPainterPath *path, double x1, double y1, double x2, double y2);
    void downwardStraightLine(QPainterPath *path, double x1, double y1, double x2, double y2);
    void downwardRightAngle(QPainterPath *path, double x1, double y1, double x2, double y2);
    void downwardRoundedRightAngle(QPainterPath *path, double x1, double y1, double x2, double y2);

    // The number of the scene's paint pass that leaves the line out, the
    // lines painted after it covering it.
    quint64 leftOutOf() const { return m_leftOutOf; }
    void setLeftOutOf(quint64 pass) { m_leftOutOf = pass; }

    // Below this scale of the painter the line is sketched.
    static constexpr double SKETCHED_SCALE = 0.4;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // A line takes no mouse input and is never what lies under the mouse:
    // no point or area hits it. The lines from the central topic of a big
    // map all run through the same place; testing each line's outline at
    // every mouse move there (the view repeats the last one after each
    // scroll and zoom) would cost more than painting the view.
    bool contains(const QPointF &point) const override;
    bool collidesWithPath(const QPainterPath &path, Qt::ItemSelectionMode mode) const override;

private:
    enum class Direction { Leftward, Rightward, Upward, Downward };
    void build(QPainterPath *path, Direction direction, int style, double x1, double y1, double x2, double y2);

    TreeGraphicsItem *m_parentItem = nullptr;
    TreeGraphicsItem *m_childItem = nullptr;
    bool m_dragging = false;
    double m_cornerRadius = 3.0;
    quint64 m_leftOutOf = 0;
};

} // namespace tidytree
