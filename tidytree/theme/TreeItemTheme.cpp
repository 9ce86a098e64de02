/*
 * Reads the style of one kind of topic from its JSON object and converts shapes and line styles
 * between their names and enumerators. Numbers are read leniently and then brought into the ranges
 * of ThemeRanges::topicRanges(). The name tables serve both directions, so their order must follow
 * the enums in the header: a name's position is cast straight to an enumerator, and an enumerator
 * is used as a position.
 */
#include "tidytree/theme/TreeItemTheme.h"

#include "tidytree/theme/ThemeValues.h"

#include <iterator>

namespace {

// In value order: the index of a name is its enumerator.
const char *const kShapeNames[] = {
    "Rectangle", "RoundedRectangle", "CurvedRectangle", "SemiCircleRectangle",
    "Ellipse", "HexagonHorizontal", "HexagonVertical",
};

// Bound to the order of LineStyle just as the table above is to BackgroundShape; a new style needs
// its name at the matching place.
const char *const kLineStyleNames[] = {
    "CurveLine", "HalfCurveLine", "Polyline", "StraightLine", "RightAngle", "RoundedRightAngle",
};

// The array is taken by reference so that its length N comes from the table itself, and the search
// follows when a name is added.
template<std::size_t N>
int indexOfName(const char *const (&names)[N], const QString &name)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    // No match falls back to the first entry, so whichever enumerator has value 0 is the default
    // for unknown names.
    return 0;
}

// A number of a topic style, within its range.
double topicNumber(const QJsonObject &object, const char *key)
{
    // A missing key reads as 0; a paddingLeft of 250 becomes 100 and one of -5 becomes 0.
    return ThemeValues::withinRange(ThemeValues::number(object, QLatin1String(key)), ThemeRanges::topicRanges(), key);
}

} // namespace

TreeItemTheme TreeItemTheme::fromJson(const QJsonObject &object)
{
    using namespace ThemeValues;
    TreeItemTheme theme;
    theme.backgroundColor = color(object, QStringLiteral("backgroundColor"));
    theme.backgroundShape = toShape(object.value(QStringLiteral("backgroundShape")).toString());
    theme.textColor = color(object, QStringLiteral("textColor"));
    theme.textColorEditing = color(object, QStringLiteral("textColorEditing"));
    theme.borderWidth = topicNumber(object, "borderWidth");
    theme.borderColor = color(object, QStringLiteral("borderColor"));
    theme.borderUsingBranchColor = boolean(object, QStringLiteral("borderUsingBranchColor"));
    theme.borderRadius = topicNumber(object, "borderRadius");
    theme.underlineWidth = topicNumber(object, "underlineWidth");
    // The whole-number test comes before the range: 14.5 gives 0, not 14, while 120 gives 96. The
    // cast loses nothing, as both limits are whole.
    theme.fontPixelSize =
        int(withinRange(wholeNumber(object, QStringLiteral("fontPixelSize")), ThemeRanges::topicRanges(), "fontPixelSize"));
    theme.lineStyle = toLineStyle(object.value(QStringLiteral("lineStyle")).toString());
    theme.lineWidth = topicNumber(object, "lineWidth");
    theme.paddingLeft = topicNumber(object, "paddingLeft");
    theme.paddingRight = topicNumber(object, "paddingRight");
    theme.paddingTop = topicNumber(object, "paddingTop");
    theme.paddingBottom = topicNumber(object, "paddingBottom");
    theme.marginParental = topicNumber(object, "marginParental");
    theme.marginSibling = topicNumber(object, "marginSibling");
    theme.maxContentWidth = topicNumber(object, "maxContentWidth");
    return theme;
}

TreeItemTheme::BackgroundShape TreeItemTheme::toShape(const QString &name)
{
    // The index found is always one of the table, so the cast gives a declared enumerator;
    // "ellipse" is found at 4, Ellipse.
    return BackgroundShape(indexOfName(kShapeNames, name));
}

TreeItemTheme::LineStyle TreeItemTheme::toLineStyle(const QString &name)
{
    return LineStyle(indexOfName(kLineStyleNames, name));
}

QString TreeItemTheme::toShapeName(BackgroundShape shape)
{
    // An enum variable can carry a number that has no enumerator, so the index is checked before
    // the table is read: 7 gives "Rectangle".
    const int i = int(shape);
    if (i < 0 || i >= int(std::size(kShapeNames)))
        return QString::fromLatin1(kShapeNames[Rectangle]);
    return QString::fromLatin1(kShapeNames[i]);
}

QString TreeItemTheme::toLineStyleName(LineStyle style)
{
    const int i = int(style);
    // The limit follows the length of the table; with six names, 6 is the first value to give
    // "CurveLine" instead.
    if (i < 0 || i >= int(std::size(kLineStyleNames)))
        return QString::fromLatin1(kLineStyleNames[CurveLine]);
    return QString::fromLatin1(kLineStyleNames[i]);
}
