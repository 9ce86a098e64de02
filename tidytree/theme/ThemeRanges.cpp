/*
 * Holds the smallest and largest allowed number for the fields of a theme, and puts those limits
 * to use in two ways. The bounded function moves a single value to the nearer limit, while
 * outOfRange changes nothing and lists the offending values with their limits. The tables are
 * shared by the readers and this check, so a limit edited here changes both together.
 */
#include "tidytree/theme/ThemeRanges.h"

#include <QJsonValue>

#include <algorithm>

namespace ThemeRanges {

const QList<Range> &canvasRanges()
{
    // Built on the first call and kept from then on, so callers may hold the returned reference.
    static const QList<Range> ranges = {
        {"taperStartWidth", 0, 40},
        {"branchSpacing", 0, 200},
        {"selectionPadding", 0, 30},
    };
    return ranges;
}

const QList<Range> &topicRanges()
{
    static const QList<Range> ranges = {
        {"borderWidth", 0, 20},    {"borderRadius", 0, 100},   {"underlineWidth", 0, 20},
        {"fontPixelSize", 0, 96},  {"lineWidth", 0, 20},       {"paddingLeft", 0, 100},
        {"paddingRight", 0, 100},  {"paddingTop", 0, 100},     {"paddingBottom", 0, 100},
        {"marginParental", 0, 200}, {"marginSibling", 0, 200}, {"maxContentWidth", 0, 1600},
    };
    return ranges;
}

const QList<QString> &topicKeys()
{
    static const QList<QString> keys = {QStringLiteral("centralTopic"), QStringLiteral("mainTopic"),
                                        QStringLiteral("subtopic")};
    return keys;
}

double bounded(const Range &range, double value)
{
    return std::clamp(value, range.min, range.max);
}

namespace {

void collect(const QJsonObject &object, const QList<Range> &ranges, const QString &prefix,
             QList<OutOfRange> &found)
{
    for (const Range &range : ranges) {
        const QJsonValue value = object.value(QLatin1String(range.key));
        // A missing key yields an undefined value and is skipped here too, so absence is not
        // reported.
        if (!value.isDouble())
            continue;
        const double number = value.toDouble();
        // Both limits are allowed: a branchSpacing of 200 passes, 200.5 is reported.
        if (number < range.min || number > range.max)
            found.append({prefix + QLatin1String(range.key), number, range.min, range.max});
    }
}

} // namespace

QList<OutOfRange> outOfRange(const QJsonObject &theme)
{
    QList<OutOfRange> found;
    collect(theme, canvasRanges(), QString(), found);
    // A topic style that is missing or not an object becomes an empty object and adds nothing.
    for (const QString &key : topicKeys())
        collect(theme.value(key).toObject(), topicRanges(), key + QLatin1Char('.'), found);
    return found;
}

} // namespace ThemeRanges
