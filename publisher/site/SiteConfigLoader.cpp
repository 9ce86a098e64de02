/*
 * Builds a project's site configuration from layers of files and keeps the text of its templates
 * in memory. loadConfig() starts from the application's own "__site__" folder, lays the page
 * templates and then the project's "__site__" folder over it, and last reads the templates left
 * after merging into m_templateHtml. getTemplateHtml() answers from that cache alone, so
 * loadConfig() has to run first. Layers override one another by key, the path relative to the
 * layer's folder, so a project file replaces a default one by having the same relative path.
 */
#include "publisher/site/SiteConfigLoader.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "publisher/site/SiteFiles.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

#include <vector>

// Together with the wait below this bounds the retrying: 50 rounds of 100 ms make about 5 seconds
// of sleep at most, the reads not counted.
const int SiteConfigLoader::TEMPLATE_READ_RETRIES = 50;
const int SiteConfigLoader::TEMPLATE_READ_RETRY_WAIT_MS = 100;

namespace {

const QString PAGE_SUFFIX = QStringLiteral(".html");
const QString CONTENT_TEMPLATE_PREFIX = QStringLiteral("content_template");
const QString DIRECTORY_TEMPLATE_PREFIX = QStringLiteral("directory_template");
const QString SITE_FOLDER = QStringLiteral("__site__");

// Accepts a bare name or a path, of which only the last part is tested, and ignores case:
// "sub/Content_Template_a.HTML" passes for "content_template".
bool hasPrefixAndHtmlSuffix(const QString &fileName, const QString &prefix)
{
    const QString name = QFileInfo(fileName).fileName();
    return name.startsWith(prefix, Qt::CaseInsensitive) && name.endsWith(PAGE_SUFFIX, Qt::CaseInsensitive);
}

// Size of the file as the disk reports it now; -1 when it is missing.
qint64 currentFileSize(const QString &path)
{
    // A QFileInfo may cache what it has read, so a new one is made at each call; a kept one could
    // go on reporting the old size.
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

QString readTemplate(const QString &path)
{
    return FileUtils::readFileToString(path, nullptr, "UTF-8");
}

} // namespace

// The mode is kept as a pointer, not copied, so the pointed-to value must outlive the loader. A
// database passed in is used instead of creating one; without a project folder even that is
// ignored and m_projectDb stays null.
SiteConfigLoader::SiteConfigLoader(const QString &projectPath, const SiteGeneratorMode *mode,
                                   std::shared_ptr<ProjectConfigDatabase> database)
    : m_projectPath(projectPath)
    , m_mode(mode)
    , m_templateRetryWaitMs(TEMPLATE_READ_RETRY_WAIT_MS)
{
    // The database file lies inside the project folder: without a usable
    // folder there is nothing to open (and no stray file in the working folder).
    if (!projectPath.isEmpty() && QFileInfo(projectPath).isDir())
        m_projectDb = database ? std::move(database) : ProjectConfigDatabase::create(projectPath);
    else
        QtLog::debug() << "SiteConfigLoader::SiteConfigLoader - no project folder, projectPath=" << projectPath;
}

SiteConfigLoader::~SiteConfigLoader() = default;

// Reads through the pointer at each call, so a mode changed by its owner is seen at once. A null
// pointer means export.
SiteGeneratorMode SiteConfigLoader::mode() const
{
    return m_mode ? *m_mode : SITE_GENERATOR_EXPORT;
}

void SiteConfigLoader::setTemplateRetryWait(int milliseconds)
{
    // A negative wait becomes 0, since msleep() takes an unsigned number and would otherwise sleep
    // for a very long time. With 0 the rounds still run, without a pause.
    m_templateRetryWaitMs = qMax(0, milliseconds);
}

// The order of the layers is their priority: each overrideBy() wins over what came before, so the
// project's files come last. A layer that is null is skipped. The cache is filled after merging,
// so templates that were overridden are not read.
std::shared_ptr<SiteConfig> SiteConfigLoader::loadConfig()
{
    auto config = loadSystemDefaultConfig();
    if (auto pageTemplates = loadPageTemplatesConfig())
        config->overrideBy(pageTemplates);
    if (auto userDefined = loadUserDefinedConfig())
        config->overrideBy(userDefined);
    fillTemplateCache(*config);
    return config;
}

void SiteConfigLoader::fillTemplateCache(const SiteConfig &config)
{
    // Drops the texts of an earlier load, so templates that have since left the configuration are
    // not served any more.
    m_templateHtml.clear();

    // A template that read empty, with its size at that time, against which the next round
    // compares.
    struct Pending
    {
        QString key;
        QString path;
        qint64 size;
    };
    std::vector<Pending> pending;

    const auto readAll = [&](const QHash<QString, QString> &templates) {
        for (auto it = templates.cbegin(); it != templates.cend(); ++it) {
            // The size is taken before the read: a write that lands after the
            // read then shows up as a change.
            const qint64 size = currentFileSize(it.value());
            const QString text = readTemplate(it.value());
            // Stored even when empty: if the retries below bring nothing better, the key still has
            // its empty text.
            m_templateHtml.insert(it.key(), text);
            if (text.isEmpty())
                pending.push_back({it.key(), it.value(), size});
        }
    };
    readAll(config.contentTemplates());
    readAll(config.directoryTemplates());

    // A template that reads empty may be in the middle of being written. Wait
    // one round for all such templates together, then read again only those
    // whose size changed meanwhile; a template whose size stays the same is
    // empty for good and costs no further wait.
    m_templateRetryRoundsWaited = 0;
    // Example: a template has size 0 at first and 1200 after the first wait. It is read again and,
    // if text arrives, is done. One still at 0 is dropped in that same round, so a lasting empty
    // template costs one wait of 100 ms. A missing file has size -1 and is treated alike: it is
    // read if it appears during the wait.
    for (int round = 0; round < TEMPLATE_READ_RETRIES && !pending.empty(); ++round) {
        QThread::msleep(static_cast<unsigned long>(m_templateRetryWaitMs));
        ++m_templateRetryRoundsWaited;
        std::vector<Pending> stillWriting;
        for (Pending &entry : pending) {
            const qint64 size = currentFileSize(entry.path);
            if (size == entry.size)
                continue;
            QtLog::debug() << "SiteConfigLoader::loadConfig " << "- file not ready: " << entry.path;
            const QString text = readTemplate(entry.path);
            m_templateHtml.insert(entry.key, text);
            if (text.isEmpty()) {
                // The new size becomes the measure for the next round; with the old one, a file
                // that has stopped changing would be read again in each remaining round.
                entry.size = size;
                stillWriting.push_back(entry);
            }
        }
        pending.swap(stillWriting);
    }
}

// Sorts the application's own site files by kind. The data map is not set and stays empty.
std::shared_ptr<SiteConfig> SiteConfigLoader::loadSystemDefaultConfig()
{
    auto config = std::make_shared<SiteConfig>();
    const QDir siteDir(PathUtils::resourcesDir().filePath(SITE_FOLDER));

    QHash<QString, QString> contentTemplates;
    QHash<QString, QString> directoryTemplates;
    QHash<QString, QString> assetFiles;
    QHash<QString, QString> customPages;

    // Looked for anywhere in the absolute path, which is why the entries include the "__site__"
    // folder and both outer slashes.
    static const QStringList ASSET_FOLDERS = {QStringLiteral("/__site__/images/"),
                                              QStringLiteral("/__site__/styles/"),
                                              QStringLiteral("/__site__/plugins/")};
    static const QStringList PAGE_SUFFIXES = {QStringLiteral(".txt"), QStringLiteral(".json"),
                                              QStringLiteral(".xml"), PAGE_SUFFIX};

    for (const QFileInfo &file : SiteFiles::list(siteDir.path())) {
        const QString absolutePath = file.absoluteFilePath();
        QtLog::debug() << "resource: " << absolutePath;
        const QString relativePath = siteDir.relativeFilePath(absolutePath);
        const QString fileName = file.fileName();

        const bool inAssetFolder = std::any_of(ASSET_FOLDERS.cbegin(), ASSET_FOLDERS.cend(), [&](const QString &folder) {
            return absolutePath.contains(folder, Qt::CaseInsensitive);
        });
        const bool pageSuffix = std::any_of(PAGE_SUFFIXES.cbegin(), PAGE_SUFFIXES.cend(), [&](const QString &suffix) {
            return fileName.endsWith(suffix, Qt::CaseInsensitive);
        });

        // The first match wins, so the order matters. An HTML page under "plugins/" is an asset
        // although its suffix is that of a page, and "content_template_a.html" is a template
        // before the suffix test could make it a custom page. What matches nothing, such as
        // "logo.png" at the top, is an asset.
        if (inAssetFolder)
            assetFiles.insert(relativePath, absolutePath);
        else if (isContentTemplate(fileName))
            contentTemplates.insert(relativePath, absolutePath);
        else if (isDirectoryTemplate(fileName))
            directoryTemplates.insert(relativePath, absolutePath);
        else if (pageSuffix)
            customPages.insert(relativePath, absolutePath);
        else
            assetFiles.insert(relativePath, absolutePath);
    }

    config->setContentTemplates(contentTemplates);
    config->setDirectoryTemplates(directoryTemplates);
    config->setAssetFiles(assetFiles);
    config->setCustomPages(customPages);
    return config;
}

// Null tells loadConfig() that there is no project layer, which leaves the defaults in force.
std::shared_ptr<SiteConfig> SiteConfigLoader::loadUserDefinedConfig()
{
    if (m_projectPath.isEmpty() || !QFileInfo(m_projectPath).isDir()) {
        QtLog::debug() << "SiteConfigLoader::loadUserDefinedConfig " << "- No project path specified";
        return nullptr;
    }
    return loadConfigFromDisk(QDir(m_projectPath).filePath(SITE_FOLDER));
}

std::shared_ptr<SiteConfig> SiteConfigLoader::loadConfigFromDisk(const QString &folderPath)
{
    auto config = std::make_shared<SiteConfig>();
    const QDir folder(folderPath);

    QHash<QString, QString> contentTemplates;
    QHash<QString, QString> directoryTemplates;
    QHash<QString, QString> assetFiles;
    QHash<QString, QString> customPages;

    for (const QFileInfo &file : SiteFiles::list(folderPath)) {
        const QString absolutePath = file.absoluteFilePath();
        QtLog::debug() << "disk config file: " << absolutePath;
        const QString relativePath = folder.relativeFilePath(absolutePath);
        const QString fileName = file.fileName();

        // These three kinds must not come from outside the project by way of a symbolic link. The
        // limit is the whole project, not just this folder, so a link to another place in the
        // project is accepted; without a project path the folder itself is the limit.
        const bool rendered = isContentTemplate(fileName) || isDirectoryTemplate(fileName) || isCustomPage(fileName);
        if (rendered && SiteFiles::linksOutOf(absolutePath, m_projectPath.isEmpty() ? folderPath : m_projectPath)) {
            QtLog::warning() << "SiteConfigLoader::loadConfigFromDisk - Skipped a symbolic link that leads out of the "
                                "project: "
                             << absolutePath << " => " << file.canonicalFilePath();
            continue;
        }
        // The directory template test has to come before isCustomPage(), which accepts
        // "directory_template_a.html" too. Files with other suffixes, ".txt", ".json" and ".xml"
        // among them, are assets here, while the default layer takes those three for custom pages.
        if (isContentTemplate(fileName))
            contentTemplates.insert(relativePath, absolutePath);
        else if (isDirectoryTemplate(fileName))
            directoryTemplates.insert(relativePath, absolutePath);
        else if (isCustomPage(fileName))
            customPages.insert(relativePath, absolutePath);
        else
            assetFiles.insert(relativePath, absolutePath);
    }

    // An empty map overrides nothing, so merging this layer leaves the data of the earlier ones as
    // it is.
    config->setData(QHash<QString, QVariant>());
    config->setContentTemplates(contentTemplates);
    config->setDirectoryTemplates(directoryTemplates);
    config->setAssetFiles(assetFiles);
    config->setCustomPages(customPages);
    return config;
}

// The key is the relative path used in the configuration's template maps. An unknown key gives a
// null text, and the disk is not read.
QString SiteConfigLoader::getTemplateHtml(const QString &relativePath) const
{
    return m_templateHtml.value(relativePath);
}

bool SiteConfigLoader::isContentTemplate(const QString &fileName)
{
    return hasPrefixAndHtmlSuffix(fileName, CONTENT_TEMPLATE_PREFIX);
}

bool SiteConfigLoader::isDirectoryTemplate(const QString &fileName)
{
    return hasPrefixAndHtmlSuffix(fileName, DIRECTORY_TEMPLATE_PREFIX);
}

// Excludes content templates but not directory templates, so a caller that must tell those apart
// asks isDirectoryTemplate() first.
bool SiteConfigLoader::isCustomPage(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    return name.endsWith(PAGE_SUFFIX, Qt::CaseInsensitive)
           && !name.startsWith(CONTENT_TEMPLATE_PREFIX, Qt::CaseInsensitive);
}
