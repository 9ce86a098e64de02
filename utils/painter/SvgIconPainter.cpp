/*
 * Draws an SVG file centred in the rectangle: paintUI settles the cases that need no renderer,
 * then paintSvg renders the cached one where targetRect says.
 */
#include "utils/painter/SvgIconPainter.h"

#include "utils/svg/SvgRendererCache.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

QString SvgIconPainter::uiName() const
{
    return QStringLiteral("SVG Icon");
}

void SvgIconPainter::paintUI(QPainter *painter)
{
    if (m_svgFilename.isEmpty())
        return;
    if (!QFileInfo::exists(m_svgFilename)) {
        painter->save();
        painter->setPen(QPen(Qt::red, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QRectF(3, 3, m_rect.width() - 6, m_rect.height() - 6));
        painter->restore();
        return;
    }
    // Only the exact value of Qt::transparent, black with alpha 0, stops here; an invalid colour
    // goes on to the cache.
    if (m_iconColor.isValid() && m_iconColor == QColor(Qt::transparent))
        return;
    paintSvg(painter, SvgRendererCache::instance().renderer(m_svgFilename, m_iconColor));
}

QRectF SvgIconPainter::targetRect(const QSizeF &defaultSize) const
{
    // With a 24x16 icon and a 200x100 SVG, side is 24 and the target 24x12, placed at (8, 14) in a
    // 40x40 rectangle at the origin.
    const double side = qMax(m_iconWidth, m_iconHeight);
    const double dw = defaultSize.width();
    const double dh = defaultSize.height();
    QSizeF target;
    // A size with a zero side has no aspect ratio to keep, so a square is used.
    if (dw <= 0 || dh <= 0)
        target = QSizeF(side, side);
    else if (dw >= dh)
        target = QSizeF(side, side * dh / dw);
    else
        target = QSizeF(side * dw / dh, side);
    const QPointF topLeft = m_rect.topLeft()
                            + QPointF((m_rect.width() - target.width()) * 0.5,
                                      (m_rect.height() - target.height()) * 0.5);
    return QRectF(topLeft, target);
}

void SvgIconPainter::paintSvg(QPainter *painter, QSvgRenderer *renderer) const
{
    if (!renderer || !renderer->isValid())
        return;
    renderer->render(painter, targetRect(renderer->defaultSize()));
}
