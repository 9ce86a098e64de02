/*
 * Checks how project metadata, a table of named texts in a project's SQLite database, is written,
 * looked up, removed and rebuilt. Qt Test runs init before each test function or data row and
 * cleanup after it, so a test starts with a new database in its own temporary folder. Values are
 * checked through the DAO of the open database, while the index, the ids and the untouched rows
 * are read from the database file with plain SQL.
 */
#include "DbTestUtils.h"
#include "support/TestEnvironment.h"

#include "core/db/ProjectConfigDatabase.h"
#include "core/db/ProjectMetadata.h"
#include "core/db/ProjectMetadataDao.h"
#include "core/pagetemplate/SiteBlockData.h"

#include <QThread>
#include <QtTest>

#include <memory>

class TstProjectMetadataDao : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newDatabaseHasEmptyTable();
    void reservedValues_data();
    void reservedValues();
    void setTwiceKeepsIdAndCreationTime();
    void nameDecidesNotId();
    void nullTextKeepsEarlierValue();
    void findByDataNames();
    void blockDataValueRoundTrips();
    void removers();
    void unversionedTableIsRebuiltByName();
    void currentTableIsLeftAlone();

private:
    QString dbFile() const { return ProjectConfigDatabase::getDatabaseFile(m_project); }
    // This dereferences m_db, so it must not be called after a test has reset the pointer. Such a
    // test opens another database and uses that one's DAO.
    const ProjectMetadataDao &dao() const { return m_db->projectMetadataDao; }

    QString m_project;
    std::shared_ptr<ProjectConfigDatabase> m_db;
};

void TstProjectMetadataDao::init()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_db = ProjectConfigDatabase::create(m_project);
}

void TstProjectMetadataDao::cleanup()
{
    m_db.reset();
}

void TstProjectMetadataDao::newDatabaseHasEmptyTable()
{
    // A name without a row gives a null text, which keeps it apart from a stored empty one.
    QVERIFY(dao().getProjectDisplayName().isNull());
    const ProjectMetadata::ListPtr rows = dao().loadList(0);
    QVERIFY(rows);
    QVERIFY(rows->empty());
    QCOMPARE(m_db->schemaVersionDao.getVersionNum(QStringLiteral("SCHEMA_PROJECT_METADATA_VERSION")), 1);
    QCOMPARE(DbTestUtils::queryRows(dbFile(), QStringLiteral("SELECT name FROM sqlite_master WHERE "
                                                             "tbl_name = 'project_metadata' AND type = 'index'")),
             QStringList{QStringLiteral("unique_key_project_metadata__data_name")});
}

void TstProjectMetadataDao::reservedValues_data()
{
    // Each name here is also the key into the table of setters and getters in reservedValues. A
    // name added here needs an entry there, because a failed lookup gives null member pointers and
    // the test calls them unchecked.
    QTest::addColumn<QString>("name");
    QTest::newRow("display name") << ProjectMetadata::PROJECT_DISPLAY_NAME;
    QTest::newRow("content template") << ProjectMetadata::GLOBAL_CONTENT_TEMPLATE;
    QTest::newRow("directory template") << ProjectMetadata::GLOBAL_DIRECTORY_TEMPLATE;
}

void TstProjectMetadataDao::reservedValues()
{
    QFETCH(QString, name);
    using Setter = void (ProjectMetadataDao::*)(const QString &) const;
    using Getter = QString (ProjectMetadataDao::*)() const;
    const QHash<QString, QPair<Setter, Getter>> access = {
        {ProjectMetadata::PROJECT_DISPLAY_NAME,
         {&ProjectMetadataDao::setProjectDisplayName, &ProjectMetadataDao::getProjectDisplayName}},
        {ProjectMetadata::GLOBAL_CONTENT_TEMPLATE,
         {&ProjectMetadataDao::setGlobalContentTemplate, &ProjectMetadataDao::getGlobalContentTemplate}},
        {ProjectMetadata::GLOBAL_DIRECTORY_TEMPLATE,
         {&ProjectMetadataDao::setGlobalDirectoryTemplate, &ProjectMetadataDao::getGlobalDirectoryTemplate}},
    };
    const auto pair = access.value(name);
    QVERIFY((dao().*pair.second)().isNull());
    (dao().*pair.first)(QStringLiteral("Value of ") + name);
    QCOMPARE((dao().*pair.second)(), QStringLiteral("Value of ") + name);
    // Stored under the reserved name, as plain text.
    QCOMPARE(dao().findByDataName(name)->dataJson(), QStringLiteral("Value of ") + name);
    // An empty text is a value too.
    (dao().*pair.first)(QStringLiteral(""));
    // QCOMPARE treats a null and an empty QString as equal, so the two properties are checked
    // separately: the value must exist and must have no characters.
    QVERIFY(!(dao().*pair.second)().isNull());
    QVERIFY((dao().*pair.second)().isEmpty());
    QCOMPARE(dao().loadList(0)->size(), size_t(1));
}

void TstProjectMetadataDao::setTwiceKeepsIdAndCreationTime()
{
    dao().setProjectDisplayName(QStringLiteral("First"));
    const ProjectMetadata::Ptr first = dao().findByDataName(ProjectMetadata::PROJECT_DISPLAY_NAME);
    // Puts the second write in a later millisecond. Without the pause both writes could get the
    // same time, and the strict comparison of lastModified would fail.
    QThread::msleep(5);
    dao().setProjectDisplayName(QStringLiteral("Second"));
    const ProjectMetadata::ListPtr rows = dao().loadList(0);
    QCOMPARE(rows->size(), size_t(1));
    QCOMPARE(rows->front()->id(), first->id());
    QCOMPARE(rows->front()->creationTime(), first->creationTime());
    QVERIFY(rows->front()->lastModified() > first->lastModified());
    QCOMPARE(rows->front()->dataJson(), QStringLiteral("Second"));
}

// The name is the key for addOrUpdate, and an id set by the caller does not select a row. Here b
// carries the id of a but another name, so it must become a second row with an id of its own, and
// the text of a stays 1.
void TstProjectMetadataDao::nameDecidesNotId()
{
    ProjectMetadata a;
    a.setDataName(QStringLiteral("a"));
    a.setDataJson(QStringLiteral("1"));
    dao().addOrUpdate(a);
    QVERIFY(a.id() > 0);
    // The newest-first order below needs the two writes in different milliseconds.
    const QDateTime written = QDateTime::currentDateTime();
    // The first write ended no later than written, so b gets a later time once the loop is over.
    // With written at 100 ms, the loop goes on through 101 and ends at 102.
    while (QDateTime::currentDateTime() <= written.addMSecs(1))
        QThread::usleep(200);

    ProjectMetadata b;
    b.setId(a.id());
    b.setDataName(QStringLiteral("b"));
    b.setDataJson(QStringLiteral("2"));
    dao().addOrUpdate(b);
    QVERIFY(b.id() > 0);
    QVERIFY(b.id() != a.id());
    QCOMPARE(dao().findByDataName(QStringLiteral("a"))->dataJson(), QStringLiteral("1"));
    // A limit of 0 gives every row, while 1 gives just the newest, here b.
    QCOMPARE(dao().loadList(0)->size(), size_t(2));
    QCOMPARE(dao().loadList(1)->front()->dataName(), QStringLiteral("b"));
}

// A null text is refused: the stored value stays and a critical message is logged. An empty text
// is a valid value, as reservedValues shows.
void TstProjectMetadataDao::nullTextKeepsEarlierValue()
{
    dao().setGlobalContentTemplate(QStringLiteral("content.html"));
    LogRecorder log;
    dao().setGlobalContentTemplate(QString());
    QCOMPARE(dao().getGlobalContentTemplate(), QStringLiteral("content.html"));
    QVERIFY(!log.messages(QtCriticalMsg).isEmpty());
}

void TstProjectMetadataDao::findByDataNames()
{
    dao().setProjectDisplayName(QStringLiteral("Name"));
    ProjectMetadata avatar;
    avatar.setDataName(ProjectMetadata::DEFAULT_AUTHOR_AVATAR);
    avatar.setDataJson(QStringLiteral("{}"));
    dao().addOrUpdate(avatar);

    // Two of the five names have rows, and the others are left out of the result without an error.
    // The last one holds a quote and SQL text and must be handled as plain data.
    const ProjectMetadata::ListPtr found = dao().findByDataNames(
        {ProjectMetadata::CODE_AFTER_HEAD_START, ProjectMetadata::DEFAULT_AUTHOR_AVATAR,
         ProjectMetadata::CODE_BEFORE_BODY_END, ProjectMetadata::PROJECT_DISPLAY_NAME,
         QStringLiteral("it's; DROP TABLE project_metadata")});
    QStringList names;
    for (const auto &m : *found)
        names << m->dataName();
    // The order of the result is not part of this check. The expected list has to be written in
    // the sorted order of the names.
    names.sort();
    QCOMPARE(names, (QStringList{ProjectMetadata::PROJECT_DISPLAY_NAME, ProjectMetadata::DEFAULT_AUTHOR_AVATAR}));
    // An empty request gives an empty list that can be dereferenced, whereas a single lookup that
    // finds nothing gives a null pointer.
    QVERIFY(dao().findByDataNames({})->empty());
    QVERIFY(!dao().findByDataName(QStringLiteral("missing")));
}

void TstProjectMetadataDao::blockDataValueRoundTrips()
{
    SiteBlockData data;
    data.setDataType(SiteBlockData::ImageType);
    data.setDataScope(SiteBlockData::ProjectMetadataScope);
    data.setDataValue(QStringLiteral("img/me.png"));
    ProjectMetadata m;
    m.setDataName(ProjectMetadata::DEFAULT_AUTHOR_AVATAR);
    m.setDataJson(data.toJson());
    dao().addOrUpdate(m);

    const SiteBlockData back = SiteBlockData::fromJson(dao().findByDataName(ProjectMetadata::DEFAULT_AUTHOR_AVATAR)->dataJson());
    QCOMPARE(back.dataType(), SiteBlockData::ImageType);
    QCOMPARE(back.dataScope(), SiteBlockData::ProjectMetadataScope);
    QCOMPARE(back.dataValue().toString(), QStringLiteral("img/me.png"));
}

void TstProjectMetadataDao::removers()
{
    dao().setProjectDisplayName(QStringLiteral("Name"));
    dao().setGlobalContentTemplate(QStringLiteral("c.html"));
    dao().setGlobalDirectoryTemplate(QStringLiteral("d.html"));
    dao().removeByDataName(ProjectMetadata::GLOBAL_CONTENT_TEMPLATE);
    QVERIFY(dao().getGlobalContentTemplate().isNull());
    dao().removeById(dao().findByDataName(ProjectMetadata::PROJECT_DISPLAY_NAME)->id());
    QVERIFY(dao().getProjectDisplayName().isNull());
    QCOMPARE(dao().getGlobalDirectoryTemplate(), QStringLiteral("d.html"));
    dao().removeAll();
    QVERIFY(dao().loadList(0)->empty());
}

void TstProjectMetadataDao::unversionedTableIsRebuiltByName()
{
    m_db.reset();
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("v0"));
    const QString file = ProjectConfigDatabase::getDatabaseFile(project);
    // The script has to run before create, so that create finds an existing table to rebuild. An
    // empty text from loadSqlFile means success.
    QCOMPARE(DbTestUtils::loadSqlFile(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/project_metadata_v0.sql"), file),
             QString());
    // One millisecond of slack, so that a stored time just below this clock reading still passes
    // as new.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    auto db = ProjectConfigDatabase::create(project);
    const ProjectMetadataDao &pm = db->projectMetadataDao;
    QCOMPARE(db->schemaVersionDao.getVersionNum(ProjectMetadataDao::SCHEMA_NAME), 1);

    // One row per name; the later row of a name wins; new ids and times.
    const ProjectMetadata::ListPtr rows = pm.loadList(0);
    QStringList names;
    for (const auto &m : *rows) {
        names << m->dataName();
        QVERIFY(m->creationTime() >= before);
    }
    // The names are not sorted first, so the order in which loadList returns the rebuilt rows is
    // checked as well.
    QCOMPARE(names, (QStringList{ProjectMetadata::PROJECT_DISPLAY_NAME, ProjectMetadata::DEFAULT_AUTHOR_AVATAR,
                                 ProjectMetadata::GLOBAL_CONTENT_TEMPLATE, ProjectMetadata::CODE_AFTER_HEAD_START}));
    QCOMPARE(pm.getProjectDisplayName(), QStringLiteral("My Second Novel"));
    QCOMPARE(pm.getGlobalContentTemplate(), QStringLiteral("content_template_1.html"));
    QCOMPARE(SiteBlockData::fromJson(pm.findByDataName(ProjectMetadata::DEFAULT_AUTHOR_AVATAR)->dataJson())
                 .dataValue()
                 .toString(),
             QStringLiteral("img/me.png"));
    QCOMPARE(pm.findByDataName(ProjectMetadata::CODE_AFTER_HEAD_START)->dataJson(), QStringLiteral(""));
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT id FROM project_metadata ORDER BY id")),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}));
}

// Opening a database a second time must not touch its rows. Whole rows are compared, so a rebuild
// that gave new ids or times would show up even if the display name still read the same.
void TstProjectMetadataDao::currentTableIsLeftAlone()
{
    dao().setProjectDisplayName(QStringLiteral("Kept"));
    m_db.reset();
    const QStringList before = DbTestUtils::queryRows(dbFile(), QStringLiteral("SELECT * FROM project_metadata"));
    auto db = ProjectConfigDatabase::create(m_project);
    QCOMPARE(DbTestUtils::queryRows(dbFile(), QStringLiteral("SELECT * FROM project_metadata")), before);
    QCOMPARE(db->projectMetadataDao.getProjectDisplayName(), QStringLiteral("Kept"));
}

QUILLORY_TEST_MAIN_CORE(TstProjectMetadataDao)
#include "tst_projectmetadatadao.moc"
