#pragma once

#include <QJsonObject>
#include <QString>

// One page template offered for choice in the site designer: the relative
// path by which it is chosen, the name shown to the user and a preview.
class PageTemplateInfo
{
public:
    QString relativePath() const { return m_relativePath; }
    void setRelativePath(const QString &relativePath) { m_relativePath = relativePath; }
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString &displayName) { m_displayName = displayName; }
    QString previewHtml() const { return m_previewHtml; }
    void setPreviewHtml(const QString &previewHtml) { m_previewHtml = previewHtml; }

    // Always all three keys, each a JSON string.
    QJsonObject toJsonObject() const;
    // A missing key or a value that is not a string gives an empty field.
    void fromJsonObject(const QJsonObject &json);

    bool operator==(const PageTemplateInfo &other) const;
    bool operator!=(const PageTemplateInfo &other) const { return !(*this == other); }

private:
    QString m_relativePath;
    QString m_displayName;
    QString m_previewHtml;
};
