/*
 * Checks a cache of file records against the project database that fills it. Rows go straight into
 * the table, and the cache shows a change only after one of its reload calls, which differ in
 * reach: everything, one path, a folder's subtree or its direct children. Two indexes have to stay
 * in step, one by absolute path and one by folder. Many checks compare record pointers, since a
 * record that was read again is a new object and one left alone is the same. The paths are only
 * names in rows; no test creates the documents.
 */
#include "support/TestEnvironment.h"

#include "core/db/FileMetadataCache.h"
#include "core/db/ProjectConfigDatabase.h"

#include <QMap>
#include <QtTest>

#include <memory>

class TstFileMetadataCache : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, and before each row of the data-driven one, so no rows or
    // cached records carry over.
    void init();
    void cleanup();

    void newCacheIsEmpty();
    void reloadIndexesByAbsolutePath_data();
    void reloadIndexesByAbsolutePath();
    void reloadFileFollowsTheTable();
    void reloadDirRefreshesTheSubtree();
    void reloadDirOfTheProjectFolder();
    void folderIndex();
    void reloadDirLeavesFoldersOfLikeNames();
    void folderGenerationCountsChanges();
    void reloadChildrenLeavesDeeperRecords();
    void cacheOnItsOwnConnection();

private:
    // The cache is asked by absolute path, whereas a record inside the project gives its path
    // relative to it. Lookups therefore use abs(), and lists are compared with names such as
    // "notes/a.md".
    QString abs(const QString &relative) const { return m_project + QLatin1Char('/') + relative; }
    // Writes to the table alone and leaves the cache as it was, so a test decides when the change
    // becomes visible. The record is returned after the write, for its id and for later updates.
    FileMetadata store(const QString &path, qint64 position = 0)
    {
        FileMetadata m(path);
        m.setPositionId(position);
        m_db->fileMetadataDao.addOrUpdate(m);
        return m;
    }
    // Keeps the order of the list, which some tests check. The list must not be null, and
    // getByDirPath() gives null for a folder it does not know.
    static QStringList paths(const FileMetadata::ListPtr &list)
    {
        QStringList out;
        for (const auto &m : *list)
            out << m->fullPath();
        return out;
    }

    QString m_project;
    std::shared_ptr<ProjectConfigDatabase> m_db;
    std::shared_ptr<FileMetadataCache> m_cache;
};

void TstFileMetadataCache::init()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_db = ProjectConfigDatabase::create(m_project);
    // The cache gets the same database object the tests write through, but as a pointer to const.
    m_cache = std::make_shared<FileMetadataCache>(std::shared_ptr<const ProjectConfigDatabase>(m_db));
}

void TstFileMetadataCache::cleanup()
{
    // The cache goes before the database it was built on.
    m_cache.reset();
    m_db.reset();
}

// A row already in the table is not picked up by building the cache. An unknown folder gives a
// null list, not an empty one.
void TstFileMetadataCache::newCacheIsEmpty()
{
    store(abs("notes/a.md"));
    QCOMPARE(m_cache->projectPath(), m_project);
    QVERIFY(!m_cache->contains(abs("notes/a.md")));
    QVERIFY(!m_cache->getByFilePath(abs("notes/a.md")));
    QVERIFY(!m_cache->getByDirPath(abs("notes")));
}

void TstFileMetadataCache::reloadIndexesByAbsolutePath_data()
{
    // "@P" stands for the project folder, which is not known yet: QTest calls this function before
    // init() makes the folder.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("lookup");
    QTest::addColumn<bool>("found");
    QTest::newRow("absolute lookup of a relative row") << "@P/notes/a.md" << "@P/notes/a.md" << true;
    QTest::newRow("the stored form is no key") << "@P/notes/a.md" << "notes/a.md" << false;
    QTest::newRow("row outside the project") << "/elsewhere/x.md" << "/elsewhere/x.md" << true;
    QTest::newRow("folder row") << "@P/notes" << "@P/notes" << true;
    QTest::newRow("case matters") << "@P/notes/a.md" << "@P/Notes/a.md" << false;
}

void TstFileMetadataCache::reloadIndexesByAbsolutePath()
{
    QFETCH(QString, stored);
    QFETCH(QString, lookup);
    QFETCH(bool, found);
    stored.replace(QStringLiteral("@P"), m_project);
    lookup.replace(QStringLiteral("@P"), m_project);
    // The position 4 differs from the default of store(), so finding it again shows that the row's
    // values were read and not just its path.
    const FileMetadata m = store(stored, 4);
    m_cache->reload();
    QCOMPARE(m_cache->contains(lookup), found);
    const FileMetadata::Ptr record = m_cache->getByFilePath(lookup);
    QCOMPARE(bool(record), found);
    if (found) {
        QCOMPARE(record->id(), m.id());
        QCOMPARE(record->positionId(), qint64(4));
    }
}

void TstFileMetadataCache::reloadFileFollowsTheTable()
{
    const FileMetadata a = store(abs("notes/a.md"), 1);
    m_cache->reload();
    QVERIFY(m_cache->contains(abs("notes/a.md")));

    // A row deleted behind the cache's back stays cached until reloaded.
    m_db->fileMetadataDao.removeById(a.id());
    QVERIFY(m_cache->contains(abs("notes/a.md")));
    // Finding no row, reloadFile() drops the cached record and returns null.
    QVERIFY(!m_cache->reloadFile(abs("notes/a.md")));
    QVERIFY(!m_cache->contains(abs("notes/a.md")));
    // The folder's list is emptied but still there, so it can be followed without a null check.
    QVERIFY(m_cache->getByDirPath(abs("notes"))->empty());

    // A row added is entered, once, in both indexes.
    const FileMetadata b = store(abs("notes/b.md"), 2);
    const FileMetadata::Ptr fresh = m_cache->reloadFile(abs("notes/b.md"));
    QVERIFY(fresh);
    QCOMPARE(fresh->id(), b.id());
    QCOMPARE(m_cache->getByFilePath(abs("notes/b.md")), fresh);
    // A second reload has to replace the record in the folder's list; appending it would list b.md
    // twice.
    m_cache->reloadFile(abs("notes/b.md"));
    QCOMPARE(paths(m_cache->getByDirPath(abs("notes"))), QStringList{"notes/b.md"});
}

void TstFileMetadataCache::reloadDirRefreshesTheSubtree()
{
    store(abs("notes"), 1);
    FileMetadata a = store(abs("notes/a.md"), 3);
    FileMetadata b = store(abs("notes/sub/b.md"), 2);
    store(abs("other.md"), 1);
    store(abs("notes/gone.md"), 9);
    m_cache->reload();
    // Both pointers are kept to tell later which record was read again and which was left alone.
    const FileMetadata::Ptr cachedA = m_cache->getByFilePath(abs("notes/a.md"));
    const FileMetadata::Ptr cachedOther = m_cache->getByFilePath(abs("other.md"));

    a.setIsDraft(true);
    m_db->fileMetadataDao.addOrUpdate(a);
    b.setIsUnlisted(true);
    m_db->fileMetadataDao.addOrUpdate(b);
    // A row removed from the subtree leaves the cache with the reload.
    m_db->fileMetadataDao.removeByFullPath(abs("notes/gone.md"));
    QVERIFY(m_cache->contains(abs("notes/gone.md")));

    const FileMetadata::ListPtr reread = m_cache->reloadDir(abs("notes"));
    // The list comes in order of position, b.md with 2 before a.md with 3, and leaves out the row
    // of the folder itself.
    QCOMPARE(paths(reread), (QStringList{"notes/sub/b.md", "notes/a.md"}));
    QVERIFY(m_cache->getByFilePath(abs("notes/a.md")) != cachedA);
    QVERIFY(m_cache->getByFilePath(abs("notes/a.md"))->isDraft());
    QVERIFY(m_cache->getByFilePath(abs("notes/sub/b.md"))->isUnlisted());
    QVERIFY(!m_cache->contains(abs("notes/gone.md")));
    QCOMPARE(m_cache->getByFilePath(abs("other.md")), cachedOther);
    // The folder's own record stays.
    QVERIFY(m_cache->contains(abs("notes")));
    // The lists of the folder and its sub-folder hold the fresh records only.
    QCOMPARE(paths(m_cache->getByDirPath(abs("notes"))), QStringList{"notes/a.md"});
    QCOMPARE(paths(m_cache->getByDirPath(abs("notes/sub"))), QStringList{"notes/sub/b.md"});
}

void TstFileMetadataCache::reloadDirOfTheProjectFolder()
{
    store(abs("top.md"), 2);
    store(abs("notes/a.md"), 1);
    store(QStringLiteral("/elsewhere/x.md"), 5);
    m_cache->reload();
    // This row lies outside the project, so a reload of the whole project folder must still leave
    // the same object in place.
    const FileMetadata::Ptr outside = m_cache->getByFilePath(QStringLiteral("/elsewhere/x.md"));
    const FileMetadata::ListPtr reread = m_cache->reloadDir(m_project);
    QCOMPARE(paths(reread), (QStringList{"notes/a.md", "top.md"}));
    QVERIFY(m_cache->contains(abs("notes/a.md")));
    QVERIFY(m_cache->contains(abs("top.md")));
    QCOMPARE(m_cache->getByFilePath(QStringLiteral("/elsewhere/x.md")), outside);
}

void TstFileMetadataCache::folderIndex()
{
    store(abs("b.md"), 2);
    store(abs("a.md"), 1);
    store(abs("notes/c.md"), 1);
    m_cache->reload();
    // Items directly in the project folder are listed under the project folder itself.
    QStringList root = paths(m_cache->getByDirPath(m_project));
    // Sorted here because this test is about which records are listed, not about their order.
    root.sort();
    QCOMPARE(root, (QStringList{"a.md", "b.md"}));
    QCOMPARE(paths(m_cache->getByDirPath(abs("notes"))), QStringList{"notes/c.md"});

    // addToCache of a record for a cached path replaces it in both indexes.
    auto replacement = std::make_shared<FileMetadata>(QString());
    replacement->setFullPath(QStringLiteral("notes/c.md"));
    replacement->setPositionId(7);
    m_cache->addToCache(replacement);
    // A null record is ignored, as the checks below find the indexes unchanged by it.
    m_cache->addToCache(FileMetadata::Ptr());
    QCOMPARE(m_cache->getByFilePath(abs("notes/c.md")), replacement);
    QCOMPARE(m_cache->getByDirPath(abs("notes"))->size(), size_t(1));
    QCOMPARE(m_cache->getByDirPath(abs("notes"))->front(), replacement);
}

// In ASCII "-" and "." come just before "/" and "0" just after it. A match on "notes" without the
// slash, or a range one character too wide, would therefore take in a neighbour.
void TstFileMetadataCache::reloadDirLeavesFoldersOfLikeNames()
{
    // Names that sort right before and after "notes/" in path order.
    for (const char *path : {"notes/a.md", "notes/sub/b.md", "notes-old/c.md", "notes.bak/d.md", "notes0/e.md",
                             "notesX.md", "note/f.md"})
        store(abs(QLatin1String(path)), 1);
    m_cache->reload();
    QCOMPARE(m_cache->recordsRead(), qint64(7));
    QMap<QString, FileMetadata::Ptr> before;
    for (const char *path : {"notes-old/c.md", "notes.bak/d.md", "notes0/e.md", "notesX.md", "note/f.md"})
        before.insert(abs(QLatin1String(path)), m_cache->getByFilePath(abs(QLatin1String(path))));
    m_db->fileMetadataDao.removeByFullPath(abs("notes/sub/b.md"));

    QCOMPARE(paths(m_cache->reloadDir(abs("notes"))), QStringList{"notes/a.md"});
    // Seven records came from the full reload and one more from this one: just the row left under
    // "notes/" is read, not the whole table.
    QCOMPARE(m_cache->recordsRead(), qint64(8));
    QVERIFY(!m_cache->contains(abs("notes/sub/b.md")));
    // Once its last record is gone, the sub-folder has no list at all, whereas reloadFile() leaves
    // an empty one behind.
    QVERIFY(!m_cache->getByDirPath(abs("notes/sub")));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(m_cache->getByFilePath(it.key()), it.value());
    QCOMPARE(paths(m_cache->getByDirPath(abs("notes-old"))), QStringList{"notes-old/c.md"});
    QCOMPARE(paths(m_cache->getByDirPath(abs("notes0"))), QStringList{"notes0/e.md"});
}

// The generation is compared only for being equal or different, so nothing here depends on its
// start or step.
void TstFileMetadataCache::folderGenerationCountsChanges()
{
    store(abs("notes/a.md"), 1);
    store(abs("other/b.md"), 1);
    m_cache->reload();
    const quint64 notes = m_cache->folderGeneration(abs("notes"));
    const quint64 other = m_cache->folderGeneration(abs("other"));
    // Reading what is not there changes nothing.
    QVERIFY(!m_cache->reloadFile(abs("notes/none.md")));
    QCOMPARE(m_cache->folderGeneration(abs("notes")), notes);
    // A record replaced, added or dropped changes its folder only.
    m_cache->reloadFile(abs("notes/a.md"));
    const quint64 replaced = m_cache->folderGeneration(abs("notes"));
    QVERIFY(replaced != notes);
    store(abs("notes/c.md"), 2);
    m_cache->reloadFile(abs("notes/c.md"));
    const quint64 added = m_cache->folderGeneration(abs("notes"));
    QVERIFY(added != replaced);
    m_db->fileMetadataDao.removeByFullPath(abs("notes/c.md"));
    m_cache->reloadFile(abs("notes/c.md"));
    QVERIFY(m_cache->folderGeneration(abs("notes")) != added);
    QCOMPARE(m_cache->folderGeneration(abs("other")), other);
    QVERIFY(!m_cache->getByDirPath(abs("notes"))->empty());
    QCOMPARE(m_cache->getByDirPath(abs("notes"))->size(), size_t(1));
}

void TstFileMetadataCache::reloadChildrenLeavesDeeperRecords()
{
    store(abs("notes/a.md"), 1);
    store(abs("notes/gone.md"), 2);
    store(abs("notes/sub/b.md"), 3);
    m_cache->reload();
    const FileMetadata::Ptr deeper = m_cache->getByFilePath(abs("notes/sub/b.md"));
    m_db->fileMetadataDao.removeByFullPath(abs("notes/gone.md"));
    store(abs("notes/new.md"), 4);
    const qint64 reads = m_cache->recordsRead();

    QCOMPARE(paths(m_cache->reloadChildren(abs("notes"))), (QStringList{"notes/a.md", "notes/new.md"}));
    // Two more reads, for a.md and new.md: the row in "notes/sub" is not even fetched.
    QCOMPARE(m_cache->recordsRead(), reads + 2);
    QVERIFY(!m_cache->contains(abs("notes/gone.md")));
    QCOMPARE(m_cache->getByFilePath(abs("notes/new.md"))->positionId(), 4);
    // The same object as before shows that the deeper record was neither read again nor dropped.
    QCOMPARE(m_cache->getByFilePath(abs("notes/sub/b.md")), deeper);
    QStringList listed = paths(m_cache->getByDirPath(abs("notes")));
    listed.sort();
    QCOMPARE(listed, (QStringList{"notes/a.md", "notes/new.md"}));
}

void TstFileMetadataCache::cacheOnItsOwnConnection()
{
    store(abs("notes/a.md"), 1);
    // Built from the project's path and not from m_db, so it reads the rows through a connection
    // of its own.
    FileMetadataCache own(m_project);
    QVERIFY(!own.contains(abs("notes/a.md")));
    own.reload();
    QVERIFY(own.contains(abs("notes/a.md")));
    // Rows written through another connection show after a reload only.
    store(abs("notes/b.md"), 2);
    QVERIFY(!own.contains(abs("notes/b.md")));
    // Reloading the one path is enough to see the other connection's row; no full reload is
    // needed.
    QVERIFY(own.reloadFile(abs("notes/b.md")));
    QVERIFY(own.contains(abs("notes/b.md")));
}

QUILLORY_TEST_MAIN_CORE(TstFileMetadataCache)
#include "tst_filemetadatacache.moc"
