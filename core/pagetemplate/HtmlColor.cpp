/*
 * Converts between RGB components and "#rrggbb" text, clamping so that a component always fits two
 * hex digits.
 */
#include "HtmlColor.h"

#include <QRegularExpression>

HtmlColor::HtmlColor(int red, int green, int blue)
    : m_red(checkRange(red))
    , m_green(checkRange(green))
    , m_blue(checkRange(blue))
{
}

HtmlColor::HtmlColor(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("#([A-Fa-f\\d]{2})([A-Fa-f\\d]{2})([A-Fa-f\\d]{2})"));
    const QRegularExpressionMatch match = pattern.match(text);
    // Two hex digits cannot exceed 255, so no clamping is needed; without a match the zero
    // defaults stay.
    if (match.hasMatch()) {
        m_red = match.captured(1).toInt(nullptr, 16);
        m_green = match.captured(2).toInt(nullptr, 16);
        m_blue = match.captured(3).toInt(nullptr, 16);
    }
}

int HtmlColor::checkRange(int value)
{
    return qBound(0, value, 255);
}

QString HtmlColor::componentToHex(int component)
{
    // Pads to two digits: 10 gives "0a", while 300 is clamped and gives "ff".
    return QStringLiteral("%1").arg(checkRange(component), 2, 16, QLatin1Char('0'));
}

QString HtmlColor::toHex() const
{
    return QLatin1Char('#') + componentToHex(m_red) + componentToHex(m_green) + componentToHex(m_blue);
}
