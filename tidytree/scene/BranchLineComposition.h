#pragma once

#include <QPainter>

class QColor;
class QPaintDevice;

namespace tidytree {

// How a branch line's colour is put over what lies below it. Qt's raster
// engine paints an opaque colour by replacing the pixels a shape covers
// whole, with one call per row; for a line a few pixels wide that call costs
// more than the pixels it sets, and a line from the central topic of a big
// map runs through hundreds of rows. Where every pixel below is opaque (an
// opaque window, an image without an alpha channel), putting the colour
// atop what is there gives the pixels putting it over gives (but for
// rounding, one step of a channel now and then) in half the time. Any other
// device, colour or painter state keeps the painter's own mode.
class BranchLineComposition
{
public:
    static QPainter::CompositionMode of(const QColor &color, const QPainter *painter);
    // Whether every pixel is opaque that a raster painter on device paints
    // over in pixels, the image it paints into (a widget's painter paints
    // into its window's backing store).
    static bool opaqueBelow(const QPaintDevice *device, const QPaintDevice *pixels);
};

} // namespace tidytree
