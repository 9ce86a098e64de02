/*
 * Carries the site settings between the designer and the program as JSON text. toJson() groups the
 * fields into one object per category, and fromJson() finds each object again by its category
 * name, not by its place in the array. Both sides use the same key constants, so a field must be
 * added to both of them and to operator== to survive a round trip and count as a change. The
 * template lists are converted entry by entry through PageTemplateInfo.
 */
#include "UserSiteSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// These names are part of the JSON format: fromJson() compares them exactly, case included, so
// renaming one makes it pass over that block in texts written before.
const QString UserSiteSettings::CATEGORY_GENERAL = QStringLiteral("General");
const QString UserSiteSettings::CATEGORY_CONTENT_TEMPLATE = QStringLiteral("Content Template");
const QString UserSiteSettings::CATEGORY_DIRECTORY_TEMPLATE = QStringLiteral("Directory Template");
const QString UserSiteSettings::CATEGORY_CODE_INJECTION = QStringLiteral("Page Code Injection");

namespace {
const QString KEY_CATEGORY = QStringLiteral("category");
const QString KEY_DEFAULT_AUTHOR_AVATAR = QStringLiteral("defaultAuthorAvatar");
const QString KEY_GLOBAL_CONTENT_TEMPLATE = QStringLiteral("globalContentTemplate");
const QString KEY_CONTENT_TEMPLATES = QStringLiteral("contentTemplates");
const QString KEY_GLOBAL_DIRECTORY_TEMPLATE = QStringLiteral("globalDirectoryTemplate");
const QString KEY_DIRECTORY_TEMPLATES = QStringLiteral("directoryTemplates");
const QString KEY_CODE_AFTER_HEAD_START = QStringLiteral("codeAfterHeadStart");
const QString KEY_CODE_BEFORE_HEAD_END = QStringLiteral("codeBeforeHeadEnd");
const QString KEY_CODE_AFTER_BODY_START = QStringLiteral("codeAfterBodyStart");
const QString KEY_CODE_BEFORE_BODY_END = QStringLiteral("codeBeforeBodyEnd");

QJsonArray toJsonArray(const QList<PageTemplateInfo> &infos)
{
    QJsonArray array;
    for (const PageTemplateInfo &info : infos)
        array.append(info.toJsonObject());
    return array;
}

// Order and length are kept. An element that is not an object becomes an entry with empty fields
// rather than being dropped.
QList<PageTemplateInfo> fromJsonArray(const QJsonArray &array)
{
    QList<PageTemplateInfo> infos;
    for (const QJsonValue &value : array) {
        PageTemplateInfo info;
        info.fromJsonObject(value.toObject());
        infos.append(info);
    }
    return infos;
}
} // namespace

QString UserSiteSettings::toJson() const
{
    QJsonObject general;
    general.insert(KEY_CATEGORY, CATEGORY_GENERAL);
    general.insert(KEY_DEFAULT_AUTHOR_AVATAR, m_defaultAuthorAvatar);

    QJsonObject content;
    content.insert(KEY_CATEGORY, CATEGORY_CONTENT_TEMPLATE);
    content.insert(KEY_GLOBAL_CONTENT_TEMPLATE, m_globalContentTemplate);
    content.insert(KEY_CONTENT_TEMPLATES, toJsonArray(m_contentTemplates));

    QJsonObject directory;
    directory.insert(KEY_CATEGORY, CATEGORY_DIRECTORY_TEMPLATE);
    directory.insert(KEY_GLOBAL_DIRECTORY_TEMPLATE, m_globalDirectoryTemplate);
    directory.insert(KEY_DIRECTORY_TEMPLATES, toJsonArray(m_directoryTemplates));

    QJsonObject code;
    code.insert(KEY_CATEGORY, CATEGORY_CODE_INJECTION);
    code.insert(KEY_CODE_AFTER_HEAD_START, m_codeAfterHeadStart);
    code.insert(KEY_CODE_BEFORE_HEAD_END, m_codeBeforeHeadEnd);
    code.insert(KEY_CODE_AFTER_BODY_START, m_codeAfterBodyStart);
    code.insert(KEY_CODE_BEFORE_BODY_END, m_codeBeforeBodyEnd);

    // fromJson() does not depend on this order, but any other reader of the text sees it.
    const QJsonArray categories{general, content, directory, code};
    return QString::fromUtf8(QJsonDocument(categories).toJson(QJsonDocument::Indented));
}

UserSiteSettings UserSiteSettings::fromJson(const QString &json)
{
    UserSiteSettings settings;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    // An empty array also ends here, with the same result as a text that cannot be parsed: default
    // settings.
    if (doc.isNull() || doc.isEmpty() || !doc.isArray())
        return settings;

    // An element that is not an object has an empty category, matches no branch and is skipped.
    // When a category occurs twice, the later object wins, and a text key missing from it clears
    // the earlier value.
    for (const QJsonValue &element : doc.array()) {
        const QJsonObject object = element.toObject();
        const QString category = object.value(KEY_CATEGORY).toString();
        if (category == CATEGORY_GENERAL) {
            settings.m_defaultAuthorAvatar = object.value(KEY_DEFAULT_AUTHOR_AVATAR).toString();
        } else if (category == CATEGORY_CONTENT_TEMPLATE) {
            settings.m_globalContentTemplate = object.value(KEY_GLOBAL_CONTENT_TEMPLATE).toString();
            const QJsonValue list = object.value(KEY_CONTENT_TEMPLATES);
            // Unlike the texts, a list is replaced only when the key holds an array. In a repeated
            // category without one, the list read before stays.
            if (list.isArray())
                settings.m_contentTemplates = fromJsonArray(list.toArray());
        } else if (category == CATEGORY_DIRECTORY_TEMPLATE) {
            settings.m_globalDirectoryTemplate = object.value(KEY_GLOBAL_DIRECTORY_TEMPLATE).toString();
            const QJsonValue list = object.value(KEY_DIRECTORY_TEMPLATES);
            if (list.isArray())
                settings.m_directoryTemplates = fromJsonArray(list.toArray());
        } else if (category == CATEGORY_CODE_INJECTION) {
            settings.m_codeAfterHeadStart = object.value(KEY_CODE_AFTER_HEAD_START).toString();
            settings.m_codeBeforeHeadEnd = object.value(KEY_CODE_BEFORE_HEAD_END).toString();
            settings.m_codeAfterBodyStart = object.value(KEY_CODE_AFTER_BODY_START).toString();
            settings.m_codeBeforeBodyEnd = object.value(KEY_CODE_BEFORE_BODY_END).toString();
        }
    }
    return settings;
}

// The template lists are compared entry by entry in order, so the same templates in another order
// count as a difference.
bool UserSiteSettings::operator==(const UserSiteSettings &other) const
{
    return m_defaultAuthorAvatar == other.m_defaultAuthorAvatar
        && m_globalContentTemplate == other.m_globalContentTemplate && m_contentTemplates == other.m_contentTemplates
        && m_globalDirectoryTemplate == other.m_globalDirectoryTemplate
        && m_directoryTemplates == other.m_directoryTemplates && m_codeAfterHeadStart == other.m_codeAfterHeadStart
        && m_codeBeforeHeadEnd == other.m_codeBeforeHeadEnd && m_codeAfterBodyStart == other.m_codeAfterBodyStart
        && m_codeBeforeBodyEnd == other.m_codeBeforeBodyEnd;
}
