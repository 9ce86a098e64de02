#pragma once

#include "publisher/site/SiteConfig.h"
#include "publisher/site/SiteGeneratorMode.h"

#include <QHash>
#include <QString>

#include <memory>

class ProjectConfigDatabase;

// Builds the site configuration of one project from its layers, each a folder
// of files: the application's built-in "__site__" folder, the page templates
// built from blocks, and the project's own "__site__" folder; a later layer
// overrides an earlier one. Keeps the text of every content and directory
// template of the last load.
//
// One loader belongs to one site generator, whose mode it reads through a
// pointer each time it needs it, so that a later mode change takes effect.
class SiteConfigLoader
{
public:
    // Rounds of waiting for a template that reads empty while it is still
    // being written, and the wait of one round.
    static const int TEMPLATE_READ_RETRIES;
    static const int TEMPLATE_READ_RETRY_WAIT_MS;

    SiteConfigLoader(const QString &projectPath, const SiteGeneratorMode *mode);
    ~SiteConfigLoader();
    SiteConfigLoader(const SiteConfigLoader &) = delete;
    SiteConfigLoader &operator=(const SiteConfigLoader &) = delete;

    QString projectPath() const { return m_projectPath; }
    SiteGeneratorMode mode() const;

    // All layers merged, never null; refills the template text cache.
    std::shared_ptr<SiteConfig> loadConfig();
    // The application's built-in "__site__" folder, never null.
    std::shared_ptr<SiteConfig> loadSystemDefaultConfig();
    // The page templates built from blocks; null while this layer is not built.
    std::shared_ptr<SiteConfig> loadPageTemplatesConfig();
    // The project's "__site__" folder; null when the project folder is unusable.
    std::shared_ptr<SiteConfig> loadUserDefinedConfig();
    // The files of one folder, filed by name alone; never null.
    std::shared_ptr<SiteConfig> loadConfigFromDisk(const QString &folderPath);

    // The cached text of a content or directory template of the last load;
    // empty when the relative path is not a template of that load.
    QString getTemplateHtml(const QString &relativePath) const;

    // File-name tests, letter case ignored; only the file name is looked at.
    static bool isContentTemplate(const QString &fileName);
    static bool isDirectoryTemplate(const QString &fileName);
    // Any ".html" that is not a content template (directory templates too).
    static bool isCustomPage(const QString &fileName);

    // The wait of one retry round for a template still being written.
    int templateRetryWait() const { return m_templateRetryWaitMs; }
    void setTemplateRetryWait(int milliseconds);

private:
    void fillTemplateCache(const SiteConfig &config);

    QString m_projectPath;
    const SiteGeneratorMode *m_mode;
    std::shared_ptr<ProjectConfigDatabase> m_projectDb;
    bool m_defaultTemplatesReady = false;
    QHash<QString, QString> m_templateHtml;
    int m_templateRetryWaitMs;
};
