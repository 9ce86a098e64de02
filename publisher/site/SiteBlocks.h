#pragma once

#include "core/pagetemplate/PageTemplate.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "core/pagetemplate/PageTemplateStyle.h"
#include "core/pagetemplate/SiteBlockData.h"

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

// The block library "__site_blocks__" of the application's resources: blocks
// ("_block_*.html") with their previews ("*__preview.html"), default data
// values ("__data__/<name>.json"), default block styles per page template
// ("__style__/<template>__<block>.json") and the page container.
//
// The constructor reads the library once; create a new object to see later
// changes. The static loaders read the files at every call.
class SiteBlocks
{
public:
    static const QString BLOCKS_FOLDER;
    static const QString DATA_FOLDER;
    static const QString STYLE_FOLDER;
    static const QString PAGE_TEMPLATE_CONTAINER;

    SiteBlocks();

    QHash<QString, SiteBlockData> templateData() const { return m_templateData; }
    QHash<QString, SiteBlockData> projectMetadata() const { return m_projectMetadata; }
    QStringList templateDataNames() const { return m_templateData.keys(); }
    QStringList projectMetadataNames() const { return m_projectMetadata.keys(); }
    // The JSON text of the named value; a null text for an unknown name.
    QString templateDataJson(const QString &dataName) const;
    QString projectMetadataJson(const QString &dataName) const;
    QStringList blockHtmlPaths() const { return m_blockHtmlPaths; }
    QStringList blockPreviewPaths() const { return m_blockPreviewPaths; }

    // The library folder itself.
    static QString libraryPath();
    // Files of the library by name, whether they exist or not. A name that
    // would leave the library (absolute, or with a ".." component) gives an
    // empty file information, which names no file.
    static QFileInfo getBlockFileInfo(const QString &blockName);
    static QFileInfo getDataFileInfo(const QString &dataName);
    // The style file of a block inside a page template (same confinement).
    static QFileInfo getStyleFileInfo(const QString &templateRelativePath, const QString &blockName);

    // A new, unstored block made from a library file; never null. A missing
    // block or preview file gives an empty text.
    static std::shared_ptr<PageTemplateBlock> loadBlockByName(const QString &blockName);
    // The HTML of the library block alone (its preview not read); empty for
    // a refused name or a missing file, as loadBlockByName() gives it.
    static QString loadBlockHtmlByName(const QString &blockName);
    static std::shared_ptr<PageTemplateBlock> loadBlockByPath(const QString &blockPath);
    // The library's default styles of a block inside the template; null when
    // the library has none.
    static PageTemplateStyle::ListPtr loadBlockStyleListByName(const PageTemplate &pageTemplate,
                                                               const QString &blockName);

private:
    // A block file's text, empty (not null) when it cannot be read.
    static QString readBlockHtml(const QString &blockPath);
    void scan();

    QHash<QString, SiteBlockData> m_templateData;
    QHash<QString, SiteBlockData> m_projectMetadata;
    QStringList m_blockHtmlPaths;
    QStringList m_blockPreviewPaths;
};
