/*
 * Checks how project records are built, stored, looked up, listed, removed and turned into JSON
 * and back. Most tests write rows through the project DAO of a database made anew for the test,
 * then read them back through another DAO call and compare. The record tests that need no stored
 * row work on Project objects alone. Tests that depend on the order of rows fill the table through
 * one shared helper, which spaces the stores in time. Functions ending in _data supply the rows
 * for the test of the same name.
 */
#include "DbTestUtils.h"
#include "support/TestEnvironment.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/Project.h"
#include "core/db/ProjectDao.h"
#include "utils/PathUtils.h"

#include <QJsonDocument>
#include <QThread>
#include <QtTest>

#include <memory>

class TstProjectDao : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init() and cleanup() by name around each test function, and again around each
    // data row, so rows stored for one data row are gone before the next.
    void init();
    void cleanup();

    void recordFromPath_data();
    void recordFromPath();
    void findOfUnknownPathIsInvalid();
    void everyFieldSurvivesStoring();
    void addOrUpdateKeepsIdAndCreationTime();
    void listsHaveTheirOrderAndLimit_data();
    void listsHaveTheirOrderAndLimit();
    void clearRecentSparesOpenProjects();
    void removers();
    void jsonFormHasNoIdAndMilliseconds();
    void jsonRoundTrip();
    void jsonDefaults_data();
    void jsonDefaults();

private:
    // Stores a project with the given flags; each store is at least 2 ms after the previous one.
    Project store(const QString &path, bool opened, bool recent);

    // Owned by the fixture and not by the tests: a failed QVERIFY returns from the test at once,
    // and cleanup() still runs and releases the database.
    std::unique_ptr<AppConfigDatabase> m_db;
};

void TstProjectDao::init()
{
    // A new UUID gives each database a name of its own. The tests compare exact row counts, so
    // rows left by another test would break them.
    m_db = std::make_unique<AppConfigDatabase>(QStringLiteral("projects-")
                                               + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void TstProjectDao::cleanup()
{
    m_db.reset();
}

Project TstProjectDao::store(const QString &path, bool opened, bool recent)
{
    // The sleep comes before the constructor because the constructor already takes the creation
    // time. Without the gap two records could carry the same millisecond, and "newest first" would
    // have no definite answer.
    QThread::msleep(2);
    Project p(path);
    p.setOpened(opened);
    p.setRecent(recent);
    // addOrUpdate() writes the row id and the times back into p, so the returned copy can be
    // compared with what is stored.
    m_db->projectDao.addOrUpdate(p);
    return p;
}

void TstProjectDao::recordFromPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("folder") << "/home/u/Notes" << "Notes";
    // The name is what follows the last slash, here nothing, while the full path keeps its slash.
    QTest::newRow("trailing slash") << "/home/u/Notes/" << "";
    // Read as a URL, the "#" would begin a fragment and cut the name to "C"; a path is taken as
    // plain text.
    QTest::newRow("hash and question mark") << "/home/u/C# notes?" << "C# notes?";
    // Decoding would turn "%25" into "%" and give "50% done".
    QTest::newRow("percent sequence stays") << "/home/u/50%25 done" << "50%25 done";
    QTest::newRow("non-ASCII") << "/home/u/Écrits" << "Écrits";
}

void TstProjectDao::recordFromPath()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    // Taken before the record is built, as a lower bound for its creation time.
    const QDateTime before = QDateTime::currentDateTime();
    const Project p(path);
    QCOMPARE(p.name(), name);
    QCOMPARE(p.fullPath(), path);
    // A record that was never stored has id -1, unlike the 0 that a failed insert leaves.
    QCOMPARE(p.id(), -1);
    QVERIFY(p.isValid());
    QVERIFY(p.openAfterExportSite());
    QVERIFY(p.openAfterExportPdf());
    QVERIFY(p.openAfterPublish());
    QVERIFY(!p.opened());
    QVERIFY(!p.recent());
    QVERIFY(!p.cleanOutputOnExportSite());
    QVERIFY(!p.mergeToSinglePdf());
    QVERIFY(p.creationTime() >= before);
    QCOMPARE(p.creationTime().timeSpec(), Qt::LocalTime);
}

void TstProjectDao::findOfUnknownPathIsInvalid()
{
    const Project p = m_db->projectDao.findByFullPath(QStringLiteral("/nowhere"));
    // Validity tells whether a row was found; the id cannot, since a new record built from a path
    // is valid and has id -1 too.
    QVERIFY(!p.isValid());
    QCOMPARE(p.id(), -1);
    // Lookups are exact: no case folding, no pattern.
    store(QStringLiteral("/home/u/Notes"), true, true);
    QVERIFY(!m_db->projectDao.findByFullPath(QStringLiteral("/home/u/notes")).isValid());
    // As a LIKE pattern, "_" would stand for any one character and "Note_" would match the stored
    // "Notes".
    QVERIFY(!m_db->projectDao.findByFullPath(QStringLiteral("/home/u/Note_")).isValid());
}

// The flags are set to the opposite of their defaults: those that start true become false, the
// others true. A flag lost on the way in or out would come back as its default and show up here.
void TstProjectDao::everyFieldSurvivesStoring()
{
    Project p(QStringLiteral("/home/u/Site"));
    p.setName(QStringLiteral("My Site"));
    p.setOpened(true);
    p.setRecent(true);
    p.setSiteOutputPath(QStringLiteral("/out/site"));
    p.setCleanOutputOnExportSite(true);
    p.setFilesToKeepOnExportSite(QStringLiteral("CNAME,.git"));
    p.setOpenAfterExportSite(false);
    p.setPdfOutputPath(QStringLiteral("/out/pdf"));
    p.setMergeToSinglePdf(true);
    p.setOpenAfterExportPdf(false);
    p.setSubdomain(QStringLiteral("mysite"));
    p.setCustomDomain(QStringLiteral("example.org"));
    p.setSiteVersion(QStringLiteral("v3"));
    p.setOpenAfterPublish(false);
    m_db->projectDao.addOrUpdate(p);
    QVERIFY(p.id() > 0);

    const Project r = m_db->projectDao.findByFullPath(QStringLiteral("/home/u/Site"));
    QCOMPARE(r.id(), p.id());
    // One comparison covers the fields that go into the JSON form. The id is not among them, so it
    // is compared on its own above.
    QCOMPARE(r.toJsonObject(), p.toJsonObject());
    QCOMPARE(r.creationTime(), p.creationTime());
    QCOMPARE(r.lastModified(), p.lastModified());
}

void TstProjectDao::addOrUpdateKeepsIdAndCreationTime()
{
    const Project first = store(QStringLiteral("/home/u/A"), false, false);
    QVERIFY(first.id() > 0);
    QCOMPARE(first.creationTime(), first.lastModified());

    // Makes sure the second modification time is strictly later than the first.
    QThread::msleep(5);
    // Built from the path alone, so it starts with id -1 and a later creation time. addOrUpdate()
    // finds the row by its path and replaces both with the stored values.
    Project again(QStringLiteral("/home/u/A"));
    again.setOpened(true);
    again.setSubdomain(QStringLiteral("a"));
    m_db->projectDao.addOrUpdate(again);
    QCOMPARE(again.id(), first.id());
    QCOMPARE(again.creationTime(), first.creationTime());
    QVERIFY(again.lastModified() > first.lastModified());

    // A limit of 0 means no limit, so a second row for the same path would be seen.
    const QList<Project> all = m_db->projectDao.loadList(0);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().id(), first.id());
    QVERIFY(all.first().opened());
    QCOMPARE(all.first().subdomain(), QStringLiteral("a"));
    QCOMPARE(all.first().creationTime(), first.creationTime());
    QCOMPARE(all.first().lastModified(), again.lastModified());

    // A plain insert of an existing path fails on the unique index and leaves id 0.
    LogRecorder log;
    Project duplicate(QStringLiteral("/home/u/A"));
    m_db->projectDao.insert(duplicate);
    QCOMPARE(duplicate.id(), 0);
    // The failure is reported through one critical log message, which the recorder created before
    // the insert catches.
    QCOMPARE(log.messages(QtCriticalMsg).size(), 1);
    QCOMPARE(m_db->projectDao.loadList(0).size(), 1);
}

void TstProjectDao::listsHaveTheirOrderAndLimit_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("expected");

    // Stored in the order a(open, recent) b(closed, recent) c(open) d(closed) e(open, recent).
    QTest::newRow("all, table order") << "all" << 0 << QStringList{"a", "b", "c", "d", "e"};
    // A limit also changes the order: without one the rows come as stored, with one the newest
    // come first, so 3 of a to e gives e, d, c.
    QTest::newRow("all, 3 newest") << "all" << 3 << QStringList{"e", "d", "c"};
    QTest::newRow("opened, oldest first") << "opened" << 0 << QStringList{"a", "c", "e"};
    // The opened list stays oldest first under a limit, so the limit drops the newest, e.
    QTest::newRow("opened, limit 2") << "opened" << 2 << QStringList{"a", "c"};
    // A limit of -1 gives the whole list, as 0 does elsewhere. c and d are missing because they
    // were stored without the recent mark.
    QTest::newRow("recent, open ones too, newest first") << "recent" << -1 << QStringList{"e", "b", "a"};
    QTest::newRow("recent, limit 1") << "recent" << 1 << QStringList{"e"};
}

void TstProjectDao::listsHaveTheirOrderAndLimit()
{
    QFETCH(QString, list);
    QFETCH(int, limit);
    QFETCH(QStringList, expected);

    store(QStringLiteral("/p/a"), true, true);
    store(QStringLiteral("/p/b"), false, true);
    store(QStringLiteral("/p/c"), true, false);
    store(QStringLiteral("/p/d"), false, false);
    store(QStringLiteral("/p/e"), true, true);

    QList<Project> rows;
    if (list == QLatin1String("all"))
        rows = m_db->projectDao.loadList(limit);
    else if (list == QLatin1String("opened"))
        rows = m_db->projectDao.loadListOfOpened(limit);
    else
        rows = m_db->projectDao.loadListOfRecent(limit);
    QStringList names;
    for (const Project &p : rows)
        names << p.name();
    QCOMPARE(names, expected);
    // The count does not depend on the list or limit of the data row: a, c and e are open each
    // time.
    QCOMPARE(m_db->projectDao.countOpened(), 3);
}

void TstProjectDao::clearRecentSparesOpenProjects()
{
    store(QStringLiteral("/p/open"), true, true);
    store(QStringLiteral("/p/closed"), false, true);
    m_db->projectDao.clearRecent();
    const QList<Project> recent = m_db->projectDao.loadListOfRecent(0);
    QCOMPARE(recent.size(), 1);
    QCOMPARE(recent.first().fullPath(), QStringLiteral("/p/open"));
    QVERIFY(!m_db->projectDao.findByFullPath(QStringLiteral("/p/closed")).recent());
    // Both rows are still there, so the closed project lost its mark and was not deleted.
    QCOMPARE(m_db->projectDao.loadList(0).size(), 2);
}

void TstProjectDao::removers()
{
    const Project a = store(QStringLiteral("/p/a"), false, false);
    store(QStringLiteral("/p/a_b"), false, false);
    store(QStringLiteral("/p/c"), false, false);
    m_db->projectDao.removeById(a.id());
    QVERIFY(!m_db->projectDao.findByFullPath(QStringLiteral("/p/a")).isValid());
    // A path with "_" removes only itself.
    m_db->projectDao.removeByFullPath(QStringLiteral("/p/a_"));
    // No row has the path "/p/a_", so "/p/a_b" and "/p/c" both remain.
    QCOMPARE(m_db->projectDao.loadList(0).size(), 2);
    m_db->projectDao.removeByFullPath(QStringLiteral("/p/a_b"));
    QCOMPARE(m_db->projectDao.loadList(0).size(), 1);
    m_db->projectDao.removeAll();
    QVERIFY(m_db->projectDao.loadList(0).isEmpty());
}

void TstProjectDao::jsonFormHasNoIdAndMilliseconds()
{
    Project p(QStringLiteral("/p/j"));
    // A real id is set so that its absence from the JSON cannot come from the record being
    // unstored.
    p.setId(7);
    // The odd milliseconds, 123 here and 456 below, would be lost if times were written in whole
    // seconds.
    p.setCreationTime(QDateTime::fromMSecsSinceEpoch(1700000000123));
    p.setLastModified(QDateTime::fromMSecsSinceEpoch(1700000000456));
    const QJsonObject json = p.toJsonObject();
    QVERIFY(!json.contains(QStringLiteral("id")));
    const QStringList keys{"name", "full_path", "opened", "recent", "site_output_path",
                           "clean_output_on_export_site", "files_to_keep_on_export_site", "open_after_export_site",
                           "pdf_output_path", "merge_to_single_pdf", "open_after_export_pdf", "subdomain",
                           "custom_domain", "site_version", "open_after_publish", "creation_time", "last_modified"};
    const QStringList actual = json.keys();
    // Compared as sets: the order of keys is free, but a missing key and an extra one both fail.
    QCOMPARE(QSet<QString>(actual.begin(), actual.end()), QSet<QString>(keys.begin(), keys.end()));
    QVERIFY(json.value(QStringLiteral("creation_time")).isDouble());
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, about 9.0e15. A time
    // of 1.7e12 ms is well within that.
    QCOMPARE(qint64(json.value(QStringLiteral("creation_time")).toDouble()), Q_INT64_C(1700000000123));
    QCOMPARE(qint64(json.value(QStringLiteral("last_modified")).toDouble()), Q_INT64_C(1700000000456));
    QVERIFY(json.value(QStringLiteral("opened")).isBool());
}

void TstProjectDao::jsonRoundTrip()
{
    Project p = store(QStringLiteral("/home/u/Round"), true, true);
    // These changes stay in memory; the row still holds what store() wrote until the restored
    // record is saved below.
    p.setSiteOutputPath(QStringLiteral("/out"));
    p.setMergeToSinglePdf(true);
    p.setOpenAfterPublish(false);
    p.setCustomDomain(QStringLiteral("round.example"));
    // Goes through text, so the way numbers are written and parsed is tested as well.
    const QByteArray bytes = QJsonDocument(p.toJsonObject()).toJson();
    const Project r = Project::fromJsonObject(QJsonDocument::fromJson(bytes).object());
    QCOMPARE(r.id(), -1);
    QCOMPARE(r.toJsonObject(), p.toJsonObject());
    QCOMPARE(r.creationTime(), p.creationTime());
    QCOMPARE(r.lastModified(), p.lastModified());
    QCOMPARE(r.creationTime().timeSpec(), Qt::LocalTime);

    // Restoring through addOrUpdate finds the existing row.
    Project restored = r;
    m_db->projectDao.addOrUpdate(restored);
    QCOMPARE(restored.id(), p.id());
    QCOMPARE(m_db->projectDao.loadList(0).size(), 1);
}

void TstProjectDao::jsonDefaults_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("openAfterPublish");
    QTest::addColumn<QString>("name");
    // Milliseconds since the epoch; -1 stands for "no usable time in the JSON", where the record
    // takes the current time.
    QTest::addColumn<qint64>("created");

    QTest::newRow("missing flag is true") << R"({"full_path":"/p/x"})" << true << "" << qint64(-1);
    // Only a missing flag falls back to true; one that is present but not a boolean reads as
    // false.
    QTest::newRow("flag of wrong type is false") << R"({"open_after_publish":"yes"})" << false << "" << qint64(-1);
    QTest::newRow("name of wrong type is empty") << R"({"name":12})" << true << "" << qint64(-1);
    QTest::newRow("time as decimal text") << R"({"creation_time":"1700000000123"})" << true << ""
                                          << Q_INT64_C(1700000000123);
    QTest::newRow("time as number") << R"({"name":"N","creation_time":1700000000999})" << true << "N"
                                    << Q_INT64_C(1700000000999);
    // A damaged backup: a time no date can hold leaves the default.
    QTest::newRow("time out of range") << R"({"creation_time":1e300})" << true << "" << qint64(-1);
    // Both limits need a check: a 64-bit count of milliseconds ends near 9.2e18 on either side of
    // zero.
    QTest::newRow("negative time out of range") << R"({"creation_time":-1e300})" << true << "" << qint64(-1);
}

void TstProjectDao::jsonDefaults()
{
    QFETCH(QString, json);
    QFETCH(bool, openAfterPublish);
    QFETCH(QString, name);
    QFETCH(qint64, created);
    const QDateTime before = QDateTime::currentDateTime();
    const Project p = Project::fromJsonObject(QJsonDocument::fromJson(json.toUtf8()).object());
    QCOMPARE(p.id(), -1);
    QCOMPARE(p.openAfterPublish(), openAfterPublish);
    QCOMPARE(p.name(), name);
    // No data row carries this flag, so its default of true holds in each.
    QVERIFY(p.openAfterExportSite());
    // The current time cannot be known exactly, so the default is checked against the lower bound
    // taken above.
    if (created < 0)
        QVERIFY(p.creationTime() >= before);
    else
        QCOMPARE(p.creationTime().toMSecsSinceEpoch(), created);
}

QUILLORY_TEST_MAIN_CORE(TstProjectDao)
#include "tst_projectdao.moc"
