/*
 * Stores page templates, their blocks, and the data and style values of those blocks in four
 * SQLite tables, and reads rows back as shared records. The find, insert, update and remove
 * methods send their SQL through run(), and the build helpers at the end turn result rows into
 * records. Methods that need several steps hold a DbLock and call other locking methods under it,
 * so the lock must allow nesting on one thread. init() creates the tables the other methods query
 * and carries existing rows through a rebuild.
 */
#include "core/pagetemplate/PageTemplateDao.h"

#include "core/db/DatabaseSupport.h"
#include "core/db/DbConnection.h"
#include "core/db/DbRow.h"
#include "core/db/SchemaRebuild.h"
#include "core/db/SchemaVersionDao.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

const QString PageTemplateDao::SCHEMA_NAME = QStringLiteral("SCHEMA_PAGE_TEMPLATES_VERSION");
// Raise this together with any change to the columns below: a table created with IF NOT EXISTS
// stays as it is when it already exists, so a changed CREATE statement alone does not alter it.
const int PageTemplateDao::SCHEMA_VERSION = 11;

namespace {
const QString TEMPLATES = QStringLiteral("page_templates");
const QString BLOCKS = QStringLiteral("page_template_blocks");
const QString DATA = QStringLiteral("page_template_data");
const QString STYLE = QStringLiteral("page_template_style");

// page_templates decides whether the group exists. When it is missing while the
// version is current, the other three tables (if any) already have the current
// columns and are kept.
const QString CREATE_TEMPLATES = QStringLiteral(
    "CREATE TABLE page_templates (    id INTEGER PRIMARY KEY AUTOINCREMENT,     relative_path TEXT not null,     "
    "display_name TEXT,     creation_time DATETIME not null,     last_modified DATETIME not null);");
// There is no column for the preview HTML, so a block read from the database comes back without
// it. No unique index is created on the position either, which lets updateTemplateBlocks renumber
// blocks one by one even while two of them briefly share a position.
const QString CREATE_BLOCKS = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS page_template_blocks (    id INTEGER PRIMARY KEY AUTOINCREMENT,     "
    "page_template_id INTEGER not null,     block_name TEXT not null,     block_html TEXT not null,     "
    "position_id INTEGER not null,     creation_time DATETIME not null,     last_modified DATETIME not null,     "
    "FOREIGN KEY(page_template_id) REFERENCES page_templates(id));");
// block_id may be NULL here, unlike in the style table: such a row is a default value that belongs
// to no block, and the default methods select it with "block_id IS NULL".
const QString CREATE_DATA = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS page_template_data (    id INTEGER PRIMARY KEY AUTOINCREMENT,     "
    "block_id INTEGER,     data_name TEXT not null,     data_json TEXT not null,     "
    "creation_time DATETIME not null,     last_modified DATETIME not null,     "
    "FOREIGN KEY(block_id) REFERENCES page_template_blocks(id));");
// A style value always belongs to a block, so block_id is not null and there are no default
// styles.
const QString CREATE_STYLE = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS page_template_style (    id INTEGER PRIMARY KEY AUTOINCREMENT,     "
    "block_id INTEGER not null,     css_selector TEXT not null,     style_field TEXT not null,     "
    "field_value TEXT not null,     creation_time DATETIME not null,     last_modified DATETIME not null,     "
    "FOREIGN KEY(block_id) REFERENCES page_template_blocks(id));");
// One row per path, which is why addOrUpdateTemplate can treat the path as the key of a template.
const QString INDEX_TEMPLATES = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS unique_key_page_templates__relative_path"
                                               "     ON page_templates(relative_path)");
// SQLite treats NULLs in a unique index as different from each other, so this covers the values of
// blocks but does not stop two default rows with the same name. For defaults, the lookup in
// updateDefaultTemplateData is what keeps the name single.
const QString INDEX_DATA = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS unique_key_page_template_data__block_id_data_name"
                                          "     ON page_template_data(block_id, data_name)");
// The three columns are the same key that findTemplateStyle searches by, so that lookup matches at
// most one row.
const QString INDEX_STYLE = QStringLiteral(
    "CREATE UNIQUE INDEX IF NOT EXISTS unique_key_page_template_style__block_id_css_selector_style_field"
    "     ON page_template_style(block_id, css_selector, style_field)");

// Builds the label used in log output, for example "PageTemplateDao::insertBlock" for
// "insertBlock".
QString pageTemplateContext(const char *operation)
{
    return QStringLiteral("PageTemplateDao::") + QLatin1String(operation);
}

// One placeholder with its value. The name includes the leading colon and is only pointed to, so
// it has to outlive the call to run(); the callers pass string literals.
struct Bind
{
    const char *name;
    QVariant value;
};

// Whether the statement names the placeholder ":name" as a whole word, so that
// ":id" is not found inside ":id_list".
bool hasPlaceholder(const QString &sql, const QString &name)
{
    for (int at = sql.indexOf(name); at >= 0; at = sql.indexOf(name, at + 1)) {
        const int end = at + name.size();
        // A placeholder at the very end of the statement, as in "WHERE id = :id", has no following
        // character to test.
        if (end == sql.size())
            return true;
        // Only ASCII letters, digits and the underscore continue a name. A comma, a bracket or a
        // space ends it, as after ":id" in "VALUES (:id, :relative_path".
        const ushort next = sql.at(end).unicode();
        const bool wordCharacter = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')
                                   || (next >= '0' && next <= '9') || next == '_';
        if (!wordCharacter)
            return true;
    }
    return false;
}

// Prepares, binds, executes and logs one statement. Only the placeholders that
// the statement has are bound (the inserts exist with and without ":id").
QSqlQuery run(const QSqlDatabase &db, const char *operation, const QString &sql, std::initializer_list<Bind> binds = {})
{
    // When prepare or exec fails, the query is still logged and returned, but inactive. Callers
    // therefore test isActive() before they step to a row, and must finish reading the query while
    // they still hold the lock on its connection.
    QSqlQuery query(db);
    if (query.prepare(sql)) {
        for (const Bind &bind : binds) {
            const QString name = QLatin1String(bind.name);
            // Binding a name that the statement lacks would leave more values than parameters, and
            // the SQLite driver of Qt then refuses to execute.
            if (hasPlaceholder(sql, name))
                query.bindValue(name, bind.value);
        }
        query.exec();
    }
    DatabaseSupport::debugQuery(pageTemplateContext(operation), query);
    return query;
}

QVariant time(const QDateTime &value)
{
    return DatabaseSupport::dateTimeValue(value);
}

// Not-null text columns: an empty text read back must be stored back as empty, never as NULL,
// and a key given as an empty text must match what the writers stored.
QVariant text(const QString &value)
{
    return DatabaseSupport::notNullText(value);
}

// The row ids of the blocks as "(1,2,3)": numbers only.
QString idList(const PageTemplateBlock::List &blocks)
{
    // The list is joined into the SQL text because one placeholder cannot stand for several
    // values. It holds nothing but formatted integers. Entries must not be null, and an empty list
    // would give "()", so removeBlocksByTemplateId returns before calling this when there are no
    // blocks.
    QStringList ids;
    for (const auto &block : blocks)
        ids << QString::number(block->id());
    return QStringLiteral("(") + ids.join(QLatin1Char(',')) + QStringLiteral(")");
}

// Steps through the rows from the first one and turns each into a record with the given builder.
// Record appears only in the return type, so callers have to name it explicitly.
template <typename Record, typename Builder>
std::shared_ptr<std::vector<std::shared_ptr<Record>>> buildList(QSqlQuery &query, Builder build)
{
    auto list = std::make_shared<std::vector<std::shared_ptr<Record>>>();
    // A failed statement gives an empty list, never null, so callers cannot tell it from a query
    // without rows. In this class null means that a table is missing.
    if (!query.isActive())
        return list;
    while (query.next())
        list->push_back(build(query));
    return list;
}

// Sorts records into one list per key, keeping the order they had in the input: keys 3, 5, 3 give
// a list of two under 3 and a list of one under 5. The records are shared with the input list, not
// copied. The list must not be null, which holds for results of buildList.
template <typename Record, typename Key>
PageTemplateDao::MapPtr<Record> group(const std::shared_ptr<std::vector<std::shared_ptr<Record>>> &list, Key key)
{
    auto map = std::make_shared<PageTemplateDao::Map<Record>>();
    for (const auto &record : *list) {
        // The subscript creates a null entry for a key seen for the first time; the list for it is
        // made just below.
        auto &entry = (*map)[key(*record)];
        if (!entry)
            entry = std::make_shared<std::vector<std::shared_ptr<Record>>>();
        entry->push_back(record);
    }
    return map;
}
} // namespace

PageTemplateDao::PageTemplateDao(const DbConnection &connection)
    : m_connection(connection)
{
}

bool PageTemplateDao::hasTable(const QString &table) const
{
    // The lock must stay held for as long as the database handle taken from it is in use.
    const DbLock lock(m_connection);
    return DatabaseSupport::hasTable(lock.database(), table);
}

// Describes the rebuild of the four tables step by step and then runs it. Existing rows are read
// into memory, the old tables are dropped, the new ones are created, and the rows are written back
// through the normal insert and update methods.
void PageTemplateDao::init(const SchemaVersionDao *schemaVersionDao) const
{
    // The two lambdas below share these locals by reference: the first fills them, the second
    // reads them. They start as null and also stay null for a table that does not exist, so the
    // restore step tests each one before use.
    PageTemplate::ListPtr templates;
    MapPtr<PageTemplateBlock> blocks;
    PageTemplateData::ListPtr defaults;
    MapPtr<PageTemplateData> data;
    MapPtr<PageTemplateStyle> styles;

    SchemaRebuild rebuild(pageTemplateContext("init"), SCHEMA_NAME, SCHEMA_VERSION);
    rebuild
        .keepRows([&] {
            // This has to happen before the drops, since afterwards these copies are the only
            // place where the rows exist. The drops and creates then follow the foreign keys:
            // style and data go before blocks, and blocks before templates, while creation runs
            // the other way round.
            templates = findTemplates();
            blocks = findBlocksMap();
            defaults = findDefaultTemplateDataList();
            data = findTemplateDataMap();
            styles = findTemplateStyleMap();
        })
        .drop(QStringLiteral("DROP INDEX IF EXISTS unique_key_page_template_style__block_id_css_selector_style_field"))
        .drop(QStringLiteral("DROP INDEX IF EXISTS unique_key_page_template_data__block_id_data_name"))
        .drop(QStringLiteral("DROP INDEX IF EXISTS unique_key_page_template_blocks__page_template_id_position_id"))
        .drop(QStringLiteral("DROP INDEX IF EXISTS unique_key_page_templates__relative_path"))
        .drop(QStringLiteral("DROP TABLE IF EXISTS page_template_style"))
        .drop(QStringLiteral("DROP TABLE IF EXISTS page_template_data"))
        .drop(QStringLiteral("DROP TABLE IF EXISTS page_template_blocks"))
        .drop(QStringLiteral("DROP TABLE IF EXISTS page_templates"))
        .createWhenMissing(TEMPLATES)
        .create(CREATE_TEMPLATES)
        .create(CREATE_BLOCKS)
        .create(CREATE_DATA)
        .create(CREATE_STYLE)
        .createIndex(QStringLiteral("Creating index 'unique_key_page_templates__relative_path' index..."),
                     INDEX_TEMPLATES)
        .createIndex(QStringLiteral("Creating index 'unique_key_page_template_data__block_id_data_name' index..."),
                     INDEX_DATA)
        .createIndex(QStringLiteral("Creating index "
                                    "'unique_key_page_template_style__block_id_css_selector_style_field' index..."),
                     INDEX_STYLE)
        .restoreRows([&] {
            // Default values refer to no block, so they are written back first and even when there
            // are no templates to restore.
            if (defaults)
                for (const auto &value : *defaults)
                    updateDefaultTemplateData(value->dataName(), value->dataJson());
            if (!templates)
                return;
            for (const auto &pageTemplate : *templates) {
                // The record still carries its old id, which is above 0, so insertTemplate writes
                // that id explicitly. The same holds for the blocks. Keeping the ids is what lets
                // the saved blocks, data and styles still find their parents.
                insertTemplate(*pageTemplate);
                if (!blocks)
                    continue;
                // Blocks are looked up by the id of their template, so a block whose template was
                // not read is not restored.
                const auto templateBlocks = blocks->find(pageTemplate->id());
                if (templateBlocks == blocks->end())
                    continue;
                for (const auto &block : *templateBlocks->second) {
                    block->setPageTemplateId(pageTemplate->id());
                    // The block row must exist before its data and style rows, because both refer
                    // to it through a foreign key.
                    insertBlock(*block);
                    if (data) {
                        const auto values = data->find(block->id());
                        if (values != data->end())
                            for (const auto &value : *values->second)
                                updateTemplateData(block->id(), value->dataName(), value->dataJson());
                    }
                    if (styles) {
                        const auto blockStyles = styles->find(block->id());
                        if (blockStyles != styles->end())
                            for (const auto &style : *blockStyles->second)
                                updateTemplateStyle(block->id(), style->cssSelector(),
                                                    PageTemplateStyle::toStyleFieldName(style->styleField()),
                                                    style->fieldValue());
                    }
                }
            }
        });
    // The rebuild uses the lambdas and, through them, the locals of this method, so it has to run
    // before the method returns.
    rebuild.run(m_connection, schemaVersionDao);
}

// ---- Templates ----

PageTemplate::ListPtr PageTemplateDao::findTemplates() const
{
    const DbLock lock(m_connection);
    // Null says the table is missing, which init() relies on when nothing has been stored yet; a
    // table without rows gives an empty list instead.
    if (!DatabaseSupport::hasTable(lock.database(), TEMPLATES))
        return nullptr;
    QSqlQuery query = run(lock.database(), "findTemplates", QStringLiteral("SELECT * FROM page_templates"));
    return buildTemplateResultList(query);
}

std::shared_ptr<PageTemplate> PageTemplateDao::findTemplateByRelativePath(const QString &relativePath) const
{
    // Returns null both when no template has this path and when the table does not exist yet, so
    // callers have a single case to handle.
    const DbLock lock(m_connection);
    if (!DatabaseSupport::hasTable(lock.database(), TEMPLATES))
        return nullptr;
    QSqlQuery query = run(lock.database(), "findTemplateByRelativePath",
                          QStringLiteral("SELECT * FROM page_templates WHERE relative_path = :relative_path"),
                          {{":relative_path", text(relativePath)}});
    if (query.isActive() && query.next())
        return buildTemplateResult(query);
    return nullptr;
}

void PageTemplateDao::insertTemplate(PageTemplate &pageTemplate) const
{
    // Both times in the record passed in are overwritten, so a creation time set earlier by the
    // caller is not what gets stored.
    pageTemplate.setCreationTime(QDateTime::currentDateTime());
    pageTemplate.setLastModified(QDateTime::currentDateTime());
    // A positive id is written as given, which init() needs to restore rows under their old ids.
    // Otherwise the column is left out and SQLite assigns the next id.
    const bool withId = pageTemplate.id() > 0;
    const QString sql = withId
        ? QStringLiteral("INSERT INTO page_templates (id, relative_path, display_name, creation_time, last_modified) "
                         "VALUES (:id, :relative_path, :display_name, :creation_time, :last_modified)")
        : QStringLiteral("INSERT INTO page_templates (relative_path, display_name, creation_time, last_modified) "
                         "VALUES (:relative_path, :display_name, :creation_time, :last_modified)");
    const DbLock lock(m_connection);
    // The id is offered in both cases, and run() skips it when the statement has no ":id". The
    // display name is bound without text() because its column accepts NULL.
    QSqlQuery query = run(lock.database(), "insertTemplate", sql,
                          {{":id", pageTemplate.id()},
                           {":relative_path", text(pageTemplate.relativePath())},
                           {":display_name", pageTemplate.displayName()},
                           {":creation_time", time(pageTemplate.creationTime())},
                           {":last_modified", time(pageTemplate.lastModified())}});
    // Read while the lock is still held, so that another insert made under the same lock cannot
    // replace the last id first. After a failed insert the variant is invalid and the id becomes
    // 0.
    if (!withId)
        pageTemplate.setId(query.lastInsertId().toInt());
}

void PageTemplateDao::updateTemplate(PageTemplate &pageTemplate) const
{
    // The row is found by id, so an id without a row changes nothing. The creation time is written
    // from the record as well; a caller that built the record afresh must first copy the stored
    // time into it, as addOrUpdateTemplate does.
    pageTemplate.setLastModified(QDateTime::currentDateTime());
    const DbLock lock(m_connection);
    run(lock.database(), "updateTemplate",
        QStringLiteral("UPDATE page_templates SET relative_path = :relative_path, display_name = :display_name, "
                       "creation_time = :creation_time, last_modified = :last_modified WHERE id = :id"),
        {{":relative_path", text(pageTemplate.relativePath())},
         {":display_name", pageTemplate.displayName()},
         {":creation_time", time(pageTemplate.creationTime())},
         {":last_modified", time(pageTemplate.lastModified())},
         {":id", pageTemplate.id()}});
}

void PageTemplateDao::addOrUpdateTemplate(PageTemplate &pageTemplate) const
{
    // Held across the lookup and the write, so that no other holder of the lock can add the same
    // path between the two.
    const DbLock operationLock(m_connection);
    const std::shared_ptr<PageTemplate> stored = findTemplateByRelativePath(pageTemplate.relativePath());
    if (stored) {
        // The path decides which row is meant. The id the caller had in the record is replaced,
        // and the original creation time is carried over so that the update does not reset it.
        pageTemplate.setId(stored->id());
        pageTemplate.setCreationTime(stored->creationTime());
        pageTemplate.setLastModified(QDateTime::currentDateTime());
        updateTemplate(pageTemplate);
    } else {
        // Clears any id left in the record, so the insert takes a new one instead of colliding
        // with a row that has another path.
        pageTemplate.setId(-1);
        insertTemplate(pageTemplate);
    }
}

void PageTemplateDao::removeTemplateById(int templateId) const
{
    // One lock spans both steps. The blocks, with their data and styles, go first because they
    // refer to the template row.
    const DbLock operationLock(m_connection);
    removeBlocksByTemplateId(templateId);
    run(operationLock.database(), "removeTemplateById", QStringLiteral("DELETE FROM page_templates WHERE id = :id"),
        {{":id", templateId}});
}

// ---- Blocks ----

PageTemplateBlock::ListPtr PageTemplateDao::findBlocks() const
{
    // There is no table check here: with the table missing the statement cannot be prepared, and
    // the result is an empty list, whereas findBlocksMap returns null in that case.
    const DbLock lock(m_connection);
    QSqlQuery query = run(lock.database(), "findBlocks",
                          QStringLiteral("SELECT * FROM page_template_blocks ORDER BY position_id ASC"));
    return buildBlockResultList(query);
}

PageTemplateDao::MapPtr<PageTemplateBlock> PageTemplateDao::findBlocksMap() const
{
    const DbLock lock(m_connection);
    if (!DatabaseSupport::hasTable(lock.database(), BLOCKS))
        return nullptr;
    QSqlQuery query = run(lock.database(), "findBlocksMap",
                          QStringLiteral("SELECT * FROM page_template_blocks ORDER BY position_id ASC"));
    // The rows arrive ordered by position over all templates, and grouping keeps that order, so
    // the blocks of each template are in page order.
    return blocksByTemplate(buildBlockResultList(query));
}

// Groups blocks that are already loaded by the id of their template, without a query of its own.
// The list must not be null.
PageTemplateDao::MapPtr<PageTemplateBlock> PageTemplateDao::blocksByTemplate(const PageTemplateBlock::ListPtr &blocks)
{
    return group<PageTemplateBlock>(blocks, [](const PageTemplateBlock &b) { return b.pageTemplateId(); });
}

PageTemplateBlock::ListPtr PageTemplateDao::findBlocksByTemplateId(int templateId) const
{
    // An unknown template id gives an empty list, not null. The order by position is the order in
    // which updateTemplateBlocks numbered the blocks.
    const DbLock lock(m_connection);
    QSqlQuery query = run(lock.database(), "findBlocksByTemplateId",
                          QStringLiteral("SELECT * FROM page_template_blocks WHERE page_template_id = :page_template_id "
                                         "ORDER BY position_id ASC"),
                          {{":page_template_id", templateId}});
    return buildBlockResultList(query);
}

std::shared_ptr<PageTemplateBlock> PageTemplateDao::findBlockById(int blockId) const
{
    const DbLock lock(m_connection);
    QSqlQuery query = run(lock.database(), "findBlockById",
                          QStringLiteral("SELECT * FROM page_template_blocks WHERE id = :id"), {{":id", blockId}});
    // A prepared and executed query stands before its first row, so next() is needed before
    // anything can be read; it returns false when no block has this id.
    if (query.isActive() && query.next())
        return buildBlockResult(query);
    return nullptr;
}

void PageTemplateDao::insertBlock(PageTemplateBlock &block) const
{
    // One reading of the clock serves both times, so they are equal in a new block.
    const QDateTime now = QDateTime::currentDateTime();
    block.setCreationTime(now);
    block.setLastModified(now);
    // Same rule as in insertTemplate: a positive id is kept, anything else lets the database
    // choose.
    const bool withId = block.id() > 0;
    const QString sql = withId
        ? QStringLiteral("INSERT INTO page_template_blocks (id, page_template_id, block_name, block_html, position_id, "
                         "creation_time, last_modified) VALUES (:id, :page_template_id, :block_name, :block_html, "
                         ":position_id, :creation_time, :last_modified)")
        : QStringLiteral("INSERT INTO page_template_blocks (page_template_id, block_name, block_html, position_id, "
                         "creation_time, last_modified) VALUES (:page_template_id, :block_name, :block_html, "
                         ":position_id, :creation_time, :last_modified)");
    // Writes the block row alone. Style values held by the block are stored by
    // updateTemplateBlocks, and the preview HTML is not stored at all.
    const DbLock lock(m_connection);
    QSqlQuery query = run(lock.database(), "insertBlock", sql,
                          {{":id", block.id()},
                           {":page_template_id", block.pageTemplateId()},
                           {":block_name", text(block.blockName())},
                           {":block_html", text(block.blockHtml())},
                           {":position_id", block.positionId()},
                           {":creation_time", time(block.creationTime())},
                           {":last_modified", time(block.lastModified())}});
    // The caller's block receives its new id here, and updateTemplateBlocks needs it right
    // afterwards to store the styles.
    if (!withId)
        block.setId(query.lastInsertId().toInt());
}

void PageTemplateDao::updateBlock(PageTemplateBlock &block) const
{
    // All stored columns are replaced with what the block holds, including template, position and
    // creation time, so the block should have been loaded or fully filled first.
    block.setLastModified(QDateTime::currentDateTime());
    const DbLock lock(m_connection);
    run(lock.database(), "updateBlock",
        QStringLiteral("UPDATE page_template_blocks SET page_template_id = :page_template_id, block_name = :block_name, "
                       "block_html = :block_html, position_id = :position_id, creation_time = :creation_time, "
                       "last_modified = :last_modified WHERE id = :id"),
        {{":page_template_id", block.pageTemplateId()},
         {":block_name", text(block.blockName())},
         {":block_html", text(block.blockHtml())},
         {":position_id", block.positionId()},
         {":creation_time", time(block.creationTime())},
         {":last_modified", time(block.lastModified())},
         {":id", block.id()}});
}

// Saves the given blocks as the content of one template, in list order. The blocks themselves are
// changed: each gets the template id, its position and, when new, an id. Stored blocks that are
// absent from the list are not removed.
void PageTemplateDao::updateTemplateBlocks(int templateId, const PageTemplateBlock::List &blocks) const
{
    const DbLock operationLock(m_connection);
    int position = 0;
    for (const auto &block : blocks) {
        if (!block)
            continue;
        block->setPageTemplateId(templateId);
        // Counts only the blocks that are saved: for a list of A, null, B the positions are 0 for
        // A and 1 for B, without a gap.
        block->setPositionId(position++);
        if (block->id() > 0)
            updateBlock(*block);
        else
            insertBlock(*block);
        // Must come after the insert, because a new block has no id to store styles under before
        // that. An empty style list leaves the stored styles untouched, which matters for blocks
        // loaded from the database, as their style list is not filled by the load.
        const PageTemplateStyle::ListPtr styles = block->blockStyleList();
        if (styles && !styles->empty())
            updateTemplateStyleList(block->id(), *styles);
    }
}

void PageTemplateDao::removeBlockById(int blockId) const
{
    // Deletes the block row only; data and style values have their own removal methods, which take
    // the same block id.
    const DbLock lock(m_connection);
    run(lock.database(), "removeBlockById", QStringLiteral("DELETE FROM page_template_blocks WHERE id = :id"),
        {{":id", blockId}});
}

void PageTemplateDao::removeBlocksByTemplateId(int templateId) const
{
    const DbLock operationLock(m_connection);
    // The blocks are read first because the data and style rows know only the block id, not the
    // template id.
    const PageTemplateBlock::ListPtr blocks = findBlocksByTemplateId(templateId);
    if (!blocks || blocks->empty())
        return;
    const QString ids = idList(*blocks);
    // Data and styles refer to the block rows, so they are deleted before them. The lock taken
    // above keeps the id list valid across the three statements.
    run(operationLock.database(), "removeBlocksByTemplateId",
        QStringLiteral("DELETE FROM page_template_data WHERE block_id IN ") + ids);
    run(operationLock.database(), "removeBlocksByTemplateId",
        QStringLiteral("DELETE FROM page_template_style WHERE block_id IN ") + ids);
    run(operationLock.database(), "removeBlocksByTemplateId",
        QStringLiteral("DELETE FROM page_template_blocks WHERE page_template_id = :page_template_id"),
        {{":page_template_id", templateId}});
}

// ---- Data values ----

PageTemplateData::ListPtr PageTemplateDao::findDefaultTemplateDataList() const
{
    const DbLock lock(m_connection);
    if (!DatabaseSupport::hasTable(lock.database(), DATA))
        return nullptr;
    // Oldest first, by row id. init() writes defaults back in this order, so they keep their
    // relative order through a rebuild even though their ids are assigned anew.
    QSqlQuery query = run(lock.database(), "findDefaultTemplateDataList",
                          QStringLiteral("SELECT * FROM page_template_data WHERE block_id IS NULL ORDER BY id ASC"));
    return buildDataResultList(query);
}

PageTemplateDao::MapPtr<PageTemplateData> PageTemplateDao::findTemplateDataMap() const
{
    const DbLock lock(m_connection);
    if (!DatabaseSupport::hasTable(lock.database(), DATA))
        return nullptr;
    // Default values are left out here, because they have no block id to be grouped under;
    // findDefaultTemplateDataList returns those.
    QSqlQuery query = run(lock.database(), "findTemplateDataMap",
                          QStringLiteral("SELECT * FROM page_template_data WHERE block_id IS NOT NULL"));
    return group<PageTemplateData>(buildDataResultList(query), [](const PageTemplateData &d) { return d.blockId(); });
}

PageTemplateData::ListPtr PageTemplateDao::findTemplateDataListByBlockId(int blockId) const
{
    const DbLock lock(m_connection);
    // Comparing with "=" never matches NULL, so default values are not mixed into the result for
    // any block id.
    QSqlQuery query = run(lock.database(), "findTemplateDataListByBlockId",
                          QStringLiteral("SELECT * FROM page_template_data WHERE block_id = :block_id ORDER BY id ASC"),
                          {{":block_id", blockId}});
    return buildDataResultList(query);
}

std::shared_ptr<PageTemplateData> PageTemplateDao::findDefaultTemplateData(const QString &dataName) const
{
    const DbLock lock(m_connection);
    // The name goes through text() so that a null string is looked up in the same form in which
    // the writers store it.
    QSqlQuery query = run(lock.database(), "findDefaultTemplateData",
                          QStringLiteral("SELECT * FROM page_template_data WHERE block_id IS NULL AND "
                                         "data_name = :data_name"),
                          {{":data_name", text(dataName)}});
    if (query.isActive() && query.next())
        return buildDataResult(query);
    return nullptr;
}

std::shared_ptr<PageTemplateData> PageTemplateDao::findTemplateData(int blockId, const QString &dataName) const
{
    const DbLock lock(m_connection);
    // Looks only at the block's own value and returns null when there is none; it does not fall
    // back to the default value of the same name.
    QSqlQuery query = run(lock.database(), "findTemplateData",
                          QStringLiteral("SELECT * FROM page_template_data WHERE block_id = :block_id AND "
                                         "data_name = :data_name"),
                          {{":block_id", blockId}, {":data_name", text(dataName)}});
    if (query.isActive() && query.next())
        return buildDataResult(query);
    return nullptr;
}

void PageTemplateDao::updateDefaultTemplateData(const QString &dataName, const QString &dataJson) const
{
    // Taken before the lookup and kept until the write. Without it, two callers could both find no
    // row and both insert one, and the unique index would not refuse the second default.
    const DbLock lock(m_connection);
    const QDateTime now = QDateTime::currentDateTime();
    const std::shared_ptr<PageTemplateData> stored = findDefaultTemplateData(dataName);
    if (stored) {
        // Only the JSON and the modification time really change: the name equals the one searched
        // for, and the creation time is the stored one written back.
        run(lock.database(), "updateDefaultTemplateData",
            QStringLiteral("UPDATE page_template_data SET data_name = :data_name, data_json = :data_json, "
                           "creation_time = :creation_time, last_modified = :last_modified WHERE id = :id"),
            {{":data_name", text(dataName)},
             {":data_json", text(dataJson)},
             {":creation_time", time(stored->creationTime())},
             {":last_modified", time(now)},
             {":id", stored->id()}});
    } else {
        // The statement leaves out block_id, so the column becomes NULL and marks the row as a
        // default value.
        run(lock.database(), "updateDefaultTemplateData",
            QStringLiteral("INSERT INTO page_template_data (data_name, data_json, creation_time, last_modified) "
                           "VALUES (:data_name, :data_json, :creation_time, :last_modified)"),
            {{":data_name", text(dataName)},
             {":data_json", text(dataJson)},
             {":creation_time", time(now)},
             {":last_modified", time(now)}});
    }
}

void PageTemplateDao::updateTemplateData(int blockId, const QString &dataName, const QString &dataJson) const
{
    // Covers lookup and write together, so the choice between UPDATE and INSERT still holds when
    // the statement runs.
    const DbLock lock(m_connection);
    const QDateTime now = QDateTime::currentDateTime();
    const std::shared_ptr<PageTemplateData> stored = findTemplateData(blockId, dataName);
    if (stored) {
        // The row is addressed by the id just found, and its creation time is passed through so
        // that it survives the update.
        run(lock.database(), "updateTemplateData",
            QStringLiteral("UPDATE page_template_data SET block_id = :block_id, data_name = :data_name, "
                           "data_json = :data_json, creation_time = :creation_time, last_modified = :last_modified "
                           "WHERE id = :id"),
            {{":block_id", blockId},
             {":data_name", text(dataName)},
             {":data_json", text(dataJson)},
             {":creation_time", time(stored->creationTime())},
             {":last_modified", time(now)},
             {":id", stored->id()}});
    } else {
        // The block has no value under this name yet, so both times start at the same moment. The
        // block row must already exist, since block_id refers to it.
        run(lock.database(), "updateTemplateData",
            QStringLiteral("INSERT INTO page_template_data (block_id, data_name, data_json, creation_time, "
                           "last_modified) VALUES (:block_id, :data_name, :data_json, :creation_time, :last_modified)"),
            {{":block_id", blockId},
             {":data_name", text(dataName)},
             {":data_json", text(dataJson)},
             {":creation_time", time(now)},
             {":last_modified", time(now)}});
    }
}

void PageTemplateDao::removeDefaultTemplateData(const QString &dataName) const
{
    const DbLock lock(m_connection);
    // The NULL test limits this to the default; values that blocks store under the same name stay.
    run(lock.database(), "removeDefaultTemplateData",
        QStringLiteral("DELETE FROM page_template_data WHERE block_id IS NULL AND data_name = :data_name"),
        {{":data_name", text(dataName)}});
}

void PageTemplateDao::removeTemplateDataList(int blockId) const
{
    // Removes all values of one block. Defaults stay, because a NULL block_id is equal to no id.
    const DbLock lock(m_connection);
    run(lock.database(), "removeTemplateDataList",
        QStringLiteral("DELETE FROM page_template_data WHERE block_id = :block_id"), {{":block_id", blockId}});
}

void PageTemplateDao::removeTemplateDataList(int blockId, const QString &dataName) const
{
    // Removes a single named value of the block; when there is no such value, nothing is deleted.
    const DbLock lock(m_connection);
    run(lock.database(), "removeTemplateDataList",
        QStringLiteral("DELETE FROM page_template_data WHERE block_id = :block_id AND data_name = :data_name"),
        {{":block_id", blockId}, {":data_name", text(dataName)}});
}

// ---- Style values ----

PageTemplateDao::MapPtr<PageTemplateStyle> PageTemplateDao::findTemplateStyleMap() const
{
    const DbLock lock(m_connection);
    if (!DatabaseSupport::hasTable(lock.database(), STYLE))
        return nullptr;
    QSqlQuery query = run(lock.database(), "findTemplateStyleMap",
                          QStringLiteral("SELECT * FROM page_template_style WHERE block_id IS NOT NULL"));
    // Every style row is grouped by its block. No order is requested, so code that depends on the
    // order of styles should use findTemplateStyleList, which sorts by row id.
    return group<PageTemplateStyle>(buildStyleResultList(query),
                                    [](const PageTemplateStyle &s) { return s.blockId(); });
}

std::shared_ptr<PageTemplateStyle> PageTemplateDao::findTemplateStyle(int blockId, const QString &cssSelector,
                                                                      const QString &styleField) const
{
    // The field is given by its stored text name, the form PageTemplateStyle::toStyleFieldName
    // produces, and not as the value a style record holds.
    const DbLock lock(m_connection);
    QSqlQuery query = run(lock.database(), "findTemplateStyle",
                          QStringLiteral("SELECT * FROM page_template_style WHERE block_id = :block_id AND "
                                         "css_selector = :css_selector AND style_field = :style_field"),
                          {{":block_id", blockId}, {":css_selector", text(cssSelector)}, {":style_field", text(styleField)}});
    if (query.isActive() && query.next())
        return buildStyleResult(query);
    return nullptr;
}

PageTemplateStyle::ListPtr PageTemplateDao::findTemplateStyleList(int blockId) const
{
    const DbLock lock(m_connection);
    // Row id order is the order in which the values were first stored; a later update keeps the
    // row and therefore its place.
    QSqlQuery query = run(lock.database(), "findTemplateStyleList",
                          QStringLiteral("SELECT * FROM page_template_style WHERE block_id = :block_id ORDER BY id ASC"),
                          {{":block_id", blockId}});
    return buildStyleResultList(query);
}

PageTemplateStyle::ListPtr PageTemplateDao::findTemplateStyleList(int blockId, const QString &cssSelector) const
{
    const DbLock lock(m_connection);
    // The selector is compared as a whole text, so a longer selector that merely contains this one
    // is not returned.
    QSqlQuery query = run(lock.database(), "findTemplateStyleList",
                          QStringLiteral("SELECT * FROM page_template_style WHERE block_id = :block_id AND "
                                         "css_selector = :css_selector ORDER BY id ASC"),
                          {{":block_id", blockId}, {":css_selector", text(cssSelector)}});
    return buildStyleResultList(query);
}

void PageTemplateDao::updateTemplateStyle(int blockId, const QString &cssSelector, const QString &styleField,
                                          const QString &fieldValue) const
{
    // Block, selector and field form the key, and only the field value is replaced. As with data
    // values, the lock joins the lookup to the write that depends on it.
    const DbLock lock(m_connection);
    const QDateTime now = QDateTime::currentDateTime();
    const std::shared_ptr<PageTemplateStyle> stored = findTemplateStyle(blockId, cssSelector, styleField);
    if (stored) {
        // Updating in place keeps the row id and the creation time, and with the id the position
        // in findTemplateStyleList.
        run(lock.database(), "updateTemplateStyle",
            QStringLiteral("UPDATE page_template_style SET block_id = :block_id, css_selector = :css_selector, "
                           "style_field = :style_field, field_value = :field_value, creation_time = :creation_time, "
                           "last_modified = :last_modified WHERE id = :id"),
            {{":block_id", blockId},
             {":css_selector", text(cssSelector)},
             {":style_field", text(styleField)},
             {":field_value", text(fieldValue)},
             {":creation_time", time(stored->creationTime())},
             {":last_modified", time(now)},
             {":id", stored->id()}});
    } else {
        // First value for this selector and field in the block; a second insert with the same key
        // would break the unique index, which is why the lookup comes first.
        run(lock.database(), "updateTemplateStyle",
            QStringLiteral("INSERT INTO page_template_style (block_id, css_selector, style_field, field_value, "
                           "creation_time, last_modified) VALUES (:block_id, :css_selector, :style_field, "
                           ":field_value, :creation_time, :last_modified)"),
            {{":block_id", blockId},
             {":css_selector", text(cssSelector)},
             {":style_field", text(styleField)},
             {":field_value", text(fieldValue)},
             {":creation_time", time(now)},
             {":last_modified", time(now)}});
    }
}

void PageTemplateDao::updateTemplateStyleList(int blockId, const PageTemplateStyle::List &styles) const
{
    // Holds the lock over the whole list, so other holders of it do not see half of the styles
    // written. Stored styles that are not in the list remain.
    const DbLock operationLock(m_connection);
    for (const auto &style : styles) {
        if (!style)
            continue;
        // The records are shared with the caller, so the caller's styles carry the new block id
        // afterwards too. If two entries have the same selector and field, the later one wins.
        style->setBlockId(blockId);
        updateTemplateStyle(blockId, style->cssSelector(), PageTemplateStyle::toStyleFieldName(style->styleField()),
                            style->fieldValue());
    }
}

void PageTemplateDao::removeTemplateStyleList(int blockId) const
{
    // Clears all styles of the block. A caller replacing a set of styles needs this first, since
    // updateTemplateStyleList only adds and overwrites.
    const DbLock lock(m_connection);
    run(lock.database(), "removeTemplateStyleList",
        QStringLiteral("DELETE FROM page_template_style WHERE block_id = :block_id"), {{":block_id", blockId}});
}

void PageTemplateDao::removeTemplateStyleList(int blockId, const QString &cssSelector) const
{
    // Limits the removal to one selector, compared as a whole; the other selectors of the block
    // keep their values.
    const DbLock lock(m_connection);
    run(lock.database(), "removeTemplateStyleList",
        QStringLiteral("DELETE FROM page_template_style WHERE block_id = :block_id AND css_selector = :css_selector"),
        {{":block_id", blockId}, {":css_selector", text(cssSelector)}});
}

void PageTemplateDao::removeAll() const
{
    // Empties the tables from the dependent rows up to the templates, so no row is deleted while
    // another still refers to it. Default data values go as well. SQLite keeps its AUTOINCREMENT
    // counters through this, so ids of deleted rows are not handed out again.
    const DbLock lock(m_connection);
    run(lock.database(), "removeAll", QStringLiteral("DELETE FROM page_template_data"));
    run(lock.database(), "removeAll", QStringLiteral("DELETE FROM page_template_style"));
    run(lock.database(), "removeAll", QStringLiteral("DELETE FROM page_template_blocks"));
    run(lock.database(), "removeAll", QStringLiteral("DELETE FROM page_templates"));
}

// ---- Rows into records ----

std::shared_ptr<PageTemplate> PageTemplateDao::buildTemplateResult(const QSqlQuery &query)
{
    // The query must already stand on a row; callers reach this only after next() has returned
    // true. The column names here have to match those in CREATE_TEMPLATES.
    const QDateTime now = QDateTime::currentDateTime();
    const DbRow row(query);
    auto t = std::make_shared<PageTemplate>(QStringLiteral(""), QStringLiteral(""));
    t->setId(row.toInt(QStringLiteral("id"), 0));
    t->setRelativePath(row.toString(QStringLiteral("relative_path"), QStringLiteral("")));
    t->setDisplayName(row.toString(QStringLiteral("display_name"), QStringLiteral("")));
    t->setCreationTime(row.toDateTime(QStringLiteral("creation_time"), now));
    t->setLastModified(row.toDateTime(QStringLiteral("last_modified"), now));
    return t;
}

PageTemplate::ListPtr PageTemplateDao::buildTemplateResultList(QSqlQuery &query)
{
    // The list helper does the stepping, so the query must not have been moved to its first row
    // before this call, or that row would be skipped.
    return buildList<PageTemplate>(query, &PageTemplateDao::buildTemplateResult);
}

std::shared_ptr<PageTemplateBlock> PageTemplateDao::buildBlockResult(const QSqlQuery &query)
{
    const QDateTime now = QDateTime::currentDateTime();
    const DbRow row(query);
    // The new block starts with an empty style list and no preview HTML, and nothing below fills
    // them. Code that needs the styles has to fetch them with findTemplateStyleList using the
    // block id.
    auto b = std::make_shared<PageTemplateBlock>();
    b->setId(row.toInt(QStringLiteral("id"), 0));
    b->setPageTemplateId(row.toInt(QStringLiteral("page_template_id"), 0));
    b->setBlockName(row.toString(QStringLiteral("block_name"), QStringLiteral("")));
    b->setBlockHtml(row.toString(QStringLiteral("block_html"), QStringLiteral("")));
    b->setPositionId(row.toInt(QStringLiteral("position_id"), 0));
    b->setCreationTime(row.toDateTime(QStringLiteral("creation_time"), now));
    b->setLastModified(row.toDateTime(QStringLiteral("last_modified"), now));
    return b;
}

PageTemplateBlock::ListPtr PageTemplateDao::buildBlockResultList(QSqlQuery &query)
{
    return buildList<PageTemplateBlock>(query, &PageTemplateDao::buildBlockResult);
}

std::shared_ptr<PageTemplateData> PageTemplateDao::buildDataResult(const QSqlQuery &query)
{
    const QDateTime now = QDateTime::currentDateTime();
    const DbRow row(query);
    auto d = std::make_shared<PageTemplateData>();
    d->setId(row.toInt(QStringLiteral("id"), 0));
    // Default values have NULL in this column, so whether a record is a default follows from the
    // query that found it.
    d->setBlockId(row.toInt(QStringLiteral("block_id"), 0));
    d->setDataName(row.toString(QStringLiteral("data_name"), QStringLiteral("")));
    d->setDataJson(row.toString(QStringLiteral("data_json"), QStringLiteral("")));
    d->setCreationTime(row.toDateTime(QStringLiteral("creation_time"), now));
    d->setLastModified(row.toDateTime(QStringLiteral("last_modified"), now));
    return d;
}

PageTemplateData::ListPtr PageTemplateDao::buildDataResultList(QSqlQuery &query)
{
    return buildList<PageTemplateData>(query, &PageTemplateDao::buildDataResult);
}

std::shared_ptr<PageTemplateStyle> PageTemplateDao::buildStyleResult(const QSqlQuery &query)
{
    const QDateTime now = QDateTime::currentDateTime();
    const DbRow row(query);
    auto s = std::make_shared<PageTemplateStyle>();
    s->setId(row.toInt(QStringLiteral("id"), 0));
    s->setBlockId(row.toInt(QStringLiteral("block_id"), 0));
    s->setCssSelector(row.toString(QStringLiteral("css_selector"), QStringLiteral("")));
    // Turns the stored field name back into the value the record holds, the reverse of the
    // toStyleFieldName call made when styles are written.
    s->setStyleField(PageTemplateStyle::toStyleField(row.toString(QStringLiteral("style_field"), QString())));
    s->setFieldValue(row.toString(QStringLiteral("field_value"), QStringLiteral("")));
    s->setCreationTime(row.toDateTime(QStringLiteral("creation_time"), now));
    s->setLastModified(row.toDateTime(QStringLiteral("last_modified"), now));
    return s;
}

PageTemplateStyle::ListPtr PageTemplateDao::buildStyleResultList(QSqlQuery &query)
{
    return buildList<PageTemplateStyle>(query, &PageTemplateDao::buildStyleResult);
}
