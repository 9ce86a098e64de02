/*
 * Paints a bar button: a background fill first, then the icon and the text on top of it. Both
 * colours follow the checked, hovered and pressed state. paintedWidth() adds up the same paddings,
 * icon width and spacing that paintLeftToRight() uses to place its parts, so the two must change
 * together.
 */
#include "utils/painter/BarButtonPainter.h"

#include <QFontMetrics>
#include <QPainter>

QString BarButtonPainter::uiName() const
{
    return QStringLiteral("BarButton");
}

QColor BarButtonPainter::getCurrentTextColor() const
{
    if (m_checkable && m_checked)
        return m_textColorChecked;
    if (m_hovered)
        return m_textColorHovered;
    if (m_pressed)
        return m_textColorChecked;
    return m_textColorDefault;
}

QColor BarButtonPainter::getCurrentBackgroundColor() const
{
    QColor color = m_pressed ? m_backgroundChecked : m_hovered ? m_backgroundHovered : m_backgroundDefault;
    // A checked button keeps its checked background whatever the hover state.
    if (m_checkable && m_checked)
        color = m_backgroundChecked;
    if (m_highlightLevel > 0) {
        // The level is a percentage: at 25, a channel going from 0.2 to 0.6 becomes 0.3. Alpha is
        // left as it was.
        const double p = m_highlightLevel / 100.0;
        const auto blend = [p](double from, double to) { return from + (to - from) * p; };
        color.setRgbF(blend(color.redF(), m_backgroundHighlight.redF()),
                      blend(color.greenF(), m_backgroundHighlight.greenF()),
                      blend(color.blueF(), m_backgroundHighlight.blueF()), color.alphaF());
    }
    return color;
}

double BarButtonPainter::paintedWidth(const QFontMetrics &metrics) const
{
    return metrics.boundingRect(m_text).width() + m_paddingStart + iconWidth() + m_spacing + m_paddingEnd;
}

double BarButtonPainter::paintedHeight(const QFontMetrics &) const
{
    return m_thickness;
}

void BarButtonPainter::paintUI(QPainter *painter)
{
    // The last pixel column stays unpainted.
    painter->fillRect(QRectF(0, 0, m_rect.width() - 1, m_rect.height()), getCurrentBackgroundColor());
    paintLeftToRight(painter);
}

void BarButtonPainter::paintLeftToRight(QPainter *painter)
{
    // The icon is centred vertically: thickness 40 and icon height 16 put its top at 12.
    m_icon.m_rect = QRectF(m_paddingStart, (m_thickness - iconHeight()) * 0.5, iconWidth(), iconHeight());
    m_icon.paintUI(painter);
    if (m_text.isEmpty())
        return;
    const QFontMetrics metrics = painter->fontMetrics();
    const double textHeight = metrics.boundingRect(m_text).height();
    painter->setPen(getCurrentTextColor());
    // The point given to drawText is the baseline, hence the ascent: thickness 30, text height 14
    // and ascent 11 give 11 + 8 = 19.
    painter->drawText(QPointF(m_paddingStart + iconWidth() + m_spacing,
                              metrics.ascent() + (m_thickness - textHeight) * 0.5),
                      m_text);
}
