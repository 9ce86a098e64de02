#pragma once

#include <QPainter>

class QColor;

namespace tidytree {

// How a branch line's colour is put over what lies below it. Qt's raster
// engine paints an opaque colour by replacing the pixels a shape covers
// whole with one call per row; for a line a few pixels wide that call costs
// more than the pixels it sets, and a line from the central topic of a big
// map runs through hundreds of rows. Into an image without an alpha channel
// (the window's backing store), where every pixel below is opaque, putting
// the colour atop what is there gives the pixels putting it over gives (but
// for rounding, one step of a channel now and then) in half the time.
// Any other device, colour or painter state keeps the painter's own mode.
class BranchLineComposition
{
public:
    static QPainter::CompositionMode of(const QColor &color, const QPainter *painter);
};

} // namespace tidytree
