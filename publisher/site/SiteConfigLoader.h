#pragma once

#include "core/pagetemplate/PageTemplate.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "core/pagetemplate/PageTemplateDao.h"
#include "core/pagetemplate/PageTemplateData.h"
#include "core/pagetemplate/PageTemplateStyle.h"
#include "publisher/site/SiteConfig.h"
#include "publisher/site/SiteGeneratorMode.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class PartialTextStore;
class ProjectConfigDatabase;

// Builds the site configuration of one project from its layers, each a folder
// of files: the application's built-in "__site__" folder, the page templates
// built from blocks, and the project's own "__site__" folder; a later layer
// overrides an earlier one. Keeps the text of every content and directory
// template of the last load.
//
// The middle layer comes from the page templates stored in the project
// database: before its first build a loader sets up the default templates and
// refreshes them from the block library; every build renders each stored
// template into the project's page-template cache folder.
//
// One loader belongs to one site generator, whose mode it reads through a
// pointer each time it needs it, so that a later mode change takes effect.
class SiteConfigLoader
{
public:
    using DataMapPtr = PageTemplateDao::MapPtr<PageTemplateData>;
    using BlocksMapPtr = PageTemplateDao::MapPtr<PageTemplateBlock>;
    using StyleMapPtr = PageTemplateDao::MapPtr<PageTemplateStyle>;

    // Rounds of waiting for a template that reads empty while it is still
    // being written, and the wait of one round.
    static const int TEMPLATE_READ_RETRIES;
    static const int TEMPLATE_READ_RETRY_WAIT_MS;

    // database: the project's database when the caller has it open already;
    // else the loader opens one.
    SiteConfigLoader(const QString &projectPath, const SiteGeneratorMode *mode,
                     std::shared_ptr<ProjectConfigDatabase> database = nullptr);
    ~SiteConfigLoader();
    SiteConfigLoader(const SiteConfigLoader &) = delete;
    SiteConfigLoader &operator=(const SiteConfigLoader &) = delete;

    QString projectPath() const { return m_projectPath; }
    SiteGeneratorMode mode() const;

    // All layers merged, never null; refills the template text cache.
    std::shared_ptr<SiteConfig> loadConfig();
    // The application's built-in "__site__" folder, never null.
    std::shared_ptr<SiteConfig> loadSystemDefaultConfig();
    // The page templates built from blocks, written to the project's
    // page-template cache folder; never null.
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

    // Adds the default page templates, default data values and project
    // metadata that the project database lacks, and renews the display names
    // of the default templates and the HTML of blocks that are not
    // code-editable.
    // What the check read of the tables it looked at, for the build that
    // follows: a list is null when the check wrote into its table.
    struct CheckedTemplateRows
    {
        PageTemplate::ListPtr templates;
        PageTemplateData::ListPtr defaultData;
        PageTemplateBlock::ListPtr blocks;
    };
    CheckedTemplateRows initDefaultPageTemplates();
    // Stores a default template with its library blocks and their default
    // styles when its path is not stored yet (`stored` is null); otherwise
    // only renews a non-empty display name of the stored one.
    void checkAndCreateDefaultPageTemplate(const QString &relativePath, const QString &displayName,
                                           const QStringList &blockNames, const std::shared_ptr<PageTemplate> &stored);

    // The template's blocks joined in order, static blocks rendered with their
    // data over `defaults` (buildDefaultDataHash), dynamic blocks left as
    // Mustache; null when the template has no block list.
    QString buildBlocksContent(const QVariantHash &defaults, const DataMapPtr &blockDataMap,
                               const BlocksMapPtr &blocksMap, const PageTemplate &pageTemplate) const;
    // One style element with the styles of the template's blocks; null when
    // the template has no block list. Nothing inside can end the element.
    QString buildBlocksStylesheet(const StyleMapPtr &styleMap, const BlocksMapPtr &blocksMap,
                                  const PageTemplate &pageTemplate) const;
    QVariantHash buildDefaultDataHash(const PageTemplateData::ListPtr &defaultDataList) const;
    // The default values with the block's own values over them.
    QVariantHash buildBlockDataHash(const QVariantHash &defaults, const DataMapPtr &blockDataMap, int blockId) const;

    // The wait of one retry round for a template still being written.
    int templateRetryWait() const { return m_templateRetryWaitMs; }
    void setTemplateRetryWait(int milliseconds);
    // How many retry rounds the last template read waited.
    int templateRetryRoundsWaited() const { return m_templateRetryRoundsWaited; }

private:
    void fillTemplateCache(const SiteConfig &config);

    QString m_projectPath;
    const SiteGeneratorMode *m_mode;
    std::shared_ptr<ProjectConfigDatabase> m_projectDb;
    bool m_defaultTemplatesReady = false;
    QHash<QString, QString> m_templateHtml;
    int m_templateRetryWaitMs;
    int m_templateRetryRoundsWaited = 0;
    // While the page templates are built: the partial texts they share.
    std::shared_ptr<PartialTextStore> m_partialTexts;
};
