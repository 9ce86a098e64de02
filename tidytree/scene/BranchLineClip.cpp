#include "tidytree/scene/BranchLineClip.h"
#include "tidytree/scene/CubicHalves.h"

#include <QtGlobal>

namespace tidytree {

namespace {

// Pieces are halved at most this often: far finer than a pixel for any line
// a scene can hold.
constexpr int CLIP_MAX_SPLITS = 24;

QRectF clipBoxOf(std::initializer_list<QPointF> points)
{
    double left = points.begin()->x();
    double right = left;
    double top = points.begin()->y();
    double bottom = top;
    for (const QPointF &p : points) {
        left = qMin(left, p.x());
        right = qMax(right, p.x());
        top = qMin(top, p.y());
        bottom = qMax(bottom, p.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Closed intervals: a straight piece along an axis has a box without width
// or height and still meets the area.
bool clipMeets(const QRectF &box, const QRectF &area)
{
    return box.left() <= area.right() && box.right() >= area.left() && box.top() <= area.bottom()
           && box.bottom() >= area.top();
}

bool clipWithin(const QRectF &box, const QRectF &area)
{
    return box.left() >= area.left() && box.right() <= area.right() && box.top() >= area.top()
           && box.bottom() <= area.bottom();
}

// Builds the cut-down path piece by piece. A piece left out lies wholly on
// one side of the area (its control points' box misses it), so the way
// round it along the area's edge, from the nearest point of the area to
// its start to the nearest point to its end, stays on that side too: no
// point inside the area changes sides of the outline.
class ClipBuilder
{
public:
    ClipBuilder(const QRectF &area, double pieceSize, bool filled)
        : m_area(area)
        , m_pieceSize(pieceSize)
        , m_filled(filled)
    {
    }

    QPainterPath build(const QPainterPath &path)
    {
        m_out.setFillRule(path.fillRule());
        const int count = path.elementCount();
        QPointF start;
        QPointF last;
        bool begun = false;
        for (int i = 0; i < count; ++i) {
            const QPainterPath::Element &element = path.elementAt(i);
            switch (element.type) {
            case QPainterPath::MoveToElement:
                if (begun)
                    endSubpath(start, last);
                start = last = QPointF(element);
                begun = true;
                break;
            case QPainterPath::LineToElement:
                line(last, element, 0);
                last = element;
                break;
            case QPainterPath::CurveToElement:
                if (i + 2 < count) {
                    const QPointF end = path.elementAt(i + 2);
                    cubic(last, element, path.elementAt(i + 1), end, 0);
                    last = end;
                    i += 2;
                }
                break;
            default:
                break;
            }
        }
        if (begun)
            endSubpath(start, last);
        if (m_kept)
            return m_out;
        // Nothing of the line comes near the area. A filled outline left
        // running round its edge still covers the whole area when the area
        // lies inside the outline.
        if (m_filled && m_out.contains(m_area.center()))
            return m_out;
        return QPainterPath();
    }

private:
    void endSubpath(const QPointF &start, const QPointF &last)
    {
        // An outline is closed when filled: its closing step is cut like
        // any other.
        if (m_filled && last != start)
            line(last, start, 0);
        m_open = false;
    }

    QPointF nearestInArea(const QPointF &p) const
    {
        return QPointF(qBound(m_area.left(), p.x(), m_area.right()), qBound(m_area.top(), p.y(), m_area.bottom()));
    }

    void keepFrom(const QPointF &start)
    {
        if (!m_open) {
            m_out.moveTo(start);
            m_open = true;
        } else if (m_current != start) {
            if (m_filled)
                m_out.lineTo(start);
            else
                m_out.moveTo(start);
        }
        m_current = start;
        m_kept = true;
    }

    void leaveOut(const QPointF &start, const QPointF &end)
    {
        if (!m_filled) {
            // The next piece kept starts a run of its own.
            m_open = false;
            return;
        }
        const QPointF from = nearestInArea(start);
        const QPointF to = nearestInArea(end);
        if (!m_open) {
            m_out.moveTo(from);
            m_open = true;
        } else if (m_current != from) {
            m_out.lineTo(from);
        }
        if (to != from)
            m_out.lineTo(to);
        m_current = to;
    }

    // A piece is split down to the piece size wherever it lies, not only
    // where it crosses the area's edge: a line is then cut into the same
    // pieces whatever area is painted, and a strip painted after a scroll
    // matches the picture beside it.
    bool keepWhole(const QRectF &box, int splits) const
    {
        return splits >= CLIP_MAX_SPLITS || qMax(box.width(), box.height()) <= m_pieceSize;
    }

    void line(const QPointF &p0, const QPointF &p1, int splits)
    {
        const QRectF box = clipBoxOf({p0, p1});
        if (!clipMeets(box, m_area)) {
            leaveOut(p0, p1);
        } else if (keepWhole(box, splits)) {
            keepFrom(p0);
            m_out.lineTo(p1);
            m_current = p1;
        } else {
            const QPointF middle = (p0 + p1) / 2;
            line(p0, middle, splits + 1);
            line(middle, p1, splits + 1);
        }
    }

    void cubic(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3, int splits)
    {
        const QRectF box = clipBoxOf({p0, p1, p2, p3});
        if (!clipMeets(box, m_area)) {
            leaveOut(p0, p3);
        } else if (keepWhole(box, splits)) {
            keepFrom(p0);
            m_out.cubicTo(p1, p2, p3);
            m_current = p3;
        } else {
            const CubicHalves half(p0, p1, p2, p3);
            cubic(p0, half.a, half.ab, half.middle, splits + 1);
            cubic(half.middle, half.bc, half.c, p3, splits + 1);
        }
    }

    QRectF m_area;
    double m_pieceSize;
    bool m_filled;
    QPainterPath m_out;
    bool m_open = false;
    bool m_kept = false;
    QPointF m_current;
};

QPainterPath clipPath(const QPainterPath &path, const QRectF &area, double pieceSize, bool filled)
{
    const QRectF bounds = path.controlPointRect();
    if (clipWithin(bounds, area) && qMax(bounds.width(), bounds.height()) <= pieceSize)
        return path;
    if (!clipMeets(bounds, area))
        return QPainterPath();
    return ClipBuilder(area, pieceSize, filled).build(path);
}

} // namespace

QPainterPath BranchLineClip::strokedPart(const QPainterPath &path, const QRectF &area, double pieceSize)
{
    return clipPath(path, area, pieceSize, false);
}

QPainterPath BranchLineClip::filledPart(const QPainterPath &path, const QRectF &area, double pieceSize)
{
    return clipPath(path, area, pieceSize, true);
}

} // namespace tidytree
