/*
 * Tests the stored table of project files against a real database: records are written through the
 * DAO, read back, and compared by order, flags and times. init() gives each test its own newly
 * named database in m_db, so the tests share no rows and may run in any order. Most tests write
 * through store(), which returns the record as addOrUpdate() left it, and check list results
 * through paths(). One test replaces m_db with a database built from an older table, and those on
 * the record's own form and JSON need no stored rows.
 */
#include "DbTestUtils.h"
#include "support/TestEnvironment.h"

#include "core/db/AppConfigDatabase.h"
#include "core/db/ProjectFile.h"
#include "core/db/ProjectFileDao.h"
#include "utils/PathUtils.h"

#include <QJsonDocument>
#include <QThread>
#include <QtTest>

#include <memory>

class TstProjectFileDao : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordFromPath();
    void neverTimesReadBackAsTimeOfReading();
    void everyFieldSurvivesStoring();
    void addOrUpdateKeepsIdAndCreationTime();
    void openedListIsEarliestOpenedFirst();
    void recentListExcludesOpenAndPutsNeverEditedLast();
    void clearRecentSparesOpenDocuments();
    void onlyOneOpenedAndEditing();
    void onlyOneOfUnknownPathChangesNothing();
    void findByParentFolder_data();
    void findByParentFolder();
    void olderTableIsRebuiltKeepingRows();
    void jsonForm();
    void jsonRoundTripKeepsNeverTimes();

private:
    ProjectFile store(const QString &path, bool opened, bool recent);
    QStringList paths(const QList<ProjectFile> &files) const;

    // Set by init() and dropped by cleanup(); olderTableIsRebuiltKeepingRows() swaps in its own
    // instance, which cleanup() then drops in the same way.
    std::unique_ptr<AppConfigDatabase> m_db;
};

void TstProjectFileDao::init()
{
    // The UUID keeps this run from opening a database left by an earlier run or used by one
    // running in parallel. Qt Test calls init() before each data row too, so every row of
    // findByParentFolder() starts empty.
    m_db = std::make_unique<AppConfigDatabase>(QStringLiteral("files-")
                                               + QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void TstProjectFileDao::cleanup()
{
    m_db.reset();
}

// Stores a record without an edit time. A record stored as not opened has no opening time either.
ProjectFile TstProjectFileDao::store(const QString &path, bool opened, bool recent)
{
    // List orders depend on clock times in milliseconds. The pause puts each record's times after
    // those of the one before; with a tie the expected order would not be fixed.
    QThread::msleep(2);
    ProjectFile f(path);
    f.setOpened(opened);
    f.setRecent(recent);
    if (opened)
        f.setLastOpened(QDateTime::currentDateTime());
    // addOrUpdate() changes its argument: f leaves with the stored id, so callers can use the
    // returned copy as the expected value.
    m_db->projectFileDao.addOrUpdate(f);
    return f;
}

// Keeps the order of the list, so a comparison checks the sorting as well as which files are
// there.
QStringList TstProjectFileDao::paths(const QList<ProjectFile> &files) const
{
    QStringList out;
    for (const ProjectFile &f : files)
        out << f.fullPath();
    return out;
}

void TstProjectFileDao::recordFromPath()
{
    const ProjectFile f(QStringLiteral("/p/notes/Day #1.md"));
    QCOMPARE(f.name(), QStringLiteral("Day #1.md"));
    // An id of -1 stands for a record not yet stored; addOrUpdate() replaces it with a positive
    // one.
    QCOMPARE(f.id(), -1);
    QVERIFY(f.isValid());
    QVERIFY(!f.lastOpened().isValid());
    QVERIFY(!f.lastEdited().isValid());
    QVERIFY(f.selectedHeadingPathJson().isEmpty());
    QCOMPARE(f.cursorPosition() + f.selectionStart() + f.selectionEnd() + f.scrollContentY(), 0);
    QVERIFY(f.creationTime().isValid());
    QVERIFY(!ProjectFile(QStringLiteral("")).isValid());
}

// A time that was never set is NULL in the table but comes back as the moment of reading. Code
// that has to tell "never" apart must therefore ask the table, not a loaded record.
void TstProjectFileDao::neverTimesReadBackAsTimeOfReading()
{
    ProjectFile f(QStringLiteral("/p/a.md"));
    m_db->projectFileDao.addOrUpdate(f);
    QVERIFY(f.id() > 0);
    // Taken after the write and before the read, so a time at or after it can only have arisen
    // while reading.
    const QDateTime before = QDateTime::currentDateTime();
    const ProjectFile r = m_db->projectFileDao.findByFullPath(QStringLiteral("/p/a.md"));
    QVERIFY(r.lastOpened() >= before);
    QVERIFY(r.lastEdited() >= before);
    // Asks the table directly, past the DAO: one row whose two columns are both 1 means the read
    // did not write its substitute times back.
    QCOMPARE(DbTestUtils::queryRows(m_db->connection().databaseName(),
                                    QStringLiteral("SELECT last_opened IS NULL, last_edited IS NULL FROM project_files")),
             QStringList{QStringLiteral("1|1")});
}

void TstProjectFileDao::everyFieldSurvivesStoring()
{
    ProjectFile f(QStringLiteral("/p/full.md"));
    f.setOpened(true);
    f.setRecent(true);
    f.setEditing(true);
    // The four numbers differ from each other, so two columns swapped in the DAO would show up.
    f.setCursorPosition(11);
    f.setSelectionStart(5);
    f.setSelectionEnd(9);
    f.setScrollContentY(300);
    f.setSelectedHeadingPathJson(QStringLiteral("[\"A\",\"B\"]"));
    f.setExpandedHeadingPathsJson(QStringLiteral("[[\"A\"]]"));
    // Both times must be set, or reading would fill in the current time and the comparison would
    // fail. Lying 60 and 30 seconds back, they also can't be mistaken for a time of reading.
    f.setLastOpened(QDateTime::currentDateTime().addSecs(-60));
    f.setLastEdited(QDateTime::currentDateTime().addSecs(-30));
    m_db->projectFileDao.addOrUpdate(f);
    const ProjectFile r = m_db->projectFileDao.findByFullPath(f.fullPath());
    // The JSON form leaves out the id, so it needs a check of its own; the next comparison covers
    // the other fields.
    QCOMPARE(r.id(), f.id());
    QCOMPARE(r.toJsonObject(), f.toJsonObject());
}

void TstProjectFileDao::addOrUpdateKeepsIdAndCreationTime()
{
    const ProjectFile first = store(QStringLiteral("/p/a.md"), false, false);
    // Makes the second record's own creation time differ from the first's, so that equality below
    // shows the stored time was taken over, and leaves room for a strictly later modification
    // time.
    QThread::msleep(5);
    ProjectFile again(QStringLiteral("/p/a.md"));
    again.setCursorPosition(42);
    m_db->projectFileDao.addOrUpdate(again);
    // The new record started with id -1 and matched the stored row by path alone; the update then
    // wrote that row's id and creation time back into it.
    QCOMPARE(again.id(), first.id());
    QCOMPARE(again.creationTime(), first.creationTime());
    QVERIFY(again.lastModified() > first.lastModified());
    const QList<ProjectFile> all = m_db->projectFileDao.loadList(0);
    QCOMPARE(all.size(), 1);
    QCOMPARE(all.first().cursorPosition(), 42);
    QCOMPARE(all.first().creationTime(), first.creationTime());
}

void TstProjectFileDao::openedListIsEarliestOpenedFirst()
{
    store(QStringLiteral("/p/1.md"), true, true);
    store(QStringLiteral("/p/2.md"), false, true);
    store(QStringLiteral("/p/3.md"), true, true);
    store(QStringLiteral("/p/4.md"), true, false);
    // Opening 1 again moves it to the end.
    QThread::msleep(2);
    ProjectFile one(QStringLiteral("/p/1.md"));
    one.setOpened(true);
    one.setLastOpened(QDateTime::currentDateTime());
    m_db->projectFileDao.addOrUpdate(one);

    // 2.md is missing because it is not open. 1.md was opened first but now has the latest opening
    // time, so it comes last.
    QCOMPARE(paths(m_db->projectFileDao.loadListOfOpened(0)),
             (QStringList{"/p/3.md", "/p/4.md", "/p/1.md"}));
    // A limit of 2 keeps the two opened earliest, while 0 means no limit.
    QCOMPARE(paths(m_db->projectFileDao.loadListOfOpened(2)), (QStringList{"/p/3.md", "/p/4.md"}));
    // The limit changes the order here: with 2, the two written last come newest first, while with
    // 0 all rows come in the order in which they were first stored.
    QCOMPARE(paths(m_db->projectFileDao.loadList(2)), (QStringList{"/p/1.md", "/p/4.md"}));
    QCOMPARE(paths(m_db->projectFileDao.loadList(0)), (QStringList{"/p/1.md", "/p/2.md", "/p/3.md", "/p/4.md"}));
}

void TstProjectFileDao::recentListExcludesOpenAndPutsNeverEditedLast()
{
    store(QStringLiteral("/p/never.md"), false, true);
    for (const char *path : {"/p/x.md", "/p/y.md", "/p/z.md", "/p/open.md"}) {
        store(QLatin1String(path), false, true);
        // Making a file the edited one stamps its edit time, and the pause keeps these stamps
        // apart. The last path, open.md, thus gets the newest.
        QThread::msleep(2);
        m_db->projectFileDao.setOnlyOneEditingByFullPath(QLatin1String(path));
    }
    // As the latest edited, open.md would head the recent list; being open takes it out.
    m_db->projectFileDao.setOnlyOneOpenedByFullPath(QStringLiteral("/p/open.md"));

    // never.md has no edit time in the table and sorts last. Had the time of reading been used for
    // sorting, it would come first.
    QCOMPARE(paths(m_db->projectFileDao.loadListOfRecent(0)),
             (QStringList{"/p/z.md", "/p/y.md", "/p/x.md", "/p/never.md"}));
    QCOMPARE(paths(m_db->projectFileDao.loadListOfRecent(2)), (QStringList{"/p/z.md", "/p/y.md"}));
}

void TstProjectFileDao::clearRecentSparesOpenDocuments()
{
    store(QStringLiteral("/p/open.md"), true, true);
    store(QStringLiteral("/p/closed.md"), false, true);
    m_db->projectFileDao.clearRecent();
    QVERIFY(m_db->projectFileDao.findByFullPath(QStringLiteral("/p/open.md")).recent());
    QVERIFY(!m_db->projectFileDao.findByFullPath(QStringLiteral("/p/closed.md")).recent());
    // Empty although open.md keeps its recent flag, because this list leaves out open files. The
    // count below shows that clearing removes the flag and not the row.
    QVERIFY(m_db->projectFileDao.loadListOfRecent(0).isEmpty());
    QCOMPARE(m_db->projectFileDao.loadList(0).size(), 2);
}

void TstProjectFileDao::onlyOneOpenedAndEditing()
{
    store(QStringLiteral("/p/a.md"), true, false);
    store(QStringLiteral("/p/b.md"), true, false);
    store(QStringLiteral("/p/c.md"), false, false);
    // Gives a.md the editing flag, so the later call for c.md has one to take away.
    m_db->projectFileDao.setOnlyOneEditingByFullPath(QStringLiteral("/p/a.md"));
    const QDateTime before = QDateTime::currentDateTime();
    m_db->projectFileDao.setOnlyOneEditingByFullPath(QStringLiteral("/p/c.md"));
    m_db->projectFileDao.setOnlyOneOpenedByFullPath(QStringLiteral("/p/c.md"));

    const ProjectFile c = m_db->projectFileDao.findByFullPath(QStringLiteral("/p/c.md"));
    // c.md was stored neither opened nor recent, so both flags come from the two calls above.
    QVERIFY(c.opened());
    QVERIFY(c.recent());
    QVERIFY(c.editing());
    QVERIFY(c.lastEdited() >= before);
    for (const char *other : {"/p/a.md", "/p/b.md"}) {
        const ProjectFile f = m_db->projectFileDao.findByFullPath(QLatin1String(other));
        QVERIFY2(!f.opened(), other);
        QVERIFY2(!f.editing(), other);
    }
}

void TstProjectFileDao::onlyOneOfUnknownPathChangesNothing()
{
    store(QStringLiteral("/p/a.md"), true, false);
    m_db->projectFileDao.setOnlyOneEditingByFullPath(QStringLiteral("/p/a.md"));
    // a.md has both an opening and an edit time by now. With either missing, two reads would give
    // two different times of reading and the comparison below would fail without any change.
    const QJsonObject before = m_db->projectFileDao.findByFullPath(QStringLiteral("/p/a.md")).toJsonObject();
    m_db->projectFileDao.setOnlyOneEditingByFullPath(QStringLiteral("/p/missing.md"));
    m_db->projectFileDao.setOnlyOneOpenedByFullPath(QStringLiteral("/p/missing.md"));
    // A path without a row must neither clear the flags of other files nor, as the count below
    // shows, add a row.
    QCOMPARE(m_db->projectFileDao.findByFullPath(QStringLiteral("/p/a.md")).toJsonObject(), before);
    QCOMPARE(m_db->projectFileDao.loadList(0).size(), 1);
}

void TstProjectFileDao::findByParentFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("expected");

    // Files in nested folders count as inside. /p/axb/4.md must stay out, though it would match if
    // the underscore stood for any character, as it does in SQL LIKE.
    const QStringList a_b{"/p/a_b/1.md", "/p/a_b/deep/2.md"};
    QTest::newRow("folder") << "/p/a_b" << a_b;
    QTest::newRow("folder with trailing slash") << "/p/a_b/" << a_b;
    QTest::newRow("underscore is literal") << "/p/a_" << QStringList();
    // Read as a wildcard, the percent sign would also bring in /p/500/5.md.
    QTest::newRow("percent is literal") << "/p/50%" << QStringList{"/p/50%/3.md"};
    QTest::newRow("percent does not match others") << "/p/5%" << QStringList();
    // SQLite's LIKE ignores ASCII case by default, which would add the files of /p/a_b here.
    QTest::newRow("case-sensitive") << "/p/A_B" << QStringList{"/p/A_B/6.md"};
    // /p/documents/8.md and /p/doc.md both begin with /p/doc, so the match has to include the
    // separator after the folder.
    QTest::newRow("sibling with the same beginning is not inside") << "/p/doc" << QStringList{"/p/doc/7.md"};
    QTest::newRow("nested folder") << "/p/a_b/deep" << QStringList{"/p/a_b/deep/2.md"};
    QTest::newRow("unknown folder") << "/q" << QStringList();
}

void TstProjectFileDao::findByParentFolder()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, expected);
    // /p/a_b is stored as a file path as well: an entry equal to the folder asked for is not
    // inside it.
    for (const char *path : {"/p/a_b/1.md", "/p/axb/4.md", "/p/a_b", "/p/50%/3.md", "/p/500/5.md", "/p/A_B/6.md",
                             "/p/a_b/deep/2.md", "/p/doc/7.md", "/p/documents/8.md", "/p/doc.md"})
        store(QLatin1String(path), false, false);
    QCOMPARE(paths(m_db->projectFileDao.findByParentFolder(folder)), expected);
}

void TstProjectFileDao::olderTableIsRebuiltKeepingRows()
{
    m_db.reset();
    const QString name = QStringLiteral("files-v4-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString file = PathUtils::appConfigDbPath(name);
    // The script has to fill the file before AppConfigDatabase opens it, since opening is what
    // rebuilds the table.
    QCOMPARE(DbTestUtils::loadSqlFile(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/appconfig_project_files_v4.sql"), file),
             QString());
    m_db = std::make_unique<AppConfigDatabase>(name);
    QCOMPARE(m_db->schemaVersionDao.getVersionNum(ProjectFileDao::SCHEMA_NAME), 5);
    const QList<ProjectFile> rows = m_db->projectFileDao.loadList(0);
    QCOMPARE(paths(rows), (QStringList{"/p/a.md", "/p/sub/b.md"}));
    // The ids must survive the rebuild as they were, not be handed out anew.
    QCOMPARE(rows.at(0).id(), 1);
    QCOMPARE(rows.at(1).id(), 2);
    const ProjectFile a = rows.at(0);
    QVERIFY(a.opened());
    QVERIFY(a.editing());
    QCOMPARE(a.cursorPosition(), 120);
    QCOMPARE(a.selectionStart(), 100);
    QCOMPARE(a.selectionEnd(), 130);
    QCOMPARE(a.scrollContentY(), 480);
    QCOMPARE(a.lastOpened(), QDateTime(QDate(2025, 5, 1), QTime(10, 0)));
    QCOMPARE(a.lastEdited(), QDateTime(QDate(2025, 5, 1), QTime(11, 0)));
    QVERIFY(a.selectedHeadingPathJson().isEmpty());
    QCOMPARE(rows.at(1).cursorPosition(), 7);
    QVERIFY(!rows.at(1).opened());
    // SQLite drops a table's indexes together with the table, so the schema has to hold an object
    // of this name again after the rebuild.
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT name FROM sqlite_master "
                                                         "WHERE name = 'unique_key_project_files'")).size(),
             1);
}

void TstProjectFileDao::jsonForm()
{
    ProjectFile f(QStringLiteral("/p/j.md"));
    // A real id shows that it is left out of the JSON in every case, not just while it is -1.
    f.setId(4);
    f.setCursorPosition(3);
    f.setLastOpened(QDateTime::fromMSecsSinceEpoch(1700000000123));
    const QJsonObject json = f.toJsonObject();
    QVERIFY(!json.contains(QStringLiteral("id")));
    QCOMPARE(json.size(), 15);
    // Times are written as milliseconds since the epoch. A JSON number is a double, which holds
    // integers exactly up to 2^53, so the trailing 123 is not lost.
    QCOMPARE(qint64(json.value(QStringLiteral("last_opened")).toDouble()), Q_INT64_C(1700000000123));
    QCOMPARE(json.value(QStringLiteral("cursor_position")).toInt(), 3);
    QVERIFY(json.value(QStringLiteral("editing")).isBool());
    QVERIFY(json.value(QStringLiteral("creation_time")).isDouble());

    // Wrong types fall back; a decimal text of milliseconds is a time.
    const ProjectFile r = ProjectFile::fromJsonObject(QJsonDocument::fromJson(
        R"({"full_path":"/p/k.md","cursor_position":"x","opened":1,"name":5,"last_edited":"1700000000999"})")
                                                          .object());
    QCOMPARE(r.id(), -1);
    QCOMPARE(r.fullPath(), QStringLiteral("/p/k.md"));
    QCOMPARE(r.cursorPosition(), 0);
    QVERIFY(!r.opened());
    // A name of the wrong type stays empty; it is not worked out from the path, which would give
    // k.md.
    QCOMPARE(r.name(), QString());
    QCOMPARE(r.lastEdited().toMSecsSinceEpoch(), Q_INT64_C(1700000000999));
    // A missing time stays invalid here, unlike one read from the table.
    QVERIFY(!r.lastOpened().isValid());
}

void TstProjectFileDao::jsonRoundTripKeepsNeverTimes()
{
    // Uses the copy in memory on purpose: the same record read from the table would have an edit
    // time, and the last check could not hold.
    ProjectFile f = store(QStringLiteral("/p/r.md"), true, true);
    f.setSelectionEnd(8);
    f.setExpandedHeadingPathsJson(QStringLiteral("[]"));
    // Going through bytes also tests that the numbers survive being written as text and parsed
    // again.
    const QByteArray bytes = QJsonDocument(f.toJsonObject()).toJson();
    const ProjectFile r = ProjectFile::fromJsonObject(QJsonDocument::fromJson(bytes).object());
    QCOMPARE(r.id(), -1);
    QCOMPARE(r.toJsonObject(), f.toJsonObject());
    QCOMPARE(r.lastOpened(), f.lastOpened());
    QCOMPARE(r.creationTime(), f.creationTime());
    QVERIFY(!r.lastEdited().isValid());
}

// The class with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be
// included here at the end.
QUILLORY_TEST_MAIN_CORE(TstProjectFileDao)
#include "tst_projectfiledao.moc"
