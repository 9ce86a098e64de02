// Document and directory pages: template choice, page values, rendering.

#include "ProjectSiteGenerator.h"

#include "core/db/FileMetadataCache.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/html/HtmlPlainText.h"
#include "core/process/ProcessMessage.h"
#include "publisher/model/DocumentContext.h"
#include "publisher/model/ProjectContext.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/site/PartialTemplateLoader.h"
#include "publisher/site/SiteConfig.h"
#include "publisher/site/SiteConfigLoader.h"
#include "utils/QtLog.h"
#include "utils/mustache/Mustache.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

struct ProjectSiteGenerator::PageRenderer
{
    struct ParsedTemplate
    {
        QString text;
        Mustache::Template parsed;
    };

    std::shared_ptr<SiteConfig> config;
    std::unique_ptr<PartialTemplateLoader> partials;
    Mustache::Renderer renderer;
    QHash<QString, ParsedTemplate> templates;
};

namespace {
QString findDefaultTemplate(const QHash<QString, QString> &templates, const QString &projectPath,
                            const QString &pageFolderPath, const QString &sourcePath, const char *logPrefix)
{
    QString pageFolder = QDir::cleanPath(QDir(projectPath).relativeFilePath(pageFolderPath));
    if (pageFolder.isEmpty())
        pageFolder = QStringLiteral(".");
    QStringList keys = templates.keys();
    std::sort(keys.begin(), keys.end(), &ProjectSiteGenerator::compareContentTemplateRelativePath);
    QtLog::debug() << logPrefix << keys.join(QStringLiteral(", "));
    for (const QString &key : keys) {
        const QString keyFolder = QDir::cleanPath(QFileInfo(key).path());
        if (keyFolder == pageFolder)
            return key;
        const QString servedFolder = QFileInfo(QDir(projectPath).filePath(key)).path();
        if (FileUtils::isParent(servedFolder, sourcePath))
            return key;
    }
    return {};
}
} // namespace

QString ProjectSiteGenerator::processProjectDocument(const QString &sourcePath)
{
    if (!m_siteConfig)
        m_siteConfig = m_configLoader->loadConfig();
    if (!m_projectContext) {
        m_projectContext = m_contextBuilder->build(m_siteConfig);
        m_metadataCache->reload();
        checkVisibilityInNavigation();
    }

    const auto document = m_projectContext->findDocumentByPath(sourcePath);
    if (!document) {
        QtLog::debug() << "ProjectSiteGenerator::processProjectDocument " << "- Invalid document: " << sourcePath;
        return {};
    }
    if (!document->readError().isEmpty()) {
        reportFailedDocument(sourcePath, document->readError());
        return {};
    }
    m_projectContext->setCurrentDocument(document);

    const QString pagePath = document->outputPathRelativeToRoot();
    const QString pageFile = QDir(m_outputPath).filePath(pagePath);
    m_projectContext->setOutputRootRelativeToCurrent(QFileInfo(pageFile).dir().relativeFilePath(m_outputPath));

    const bool isFolder = document->isFolder();
    QString templateKey;
    if (isFolder) {
        generateDescendantJsonPages(document);
        templateKey = searchDirectoryTemplate(sourcePath);
    } else {
        templateKey = searchContentTemplate(sourcePath);
    }
    const QString templateText = m_configLoader->getTemplateHtml(templateKey);
    if (templateText.isEmpty()) {
        reportFailedDocument(sourcePath, templateKey.isEmpty()
                                             ? tr("no page template found")
                                             : tr("the page template %1 is missing or empty").arg(templateKey));
        return {};
    }

    m_projectContext->setCurrentPageDescription(isFolder ? directoryPageDescription(document) : QString());

    SiteMapEntry siteMapEntry;
    if (!m_baseUrl.isEmpty()) {
        siteMapEntry.url = m_baseUrl + QLatin1Char('/') + pagePath;
        siteMapEntry.lastModified = QFileInfo(sourcePath).lastModified();
        m_projectContext->setCurrentCanonicalUrl(siteMapEntry.url);
    }

    QtLog::debug() << "ProjectSiteGenerator::processProjectDocument " << "- htmlTemplate=" << templateText;
    QString error;
    QString html = renderSitePage(templateKey, templateText, &error);
    if (!error.isEmpty()) {
        reportFailedDocument(sourcePath, error);
        return {};
    }

    html = generatePageTitle(sourcePath, html);
    html = convertLinkPaths(sourcePath, html);
    html = adjustGFMTaskLists(html);
    html = injectDocLayoutConfig(html);
    if (m_generatorMode == SITE_GENERATOR_RUN)
        html = injectRunningModeConfig(html, QDir(m_projectPath).relativeFilePath(sourcePath), m_projectLastModified,
                                       !isFolder, isFolder, templateKey);
    else
        html = removeDataAttributes(html);

    if (!outputStringContent(m_outputPath, pagePath, html)) {
        reportFailedDocument(sourcePath, tr("the page %1 could not be written").arg(pagePath));
        return pagePath;
    }
    if (!siteMapEntry.url.isEmpty())
        m_siteMapEntries.append(siteMapEntry);
    return pagePath;
}

QString ProjectSiteGenerator::renderSitePage(const QString &templateKey, const QString &templateText, QString *error)
{
    // A new configuration may come with changed partials and templates.
    if (!m_pageRenderer || m_pageRenderer->config != m_siteConfig) {
        m_pageRenderer = std::make_shared<PageRenderer>();
        m_pageRenderer->config = m_siteConfig;
        m_pageRenderer->partials = std::make_unique<PartialTemplateLoader>(m_projectPath);
    }
    auto it = m_pageRenderer->templates.find(templateKey);
    if (it == m_pageRenderer->templates.end() || it->text != templateText)
        it = m_pageRenderer->templates.insert(templateKey, {templateText, Mustache::Template(templateText)});

    Mustache::QtVariantContext context(QVariant(m_projectContext->toHash()), m_pageRenderer->partials.get());
    const QString html = m_pageRenderer->renderer.render(it->parsed, &context);
    if (m_pageRenderer->renderer.hasError()) {
        const QString partial = m_pageRenderer->renderer.errorPartial();
        *error = partial.isEmpty() ? tr("template %1: %2").arg(templateKey, m_pageRenderer->renderer.error())
                                   : tr("partial %1: %2").arg(partial, m_pageRenderer->renderer.error());
    }
    return html;
}

void ProjectSiteGenerator::reportFailedDocument(const QString &sourcePath, const QString &reason)
{
    m_failedSources.insert(sourcePath);
    if (m_reportedFailures.contains(sourcePath))
        return;
    m_reportedFailures.insert(sourcePath);
    ++m_failedDocuments;
    QtLog::critical() << "ProjectSiteGenerator::processProjectDocument - Failed to render document: " << sourcePath
                      << ", reason=" << reason;
    // Pages are rendered in the steps of a generation, where the failure
    // line keeps the step's progress, or on request once the run task's
    // generation is over.
    const int percent = m_generatorMode == SITE_GENERATOR_RUN ? 95 : m_progressPercent;
    ProcessMessage::logProgress(percent, tr("Failed to render %1: %2").arg(displayedSource(sourcePath), reason));
}

QString ProjectSiteGenerator::directoryPageDescription(const std::shared_ptr<DocumentContext> &folder) const
{
    const int maxSize = DocumentContext::PAGE_DESC_MAX_SIZE;
    QString description = folder->title();
    const auto descendants = folder->descendantFlatList();
    if (descendants && !descendants->empty()) {
        description += QStringLiteral(" - ");
        for (const auto &descendant : *descendants) {
            if (!descendant)
                continue;
            description += descendant->title() + QStringLiteral(" - ")
                + HtmlPlainText::cut(descendant->contentSummary(), maxSize / 5) + QLatin1Char(' ');
            if (description.length() > maxSize)
                break;
        }
    }
    return HtmlPlainText::cut(description, maxSize).trimmed();
}

QString ProjectSiteGenerator::searchContentTemplate(const QString &path)
{
    QString key;
    if (m_metadataCache->contains(path)) {
        const auto metadata = m_metadataCache->getByFilePath(path);
        if (metadata)
            key = metadata->contentTemplate();
    }
    if (key.isEmpty()) {
        if (!m_globalContentTemplateLoaded) {
            m_globalContentTemplateName = m_projectDb->projectMetadataDao.getGlobalContentTemplate();
            m_globalContentTemplateLoaded = true;
        }
        key = m_globalContentTemplateName;
    }
    if (key.isEmpty())
        key = findDefaultContentTemplate(m_siteConfig, path);
    return key;
}

QString ProjectSiteGenerator::searchDirectoryTemplate(const QString &path)
{
    QString key;
    if (m_metadataCache->contains(path)) {
        const auto metadata = m_metadataCache->getByFilePath(path);
        if (metadata)
            key = metadata->directoryTemplate();
    }
    if (key.isEmpty()) {
        if (!m_globalDirectoryTemplateLoaded) {
            m_globalDirectoryTemplateName = m_projectDb->projectMetadataDao.getGlobalDirectoryTemplate();
            m_globalDirectoryTemplateLoaded = true;
        }
        key = m_globalDirectoryTemplateName;
    }
    if (key.isEmpty())
        key = findDefaultDirectoryTemplate(m_siteConfig, path);
    return key;
}

QString ProjectSiteGenerator::findDefaultContentTemplate(const std::shared_ptr<const SiteConfig> &siteConfig,
                                                         const QString &path) const
{
    QString key;
    if (siteConfig)
        key = findDefaultTemplate(siteConfig->contentTemplates(), m_projectPath, QFileInfo(path).dir().path(), path,
                                  "ProjectSiteGenerator::findContentTemplateRelativePath "
                                  "- contentTemplateRelativePaths: ");
    if (key.isEmpty())
        QtLog::critical() << "No content tempalte found for document file: " << path;
    return key;
}

QString ProjectSiteGenerator::findDefaultDirectoryTemplate(const std::shared_ptr<const SiteConfig> &siteConfig,
                                                           const QString &path) const
{
    QString key;
    if (siteConfig)
        key = findDefaultTemplate(siteConfig->directoryTemplates(), m_projectPath, QDir(path).path(), path,
                                  "ProjectSiteGenerator::findDirectoryTemplateRelativePath "
                                  "- directoryTemplateRelativePaths: ");
    if (key.isEmpty())
        QtLog::critical() << "No directory tempalte found for document dir: " << path;
    return key;
}
