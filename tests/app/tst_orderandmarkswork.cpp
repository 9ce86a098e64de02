#include "WorkerTestSupport.h"
#include "support/TestEnvironment.h"
#include "app/worker/BackgroundTask.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

using namespace WorkerTest;

// The requests differ in the mark they write and in whether they set or clear it.
enum class MarkRequest { MarkDraft, UnmarkDraft, MarkUnlisted, UnmarkUnlisted };
Q_DECLARE_METATYPE(MarkRequest)

class TstOrderAndMarksWork : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void saveSortedPathsNumbersTheListAndDropsTheRest();
    void saveSortedPathsKeepsTheRowsOfGoneFiles();
    void saveEmptyListClearsDirectChildrenOnly();
    void marks_data();
    void marks();
    void refusedMarkChangesNothing();

private:
    // saveSortedPaths has no result: a request queued behind it tells when it ran.
    void waitForQueue();

    std::unique_ptr<BackgroundTask> m_task;
};

void TstOrderAndMarksWork::init()
{
    m_task = std::make_unique<BackgroundTask>();
}

void TstOrderAndMarksWork::cleanup()
{
    m_task.reset();
}

void TstOrderAndMarksWork::waitForQueue()
{
    QSignalSpy done(m_task.get(), &BackgroundTask::unmarkedAsDraft);
    m_task->unmarkAsDraft(QString(), {});
    QVERIFY(done.wait(10000));
}

void TstOrderAndMarksWork::saveSortedPathsNumbersTheListAndDropsTheRest()
{
    const QString project = makeProject({"a.md", "b.md", "c.md", "d.md", "sub/e.md"});
    storeMetadata(project, project + "/a.md", 7, true);
    storeMetadata(project, project + "/b.md", 3);
    storeMetadata(project, project + "/d.md", 1, true);
    storeMetadata(project, project + "/sub/e.md", 9, true);

    m_task->saveSortedPaths(project, project, {project + "/b.md", project + "/a.md", project + "/c.md"});
    waitForQueue();

    QCOMPARE(metadataOf(project, project + "/b.md")->positionId(), 1);
    const FileMetadata::Ptr a = metadataOf(project, project + "/a.md");
    QCOMPARE(a->positionId(), 2);
    QVERIFY(a->isDraft());
    const FileMetadata::Ptr c = metadataOf(project, project + "/c.md");
    QVERIFY(c);
    QCOMPARE(c->positionId(), 3);
    QVERIFY(!c->isDraft());
    // The child left out loses its row, draft mark and all; deeper rows are not children.
    QVERIFY(!metadataOf(project, project + "/d.md"));
    QCOMPARE(metadataOf(project, project + "/sub/e.md")->positionId(), 9);
}

// A file gone for a moment (a sync, a checkout) is not in the list the
// tree saves: its row stays, marks and all, for when it comes back.
void TstOrderAndMarksWork::saveSortedPathsKeepsTheRowsOfGoneFiles()
{
    const QString project = makeProject({"a.md", "b.md", "gone.md"});
    storeMetadata(project, project + "/a.md", 1);
    storeMetadata(project, project + "/gone.md", 2, true);
    storeMetadata(project, project + "/b.md", 3);
    QVERIFY(QFile::remove(project + "/gone.md"));

    m_task->saveSortedPaths(project, project, {project + "/b.md", project + "/a.md"});
    waitForQueue();

    QCOMPARE(metadataOf(project, project + "/b.md")->positionId(), 1);
    QCOMPARE(metadataOf(project, project + "/a.md")->positionId(), 2);
    const FileMetadata::Ptr gone = metadataOf(project, project + "/gone.md");
    QVERIFY(gone);
    QVERIFY(gone->isDraft());
}

void TstOrderAndMarksWork::saveEmptyListClearsDirectChildrenOnly()
{
    const QString project = makeProject({"sub/a.md", "sub/b.md", "sub/deeper/c.md", "top.md"});
    storeMetadata(project, project + "/sub/a.md", 1);
    storeMetadata(project, project + "/sub/b.md", 2, true);
    storeMetadata(project, project + "/sub/deeper", 3);
    storeMetadata(project, project + "/sub/deeper/c.md", 1, true);
    storeMetadata(project, project + "/top.md", 1);

    m_task->saveSortedPaths(project, project + "/sub", {});
    waitForQueue();

    QVERIFY(!metadataOf(project, project + "/sub/a.md"));
    QVERIFY(!metadataOf(project, project + "/sub/b.md"));
    QVERIFY(!metadataOf(project, project + "/sub/deeper"));
    QVERIFY(metadataOf(project, project + "/sub/deeper/c.md"));
    QVERIFY(metadataOf(project, project + "/top.md"));
}

void TstOrderAndMarksWork::marks_data()
{
    QTest::addColumn<MarkRequest>("request");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<bool>("value");

    QTest::newRow("mark as draft") << MarkRequest::MarkDraft << true << true;
    QTest::newRow("unmark as draft") << MarkRequest::UnmarkDraft << true << false;
    QTest::newRow("mark as unlisted") << MarkRequest::MarkUnlisted << false << true;
    QTest::newRow("unmark as unlisted") << MarkRequest::UnmarkUnlisted << false << false;
}

void TstOrderAndMarksWork::marks()
{
    QFETCH(MarkRequest, request);
    QFETCH(bool, draft);
    QFETCH(bool, value);

    // "stored" has a row with both marks the opposite of the value and a
    // position; "bare" has no row; "stored" is named twice.
    const QString project = makeProject({"stored.md", "bare.md"});
    const QString stored = project + "/stored.md";
    const QString bare = project + "/bare.md";
    storeMetadata(project, stored, 4, !value, !value);
    const QStringList paths{stored, bare, stored};

    QSignalSpy spy(m_task.get(), request == MarkRequest::MarkDraft       ? &BackgroundTask::markedAsDraft
                                 : request == MarkRequest::UnmarkDraft   ? &BackgroundTask::unmarkedAsDraft
                                 : request == MarkRequest::MarkUnlisted  ? &BackgroundTask::markedAsUnlisted
                                                                         : &BackgroundTask::unmarkedAsUnlisted);
    auto send = [&](const QStringList &list) {
        switch (request) {
        case MarkRequest::MarkDraft: m_task->markAsDraft(project, list); break;
        case MarkRequest::UnmarkDraft: m_task->unmarkAsDraft(project, list); break;
        case MarkRequest::MarkUnlisted: m_task->markAsUnlisted(project, list); break;
        case MarkRequest::UnmarkUnlisted: m_task->unmarkAsUnlisted(project, list); break;
        }
    };
    send(paths);
    send({});
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toStringList(), paths);
    QCOMPARE(spy.at(0).at(1).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toStringList(), QStringList());
    QCOMPARE(spy.at(1).at(1).toBool(), true);

    // Only the named mark changed on the stored row.
    const FileMetadata::Ptr row = metadataOf(project, stored);
    QCOMPARE(draft ? row->isDraft() : row->isUnlisted(), value);
    QCOMPARE(draft ? row->isUnlisted() : row->isDraft(), !value);
    QCOMPARE(row->positionId(), 4);
    // Setting a mark creates the missing row (position 0); clearing creates none.
    const FileMetadata::Ptr created = metadataOf(project, bare);
    QCOMPARE(bool(created), value);
    if (created) {
        QCOMPARE(draft ? created->isDraft() : created->isUnlisted(), true);
        QCOMPARE(draft ? created->isUnlisted() : created->isDraft(), false);
        QCOMPARE(created->positionId(), 0);
    }
}

void TstOrderAndMarksWork::refusedMarkChangesNothing()
{
    // The database takes the update of the stored row and refuses the new
    // row: the whole request is undone and answered as failed.
    const QString project = makeProject({"stored.md", "bare.md"});
    const QString stored = project + "/stored.md";
    const QString bare = project + "/bare.md";
    storeMetadata(project, stored, 4, false, false);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("refuse-insert"));
        db.setDatabaseName(ProjectConfigDatabase::getDatabaseFile(project));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse_new BEFORE INSERT ON file_metadata "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("refuse-insert"));

    QSignalSpy spy(m_task.get(), &BackgroundTask::markedAsDraft);
    m_task->markAsDraft(project, {stored, bare});
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toStringList(), (QStringList{stored, bare}));
    QCOMPARE(spy.at(0).at(1).toBool(), false);
    QVERIFY(!metadataOf(project, stored)->isDraft());
    QCOMPARE(metadataOf(project, stored)->positionId(), 4);
    QVERIFY(!metadataOf(project, bare));

    // A project folder that is not there cannot take a mark either.
    m_task->markAsDraft(project + "/gone", {project + "/gone/x.md"});
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(1).toBool(), false);
}

QUILLORY_TEST_MAIN_CORE(TstOrderAndMarksWork)
#include "tst_orderandmarkswork.moc"
