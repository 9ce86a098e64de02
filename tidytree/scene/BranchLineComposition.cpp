#include "tidytree/scene/BranchLineComposition.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>

namespace tidytree {

QPainter::CompositionMode BranchLineComposition::of(const QColor &color, const QPainter *painter)
{
    const QPainter::CompositionMode mode = painter->compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver || !color.isValid() || color.alpha() != 255
        || painter->opacity() < 1.0)
        return mode;
    const QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return mode;
    // A widget's raster painter paints into its backing store's image.
    const QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image
        || static_cast<const QImage *>(device)->format() != QImage::Format_RGB32)
        return mode;
    return QPainter::CompositionMode_SourceAtop;
}

} // namespace tidytree
