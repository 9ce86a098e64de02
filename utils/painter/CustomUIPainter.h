#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QGraphicsEffect;
class QPainter;

// Paints one piece of user interface into a rectangle through a QPainter.
// The owning widget overwrites the rectangle before every paint.
class CustomUIPainter
{
public:
    explicit CustomUIPainter(const QRectF &rect = QRectF());
    virtual ~CustomUIPainter();

    virtual QString uiName() const = 0;
    virtual void paintUI(QPainter *painter) = 0;

    // The percentage of the rectangle's width.
    double pct(double percentage) const;
    // The image with the effect applied, enlarged by the extent on every side
    // so that a shadow or blur reaching past the image stays visible. The
    // effect is used up: it is deleted once the image is made.
    QImage applyEffectToImage(const QImage &source, QGraphicsEffect *effect, int extent) const;

    QRectF m_rect;
};
