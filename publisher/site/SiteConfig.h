#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>

// The merged site configuration of one project: which files are content and
// directory templates, custom pages and assets, and where each lies. Keys are
// paths relative to their layer's folder, values absolute paths.
class SiteConfig
{
public:
    QHash<QString, QVariant> data() const { return m_data; }
    void setData(const QHash<QString, QVariant> &data) { m_data = data; }
    QHash<QString, QString> contentTemplates() const { return m_contentTemplates; }
    void setContentTemplates(const QHash<QString, QString> &map) { m_contentTemplates = map; }
    QHash<QString, QString> directoryTemplates() const { return m_directoryTemplates; }
    void setDirectoryTemplates(const QHash<QString, QString> &map) { m_directoryTemplates = map; }
    QHash<QString, QString> assetFiles() const { return m_assetFiles; }
    void setAssetFiles(const QHash<QString, QString> &map) { m_assetFiles = map; }
    QHash<QString, QString> customPages() const { return m_customPages; }
    void setCustomPages(const QHash<QString, QString> &map) { m_customPages = map; }

    // Merges a later layer into this one, map by map; the later layer wins
    // for a key both hold.
    void overrideBy(const std::shared_ptr<SiteConfig> &other);

private:
    QHash<QString, QVariant> m_data;
    QHash<QString, QString> m_contentTemplates;
    QHash<QString, QString> m_directoryTemplates;
    QHash<QString, QString> m_assetFiles;
    QHash<QString, QString> m_customPages;
};
