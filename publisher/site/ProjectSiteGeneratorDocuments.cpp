// Document and directory pages: template choice, page values, rendering.

#include "ProjectSiteGenerator.h"

#include "core/db/FileMetadataCache.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/html/HtmlPlainText.h"
#include "core/process/ProcessMessage.h"
#include "publisher/model/DocumentContext.h"
#include "publisher/model/PageView.h"
#include "publisher/model/RelativePagePath.h"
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
#include <mutex>
#include <vector>

// Builds the pages of documents and folders: a template is chosen, the page's values go into a
// view, Mustache renders it, and the reworked HTML is written below the output folder. The work
// runs in three steps: prepareDocumentJob looks up the template and fills caches,
// renderDocumentPage is const and puts its outcome in a DocumentPage, and takeInDocumentPage
// records that outcome in the members. Each rendering borrows a PageRenderer from the
// RendererStock, so loadSiteConfig, which makes the stock, has to run before the first page.
struct ProjectSiteGenerator::PageRenderer
{
    // The source text stays beside its parsed form, so that a changed template is noticed by
    // comparing texts.
    struct ParsedTemplate
    {
        QString text;
        Mustache::Template parsed;
    };

    // Owned here and lent to the Mustache context as a raw pointer for one rendering.
    std::unique_ptr<PartialTemplateLoader> partials;
    Mustache::Renderer renderer;
    QHash<QString, ParsedTemplate> templates;
};

// Renderers wait here between pages; a thread that finds none makes one.
// The lock is held only to take or give one back.
class ProjectSiteGenerator::RendererStock
{
public:
    explicit RendererStock(const QString &projectPath)
        : m_projectPath(projectPath)
        , m_partialTexts(std::make_shared<PartialTextStore>())
    {
    }

    // Hands out the renderer returned last, with the templates it has already parsed. The stock
    // has no upper limit: it grows to the largest number of pages rendered at the same time.
    std::unique_ptr<PageRenderer> take()
    {
        {
            // The inner block ends the lock before a new renderer is made, so other threads do not
            // wait for that.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_free.empty()) {
                auto renderer = std::move(m_free.back());
                m_free.pop_back();
                return renderer;
            }
        }
        auto renderer = std::make_unique<PageRenderer>();
        renderer->partials = std::make_unique<PartialTemplateLoader>(m_projectPath, m_partialTexts);
        return renderer;
    }

    void giveBack(std::unique_ptr<PageRenderer> renderer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_free.push_back(std::move(renderer));
    }

private:
    QString m_projectPath;
    // The renderers of one configuration read each partial file once.
    std::shared_ptr<PartialTextStore> m_partialTexts;
    // Guards m_free alone; the path and the store pointer are set in the constructor and not
    // changed afterwards.
    std::mutex m_mutex;
    std::vector<std::unique_ptr<PageRenderer>> m_free;
};

// Drops what was derived from the previous configuration along with it: the template choices per
// folder, the parsed templates and the partial texts. It must not overlap with a rendering, since
// renderSitePage reads m_renderers without a lock, once to take and once to give back.
void ProjectSiteGenerator::loadSiteConfig()
{
    m_siteConfig = m_configLoader->loadConfig();
    m_defaultContentTemplates.clear();
    // A new configuration may lie at the address of the old one, so the address test in
    // defaultContentTemplate could miss the change; the cache is therefore emptied here as well.
    m_defaultTemplatesConfig = nullptr;
    ++m_configLoads;
    m_renderers = std::make_shared<RendererStock>(m_projectPath);
}

namespace {
// The first key in sorted order wins if its folder is the page's own or a parent of the source.
// For project /p and source /p/docs/a/x.md the page folder is "docs/a"; key "docs/t.html" has
// folder "docs", which differs, but /p/docs is a parent of the source, so the key is returned.
// Without a match the result is empty.
QString findDefaultTemplate(const QHash<QString, QString> &templates, const QString &projectPath,
                            const QString &pageFolderPath, const QString &sourcePath, const char *logPrefix)
{
    QString pageFolder = QDir::cleanPath(QDir(projectPath).relativeFilePath(pageFolderPath));
    // A key without a folder has the path ".", so the project folder itself must be spelled the
    // same way to match.
    if (pageFolder.isEmpty())
        pageFolder = QStringLiteral(".");
    QStringList keys = templates.keys();
    // A hash gives its keys in no fixed order; sorting makes the choice repeatable and decides
    // which of several fitting templates wins.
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
    // Must come first: the steps below look up the document and use m_projectContext without a
    // null check.
    ensureSiteModel();
    const DocumentJob job = prepareDocumentJob(sourcePath);
    const DocumentPage page = renderDocumentPage(job);
    takeInDocumentPage(sourcePath, page);
    return page.rendered ? page.pagePath : QString();
}

// Template lookup stores global names and folder choices in members, so it is done here and not in
// the const rendering step. A job whose document is missing or unreadable goes back without a
// template; renderDocumentPage tests for both before it looks at the template.
ProjectSiteGenerator::DocumentJob ProjectSiteGenerator::prepareDocumentJob(const QString &sourcePath)
{
    DocumentJob job;
    job.document = documentByPath(sourcePath);
    if (!job.document || !job.document->readError().isEmpty())
        return job;
    job.templateKey =
        job.document->isFolder() ? searchDirectoryTemplate(sourcePath) : searchContentTemplate(sourcePath);
    job.templateText = m_configLoader->getTemplateHtml(job.templateKey);
    return job;
}

// Gives the way from the page's folder back to the output folder: with output /out, page
// "guide/a/x.html" lies in /out/guide/a and gets "../..".
QString ProjectSiteGenerator::outputRootOf(const QString &pagePath) const
{
    const QString pageFile = QDir(m_outputPath).filePath(pagePath);
    const QString folder = QFileInfo(pageFile).path();
    // The output folder is absolute; so is a page's folder in it.
    if (folder.startsWith(QLatin1Char('/')) && m_outputPath.startsWith(QLatin1Char('/')))
        return RelativePagePath(folder).to(m_outputPath);
    return QDir(folder).relativeFilePath(m_outputPath);
}

std::shared_ptr<const PageView> ProjectSiteGenerator::rootView() const
{
    // Without a project model the caller gets an empty view, not null.
    if (!m_projectContext)
        return std::make_shared<PageView>();
    return m_projectContext->makeView(nullptr, QString(), QString());
}

ProjectSiteGenerator::DocumentPage ProjectSiteGenerator::renderDocumentPage(const DocumentJob &job) const
{
    DocumentPage page;
    const auto &document = job.document;
    if (!document) {
        QtLog::debug() << "ProjectSiteGenerator::processProjectDocument " << "- Invalid document";
        return page;
    }
    // From here on the page counts as a result; one left invalid is ignored by takeInDocumentPage,
    // with no failure reported.
    page.valid = true;
    const QString sourcePath = document->fullDocumentPath();
    if (!document->readError().isEmpty()) {
        page.failure = document->readError();
        return page;
    }

    const QString pagePath = document->outputPathRelativeToRoot();
    page.pagePath = pagePath;
    const auto view = m_projectContext->makeView(document, QString(), outputRootOf(pagePath));

    const bool isFolder = document->isFolder();
    // Comes before the template check, so a folder without a usable template still gets its JSON
    // pages.
    if (isFolder && !job.listsWrittenApart)
        generateDescendantJsonPages(document, view);
    if (job.templateText.isEmpty()) {
        page.failure = job.templateKey.isEmpty() ? tr("no page template found")
                                                 : tr("the page template %1 is missing or empty").arg(job.templateKey);
        return page;
    }

    // The view has to be complete before renderSitePage, which turns it into the hash the template
    // reads.
    view->setPageDescription(isFolder ? directoryPageDescription(document) : QString());
    // Without a base URL the entry's address stays empty, which takeInDocumentPage takes as "not
    // in the site map". The slash is added here, so the base is expected without one at its end.
    if (!m_baseUrl.isEmpty()) {
        page.siteMapEntry.url = m_baseUrl + QLatin1Char('/') + pagePath;
        // Documents keep the time read with their entry; folders have none.
        page.siteMapEntry.lastModified =
            document->lastModified().isValid() ? document->lastModified() : QFileInfo(sourcePath).lastModified();
        view->setCanonicalUrl(page.siteMapEntry.url);
    }

    QString error;
    QString html = renderSitePage(job.templateKey, job.templateText, view, &error);
    // The HTML may break off where the template failed, so it is dropped and nothing is written.
    if (!error.isEmpty()) {
        page.failure = error;
        return page;
    }

    html = generatePageTitle(sourcePath, isFolder, html);
    html = convertLinkPaths(sourcePath, html);
    html = adjustGFMTaskLists(html);
    html = injectDocLayoutConfig(html);
    // Outside run mode the data attributes go last, so the four steps above still see them.
    if (m_generatorMode == SITE_GENERATOR_RUN)
        html = injectRunningModeConfig(html, QDir(m_projectPath).relativeFilePath(sourcePath), m_projectLastModified,
                                       !isFolder, isFolder, job.templateKey, siteKey());
    else
        html = removeDataAttributes(html);

    // Set before the write: a page that could not be written has both this flag and a failure
    // text.
    page.rendered = true;
    QString failure;
    if (!outputStringContent(m_outputPath, pagePath, html, &failure)) {
        noteWriteFailure(failure);
        page.failure = tr("the page %1 could not be written").arg(pagePath);
    }
    return page;
}

void ProjectSiteGenerator::takeInDocumentPage(const QString &sourcePath, const DocumentPage &page)
{
    if (!page.valid)
        return;
    // A failed page may already carry a site map entry, filled in before rendering; returning here
    // keeps it off the list.
    if (!page.failure.isEmpty()) {
        reportFailedDocument(sourcePath, page.failure);
        return;
    }
    if (!page.siteMapEntry.url.isEmpty())
        m_siteMapEntries.append(page.siteMapEntry);
}

// Sets the error only on failure and never clears it, so callers pass an empty string and test it
// before using the HTML.
QString ProjectSiteGenerator::renderSitePage(const QString &templateKey, const QString &templateText,
                                             const std::shared_ptr<const PageView> &view, QString *error) const
{
    std::unique_ptr<PageRenderer> page = m_renderers->take();
    auto it = page->templates.find(templateKey);
    // A hit needs the same key and the same text; an edited template is parsed again and replaces
    // the old entry under its key.
    if (it == page->templates.end() || it->text != templateText)
        it = page->templates.insert(templateKey, {templateText, Mustache::Template(templateText)});

    Mustache::QtVariantContext context(QVariant(m_projectContext->toHash(view)), page->partials.get());
    const QString html = page->renderer.render(it->parsed, &context);
    // Errors are read while the renderer is still held; once given back, another thread may take
    // it and render with it.
    if (page->renderer.hasError()) {
        const QString partial = page->renderer.errorPartial();
        *error = partial.isEmpty() ? tr("template %1: %2").arg(templateKey, page->renderer.error())
                                   : tr("partial %1: %2").arg(partial, page->renderer.error());
    }
    m_renderers->giveBack(std::move(page));
    return html;
}

void ProjectSiteGenerator::reportFailedDocument(const QString &sourcePath, const QString &reason)
{
    // Every failure is noted here, while the second set lets a source be counted and logged once,
    // however often it fails.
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

// Joins the folder's title with titles and short summaries of its descendants. If the limit were
// 200, each summary would be cut to 40; the loop stops once the text exceeds the limit, so the
// last entry can overshoot and the final cut is needed.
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

// The file's own metadata goes first, then the project-wide template, then the configuration's
// default for the folder.
QString ProjectSiteGenerator::searchContentTemplate(const QString &path)
{
    QString key;
    if (m_metadataCache->contains(path)) {
        const auto metadata = m_metadataCache->getByFilePath(path);
        if (metadata)
            key = metadata->contentTemplate();
    }
    if (key.isEmpty()) {
        // A separate flag is needed because an empty name is a valid answer; testing the name
        // would query the database for each document.
        if (!m_globalContentTemplateLoaded) {
            m_globalContentTemplateName = m_projectDb->projectMetadataDao.getGlobalContentTemplate();
            m_globalContentTemplateLoaded = true;
        }
        key = m_globalContentTemplateName;
    }
    if (key.isEmpty())
        key = defaultContentTemplate(path);
    return key;
}

QString ProjectSiteGenerator::defaultContentTemplate(const QString &path)
{
    // The choice depends on the document's folder alone: it is made once
    // per folder. A name with a backslash, which the folder test takes for a
    // separator, and a folder without a template are looked at each time.
    if (path.contains(QLatin1Char('\\')))
        return findDefaultContentTemplate(m_siteConfig, path);
    if (m_defaultTemplatesConfig != m_siteConfig.get()) {
        m_defaultContentTemplates.clear();
        m_defaultTemplatesConfig = m_siteConfig.get();
    }
    // After /p/docs/a.md has been looked up, /p/docs/b.md is answered from the entry for /p/docs.
    const QString folder = QFileInfo(path).dir().path();
    const auto known = m_defaultContentTemplates.constFind(folder);
    if (known != m_defaultContentTemplates.constEnd())
        return *known;
    const QString key = findDefaultContentTemplate(m_siteConfig, path);
    if (!key.isEmpty())
        m_defaultContentTemplates.insert(folder, key);
    return key;
}

// Same order of precedence as for documents, but the default is searched anew for each folder.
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

// A missing configuration ends like a search without a match: it is logged and the empty key makes
// renderDocumentPage report that no template was found.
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

// The page folder is the folder itself, not its parent: for /p/docs a key "docs/dir.html" matches
// by equal folder.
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
