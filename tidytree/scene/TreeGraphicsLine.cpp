#include "tidytree/scene/TreeGraphicsLine.h"

#include "tidytree/scene/BranchLineClip.h"
#include "tidytree/scene/BranchLineComposition.h"
#include "tidytree/scene/BranchLinePath.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace tidytree {

TreeGraphicsLine::TreeGraphicsLine(TreeGraphicsItem *parentItem, TreeGraphicsItem *childItem, bool dragging,
                                   QGraphicsItem *parent)
    : QGraphicsPathItem(parent)
    , m_parentItem(parentItem)
    , m_childItem(childItem)
    , m_dragging(dragging)
    , m_cornerRadius(3.0)
{
    // The painted area reaches paint(): a long line paints only its part
    // near it.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

TreeGraphicsLine::~TreeGraphicsLine() = default;

void TreeGraphicsLine::updatePosition()
{
    // A new path repaints the line where it was and where it is; a line
    // whose topics did not move keeps its path and is not painted again
    // (a layout pass after an edit moves few of a big map's lines).
    calculatePath();
}

bool TreeGraphicsLine::contains(const QPointF &) const
{
    return false;
}

bool TreeGraphicsLine::collidesWithPath(const QPainterPath &, Qt::ItemSelectionMode) const
{
    return false;
}

TreeCanvasTheme TreeGraphicsLine::canvasTheme() const
{
    if (auto *treeScene = qobject_cast<TreeGraphicsScene *>(scene()))
        return treeScene->theme();
    return TreeCanvasTheme();
}

QColor TreeGraphicsLine::paintColor() const
{
    QColor color = m_parentItem ? m_parentItem->branchColor() : QColor();
    if (!color.isValid() && m_childItem)
        color = m_childItem->branchColor();
    return color;
}

void TreeGraphicsLine::calculatePath()
{
    auto *treeScene = qobject_cast<TreeGraphicsScene *>(scene());
    if (!treeScene || !m_parentItem || !m_childItem)
        return;
    const std::shared_ptr<VisibleTree> parentNode = m_parentItem->node();
    const std::shared_ptr<VisibleTree> childNode = m_childItem->node();
    if (!parentNode || !childNode)
        return;
    const TreeCanvasTheme &theme = treeScene->themeRef();
    const TreeItemTheme &parentTheme = m_parentItem->itemThemeRef();
    const TreeItemTheme &childTheme = m_childItem->itemThemeRef();
    const LayoutType layout = treeScene->layoutType();
    const double sp = theme.selectionPadding;
    const int style = parentTheme.lineStyle;

    const double px = m_parentItem->pos().x() - treeScene->nodePaddingLeft(parentNode->depth);
    const double py = m_parentItem->pos().y() - treeScene->nodePaddingTop(parentNode->depth);
    const double pw = parentNode->width;
    const double ph = parentNode->height;
    const double cx = m_childItem->pos().x() - treeScene->nodePaddingLeft(childNode->depth);
    const double cy = m_childItem->pos().y() - treeScene->nodePaddingTop(childNode->depth);
    const double cw = childNode->width;
    const double ch = childNode->height;

    bool colliding = false;
    if (m_childItem->dragging() && m_childItem->droppableNearby()) {
        TreeGraphicsItem *sibling = treeScene->draggedClosestSiblingItem();
        colliding = sibling && sibling != m_childItem
            && m_childItem->collidesWithItem(sibling, Qt::IntersectsItemShape);
    }

    QPainterPath path;
    const double parentCentreX = px + pw / 2;
    const double parentCentreY = py + ph / 2;
    const double childCentreX = cx + cw / 2;
    const double childCentreY = cy + ch / 2;
    if (layout == Downward || layout == Upward) {
        if (py > cy) {
            const double y1 = parentNode->depth > 0 ? py + sp : parentCentreY;
            build(&path, Direction::Upward, style, parentCentreX, y1, childCentreX, cy + ch - sp);
        } else {
            const double y1 = parentNode->depth > 0 ? py + ph - sp : parentCentreY;
            build(&path, Direction::Downward, style, parentCentreX, y1, childCentreX, cy + sp);
        }
    } else {
        const bool left = px > cx;
        double x1 = 0;
        double y1 = 0;
        if (parentNode->depth > 0) {
            x1 = left ? px + sp : px + pw - sp;
            y1 = parentTheme.underlineWidth > 0 ? py + ph - sp : parentCentreY;
        } else {
            y1 = parentCentreY;
            const double base = left ? px + sp + parentTheme.paddingLeft : px + pw - sp - parentTheme.paddingLeft;
            const double d = std::abs(childCentreY - parentCentreY);
            if (d < 2 * ch) {
                x1 = base;
            } else {
                // Lines to children far above or below fan out: one step of 12
                // towards the centre per band of one child height.
                const int n = int(std::trunc((pw / 2) / 12));
                int band = 0;
                for (int i = 1; i <= n; ++i) {
                    if ((i + 1) * ch < d && d <= (i + 2) * ch) {
                        band = i;
                        break;
                    }
                }
                if (band > 0)
                    x1 = left ? qMin(base + 12.0 * band, parentCentreX) : qMax(base - 12.0 * band, parentCentreX);
                else
                    x1 = parentCentreX;
            }
        }
        const double x2 = left ? cx + cw - sp : cx + sp;
        const double y2 = (childTheme.underlineWidth > 0 && !colliding) ? cy + ch - sp : childCentreY;
        build(&path, left ? Direction::Leftward : Direction::Rightward, style, x1, y1, x2, y2);
    }
    setPath(path);
    // The stroke is as wide as the theme's line: the item's bounds must hold it.
    const double penWidth = std::trunc(parentTheme.lineWidth);
    if (pen().widthF() != penWidth)
        setPen(QPen(Qt::black, penWidth));
}

void TreeGraphicsLine::build(QPainterPath *path, Direction direction, int style, double x1, double y1, double x2,
                             double y2)
{
    BranchLinePath::Style lineStyle;
    lineStyle.lineStyle = style;
    lineStyle.cornerRadius = m_cornerRadius;
    if (m_parentItem && m_parentItem->node() && m_parentItem->node()->depth == 0) {
        lineStyle.central = true;
        const TreeCanvasTheme &theme = m_parentItem->canvasThemeRef();
        lineStyle.tapered = theme.taperedLine;
        lineStyle.taperStartWidth = theme.taperStartWidth;
        lineStyle.lineWidth = m_parentItem->itemThemeRef().lineWidth;
    }
    static const BranchLinePath::Direction directions[] = {BranchLinePath::Leftward, BranchLinePath::Rightward,
                                                           BranchLinePath::Upward, BranchLinePath::Downward};
    BranchLinePath::append(path, directions[int(direction)], lineStyle, x1, y1, x2, y2);
}

#define QY_BRANCH_BUILDER(name, direction, style)                                                        \
    void TreeGraphicsLine::name(QPainterPath *path, double x1, double y1, double x2, double y2)         \
    {                                                                                                  \
        build(path, Direction::direction, TreeItemTheme::style, x1, y1, x2, y2);                       \
    }

QY_BRANCH_BUILDER(leftwardCurveLine, Leftward, CurveLine)
QY_BRANCH_BUILDER(leftwardHalfCurveLine, Leftward, HalfCurveLine)
QY_BRANCH_BUILDER(leftwardPolyline, Leftward, Polyline)
QY_BRANCH_BUILDER(leftwardStraightLine, Leftward, StraightLine)
QY_BRANCH_BUILDER(leftwardRightAngle, Leftward, RightAngle)
QY_BRANCH_BUILDER(leftwardRoundedRightAngle, Leftward, RoundedRightAngle)
QY_BRANCH_BUILDER(rightwardCurveLine, Rightward, CurveLine)
QY_BRANCH_BUILDER(rightwardHalfCurveLine, Rightward, HalfCurveLine)
QY_BRANCH_BUILDER(rightwardPolyline, Rightward, Polyline)
QY_BRANCH_BUILDER(rightwardStraightLine, Rightward, StraightLine)
QY_BRANCH_BUILDER(rightwardRightAngle, Rightward, RightAngle)
QY_BRANCH_BUILDER(rightwardRoundedRightAngle, Rightward, RoundedRightAngle)
QY_BRANCH_BUILDER(upwardCurveLine, Upward, CurveLine)
QY_BRANCH_BUILDER(upwardHalfCurveLine, Upward, HalfCurveLine)
QY_BRANCH_BUILDER(upwardPolyline, Upward, Polyline)
QY_BRANCH_BUILDER(upwardStraightLine, Upward, StraightLine)
QY_BRANCH_BUILDER(upwardRightAngle, Upward, RightAngle)
QY_BRANCH_BUILDER(upwardRoundedRightAngle, Upward, RoundedRightAngle)
QY_BRANCH_BUILDER(downwardCurveLine, Downward, CurveLine)
QY_BRANCH_BUILDER(downwardHalfCurveLine, Downward, HalfCurveLine)
QY_BRANCH_BUILDER(downwardPolyline, Downward, Polyline)
QY_BRANCH_BUILDER(downwardStraightLine, Downward, StraightLine)
QY_BRANCH_BUILDER(downwardRightAngle, Downward, RightAngle)
QY_BRANCH_BUILDER(downwardRoundedRightAngle, Downward, RoundedRightAngle)

#undef QY_BRANCH_BUILDER

void TreeGraphicsLine::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    auto *treeScene = qobject_cast<TreeGraphicsScene *>(scene());
    if (!treeScene || !m_parentItem || !m_childItem) {
        QGraphicsPathItem::paint(painter, option, widget);
        return;
    }
    const TreeItemTheme &parentTheme = m_parentItem->itemThemeRef();
    const double penWidth = std::trunc(parentTheme.lineWidth);
    const std::shared_ptr<VisibleTree> parentNode = m_parentItem->node();
    const bool filled = m_parentItem->canvasThemeRef().taperedLine && parentNode && parentNode->depth == 0;
    const double scale = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    // Zoomed far out on the screen the line is sketched: painted without
    // antialiasing. A picture made of the scene (no widget) is always
    // painted whole.
    const bool sketched = widget && scale < SKETCHED_SCALE;
    // A line from the central topic that the lines painted after it cover
    // is left out: it would not show (sketched, but for a pixel here and
    // there along the edges of the lines over it, where it peeked out by
    // less than half a pixel).
    if (filled && treeScene->branchLineCovered(this, painter))
        return;
    QPainterPath shown = path();
    if (option && !option->exposedRect.isNull()) {
        // Only the part of the line near the painted area, grown by the
        // line's width and a few pixels so that no cut end shows; nothing
        // at all when the line does not come near it.
        const double pixel = scale > 0 ? 1.0 / scale : 1.0;
        const double margin = (filled ? 0.0 : penWidth) + 4 * pixel;
        const QRectF area = option->exposedRect.adjusted(-margin, -margin, margin, margin);
        shown = filled ? BranchLineClip::filledPart(shown, area, 64 * pixel)
                       : BranchLineClip::strokedPart(shown, area, 64 * pixel);
        if (shown.isEmpty())
            return;
    }
    painter->setRenderHint(QPainter::Antialiasing, !sketched);
    QColor color = paintColor();
    // A sketched line thinner than a pixel or so on the screen is drawn one
    // pixel wide, at no cost of outlining its stroke, and as much lighter
    // as it is thinner, as antialiasing would show it.
    const double shownWidth = penWidth * scale;
    const bool hairline = sketched && !filled && shownWidth < 1.5;
    if (hairline && shownWidth < 1.0)
        color.setAlphaF(color.alphaF() * qMax(shownWidth, 0.25));
    const QPainter::CompositionMode mode = painter->compositionMode();
    const QPainter::CompositionMode lineMode = BranchLineComposition::of(color, painter);
    if (lineMode != mode)
        painter->setCompositionMode(lineMode);
    if (filled) {
        painter->fillPath(shown, QBrush(color));
    } else if (hairline) {
        painter->strokePath(shown, QPen(QBrush(color), 0));
    } else {
        const QPen pen(QBrush(color), penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter->strokePath(shown, pen);
    }
    if (lineMode != mode)
        painter->setCompositionMode(mode);
}

} // namespace tidytree
