/*
 * Exercises the full-text table of the application database through its data access object, and
 * through raw SQL on the same file where the stored form matters. Opening an AppConfigDatabase
 * creates or upgrades the table, so the schema tests prepare a file first, then open it and look
 * at the result. The remaining tests store records and read them back by project and path, as a
 * list, or with a full-text match. Every test works on a file name of its own, so none sees rows
 * left by another.
 */
#include "DbTestUtils.h"
#include "support/TestEnvironment.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/ProjectFileFTS.h"
#include "core/db/ProjectFileFTSDao.h"
#include "utils/PathUtils.h"

#include <QThread>
#include <QtTest>

#include <memory>

class TstFtsDao : public QObject
{
    Q_OBJECT

private slots:
    void freshFileHasTheVirtualTable();
    void storingTwiceKeepsOneRow();
    void findAndRemove();
    void loadListOrderAndLimit();
    void textIsSearchable();
    void olderTableIsReplacedWithoutRows();
    void currentVersionWithoutTableGetsItAgain();

private:
    // A random UUID gives each call a new database name. The tests that open a file twice, or
    // prepare it beforehand, must therefore keep the returned name.
    static QString newName()
    {
        return QStringLiteral("fts-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    // Builds an unsaved record. Row id and times are left alone here; storing the record fills
    // them in.
    static ProjectFileFTS record(int projectId, const QString &path, const QString &content)
    {
        ProjectFileFTS r(path);
        r.setProjectId(projectId);
        r.setFileContent(content);
        return r;
    }
};

void TstFtsDao::freshFileHasTheVirtualTable()
{
    const QString name = newName();
    {
        // The object lives only for this block, so the database is closed again before the file is
        // inspected from outside.
        AppConfigDatabase db(name);
    }
    const QString file = PathUtils::appConfigDbPath(name);
    // queryRows hands back text, hence the version is compared as the string "3".
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT version_num FROM schema_version WHERE "
                                                         "schema_name = 'SCHEMA_PROJECT_FILES_FTS_VERSION'")),
             QStringList{QStringLiteral("3")});
    const QStringList sql =
        DbTestUtils::queryRows(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'project_files_fts'"));
    QCOMPARE(sql.size(), 1);
    // The stored SQL is checked because a plain table of the same name would also be listed in
    // sqlite_master. On failure the message shows the SQL that was found.
    QVERIFY2(sql.first().startsWith(QStringLiteral("CREATE VIRTUAL TABLE project_files_fts USING fts5")),
             qPrintable(sql.first()));
}

void TstFtsDao::storingTwiceKeepsOneRow()
{
    AppConfigDatabase db(newName());
    ProjectFileFTS first = record(1, QStringLiteral("notes/a.md"), QStringLiteral("first text"));
    db.projectFileFtsDao.addOrUpdate(first);
    // addOrUpdate writes back into the record it is given: the row id here, and the times compared
    // below.
    QVERIFY(first.rowId() > 0);
    // The two stores need different time stamps. Without the pause both could fall in the same
    // millisecond and the strict comparison of lastModified would fail.
    QThread::msleep(5);
    ProjectFileFTS second = record(1, QStringLiteral("notes/a.md"), QStringLiteral("second text"));
    db.projectFileFtsDao.addOrUpdate(second);
    // The second record was built from scratch, so it can only have this creation time if storing
    // it took over the one already in the table for project 1 and "notes/a.md".
    QCOMPARE(second.creationTime(), first.creationTime());
    QVERIFY(second.lastModified() > first.lastModified());

    const auto rows = db.projectFileFtsDao.loadList(0);
    QCOMPARE(int(rows.size()), 1);
    // An unchanged row id shows that the row was updated in place, not deleted and inserted anew.
    QCOMPARE(rows.front()->rowId(), first.rowId());
    QCOMPARE(rows.front()->fileContent(), QStringLiteral("second text"));
    QCOMPARE(rows.front()->creationTime(), first.creationTime());
    QCOMPARE(rows.front()->lastModified(), second.lastModified());
}

void TstFtsDao::findAndRemove()
{
    AppConfigDatabase db(newName());
    // The loop variable is a copy because elements of an initializer list are const, while
    // addOrUpdate changes its argument. The same path under projects 1 and 2 shows that the key is
    // project and path together.
    for (auto r : {record(1, QStringLiteral("a.md"), QStringLiteral("x")),
                   record(1, QStringLiteral("b.md"), QStringLiteral("y")),
                   record(2, QStringLiteral("a.md"), QStringLiteral("z"))})
        db.projectFileFtsDao.addOrUpdate(r);

    const auto found = db.projectFileFtsDao.findBy(2, QStringLiteral("a.md"));
    QVERIFY(found);
    QCOMPARE(found->projectId(), 2);
    QCOMPARE(found->fileContent(), QStringLiteral("z"));
    QVERIFY(!db.projectFileFtsDao.findBy(3, QStringLiteral("a.md")));
    // Paths are matched case-sensitively, so "A.md" does not find "a.md".
    QVERIFY(!db.projectFileFtsDao.findBy(1, QStringLiteral("A.md")));

    db.projectFileFtsDao.removeBy(1, QStringLiteral("a.md"));
    QVERIFY(!db.projectFileFtsDao.findBy(1, QStringLiteral("a.md")));
    QVERIFY(db.projectFileFtsDao.findBy(1, QStringLiteral("b.md")));
    QVERIFY(db.projectFileFtsDao.findBy(2, QStringLiteral("a.md")));

    // Without a path, every row of the project goes. Project 1 still has "b.md" at this point, and
    // the one row left afterwards belongs to project 2.
    db.projectFileFtsDao.removeBy(1);
    QVERIFY(!db.projectFileFtsDao.findBy(1, QStringLiteral("b.md")));
    QCOMPARE(int(db.projectFileFtsDao.loadList(0).size()), 1);

    db.projectFileFtsDao.removeAll();
    QVERIFY(db.projectFileFtsDao.loadList(0).empty());
}

void TstFtsDao::loadListOrderAndLimit()
{
    AppConfigDatabase db(newName());
    for (const char *path : {"1.md", "2.md", "3.md"}) {
        // Keeps the modification times of the three records apart, so that their order is well
        // defined.
        QThread::msleep(2);
        ProjectFileFTS r = record(1, QLatin1String(path), QStringLiteral("t"));
        db.projectFileFtsDao.addOrUpdate(r);
    }
    QStringList all;
    for (const auto &r : db.projectFileFtsDao.loadList(0))
        all << r->relativePath();
    // A limit of 0 means no limit, and the rows then come oldest first.
    QCOMPARE(all, (QStringList{"1.md", "2.md", "3.md"}));
    QStringList newest;
    for (const auto &r : db.projectFileFtsDao.loadList(2))
        newest << r->relativePath();
    // With a limit the order turns round: of the three files, the newest two are returned, newest
    // first.
    QCOMPARE(newest, (QStringList{"3.md", "2.md"}));
}

void TstFtsDao::textIsSearchable()
{
    AppConfigDatabase db(newName());
    ProjectFileFTS a = record(1, QStringLiteral("a.md"), QStringLiteral("the quick brown fox"));
    ProjectFileFTS b = record(1, QStringLiteral("b.md"), QStringLiteral("a lazy dog"));
    db.projectFileFtsDao.addOrUpdate(a);
    db.projectFileFtsDao.addOrUpdate(b);
    // Naming the table itself on the left of MATCH searches all its indexed columns. Only the
    // first text holds the word "brown".
    QCOMPARE(DbTestUtils::queryRows(db.connection().databaseName(),
                                    QStringLiteral("SELECT relative_path FROM project_files_fts "
                                                   "WHERE project_files_fts MATCH 'brown'")),
             QStringList{QStringLiteral("a.md")});
}

void TstFtsDao::olderTableIsReplacedWithoutRows()
{
    const QString name = newName();
    const QString file = PathUtils::appConfigDbPath(name);
    // The older schema has to be in the file before AppConfigDatabase opens it, because the
    // upgrade happens on opening.
    QCOMPARE(DbTestUtils::loadSqlFile(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/appconfig_fts_v2.sql"), file), QString());
    AppConfigDatabase db(name);
    QCOMPARE(db.schemaVersionDao.getVersionNum(ProjectFileFTSDao::SCHEMA_NAME), 3);
    QVERIFY(db.projectFileFtsDao.loadList(0).empty());
    QVERIFY(DbTestUtils::queryRows(file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'project_files_fts'"))
                .first().contains(QStringLiteral("fts5")));
    // Storing and finding a record shows that the replacement table is usable, not merely present.
    ProjectFileFTS r = record(1, QStringLiteral("notes/a.md"), QStringLiteral("new"));
    db.projectFileFtsDao.addOrUpdate(r);
    QVERIFY(db.projectFileFtsDao.findBy(1, QStringLiteral("notes/a.md")));
}

void TstFtsDao::currentVersionWithoutTableGetsItAgain()
{
    const QString name = newName();
    const QString file = PathUtils::appConfigDbPath(name);
    {
        AppConfigDatabase db(name);
        ProjectFileFTS r = record(1, QStringLiteral("a.md"), QStringLiteral("x"));
        db.projectFileFtsDao.addOrUpdate(r);
    }
    // Run after the first database object is gone. The drop leaves the version row at 3, so the
    // version number alone would suggest that nothing needs creating.
    DbTestUtils::queryRows(file, QStringLiteral("DROP TABLE project_files_fts"));
    AppConfigDatabase db(name);
    QVERIFY(db.projectFileFtsDao.loadList(0).empty());
    QCOMPARE(db.schemaVersionDao.getVersionNum(ProjectFileFTSDao::SCHEMA_NAME), 3);
    // Creating the table again must reuse the existing version row; a second one would make the
    // count 2.
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT count(*) FROM schema_version WHERE "
                                                         "schema_name = 'SCHEMA_PROJECT_FILES_FTS_VERSION'")),
             QStringList{QStringLiteral("1")});
}

QUILLORY_TEST_MAIN_CORE(TstFtsDao)
#include "tst_ftsdao.moc"
