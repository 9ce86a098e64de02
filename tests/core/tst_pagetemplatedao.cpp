/*
 * Checks PageTemplateDao, which stores page templates, their blocks, and the data and style values
 * of blocks, against real database files. Tests start with a new project directory and a database
 * made by ProjectConfigDatabase::create(), which also creates or rebuilds the tables. They call
 * the DAO through m_db and often read the file with plain SQL through rows(), so that an error
 * shared by the DAO's writing and reading code still shows. Tests of the rebuild close the
 * database, change the file and open it again, since the table check happens on opening.
 */
#include "DbTestUtils.h"
#include "support/TestEnvironment.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/pagetemplate/PageTemplateDao.h"

#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <memory>

class TstPageTemplateDao : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newDatabaseHasTablesAndIndexes();
    void olderTablesAreRebuiltKeepingIdsAndHtml();
    void olderTablesWithoutOneTable_data();
    void olderTablesWithoutOneTable();
    void currentTablesAreLeftAlone();
    void missingTemplatesTableIsCreatedAgain();
    void addOrUpdateTemplateByPath();
    void updateTemplateBlocksStoresListOrder();
    void blockFinders();
    void removeTemplateTakesItsBlocksAlong();
    void removeBlockLeavesItsValues();
    void defaultDataUpsert();
    void blockDataAndStyles();
    void emptyNamesAndSelectorsMatchWhatIsStored();
    void removeAll();
    void findersWithoutTable();

private:
    // Built from m_project on each call, so it follows openFixture() to the new directory.
    QString dbFile() const { return ProjectConfigDatabase::getDatabaseFile(m_project); }
    const PageTemplateDao &dao() const { return m_db->pageTemplateDao; }
    // Gives one string for each row with the columns joined by "|", which is the form of the
    // expected lists below. A statement that fails is reported as a first entry starting with
    // ERROR.
    QStringList rows(const QString &sql) const { return DbTestUtils::queryRows(dbFile(), sql); }
    // Makes a block in memory only. With the default id of -1 it counts as new and gets its id
    // from updateTemplateBlocks(); with the id of a stored block it updates that row.
    std::shared_ptr<PageTemplateBlock> block(const QString &name, int id = -1) const
    {
        auto b = std::make_shared<PageTemplateBlock>();
        b->setId(id);
        b->setBlockName(name);
        b->setBlockHtml(QStringLiteral("<div>") + name + QStringLiteral("</div>"));
        return b;
    }
    // Replaces the database made by init() with one loaded from the version 10 SQL file. The
    // optional statement changes the old tables before the rebuild sees them.
    void openFixture(const QString &prepare = QString());

    QString m_project;
    // Held by pointer so that a test can close the database with reset(), work on the file and
    // open it again.
    std::shared_ptr<ProjectConfigDatabase> m_db;
};

// Qt Test runs this before every test function and every data row, so no test sees rows or ids
// left by another.
void TstPageTemplateDao::init()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_db = ProjectConfigDatabase::create(m_project);
}

void TstPageTemplateDao::cleanup()
{
    m_db.reset();
}

// The order matters: the current database is closed, the old tables are loaded into a new
// directory, the optional statement runs, and only then does create() open the file and rebuild
// the tables. Opening it earlier would create current tables, and the old ones would have nowhere
// to go.
void TstPageTemplateDao::openFixture(const QString &prepare)
{
    m_db.reset();
    m_project = TestEnvironment::makeTempDir(QStringLiteral("v10"));
    // loadSqlFile() returns an error text, so an empty string means success.
    QCOMPARE(DbTestUtils::loadSqlFile(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/project_page_templates_v10.sql"), dbFile()),
             QString());
    // A DROP statement returns no rows, and value(0) of an empty list is an empty string, which
    // passes this check.
    if (!prepare.isEmpty())
        QVERIFY(!rows(prepare).value(0).startsWith(QStringLiteral("ERROR")));
    m_db = ProjectConfigDatabase::create(m_project);
}

void TstPageTemplateDao::newDatabaseHasTablesAndIndexes()
{
    QCOMPARE(m_db->schemaVersionDao.getVersionNum(PageTemplateDao::SCHEMA_NAME), 11);
    // Names starting with sqlite_ are indexes that SQLite makes by itself, and they are left out
    // so that the list holds only what the schema declares. Sorting by type puts the three indexes
    // before the four tables.
    QCOMPARE(rows(QStringLiteral("SELECT type, name FROM sqlite_master WHERE tbl_name LIKE 'page_template%' "
                                 "AND name NOT LIKE 'sqlite_%' ORDER BY type, name")),
             (QStringList{"index|unique_key_page_template_data__block_id_data_name",
                          "index|unique_key_page_template_style__block_id_css_selector_style_field",
                          "index|unique_key_page_templates__relative_path", "table|page_template_blocks",
                          "table|page_template_data", "table|page_template_style", "table|page_templates"}));
    // With the tables in place but no rows, the finders return empty lists; a null pointer is kept
    // for a missing table, as findersWithoutTable() shows.
    QVERIFY(dao().findTemplates()->empty());
    QVERIFY(dao().findBlocksMap()->empty());
    QVERIFY(dao().findDefaultTemplateDataList()->empty());
}

void TstPageTemplateDao::olderTablesAreRebuiltKeepingIdsAndHtml()
{
    // Must be taken before openFixture(), because the rebuild stamps the rows during that call;
    // the millisecond taken off leaves some slack for the comparisons below.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    openFixture();
    QCOMPARE(m_db->schemaVersionDao.getVersionNum(PageTemplateDao::SCHEMA_NAME), 11);

    // The gap between 4 and 9 has to survive: blocks refer to templates by id, so renumbering
    // would attach them to the wrong template or to none.
    QCOMPARE(rows(QStringLiteral("SELECT id, relative_path, display_name FROM page_templates ORDER BY id")),
             (QStringList{"4|index.html|Home", "9|content_template_1_blog.html|Blog post"}));
    // Ids, template ids, names, HTML and positions kept; the block of a missing template left out.
    QCOMPARE(rows(QStringLiteral("SELECT id, page_template_id, block_name, block_html, position_id "
                                 "FROM page_template_blocks ORDER BY id")),
             (QStringList{"12|4|header|<header class=\"b12\">{{title}}</header>|0",
                          "15|4|footer|<footer>&copy; {{year}}</footer>|1",
                          "20|9|content|<article>{{{content}}}</article>|0"}));
    // Defaults first, in id order, then each kept block's values; new ids.
    QCOMPARE(rows(QStringLiteral("SELECT id, ifnull(block_id, 'NULL'), data_name FROM page_template_data ORDER BY id")),
             (QStringList{"1|NULL|siteTitle", "2|NULL|logo", "3|12|title", "4|15|year"}));
    // The row has a new id of its own, but it is found by block id and name, which is why the
    // block ids had to be kept while the data ids could change.
    QCOMPARE(dao().findTemplateData(12, QStringLiteral("title"))->dataJson(),
             QStringLiteral("{\"dataScope\":\"templateBlock\",\"dataType\":\"string\",\"dataValue\":\"Welcome\"}"));
    // A retired style field comes back with an empty field name.
    QCOMPARE(rows(QStringLiteral("SELECT block_id, css_selector, style_field, field_value FROM page_template_style "
                                 "ORDER BY id")),
             (QStringList{"12| .title|textColor|#ff0000", "12|||10px"}));
    // Every time is the time of the rebuild.
    const PageTemplate::ListPtr templates = dao().findTemplates();
    for (const auto &t : *templates)
        QVERIFY(t->creationTime() >= before && t->lastModified() >= before);
    // The list is kept in a named pointer on purpose. Before C++23, a range-for over the
    // dereferenced return value would destroy the temporary pointer before the first pass.
    const PageTemplateBlock::ListPtr blocks = dao().findBlocks();
    for (const auto &b : *blocks)
        QVERIFY(b->creationTime() >= before);
    // The old blocks index is gone for good.
    QVERIFY(rows(QStringLiteral("SELECT name FROM sqlite_master WHERE name = "
                                "'unique_key_page_template_blocks__page_template_id_position_id'"))
                .isEmpty());
    // The three left are the ones a new database has, so a rebuilt database and a new one end up
    // with the same indexes.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                                 "AND tbl_name LIKE 'page_template%' AND name NOT LIKE 'sqlite_%'")),
             QStringList{"3"});
}

// Each row drops one of the two value tables and gives what must remain: the four data names with
// no styles, or no data with the two styles.
void TstPageTemplateDao::olderTablesWithoutOneTable_data()
{
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QStringList>("dataRows");
    QTest::addColumn<int>("styleRows");
    QTest::newRow("no style table") << "DROP TABLE page_template_style"
                                    << QStringList{"siteTitle", "logo", "title", "year"} << 0;
    QTest::newRow("no data table") << "DROP TABLE page_template_data" << QStringList{} << 2;
}

// An old database may lack a table. The rebuild must still run to the end, keep the blocks with
// their ids, carry over the other value table and create the missing one empty, since the counts
// below read from both tables.
void TstPageTemplateDao::olderTablesWithoutOneTable()
{
    QFETCH(QString, drop);
    QFETCH(QStringList, dataRows);
    QFETCH(int, styleRows);
    openFixture(drop);
    QCOMPARE(m_db->schemaVersionDao.getVersionNum(PageTemplateDao::SCHEMA_NAME), 11);
    QCOMPARE(rows(QStringLiteral("SELECT id FROM page_template_blocks ORDER BY id")),
             (QStringList{"12", "15", "20"}));
    QCOMPARE(rows(QStringLiteral("SELECT data_name FROM page_template_data ORDER BY id")), dataRows);
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM page_template_style")), QStringList{QString::number(styleRows)});
}

// Opening a database that is already current must not rewrite it. The test compares full rows,
// times included, from before and after a second opening.
void TstPageTemplateDao::currentTablesAreLeftAlone()
{
    PageTemplate t(QStringLiteral("index.html"), QStringLiteral("Home"));
    dao().addOrUpdateTemplate(t);
    PageTemplateBlock::List blocks{block(QStringLiteral("header"))};
    dao().updateTemplateBlocks(t.id(), blocks);
    dao().updateDefaultTemplateData(QStringLiteral("siteTitle"), QStringLiteral("{}"));
    // Closed first, so that create() below opens the file anew and runs its table check on stored
    // data.
    m_db.reset();
    // UNION ALL needs the same number of columns from every part, so the last two selects name
    // five columns to match page_templates; a column added to that table breaks this query.
    const QString all = QStringLiteral("SELECT * FROM page_templates UNION ALL SELECT id, block_name, block_html, "
                                       "creation_time, last_modified FROM page_template_blocks UNION ALL SELECT id, "
                                       "data_name, data_json, creation_time, last_modified FROM page_template_data");
    const QStringList before = rows(all);
    // Without the pause a rewrite could fall into the same millisecond and leave the times equal,
    // hiding the change.
    QThread::msleep(5);
    m_db = ProjectConfigDatabase::create(m_project);
    QCOMPARE(rows(all), before);
}

// The schema version is already stored as 11 when the table is dropped. Creating it again
// therefore cannot depend on the version number alone; the table itself has to be looked for.
void TstPageTemplateDao::missingTemplatesTableIsCreatedAgain()
{
    dao().updateDefaultTemplateData(QStringLiteral("siteTitle"), QStringLiteral("{}"));
    m_db.reset();
    rows(QStringLiteral("DROP TABLE page_templates"));
    m_db = ProjectConfigDatabase::create(m_project);
    // Not null is the point here: findTemplates() returns a null pointer when its table is
    // missing.
    QVERIFY(dao().findTemplates());
    QCOMPARE(m_db->schemaVersionDao.getVersionNum(PageTemplateDao::SCHEMA_NAME), 11);
    // SQLite drops the indexes of a table together with it, so the index has to be made again
    // along with the table.
    QCOMPARE(rows(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'unique_key_page_templates__relative_path'"))
                 .size(),
             1);
    // The tables that were still there keep their rows.
    QVERIFY(dao().findDefaultTemplateData(QStringLiteral("siteTitle")));
}

// The relative path is the key, not the id. A stored path updates its row and writes that row's id
// back into the object passed in; a new path inserts a row, whatever id the object carried.
void TstPageTemplateDao::addOrUpdateTemplateByPath()
{
    PageTemplate first(QStringLiteral("index.html"), QStringLiteral("Home"));
    dao().addOrUpdateTemplate(first);
    QVERIFY(first.id() > 0);
    // Lets the clock move on, so that the strict comparison of the modification times below can
    // hold.
    QThread::msleep(5);
    PageTemplate second(QStringLiteral("index.html"), QStringLiteral("Start"));
    // An id that belongs to no row: it must be ignored and replaced by the id found through the
    // path.
    second.setId(777);
    dao().addOrUpdateTemplate(second);
    QCOMPARE(second.id(), first.id());
    const auto stored = dao().findTemplateByRelativePath(QStringLiteral("index.html"));
    QCOMPARE(stored->displayName(), QStringLiteral("Start"));
    QCOMPARE(stored->creationTime(), first.creationTime());
    // An update keeps the creation time and moves only the modification time.
    QVERIFY(stored->lastModified() > first.lastModified());
    QCOMPARE(dao().findTemplates()->size(), size_t(1));

    // An id with a path that is not stored gives a new id.
    PageTemplate other(QStringLiteral("a'b \"c\"; DROP TABLE page_templates.html"), QString());
    other.setId(first.id());
    // The object carries the first template's id but another path. The quotes and the semicolon in
    // the path must be stored as plain text, and the lookup below must find the same text again.
    dao().addOrUpdateTemplate(other);
    // A greater id shows that a row was added and the first template was not overwritten.
    QVERIFY(other.id() > first.id());
    QCOMPARE(dao().findTemplateByRelativePath(other.relativePath())->id(), other.id());
    QCOMPARE(dao().findTemplates()->size(), size_t(2));
}

// Saves a list of blocks twice to show what the second call does to a block that is new, one
// listed again and one left out. Positions come from the place in the list, and blocks that are
// not listed are not deleted.
void TstPageTemplateDao::updateTemplateBlocksStoresListOrder()
{
    PageTemplate t(QStringLiteral("index.html"), QStringLiteral("Home"));
    dao().insertTemplate(t);
    // Earlier blocks: a (to be listed again) and c (left out of the list).
    PageTemplateBlock::List earlier{block(QStringLiteral("a")), block(QStringLiteral("c"))};
    // The call fills in the ids and positions of the objects in the list, which is why both can be
    // read from earlier right after it.
    dao().updateTemplateBlocks(t.id(), earlier);
    const int aId = earlier[0]->id();
    const int cId = earlier[1]->id();
    QCOMPARE(earlier[1]->positionId(), 1);

    // A new object with the id of the stored block a, so the call must update that row and not add
    // another.
    auto a = block(QStringLiteral("a2"), aId);
    auto b = block(QStringLiteral("b"));
    auto style = std::make_shared<PageTemplateStyle>();
    style->setCssSelector(QStringLiteral(" h1"));
    style->setStyleField(PageTemplateStyle::TextColor);
    style->setFieldValue(QStringLiteral("#123456"));
    // blockStyleList() hands out the block's own list, so the style added here is saved together
    // with the block.
    b->blockStyleList()->push_back(style);
    PageTemplateBlock::List list{b, a};
    dao().updateTemplateBlocks(t.id(), list);

    QVERIFY(b->id() > 0);
    QCOMPARE(b->positionId(), 0);
    QCOMPARE(a->positionId(), 1);
    // The style had no block id when it was added. It gets the id that b receives on being stored,
    // so the block has to be written before its styles.
    QCOMPARE(style->blockId(), b->id());
    QCOMPARE(dao().findBlockById(aId)->blockName(), QStringLiteral("a2"));
    // c keeps its row and position, so two blocks now share position 1.
    QCOMPARE(dao().findBlockById(cId)->positionId(), 1);
    // The rows are b, a2 and the unlisted c.
    QCOMPARE(dao().findBlocksByTemplateId(t.id())->size(), size_t(3));
    const auto styles = dao().findTemplateStyleList(b->id());
    QCOMPARE(styles->size(), size_t(1));
    QCOMPARE(styles->front()->styleField(), PageTemplateStyle::TextColor);
    QCOMPARE(styles->front()->fieldValue(), QStringLiteral("#123456"));
    // Blocks read back carry an empty style list.
    QVERIFY(dao().findBlockById(b->id())->blockStyleList()->empty());
}

// The blocks of t2 are stored first and so get the lower ids. That keeps the order by template id
// apart from the order of storing.
void TstPageTemplateDao::blockFinders()
{
    PageTemplate t1(QStringLiteral("one.html"), QString());
    PageTemplate t2(QStringLiteral("two.html"), QString());
    dao().insertTemplate(t1);
    dao().insertTemplate(t2);
    PageTemplateBlock::List l1{block("x"), block("y"), block("z")};
    PageTemplateBlock::List l2{block("p")};
    dao().updateTemplateBlocks(t2.id(), l2);
    dao().updateTemplateBlocks(t1.id(), l1);

    const auto map = dao().findBlocksMap();
    QCOMPARE(map->size(), size_t(2));
    // The map is ordered by template id, so t1 comes first although its blocks were stored last.
    QCOMPARE(map->begin()->first, t1.id());
    QStringList names;
    const PageTemplateBlock::ListPtr first = map->at(t1.id());
    for (const auto &b : *first)
        names << b->blockName();
    QCOMPARE(names, (QStringList{"x", "y", "z"}));
    QCOMPARE(map->at(t2.id())->front()->blockName(), QStringLiteral("p"));
    QCOMPARE(dao().findBlocks()->size(), size_t(4));
    // An unknown id gives a null pointer, not an empty block.
    QVERIFY(!dao().findBlockById(9999));
}

// Removing a template has to take its blocks with their data and style values, and nothing that
// belongs to another template. Plain SQL is used for the counts, because rows left behind by a
// removed block would not show up in a search by template.
void TstPageTemplateDao::removeTemplateTakesItsBlocksAlong()
{
    PageTemplate empty(QStringLiteral("empty.html"), QString());
    PageTemplate full(QStringLiteral("full.html"), QString());
    PageTemplate other(QStringLiteral("other.html"), QString());
    dao().insertTemplate(empty);
    dao().insertTemplate(full);
    dao().insertTemplate(other);
    PageTemplateBlock::List fullBlocks{block("a"), block("b")};
    PageTemplateBlock::List otherBlocks{block("c")};
    dao().updateTemplateBlocks(full.id(), fullBlocks);
    dao().updateTemplateBlocks(other.id(), otherBlocks);
    // Gives each of the three blocks one data value and one style, so the tables checked below
    // start with three rows each.
    for (const auto &b : {fullBlocks[0], fullBlocks[1], otherBlocks[0]}) {
        dao().updateTemplateData(b->id(), QStringLiteral("title"), QStringLiteral("{}"));
        dao().updateTemplateStyle(b->id(), QString(), QStringLiteral("width"), QStringLiteral("1px"));
    }

    // A template without blocks is the edge case: its own row goes, and the list of blocks to
    // remove is empty.
    dao().removeTemplateById(empty.id());
    QCOMPARE(rows(QStringLiteral("SELECT relative_path FROM page_templates ORDER BY id")),
             (QStringList{"full.html", "other.html"}));
    dao().removeTemplateById(full.id());
    QCOMPARE(rows(QStringLiteral("SELECT relative_path FROM page_templates")), QStringList{"other.html"});
    // Only the block of other.html may be left, and the two value tables must hold only rows that
    // point to it.
    QCOMPARE(rows(QStringLiteral("SELECT id FROM page_template_blocks")), QStringList{QString::number(otherBlocks[0]->id())});
    QCOMPARE(rows(QStringLiteral("SELECT block_id FROM page_template_data")), QStringList{QString::number(otherBlocks[0]->id())});
    QCOMPARE(rows(QStringLiteral("SELECT block_id FROM page_template_style")), QStringList{QString::number(otherBlocks[0]->id())});
}

// Unlike removeTemplateById(), removing a single block deletes only the block's row. A caller that
// wants the values gone too has to call removeTemplateDataList() and removeTemplateStyleList().
void TstPageTemplateDao::removeBlockLeavesItsValues()
{
    PageTemplate t(QStringLiteral("t.html"), QString());
    dao().insertTemplate(t);
    PageTemplateBlock::List blocks{block("a")};
    dao().updateTemplateBlocks(t.id(), blocks);
    const int id = blocks[0]->id();
    dao().updateTemplateData(id, QStringLiteral("title"), QStringLiteral("{}"));
    dao().updateTemplateStyle(id, QString(), QStringLiteral("width"), QStringLiteral("1px"));
    dao().removeBlockById(id);
    QVERIFY(!dao().findBlockById(id));
    QCOMPARE(dao().findTemplateDataListByBlockId(id)->size(), size_t(1));
    QCOMPARE(dao().findTemplateStyleList(id)->size(), size_t(1));
}

// Storing a default under a name that exists must change that row and keep its id and creation
// time. SQLite treats NULLs in a unique index as different from each other, so for defaults, whose
// block_id is NULL in the rebuilt tables above, the index on block id and name would not stop a
// second row.
void TstPageTemplateDao::defaultDataUpsert()
{
    dao().updateDefaultTemplateData(QStringLiteral("siteTitle"), QStringLiteral("{\"v\":1}"));
    const auto first = dao().findDefaultTemplateData(QStringLiteral("siteTitle"));
    QThread::msleep(5);
    dao().updateDefaultTemplateData(QStringLiteral("siteTitle"), QStringLiteral("{\"v\":2}"));
    dao().updateDefaultTemplateData(QStringLiteral("logo"), QStringLiteral("{}"));
    const auto list = dao().findDefaultTemplateDataList();
    QCOMPARE(list->size(), size_t(2));
    QCOMPARE(list->front()->id(), first->id());
    // A default belongs to no block and reads back with block id 0.
    QCOMPARE(list->front()->blockId(), 0);
    QCOMPARE(list->front()->dataJson(), QStringLiteral("{\"v\":2}"));
    QCOMPARE(list->front()->creationTime(), first->creationTime());
    QVERIFY(list->front()->lastModified() > first->lastModified());
    // Defaults are not block values.
    QVERIFY(dao().findTemplateDataMap()->empty());
    dao().removeDefaultTemplateData(QStringLiteral("siteTitle"));
    QVERIFY(!dao().findDefaultTemplateData(QStringLiteral("siteTitle")));
    QVERIFY(dao().findDefaultTemplateData(QStringLiteral("logo")));
}

// Values are stored under block ids 5 and 3 although no such blocks exist: these methods do not
// require the block to be there. Data is keyed by block id and name, styles by block id, selector
// and field.
void TstPageTemplateDao::blockDataAndStyles()
{
    dao().updateTemplateData(5, QStringLiteral("title"), QStringLiteral("{\"v\":1}"));
    dao().updateTemplateData(5, QStringLiteral("title"), QStringLiteral("{\"v\":2}"));
    dao().updateTemplateData(5, QStringLiteral("subtitle"), QStringLiteral("{}"));
    dao().updateTemplateData(3, QStringLiteral("title"), QStringLiteral("{}"));
    const auto map = dao().findTemplateDataMap();
    QCOMPARE(map->size(), size_t(2));
    // Block 3 was stored last but comes first, because the map is ordered by block id.
    QCOMPARE(map->begin()->first, 3);
    QCOMPARE(map->at(5)->size(), size_t(2));
    // The second call for title replaced its JSON and left the row in place, ahead of subtitle.
    QCOMPARE(map->at(5)->front()->dataJson(), QStringLiteral("{\"v\":2}"));
    // With a name only that value goes, so subtitle remains; the call without a name then clears
    // the whole block.
    dao().removeTemplateDataList(5, QStringLiteral("title"));
    QCOMPARE(dao().findTemplateDataListByBlockId(5)->size(), size_t(1));
    dao().removeTemplateDataList(5);
    QVERIFY(dao().findTemplateDataListByBlockId(5)->empty());

    dao().updateTemplateStyle(5, QStringLiteral(" h1"), QStringLiteral("textColor"), QStringLiteral("#000"));
    // Same block, selector and field as the line above, so the value is replaced. Together with
    // the two textSize rows that makes three styles, two of them for " h1".
    dao().updateTemplateStyle(5, QStringLiteral(" h1"), QStringLiteral("textColor"), QStringLiteral("#fff"));
    dao().updateTemplateStyle(5, QStringLiteral(" h1"), QStringLiteral("textSize"), QStringLiteral("2em"));
    dao().updateTemplateStyle(5, QStringLiteral(" p"), QStringLiteral("textSize"), QStringLiteral("1em"));
    QCOMPARE(dao().findTemplateStyleList(5)->size(), size_t(3));
    QCOMPARE(dao().findTemplateStyleList(5, QStringLiteral(" h1"))->size(), size_t(2));
    QCOMPARE(dao().findTemplateStyle(5, QStringLiteral(" h1"), QStringLiteral("textColor"))->fieldValue(),
             QStringLiteral("#fff"));
    QCOMPARE(dao().findTemplateStyleMap()->at(5)->size(), size_t(3));
    // Limited to one selector, this takes both " h1" rows and leaves the one for " p".
    dao().removeTemplateStyleList(5, QStringLiteral(" h1"));
    QCOMPARE(dao().findTemplateStyleList(5)->size(), size_t(1));
    dao().removeTemplateStyleList(5);
    QVERIFY(dao().findTemplateStyleList(5)->empty());
}

void TstPageTemplateDao::emptyNamesAndSelectorsMatchWhatIsStored()
{
    // A style of the block's own element has no selector; a name may come empty
    // from a page. Such values are stored as empty texts and must be found, kept
    // single and removed through the same empty text.
    dao().updateTemplateStyle(5, QString(), QStringLiteral("width"), QStringLiteral("10px"));
    // QString() is a null string, which Qt's SQL classes bind as NULL. A comparison with NULL
    // matches no row, and a unique index does not treat two NULLs as equal, so without turning it
    // into an empty text this call would add a second row.
    dao().updateTemplateStyle(5, QString(), QStringLiteral("width"), QStringLiteral("20px"));
    QCOMPARE(dao().findTemplateStyleList(5)->size(), size_t(1));
    QCOMPARE(dao().findTemplateStyleList(5, QString())->size(), size_t(1));
    // A null string and an empty one have to find the same row.
    QCOMPARE(dao().findTemplateStyleList(5, QStringLiteral(""))->front()->fieldValue(), QStringLiteral("20px"));
    dao().removeTemplateStyleList(5, QString());
    QVERIFY(dao().findTemplateStyleList(5)->empty());

    dao().updateTemplateData(5, QString(), QStringLiteral("{\"v\":1}"));
    dao().updateTemplateData(5, QString(), QStringLiteral("{\"v\":2}"));
    QCOMPARE(dao().findTemplateDataListByBlockId(5)->size(), size_t(1));
    // Checked before the next line uses the pointer, because a value that is not found comes back
    // as null.
    QVERIFY(dao().findTemplateData(5, QString()));
    QCOMPARE(dao().findTemplateData(5, QString())->dataJson(), QStringLiteral("{\"v\":2}"));
    dao().removeTemplateDataList(5, QString());
    QVERIFY(dao().findTemplateDataListByBlockId(5)->empty());

    dao().updateDefaultTemplateData(QString(), QStringLiteral("1"));
    dao().updateDefaultTemplateData(QString(), QStringLiteral("2"));
    QCOMPARE(dao().findDefaultTemplateDataList()->size(), size_t(1));
    QCOMPARE(dao().findDefaultTemplateData(QString())->dataJson(), QStringLiteral("2"));
    dao().removeDefaultTemplateData(QString());
    QVERIFY(dao().findDefaultTemplateDataList()->empty());

    // The same rule for the path of a template: two empty paths are one key, so the second call
    // updates the first row and returns its id.
    PageTemplate first(QString(), QStringLiteral("a"));
    dao().addOrUpdateTemplate(first);
    PageTemplate second(QString(), QStringLiteral("b"));
    dao().addOrUpdateTemplate(second);
    QVERIFY(first.id() > 0);
    QCOMPARE(second.id(), first.id());
    QCOMPARE(dao().findTemplates()->size(), size_t(1));
    QCOMPARE(dao().findTemplateByRelativePath(QString())->displayName(), QStringLiteral("b"));
}

// Puts at least one row into each of the four tables, with both a block value and a default among
// the data, before clearing them.
void TstPageTemplateDao::removeAll()
{
    PageTemplate t(QStringLiteral("t.html"), QString());
    dao().insertTemplate(t);
    PageTemplateBlock::List blocks{block("a")};
    dao().updateTemplateBlocks(t.id(), blocks);
    dao().updateTemplateData(blocks[0]->id(), QStringLiteral("x"), QStringLiteral("{}"));
    dao().updateDefaultTemplateData(QStringLiteral("y"), QStringLiteral("{}"));
    dao().updateTemplateStyle(blocks[0]->id(), QString(), QStringLiteral("width"), QStringLiteral("1px"));
    dao().removeAll();
    // Counts cannot be negative, so a sum of 0 means that each table is empty. The query also
    // fails if a table is gone, so removeAll() must delete rows and not drop tables.
    QCOMPARE(rows(QStringLiteral("SELECT (SELECT count(*) FROM page_templates) + (SELECT count(*) FROM "
                                 "page_template_blocks) + (SELECT count(*) FROM page_template_data) + "
                                 "(SELECT count(*) FROM page_template_style)")),
             QStringList{"0"});
}

// A null result means that the table is missing, while an empty list means that it has no rows;
// callers of these finders have to tell the two apart.
void TstPageTemplateDao::findersWithoutTable()
{
    // The tables are dropped through the open connection. Closing and opening again, as the tests
    // above do, would create them anew before the finders ran.
    QSqlQuery query(m_db->connection().database());
    QVERIFY(query.exec(QStringLiteral("DROP TABLE page_templates")));
    QVERIFY(query.exec(QStringLiteral("DROP TABLE page_template_style")));
    QVERIFY(!dao().findTemplates());
    QVERIFY(!dao().findTemplateByRelativePath(QStringLiteral("index.html")));
    QVERIFY(!dao().findTemplateStyleMap());
    // A list finder without a table check gives an empty list.
    QVERIFY(dao().findTemplateStyleList(1)->empty());
}

QUILLORY_TEST_MAIN_CORE(TstPageTemplateDao)
#include "tst_pagetemplatedao.moc"
