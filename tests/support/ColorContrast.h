#pragma once

#include <QColor>
#include <QtGlobal>

#include <cmath>

// Contrast of two colours as the web accessibility guidelines compute it:
// 1 for equal colours up to 21 for black on white; 4.5 is the floor for body text.
namespace ColorContrast {

inline double luminance(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

inline double ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

} // namespace ColorContrast
