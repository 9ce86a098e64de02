#pragma once

#include "utils/painter/CustomUIPainter.h"

#include <QColor>

// A background with a border of its own width and colour on each side. The
// owner writes the fields directly.
class BorderedRectanglePainter : public CustomUIPainter
{
public:
    using CustomUIPainter::CustomUIPainter;

    QString uiName() const override;
    void paintUI(QPainter *painter) override;

    double m_leftBorderWidth = 0;
    double m_rightBorderWidth = 0;
    double m_topBorderWidth = 0;
    double m_bottomBorderWidth = 0;
    QColor m_leftBorderColor;
    QColor m_rightBorderColor;
    QColor m_topBorderColor;
    QColor m_bottomBorderColor;
    QColor m_backgroundColor;
};
