#pragma once

#include <QPainterPath>
#include <QRectF>

namespace tidytree {

// The part of a branch line that can show inside an area. Painting a line
// costs as much as the whole line is long, however little of it lies in the
// area being painted; the lines from the central topic of a big map run
// across tens of thousands of pixels. So a line is cut down to the pieces
// that come near the area before it is painted:
// - curves are split into pieces of the same curve, straight steps into
//   shorter straight steps, until a piece lies wholly outside the area or
//   is no bigger than pieceSize. A line is cut into the same pieces
//   whatever the area, so that the parts painted of it at different times
//   (the strips a scroll paints) join without a seam; a line no bigger
//   than a piece stays as it is;
// - a stroked line keeps the pieces that reach into the area, as separate
//   runs where pieces between them were left out;
// - a filled outline keeps those pieces too and takes its way round the
//   pieces left out along the area's edge instead, so that every point
//   inside the area lies inside the outline exactly when it did before.
// The area is the one being painted grown by the line's width and a few
// pixels, so that the cut ends never show. Stateless.
class BranchLineClip
{
public:
    // The open path of a stroked line, cut down to the area.
    static QPainterPath strokedPart(const QPainterPath &path, const QRectF &area, double pieceSize);
    // The closed outline of a filled line, cut down to the area.
    static QPainterPath filledPart(const QPainterPath &path, const QRectF &area, double pieceSize);
};

} // namespace tidytree
