/*
 * Sends preview requests through one BackgroundTask and checks the pages written to the preview
 * cache against what previewHtml5FileCreated announces. The project folder and the task made in
 * initTestCase are shared by the later tests, so each test creates its own signal spy just before
 * its requests and uses document names of its own. Signals reach a spy while the test waits in the
 * event loop, which is why checks follow a wait. The last, table-driven test leaves the task out
 * and drives PreviewRequestQueue directly, covering the ticket rules step by step.
 */
#include "app/worker/BackgroundTask.h"
#include "app/worker/PreviewRequestQueue.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

class TstPreviewWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void markdownPageInCache();
    void sameDocumentSameFile();
    void richTextPage();
    void failedWriteIsNotAnnounced();
    void documentOutsideProjects();
    void waitingRequestsMerge();
    void previewDoesNotWaitForTheWorker();
    void requestQueue_data();
    void requestQueue();

private:
    QString m_project;
    // A child of the test object, so it outlives the single tests. A test that returned with a
    // request still pending would let that page show up in the next test's spy.
    BackgroundTask *m_task = nullptr;
};

void TstPreviewWork::initTestCase()
{
    // The appearance is fixed first, and both it and the preview style are fetched on this thread
    // before the task exists and any request can be made.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    PreviewStyle::get();
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_task = new BackgroundTask(this);
}

void TstPreviewWork::markdownPageInCache()
{
    const QString document = QDir(m_project).filePath("plan.md");
    {
        // The inner scope drops this database handle before the page is requested. The style
        // stored here must come back as the signal's second argument; documents without a stored
        // style report Github in the tests below.
        const auto database = ProjectConfigDatabase::create(m_project);
        FileMetadata metadata(document);
        metadata.setPreviewStyle(QStringLiteral("Cherry"));
        database->fileMetadataDao.addOrUpdate(metadata);
    }
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createMarkdownPreviewHtml5(m_project, document, "# Plan\n\n```python\nprint(1)\n```\n", 0.5);
    QVERIFY(created.wait(10000));
    QCOMPARE(created.size(), 1);
    const QString previewFile = PathUtils::previewCachePath(m_project, document);
    QCOMPARE(created.at(0).at(0).toString(), previewFile);
    QCOMPARE(created.at(0).at(1).toString(), QStringLiteral("Cherry"));
    // In the preview folder of its project, a folder of the preview cache.
    QCOMPARE(QFileInfo(previewFile).dir(), PathUtils::previewCacheDirOf(m_project));
    QCOMPARE(QFileInfo(QFileInfo(previewFile).absolutePath()).dir(), PathUtils::previewCacheDir());
    // Same file name in another project: the two preview folders must differ, or both documents
    // would share one page.
    const QString other = QDir(TestEnvironment::makeTempDir(QStringLiteral("other"))).filePath("plan.md");
    QVERIFY(PathUtils::previewCacheDirOf(QFileInfo(other).absolutePath()) != PathUtils::previewCacheDirOf(m_project));

    const QByteArray bytes = FileUtils::readFileToByteArray(previewFile);
    // The page starts with the UTF-8 byte order mark. The last hex escape ends at the "<", which
    // is no hex digit.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF<!DOCTYPE html>"));
    const QString page = QString::fromUtf8(bytes);
    QVERIFY(page.contains("<title>Plan</title>"));
    // Dark is expected although initTestCase chose Light, so the highlight mode here does not
    // follow the general appearance.
    QVERIFY(page.contains("--code-highlight-mode: Dark;"));
    QVERIFY(page.contains("data-scroll-ratio=\"0.5\""));
    // The scripts and include files the page loads lie beside it.
    QVERIFY(QFileInfo::exists(QFileInfo(previewFile).dir().filePath("scripts/preview.js")));
    QVERIFY(QFileInfo::exists(QFileInfo(previewFile).dir().filePath("inc/Base.css")));
    QVERIFY(QFileInfo::exists(QFileInfo(previewFile).dir().filePath("img/task-done.png")));
}

void TstPreviewWork::sameDocumentSameFile()
{
    const QString first = QDir(m_project).filePath("a.md");
    const QString second = QDir(m_project).filePath("b.md");
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createMarkdownPreviewHtml5(m_project, first, "# One", 0);
    m_task->createMarkdownPreviewHtml5(m_project, first, "# Two", 0);
    m_task->createMarkdownPreviewHtml5(m_project, second, "# Three", 0);
    // The second document was requested last, so its page marks the end of all three requests.
    QTRY_VERIFY_WITH_TIMEOUT(
        !created.isEmpty() && created.last().at(0).toString() == PathUtils::previewCachePath(m_project, second), 10000);
    // The second request of a document whose job had not started yet took
    // that job's place: one or two pages for it, the second text last.
    QVERIFY(created.size() == 2 || created.size() == 3);
    // With three pages this compares entries 0 and 1, both of the first document; with two it
    // compares entry 0 with itself.
    QCOMPARE(created.at(0).at(0), created.at(created.size() - 2).at(0));
    QVERIFY(created.last().at(0) != created.at(0).at(0));
    QCOMPARE(created.at(0).at(1).toString(), QStringLiteral("Github"));
    const QString page = FileUtils::readFileToString(PathUtils::previewCachePath(m_project, first));
    QVERIFY(page.contains("<title>Two</title>"));
    QVERIFY(!page.contains("One"));
}

void TstPreviewWork::richTextPage()
{
    // The markup has no title element, so the expected title can only come from its heading.
    const QString document = QDir(m_project).filePath("letter.rtxt");
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createRichTextPreviewHtml5(m_project, document,
                                       "<html><body><h1>Dear friend</h1><p>Hello</p></body></html>", 0);
    QVERIFY(created.wait(10000));
    QCOMPARE(created.at(0).at(0).toString(), PathUtils::previewCachePath(m_project, document));
    const QString page = FileUtils::readFileToString(PathUtils::previewCachePath(m_project, document));
    QVERIFY(page.contains("<title>Dear friend</title>"));
    QVERIFY(page.contains("<p>Hello</p>"));
}

void TstPreviewWork::failedWriteIsNotAnnounced()
{
    const QString blocked = QDir(m_project).filePath("blocked.md");
    const QString after = QDir(m_project).filePath("after.md");
    // A folder where the page should go: the page cannot be written.
    QVERIFY(QDir().mkpath(PathUtils::previewCachePath(m_project, blocked)));
    // Capturing starts before the requests, since the warning may be logged at any time after the
    // first one is made.
    LogCapture log;
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createMarkdownPreviewHtml5(m_project, blocked, "# Blocked", 0);
    m_task->createMarkdownPreviewHtml5(m_project, after, "# After", 0);
    QVERIFY(created.wait(10000));
    // Requests run in order: the first had ended when the second answered.
    QCOMPARE(created.size(), 1);
    QCOMPARE(created.at(0).at(0).toString(), PathUtils::previewCachePath(m_project, after));
    // The failure leaves exactly one warning, the only trace of it checked here, as no signal is
    // sent.
    QCOMPARE(log.texts(QtWarningMsg).filter("PreviewRenderer::writePreviewPage").size(), 1);
}

void TstPreviewWork::documentOutsideProjects()
{
    const QString loose = TestEnvironment::makeTempDir(QStringLiteral("loose"));
    const QString previous = QDir::currentPath();
    // With an empty project path, a file name built from it could resolve against the current
    // folder. Making the document's own folder current lets one listing catch stray files of
    // either kind.
    QVERIFY(QDir::setCurrent(loose));
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createMarkdownPreviewHtml5(QString(), QDir(loose).filePath("note.md"), "# Note", 0);
    QVERIFY(created.wait(10000));
    QDir::setCurrent(previous);
    QCOMPARE(created.at(0).at(1).toString(), QStringLiteral("Github"));
    // The note itself exists only as text passed to the task, so the folder must stay completely
    // empty, hidden entries included.
    QVERIFY(QDir(loose).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TstPreviewWork::waitingRequestsMerge()
{
    // A long rendering holds the worker while the user types on in another
    // document: the requests that wait are rendered once, from the newest text.
    const QString big = QDir(m_project).filePath("big.md");
    const QString typed = QDir(m_project).filePath("typed.md");
    QString bigText;
    // Each paragraph has about 60 characters, so the text exceeds a million and keeps the worker
    // occupied while the short requests pile up.
    for (int i = 0; i < 20000; ++i)
        bigText += QStringLiteral("A line of the long document, number %1, with *some* `code`.\n\n").arg(i);
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->createMarkdownPreviewHtml5(m_project, big, bigText, 0);
    for (int i = 0; i < 30; ++i)
        m_task->createMarkdownPreviewHtml5(m_project, typed, QStringLiteral("# Typed %1").arg(i), 0);
    // The texts run from "Typed 0" to "Typed 29", and no earlier one contains "Typed 29", so a
    // match proves that the newest text was rendered.
    QTRY_VERIFY_WITH_TIMEOUT(FileUtils::readFileToString(PathUtils::previewCachePath(m_project, typed)).contains("Typed 29"),
                             30000);
    // The file can be seen on disk before its signal has been delivered, hence a second wait
    // before counting.
    QTRY_VERIFY_WITH_TIMEOUT(!created.isEmpty() && created.last().at(0).toString()
                                                       == PathUtils::previewCachePath(m_project, typed), 10000);
    int typedPages = 0;
    for (const QList<QVariant> &arguments : created)
        typedPages += arguments.at(0).toString() == PathUtils::previewCachePath(m_project, typed) ? 1 : 0;
    // Of 30 requests at most two may yield a page: one whose job had already started, and one for
    // all that merged afterwards.
    QVERIFY2(typedPages <= 2, qPrintable(QString::number(typedPages)));
}

void TstPreviewWork::previewDoesNotWaitForTheWorker()
{
    // A git run holds the worker until the test lets it end: the preview
    // page is written and announced meanwhile.
    const QString bin = TestEnvironment::makeTempDir(QStringLiteral("heldgit"));
    const QString release = QDir(bin).filePath("release");
    QFile git(QDir(bin).filePath("git"));
    QVERIFY(git.open(QIODevice::WriteOnly));
    git.write(QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.02; done\n").arg(release).toUtf8());
    git.close();
    QVERIFY(git.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // The folder goes in front of the old value, so a lookup of "git" finds the script first while
    // sh and sleep are still found.
    qputenv("PATH", bin.toUtf8() + ':' + path);
    QSignalSpy tested(m_task, &BackgroundTask::gitUrlTested);
    QSignalSpy progress(m_task, &BackgroundTask::testGitUrlProgress);
    QSignalSpy created(m_task, &BackgroundTask::previewHtml5FileCreated);
    m_task->testGitUrl(QStringLiteral("https://example.org/team/book.git"), QString());
    QVERIFY(progress.wait(10000)); // the worker runs the held git
    const QString document = QDir(m_project).filePath("during-git.md");
    m_task->createMarkdownPreviewHtml5(m_project, document, "# While the worker is busy", 0);
    // Both results are kept and verified only at the end: a failing check here would leave the
    // test with git still held and PATH changed.
    const bool shown = created.wait(10000);
    // Has to be read before the release file is written; afterwards the run may end at any moment
    // and the value would prove nothing.
    const bool workerStillBusy = tested.isEmpty();
    FileUtils::writeStringToFile(release, "go", "UTF-8");
    QVERIFY(tested.wait(10000));
    qputenv("PATH", path);
    QVERIFY(shown);
    QVERIFY(workerStillBusy);
    QCOMPARE(created.last().at(0).toString(), PathUtils::previewCachePath(m_project, document));
}

void TstPreviewWork::requestQueue_data()
{
    // Steps: "+doc" adds a request for doc (the step's index is its text),
    // "-doc" takes the job ticket of doc's last queued job. Result: per step,
    // the ticket given ("0" merged) or the text taken ("x" superseded).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("results");
    // The job with ticket 1 stays queued while steps 1 and 2 replace its text, so taking it yields
    // "2".
    QTest::newRow("merge while waiting") << QStringList{"+a", "+a", "+a", "-a"} << QStringList{"1", "0", "0", "2"};
    QTest::newRow("taken job gets a new one") << QStringList{"+a", "-a", "+a", "-a"}
                                              << QStringList{"1", "0", "2", "2"};
    // Job 2 for b was queued after job 1 for a, so the new request for a gets ticket 3 instead of
    // merging. Ticket 1 is then superseded, and ticket 3 yields the text of step 2.
    QTest::newRow("other document in between")
        << QStringList{"+a", "+b", "+a", "-a1", "-b", "-a"} << QStringList{"1", "2", "3", "x", "1", "2"};
    QTest::newRow("other document, merge after it")
        << QStringList{"+a", "+b", "+b", "-a", "-b"} << QStringList{"1", "2", "0", "0", "2"};
}

void TstPreviewWork::requestQueue()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, results);
    // A new queue for each row, so tickets count from 1 again.
    PreviewRequestQueue queue;
    QHash<QString, quint64> firstTicket;
    QHash<QString, quint64> lastTicket;
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        // Document names are one letter long, so "-a1" still gives "a"; the trailing 1 selects the
        // first ticket below.
        const QString document = step.mid(1, 1);
        if (step.startsWith('+')) {
            const quint64 ticket = queue.add({false, QString(), document, QString::number(i), 0.0});
            // A merged request returns 0 and must not overwrite the remembered ticket, since the
            // waiting job keeps its old one.
            if (ticket != 0) {
                lastTicket[document] = ticket;
                if (!firstTicket.contains(document))
                    firstTicket[document] = ticket;
            }
            QCOMPARE(QString::number(ticket), results.at(i));
        } else {
            const quint64 ticket = step.endsWith('1') ? firstTicket.value(document) : lastTicket.value(document);
            PreviewRequestQueue::Request request;
            const bool taken = queue.take(document, ticket, &request);
            // The request is read only if the take succeeded; a refused ticket is written as "x".
            QCOMPARE(taken ? request.text : QStringLiteral("x"), results.at(i));
        }
    }
}

QUILLORY_TEST_MAIN_GUI(TstPreviewWork)
#include "tst_previewwork.moc"
