#pragma once

#include "core/pagetemplate/SiteBlockData.h"

#include <QList>
#include <QString>

// A page element that the user removed in the site designer, named by its
// data name and data scope, so that its default can be restored.
class RemovableDataName
{
public:
    QString dataName() const { return m_dataName; }
    void setDataName(const QString &dataName) { m_dataName = dataName; }
    SiteBlockData::DataScope dataScope() const { return m_dataScope; }
    // Takes the scope's name ("templateGlobal", "templateBlock",
    // "projectMetadata", "fileMetadata", case-sensitive); any other text,
    // the empty one included, stores templateGlobal.
    void setDataScope(const QString &scopeName);

private:
    QString m_dataName;
    SiteBlockData::DataScope m_dataScope = SiteBlockData::TemplateGlobalScope;
};

class RemovableDataNameList
{
public:
    // A JSON array of {"dataName", "dataScope"} objects; malformed text or a
    // text that is not an array gives an empty list.
    static QList<RemovableDataName> fromJson(const QString &json);
};
