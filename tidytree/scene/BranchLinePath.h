#pragma once

#include <QPainterPath>

namespace tidytree {

// The geometry of one branch line from a start point (x1, y1) to an end point
// (x2, y2): one shape per direction and line style, a plainer one when the
// line leaves the central topic, and a closed, filled outline when that line
// tapers. The vertical directions are the horizontal shapes with the axes
// exchanged. Stateless.
class BranchLinePath
{
public:
    enum Direction { Leftward, Rightward, Upward, Downward };

    struct Style
    {
        int lineStyle = 0;          // TreeItemTheme::LineStyle; unknown values draw curves
        bool central = false;       // the line leaves the central topic
        bool tapered = false;       // ... and tapers (only with central)
        double taperStartWidth = 0; // full width at the central topic
        double lineWidth = 0;       // full width at the child, when tapered
        double cornerRadius = 3.0;
    };

    // Appends the line's steps to path.
    static void append(QPainterPath *path, Direction direction, const Style &style, double x1, double y1,
                       double x2, double y2);
};

} // namespace tidytree
