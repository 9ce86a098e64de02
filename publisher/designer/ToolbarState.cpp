/*
 * Writes the three switches as a JSON object and reads them back through the same keys, each on
 * its own, so a text naming one switch leaves the others false.
 */
#include "ToolbarState.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString KEY_DESIGNING = QStringLiteral("designing");
const QString KEY_EDITING = QStringLiteral("editing");
const QString KEY_STYLING = QStringLiteral("styling");
} // namespace

QString ToolbarState::toJson() const
{
    QJsonObject json;
    json.insert(KEY_DESIGNING, m_designing);
    json.insert(KEY_EDITING, m_editing);
    json.insert(KEY_STYLING, m_styling);
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}

ToolbarState ToolbarState::fromJson(const QString &json)
{
    ToolbarState state;
    if (json.isEmpty())
        return state;
    // A text that fails to parse, or that holds an array, gives an empty object here.
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    // toBool() of a value that is not a boolean is false.
    state.m_designing = object.value(KEY_DESIGNING).toBool();
    state.m_editing = object.value(KEY_EDITING).toBool();
    state.m_styling = object.value(KEY_STYLING).toBool();
    return state;
}
