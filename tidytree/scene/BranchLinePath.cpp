#include "tidytree/scene/BranchLinePath.h"

#include "tidytree/theme/TreeItemTheme.h"

#include <QPointF>

#include <cmath>
#include <vector>

namespace tidytree {

namespace {

// Shapes are built along a main axis u (towards the child: x for the
// horizontal directions, y for the vertical ones) and a cross axis w.
struct BranchStep
{
    bool quad = false;
    double cu = 0, cw = 0; // control point of a quadratic step
    double u = 0, w = 0;   // end point
};

struct BranchSide
{
    double startU = 0, startW = 0;
    std::vector<BranchStep> steps;

    void lineTo(double u, double w) { steps.push_back(BranchStep{false, 0, 0, u, w}); }
    void quadTo(double cu, double cw, double u, double w) { steps.push_back(BranchStep{true, cu, cw, u, w}); }
};

struct BranchAxes
{
    bool vertical = false;
    QPointF point(double u, double w) const { return vertical ? QPointF(w, u) : QPointF(u, w); }
};

// The shape of a line from a topic other than the central one.
BranchSide branchOuterShape(int style, double s, double r, double u1, double w1, double u2, double w2)
{
    const double du = std::abs(u2 - u1);
    const double dw = std::abs(w2 - w1);
    const double mu = (u1 + u2) / 2;
    const double mw = (w1 + w2) / 2;
    const double v = w2 > w1 ? 1 : -1;
    BranchSide side;
    side.startU = u1;
    side.startW = w1;
    switch (style) {
    case TreeItemTheme::HalfCurveLine:
        side.lineTo(mu - s * du / 5, w1);
        side.quadTo(mu, w2, u2, w2);
        break;
    case TreeItemTheme::Polyline:
        side.lineTo(mu - s * du / 4, w1);
        side.lineTo(mu, mw);
        side.lineTo(mu + s * du / 4, w2);
        side.lineTo(u2, w2);
        break;
    case TreeItemTheme::StraightLine:
        side.lineTo(mu - s * du / 5, w1);
        side.lineTo(u2, w2);
        break;
    case TreeItemTheme::RoundedRightAngle:
        if (dw >= r) {
            side.lineTo(mu, w1);
            side.lineTo(mu, w2 - v * r);
            side.quadTo(mu, w2, mu + s * r, w2);
            side.lineTo(u2, w2);
            break;
        }
        Q_FALLTHROUGH();
    case TreeItemTheme::RightAngle:
        side.lineTo(mu, w1);
        side.lineTo(mu, w2);
        side.lineTo(u2, w2);
        break;
    default:
        side.quadTo(mu - s * du / 5, w1, mu, mw);
        side.quadTo(mu + s * du / 5, w2, u2, w2);
        break;
    }
    return side;
}

// The shape of a line from the central topic, its start moved by e along the
// main axis and everything at the child's level by a across it (both 0 for
// a line that does not taper).
BranchSide branchCentralShape(int style, double s, double r, double u1, double w1, double u2, double w2,
                              double e, double a)
{
    const double du = std::abs(u2 - u1);
    const double v = w2 > w1 ? 1 : -1;
    const double su = u1 + e;
    const double ew = w2 + a;
    BranchSide side;
    side.startU = su;
    side.startW = w1;
    switch (style) {
    case TreeItemTheme::Polyline:
        side.lineTo(su + s * du / 2, ew);
        side.lineTo(u2, ew);
        break;
    case TreeItemTheme::StraightLine:
        side.lineTo(u2, ew);
        break;
    case TreeItemTheme::RightAngle:
        side.lineTo(su, ew);
        side.lineTo(u2, ew);
        break;
    case TreeItemTheme::RoundedRightAngle:
        side.lineTo(su, ew - v * r);
        side.quadTo(su, ew, su + s * r, ew);
        side.lineTo(u2, ew);
        break;
    default: // CurveLine, HalfCurveLine and anything unknown
        side.quadTo(su + s * du / 4, ew, u2, ew);
        break;
    }
    return side;
}

void branchAppendSide(QPainterPath *path, const BranchAxes &axes, const BranchSide &side, bool move)
{
    if (move)
        path->moveTo(axes.point(side.startU, side.startW));
    for (const BranchStep &step : side.steps) {
        if (step.quad)
            path->quadTo(axes.point(step.cu, step.cw), axes.point(step.u, step.w));
        else
            path->lineTo(axes.point(step.u, step.w));
    }
}

// The side walked backwards from its end to its start; a quadratic step
// keeps its control point.
void branchAppendReversed(QPainterPath *path, const BranchAxes &axes, const BranchSide &side)
{
    for (std::size_t i = side.steps.size(); i-- > 0;) {
        const BranchStep &step = side.steps[i];
        const double toU = i > 0 ? side.steps[i - 1].u : side.startU;
        const double toW = i > 0 ? side.steps[i - 1].w : side.startW;
        if (step.quad)
            path->quadTo(axes.point(step.cu, step.cw), axes.point(toU, toW));
        else
            path->lineTo(axes.point(toU, toW));
    }
}

} // namespace

void BranchLinePath::append(QPainterPath *path, Direction direction, const Style &style, double x1, double y1,
                            double x2, double y2)
{
    BranchAxes axes;
    axes.vertical = direction == Upward || direction == Downward;
    const double s = (direction == Leftward || direction == Upward) ? -1 : 1;
    const double u1 = axes.vertical ? y1 : x1;
    const double w1 = axes.vertical ? x1 : y1;
    const double u2 = axes.vertical ? y2 : x2;
    const double w2 = axes.vertical ? x2 : y2;
    const double r = style.cornerRadius;

    if (!style.central) {
        branchAppendSide(path, axes, branchOuterShape(style.lineStyle, s, r, u1, w1, u2, w2), true);
        return;
    }
    if (!style.tapered) {
        branchAppendSide(path, axes, branchCentralShape(style.lineStyle, s, r, u1, w1, u2, w2, 0, 0), true);
        return;
    }

    const double t = style.taperStartWidth / 2;
    const double halfEnd = style.lineWidth / 2;
    const bool curve = style.lineStyle < TreeItemTheme::HalfCurveLine || style.lineStyle > TreeItemTheme::RoundedRightAngle;
    if (curve && style.taperStartWidth > std::abs(w2 - w1)) {
        // A child nearly in line with the start: a straight wedge.
        path->moveTo(axes.point(u1, w1 - t));
        path->lineTo(axes.point(u2, w2 - halfEnd));
        path->lineTo(axes.point(u2, w2 + halfEnd));
        path->lineTo(axes.point(u1, w1 + t));
        path->lineTo(axes.point(u1, w1 - t));
        return;
    }
    // e: the start's shift along the main axis, a: the end's across it, for
    // the first side; the second side takes both negated.
    double e = 0;
    double a = 0;
    const bool childAfter = w2 > w1; // below for horizontal lines, right of the start for vertical ones
    switch (direction) {
    case Rightward:
        e = -t;
        a = childAfter ? halfEnd : -halfEnd;
        break;
    case Leftward:
        e = -t;
        a = childAfter ? -halfEnd : halfEnd;
        break;
    case Upward:
        e = childAfter ? -t : t;
        a = -halfEnd;
        break;
    case Downward:
        e = -t;
        a = childAfter ? halfEnd : -halfEnd;
        break;
    }
    const BranchSide sideA = branchCentralShape(style.lineStyle, s, r, u1, w1, u2, w2, e, a);
    const BranchSide sideB = branchCentralShape(style.lineStyle, s, r, u1, w1, u2, w2, -e, -a);
    branchAppendSide(path, axes, sideA, true);
    path->lineTo(axes.point(u2, w2 - a));
    branchAppendReversed(path, axes, sideB);
    path->lineTo(axes.point(sideA.startU, sideA.startW));
}

} // namespace tidytree
