// The page-template layer of SiteConfigLoader: default templates, block
// refresh and the build of stored templates into the cache folder.

#include "publisher/site/SiteConfigLoader.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/db/ProjectMetadata.h"
#include "core/files/FileUtils.h"
#include "core/pagetemplate/SiteBlockData.h"
#include "publisher/server/DesignerInput.h"
#include "publisher/site/PageTemplatesCache.h"
#include "publisher/site/PartialTemplateLoader.h"
#include "publisher/site/SiteBlocks.h"
#include "utils/PathUtils.h"
#include "utils/QtLog.h"
#include "utils/mustache/Mustache.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString BLOCK_ID_PLACEHOLDER = QStringLiteral("__blockId__");

struct DefaultPageTemplate
{
    const char *relativePath;
    const char *displayName;
    QStringList blocks;
};

QStringList withFooter(QStringList blocks)
{
    blocks << QStringLiteral("_block_99_footer_03_info_cols.html") << QStringLiteral("_block_99_footer_04_powered_by.html");
    return blocks;
}

const QVector<DefaultPageTemplate> &defaultPageTemplates()
{
    static const QString NAV = QStringLiteral("_block_01_header_01_nav.html");
    static const QString BREADCRUMB = QStringLiteral("_block_03_content_01_or_directory_breadcrumb_bar.html");
    static const QVector<DefaultPageTemplate> TEMPLATES = {
        {"index.html", "", withFooter({NAV, QStringLiteral("_block_01_header_02_hero.html")})},
        {"toc.html", "", withFooter({NAV, BREADCRUMB, QStringLiteral("_block_05_listing_03_toc_tree_view.html")})},
        {"content_template_1_blog.html", "Blog page",
         withFooter({NAV, BREADCRUMB, QStringLiteral("_block_03_content_02_title.html"),
                     QStringLiteral("_block_03_content_03_article.html")})},
        {"content_template_2_docs.html", "Docs page",
         withFooter({NAV, BREADCRUMB, QStringLiteral("_block_03_content_04_nav_article_toc.html")})},
        {"directory_template_1_one_column_cards_view.html", "One-column cards view",
         withFooter({NAV, BREADCRUMB, QStringLiteral("_block_04_directory_01_one_column_cards_view.html")})},
        {"directory_template_2_one_column_list_view.html", "One-column list view",
         withFooter({NAV, BREADCRUMB, QStringLiteral("_block_04_directory_02_one_column_list_view.html")})},
        {"directory_template_3_two_column_cards_view.html", "Two-column cards view",
         withFooter({NAV, BREADCRUMB, QStringLiteral("_block_04_directory_03_two_column_cards_view.html")})},
        {"directory_template_4_two_column_list_view.html", "Two-column list view",
         withFooter({NAV, BREADCRUMB, QStringLiteral("_block_04_directory_04_two_column_list_view.html")})},
        {"directory_template_5_toc_tree_view.html", "Table of contents tree view",
         withFooter({NAV, BREADCRUMB, QStringLiteral("_block_04_directory_05_toc_tree_view.html")})},
    };
    return TEMPLATES;
}

// A block whose HTML the user may edit keeps its stored HTML.
bool isCodeEditable(const QString &blockHtml)
{
    static const QRegularExpression MARKER(QStringLiteral("data-code-editable\\s*=\\s*\"true\""));
    return MARKER.match(blockHtml).hasMatch();
}

// Style text goes verbatim between <style> and </style>, where a "<" could
// start "</style" and end the element early. A CSS escape keeps the value
// the same for the style sheet while the HTML parser never sees a "<".
QString keepInsideStyleElement(QString css)
{
    css.replace(QLatin1Char('<'), QStringLiteral("\\3c "));
    return css;
}

// A built template is rendered once more for every page, where a "{" typed
// into a text value would start a tag. Plain texts therefore carry their
// braces through the build as a private-use mark, which becomes the character
// reference of a brace in the built text. Values of the other types may hold
// tags on purpose (addresses below the site root) and keep them.
const QChar BRACE_MARK(0xE000);
const QString BRACE_REFERENCE = QStringLiteral("&#123;");

QVariant buildValue(const QString &name, const SiteBlockData &data)
{
    // Whatever wrote the value, an address in it that a page may not show
    // never reaches one.
    const QVariant value = DesignerInput::withSafeAddresses(name, data.dataValue());
    if (data.dataType() != SiteBlockData::StringType || value.type() != QVariant::String)
        return value;
    QString text = value.toString();
    text.remove(BRACE_MARK);
    text.replace(QLatin1Char('{'), BRACE_MARK);
    return text;
}

QString withBraceReferences(QString built)
{
    return built.replace(BRACE_MARK, BRACE_REFERENCE);
}

void addDataRows(QVariantHash &hash, const PageTemplateData::ListPtr &rows)
{
    if (!rows)
        return;
    for (const auto &row : *rows) {
        if (row)
            hash.insert(row->dataName(), buildValue(row->dataName(), SiteBlockData::fromJson(row->dataJson())));
    }
}

// "<!--qd-block:<id>:<library name>-->"; a name that could end the comment
// or start a tag is left out.
QString designerBlockMark(int blockId, const QString &blockName)
{
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_.]+$"));
    const QString name = plainName.match(blockName).hasMatch() ? blockName : QString();
    return QStringLiteral("<!--qd-block:%1:%2-->").arg(blockId).arg(name);
}

} // namespace

std::shared_ptr<SiteConfig> SiteConfigLoader::loadPageTemplatesConfig()
{
    if (!m_projectDb) {
        QtLog::debug() << "SiteConfigLoader::loadPageTemplatesConfig - no project database, projectPath=" << m_projectPath;
        return std::make_shared<SiteConfig>();
    }
    // Some hundred statements, nearly all reads: one transaction instead of
    // one each.
    std::unique_ptr<DbTransaction> transaction = std::make_unique<DbTransaction>(m_projectDb->connection());
    CheckedTemplateRows checked;
    if (!m_defaultTemplatesReady) {
        checked = initDefaultPageTemplates();
        m_defaultTemplatesReady = true;
    }

    // The templates are built from the same few partials: each file is read once.
    m_partialTexts = std::make_shared<PartialTextStore>();
    struct PartialTextsRelease
    {
        std::shared_ptr<PartialTextStore> &texts;
        ~PartialTextsRelease() { texts.reset(); }
    } partialTextsRelease{m_partialTexts};
    Mustache::Renderer renderer;
    PartialTemplateLoader partials(m_projectPath, m_partialTexts);
    PageTemplatesCache cache(m_projectPath);
    const QDir cacheDir(cache.folderPath());

    const PageTemplateDao &dao = m_projectDb->pageTemplateDao;
    // What the check has just read is not read again.
    const PageTemplate::ListPtr templates = checked.templates ? checked.templates : dao.findTemplates();
    const PageTemplateData::ListPtr defaultDataList =
        checked.defaultData ? checked.defaultData : dao.findDefaultTemplateDataList();
    const DataMapPtr blockDataMap = dao.findTemplateDataMap();
    const StyleMapPtr styleMap = dao.findTemplateStyleMap();
    const BlocksMapPtr blocksMap = checked.blocks && !checked.blocks->empty()
        ? PageTemplateDao::blocksByTemplate(checked.blocks)
        : dao.findBlocksMap();
    const QString containerPath = QDir(SiteBlocks::libraryPath()).filePath(SiteBlocks::PAGE_TEMPLATE_CONTAINER);
    // Every template is rendered into the same container.
    QString container;
    bool containerRead = false;

    // Every template and block starts from the same default values.
    const QVariantHash defaults = buildDefaultDataHash(defaultDataList);

    if (templates) {
        for (const auto &pageTemplate : *templates) {
            if (!pageTemplate)
                continue;
            const QString content = buildBlocksContent(defaults, blockDataMap, blocksMap, *pageTemplate);
            // Without any block rows (none stored, or the table could not be
            // read) no template can be told abandoned: every one looks empty.
            if (mode() != SITE_GENERATOR_RUN && content.isEmpty() && blocksMap && !blocksMap->empty()) {
                // Outside the designer an empty template is an abandoned page.
                QtLog::debug() << "SiteConfigLoader::loadPageTemplatesConfig - removing empty template, relativePath="
                               << pageTemplate->relativePath() << ", id=" << pageTemplate->id();
                dao.removeTemplateById(pageTemplate->id());
                continue;
            }

            // The stored path names a file below the cache folder and nothing else.
            const QString outputPath =
                Mustache::PartialFileLoader::confinedPath(cacheDir.absolutePath(), pageTemplate->relativePath());
            if (outputPath.isEmpty()) {
                QtLog::warning() << "SiteConfigLoader::loadPageTemplatesConfig - refused relativePath="
                                 << pageTemplate->relativePath() << ", id=" << pageTemplate->id();
                continue;
            }

            const QString stylesheet = buildBlocksStylesheet(styleMap, blocksMap, *pageTemplate);
            if (!containerRead) {
                container = QFileInfo(containerPath).isFile()
                    ? FileUtils::readFileToString(containerPath, nullptr, "UTF-8")
                    : QString();
                containerRead = true;
            }

            QVariantHash data = defaults;
            data.insert(QStringLiteral("pageTemplateId"), pageTemplate->id());
            data.insert(QStringLiteral("blocksContent"), content);
            data.insert(QStringLiteral("blocksStylesheet"), stylesheet);
            data.insert(ProjectMetadata::CODE_AFTER_HEAD_START, QStringLiteral("{{{metadata.codeAfterHeadStart}}}"));
            data.insert(ProjectMetadata::CODE_BEFORE_HEAD_END, QStringLiteral("{{{metadata.codeBeforeHeadEnd}}}"));
            data.insert(ProjectMetadata::CODE_AFTER_BODY_START, QStringLiteral("{{{metadata.codeAfterBodyStart}}}"));
            data.insert(ProjectMetadata::CODE_BEFORE_BODY_END, QStringLiteral("{{{metadata.codeBeforeBodyEnd}}}"));

            Mustache::QtVariantContext context{QVariant(data), &partials};
            const QString html = withBraceReferences(renderer.render(container, &context));

            cache.add(outputPath, html);
            QtLog::debug() << "SiteConfigLoader::loadPageTemplatesConfig - Output HTML to file: " << outputPath;
        }
    }
    cache.store();
    transaction.reset();
    return loadConfigFromDisk(cacheDir.absolutePath());
}

QString SiteConfigLoader::buildBlocksContent(const QVariantHash &defaults, const DataMapPtr &blockDataMap,
                                             const BlocksMapPtr &blocksMap, const PageTemplate &pageTemplate) const
{
    if (!blocksMap)
        return QString();
    const auto blocks = blocksMap->find(pageTemplate.id());
    if (blocks == blocksMap->end() || !blocks->second)
        return QString();

    QString content = QStringLiteral("");
    Mustache::Renderer renderer;
    PartialTemplateLoader partials(m_projectPath, m_partialTexts);
    for (const auto &block : *blocks->second) {
        if (!block)
            continue;
        const QString blockId = QString::number(block->id());
        // The designer finds every stored block by its mark, also one that
        // renders nothing on a page (a document's block on the home page).
        if (mode() == SITE_GENERATOR_RUN)
            content += designerBlockMark(block->id(), block->blockName());
        QString html = block->blockHtml();
        html.replace(BLOCK_ID_PLACEHOLDER, blockId);
        if (block->isDynamic()) {
            content += html;
            continue;
        }
        Mustache::QtVariantContext context{QVariant(buildBlockDataHash(defaults, blockDataMap, block->id())),
                                           &partials};
        QString rendered = withBraceReferences(renderer.render(html, &context));
        rendered.replace(BLOCK_ID_PLACEHOLDER, blockId);
        content += rendered;
    }
    return content;
}

QString SiteConfigLoader::buildBlocksStylesheet(const StyleMapPtr &styleMap, const BlocksMapPtr &blocksMap,
                                                const PageTemplate &pageTemplate) const
{
    if (!blocksMap)
        return QString();
    const auto blocks = blocksMap->find(pageTemplate.id());
    if (blocks == blocksMap->end() || !blocks->second)
        return QString();

    QString sheet = QStringLiteral("<style>");
    for (const auto &block : *blocks->second) {
        if (!block || !styleMap)
            continue;
        const auto styles = styleMap->find(block->id());
        if (styles != styleMap->end() && styles->second)
            sheet += keepInsideStyleElement(PageTemplateStyle::toStylesheet(*styles->second));
    }
    sheet += QStringLiteral("</style>");
    return sheet;
}

QVariantHash SiteConfigLoader::buildDefaultDataHash(const PageTemplateData::ListPtr &defaultDataList) const
{
    QVariantHash hash;
    addDataRows(hash, defaultDataList);
    return hash;
}

QVariantHash SiteConfigLoader::buildBlockDataHash(const QVariantHash &defaults, const DataMapPtr &blockDataMap,
                                                  int blockId) const
{
    QVariantHash hash = defaults;
    if (blockDataMap) {
        const auto rows = blockDataMap->find(blockId);
        if (rows != blockDataMap->end())
            addDataRows(hash, rows->second);
    }
    return hash;
}

SiteConfigLoader::CheckedTemplateRows SiteConfigLoader::initDefaultPageTemplates()
{
    CheckedTemplateRows checked;
    if (!m_projectDb)
        return checked;
    const PageTemplateDao &dao = m_projectDb->pageTemplateDao;
    // What is stored already is read once, not asked name by name.
    QHash<QString, std::shared_ptr<PageTemplate>> storedTemplates;
    checked.templates = dao.findTemplates();
    if (checked.templates) {
        for (const auto &stored : *checked.templates) {
            if (stored && !storedTemplates.contains(stored->relativePath()))
                storedTemplates.insert(stored->relativePath(), stored);
        }
    }
    for (const DefaultPageTemplate &row : defaultPageTemplates()) {
        const QString relativePath = QString::fromUtf8(row.relativePath);
        const std::shared_ptr<PageTemplate> stored = storedTemplates.value(relativePath);
        // A template made now is not in the list read before.
        if (!stored)
            checked.templates.reset();
        checkAndCreateDefaultPageTemplate(relativePath, QString::fromUtf8(row.displayName), row.blocks, stored);
    }

    const SiteBlocks library;

    QSet<QString> storedData;
    checked.defaultData = dao.findDefaultTemplateDataList();
    if (checked.defaultData) {
        for (const auto &stored : *checked.defaultData) {
            if (stored)
                storedData.insert(stored->dataName());
        }
    }
    for (const QString &dataName : library.templateDataNames()) {
        if (storedData.contains(dataName))
            continue;
        dao.updateDefaultTemplateData(dataName, library.templateDataJson(dataName));
        checked.defaultData.reset();
    }

    // Blocks are loaded by name from the library folder itself.
    QSet<QString> libraryBlocks;
    const QDir libraryDir(SiteBlocks::libraryPath());
    for (const QString &path : library.blockHtmlPaths()) {
        const QFileInfo file(path);
        if (file.absolutePath() == libraryDir.absolutePath())
            libraryBlocks.insert(file.fileName());
    }
    // The blocks renewed here are renewed in the list too: it stays what
    // the table holds.
    checked.blocks = dao.findBlocks();
    if (const PageTemplateBlock::ListPtr &storedBlocks = checked.blocks) {
        // Most templates use the same few blocks: each library file is read once.
        QHash<QString, QString> libraryHtml;
        for (const auto &stored : *storedBlocks) {
            if (!stored || !libraryBlocks.contains(stored->blockName()))
                continue;
            auto html = libraryHtml.constFind(stored->blockName());
            if (html == libraryHtml.constEnd())
                html = libraryHtml.insert(stored->blockName(), SiteBlocks::loadBlockHtmlByName(stored->blockName()));
            if (isCodeEditable(html.value()) || stored->blockHtml() == html.value())
                continue;
            stored->setBlockHtml(html.value());
            dao.updateBlock(*stored);
        }
    }

    const ProjectMetadataDao &metadataDao = m_projectDb->projectMetadataDao;
    const QStringList metadataNames = library.projectMetadataNames();
    QSet<QString> storedMetadata;
    if (const ProjectMetadata::ListPtr stored = metadataDao.findByDataNames(metadataNames)) {
        for (const auto &row : *stored) {
            if (row)
                storedMetadata.insert(row->dataName());
        }
    }
    for (const QString &dataName : metadataNames) {
        if (storedMetadata.contains(dataName))
            continue;
        ProjectMetadata metadata;
        metadata.setDataName(dataName);
        metadata.setDataJson(library.projectMetadataJson(dataName));
        metadataDao.addOrUpdate(metadata);
    }
    return checked;
}

void SiteConfigLoader::checkAndCreateDefaultPageTemplate(const QString &relativePath, const QString &displayName,
                                                         const QStringList &blockNames,
                                                         const std::shared_ptr<PageTemplate> &stored)
{
    if (!m_projectDb)
        return;
    const PageTemplateDao &dao = m_projectDb->pageTemplateDao;
    if (stored) {
        if (!displayName.isEmpty() && stored->displayName() != displayName) {
            stored->setDisplayName(displayName);
            dao.addOrUpdateTemplate(*stored);
        }
        return;
    }

    PageTemplate pageTemplate(relativePath, displayName);
    dao.addOrUpdateTemplate(pageTemplate);
    if (pageTemplate.id() <= 0) {
        QtLog::critical() << "SiteConfigLoader::checkAndCreateDefaultPageTemplate - template not stored, relativePath="
                          << relativePath;
        return;
    }
    PageTemplateBlock::List blocks;
    for (const QString &blockName : blockNames) {
        const auto block = SiteBlocks::loadBlockByName(blockName);
        if (const PageTemplateStyle::ListPtr styles = SiteBlocks::loadBlockStyleListByName(pageTemplate, blockName))
            block->setBlockStyleList(styles);
        blocks.push_back(block);
    }
    dao.updateTemplateBlocks(pageTemplate.id(), blocks);
}
