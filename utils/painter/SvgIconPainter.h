#pragma once

#include "utils/painter/CustomUIPainter.h"

#include <QColor>

class QSvgRenderer;

// A recoloured SVG icon fitted, with its aspect ratio, into the rectangle.
// An invalid colour keeps the SVG's own colours; a transparent one paints
// nothing; a missing file paints a red ring as a marker.
class SvgIconPainter : public CustomUIPainter
{
public:
    using CustomUIPainter::CustomUIPainter;

    QString uiName() const override;
    void paintUI(QPainter *painter) override;

    // The target rectangle of an SVG of the given default size: the larger
    // icon side, aspect kept, centred in the painting rectangle.
    QRectF targetRect(const QSizeF &defaultSize) const;

    QString m_svgFilename;
    QColor m_iconColor;
    double m_iconWidth = 10;
    double m_iconHeight = 10;

private:
    void paintSvg(QPainter *painter, QSvgRenderer *renderer) const;
};
