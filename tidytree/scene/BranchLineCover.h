#pragma once

#include <QPainterPath>
#include <QRect>
#include <QTransform>

#include <vector>

namespace tidytree {

// Which of many filled shapes, painted one after another, can be left out
// because the shapes painted after them cover them. The lines from the
// central topic of a big map are thousands of filled outlines running side
// by side over the same pixels near the centre; filling one costs as much
// as it is long on the screen, whether it ends up seen or not, and most of
// them are painted over by the lines that follow, up to a sliver along
// their edges thinner than a pixel.
//
// A shape counts as covered only when all of it lies inside opaque shapes
// painted after it, give or take slack device pixels at its sides: leaving
// it out changes no pixel inside those shapes, only their antialiased
// edges by less than slack pixels' worth. Only the shapes painted cover
// others, so the slack never adds up. The work is done in bands of device
// rows: in each band a shape lies between the leftmost and the rightmost of
// its steps that reach into the band, and it fully covers the gap between
// two of its steps that lies inside it. A shape not fully known in a band
// (crossed too often there) covers nothing there. Stateless.
class BranchLineCover
{
public:
    struct Shape
    {
        QPainterPath path; // in the coordinates the transform maps to the device
        bool opaque = true; // filled with an opaque brush at full opacity
        bool coverOnly = false; // painted in any case (a topic over the lines)
    };

    // Outlines kept ready for the check: the points of all of them in one
    // array, one after another, read in turn at each paint instead of from
    // paths scattered over memory.
    class Store
    {
    public:
        void clear();
        // Adds the outline of path; its index.
        int add(const QPainterPath &path);
        // Keeps the first count outlines.
        void truncate(int count);
        int size() const { return int(m_outlines.size()); }
        // The box of outline i's points (its curves lie in it).
        const QRectF &box(int i) const { return m_outlines[std::size_t(i)].box; }

    private:
        friend class BranchLineCover;
        struct Outline
        {
            int first = 0; // its first point
            int count = 0;
            Qt::FillRule rule = Qt::OddEvenFill;
            QRectF box;
        };
        std::vector<QPointF> m_points;
        // What each point is: a QPainterPath::ElementType.
        std::vector<unsigned char> m_types;
        std::vector<Outline> m_outlines;
    };

    // One outline of a store as painted in this pass.
    struct Use
    {
        int outline = 0;
        bool opaque = true;
        bool coverOnly = false;
    };

    // For each shape, in painting order: true when it can be left out in
    // area (device pixels), the shapes being filled through toDevice.
    // Nothing is covered under a perspective transform.
    static std::vector<bool> covered(const std::vector<Shape> &shapes, const QTransform &toDevice,
                                     const QRect &area, double slack, int bandHeight);
    // The same for outlines of a store, painted in the order of uses.
    static std::vector<bool> covered(const Store &store, const std::vector<Use> &uses, const QTransform &toDevice,
                                     const QRect &area, double slack, int bandHeight);
};

} // namespace tidytree
