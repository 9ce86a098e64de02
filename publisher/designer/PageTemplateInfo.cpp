/*
 * Converts a template entry to and from a JSON object through one shared set of key names, so that
 * what toJsonObject() writes, fromJsonObject() reads back unchanged.
 */
#include "PageTemplateInfo.h"

namespace {
const QString KEY_RELATIVE_PATH = QStringLiteral("relativePath");
const QString KEY_DISPLAY_NAME = QStringLiteral("displayName");
const QString KEY_PREVIEW_HTML = QStringLiteral("previewHtml");
} // namespace

QJsonObject PageTemplateInfo::toJsonObject() const
{
    QJsonObject json;
    json.insert(KEY_RELATIVE_PATH, m_relativePath);
    json.insert(KEY_DISPLAY_NAME, m_displayName);
    json.insert(KEY_PREVIEW_HTML, m_previewHtml);
    return json;
}

// All three fields are overwritten, so nothing of the entry's earlier values survives a read.
void PageTemplateInfo::fromJsonObject(const QJsonObject &json)
{
    // toString() of a value that is not a string is the empty text.
    m_relativePath = json.value(KEY_RELATIVE_PATH).toString();
    m_displayName = json.value(KEY_DISPLAY_NAME).toString();
    m_previewHtml = json.value(KEY_PREVIEW_HTML).toString();
}

bool PageTemplateInfo::operator==(const PageTemplateInfo &other) const
{
    return m_relativePath == other.m_relativePath && m_displayName == other.m_displayName
        && m_previewHtml == other.m_previewHtml;
}
