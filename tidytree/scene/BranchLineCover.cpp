#include "tidytree/scene/BranchLineCover.h"
#include "tidytree/scene/CubicHalves.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace tidytree {

namespace {

// Crossings of a band's middle line kept; a band crossed more often is
// left as not covered by the shape.
constexpr int COVER_MAX_CROSSINGS = 16;
// A curve this close to its chord (in device pixels) counts as straight.
constexpr double COVER_FLAT = 0.1;

// One step of an outline in device coordinates: a straight line, or a
// curve known by the box of its control points (the curve lies in it).
struct CoverStep
{
    QPointF from;
    QPointF to;
    double left = 0;
    double right = 0;
    double top = 0;
    double bottom = 0;
    // How far a straight step's points may lie from its line (a flat
    // curve's).
    double reach = 0;
    // A straight step's change of x per row.
    double slope = 0;
    bool straight = true;
};

struct CoverBand
{
    int crossings = 0;
    std::array<double, COVER_MAX_CROSSINGS> crossX{};
    std::array<int, COVER_MAX_CROSSINGS> crossDir{};
    // The gap fully inside the shape; none when lo >= hi.
    double lo = 0;
    double hi = 0;
};

// The stretches of one band fully inside shapes painted: sorted, apart
// from each other.
using CoverRuns = std::vector<std::pair<double, double>>;

bool runsContain(const CoverRuns &runs, double from, double to)
{
    auto it = std::upper_bound(runs.begin(), runs.end(), std::make_pair(from, std::numeric_limits<double>::max()));
    if (it == runs.begin())
        return false;
    --it;
    return it->first <= from && to <= it->second;
}

void runsAdd(CoverRuns *runs, double from, double to)
{
    auto it = std::lower_bound(runs->begin(), runs->end(), std::make_pair(from, std::numeric_limits<double>::lowest()));
    if (it != runs->begin() && std::prev(it)->second >= from)
        --it;
    auto last = it;
    while (last != runs->end() && last->first <= to) {
        from = qMin(from, last->first);
        to = qMax(to, last->second);
        ++last;
    }
    it = runs->erase(it, last);
    runs->insert(it, std::make_pair(from, to));
}

// An affine transform's numbers, applied inline: the check maps every
// point of thousands of outlines.
struct CoverMap
{
    explicit CoverMap(const QTransform &t)
        : m11(t.m11())
        , m12(t.m12())
        , m21(t.m21())
        , m22(t.m22())
        , dx(t.dx())
        , dy(t.dy())
    {
    }
    QPointF map(const QPointF &p) const { return QPointF(m11 * p.x() + m21 * p.y() + dx, m12 * p.x() + m22 * p.y() + dy); }
    double m11, m12, m21, m22, dx, dy;
};

// The bands of one shape: where it may touch pixels and where it fully
// covers them.
class CoverShape
{
public:
    CoverShape(const QRect &area, int bandHeight)
        : m_area(area)
        , m_height(bandHeight)
        , m_bands(std::size_t((area.height() + bandHeight - 1) / bandHeight))
        , m_left(m_bands.size(), std::numeric_limits<double>::infinity())
        , m_right(m_bands.size(), -std::numeric_limits<double>::infinity())
    {
    }

    int bandCount() const { return int(m_bands.size()); }
    // The bands the last shape measured reaches into lie from first to last.
    int firstBand() const { return m_first; }
    int lastBand() const { return m_last; }
    const CoverBand &band(int b) const { return m_bands[std::size_t(b)]; }

    // Where the shape lies in each band.
    void measure(const QPointF *points, const unsigned char *types, int count, Qt::FillRule rule,
                 const CoverMap &toDevice)
    {
        for (int b = m_first; b <= m_last; ++b) {
            CoverBand &band = m_bands[std::size_t(b)];
            m_left[std::size_t(b)] = std::numeric_limits<double>::infinity();
            m_right[std::size_t(b)] = -std::numeric_limits<double>::infinity();
            band.crossings = 0;
            band.lo = band.hi = 0;
        }
        m_first = bandCount();
        m_last = -1;
        m_steps.clear();
        m_rule = rule;
        collectSteps(points, types, count, toDevice);
        for (const CoverStep &step : m_steps)
            addStep(step);
    }

    // Then, for a shape that covers others, where it is fully inside.
    void measureInside()
    {
        for (const CoverStep &step : m_steps)
            addCrossings(step);
        for (int b = m_first; b <= m_last; ++b)
            findGap(&m_bands[std::size_t(b)], m_rule);
        // A gap holds no step: its winding is then the same all over it,
        // the one found on the band's middle line.
        for (const CoverStep &step : m_steps)
            narrowGaps(step);
    }

    // Where in band b the shape lies, within the area (false: nowhere).
    bool extent(int b, double *from, double *to) const
    {
        const double left = m_left[std::size_t(b)];
        const double right = m_right[std::size_t(b)];
        if (left > right)
            return false;
        *from = qMax(double(m_area.left()), left);
        *to = qMin(double(m_area.right() + 1), right);
        return *from < *to;
    }

    // The stretch of band b the shape covers fully (false: none).
    bool inside(int b, double *from, double *to) const
    {
        const CoverBand &band = m_bands[std::size_t(b)];
        *from = band.lo;
        *to = band.hi;
        return band.lo < band.hi;
    }

private:
    void collectSteps(const QPointF *points, const unsigned char *types, int count, const CoverMap &toDevice)
    {
        QPointF start;
        QPointF last;
        bool begun = false;
        for (int i = 0; i < count; ++i) {
            const QPointF point = toDevice.map(points[i]);
            switch (types[i]) {
            case QPainterPath::MoveToElement:
                // A filled outline is closed.
                if (begun && last != start)
                    addStraight(last, start);
                start = last = point;
                begun = true;
                break;
            case QPainterPath::LineToElement:
                addStraight(last, point);
                last = point;
                break;
            case QPainterPath::CurveToElement:
                if (i + 2 < count) {
                    const QPointF c2 = toDevice.map(points[i + 1]);
                    const QPointF end = toDevice.map(points[i + 2]);
                    addCurve(last, point, c2, end, 0);
                    last = end;
                    i += 2;
                }
                break;
            default:
                break;
            }
        }
        if (begun && last != start)
            addStraight(last, start);
    }

    // A straight step, or a curve that keeps within reach of its chord:
    // all of it lies that close to the line from its start to its end.
    void addStraight(const QPointF &from, const QPointF &to, double reach = 0)
    {
        CoverStep step;
        step.from = from;
        step.to = to;
        step.reach = reach;
        if (from.y() != to.y())
            step.slope = (to.x() - from.x()) / (to.y() - from.y());
        step.left = qMin(from.x(), to.x()) - reach;
        step.right = qMax(from.x(), to.x()) + reach;
        step.top = qMin(from.y(), to.y()) - reach;
        step.bottom = qMax(from.y(), to.y()) + reach;
        m_steps.push_back(step);
    }

    // A curve lies within the hull of its control points: within the
    // farthest control point's distance of its chord. It is halved until
    // that is below COVER_FLAT where it can show; elsewhere its box is all
    // that counts.
    void addCurve(const QPointF &p0, const QPointF &p1, const QPointF &p2, const QPointF &p3, int splits)
    {
        const double left = qMin(qMin(p0.x(), p1.x()), qMin(p2.x(), p3.x()));
        const double right = qMax(qMax(p0.x(), p1.x()), qMax(p2.x(), p3.x()));
        const double top = qMin(qMin(p0.y(), p1.y()), qMin(p2.y(), p3.y()));
        const double bottom = qMax(qMax(p0.y(), p1.y()), qMax(p2.y(), p3.y()));
        const bool shows = right >= m_area.left() - 2 && left <= m_area.right() + 3 && bottom >= m_area.top() - 2
                           && top <= m_area.bottom() + 3;
        if (!shows || splits >= 24) {
            CoverStep step;
            step.from = p0;
            step.to = p3;
            step.straight = false;
            step.left = left;
            step.right = right;
            step.top = top;
            step.bottom = bottom;
            m_steps.push_back(step);
            return;
        }
        const double reach2 = qMax(distanceToSegment2(p1, p0, p3), distanceToSegment2(p2, p0, p3));
        if (reach2 <= COVER_FLAT * COVER_FLAT) {
            addStraight(p0, p3, std::sqrt(reach2));
            return;
        }
        const CubicHalves half(p0, p1, p2, p3);
        addCurve(p0, half.a, half.ab, half.middle, splits + 1);
        addCurve(half.middle, half.bc, half.c, p3, splits + 1);
    }

    // The square of p's distance to the segment from a to b.
    static double distanceToSegment2(const QPointF &p, const QPointF &a, const QPointF &b)
    {
        const QPointF ab = b - a;
        const double length2 = QPointF::dotProduct(ab, ab);
        double t = length2 > 0 ? QPointF::dotProduct(p - a, ab) / length2 : 0;
        t = qBound(0.0, t, 1.0);
        const QPointF d = p - (a + t * ab);
        return QPointF::dotProduct(d, d);
    }

    // Band b holds the device rows from bandTop(b) up to bandBottom(b); the
    // last one ends with the area.
    double bandTop(int b) const { return m_area.top() + double(b) * m_height; }
    double bandBottom(int b) const { return qMin(bandTop(b) + m_height, double(m_area.bottom() + 1)); }

    // The bands whose rows the step's box reaches into. A band's rows are
    // open at both ends: a step along the line between two bands (the top
    // of a box lying on it) touches the pixels of neither.
    bool bandsOf(const CoverStep &step, int *first, int *last) const
    {
        const double bottom = bandBottom(bandCount() - 1);
        if (step.bottom <= m_area.top() || step.top >= bottom)
            return false;
        const double top = qMax(step.top, double(m_area.top()));
        *first = qMax(0, int(std::floor((top - m_area.top()) / m_height)));
        *last = qMin(bandCount() - 1, int(std::ceil((step.bottom - m_area.top()) / m_height)) - 1);
        return *first <= *last;
    }

    // Where the step lies across band b.
    void spanIn(const CoverStep &step, int b, double *left, double *right) const
    {
        if (!step.straight || step.from.y() == step.to.y()) {
            *left = step.left;
            *right = step.right;
            return;
        }
        // The line's points within reach of the band, widened by the reach.
        const double top = qMax(bandTop(b) - step.reach, qMin(step.from.y(), step.to.y()));
        const double bottom = qMin(bandBottom(b) + step.reach, qMax(step.from.y(), step.to.y()));
        const double x1 = step.from.x() + (top - step.from.y()) * step.slope;
        const double x2 = step.from.x() + (bottom - step.from.y()) * step.slope;
        *left = qMax(step.left, qMin(x1, x2) - step.reach);
        *right = qMin(step.right, qMax(x1, x2) + step.reach);
    }

    void addStep(const CoverStep &step)
    {
        int first = 0;
        int last = 0;
        if (!bandsOf(step, &first, &last))
            return;
        m_first = qMin(m_first, first);
        m_last = qMax(m_last, last);
        if (!step.straight || step.from.y() == step.to.y()) {
            for (int b = first; b <= last; ++b) {
                m_left[std::size_t(b)] = qMin(m_left[std::size_t(b)], step.left);
                m_right[std::size_t(b)] = qMax(m_right[std::size_t(b)], step.right);
            }
            return;
        }
        // As spanIn() for each band in turn. In the bands that the line
        // crosses whole, reach included, and that are of full height, its
        // x at the band's top is all that changes from band to band.
        const double y1 = qMin(step.from.y(), step.to.y());
        const double y2 = qMax(step.from.y(), step.to.y());
        const double top = m_area.top();
        const double areaBottom = double(m_area.bottom() + 1);
        const double reach = step.reach;
        const double slope = step.slope;
        const double height = m_height;
        const int wholeFirst = qMax(first, int(std::ceil((y1 + reach - top) / height)));
        const int wholeLast = qMin(last, int(std::floor((qMin(y2 - reach, areaBottom) - top - height) / height)));
        for (int b = first; b <= last; ++b) {
            if (b == wholeFirst && wholeFirst <= wholeLast) {
                // x at the top of band b, less the reach.
                const double x0 = step.from.x() + (top - reach - step.from.y()) * slope;
                const double across = (height + 2 * reach) * slope;
                const double toLeft = (slope >= 0 ? 0.0 : across) - reach;
                const double toRight = (slope >= 0 ? across : 0.0) + reach;
                double *lefts = m_left.data();
                double *rights = m_right.data();
                for (; b <= wholeLast; ++b) {
                    const double x = x0 + (double(b) * height) * slope;
                    lefts[b] = qMin(lefts[b], x + toLeft);
                    rights[b] = qMax(rights[b], x + toRight);
                }
                if (b > last)
                    break;
            }
            double left = 0;
            double right = 0;
            spanIn(step, b, &left, &right);
            m_left[std::size_t(b)] = qMin(m_left[std::size_t(b)], left);
            m_right[std::size_t(b)] = qMax(m_right[std::size_t(b)], right);
        }
    }

    void addCrossings(const CoverStep &step)
    {
        int first = 0;
        int last = 0;
        if (!bandsOf(step, &first, &last))
            return;
        const double y1 = qMin(step.from.y(), step.to.y());
        const double y2 = qMax(step.from.y(), step.to.y());
        const int dir = step.to.y() > step.from.y() ? 1 : -1;
        for (int b = first; b <= last; ++b) {
            // The step from its start to its end crosses the band's middle
            // line as often (counted with direction) as its chord does, seen
            // from any point outside its box.
            const double middle = (bandTop(b) + bandBottom(b)) / 2.0;
            if (y1 <= middle && middle < y2) {
                CoverBand &band = m_bands[std::size_t(b)];
                if (band.crossings < COVER_MAX_CROSSINGS) {
                    const double t = (middle - step.from.y()) / (step.to.y() - step.from.y());
                    band.crossX[std::size_t(band.crossings)] = step.from.x() + t * (step.to.x() - step.from.x());
                    band.crossDir[std::size_t(band.crossings)] = dir;
                }
                ++band.crossings;
            }
        }
    }

    // The widest stretch of the band's middle line inside the shape.
    void findGap(CoverBand *band, Qt::FillRule rule) const
    {
        band->lo = band->hi = 0;
        if (band->crossings < 2 || band->crossings > COVER_MAX_CROSSINGS)
            return;
        const int n = band->crossings;
        std::array<std::pair<double, int>, COVER_MAX_CROSSINGS> crossings;
        for (int i = 0; i < n; ++i)
            crossings[std::size_t(i)] = std::make_pair(band->crossX[std::size_t(i)], band->crossDir[std::size_t(i)]);
        std::sort(crossings.begin(), crossings.begin() + n);
        int winding = 0;
        double best = 0;
        for (int i = 0; i + 1 < n; ++i) {
            winding += crossings[std::size_t(i)].second;
            const bool inside = rule == Qt::WindingFill ? winding != 0 : (winding & 1) != 0;
            if (!inside)
                continue;
            const double lo = qMax(crossings[std::size_t(i)].first, double(m_area.left()) - 1);
            const double hi = qMin(crossings[std::size_t(i + 1)].first, double(m_area.right()) + 2);
            if (hi - lo > best) {
                best = hi - lo;
                band->lo = lo;
                band->hi = hi;
            }
        }
    }

    void narrowGaps(const CoverStep &step)
    {
        int first = 0;
        int last = 0;
        if (!bandsOf(step, &first, &last))
            return;
        for (int b = first; b <= last; ++b) {
            CoverBand &band = m_bands[std::size_t(b)];
            if (band.lo >= band.hi)
                continue;
            double left = 0;
            double right = 0;
            spanIn(step, b, &left, &right);
            if (right < band.lo || left > band.hi)
                continue;
            if ((left + right) / 2 < (band.lo + band.hi) / 2)
                band.lo = qMax(band.lo, right);
            else
                band.hi = qMin(band.hi, left);
        }
    }

    QRect m_area;
    int m_height;
    std::vector<CoverBand> m_bands;
    // Where the shape lies in each band: nowhere while left > right.
    std::vector<double> m_left;
    std::vector<double> m_right;
    int m_first = 0;
    int m_last = -1;
    std::vector<CoverStep> m_steps;
    Qt::FillRule m_rule = Qt::OddEvenFill;
};

} // namespace

void BranchLineCover::Store::clear()
{
    m_points.clear();
    m_types.clear();
    m_outlines.clear();
}

int BranchLineCover::Store::add(const QPainterPath &path)
{
    Outline outline;
    outline.first = int(m_points.size());
    outline.count = path.elementCount();
    outline.rule = path.fillRule();
    outline.box = path.controlPointRect();
    for (int i = 0; i < outline.count; ++i) {
        const QPainterPath::Element &element = path.elementAt(i);
        m_points.emplace_back(element.x, element.y);
        m_types.push_back((unsigned char)element.type);
    }
    m_outlines.push_back(outline);
    return int(m_outlines.size()) - 1;
}

void BranchLineCover::Store::truncate(int count)
{
    if (count >= size())
        return;
    const std::size_t points = std::size_t(m_outlines[std::size_t(count)].first);
    m_points.resize(points);
    m_types.resize(points);
    m_outlines.resize(std::size_t(count));
}

std::vector<bool> BranchLineCover::covered(const std::vector<Shape> &shapes, const QTransform &toDevice,
                                           const QRect &area, double slack, int bandHeight)
{
    Store store;
    std::vector<Use> uses;
    uses.reserve(shapes.size());
    for (const Shape &shape : shapes) {
        Use use;
        use.outline = store.add(shape.path);
        use.opaque = shape.opaque;
        use.coverOnly = shape.coverOnly;
        uses.push_back(use);
    }
    return covered(store, uses, toDevice, area, slack, bandHeight);
}

std::vector<bool> BranchLineCover::covered(const Store &store, const std::vector<Use> &uses,
                                           const QTransform &toDevice, const QRect &area, double slack,
                                           int bandHeight)
{
    std::vector<bool> result(uses.size(), false);
    if (uses.size() < 2 || area.isEmpty() || bandHeight < 1 || toDevice.type() == QTransform::TxProject)
        return result;
    const CoverMap map(toDevice);
    CoverShape shape(area, bandHeight);
    std::vector<CoverRuns> covers(std::size_t(shape.bandCount()));
    // From the last painted to the first: a shape is left out when what is
    // painted after it already covers it. Only shapes painted cover others:
    // what is left out cannot pile up slack on slack.
    for (std::size_t i = uses.size(); i-- > 0;) {
        const Store::Outline &outline = store.m_outlines[std::size_t(uses[i].outline)];
        shape.measure(store.m_points.data() + outline.first, store.m_types.data() + outline.first, outline.count,
                      outline.rule, map);
        bool hidden = !uses[i].coverOnly;
        for (int b = shape.firstBand(); b <= shape.lastBand() && hidden; ++b) {
            double from = 0;
            double to = 0;
            if (!shape.extent(b, &from, &to))
                continue;
            from += slack;
            to -= slack;
            if (from > to)
                from = to = (from + to) / 2;
            if (!runsContain(covers[std::size_t(b)], from, to))
                hidden = false;
        }
        result[i] = hidden;
        if (hidden || !uses[i].opaque)
            continue;
        shape.measureInside();
        for (int b = shape.firstBand(); b <= shape.lastBand(); ++b) {
            double from = 0;
            double to = 0;
            if (shape.inside(b, &from, &to))
                runsAdd(&covers[std::size_t(b)], from, to);
        }
    }
    return result;
}

} // namespace tidytree
