/*
 * Turns the designer's JSON list of removed elements into typed entries, leaving the reading of
 * scope names to SiteBlockData.
 */
#include "RemovableDataName.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

void RemovableDataName::setDataScope(const QString &scopeName)
{
    m_dataScope = SiteBlockData::scopeFromName(scopeName);
}

QList<RemovableDataName> RemovableDataNameList::fromJson(const QString &json)
{
    QList<RemovableDataName> names;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (doc.isNull() || doc.isEmpty())
        return names;

    // An element that is not an object still gives an entry, so [1] yields one with an empty name.
    for (const QJsonValue &element : doc.array()) {
        const QJsonObject object = element.toObject();
        RemovableDataName name;
        name.setDataName(object.value(QStringLiteral("dataName")).toString());
        name.setDataScope(object.value(QStringLiteral("dataScope")).toString());
        names.append(name);
    }
    return names;
}
