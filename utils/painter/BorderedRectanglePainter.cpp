#include "utils/painter/BorderedRectanglePainter.h"

#include <QPainter>

QString BorderedRectanglePainter::uiName() const
{
    return QStringLiteral("Bordered Rect");
}

void BorderedRectanglePainter::paintUI(QPainter *painter)
{
    const double width = m_rect.width();
    const double height = m_rect.height();
    if (m_backgroundColor.isValid())
        painter->fillRect(m_rect, m_backgroundColor);
    // The strips start at the painter's origin; top and bottom, painted last,
    // cover the corners of the left and right ones.
    if (m_leftBorderWidth > 0)
        painter->fillRect(QRectF(0, 0, m_leftBorderWidth, height), m_leftBorderColor);
    if (m_rightBorderWidth > 0)
        painter->fillRect(QRectF(width - m_rightBorderWidth, 0, m_rightBorderWidth, height), m_rightBorderColor);
    if (m_topBorderWidth > 0)
        painter->fillRect(QRectF(0, 0, width, m_topBorderWidth), m_topBorderColor);
    if (m_bottomBorderWidth > 0)
        painter->fillRect(QRectF(0, height - m_bottomBorderWidth, width, m_bottomBorderWidth), m_bottomBorderColor);
}
