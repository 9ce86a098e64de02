#pragma once

#include "core/pagetemplate/PageTemplate.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "core/pagetemplate/PageTemplateData.h"
#include "core/pagetemplate/PageTemplateStyle.h"

#include <QString>

#include <map>
#include <memory>

class DbConnection;
class QSqlQuery;
class SchemaVersionDao;

// The website's page templates in the project database: templates keyed by
// their relative path, their ordered blocks, the blocks' data values (with the
// template-wide defaults under a NULL block id) and the blocks' style values,
// in the tables page_templates, page_template_blocks, page_template_data and
// page_template_style.
//
// Finders give a shared pointer (null when nothing matches), a list or a map
// from an id to a list; the finders that check their table first return null
// when it is missing. Writers change the records handed to them in place (ids,
// times, positions). Every statement is prepared with named placeholders and
// logged through DatabaseSupport::debugQuery; only lists of row ids are ever
// joined into a statement's text.
class PageTemplateDao
{
public:
    template <typename Record>
    using Map = std::map<int, std::shared_ptr<std::vector<std::shared_ptr<Record>>>>;
    template <typename Record>
    using MapPtr = std::shared_ptr<Map<Record>>;

    static const QString SCHEMA_NAME;
    static const int SCHEMA_VERSION;

    explicit PageTemplateDao(const DbConnection &connection);

    // Creates the tables, or rebuilds them when their version is behind,
    // keeping the ids, paths, names, HTML and positions of templates and blocks.
    void init(const SchemaVersionDao *schemaVersionDao) const;

    // Templates
    PageTemplate::ListPtr findTemplates() const;
    std::shared_ptr<PageTemplate> findTemplateByRelativePath(const QString &relativePath) const;
    // Keeps the record's id when it is greater than 0, else gives it the new row's id.
    void insertTemplate(PageTemplate &pageTemplate) const;
    void updateTemplate(PageTemplate &pageTemplate) const;
    // Keyed by the relative path: the stored row keeps its id and creation time.
    void addOrUpdateTemplate(PageTemplate &pageTemplate) const;
    // The template with its blocks and their data and style values.
    void removeTemplateById(int templateId) const;

    // Blocks
    PageTemplateBlock::ListPtr findBlocks() const;
    MapPtr<PageTemplateBlock> findBlocksMap() const;
    // The blocks of a findBlocks() result by their template's id, each
    // template's in the same order (what findBlocksMap() reads).
    static MapPtr<PageTemplateBlock> blocksByTemplate(const PageTemplateBlock::ListPtr &blocks);
    PageTemplateBlock::ListPtr findBlocksByTemplateId(int templateId) const;
    std::shared_ptr<PageTemplateBlock> findBlockById(int blockId) const;
    void insertBlock(PageTemplateBlock &block) const;
    void updateBlock(PageTemplateBlock &block) const;
    // Stores the blocks in list order as positions 0, 1, ... of the template,
    // with their style lists; other blocks of the template are left as they are.
    void updateTemplateBlocks(int templateId, const PageTemplateBlock::List &blocks) const;
    // The block row only; its data and style rows stay.
    void removeBlockById(int blockId) const;
    void removeBlocksByTemplateId(int templateId) const;

    // Data values; the defaults have no block (block id 0 in the records)
    PageTemplateData::ListPtr findDefaultTemplateDataList() const;
    MapPtr<PageTemplateData> findTemplateDataMap() const;
    PageTemplateData::ListPtr findTemplateDataListByBlockId(int blockId) const;
    std::shared_ptr<PageTemplateData> findDefaultTemplateData(const QString &dataName) const;
    std::shared_ptr<PageTemplateData> findTemplateData(int blockId, const QString &dataName) const;
    void updateDefaultTemplateData(const QString &dataName, const QString &dataJson) const;
    void updateTemplateData(int blockId, const QString &dataName, const QString &dataJson) const;
    void removeDefaultTemplateData(const QString &dataName) const;
    void removeTemplateDataList(int blockId) const;
    void removeTemplateDataList(int blockId, const QString &dataName) const;

    // Style values
    MapPtr<PageTemplateStyle> findTemplateStyleMap() const;
    std::shared_ptr<PageTemplateStyle> findTemplateStyle(int blockId, const QString &cssSelector,
                                                         const QString &styleField) const;
    PageTemplateStyle::ListPtr findTemplateStyleList(int blockId) const;
    PageTemplateStyle::ListPtr findTemplateStyleList(int blockId, const QString &cssSelector) const;
    void updateTemplateStyle(int blockId, const QString &cssSelector, const QString &styleField,
                             const QString &fieldValue) const;
    // Sets each value's block id, then stores it; the block's other style rows stay.
    void updateTemplateStyleList(int blockId, const PageTemplateStyle::List &styles) const;
    void removeTemplateStyleList(int blockId) const;
    void removeTemplateStyleList(int blockId, const QString &cssSelector) const;

    void removeAll() const;

    static std::shared_ptr<PageTemplate> buildTemplateResult(const QSqlQuery &query);
    static PageTemplate::ListPtr buildTemplateResultList(QSqlQuery &query);
    static std::shared_ptr<PageTemplateBlock> buildBlockResult(const QSqlQuery &query);
    static PageTemplateBlock::ListPtr buildBlockResultList(QSqlQuery &query);
    static std::shared_ptr<PageTemplateData> buildDataResult(const QSqlQuery &query);
    static PageTemplateData::ListPtr buildDataResultList(QSqlQuery &query);
    static std::shared_ptr<PageTemplateStyle> buildStyleResult(const QSqlQuery &query);
    static PageTemplateStyle::ListPtr buildStyleResultList(QSqlQuery &query);

private:
    bool hasTable(const QString &table) const;

    const DbConnection &m_connection;
};
