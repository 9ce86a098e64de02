/*
 * Checks that BackgroundTask runs requests one after another on a worker thread, answers by
 * signals on the GUI thread in the order asked, and drops what is still queued when it is
 * destroyed. The project lookup of BackgroundTaskWorker is tested as a plain function. For the
 * quit test, LogGate turns log lines into stopping points: it holds the worker inside a request
 * while the test queues more, then lets it go on. The other tests wait for signals, which need the
 * event loop to run.
 */
#include "WorkerTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "app/worker/BackgroundTask.h"
#include "app/worker/BackgroundTaskWorker.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace WorkerTest;

namespace {

// Holds a thread at a chosen line of the log: a thread that logs a line
// holding a mark waits there until a line holding the mark's release text has
// been logged (by any thread) or open() was called with it. Lets a test keep
// the worker inside a request while it queues others. Every wait gives up
// after ten seconds, so a broken case fails instead of hanging.
class LogGate
{
public:
    // The gate is made known before the handler is installed, and the destructor goes the other
    // way round, so a line logged through the handler finds a gate to go to. While installed, the
    // handler keeps the lines to itself and does not pass them on to the previous one.
    LogGate()
    {
        current().store(this);
        m_previous = qInstallMessageHandler(&LogGate::handle);
    }
    ~LogGate()
    {
        qInstallMessageHandler(m_previous);
        current().store(nullptr);
    }
    LogGate(const LogGate &) = delete;
    LogGate &operator=(const LogGate &) = delete;

    // To be called before the thread can log the mark, because holds are looked up at the moment a
    // line is recorded.
    void holdAt(const QString &mark, const QString &releaseText)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_holds.append(qMakePair(mark, releaseText));
    }
    // Treated like a logged line and remembered, so it works whether the held thread is already
    // waiting or comes later.
    void open(const QString &releaseText) { record(releaseText); }
    // True once a line holding text was logged.
    bool waitFor(const QString &text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Lines logged before the call count too, so there is no race between the worker reaching
        // a line and the test starting to wait. Returns false after ten seconds.
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return seenLocked(text); });
    }

private:
    // A message handler is a plain function and cannot carry an object, so the gate in use is kept
    // in a static pointer. That allows one gate at a time; it is atomic because any thread may
    // log.
    static std::atomic<LogGate *> &current()
    {
        static std::atomic<LogGate *> gate{nullptr};
        return gate;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (LogGate *gate = current().load())
            gate->record(text);
    }
    // The caller must hold m_mutex. The waits above and below meet this, as a condition variable
    // checks its predicate with the lock held.
    bool seenLocked(const QString &text) const
    {
        for (const QString &line : m_lines) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    void record(const QString &text)
    {
        // A unique_lock is needed because the wait below gives up the mutex while it sleeps.
        // Otherwise no other thread could log, and the releasing line would never get in.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_lines.append(text);
        // Wakes all waiting threads, as they may wait for different texts; each checks the lines
        // again for its own.
        m_changed.notify_all();
        for (const auto &hold : qAsConst(m_holds)) {
            if (text.contains(hold.first)) {
                // Copied because the mutex is free during the wait, and a holdAt() from another
                // thread could then move the list's elements.
                const QString releaseText = hold.second;
                m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return seenLocked(releaseText); });
                // Leaves after the first matching hold, so a line is held once at most, and the
                // list is not walked further after the lock was given up.
                return;
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Lines are never removed, so a text once seen stays seen. A second hold with the same release
    // text would not stop anything.
    QStringList m_lines;
    QList<QPair<QString, QString>> m_holds;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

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
    void requestsQueuedAtQuitAreDiscarded_data();
    void requestsQueuedAtQuitAreDiscarded();
};

void TstBackgroundTask::init()
{
    clearAppDb();
}

void TstBackgroundTask::getReturnsOneInstance()
{
    // The capture starts before the first get(), so the message about the creation is caught. This
    // relies on no earlier test calling get(); the others build their own BackgroundTask.
    LogCapture capture;
    BackgroundTask *const first = BackgroundTask::get();
    for (int i = 0; i < 5; ++i)
        QCOMPARE(BackgroundTask::get(), first);
    // Being a child of the application object, the instance is deleted together with it.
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
    // "/a/b" is also how "/a/bc/x.md" begins, and it comes first in the list. It must not match,
    // since the next character is "c" and not a slash.
    QTest::newRow("longer name is not a child") << ab << "/a/bc/x.md" << "/a/bc";
    QTest::newRow("project folder itself") << ab << "/a/b" << "/a/b";
    QTest::newRow("deep child") << ab << "/a/b/c/d/x.md" << "/a/b";
    QTest::newRow("prefix of a name") << ab << "/a/bcd/x.md" << "";
    QTest::newRow("outside every project") << ab << "/z/x.md" << "";
    // The order of the list decides and not the length: "/a" is returned although "/a/b" is the
    // closer folder.
    QTest::newRow("first in list order wins") << QStringList{"/a", "/a/b"} << "/a/b/x.md" << "/a";
    // The project comes back as spelled in the list, with its slash, so the result can be looked
    // up there again.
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
    // Notes each answer and whether it came on the thread that runs the test. One answer on
    // another thread turns the flag off for good.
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
    // Belongs to the last request. As the answers keep their order, its arrival means that the
    // earlier ones have been handled too.
    QSignalSpy last(&task, &BackgroundTask::emptyProjectCreated);

    // Mixed kinds, two of a kind, one that fails: each answers in its turn.
    task.markAsDraft(project, {project + "/a.md"});
    // "b.md" already exists, so this rename fails. A failure is answered as well, with the old
    // path given twice, which appears below as "renamed a.md>a.md".
    task.renameFile(project, project + "/a.md", "b.md");
    task.loadOpenFiles();
    task.renameFile(project, project + "/a.md", "z.md");
    // Nothing listens for an answer to this one. Its effect is checked at the end through the
    // stored position.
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
    // Positions count from 1: in the sorted list "b.md" came first and "z.md" second.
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
    // The project has no "b.md", yet an answer with its path is expected all the same.
    task.markAsUnlisted(project, {project + "/b.md"});
    // Keeps the event loop running until both answers have come. Both spies listen to the same
    // signal of one object, so the second count can be compared at once.
    QTRY_COMPARE(first.count(), 2);
    QCOMPARE(second.count(), 2);
    QCOMPARE(second.at(0).at(0).toStringList(), QStringList{project + "/a.md"});
    QCOMPARE(second.at(1).at(0).toStringList(), QStringList{project + "/b.md"});
}

void TstBackgroundTask::requestsQueuedAtQuitAreDiscarded_data()
{
    QTest::addColumn<QStringList>("queued");
    QTest::newRow("one copy") << QStringList({"copy"});
    QTest::newRow("a copy, a move, a deletion, a new project")
        << QStringList({"copy", "move", "delete", "new project"});
    // The request at position i works on item i, so a row can have four entries at most.
    QTest::newRow("several of one kind") << QStringList({"move", "move", "copy", "copy"});
}

void TstBackgroundTask::requestsQueuedAtQuitAreDiscarded()
{
    QFETCH(QStringList, queued);
    const QString project = makeProject({"first.md", "running.md", "a.md", "b.md", "c.md", "d.md", "box/"});
    const QStringList items{"a.md", "b.md", "c.md", "d.md"};
    // Held by pointer so that the test can destroy it at a chosen moment, with requests still
    // waiting.
    auto task = std::make_unique<BackgroundTask>();
    QSignalSpy created(task.get(), &BackgroundTask::emptyProjectCreated);

    LogGate gate;
    // The worker is expected to log the source path in this form. The full file name keeps the
    // marks apart: "first.md" does not occur in "first copy.md".
    const QString first = QStringLiteral("filePath=") + project + "/first.md";
    const QString running = QStringLiteral("filePath=") + project + "/running.md";
    gate.holdAt(first, QStringLiteral("go on"));
    // The second copy is released by the line that the destructor itself logs, so it can go on
    // only once quitting has begun. If that wording changes, the text here must follow.
    gate.holdAt(running, QStringLiteral("BackgroundTask::~BackgroundTask - stopping worker thread"));

    // The worker waits inside a first request, so that the running request
    // and everything queued behind it reach it together.
    task->copyFile({project}, project + "/first.md", project + "/first copy.md", false);
    // From here on the worker is held in the first copy, and the requests below pile up behind it.
    QVERIFY(gate.waitFor(first));
    task->copyFile({project}, project + "/running.md", project + "/running copy.md", false);
    for (int i = 0; i < queued.size(); ++i) {
        const QString item = project + "/" + items.at(i);
        if (queued.at(i) == QLatin1String("copy"))
            task->copyFile({project}, item, item + ".copy", false);
        else if (queued.at(i) == QLatin1String("move"))
            task->moveFilesInto({project}, {item}, project + "/box", false);
        else if (queued.at(i) == QLatin1String("delete"))
            task->deleteFiles({project}, {item});
        else
            task->createEmptyProject(QStringLiteral("Late"), project + "/late " + items.at(i));
    }
    // Lets the first copy finish. The worker then takes up the running copy and stops at the
    // second mark, which the next line waits for.
    gate.open(QStringLiteral("go on"));
    QVERIFY(gate.waitFor(running));

    // Quitting while the second copy runs: it ends, nothing queued runs.
    task.reset();

    QCOMPARE(contentOf(project + "/first copy.md"), QByteArray("first.md"));
    QCOMPARE(contentOf(project + "/running copy.md"), QByteArray("running.md"));
    for (int i = 0; i < queued.size(); ++i) {
        const QString item = project + "/" + items.at(i);
        // The source files hold their own names as content. Finding that unchanged shows that none
        // was moved away or deleted.
        QCOMPARE(contentOf(item), items.at(i).toUtf8());
        QVERIFY2(!QFileInfo::exists(item + ".copy"), qPrintable(item));
        QVERIFY2(!QFileInfo::exists(project + "/late " + items.at(i)), qPrintable(item));
    }
    // Covers the queued moves, which would have put their files into "box".
    QVERIFY(QDir(project + "/box").isEmpty());
    QVERIFY(created.isEmpty());
}

QUILLORY_TEST_MAIN_CORE(TstBackgroundTask)
#include "tst_backgroundtask.moc"
