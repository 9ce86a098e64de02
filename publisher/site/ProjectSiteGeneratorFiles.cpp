// Site assets and project resources (copied), custom pages (rendered).

#include "ProjectSiteGenerator.h"

#include "core/db/FileMetadataCache.h"
#include "core/files/FileUtils.h"
#include "core/html/HtmlPlainText.h"
#include "core/html/HtmlUtils.h"
#include "publisher/model/DocumentContext.h"
#include "publisher/model/PageView.h"
#include "publisher/model/ProjectContext.h"
#include "publisher/model/ProjectContextBuilder.h"
#include "publisher/site/SiteConfigLoader.h"
#include "publisher/site/SiteOutputFile.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString ASSET_OPERATION = QStringLiteral("ProjectSiteGenerator::processSiteAssetFile");
const QString RESOURCE_OPERATION = QStringLiteral("ProjectSiteGenerator::processProjectResource");
} // namespace

bool ProjectSiteGenerator::linksOutOfProject(const QString &sourcePath) const
{
    // Built-in site files lie outside the project by design; only the
    // project's own files are checked.
    const QFileInfo source(sourcePath);
    const QFileInfo projectInfo(m_projectPath);
    const QString projectFolder = QDir::cleanPath(projectInfo.absoluteFilePath());
    const QString sourceFile = QDir::cleanPath(source.absoluteFilePath());
    if (!FileUtils::isParent(projectFolder, sourceFile))
        return false;
    // A path with no symbolic link below the project folder stays inside it:
    // each step is looked at without following it, and only a path with a
    // link on it is resolved whole.
    const QStringList steps = sourceFile.mid(projectFolder.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString step = projectFolder;
    bool linked = false;
    for (const QString &name : steps) {
        step += QLatin1Char('/') + name;
        struct stat status;
        if (::lstat(QFile::encodeName(step).constData(), &status) != 0)
            return false; // nothing to copy; the copy reports it
        if (S_ISLNK(status.st_mode)) {
            linked = true;
            break;
        }
    }
    if (!linked)
        return false;
    if (!source.exists())
        return false;
    const QString target = source.canonicalFilePath();
    const QString project = m_canonicalProjectPath.isEmpty() ? projectInfo.canonicalFilePath() : m_canonicalProjectPath;
    return target.isEmpty() || project.isEmpty() || !FileUtils::isParent(project, target);
}

bool ProjectSiteGenerator::copySiteFile(const QString &operation, const QString &sourcePath,
                                        const QString &outputFile, KnownFolders *knownFolders) const
{
    if (outputFile.isEmpty()) {
        QtLog::critical() << operation << " - Refused a path outside the output directory for: " << sourcePath;
        return false;
    }
    if (linksOutOfProject(sourcePath)) {
        QtLog::warning() << operation << " - Skipped a symbolic link that leads out of the project: " << sourcePath
                         << " => " << QFileInfo(sourcePath).canonicalFilePath();
        return false;
    }

    const QString folder = QFileInfo(outputFile).absolutePath();
    if (!knownFolders || !knownFolders->contains(folder)) {
        if (!QDir(folder).exists()) {
            if (!QDir::root().mkpath(folder)) {
                const QString reason = qt_error_string(errno);
                QtLog::critical() << operation << " - Failed to create directory: " << folder;
                noteWriteFailure(
                    tr("Failed to write %1: the folder %2 cannot be made (%3)").arg(outputFile, folder, reason));
                return false;
            }
            QtLog::debug() << operation << " " << "- Created directory: " << folder;
        }
        if (knownFolders)
            knownFolders->insert(folder);
    }

    // Whatever stands at the copy's place (a link that leads nowhere
    // included) is replaced by the complete copy only.
    QString reason;
    if (SiteOutputFile::copy(sourcePath, outputFile, &reason, m_earlierFiles.get())) {
        if (operation == RESOURCE_OPERATION)
            QtLog::debug() << "ProjectSiteGenerator::processProjectResource - Copied file: " << sourcePath << " => "
                           << outputFile;
        else
            QtLog::debug() << operation << " " << "- Copied file: " << sourcePath << " => " << outputFile;
        return true;
    }
    // A file of the project that cannot be read (a link that leads nowhere,
    // no permission) is left out of the site, as it always was; only a copy
    // that could not be written fails the export.
    if (::access(QFile::encodeName(sourcePath).constData(), R_OK) != 0) {
        QtLog::warning() << operation << " - Skipped a file that cannot be read: " << sourcePath << ", error=" << reason;
        return false;
    }
    QtLog::critical() << operation << " - Failed to copy file: " << sourcePath << " => " << outputFile
                      << ", error=" << reason;
    noteWriteFailure(tr("Failed to write %1: %2").arg(outputFile, reason));
    return false;
}

void ProjectSiteGenerator::processSiteAssetFile(const QString &relativePath, const QString &sourcePath)
{
    if (!QFileInfo(m_projectPath).isDir())
        return;
    copySiteAsset(relativePath, sourcePath, nullptr);
}

bool ProjectSiteGenerator::isDesignerAsset(const QString &relativePath)
{
    static const QStringList designerFiles = {QStringLiteral("plugins/designer.js"),
                                              QStringLiteral("plugins/designer-helpers.js"),
                                              QStringLiteral("styles/designer.css")};
    return designerFiles.contains(QDir::cleanPath(relativePath), Qt::CaseInsensitive);
}

void ProjectSiteGenerator::copySiteAsset(const QString &relativePath, const QString &sourcePath,
                                         KnownFolders *knownFolders)
{
    // The in-page designer works only against the local server.
    if (m_generatorMode != SITE_GENERATOR_RUN && isDesignerAsset(relativePath))
        return;
    copySiteFile(ASSET_OPERATION, sourcePath, outputFilePath(m_outputPath, relativePath), knownFolders);
}

void ProjectSiteGenerator::processProjectResource(const QString &sourcePath)
{
    if (!QFileInfo(m_projectPath).isDir())
        return;
    // Asked for one file, the same rule as the whole step's.
    if (!isProjectResource(sourcePath)) {
        QtLog::debug() << "ProjectSiteGenerator::processProjectResource - not a resource of the site: " << sourcePath;
        return;
    }
    copyProjectResource(sourcePath, nullptr);
}

void ProjectSiteGenerator::copyProjectResource(const QString &sourcePath, KnownFolders *knownFolders)
{
    copySiteFile(RESOURCE_OPERATION, sourcePath, resourceOutputPath(sourcePath), knownFolders);
}

void ProjectSiteGenerator::processSiteCustomPage(const QString &relativePath, const QString &sourcePath, bool refresh)
{
    if (refresh)
        reloadSiteModel();
    else
        ensureSiteModel();
    takeInDocumentPage(sourcePath, renderCustomPage(relativePath, sourcePath));
}

ProjectSiteGenerator::DocumentPage ProjectSiteGenerator::renderCustomPage(const QString &relativePath,
                                                                         const QString &sourcePath) const
{
    DocumentPage page = composeCustomPage(relativePath, sourcePath);
    writeCustomPage(&page);
    return page;
}

ProjectSiteGenerator::DocumentPage ProjectSiteGenerator::composeCustomPage(const QString &relativePath,
                                                                          const QString &sourcePath) const
{
    DocumentPage page;
    page.valid = true;
    page.pagePath = relativePath;
    const auto view = m_projectContext->makeView(nullptr, relativePath, outputRootOf(relativePath));

    if (!QFileInfo(sourcePath).isFile()) {
        page.failure = tr("not a regular file");
        return page;
    }
    // A page that reads empty may still be being written by an editor.
    bool read = false;
    QString text = FileUtils::readFileToString(sourcePath, &read, "UTF-8");
    for (int retry = 0; read && text.isEmpty() && retry < CUSTOM_PAGE_READ_RETRIES; ++retry) {
        QtLog::debug() << "ProjectSiteGenerator::processSiteCustomPage " << "- file not ready: " << sourcePath;
        QThread::msleep(static_cast<unsigned long>(m_customPageRetryWaitMs));
        text = FileUtils::readFileToString(sourcePath, &read, "UTF-8");
    }
    if (!read) {
        page.failure = tr("the file cannot be read");
        return page;
    }

    // Rendered twice: the description comes from the rendered page and is
    // shown by that same page.
    const QString templateKey = QStringLiteral("custom:") + relativePath;
    QString error;
    const QString firstRendering = renderSitePage(templateKey, text, view, &error);
    // A page whose template is broken would be written cut off where the
    // error stopped the rendering.
    if (!error.isEmpty()) {
        page.failure = error;
        return page;
    }
    view->setPageDescription(extractCustomPageDescription(firstRendering));
    SiteMapEntry siteMapEntry;
    if (!m_baseUrl.isEmpty()) {
        siteMapEntry = {m_baseUrl + QLatin1Char('/') + relativePath, QFileInfo(sourcePath).lastModified()};
        view->setCanonicalUrl(siteMapEntry.url);
    }
    QString html = renderSitePage(templateKey, text, view, &error);
    if (!error.isEmpty()) {
        page.failure = error;
        return page;
    }

    if (m_generatorMode == SITE_GENERATOR_RUN)
        html = injectRunningModeConfig(html, relativePath, m_projectLastModified, false, false, QString(),
                                       siteKey());
    else
        html = removeDataAttributes(html);
    html = generatePageTitle(sourcePath, html);
    page.html = convertLinkPaths(sourcePath, html);
    page.rendered = true;
    page.siteMapEntry = siteMapEntry;
    return page;
}

void ProjectSiteGenerator::writeCustomPage(DocumentPage *page) const
{
    if (!page->rendered)
        return;
    QString failure;
    const bool written = outputStringContent(m_outputPath, page->pagePath, page->html, &failure);
    page->html = QString();
    if (!written) {
        noteWriteFailure(failure);
        page->failure = tr("the page %1 could not be written").arg(page->pagePath);
        page->siteMapEntry = SiteMapEntry();
        return;
    }
    QtLog::debug() << "ProjectSiteGenerator::processSiteCustomPage - Output custome page: "
                   << QDir(m_outputPath).filePath(page->pagePath);
}

QString ProjectSiteGenerator::extractCustomPageDescription(const QString &html)
{
    // The page's own content only: not its navigation, header or footer.
    return HtmlPlainText::cut(HtmlPlainText::fromPage(html), DocumentContext::PAGE_DESC_MAX_SIZE);
}
