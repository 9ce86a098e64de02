/*
 * Holds the rectangle that derived painters draw into, and runs a graphics effect over an image by
 * rendering it through a temporary scene.
 */
#include "utils/painter/CustomUIPainter.h"

#include <QGraphicsEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPixmap>

CustomUIPainter::CustomUIPainter(const QRectF &rect)
    : m_rect(rect)
{
}

CustomUIPainter::~CustomUIPainter() = default;

double CustomUIPainter::pct(double percentage) const
{
    return percentage * m_rect.width() / 100.0;
}

QImage CustomUIPainter::applyEffectToImage(const QImage &source, QGraphicsEffect *effect, int extent) const
{
    if (source.isNull())
        return QImage();
    if (!effect)
        return source;
    QGraphicsScene scene;
    auto *item = new QGraphicsPixmapItem(QPixmap::fromImage(source));
    // The item takes the effect over: it is deleted with the scene.
    item->setGraphicsEffect(effect);
    scene.addItem(item);
    QImage result(source.size() + QSize(extent * 2, extent * 2), QImage::Format_ARGB32);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The null target stands for the whole result, and the source area starts at minus extent, so
    // both have the same size and nothing is scaled: a 100x40 image with extent 8 gives 116x56.
    scene.render(&painter, QRectF(),
                 QRectF(-extent, -extent, source.width() + extent * 2, source.height() + extent * 2));
    painter.end();
    return result;
}
