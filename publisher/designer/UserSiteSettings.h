#pragma once

#include "publisher/designer/PageTemplateInfo.h"

#include <QList>
#include <QString>

// The site settings panel of the site designer: default author picture, the
// page templates used by default with the lists to choose from, and four code
// snippets that the site templates place in every page. Travels as a JSON
// array of four category objects.
class UserSiteSettings
{
public:
    static const QString CATEGORY_GENERAL;
    static const QString CATEGORY_CONTENT_TEMPLATE;
    static const QString CATEGORY_DIRECTORY_TEMPLATE;
    static const QString CATEGORY_CODE_INJECTION;

    QString defaultAuthorAvatar() const { return m_defaultAuthorAvatar; }
    void setDefaultAuthorAvatar(const QString &value) { m_defaultAuthorAvatar = value; }
    QString globalContentTemplate() const { return m_globalContentTemplate; }
    void setGlobalContentTemplate(const QString &value) { m_globalContentTemplate = value; }
    QList<PageTemplateInfo> contentTemplates() const { return m_contentTemplates; }
    void setContentTemplates(const QList<PageTemplateInfo> &value) { m_contentTemplates = value; }
    QString globalDirectoryTemplate() const { return m_globalDirectoryTemplate; }
    void setGlobalDirectoryTemplate(const QString &value) { m_globalDirectoryTemplate = value; }
    QList<PageTemplateInfo> directoryTemplates() const { return m_directoryTemplates; }
    void setDirectoryTemplates(const QList<PageTemplateInfo> &value) { m_directoryTemplates = value; }
    QString codeAfterHeadStart() const { return m_codeAfterHeadStart; }
    void setCodeAfterHeadStart(const QString &value) { m_codeAfterHeadStart = value; }
    QString codeBeforeHeadEnd() const { return m_codeBeforeHeadEnd; }
    void setCodeBeforeHeadEnd(const QString &value) { m_codeBeforeHeadEnd = value; }
    QString codeAfterBodyStart() const { return m_codeAfterBodyStart; }
    void setCodeAfterBodyStart(const QString &value) { m_codeAfterBodyStart = value; }
    QString codeBeforeBodyEnd() const { return m_codeBeforeBodyEnd; }
    void setCodeBeforeBodyEnd(const QString &value) { m_codeBeforeBodyEnd = value; }

    // Indented JSON text; every key is written, empty ones included.
    QString toJson() const;
    // Malformed text gives empty settings; unknown categories are ignored.
    static UserSiteSettings fromJson(const QString &json);

    bool operator==(const UserSiteSettings &other) const;
    bool operator!=(const UserSiteSettings &other) const { return !(*this == other); }

private:
    QString m_defaultAuthorAvatar;
    QString m_globalContentTemplate;
    QList<PageTemplateInfo> m_contentTemplates;
    QString m_globalDirectoryTemplate;
    QList<PageTemplateInfo> m_directoryTemplates;
    QString m_codeAfterHeadStart;
    QString m_codeBeforeHeadEnd;
    QString m_codeAfterBodyStart;
    QString m_codeBeforeBodyEnd;
};
