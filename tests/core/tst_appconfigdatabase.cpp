/*
 * Checks the SQLite configuration databases against real files, from table creation and migration
 * to logging, threading and locking. Most tests open a database under a fresh name, act through
 * its DAO members, and read the file back through DbTestUtils::queryRows, so that what the object
 * reports is compared with what reached the disk. The braces around many database objects matter:
 * they end the object before the file is altered or examined from outside. Where log lines are
 * counted, the recorder is created after the setup, because the tests compare exact numbers of
 * lines.
 */
#include "DbTestUtils.h"
#include "support/TestEnvironment.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/DatabaseSupport.h"
#include "core/db/DbField.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/db/SchemaVersionDao.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

class TstAppConfigDatabase : public QObject
{
    Q_OBJECT

private slots:
    void freshFileHasTablesIndexesAndVersions();
    void instanceIsOneObjectOnTheAppConfigFile();
    void schemaVersionKeepsOneRowPerName();
    void missingTableIsCreatedAgain();
    void newerVersionIsLeftAlone();
    void olderProjectsTableIsRebuiltKeepingRows();
    void failedRebuildKeepsOldTableAndRows();
    void failedStatementLogsOneCriticalLineWithoutValues();
    void successfulStatementLogsOneDebugLine();
    void dbFieldReadsDefaults_data();
    void dbFieldReadsDefaults();
    void descendantsRangeBounds_data();
    void descendantsRangeBounds();
    void eachThreadGetsItsOwnConnection();
    void guiAndWorkerThreadsWriteAndReadTogether();
    void writerWaitsForAnotherProcessesLock();
    void unopenableFileFailsWithoutCrash();
    void projectDatabasesOnOneFolderAreIndependent();
    void transactionIsSeenByOthersOnceItGoes();

private:
    // The UUID gives each caller a file of its own, so rows and versions cannot carry over from
    // another test or an earlier run.
    static QString uniqueName(const char *prefix)
    {
        return QLatin1String(prefix) + QStringLiteral("-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
};

void TstAppConfigDatabase::freshFileHasTablesIndexesAndVersions()
{
    const QString name = uniqueName("fresh");
    {
        // Construction alone has to create the file and its schema, as no DAO is called here. The
        // object is gone before the file is examined.
        AppConfigDatabase db(name);
    }
    const QString file = PathUtils::appConfigDbPath(name);
    QVERIFY(QFile::exists(file));
    const QStringList versions = DbTestUtils::queryRows(
        file, QStringLiteral("SELECT schema_name, version_num FROM schema_version ORDER BY schema_name"));
    // queryRows joins the columns of a row with a bar, so each entry is name and version.
    // SCHEMA_PROJECTS_VERSION sorts first because 'S' comes before '_' in byte order.
    QCOMPARE(versions, (QStringList{QStringLiteral("SCHEMA_PROJECTS_VERSION|8"),
                                    QStringLiteral("SCHEMA_PROJECT_FILES_FTS_VERSION|3"),
                                    QStringLiteral("SCHEMA_PROJECT_FILES_VERSION|5")}));

    const QStringList objects = DbTestUtils::queryRows(
        file, QStringLiteral("SELECT type, name, tbl_name FROM sqlite_master WHERE type IN ('table','index') "
                             "AND name NOT LIKE 'sqlite_%'"));
    // Membership is checked instead of the whole list, so further tables or indexes in the file do
    // not fail the test.
    QVERIFY(objects.contains(QStringLiteral("table|schema_version|schema_version")));
    QVERIFY(objects.contains(QStringLiteral("table|projects|projects")));
    QVERIFY(objects.contains(QStringLiteral("index|unique_key_projects|projects")));
    QVERIFY(objects.contains(QStringLiteral("table|project_files|project_files")));
    QVERIFY(objects.contains(QStringLiteral("index|unique_key_project_files|project_files")));
    QVERIFY(objects.contains(QStringLiteral("table|project_files_fts|project_files_fts")));
    // The type column says "index" for unique and plain indexes alike; only the stored SQL text
    // tells them apart.
    const QStringList indexSql = DbTestUtils::queryRows(
        file, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'unique_key_projects'"));
    QCOMPARE(indexSql.size(), 1);
    QVERIFY(indexSql.first().startsWith(QStringLiteral("CREATE UNIQUE INDEX")));
}

void TstAppConfigDatabase::instanceIsOneObjectOnTheAppConfigFile()
{
    AppConfigDatabase *a = AppConfigDatabase::instance();
    QCOMPARE(AppConfigDatabase::instance(), a);
    QCOMPARE(a->connection().databaseName(), PathUtils::appConfigDbPath(QStringLiteral("appconfig")));
    QVERIFY(a->connection().isOpen());
    // addOrUpdate writes the new row's id into the object passed to it, which is why p can be
    // compared with the row read back by path.
    Project p(QStringLiteral("/p/instance"));
    a->projectDao.addOrUpdate(p);
    QVERIFY(p.id() > 0);
    QCOMPARE(a->projectDao.findByFullPath(QStringLiteral("/p/instance")).id(), p.id());
}

void TstAppConfigDatabase::schemaVersionKeepsOneRowPerName()
{
    const QString name = uniqueName("versions");
    AppConfigDatabase db(name);
    // A name without a row reads as 0 and is not an error.
    QCOMPARE(db.schemaVersionDao.getVersionNum(QStringLiteral("NO_SUCH_SCHEMA")), 0);
    db.schemaVersionDao.setVersionNum(QStringLiteral("X_VERSION"), 3);
    db.schemaVersionDao.setVersionNum(QStringLiteral("X_VERSION"), 4);
    QCOMPARE(db.schemaVersionDao.getVersionNum(QStringLiteral("X_VERSION")), 4);
    // The query returns every row for the name, so a second insert in place of an update would
    // show up as two entries, 3 and 4.
    QCOMPARE(DbTestUtils::queryRows(PathUtils::appConfigDbPath(name),
                                    QStringLiteral("SELECT version_num FROM schema_version "
                                                   "WHERE schema_name = 'X_VERSION'")),
             QStringList{QStringLiteral("4")});
}

void TstAppConfigDatabase::missingTableIsCreatedAgain()
{
    const QString name = uniqueName("dropped");
    const QString file = PathUtils::appConfigDbPath(name);
    {
        AppConfigDatabase db(name);
        Project p(QStringLiteral("/p/a"));
        db.projectDao.addOrUpdate(p);
    }
    DbTestUtils::queryRows(file, QStringLiteral("DROP TABLE projects"));
    // The other tables stay in the file but lose their version rows, so the next opening also
    // meets existing tables that have no recorded version.
    DbTestUtils::queryRows(file, QStringLiteral("DELETE FROM schema_version"));
    // The stored number is already the current 8 although the table is gone. A check on the number
    // alone would find nothing to do, so the table's existence has to be looked at as well.
    DbTestUtils::queryRows(file, QStringLiteral("INSERT INTO schema_version VALUES ('SCHEMA_PROJECTS_VERSION', 8)"));
    {
        AppConfigDatabase db(name);
        // An empty list does not prove that the table exists, since loadList also returns one when
        // it cannot read. The insert that follows, with its positive id, is the real proof.
        QVERIFY(db.projectDao.loadList(0).isEmpty());
        Project p(QStringLiteral("/p/b"));
        db.projectDao.addOrUpdate(p);
        QVERIFY(p.id() > 0);
    }
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT version_num FROM schema_version "
                                                         "WHERE schema_name = 'SCHEMA_PROJECTS_VERSION'")),
             QStringList{QStringLiteral("8")});
    // SQLite drops a table's indexes together with the table, so the unique index has to be
    // created again too.
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT name FROM sqlite_master "
                                                         "WHERE name = 'unique_key_projects'")).size(),
             1);
}

void TstAppConfigDatabase::newerVersionIsLeftAlone()
{
    const QString name = uniqueName("newer");
    const QString file = PathUtils::appConfigDbPath(name);
    // The fixture goes in before any AppConfigDatabase touches the file, so the constructor finds
    // a version 7 table already there. An empty result from loadSqlFile stands for success.
    QCOMPARE(DbTestUtils::loadSqlFile(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/appconfig_projects_v7.sql"), file),
             QString());
    // 99 lies above the 8 this code writes, which makes the file look like the work of a later
    // release.
    DbTestUtils::queryRows(file, QStringLiteral("UPDATE schema_version SET version_num = 99 "
                                                "WHERE schema_name = 'SCHEMA_PROJECTS_VERSION'"));
    {
        AppConfigDatabase db(name);
    }
    // The later release's table keeps its own columns, ids and rows.
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT id, name FROM projects ORDER BY id")),
             (QStringList{QStringLiteral("5|Novel"), QStringLiteral("9|Blog"), QStringLiteral("12|Old")}));
    // The fixture's table has no site_version column, and queryRows reports a failed statement as
    // a row starting with ERROR. The error therefore shows that no column was added.
    QVERIFY(DbTestUtils::queryRows(file, QStringLiteral("SELECT site_version FROM projects"))
                .first().startsWith(QStringLiteral("ERROR")));
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT version_num FROM schema_version "
                                                         "WHERE schema_name = 'SCHEMA_PROJECTS_VERSION'")),
             QStringList{QStringLiteral("99")});
}

void TstAppConfigDatabase::olderProjectsTableIsRebuiltKeepingRows()
{
    const QString name = uniqueName("v7");
    const QString file = PathUtils::appConfigDbPath(name);
    QCOMPARE(DbTestUtils::loadSqlFile(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/appconfig_projects_v7.sql"), file),
             QString());
    // Migrated rows get their creation time while the database opens, so it may not lie before
    // this moment. The millisecond taken off leaves some slack.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    AppConfigDatabase db(name);
    QCOMPARE(db.schemaVersionDao.getVersionNum(ProjectDao::SCHEMA_NAME), 8);

    const QList<Project> rows = db.projectDao.loadList(0);
    QCOMPARE(rows.size(), 3);
    // Same order as read, new ids.
    QCOMPARE(rows.at(0).fullPath(), QStringLiteral("/home/u/Novel"));
    QCOMPARE(rows.at(1).fullPath(), QStringLiteral("/home/u/Blog"));
    QCOMPARE(rows.at(2).fullPath(), QStringLiteral("/home/u/Old"));
    // Novel has id 5 and Blog id 9 in the fixture. A rebuild numbers the rows afresh, so an id
    // must not be relied on across a migration.
    QCOMPARE(rows.at(0).id(), 1);
    QCOMPARE(rows.at(1).id(), 2);

    const Project novel = rows.at(0);
    QCOMPARE(novel.name(), QStringLiteral("Novel"));
    QVERIFY(novel.opened());
    QVERIFY(novel.recent());
    QCOMPARE(novel.siteOutputPath(), QStringLiteral("/out/novel"));
    // True and false alternate among these flags, so a value taken from a neighbouring column, or
    // one constant used for them all, would be noticed.
    QVERIFY(novel.cleanOutputOnExportSite());
    QCOMPARE(novel.filesToKeepOnExportSite(), QStringLiteral("CNAME"));
    QVERIFY(!novel.openAfterExportSite());
    QVERIFY(novel.mergeToSinglePdf());
    QVERIFY(!novel.openAfterExportPdf());
    QCOMPARE(novel.subdomain(), QStringLiteral("novel"));
    // Columns the old table lacked take their defaults.
    QCOMPARE(novel.siteVersion(), QString());
    QVERIFY(novel.openAfterPublish());
    QVERIFY(novel.creationTime() >= before);

    // Blog differs from Novel in its opened flag and fills other text fields, which shows that
    // values are carried over row by row.
    const Project blog = rows.at(1);
    QCOMPARE(blog.customDomain(), QStringLiteral("blog.example.org"));
    QCOMPARE(blog.pdfOutputPath(), QStringLiteral("/pdf/blog"));
    QVERIFY(!blog.opened());
    QVERIFY(blog.recent());

    // The index vanished with the old table, so the rebuild must have created it on the new one.
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT name FROM sqlite_master "
                                                         "WHERE name = 'unique_key_projects'")).size(),
             1);
}

// Dropping, creating, copying and writing the version have to succeed or fail as one. SQLite can
// roll back DROP TABLE and CREATE TABLE inside a transaction, and this is what brings the old
// table back.
void TstAppConfigDatabase::failedRebuildKeepsOldTableAndRows()
{
    const QString name = uniqueName("v7-fail");
    const QString file = PathUtils::appConfigDbPath(name);
    QCOMPARE(DbTestUtils::loadSqlFile(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/appconfig_projects_v7.sql"), file),
             QString());
    // The version write fails after the old table was dropped and the new one created.
    DbTestUtils::queryRows(file, QStringLiteral("CREATE TRIGGER refuse_version BEFORE UPDATE ON schema_version "
                                                "BEGIN SELECT RAISE(ABORT, 'version write refused'); END"));
    {
        // Here the recorder has to exist before the database, because the message it should catch
        // is logged by the constructor.
        LogRecorder log;
        AppConfigDatabase db(name);
        QVERIFY(log.messages(QtCriticalMsg).join('\n').contains(QStringLiteral("rolled back")));
        // The old table, with its ids, columns and rows, is still there for this connection too.
        const QList<Project> rows = db.projectDao.loadList(0);
        QCOMPARE(rows.size(), 3);
        // The old id 5 instead of 1 shows that this is the original table and not a refilled copy.
        QCOMPARE(rows.at(0).id(), 5);
        QCOMPARE(db.schemaVersionDao.getVersionNum(ProjectDao::SCHEMA_NAME), 7);
    }
    // This reads the file through a separate connection, so the rollback is confirmed on disk as
    // well. A bar at the end of a row means that the subdomain holds no text.
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT id, full_path, subdomain FROM projects ORDER BY id")),
             (QStringList{QStringLiteral("5|/home/u/Novel|novel"), QStringLiteral("9|/home/u/Blog|"),
                          QStringLiteral("12|/home/u/Old|")}));
    QVERIFY(DbTestUtils::queryRows(file, QStringLiteral("SELECT open_after_publish FROM projects"))
                .first().startsWith(QStringLiteral("ERROR")));

    // Once the obstacle is gone the next opening migrates.
    DbTestUtils::queryRows(file, QStringLiteral("DROP TRIGGER refuse_version"));
    // The version stayed at 7 after the failure, so this opening sees an old table again and
    // repeats the whole rebuild.
    AppConfigDatabase db(name);
    QCOMPARE(db.schemaVersionDao.getVersionNum(ProjectDao::SCHEMA_NAME), 8);
    QCOMPARE(db.projectDao.loadList(0).size(), 3);
}

// Log lines may show the SQL with its placeholders but not the values bound to them, since those
// can be paths or tokens of the user.
void TstAppConfigDatabase::failedStatementLogsOneCriticalLineWithoutValues()
{
    const QString name = uniqueName("failing");
    AppConfigDatabase db(name);
    // The table is removed through another connection while db stays open, so the next statement
    // of the DAO fails inside SQLite.
    DbTestUtils::queryRows(PathUtils::appConfigDbPath(name), QStringLiteral("DROP TABLE projects"));
    const QString secret = QStringLiteral("/home/someone/secret-folder");
    LogRecorder log;
    const Project found = db.projectDao.findByFullPath(secret);
    QVERIFY(!found.isValid());
    const QStringList critical = log.messages(QtCriticalMsg);
    QCOMPARE(critical.size(), 1);
    const QString line = critical.first();
    QVERIFY2(line.startsWith(QStringLiteral("ProjectDao::findByFullPath - Query error: ")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("no such table: projects")), qPrintable(line));
    // The statement ends with :full_path and not with the path itself. The space at the end
    // belongs to the SQL text, so a change to that text has to be repeated here.
    QVERIFY2(line.endsWith(QStringLiteral(", SQL: SELECT * FROM projects WHERE full_path = :full_path ")),
             qPrintable(line));
    // All levels are searched, as a value could also slip out through a debug or warning line.
    for (const QString &message : log.all())
        QVERIFY2(!message.contains(secret), qPrintable(message));

    // A write of a record whose values would leak: still one line, still no value.
    log.clear();
    Project p(secret);
    p.setSubdomain(QStringLiteral("token-like-value"));
    db.projectDao.insert(p);
    // After a failed insert the id remains 0, so a caller can tell from the object that nothing
    // was stored.
    QCOMPARE(p.id(), 0);
    QCOMPARE(log.messages(QtCriticalMsg).size(), 1);
    for (const QString &message : log.all()) {
        QVERIFY2(!message.contains(secret), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("token-like-value")), qPrintable(message));
    }
}

void TstAppConfigDatabase::successfulStatementLogsOneDebugLine()
{
    AppConfigDatabase db(uniqueName("ok"));
    LogRecorder log;
    // Deleting a row that does not exist still counts as a successful statement and gets its line.
    db.projectDao.removeByFullPath(QStringLiteral("/nothing/here"));
    QCOMPARE(log.messages(QtCriticalMsg).size(), 0);
    // The complete list is compared, so a second debug line from anywhere would fail the test.
    // This is why the database is opened before the recorder exists.
    QCOMPARE(log.messages(QtDebugMsg),
             QStringList{QStringLiteral("Query OK: DELETE FROM projects WHERE full_path = :full_path ")});
}

void TstAppConfigDatabase::dbFieldReadsDefaults_data()
{
    // Each select is read four ways with the fallbacks 42, "dflt", true and 1 January 2000.
    // timeValid is true both for a parsed time and for the fallback.
    QTest::addColumn<QString>("select");
    QTest::addColumn<int>("intValue");
    QTest::addColumn<QString>("textValue");
    QTest::addColumn<bool>("boolValue");
    QTest::addColumn<bool>("timeValid");

    QTest::newRow("null gives defaults") << "SELECT NULL AS c" << 42 << "dflt" << true << true;
    QTest::newRow("missing column gives defaults") << "SELECT 1 AS other" << 42 << "dflt" << true << true;
    // A stored 0 must not be mistaken for an absent value: it reads as 0 and false, not as 42 and
    // true. As a time it is present but no date, so the result is invalid and the fallback is not
    // used.
    QTest::newRow("zero is a value") << "SELECT 0 AS c" << 0 << "0" << false << false;
    QTest::newRow("one is true") << "SELECT 1 AS c" << 1 << "1" << true << false;
    // The readers treat unsuitable text differently: toInt falls back to 42, while toDateTime
    // returns an invalid time.
    QTest::newRow("text that is no number") << "SELECT 'abc' AS c" << 42 << "abc" << true << false;
    // The text begins with digits, but toInt converts it as a whole or not at all, so the result
    // is 42 and not 2025.
    QTest::newRow("ISO date-time") << "SELECT '2025-01-02T03:04:05.006' AS c" << 42 << "2025-01-02T03:04:05.006"
                                   << true << true;
}

void TstAppConfigDatabase::dbFieldReadsDefaults()
{
    QFETCH(QString, select);
    QFETCH(int, intValue);
    QFETCH(QString, textValue);
    QFETCH(bool, boolValue);
    QFETCH(bool, timeValid);

    AppConfigDatabase db(uniqueName("field"));
    QSqlQuery query(db.connection().database());
    QVERIFY(query.exec(select));
    // A query stands before its first row after exec, and values can be read only once next has
    // moved onto a row.
    QVERIFY(query.next());
    const QString c = QStringLiteral("c");
    QCOMPARE(DbField::toInt(query, c, 42), intValue);
    QCOMPARE(DbField::toString(query, c, QStringLiteral("dflt")), textValue);
    QCOMPARE(DbField::toBool(query, c, true), boolValue);
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    const QDateTime t = DbField::toDateTime(query, c, fallback);
    QCOMPARE(t.isValid(), timeValid);
}

void TstAppConfigDatabase::descendantsRangeBounds_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // '0' follows '/' directly in ASCII, so in byte order the paths from "/p/a_b/" up to but not
    // including "/p/a_b0" are exactly those starting with "/p/a_b/". "/p/a_b/x.md" is inside,
    // "/p/a_bc" is not. The '_' here and the '%' below are wildcards in LIKE but ordinary
    // characters in such a comparison.
    QTest::newRow("no slash") << "/p/a_b" << "/p/a_b/" << "/p/a_b0";
    // A slash already present is not doubled.
    QTest::newRow("trailing slash") << "/p/a%b/" << "/p/a%b/" << "/p/a%b0";
}

void TstAppConfigDatabase::descendantsRangeBounds()
{
    QFETCH(QString, folder);
    QFETCH(QString, from);
    QFETCH(QString, to);
    const DatabaseSupport::PathRange range = DatabaseSupport::descendantsRange(folder);
    QCOMPARE(range.from, from);
    QCOMPARE(range.to, to);
}

// Qt allows a QSqlDatabase connection to be used only in the thread that created it, so one
// database object has to hand out a different connection in each thread.
void TstAppConfigDatabase::eachThreadGetsItsOwnConnection()
{
    AppConfigDatabase db(uniqueName("threads"));
    const QString mine = db.connection().threadConnectionName();
    QVERIFY(mine.startsWith(db.connection().name() + QStringLiteral("-thread-")));
    QVERIFY(db.connection().name().startsWith(QStringLiteral("appconfig-{")));

    // The worker fills these variables by reference. They are read only after wait has returned,
    // so they need no lock.
    QString theirs;
    bool theirsOpen = false;
    int foundId = -1;
    Project p(QStringLiteral("/p/shared"));
    db.projectDao.addOrUpdate(p);
    std::unique_ptr<QThread> thread(QThread::create([&] {
        theirs = db.connection().threadConnectionName();
        theirsOpen = db.connection().isOpen();
        foundId = db.projectDao.findByFullPath(QStringLiteral("/p/shared")).id();
    }));
    thread->start();
    QVERIFY(thread->wait(30000));
    QVERIFY(theirs.startsWith(db.connection().name() + QStringLiteral("-thread-")));
    QVERIFY(theirs != mine);
    QVERIFY(theirsOpen);
    // The row was written through this thread's connection and found through the worker's, so both
    // work on the same file.
    QCOMPARE(foundId, p.id());
    // The worker's connection went with its thread.
    QVERIFY(!QSqlDatabase::contains(theirs));
    QVERIFY(QSqlDatabase::contains(mine));
}

// SQLite admits one writer at a time per file. The two threads write different tables of the same
// file, so they compete for that lock in spite of never touching the same rows.
void TstAppConfigDatabase::guiAndWorkerThreadsWriteAndReadTogether()
{
    const int rounds = 1000;
    AppConfigDatabase db(uniqueName("two-threads"));
    LogRecorder log;

    // Mismatches are counted because a failing QCOMPARE in the worker would only return from the
    // lambda and let the test go on.
    std::atomic<int> workerMismatches{0};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < rounds; ++i) {
            ProjectFile f(QStringLiteral("/p/docs/%1.md").arg(i));
            // Even numbers are opened, so 500 of the 1000 files are, which the final count relies
            // on.
            f.setOpened(i % 2 == 0);
            f.setCursorPosition(i);
            db.projectFileDao.addOrUpdate(f);
            const ProjectFile r = db.projectFileDao.findByFullPath(f.fullPath());
            if (f.id() <= 0 || r.id() != f.id() || r.cursorPosition() != i)
                ++workerMismatches;
            // Ten times in the run a list query mixes a longer read into the writes.
            if (i % 100 == 0)
                db.projectFileDao.loadListOfOpened(15);
        }
    }));
    worker->start();

    int guiMismatches = 0;
    for (int i = 0; i < rounds; ++i) {
        Project p(QStringLiteral("/p/projects/%1").arg(i));
        p.setOpened(true);
        db.projectDao.addOrUpdate(p);
        const Project r = db.projectDao.findByFullPath(p.fullPath());
        if (p.id() <= 0 || r.id() != p.id())
            ++guiMismatches;
        if (i % 100 == 0)
            db.projectFileDao.loadListOfRecent(20);
    }
    QVERIFY(worker->wait(120000));
    // Critical lines are checked before the counters, so a failure shows the SQL error first and
    // not just a number of mismatches.
    const QStringList critical = log.messages(QtCriticalMsg);
    QVERIFY2(critical.isEmpty(), qPrintable(critical.join('\n')));

    QCOMPARE(guiMismatches, 0);
    QCOMPARE(workerMismatches.load(), 0);
    QCOMPARE(db.projectDao.countOpened(), rounds);
    QCOMPARE(db.projectFileDao.loadList(0).size(), rounds);
    QCOMPARE(db.projectFileDao.loadListOfOpened(0).size(), rounds / 2);
    // SQLite reports contention as "database is locked". Searching every level also catches a lock
    // message logged below critical.
    for (const QString &message : log.all())
        QVERIFY2(!message.contains(QStringLiteral("locked")), qPrintable(message));
}

void TstAppConfigDatabase::writerWaitsForAnotherProcessesLock()
{
    const QString name = uniqueName("busy");
    AppConfigDatabase db(name);
    const QString file = PathUtils::appConfigDbPath(name);
    // A connection outside the database object, as another process would hold it.
    std::atomic<bool> locked{false};
    std::atomic<bool> committed{false};
    std::unique_ptr<QThread> other(QThread::create([&] {
        const QString connectionName = QStringLiteral("other-process");
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
            raw.setDatabaseName(file);
            raw.open();
            QSqlQuery query(raw);
            // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first
            // write.
            query.exec(QStringLiteral("BEGIN IMMEDIATE"));
            query.exec(QStringLiteral("INSERT INTO schema_version VALUES ('OTHER', 1)"));
            // Set only after the insert, so the test thread starts its own write while the lock is
            // held.
            locked = true;
            QThread::msleep(400);
            committed = query.exec(QStringLiteral("COMMIT"));
            raw.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    }));
    other->start();
    QTRY_VERIFY(locked.load());
    LogRecorder log;
    Project p(QStringLiteral("/p/waiting"));
    // The lock is kept for about 400 ms, so this write has to wait for the commit and then
    // succeed. Giving up at once would leave p without an id and log an error.
    db.projectDao.addOrUpdate(p);
    QVERIFY(other->wait(30000));
    QVERIFY(committed.load());
    QVERIFY(p.id() > 0);
    QVERIFY2(log.messages(QtCriticalMsg).isEmpty(), qPrintable(log.messages(QtCriticalMsg).join('\n')));
    QCOMPARE(db.schemaVersionDao.getVersionNum(QStringLiteral("OTHER")), 1);
}

void TstAppConfigDatabase::unopenableFileFailsWithoutCrash()
{
    const QString name = uniqueName("blocked");
    // A folder where the file should be: the open fails.
    QVERIFY(QDir().mkpath(PathUtils::appConfigDbPath(name) + QStringLiteral("/inner")));
    LogRecorder log;
    AppConfigDatabase db(name);
    QVERIFY(!db.connection().isOpen());
    // The DAOs stay callable without a connection and return empty results, so callers need not
    // ask isOpen first.
    QVERIFY(db.projectDao.loadList(0).isEmpty());
    QVERIFY(!db.projectDao.findByFullPath(QStringLiteral("/p")).isValid());
    const QStringList critical = log.messages(QtCriticalMsg);
    // QStringList::contains compares whole strings, so the line really ends after "SQL: ", with no
    // statement text behind it.
    QVERIFY(critical.contains(QStringLiteral("ProjectDao::findByFullPath - Query error: statement not executed, "
                                             "connection not open, SQL: ")));
    for (const QString &line : critical)
        QVERIFY2(!line.contains(QStringLiteral("Query OK")), qPrintable(line));
    // A statement that was never executed must not be reported as a success either.
    QVERIFY(log.messages(QtDebugMsg).filter(QStringLiteral("Query OK")).isEmpty());
}

void TstAppConfigDatabase::projectDatabasesOnOneFolderAreIndependent()
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("project"));
    QCOMPARE(ProjectConfigDatabase::getDatabaseFile(folder), folder + QStringLiteral("/.qyconfig"));
    // Two objects on one folder share the file but not the connection, so each can be closed
    // without regard to the other.
    auto a = ProjectConfigDatabase::create(folder);
    auto b = ProjectConfigDatabase::create(folder);
    QCOMPARE(a->projectPath(), folder);
    QVERIFY(a->connection().name() != b->connection().name());
    QVERIFY(a->connection().name().startsWith(QStringLiteral("project-{")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/.qyconfig")));
    a->schemaVersionDao.setVersionNum(QStringLiteral("X_VERSION"), 2);
    // b sees the value although a wrote it, so it is read from the file and not from a copy kept
    // in b.
    QCOMPARE(b->schemaVersionDao.getVersionNum(QStringLiteral("X_VERSION")), 2);
    const QString nameA = a->connection().threadConnectionName();
    // Destroying a removes its connection from Qt's list, while b has to go on working on the same
    // file.
    a.reset();
    QVERIFY(!QSqlDatabase::contains(nameA));
    QCOMPARE(b->schemaVersionDao.getVersionNum(QStringLiteral("X_VERSION")), 2);
}

// Statements made under a transaction reach the file together when it goes:
// another connection reads the state before it meanwhile, and both after.
void TstAppConfigDatabase::transactionIsSeenByOthersOnceItGoes()
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("transaction"));
    auto db = ProjectConfigDatabase::create(folder);
    const QString file = ProjectConfigDatabase::getDatabaseFile(folder);
    const QString count = QStringLiteral("SELECT count(*) FROM schema_version WHERE schema_name LIKE 'T_%'");
    {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, and the writes below would run outside it. The closing brace ends the
        // transaction and makes the rows visible.
        const DbTransaction transaction(db->connection());
        QVERIFY(transaction.isActive());
        db->schemaVersionDao.setVersionNum(QStringLiteral("T_ONE"), 1);
        db->schemaVersionDao.setVersionNum(QStringLiteral("T_TWO"), 2);
        // The connection that runs the transaction sees its own uncommitted rows.
        QCOMPARE(db->schemaVersionDao.getVersionNum(QStringLiteral("T_TWO")), 2);
        // The outside reader gets the old count of 0 and not an ERROR row, so an open transaction
        // does not block reading.
        QCOMPARE(DbTestUtils::queryRows(file, count), QStringList{QStringLiteral("0")});
    }
    QCOMPARE(DbTestUtils::queryRows(file, count), QStringList{QStringLiteral("2")});
    // Statements after it run on their own again.
    db->schemaVersionDao.setVersionNum(QStringLiteral("T_THREE"), 3);
    // T_THREE was written with no transaction object alive and is visible at once, which brings
    // the count from 2 to 3.
    QCOMPARE(DbTestUtils::queryRows(file, count), QStringList{QStringLiteral("3")});
}

// The .moc include below is needed because a class with Q_OBJECT is defined in this source file
// and not in a header.
QUILLORY_TEST_MAIN_CORE(TstAppConfigDatabase)
#include "tst_appconfigdatabase.moc"
