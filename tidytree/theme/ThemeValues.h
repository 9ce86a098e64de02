#pragma once

#include "tidytree/theme/ThemeRanges.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <limits>

// Lenient readers for the values of a mind-map theme file: a missing key or a
// value of another type gives the default, never an error.
namespace ThemeValues {

// Any text Qt's colour parser accepts; the empty text and anything else give an
// invalid colour (drawn as no fill or no border).
inline QColor color(const QJsonValue &value)
{
    if (!value.isString())
        return QColor();
    const QString text = value.toString();
    if (text.isEmpty())
        return QColor();
    return QColor(text);
}

inline QColor color(const QJsonObject &object, const QString &key)
{
    return color(object.value(key));
}

// A JSON number, whole or not.
inline double number(const QJsonObject &object, const QString &key)
{
    return object.value(key).toDouble(0);
}

// The value brought into the range of its key among `ranges` (ThemeRanges):
// a canvas number or a topic style's.
inline double withinRange(double value, const QList<ThemeRanges::Range> &ranges, const char *key)
{
    for (const ThemeRanges::Range &range : ranges) {
        if (qstrcmp(range.key, key) == 0)
            return ThemeRanges::bounded(range, value);
    }
    return value;
}

// Only a whole number within the range of int; 15.5, 1e20 or a text give 0.
inline int wholeNumber(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d))
        return 0;
    if (d < double(std::numeric_limits<int>::min()) || d > double(std::numeric_limits<int>::max()))
        return 0;
    return int(d);
}

// JSON true only; the text "true" is false.
inline bool boolean(const QJsonObject &object, const QString &key)
{
    return object.value(key).toBool(false);
}

} // namespace ThemeValues
