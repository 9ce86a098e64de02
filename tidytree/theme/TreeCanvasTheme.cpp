/*
 * Turns the JSON text of a theme into colours, numbers and three topic styles, and answers which
 * style or branch colour a node gets. Reading goes through the lenient readers of ThemeValues, and
 * each topic style is handed to TreeItemTheme::fromJson. The lookups read only the fields filled
 * in this way.
 */
#include "tidytree/theme/TreeCanvasTheme.h"

#include "tidytree/theme/ThemeValues.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TreeCanvasTheme TreeCanvasTheme::fromJsonStr(const QString &json)
{
    TreeCanvasTheme theme;
    theme.setJsonStr(json);
    return theme;
}

void TreeCanvasTheme::setJsonStr(const QString &json)
{
    using namespace ThemeValues;
    // The text is kept as given, not as read: a branchSpacing of 500 is stored in the field as 200
    // but still stands as 500 in jsonStr().
    m_jsonStr = json;
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    // Every number within its range (ThemeRanges).
    const auto canvasNumber = [&object](const char *key) {
        // One key serves both the reading and the search for the range; a key absent from
        // canvasRanges() would come back unbounded.
        return withinRange(number(object, QLatin1String(key)), ThemeRanges::canvasRanges(), key);
    };

    backgroundColor = color(object, QStringLiteral("backgroundColor"));
    taperedLine = boolean(object, QStringLiteral("taperedLine"));
    taperStartWidth = canvasNumber("taperStartWidth");
    // Read again, a theme takes the new colours in place of the old ones. An
    // entry that is no colour keeps its place, so later branches keep theirs.
    branchLineColors.clear();
    const QJsonArray colors = object.value(QStringLiteral("branchLineColors")).toArray();
    for (const QJsonValue &value : colors)
        branchLineColors.append(color(value));
    branchSpacing = canvasNumber("branchSpacing");
    selectionPadding = canvasNumber("selectionPadding");
    selectionBorderColor = color(object, QStringLiteral("selectionBorderColor"));
    hoveredBorderColor = color(object, QStringLiteral("hoveredBorderColor"));
    dragAndDropHighlightColor = color(object, QStringLiteral("dragAndDropHighlightColor"));

    // Each style is replaced whole, so nothing of an earlier theme survives in it.
    centralTopic = TreeItemTheme::fromJson(object.value(QStringLiteral("centralTopic")).toObject());
    mainTopic = TreeItemTheme::fromJson(object.value(QStringLiteral("mainTopic")).toObject());
    subtopic = TreeItemTheme::fromJson(object.value(QStringLiteral("subtopic")).toObject());
}

const TreeItemTheme &TreeCanvasTheme::itemTheme(int depth) const
{
    if (depth <= 0)
        return centralTopic;
    if (depth == 1)
        return mainTopic;
    return subtopic;
}

QColor TreeCanvasTheme::branchColor(int branchIndex) const
{
    // The empty check also keeps the remainder below from dividing by zero.
    if (branchLineColors.isEmpty() || branchIndex < 0)
        return QColor();
    // With 3 colours, branch 7 takes the colour at 7 % 3 = 1.
    return branchLineColors.at(branchIndex % branchLineColors.size());
}
