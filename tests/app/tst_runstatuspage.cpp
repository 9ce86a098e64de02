/*
 * Tests the page that lists running projects by sending requests over the shared SignalBus and
 * then reading the page's log lines, the bus notifications and the URLs it tried to open. The
 * child program behind a run is chosen first in each process test: the real binary for one full
 * round trip, short shell scripts or a missing program for the failure cases. URL opening is
 * diverted to the test object, so no browser starts. Scheduler and bus are reached through static
 * accessors and outlive a single test, so a child that is still alive has to be stopped before its
 * test ends.
 */
#include "app/output/OpenTabsModel.h"
#include "app/output/PublisherChild.h"
#include "app/publish/BottomBuildPage.h"
#include "app/run/BottomRunStatusPage.h"
#include "app/run/ProcessScheduler.h"
#include "app/run/ProcessTerminateDialog.h"
#include "app/run/ProgressBarPopup.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/CustomTabBar.h"
#include "publisher/site/FileNameConverter.h"
#include "support/HttpTestClient.h"
#include "support/PublisherChildFixture.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "utils/process/ProcessController.h"

#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QUrlQuery>
#include <QtTest>

using namespace PublisherChildFixture;

namespace {

// Each awkward character has a meaning in a URL: the ampersand separates query items, the hash
// starts a fragment, and the blank must be encoded.
const QString DOCUMENT = QStringLiteral("a&b #1.md");

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, and a slot ending in
// _data supplies the rows for its namesake. The URL receiver is therefore kept out of that
// section.
class TestRunStatusPage : public QObject
{
    Q_OBJECT

public slots:
    // QDesktopServices calls this by name through the meta-object, so it has to stay a slot taking
    // one QUrl, and a rename must be repeated in initTestCase.
    void openedUrl(const QUrl &url) { m_opened << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pageUrls_data();
    void pageUrls();
    void scrollCallEscapesThePath();
    void runsAndStopsTheSampleSite();
    void startFailuresEndThePreparation_data();
    void startFailuresEndThePreparation();
    void servingChildThatEndsIsReported_data();
    void servingChildThatEndsIsReported();
    void closingARunningTabAsks_data();
    void closingARunningTabAsks();
    void stopWorksWhileStartingAndWithoutTab();
    void terminateDialogNamesTheFolder();
    void progressPopupFollowsNotifications();

private:
    // URLs in the order they were opened. The tests compare its size with exact counts, which
    // relies on init emptying it before each test and each data row.
    QList<QUrl> m_opened;
};

void TestRunStatusPage::initTestCase()
{
    // From here on, opening a URL with one of these schemes ends up in m_opened instead of the
    // desktop's browser or file manager.
    for (const char *scheme : {"file", "https", "http"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "openedUrl");
    // The child's servers on ports of their own, away from parallel tests.
    const quint16 http = freeBasePort(21000);
    // The two searches start far apart, at 21000 and 42000, so that they do not settle on the same
    // port. A zero from either one fails the setup, and with it the whole run.
    const quint16 ws = freeBasePort(42000);
    QVERIFY(http && ws);
    // Children inherit this process's environment, so the ports must be set before the first child
    // starts.
    qputenv("QUILLORY_RUN_HTTP_PORT", QByteArray::number(http));
    qputenv("QUILLORY_RUN_WS_PORT", QByteArray::number(ws));
}

void TestRunStatusPage::cleanupTestCase()
{
    // The handlers point at this object and must be gone before it is destroyed.
    for (const char *scheme : {"file", "https", "http"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    PublisherChild::setProgram(QString());
}

void TestRunStatusPage::init()
{
    // Qt Test calls this before every row, not just once per test function.
    m_opened.clear();
}

void TestRunStatusPage::pageUrls_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("path");

    // The expected path uses the same converter as the program, so the row checks that the name is
    // taken relative to the project /p, not how names are converted.
    QTest::newRow("in a sub-folder") << "/p/Seasons/Spring.md" << "/" + FileNameConverter::toHtmlFileName("Seasons/Spring.md");
    QTest::newRow("ampersand, blank and hash") << "/p/" + DOCUMENT << "/" + FileNameConverter::toHtmlFileName(DOCUMENT);
    QTest::newRow("of another project") << "/q/Spring.md" << "/index.html";
    // "/p2/Spring.md" also begins with the characters "/p". A bare prefix comparison would take it
    // for a document of the project, so the folder boundary has to count.
    QTest::newRow("a sibling folder sharing the prefix") << "/p2/Spring.md" << "/index.html";
    // With no document open there is still a page to show, the index.
    QTest::newRow("none") << "" << "/index.html";
}

void TestRunStatusPage::pageUrls()
{
    QFETCH(QString, document);
    QFETCH(QString, path);
    const QUrl url = BottomRunStatusPage::pageUrl(QStringLiteral("http://127.0.0.1:3000"), QStringLiteral("/p"), document);
    QCOMPARE(url.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(url.port(), 3000);
    QCOMPARE(url.path(), path);
    // A raw hash reaching the URL would turn the rest of the name into a fragment, which a browser
    // does not send to the server.
    QVERIFY(!url.hasFragment());
    QVERIFY(!url.hasQuery());
}

void TestRunStatusPage::scrollCallEscapesThePath()
{
    // One third has no finite decimal form, so this also fixes the precision: six decimals,
    // 0.333333.
    const QUrl url = BottomRunStatusPage::scrollRatioUrl(QStringLiteral("http://127.0.0.1:3000"), DOCUMENT, 1.0 / 3);
    QCOMPARE(url.path(), QStringLiteral("/__api__/set-scroll-ratio"));
    QVERIFY(!url.hasFragment());
    // Read back as the site server reads its query.
    const QUrlQuery query(url);
    // Full decoding is asked for because the default leaves some characters percent-encoded, and
    // the comparison needs the plain name.
    QCOMPARE(query.queryItemValue(QStringLiteral("filePath"), QUrl::FullyDecoded), DOCUMENT);
    QCOMPARE(query.queryItemValue(QStringLiteral("scrollRatio"), QUrl::FullyDecoded), QStringLiteral("0.333333"));
    // An unescaped ampersand would split the name after its first letter and add a third item.
    QCOMPARE(query.queryItems().size(), 2);
}

void TestRunStatusPage::runsAndStopsTheSampleSite()
{
    PublisherChild::setProgram(QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"));
    const QString project = copySample();
    // The document lies inside the copied project, so the page has a site URL for it. It is closed
    // before the run starts, so that its text is on disk when the child reads it.
    QFile document(project + QLatin1Char('/') + DOCUMENT);
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("# Ampersand\n\nA page with an awkward name.\n");
    document.close();
    ProcessScheduler *scheduler = ProcessScheduler::get();
    // The page asks this callback for the current document. It captures by reference, so the file
    // object must outlive the page's use of it.
    BottomRunStatusPage page([&]() { return document.fileName(); });
    // A quit that failed would end in a kill long after a working one.
    page.setStopCheckInterval(3000);
    // Both spies exist before the request, because the notification is already sent while the emit
    // below is running.
    QSignalSpy finished(scheduler, &ProcessScheduler::runFinished);
    QSignalSpy shown(SignalBus::get(), &SignalBus::showProgressNotification);

    emit SignalBus::get()->projectRunRequested(project);
    // No event loop turns between the emit and these checks: the tab must be open and selected,
    // and the first notification sent, by the time the emit returns.
    QCOMPARE(page.currentItemValue(), project);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().at(1).toString(), QStringLiteral("Preparing website..."));
    // The limit is generous because the real program prepares the whole site before it reports an
    // address.
    QTRY_VERIFY_WITH_TIMEOUT(!m_opened.isEmpty(), 90000);

    // The address learned, and the page of the current document opened.
    const QString base = scheduler->getBaseUrl(project);
    QVERIFY2(base.startsWith(QStringLiteral("http://")), qPrintable(base));
    QVERIFY(logLines(page, project).contains(QStringLiteral("Started website at: ") + base));
    const QUrl opened = m_opened.first();
    // Removing the path leaves scheme, host and port, but would also leave a query or fragment, so
    // equality with the base rules those out too.
    QCOMPARE(opened.toString(QUrl::RemovePath), base);
    QCOMPARE(opened.path(), QLatin1Char('/') + FileNameConverter::toHtmlFileName(DOCUMENT));
    QVERIFY(!opened.hasFragment());
    HttpTestClient client(static_cast<quint16>(opened.port()));
    // The request line takes only the encoded path. Closing the connection afterwards keeps the
    // client from holding the server open.
    client.send("GET " + opened.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\nHost: "
                + opened.authority().toUtf8() + "\r\nConnection: close\r\n\r\n");
    const QList<RawResponse> responses = client.responses(1, 10000);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses.first().status, 200);
    // The phrase occurs in the document's text and not in its name, so finding it shows that the
    // page was built from that file.
    QVERIFY(responses.first().body.contains("awkward name"));

    // A second run request opens the page again and starts nothing.
    emit SignalBus::get()->projectRunRequested(project);
    // One opening came from the start and one from this request. It is checked without waiting,
    // since the address is already known.
    QCOMPARE(m_opened.size(), 2);
    QCOMPARE(logLines(page, project).filter(QStringLiteral("Starting website")).size(), 1);

    // An export of the same project beside the running site.
    BottomBuildPage buildPage;
    // The export goes to a folder of its own, and its job and log belong to the build page, so
    // neither run disturbs the other.
    const QString exportDir = TestEnvironment::makeTempDir(QStringLiteral("export"));
    emit SignalBus::get()->projectBuildRequested(project, exportDir, false, QString(), false);
    QTRY_VERIFY_WITH_TIMEOUT(!buildPage.job(project).active, 90000);
    QCOMPARE(logLines(buildPage, project).last(),
             QStringLiteral("Exported project (%1) as a website: %2").arg(project, exportDir));
    QVERIFY(QFileInfo::exists(exportDir + QStringLiteral("/index.html")));
    // Pictures are made only when the variable names a folder; an ordinary run skips this block.
    const QString shots = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        QImage picture(900, 520, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        int top = 0;
        // The two pages are stacked, each 260 high: the first is drawn at 0, the second at 260,
        // which fills the 520 of the image.
        for (QWidget *shown : {static_cast<QWidget *>(&page), static_cast<QWidget *>(&buildPage)}) {
            shown->resize(900, 260);
            shown->show();
            // Showing and resizing take effect through events, so these are handled before the
            // widget is grabbed.
            QCoreApplication::processEvents();
            painter.drawPixmap(0, top, shown->grab());
            top += 260;
        }
        painter.end();
        QVERIFY(picture.save(shots + QStringLiteral("/output-tabs.png")));
    }

    // Stop: the quit call, with this run's token, ends the child by itself.
    emit SignalBus::get()->projectStopRequested(project);
    // With checks 3 seconds apart, 15 seconds leave room for a slow exit, while the arguments
    // compared next tell how the child ended.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 15000);
    QCOMPARE(finished.first(), (QList<QVariant>{project, true, 0}));
    QVERIFY(logLines(page, project).last().startsWith(QStringLiteral("Stopped")));
    // The address must be forgotten with the run, or a later open request would lead to a dead
    // server.
    QCOMPARE(scheduler->getBaseUrl(project), QString());
    QTcpServer probe;
    // Listening on the port succeeds only if the child has really released it.
    QVERIFY(probe.listen(QHostAddress::LocalHost, static_cast<quint16>(opened.port())));
    probe.close();

    // With the child gone, stop and open requests do nothing.
    emit SignalBus::get()->projectStopRequested(project);
    emit SignalBus::get()->openCurrentWebPage(project);
    QCOMPARE(m_opened.size(), 2);
}

void TestRunStatusPage::startFailuresEndThePreparation_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("finalProgress");

    // The empty script makes the test use a program path that does not exist.
    QTest::newRow("cannot start") << QString() << "The website could not be started: Error: FailedToStart";
    // The child's own message, not its log's lines after it.
    QTest::newRow("exits before serving")
        << "printf '%s\\n' '{\"done\":true,\"progressPercent\":100,\"message\":\"The project database cannot be used\"}'\n"
           "echo '2026-12-16 02:41:07.402 [D] DatabaseManager::close - Closing database'\nexit 2"
        << "The website could not be started: exit code 2: The project database cannot be used";
}

void TestRunStatusPage::startFailuresEndThePreparation()
{
    QFETCH(QString, script);
    QFETCH(QString, finalProgress);
    PublisherChild::setProgram(script.isEmpty() ? missingProgram()
                                                : writeChildScript(script));
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    BottomRunStatusPage page([]() { return QString(); });
    // Created before the request so that no notification of this run is missed.
    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);

    emit SignalBus::get()->projectRunRequested(project);
    // The child's own last message may be a finished one: the page's end comes after it.
    QTRY_VERIFY_WITH_TIMEOUT(logLines(page, project).contains(finalProgress), 20000);
    // The log line is waited for but the notification is not, so the page has to send it together
    // with that line. The final true lets a progress display close.
    QCOMPARE(progress.last(), (QList<QVariant>{finalProgress, 100, true}));
    // A finished message alone must not open a browser; here it carries an error text and not an
    // address.
    QVERIFY(m_opened.isEmpty());
}

void TestRunStatusPage::servingChildThatEndsIsReported_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("reported");

    // After its address, the child says it serves and logs a line; then it ends.
    QTest::newRow("killed") << "kill -KILL $$"
                            << "The website's process ended unexpectedly (signal 9, Killed)";
    QTest::newRow("crashed") << "kill -SEGV $$"
                             << "The website's process ended unexpectedly (signal 11, Segmentation fault)";
    QTest::newRow("exit code") << "exit 3" << "The website's process ended unexpectedly (exit code 3)";
    // The reason comes from the line marked [C], although a [D] line follows it. Time and marker
    // are dropped, leaving "HttpService - the site folder is gone".
    QTest::newRow("error, then exit")
        << "echo '2026-12-16 02:41:07.311 [C] HttpService - the site folder is gone'\n"
           "echo '2026-12-16 02:41:07.402 [D] DatabaseManager::close - Closing database'\nexit 1"
        << "The website's process ended unexpectedly (exit code 1): HttpService - the site folder is gone";
}

void TestRunStatusPage::servingChildThatEndsIsReported()
{
    QFETCH(QString, ending);
    QFETCH(QString, reported);
    // The first message carries the address and completes the start. The second is not finished
    // and must not undo that. The address is mere text here, as the script listens on nothing.
    PublisherChild::setProgram(writeChildScript(
        QStringLiteral("printf '%s\\n' '{\"done\":true,\"progressPercent\":100,\"message\":\"http://127.0.0.1:3001\"}'\n"
                       "printf '%s\\n' '{\"done\":false,\"progressPercent\":100,\"message\":\"Serving pages...\"}'\n"
                       "echo '2026-12-16 02:41:07.200 [D] HttpService - request served'\n")
        + ending));
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("serving"));
    BottomRunStatusPage page([]() { return QString(); });

    emit SignalBus::get()->projectRunRequested(project);
    // The closing line is awaited because it is the last one written; after it the log is complete
    // and can be read by position.
    QTRY_VERIFY_WITH_TIMEOUT(logLines(page, project).last().startsWith(QStringLiteral("Stopped website")), 20000);

    const QStringList log = logLines(page, project);
    QVERIFY2(log.contains(QStringLiteral("Started website at: http://127.0.0.1:3001")), qPrintable(log.join('\n')));
    // The reason stands directly before the closing line, hence the second place from the end.
    QCOMPARE(log.at(log.size() - 2), reported);
    // The scheduler still hands out a controller for a project whose child has ended.
    QVERIFY(!ProcessScheduler::get()->getRunProcess(project)->isRunning());
}

void TestRunStatusPage::closingARunningTabAsks_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("terminate");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("close, cancel") << "close" << false << QStringList{"idle", "running"};
    QTest::newRow("close, terminate") << "close" << true << QStringList{"idle"};
    // The command is sent for the idle tab, so the running one is among the others and its fate
    // depends on the answer.
    QTest::newRow("close others, cancel") << "others" << false << QStringList{"idle", "running"};
    QTest::newRow("close others, terminate") << "others" << true << QStringList{"idle"};
    // Cancelling protects only the running tab; the idle one closes without a question.
    QTest::newRow("close all, cancel") << "all" << false << QStringList{"running"};
    QTest::newRow("close all, terminate") << "all" << true << QStringList{};
}

void TestRunStatusPage::closingARunningTabAsks()
{
    QFETCH(QString, command);
    QFETCH(bool, terminate);
    QFETCH(QStringList, left);
    // The child never ends by itself, so any end seen below comes from the page or the test. The
    // short sleep keeps the loop from using a full processor.
    PublisherChild::setProgram(writeChildScript(QStringLiteral("while true; do sleep 0.05; done")));
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("tabs"));
    const QString idle = root + QStringLiteral("/idle");
    const QString running = root + QStringLiteral("/running");
    QDir().mkpath(idle);
    QDir().mkpath(running);
    BottomRunStatusPage page([]() { return QString(); });
    // Opened without a run, and first, so that the tab order is idle, running, as the expected
    // lists have it.
    page.openProjectTab(idle);
    emit SignalBus::get()->projectRunRequested(running);
    ProcessController *controller = ProcessScheduler::get()->getRunProcess(running);
    // Waits until the child has really started; before that, closing the tab would not meet a
    // running process.
    QTRY_VERIFY(logLines(page, running).first().startsWith(QStringLiteral("Starting website")));

    ScriptedModalCalls modal;
    // In the cancel rows no answer is scripted, and the dialog then counts as refused. Otherwise
    // the script accepts it, as the user's button would.
    if (terminate)
        modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([](QDialog &dialog) {
            dialog.accept();
            return dialog.result();
        }));
    const int runningRow = page.indexOf(running);
    if (command == QLatin1String("close"))
        emit page.tabBar()->tabClosingRequested(runningRow);
    else if (command == QLatin1String("others"))
        emit page.tabBar()->closingOthersRequested(page.indexOf(idle));
    else
        emit page.tabBar()->closingAllRequested(0);

    // Exactly one question in each row shows that the idle tab is never asked about.
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().title, QStringLiteral("Project Still Running"));
    QStringList values;
    for (int row = 0; row < page.openTabsModel()->count(); ++row)
        values << QFileInfo(page.openTabsModel()->itemValueOfIndex(row)).fileName();
    QCOMPARE(values, left);
    // Checked without waiting: once the dialog is accepted, the child must have ended before the
    // close request returns.
    QCOMPARE(controller->isRunning(), !terminate);
    // After a cancel the child is still running and would outlive the test, so it is ended here in
    // every row.
    controller->stop(true);
    QTRY_VERIFY(!controller->isRunning());
}

void TestRunStatusPage::stopWorksWhileStartingAndWithoutTab()
{
    // A child that never reports an address, as one still building would.
    PublisherChild::setProgram(writeChildScript(QStringLiteral("while true; do sleep 0.05; done")));
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("starting"));
    BottomRunStatusPage page([]() { return QString(); });
    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);
    emit SignalBus::get()->projectRunRequested(project);
    ProcessController *controller = ProcessScheduler::get()->getRunProcess(project);
    QTRY_VERIFY(logLines(page, project).first().startsWith(QStringLiteral("Starting website")));
    // The tab is gone (as after closing it while the child went on).
    page.openTabsModel()->removeByIndex(page.indexOf(project));

    emit SignalBus::get()->projectStopRequested(project);
    // No address was ever reported, so there is no server to send a quit call to. Stopping has to
    // work without one, and without the tab.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isRunning(), 10000);
    QVERIFY(!progress.isEmpty());
    // The preparation must still be finished with a true at the end, or its progress display would
    // stay open.
    QCOMPARE(progress.last(), (QList<QVariant>{QStringLiteral("The website was stopped."), 100, true}));
}

void TestRunStatusPage::terminateDialogNamesTheFolder()
{
    // Only the last part of the path, "My Site", appears in the texts, blank included.
    ProcessTerminateDialog dialog(QStringLiteral("/home/someone/My Site"), nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Project Still Running"));
    QCOMPARE(dialog.description(), QStringLiteral("Project \"My Site\" is running"));
    QCOMPARE(dialog.confirmation(), QStringLiteral("Do you want to terminate the process for project \"My Site\"?"));
    // Accepting with nothing running only closes it.
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestRunStatusPage::progressPopupFollowsNotifications()
{
    ProgressBarPopup popup(false, nullptr);
    popup.show();
    emit SignalBus::get()->updateProgressNotification(QStringLiteral("Uploading files...[3/4]"), 75, false);
    QCOMPARE(popup.progressBar()->value(), 75);
    QCOMPARE(popup.messageLabel()->text(), QStringLiteral("Uploading files...[3/4]"));
    emit SignalBus::get()->updateProgressNotification(QStringLiteral("Almost"), 100, false);
    // 100 percent without the finished flag changes the text but leaves the bar at 75, so a full
    // bar is not shown while work goes on.
    QCOMPARE(popup.progressBar()->value(), 75);
    QCOMPARE(popup.messageLabel()->text(), QStringLiteral("Almost"));
    emit SignalBus::get()->updateProgressNotification(QStringLiteral("Done"), 100, true);
    // Only the finished flag closes the popup, and it closes as accepted.
    QCOMPARE(popup.result(), int(QDialog::Accepted));
    QVERIFY(popup.isHidden());
}

QUILLORY_TEST_MAIN_GUI(TestRunStatusPage)
#include "tst_runstatuspage.moc"
