/*
 * Exercises the storage of file_metadata rows against a real project database: the form in which
 * paths are stored, lookups, folder queries, removal, carrying rows to a new name, and the upgrade
 * of older tables. init() gives every test its own temporary project folder with a database in it,
 * and cleanup() lets go of that database. Tests write paths with "@P" for the project folder;
 * abs() expands it, store() writes a row through the DAO, and paths() flattens a result for
 * comparison. Tests that change the file behind the DAO's back first drop m_db, edit through
 * DbTestUtils, then open the project again, because table creation and upgrades happen on opening.
 */
#include "DbTestUtils.h"
#include "support/TestEnvironment.h"

#include "core/db/FileMetadata.h"
#include "core/db/FileMetadataDao.h"
#include "core/db/ProjectConfigDatabase.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. init() and cleanup() run around each such row, so
// rows stored for one case are gone in the next.
class TstFileMetadataDao : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storedForm_data();
    void storedForm();
    void recordFromPathIsAbsolute();
    void everyFieldSurvivesStoring();
    void addOrUpdateByIdentity();
    void findByFullPathTakesBothForms();
    void findByFullPaths();
    void folderQueries_data();
    void folderQueries();
    void removers();
    void carryRows_data();
    void carryRows();
    void loadListOfMissingTableIsNull();
    void olderTableIsRebuiltWithRelativePaths();
    void currentTableIsLeftAlone();
    void rowsOfVersion14TakeTheirItemsBirthTimes();
    void newRowRecordsItsItemsBirthTime();

private:
    // The project folder stands for "@P" in table rows.
    QString abs(const QString &path) const
    {
        // replace() edits in place, hence the copy. Text without "@P" passes through unchanged, so
        // "/elsewhere/x.md" and "notes/c.md" can go through abs() as well.
        QString p = path;
        return p.replace(QStringLiteral("@P"), m_project);
    }
    // Returns the record as addOrUpdate() left it, with the new id and the stored path filled in,
    // not as it was built from the path.
    FileMetadata store(const QString &path, qint64 position = 0)
    {
        FileMetadata m(abs(path));
        m.setPositionId(position);
        m_db->fileMetadataDao.addOrUpdate(m);
        return m;
    }
    // A null list comes out the same as an empty one, so a test that must tell a missing table
    // from an empty one has to check the pointer itself.
    static QStringList paths(const FileMetadata::ListPtr &list)
    {
        QStringList out;
        if (list)
            for (const auto &m : *list)
                out << m->fullPath();
        return out;
    }
    // Depends on m_project alone, so it still works after m_db has been dropped.
    QString dbFile() const { return ProjectConfigDatabase::getDatabaseFile(m_project); }

    QString m_project;
    std::shared_ptr<ProjectConfigDatabase> m_db;
};

void TstFileMetadataDao::init()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_db = ProjectConfigDatabase::create(m_project);
}

void TstFileMetadataDao::cleanup()
{
    m_db.reset();
}

// "path" is what the caller hands in; the other three columns are what must be stored. An expected
// value that keeps "@P" means the absolute path is kept.
void TstFileMetadataDao::storedForm_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fullPath");
    QTest::addColumn<QString>("dirPath");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("document in a folder") << "@P/notes/a.md" << "notes/a.md" << "notes" << "a.md";
    // An item directly in the project folder has "." as its folder, the same text that the project
    // folder itself converts to, so both sides of a folder query agree.
    QTest::newRow("document at the root") << "@P/a.md" << "a.md" << "." << "a.md";
    QTest::newRow("folder at the root") << "@P/notes" << "notes" << "." << "notes";
    QTest::newRow("deep document") << "@P/notes/sub/b.md" << "notes/sub/b.md" << "notes/sub" << "b.md";
    QTest::newRow("outside the project") << "/elsewhere/x.md" << "/elsewhere/x.md" << "/elsewhere" << "x.md";
    // Guards against comparing paths as bare text: with a project /tmp/p, the path
    // /tmp/p-other/y.md starts with the same characters but lies outside, so it must stay
    // absolute.
    QTest::newRow("sibling folder with the project's name as prefix")
        << "@P-other/y.md" << "@P-other/y.md" << "@P-other" << "y.md";
    // Relative to the project this would be "..x.md", which begins like a path leading out of it.
    // The full path therefore stays absolute, while the folder is still stored as ".".
    QTest::newRow("name beginning with two dots") << "@P/..x.md" << "@P/..x.md" << "." << "..x.md";
    QTest::newRow("already relative") << "notes/c.md" << "notes/c.md" << "notes" << "c.md";
    QTest::newRow("dot segments are cleaned") << "@P/notes/../d.md" << "d.md" << "." << "d.md";
}

void TstFileMetadataDao::storedForm()
{
    QFETCH(QString, path);
    QFETCH(QString, fullPath);
    QFETCH(QString, dirPath);
    QFETCH(QString, fileName);

    FileMetadata m = store(path);
    // A new record starts with id -1 and a refused insert leaves 0, so a positive id shows that a
    // row was written.
    QVERIFY(m.id() > 0);
    // The caller's record holds the stored form afterwards ...
    QCOMPARE(m.fullPath(), abs(fullPath));
    QCOMPARE(m.dirPath(), abs(dirPath));
    QCOMPARE(m.fileName(), fileName);
    // ... and so does the row.
    QCOMPARE(DbTestUtils::queryRows(dbFile(), QStringLiteral("SELECT full_path, dir_path, file_name FROM file_metadata "
                                                             "WHERE id = %1").arg(m.id())),
             QStringList{abs(fullPath) + QLatin1Char('|') + abs(dirPath) + QLatin1Char('|') + fileName});
    // Storing the stored form again changes nothing.
    QCOMPARE(m_db->fileMetadataDao.ensureRelativePath(m.fullPath()), m.fullPath());
    // The project folder has no name relative to itself; "." is the value that rows at the root
    // carry in dir_path.
    QCOMPARE(m_db->fileMetadataDao.ensureRelativePath(m_project), QStringLiteral("."));
}

// The constructor knows nothing of a project: it only splits the path it is given. The relative
// form appears when the DAO stores the record.
void TstFileMetadataDao::recordFromPathIsAbsolute()
{
    const FileMetadata m(abs(QStringLiteral("@P/notes/a.md")));
    QCOMPARE(m.id(), -1);
    QCOMPARE(m.dirPath(), abs(QStringLiteral("@P/notes")));
    QCOMPARE(m.fileName(), QStringLiteral("a.md"));
    QCOMPARE(m.positionId(), qint64(0));
    QVERIFY(!m.isDraft() && !m.isUnlisted());
    QVERIFY(m.authorName().isNull());
    // Not met yet: storing the record records when the project met its item.
    QVERIFY(!m.creationTime().isValid());

    // setFullPath() must derive folder and name anew each time; the "x" given at construction may
    // leave no trace. A path without a slash gets "." as its folder.
    FileMetadata r(QStringLiteral("x"));
    r.setFullPath(QStringLiteral("a.md"));
    QCOMPARE(r.dirPath(), QStringLiteral("."));
    r.setFullPath(QStringLiteral("notes/sub/b.md"));
    QCOMPARE(r.dirPath(), QStringLiteral("notes/sub"));
    QCOMPARE(r.fileName(), QStringLiteral("b.md"));
}

void TstFileMetadataDao::everyFieldSurvivesStoring()
{
    FileMetadata m(abs(QStringLiteral("@P/notes/a.md")));
    // Larger than any 32-bit integer can hold, so a cut anywhere between the setter, the column
    // and the getter would show.
    m.setPositionId(Q_INT64_C(5000000000));
    m.setIsDraft(true);
    m.setIsUnlisted(true);
    m.setAuthorName(QStringLiteral("Ann"));
    m.setAuthorAvatar(QStringLiteral("img/ann.png"));
    m.setCoverImageUrl(QStringLiteral("img/cover.png"));
    m.setCoverImageDesc(QStringLiteral("A cover"));
    m.setContentTemplate(QStringLiteral("content.html"));
    m.setDirectoryTemplate(QStringLiteral("directory.html"));
    m.setPreviewStyle(QStringLiteral("github"));
    m.setMindMapTheme(QStringLiteral("dark"));
    m.setMindMapLayout(QStringLiteral("tree"));
    m.setMindMapMainTopic(QStringLiteral("Topic"));
    // Storing also fills in the id and both times of m, which the comparisons below rely on.
    m_db->fileMetadataDao.addOrUpdate(m);

    const FileMetadata::Ptr r = m_db->fileMetadataDao.findById(m.id());
    QVERIFY(r);
    QCOMPARE(r->fullPath(), QStringLiteral("notes/a.md"));
    QCOMPARE(r->positionId(), Q_INT64_C(5000000000));
    QVERIFY(r->isDraft());
    QVERIFY(r->isUnlisted());
    QCOMPARE(r->authorName(), m.authorName());
    QCOMPARE(r->authorAvatar(), m.authorAvatar());
    QCOMPARE(r->coverImageUrl(), m.coverImageUrl());
    QCOMPARE(r->coverImageDesc(), m.coverImageDesc());
    QCOMPARE(r->contentTemplate(), m.contentTemplate());
    QCOMPARE(r->directoryTemplate(), m.directoryTemplate());
    QCOMPARE(r->previewStyle(), m.previewStyle());
    QCOMPARE(r->mindMapTheme(), m.mindMapTheme());
    QCOMPARE(r->mindMapLayout(), m.mindMapLayout());
    QCOMPARE(r->mindMapMainTopic(), m.mindMapMainTopic());
    // m holds the times that storing gave it, so equality requires the columns to keep the full
    // precision of the record.
    QCOMPARE(r->creationTime(), m.creationTime());
    QCOMPARE(r->lastModified(), m.lastModified());

    // Unset texts are stored as NULL and read back as null.
    const FileMetadata plain = store(QStringLiteral("@P/b.md"));
    QVERIFY(m_db->fileMetadataDao.findById(plain.id())->authorName().isNull());
}

// The id alone decides between update and insert. The path is not used to find an existing row,
// which is why a second new record for a stored path fails instead of updating it.
void TstFileMetadataDao::addOrUpdateByIdentity()
{
    const FileMetadata first = store(QStringLiteral("@P/a.md"));
    QVERIFY(first.id() > 0);

    // Lets the clock move on, so that the second write gets a later modification time; within the
    // same millisecond the strict comparison at the end of this block would fail.
    QThread::msleep(5);
    FileMetadata changed = *m_db->fileMetadataDao.findById(first.id());
    changed.setIsDraft(true);
    // An update must ignore this: the creation time belongs to the first write, and the row is
    // expected to keep it.
    changed.setCreationTime(QDateTime::currentDateTime().addDays(3));
    m_db->fileMetadataDao.addOrUpdate(changed);
    QCOMPARE(changed.id(), first.id());
    const FileMetadata::Ptr stored = m_db->fileMetadataDao.findById(first.id());
    QVERIFY(stored->isDraft());
    QCOMPARE(stored->creationTime(), first.creationTime());
    QVERIFY(stored->lastModified() > first.lastModified());

    // An id that has no row gives a new row with a new id.
    FileMetadata stray(abs(QStringLiteral("@P/b.md")));
    stray.setId(4711);
    m_db->fileMetadataDao.addOrUpdate(stray);
    QVERIFY(stray.id() > 0);
    QVERIFY(stray.id() != 4711);
    QVERIFY(!m_db->fileMetadataDao.findById(4711));

    // A second new record for a stored path breaks the unique index: no row,
    // id 0, and the write says it failed.
    FileMetadata twin(abs(QStringLiteral("@P/a.md")));
    // twin has no id yet, so this is an insert, and the stored "a.md" blocks it. The id then
    // becomes 0 rather than staying at -1.
    QVERIFY(!m_db->fileMetadataDao.addOrUpdate(twin));
    QCOMPARE(twin.id(), 0);
    // The two rows are "a.md" and the "b.md" that stray became.
    QCOMPARE(m_db->fileMetadataDao.findAll()->size(), size_t(2));
}

void TstFileMetadataDao::findByFullPathTakesBothForms()
{
    const FileMetadata m = store(QStringLiteral("@P/notes/a.md"));
    const FileMetadata::Ptr byAbsolute = m_db->fileMetadataDao.findByFullPath(abs(QStringLiteral("@P/notes/a.md")));
    const FileMetadata::Ptr byRelative = m_db->fileMetadataDao.findByFullPath(QStringLiteral("notes/a.md"));
    QVERIFY(byAbsolute && byRelative);
    QCOMPARE(byAbsolute->id(), m.id());
    QCOMPARE(byRelative->id(), m.id());
    // Paths are matched with case, whatever the file system below does: "notes/A.md" is not
    // "notes/a.md".
    QVERIFY(!m_db->fileMetadataDao.findByFullPath(abs(QStringLiteral("@P/notes/A.md"))));
    QVERIFY(!m_db->fileMetadataDao.findById(m.id() + 100));
}

void TstFileMetadataDao::findByFullPaths()
{
    store(QStringLiteral("@P/a.md"));
    store(QStringLiteral("@P/notes/b.md"));
    store(QStringLiteral("/elsewhere/x.md"));
    // Asking for nothing gives an empty list, not null, so callers can loop over the result
    // without a check.
    const FileMetadata::ListPtr none = m_db->fileMetadataDao.findByFullPaths({});
    QVERIFY(none);
    QVERIFY(none->empty());
    // One request may mix absolute, relative and outside paths. A path without a row is left out
    // of the result and leaves no gap or null entry.
    QStringList found = paths(m_db->fileMetadataDao.findByFullPaths(
        {abs(QStringLiteral("@P/notes/b.md")), QStringLiteral("a.md"), abs(QStringLiteral("@P/missing.md")),
         QStringLiteral("/elsewhere/x.md")}));
    // This test makes no claim about the order of the result, so both sides are compared sorted.
    found.sort();
    QCOMPARE(found, (QStringList{QStringLiteral("/elsewhere/x.md"), QStringLiteral("a.md"),
                                 QStringLiteral("notes/b.md")}));
}

void TstFileMetadataDao::folderQueries_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QStringList>("descendants");
    // Fixture rows (see folderQueries), listed in ascending position order.
    QTest::newRow("folder") << "@P/notes" << QStringList{"notes/b.md", "notes/a.md"}
                            << QStringList{"notes/sub/c.md", "notes/b.md", "notes/a.md"};
    // The slash must be dropped before comparing, since dir_path is stored as "notes" without one.
    QTest::newRow("trailing slash") << "@P/notes/" << QStringList{"notes/b.md", "notes/a.md"}
                                    << QStringList{"notes/sub/c.md", "notes/b.md", "notes/a.md"};
    QTest::newRow("relative form") << "notes" << QStringList{"notes/b.md", "notes/a.md"}
                                   << QStringList{"notes/sub/c.md", "notes/b.md", "notes/a.md"};
    QTest::newRow("sub-folder") << "@P/notes/sub" << QStringList{"notes/sub/c.md"} << QStringList{"notes/sub/c.md"};
    // The fixture has both "notes" and "Notes". SQLite's LIKE ignores the case of ASCII letters by
    // default, so a plain LIKE on the folder would mix the two.
    QTest::newRow("case differs") << "@P/Notes" << QStringList{"Notes/e.md"} << QStringList{"Notes/e.md"};
    // In a LIKE pattern "_" matches any one character, so an unescaped "a_b" would also bring in
    // "axb/g.md".
    QTest::newRow("underscore is no wildcard") << "@P/a_b" << QStringList{"a_b/f.md"} << QStringList{"a_b/f.md"};
    // Likewise "%" matches any run of characters, and an unescaped "50%" would also find
    // "50x/i.md".
    QTest::newRow("percent is no wildcard") << "@P/50%" << QStringList{"50%/h.md"} << QStringList{"50%/h.md"};
    QTest::newRow("outside folder") << "/elsewhere" << QStringList{"/elsewhere/x.md"}
                                    << QStringList{"/elsewhere/deep/z.md", "/elsewhere/x.md"};
    // The children are the rows whose folder is ".", among them the folder row "notes" itself. The
    // descendants are all the fixture's rows except the two under /elsewhere, although those are
    // in the same table.
    QTest::newRow("project folder") << "@P" << QStringList{"notes", "top.md"}
                                    << QStringList{"notes/sub/c.md", "notes2/d.md", "Notes/e.md", "a_b/f.md",
                                                   "axb/g.md", "50%/h.md", "50x/i.md", "notes", "notes/b.md",
                                                   "notes/a.md", "top.md"};
}

void TstFileMetadataDao::folderQueries()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, children);
    QFETCH(QStringList, descendants);
    // Position 0 rows come first; the rest ascending.
    const QList<QPair<QString, int>> rows = {
        {"@P/notes/a.md", 20},  {"@P/notes/b.md", 10},      {"@P/notes/sub/c.md", 0}, {"@P/notes2/d.md", 0},
        {"@P/Notes/e.md", 0},   {"@P/a_b/f.md", 0},         {"@P/axb/g.md", 0},       {"@P/50%/h.md", 0},
        {"@P/50x/i.md", 0},     {"/elsewhere/x.md", 40},    {"/elsewhere/deep/z.md", 0},
        {"@P/notes", 5},        {"@P/top.md", 30},
    };
    // The rows go in out of position order (a.md at 20 before b.md at 10), so a query that merely
    // returned table order would fail.
    for (const auto &row : rows)
        store(row.first, row.second);

    // Compared in exact order, which is sound here because no folder queried has two direct
    // children with the same position.
    QCOMPARE(paths(m_db->fileMetadataDao.findChildrenByDirPath(abs(folder))), children);
    QStringList found = paths(m_db->fileMetadataDao.findDescendantsByDirPath(abs(folder)));
    // Rows of equal position come in no fixed order: compare the groups.
    QStringList zeroFound, zeroExpected;
    // Splits off the rows at position 0. The paths found are in stored form, which
    // findByFullPath() accepts as they are.
    for (const QString &p : found)
        if (m_db->fileMetadataDao.findByFullPath(p)->positionId() == 0)
            zeroFound << p;
    for (const QString &p : descendants)
        if (m_db->fileMetadataDao.findByFullPath(p)->positionId() == 0)
            zeroExpected << p;
    zeroFound.sort();
    zeroExpected.sort();
    QCOMPARE(zeroFound, zeroExpected);
    // Skipping as many entries as there are zero rows is only right if those come first; a zero
    // row further back would shift the tail and fail here. For "@P/notes" one row is skipped,
    // leaving b.md (10) and then a.md (20).
    QCOMPARE(found.mid(zeroFound.size()), descendants.mid(zeroExpected.size()));
}

void TstFileMetadataDao::removers()
{
    const FileMetadata folder = store(QStringLiteral("@P/notes"));
    const FileMetadata a = store(QStringLiteral("@P/notes/a.md"));
    store(QStringLiteral("@P/notes/b.md"));
    const FileMetadata deep = store(QStringLiteral("@P/notes/sub/c.md"));
    const FileMetadata top = store(QStringLiteral("@P/top.md"));

    // Takes the direct children only. The row of the folder itself has "." as its folder and c.md
    // has "notes/sub", so both stay.
    m_db->fileMetadataDao.removeByDirPath(abs(QStringLiteral("@P/notes")));
    QStringList left = paths(m_db->fileMetadataDao.findAll());
    QCOMPARE(left, (QStringList{QStringLiteral("notes"), QStringLiteral("notes/sub/c.md"), QStringLiteral("top.md")}));

    m_db->fileMetadataDao.removeByFullPath(abs(QStringLiteral("@P/notes/sub/c.md")));
    m_db->fileMetadataDao.removeById(top.id());
    QCOMPARE(paths(m_db->fileMetadataDao.findAll()), QStringList{QStringLiteral("notes")});
    Q_UNUSED(a);
    Q_UNUSED(deep);

    // The first write inserts the row; the second finds it by the id now in draft and updates it
    // with the mark.
    FileMetadata draft = store(QStringLiteral("@P/draft.md"));
    draft.setIsDraft(true);
    m_db->fileMetadataDao.addOrUpdate(draft);
    QCOMPARE(paths(m_db->fileMetadataDao.findDraft()), QStringList{QStringLiteral("draft.md")});

    m_db->fileMetadataDao.removeAll();
    QVERIFY(m_db->fileMetadataDao.findAll()->empty());
    QCOMPARE(folder.fullPath(), QStringLiteral("notes"));
}

void TstFileMetadataDao::carryRows_data()
{
    // Rows as "path:position" (a "*" after the position marks a draft), in
    // the stored form; the carried rows keep their position and mark.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("expected");
    // The row already at "b.md" (position 9) has to give way, or the unique index on the path
    // would refuse the carried one.
    QTest::newRow("a document onto a gone item's row")
        << QStringList{"a.md:3*", "b.md:9", "c.md:1"} << "a.md"
        << "b.md" << QStringList{"b.md:3*", "c.md:1"};
    // "Notes2" and "Notes extra" both begin with "Notes" but are not inside it. "Notes2/z.md" goes
    // although nothing arrives in its place, and "Notes extra/z.md" is not touched.
    QTest::newRow("a folder with rows at two depths, gone rows at the new name")
        << QStringList{"Notes:1", "Notes/x.md:2*", "Notes/deep/y.md:1", "Notes2:5", "Notes2/x.md:7", "Notes2/z.md:4",
                       "Notes extra/z.md:1"}
        << "Notes"
        << "Notes2"
        << QStringList{"Notes extra/z.md:1", "Notes2:1", "Notes2/deep/y.md:1", "Notes2/x.md:2*"};
    // The folder has no row of its own, which must not keep the rows below it from moving.
    QTest::newRow("a folder with rows only below it")
        << QStringList{"Notes/x.md:2*"} << "Notes"
        << "Renamed" << QStringList{"Renamed/x.md:2*"};
    // Rows at the new name are cleared only when there is something to carry; otherwise a
    // document's own mark would be lost for nothing.
    QTest::newRow("nothing to carry: the rows at the new name stay")
        << QStringList{"b.md:9*"} << "a.md"
        << "b.md" << QStringList{"b.md:9*"};
    // Counts as success, not as an error: carryRows() still returns true and leaves the table as
    // it was.
    QTest::newRow("the project folder: nothing moves")
        << QStringList{"a.md:1"} << "."
        << "../elsewhere" << QStringList{"a.md:1"};
}

// An item renamed or moved within the project takes its rows along, and the
// rows of gone items at its new name go.
void TstFileMetadataDao::carryRows()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, expected);
    QHash<QString, QDateTime> born;
    for (const QString &row : rows) {
        const QString path = row.section(QLatin1Char(':'), 0, 0);
        // Splits the notation: "a.md:3*" gives the path "a.md" and the value "3*", which means
        // position 3 and a draft mark.
        const QString value = row.section(QLatin1Char(':'), 1);
        FileMetadata m(QDir(m_project).filePath(path));
        m.setPositionId(QString(value).remove(QLatin1Char('*')).toLongLong());
        m.setIsDraft(value.endsWith(QLatin1Char('*')));
        // Each row gets its own date, one day back for the first, two for the second and so on, so
        // a row that ended up with another's time would be noticed.
        m.setCreationTime(QDateTime::currentDateTime().addDays(-rows.indexOf(row) - 1));
        QVERIFY(m_db->fileMetadataDao.addOrUpdate(m));
        // Read back from the table rather than taken from m, so the later comparison is between
        // two stored values.
        born.insert(path, m_db->fileMetadataDao.findById(m.id())->creationTime());
    }

    // cleanPath() turns "<project>/." into the project folder itself and "<project>/../elsewhere"
    // into a folder beside it.
    QVERIFY(m_db->fileMetadataDao.carryRows(QDir::cleanPath(QDir(m_project).filePath(from)),
                                            QDir::cleanPath(QDir(m_project).filePath(to))));

    QStringList left;
    const FileMetadata::ListPtr all = m_db->fileMetadataDao.findAll();
    for (const FileMetadata::Ptr &m : *all) {
        left << m->fullPath() + QLatin1Char(':') + QString::number(m->positionId())
                + (m->isDraft() ? QStringLiteral("*") : QString());
        // Carrying has to rewrite file_name and dir_path together with full_path; these two checks
        // catch a row whose parts no longer agree.
        QCOMPARE(m->fileName(), QFileInfo(m->fullPath()).fileName());
        QCOMPARE(m->dirPath(), QFileInfo(m->fullPath()).path());
        // A carried row keeps the time its item was first met.
        QString oldPath = m->fullPath();
        // Goes back from the new name to the old: with "Notes" carried to "Notes2", "Notes2/x.md"
        // becomes "Notes/x.md". The added slash keeps a sibling that merely starts with the same
        // letters out of it.
        if (oldPath == to || oldPath.startsWith(to + QLatin1Char('/')))
            oldPath = from + oldPath.mid(to.size());
        // Where nothing was carried, "b.md" maps back to "a.md", which never had a row, so there
        // is no time to compare.
        if (born.contains(oldPath))
            QCOMPARE(m->creationTime(), born.value(oldPath));
    }
    left.sort();
    expected.sort();
    QCOMPARE(left, expected);
}

void TstFileMetadataDao::loadListOfMissingTableIsNull()
{
    store(QStringLiteral("@P/a.md"));
    // Keeps the two writes from falling in the same millisecond, so it is clear which row is the
    // newer.
    QThread::msleep(5);
    store(QStringLiteral("@P/b.md"));
    // A limit of 1 gives the row written last, and a limit of 0 gives all rows.
    QCOMPARE(paths(m_db->fileMetadataDao.loadList(1)), QStringList{QStringLiteral("b.md")});
    QCOMPARE(m_db->fileMetadataDao.loadList(0)->size(), size_t(2));

    m_db.reset();
    DbTestUtils::queryRows(dbFile(), QStringLiteral("DROP TABLE file_metadata"));
    auto db = std::make_shared<ProjectConfigDatabase>(m_project);
    // The version row is current, so opening created the table again, empty.
    QVERIFY(db->fileMetadataDao.loadList(0));
    QVERIFY(db->fileMetadataDao.loadList(0)->empty());
    // This time the table is dropped on the connection that stays open. No opening follows to
    // create it again, so loadList() must return null, which differs from the empty list above.
    QSqlQuery query(db->connection().database());
    QVERIFY(query.exec(QStringLiteral("DROP TABLE file_metadata")));
    QVERIFY(!db->fileMetadataDao.loadList(0));
}

void TstFileMetadataDao::olderTableIsRebuiltWithRelativePaths()
{
    m_db.reset();
    // A second project folder, because init() has already put a database with the current table
    // into m_project.
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("v13"));
    QFile fixture(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/project_file_metadata_v13.sql"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    const QString sqlFile = TestEnvironment::makeTempDir(QStringLiteral("sql")) + QStringLiteral("/v13.sql");
    {
        // The block ends the life of the file object, which flushes and closes it, before the SQL
        // is loaded from that path.
        QFile out(sqlFile);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The old rows hold absolute paths, so the placeholder must become this run's folder for
        // the rebuild to recognise them as inside the project.
        out.write(QString::fromUtf8(fixture.readAll()).replace(QStringLiteral("@PROJECT@"), project).toUtf8());
    }
    const QString file = ProjectConfigDatabase::getDatabaseFile(project);
    // loadSqlFile() answers with an error text; an empty one means the old table was loaded.
    QCOMPARE(DbTestUtils::loadSqlFile(sqlFile, file), QString());

    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    auto db = ProjectConfigDatabase::create(project);
    QCOMPARE(db->schemaVersionDao.getVersionNum(FileMetadataDao::SCHEMA_NAME), FileMetadataDao::SCHEMA_VERSION);

    // Table order kept, paths relative, the later duplicate of notes/a.md left out.
    const FileMetadata::ListPtr rows = db->fileMetadataDao.loadList(0);
    QVERIFY(rows);
    QCOMPARE(paths(rows), (QStringList{QStringLiteral("a.md"), QStringLiteral("notes"), QStringLiteral("/elsewhere/x.md"),
                                       QStringLiteral("notes/a.md")}));
    // The new project folder has none of these documents in it, so the rebuilt rows are dated from
    // the rebuild and not from anything earlier.
    for (const auto &row : *rows)
        QVERIFY(row->creationTime() >= before);

    // The row that survives is the first of the two for this path, so its position, mark and texts
    // must all come from that one.
    const FileMetadata::Ptr a = db->fileMetadataDao.findByFullPath(project + QStringLiteral("/notes/a.md"));
    QVERIFY(a);
    QCOMPARE(a->dirPath(), QStringLiteral("notes"));
    QCOMPARE(a->positionId(), qint64(2));
    QVERIFY(a->isDraft());
    QCOMPARE(a->authorName(), QStringLiteral("Ann"));
    QCOMPARE(a->coverImageDesc(), QStringLiteral("A cover"));
    QCOMPARE(a->contentTemplate(), QStringLiteral("content_template_1.html"));
    QCOMPARE(a->previewStyle(), QStringLiteral("github"));
    QCOMPARE(a->mindMapLayout(), QStringLiteral("tree"));
    // A text that was not set must stay null through the rebuild and not turn into an empty
    // string.
    QVERIFY(a->mindMapMainTopic().isNull());

    const FileMetadata::Ptr folder = db->fileMetadataDao.findByFullPath(project + QStringLiteral("/notes"));
    QCOMPARE(folder->dirPath(), QStringLiteral("."));
    QCOMPARE(folder->directoryTemplate(), QStringLiteral("directory_template_1.html"));
    const FileMetadata::Ptr outside = db->fileMetadataDao.findByFullPath(QStringLiteral("/elsewhere/x.md"));
    QCOMPARE(outside->dirPath(), QStringLiteral("/elsewhere"));
    QVERIFY(outside->isUnlisted());

    // Both unique indexes are there.
    QCOMPARE(DbTestUtils::queryRows(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                                         "AND tbl_name = 'file_metadata' ORDER BY name")),
             (QStringList{QStringLiteral("unique_key_file_metadata__dirpath_filename"),
                          QStringLiteral("unique_key_file_metadata__fullpath")}));
}

// Opening a database whose version is current must not rewrite its rows. Comparing SELECT * before
// and after covers the ids and times along with the rest.
void TstFileMetadataDao::currentTableIsLeftAlone()
{
    const FileMetadata m = store(QStringLiteral("@P/a.md"), 3);
    m_db.reset();
    const QStringList before = DbTestUtils::queryRows(dbFile(), QStringLiteral("SELECT * FROM file_metadata"));
    auto db = ProjectConfigDatabase::create(m_project);
    QCOMPARE(DbTestUtils::queryRows(dbFile(), QStringLiteral("SELECT * FROM file_metadata")), before);
    QCOMPARE(db->fileMetadataDao.findByFullPath(QStringLiteral("a.md"))->id(), m.id());
}

void TstFileMetadataDao::rowsOfVersion14TakeTheirItemsBirthTimes()
{
    // Before version 15 the creation time was when the row was written (a
    // mark set long after the document was made): the folder order of those
    // days came from birth times, and stays as it was.
    const QString path = abs(QStringLiteral("@P/old.md"));
    // The file has to exist on disk, since the upgrade takes the time from it.
    QVERIFY(TestEnvironment::writeFile(path, "old"));
    FileMetadata marked = store(QStringLiteral("@P/old.md"));
    marked.setIsDraft(true);
    m_db->fileMetadataDao.addOrUpdate(marked);
    m_db.reset();
    // A date the file cannot have: if it is still there after opening, the upgrade passed the row
    // by.
    DbTestUtils::queryRows(dbFile(), QStringLiteral("UPDATE file_metadata SET creation_time = '2099-01-01T00:00:00.000'"));
    // Setting the recorded version back to 14 is what makes the next opening run the upgrade; the
    // table itself already has its current shape.
    DbTestUtils::queryRows(dbFile(), QStringLiteral("UPDATE schema_version SET version_num = 14 WHERE schema_name = "
                                                    "'SCHEMA_FILE_METADATA_VERSION'"));
    auto db = ProjectConfigDatabase::create(m_project);
    QCOMPARE(db->schemaVersionDao.getVersionNum(FileMetadataDao::SCHEMA_NAME), FileMetadataDao::SCHEMA_VERSION);
    const FileMetadata::Ptr row = db->fileMetadataDao.findByFullPath(path);
    QVERIFY(row);
    QVERIFY(row->isDraft());
    QCOMPARE(row->creationTime(), FileMetadata::firstMeetingTime(QFileInfo(path)));
    QVERIFY(row->creationTime().date().year() < 2099);
}

void TstFileMetadataDao::newRowRecordsItsItemsBirthTime()
{
    const QString path = abs(QStringLiteral("@P/made.md"));
    QVERIFY(TestEnvironment::writeFile(path, "made"));
    const QDateTime born = FileMetadata::firstMeetingTime(QFileInfo(path));
    // Puts a gap between the file's birth and the write of its row, so a row dated by the moment
    // of writing would not match.
    QThread::msleep(5);
    const FileMetadata stored = store(QStringLiteral("@P/made.md"), 2);
    QCOMPARE(m_db->fileMetadataDao.findById(stored.id())->creationTime(), born);
    // Met again (a folder listed once more): the row stays as it is.
    QVERIFY(m_db->fileMetadataDao.meet({QFileInfo(path)})->empty());
    // A row written afresh would be back at position 0, so the 2 shows that the existing row was
    // kept.
    QCOMPARE(m_db->fileMetadataDao.findById(stored.id())->positionId(), qint64(2));
    // A row carried from elsewhere (a move) keeps the time it carries.
    FileMetadata carried(abs(QStringLiteral("@P/moved.md")));
    // A valid time set before the first write is kept. This differs from an update, where the time
    // in the record is ignored in favour of the stored one.
    carried.setCreationTime(born.addDays(-3));
    m_db->fileMetadataDao.addOrUpdate(carried);
    QCOMPARE(m_db->fileMetadataDao.findByFullPath(QStringLiteral("moved.md"))->creationTime(), born.addDays(-3));
}

// The .moc file included below is needed because the Q_OBJECT class is declared in a .cpp file, so
// its meta-object code has to be compiled along with it.
QUILLORY_TEST_MAIN_CORE(TstFileMetadataDao)
#include "tst_filemetadatadao.moc"
