#include "tidytree/scene/BranchLineComposition.h"

#include <QColor>
#include <QImage>
#include <QPaintEngine>
#include <QWidget>

namespace tidytree {

bool BranchLineComposition::opaqueBelow(const QPaintDevice *device, const QPaintDevice *pixels)
{
    if (!device || !pixels || pixels->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<const QImage *>(pixels)->format();
    if (format == QImage::Format_RGB32)
        return true;
    // A backing store keeps an alpha channel on some platforms; an opaque
    // window's pixels are all opaque there.
    if (device->devType() != QInternal::Widget || format != QImage::Format_ARGB32_Premultiplied)
        return false;
    return !static_cast<const QWidget *>(device)->window()->testAttribute(Qt::WA_TranslucentBackground);
}

QPainter::CompositionMode BranchLineComposition::of(const QColor &color, const QPainter *painter)
{
    const QPainter::CompositionMode mode = painter->compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver || !color.isValid() || color.alpha() != 255
        || painter->opacity() < 1.0)
        return mode;
    const QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !opaqueBelow(painter->device(), engine->paintDevice()))
        return mode;
    return QPainter::CompositionMode_SourceAtop;
}

} // namespace tidytree
