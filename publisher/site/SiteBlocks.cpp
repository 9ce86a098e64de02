/*
 * Serves the block library in two independent ways. Constructing an object goes through the folder
 * once and sorts what it finds into two path lists and two hashes of parsed data, which the
 * getters then hand out. The static functions use none of that: they turn a name into a path
 * through libraryFile(), which refuses names leading outside, and read the file afresh. A refused
 * name travels as a QFileInfo with an empty path, so callers test filePath() before they read.
 */
#include "publisher/site/SiteBlocks.h"

#include "core/files/FileUtils.h"
#include "publisher/site/SiteFiles.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/mustache/PartialResolver.h"

#include <QDir>

// These strings are set up during program start, so a SiteBlocks object built by a static
// initialiser of another source file could still find them empty.
const QString SiteBlocks::BLOCKS_FOLDER = QStringLiteral("__site_blocks__");
const QString SiteBlocks::DATA_FOLDER = QStringLiteral("__data__");
const QString SiteBlocks::STYLE_FOLDER = QStringLiteral("__style__");
const QString SiteBlocks::PAGE_TEMPLATE_CONTAINER = QStringLiteral("_page_template_container.html");

namespace {

const QString HTML_SUFFIX = QStringLiteral(".html");
const QString JSON_SUFFIX = QStringLiteral(".json");
const QString BLOCK_PREFIX = QStringLiteral("_block_");
const QString PREVIEW_SUFFIX = QStringLiteral("__preview.html");

// A file of the library named by a path relative to it; empty when the name
// would lead outside the library.
QFileInfo libraryFile(const QString &relativeName)
{
    // An empty path means the name was refused. Whether the file exists is not asked here, so a
    // caller that cares tests isFile() itself.
    const QString path = Mustache::PartialFileLoader::confinedPath(SiteBlocks::libraryPath(), relativeName);
    if (path.isEmpty()) {
        QtLog::warning() << "SiteBlocks::libraryFile - refused name=" << relativeName;
        return QFileInfo();
    }
    return QFileInfo(path);
}

QString readLibraryText(const QFileInfo &file)
{
    if (file.filePath().isEmpty())
        return QString();
    return FileUtils::readFileToString(file.absoluteFilePath(), nullptr, "UTF-8");
}

} // namespace

SiteBlocks::SiteBlocks()
{
    scan();
}

QString SiteBlocks::libraryPath()
{
    return PathUtils::resourcesDir().absoluteFilePath(BLOCKS_FOLDER);
}

// Appends to the path lists without clearing them, so a second run on the same object would list
// the blocks twice.
void SiteBlocks::scan()
{
    const QString library = libraryPath();
    // The closing slash keeps a sibling folder such as "__data__old" from passing the startsWith()
    // test below.
    const QString dataFolder = QDir(library).absoluteFilePath(DATA_FOLDER) + QLatin1Char('/');

    for (const QFileInfo &file : SiteFiles::list(library)) {
        const QString absolutePath = file.absoluteFilePath();
        const QString fileName = file.fileName();
        QtLog::debug() << "resource: " << absolutePath;

        if (fileName.startsWith(BLOCK_PREFIX, Qt::CaseInsensitive) && fileName.endsWith(HTML_SUFFIX, Qt::CaseInsensitive)) {
            // A preview also starts with "_block_" and ends in ".html", so it is told apart here:
            // "_block_a__preview.html" goes to the previews, "_block_a.html" to the blocks.
            if (fileName.endsWith(PREVIEW_SUFFIX, Qt::CaseInsensitive))
                m_blockPreviewPaths.append(absolutePath);
            else
                m_blockHtmlPaths.append(absolutePath);
        } else if (absolutePath.startsWith(dataFolder, Qt::CaseInsensitive)
                   && fileName.endsWith(JSON_SUFFIX, Qt::CaseInsensitive)) {
            QString dataName = fileName;
            dataName.remove(JSON_SUFFIX);
            const SiteBlockData data = SiteBlockData::fromJson(FileUtils::readFileToString(absolutePath, nullptr, "UTF-8"));
            // The scope read from the JSON decides which hash gets the value, not the file's name;
            // a scope other than ProjectMetadataScope counts as template data.
            if (data.dataScope() == SiteBlockData::ProjectMetadataScope)
                m_projectMetadata.insert(dataName, data);
            else
                m_templateData.insert(dataName, data);
        }
    }
}

QString SiteBlocks::templateDataJson(const QString &dataName) const
{
    const auto it = m_templateData.constFind(dataName);
    return it == m_templateData.constEnd() ? QString() : it.value().toJson();
}

QString SiteBlocks::projectMetadataJson(const QString &dataName) const
{
    const auto it = m_projectMetadata.constFind(dataName);
    return it == m_projectMetadata.constEnd() ? QString() : it.value().toJson();
}

QFileInfo SiteBlocks::getBlockFileInfo(const QString &blockName)
{
    return libraryFile(blockName);
}

QFileInfo SiteBlocks::getDataFileInfo(const QString &dataName)
{
    // Without this test an empty name would ask for "__data__/.json".
    if (dataName.isEmpty())
        return QFileInfo();
    return libraryFile(DATA_FOLDER + QLatin1Char('/') + dataName + JSON_SUFFIX);
}

QFileInfo SiteBlocks::getStyleFileInfo(const QString &templateRelativePath, const QString &blockName)
{
    // Only the template's file name counts, not its folder. For "pages/content_template.html" and
    // "_block_a.html" the result is "__style__/content_template___block_a.json": two underscores
    // join the names and the third belongs to the block.
    QString templateBase = QFileInfo(templateRelativePath).fileName();
    templateBase.remove(HTML_SUFFIX);
    QString blockBase = blockName;
    blockBase.remove(HTML_SUFFIX);
    if (templateBase.isEmpty() || blockBase.isEmpty())
        return QFileInfo();
    return libraryFile(STYLE_FOLDER + QLatin1Char('/') + templateBase + QStringLiteral("__") + blockBase + JSON_SUFFIX);
}

std::shared_ptr<PageTemplateBlock> SiteBlocks::loadBlockByName(const QString &blockName)
{
    const QFileInfo file = getBlockFileInfo(blockName);
    if (file.filePath().isEmpty()) {
        // A refused name still gives a block, like a missing file: no HTML.
        auto block = std::make_shared<PageTemplateBlock>();
        // The block keeps the name exactly as asked for, while loadBlockByPath() stores only the
        // file name part of the path.
        block->setBlockName(blockName);
        return block;
    }
    return loadBlockByPath(file.absoluteFilePath());
}

QString SiteBlocks::loadBlockHtmlByName(const QString &blockName)
{
    const QFileInfo file = getBlockFileInfo(blockName);
    if (file.filePath().isEmpty())
        return QStringLiteral("");
    return readBlockHtml(file.absoluteFilePath());
}

QString SiteBlocks::readBlockHtml(const QString &blockPath)
{
    const QString html = FileUtils::readFileToString(blockPath, nullptr, "UTF-8");
    // Callers get a text that is empty but not null, so a file that cannot be read looks the same
    // as an empty one.
    return html.isNull() ? QStringLiteral("") : html;
}

std::shared_ptr<PageTemplateBlock> SiteBlocks::loadBlockByPath(const QString &blockPath)
{
    auto block = std::make_shared<PageTemplateBlock>();
    block->setBlockName(QFileInfo(blockPath).fileName());
    block->setBlockHtml(readBlockHtml(blockPath));

    // The preview lies beside the block; only the file name is changed, and
    // a name without ".html" (such as ".HTML") has no preview rather than
    // being its own preview.
    const QFileInfo blockFile(blockPath);
    QString previewName = blockFile.fileName();
    // "_block_a.html" becomes "_block_a__preview.html". The replacement is case-sensitive, which
    // is why the name can come out unchanged.
    previewName.replace(HTML_SUFFIX, PREVIEW_SUFFIX);
    QString previewHtml;
    const QString previewPath = blockFile.dir().filePath(previewName);
    if (previewName != blockFile.fileName() && QFileInfo(previewPath).isFile())
        previewHtml = FileUtils::readFileToString(previewPath, nullptr, "UTF-8");
    block->setPreviewHtml(previewHtml.isNull() ? QStringLiteral("") : previewHtml);
    return block;
}

PageTemplateStyle::ListPtr SiteBlocks::loadBlockStyleListByName(const PageTemplate &pageTemplate,
                                                                const QString &blockName)
{
    const QFileInfo file = getStyleFileInfo(pageTemplate.relativePath(), blockName);
    // A refused name and a missing file both end as null, before any JSON is parsed.
    if (file.filePath().isEmpty() || !file.isFile())
        return nullptr;
    return PageTemplateStyle::fromJson(readLibraryText(file));
}
