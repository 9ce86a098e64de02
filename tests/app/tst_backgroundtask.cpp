#include "WorkerTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using namespace WorkerTest;

class TstBackgroundTask : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void getReturnsOneInstance();
    void checkProjectPath_data();
    void checkProjectPath();
    void resultsArriveInRequestOrderOnGuiThread();
    void listenersHearResultsOfOtherSenders();
};

void TstBackgroundTask::init()
{
    clearAppDb();
}

void TstBackgroundTask::getReturnsOneInstance()
{
    LogCapture capture;
    BackgroundTask *const first = BackgroundTask::get();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(BackgroundTask::get(), first);
    QCOMPARE(first->parent(), QCoreApplication::instance());
    QCOMPARE(capture.texts(QtDebugMsg).filter(QStringLiteral("BackgroundTask::get")),
             QStringList{QStringLiteral("BackgroundTask::get - created new BackgroundTask instance.")});
}

void TstBackgroundTask::checkProjectPath_data()
{
    QTest::addColumn<QStringList>("projects");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    const QStringList ab{"/a/b", "/a/bc"};
    QTest::newRow("longer name is not a child") << ab << "/a/bc/x.md" << "/a/bc";
    QTest::newRow("project folder itself") << ab << "/a/b" << "/a/b";
    QTest::newRow("deep child") << ab << "/a/b/c/d/x.md" << "/a/b";
    QTest::newRow("prefix of a name") << ab << "/a/bcd/x.md" << "";
    QTest::newRow("outside every project") << ab << "/z/x.md" << "";
    QTest::newRow("first in list order wins") << QStringList{"/a", "/a/b"} << "/a/b/x.md" << "/a";
    QTest::newRow("trailing slash") << QStringList{"/a/b/"} << "/a/b/x.md" << "/a/b/";
    QTest::newRow("no projects") << QStringList() << "/a/b/x.md" << "";
    QTest::newRow("empty path") << ab << "" << "";
}

void TstBackgroundTask::checkProjectPath()
{
    QFETCH(QStringList, projects);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(BackgroundTaskWorker::checkProjectPath(projects, path), expected);
}

void TstBackgroundTask::resultsArriveInRequestOrderOnGuiThread()
{
    const QString project = makeProject({"a.md", "b.md", "notes/c.md"});
    BackgroundTask task;
    QStringList events;
    bool allOnGui = true;
    QThread *const gui = QThread::currentThread();
    auto record = [&](const QString &event) {
        allOnGui = allOnGui && QThread::currentThread() == gui;
        events << event;
    };
    connect(&task, &BackgroundTask::fileRenamed, this, [&](const QString &from, const QString &to) {
        record(QStringLiteral("renamed %1>%2").arg(QFileInfo(from).fileName(), QFileInfo(to).fileName()));
    });
    connect(&task, &BackgroundTask::markedAsDraft, this,
            [&](const QStringList &paths) { record(QStringLiteral("draft %1").arg(paths.size())); });
    connect(&task, &BackgroundTask::unmarkedAsDraft, this,
            [&](const QStringList &paths) { record(QStringLiteral("undraft %1").arg(paths.size())); });
    connect(&task, &BackgroundTask::openFilesLoaded, this,
            [&](const QList<ProjectFile> &) { record(QStringLiteral("files loaded")); });
    connect(&task, &BackgroundTask::filesDeleted, this, [&](const QStringList &paths, const QStringList &failed) {
        record(QStringLiteral("deleted %1 failed %2").arg(paths.size()).arg(failed.size()));
    });
    QSignalSpy last(&task, &BackgroundTask::emptyProjectCreated);

    // Mixed kinds, two of a kind, one that fails: each answers in its turn.
    task.markAsDraft(project, {project + "/a.md"});
    task.renameFile(project, project + "/a.md", "b.md");
    task.loadOpenFiles();
    task.renameFile(project, project + "/a.md", "z.md");
    task.saveSortedPaths(project, project, {project + "/b.md", project + "/z.md"});
    task.unmarkAsDraft(project, {project + "/z.md", project + "/b.md"});
    task.deleteFiles({project}, {project + "/notes"});
    task.createEmptyProject(QStringLiteral("New"), project + "/sub");
    QVERIFY(last.wait(10000));

    QCOMPARE(events, QStringList({"draft 1", "renamed a.md>a.md", "files loaded", "renamed a.md>z.md", "undraft 2",
                                  "deleted 1 failed 0"}));
    QVERIFY(allOnGui);
    // The draft mark followed the rename, the order was stored, the unmark cleared it.
    const FileMetadata::Ptr z = metadataOf(project, project + "/z.md");
    QVERIFY(z);
    QCOMPARE(z->positionId(), 2);
    QCOMPARE(z->isDraft(), false);
}

void TstBackgroundTask::listenersHearResultsOfOtherSenders()
{
    const QString project = makeProject({"a.md"});
    BackgroundTask task;
    QSignalSpy first(&task, &BackgroundTask::markedAsUnlisted);
    QSignalSpy second(&task, &BackgroundTask::markedAsUnlisted);
    task.markAsUnlisted(project, {project + "/a.md"});
    task.markAsUnlisted(project, {project + "/b.md"});
    QTRY_COMPARE(first.count(), 2);
    QCOMPARE(second.count(), 2);
    QCOMPARE(second.at(0).at(0).toStringList(), QStringList{project + "/a.md"});
    QCOMPARE(second.at(1).at(0).toStringList(), QStringList{project + "/b.md"});
}

QUILLORY_TEST_MAIN_CORE(TstBackgroundTask)
#include "tst_backgroundtask.moc"
