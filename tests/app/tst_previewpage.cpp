#include "PreviewPageTree.h"
#include "ProjectsTreeTestSupport.h"
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/PreviewHtmlBlocks.h"
#include "app/preview/PreviewScriptRemover.h"
#include "app/preview/PreviewPageUpdater.h"
#include "app/preview/PreviewWebPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/markdown/MarkdownParser.h"
#include "core/settings/PreferencesData.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include "app/widgets/codeeditor/PlainTextEditor.h"
#include "app/worker/PreviewPageBuilder.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QSplitter>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

// Stands in for the desktop's opener: every address the program hands to
// the desktop for one of the schemes lands here instead.
class DesktopOpenerStandIn : public QObject
{
    Q_OBJECT

public:
    explicit DesktopOpenerStandIn(const QStringList &schemes)
        : m_schemes(schemes)
    {
        for (const QString &scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DesktopOpenerStandIn() override
    {
        for (const QString &scheme : qAsConst(m_schemes))
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.append(url); }

private:
    QStringList m_schemes;
};

// A listener on 127.0.0.1 that counts whatever reaches it.
class LocalListener : public QObject
{
public:
    LocalListener()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connections.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { received += socket->readAll(); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }

    QList<QTcpSocket *> connections;
    QByteArray received;

private:
    QTcpServer m_server;
};

// Ends the test program with a message when the event loop does not come
// back before the limit: a script that holds the window fails its row
// instead of holding the suite.
class PreviewHangWatchdog
{
public:
    PreviewHangWatchdog(const QString &what, int limitMs)
        : m_what(what.toLocal8Bit())
        , m_thread([this, limitMs]() {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_done.wait_for(lock, std::chrono::milliseconds(limitMs), [this]() { return m_over; })) {
                std::fprintf(stderr, "FAIL: %s: the window did not answer for %d ms\n", m_what.constData(), limitMs);
                std::fflush(stderr);
                std::abort();
            }
        })
    {
    }
    ~PreviewHangWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    QByteArray m_what;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    std::thread m_thread;
};

// Runs the event loop for the time given and answers the longest wait, in
// milliseconds, between two turns of a timer that asks for one every few.
static qint64 longestEventLoopWaitMs(int forMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&]() {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
        if (now >= forMs)
            loop.quit();
    });
    tick.start();
    loop.exec();
    return longest;
}

// Lets the page's pending work run to its end, however busy the machine
// is: every picture has loaded or failed (an onerror handler runs then), and
// a zero-delay timer set now has fired, so one that a document's script set
// before has had its turn. A script that holds the window keeps this from
// ever coming; the row's watchdog then ends the program with its name.
static bool qyPageHadItsTurns(QWebFrame *frame)
{
    const auto picturesDone = [frame]() {
        return frame->evaluateJavaScript(QStringLiteral(
                                             "Array.prototype.every.call(document.images,"
                                             " function (picture) { return picture.complete; })"))
            .toBool();
    };
    if (!QTest::qWaitFor(picturesDone, 60000))
        return false;
    frame->evaluateJavaScript(
        QStringLiteral("window.qyTurned = false; setTimeout(function () { window.qyTurned = true; }, 0);"));
    return QTest::qWaitFor(
        [frame]() { return frame->evaluateJavaScript(QStringLiteral("window.qyTurned === true")).toBool(); },
        60000);
}

// The frames (the page and every frame inside it) where a document's script
// ran: the scripts of these rows say so first, wherever they run.
static QStringList qyFramesWhereScriptsRan(QWebFrame *frame)
{
    QStringList ran;
    if (frame->evaluateJavaScript(QStringLiteral("String(window.qyRan)")).toString() != QLatin1String("undefined"))
        ran << frame->url().toString() + QStringLiteral(" ") + frame->frameName();
    for (QWebFrame *child : frame->childFrames())
        ran << qyFramesWhereScriptsRan(child);
    return ran;
}

const QStringList QY_OPENED_SCHEMES = {"http", "https", "mailto", "file", "ftp", "data", "ws", "qrc"};

class TstPreviewPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void latestRequestIsRendered();
    void emptyTextShowsNoPreview();
    void hiddenPageTakesNoRequest();
    void scrollScript_data();
    void scrollScript();
    void scrollToRatioScrollsThePage();
    void scrollMessages();
    void menuListsEachStyleOnce();
    void documentScriptsAreConfined_data();
    void documentScriptsAreConfined();
    void hostileDocumentReachesNothing();
    void userGestureFollowsOnlyItsLink_data();
    void userGestureFollowsOnlyItsLink();
    void scriptDialogsShowNothing_data();
    void scriptDialogsShowNothing();
    void documentScriptsNeverRun_data();
    void documentScriptsNeverRun();
    void pageStartsAtItsRatio();
    void linksInThePreview_data();
    void linksInThePreview();
    void editorThatCannotScrollKeepsThePlace();
    void styleChoiceStoredForProjectDocument();
    void styleChoiceOutsideProjectsStoresNothing();
    void sampleWelcomeBesideItsPreview();
    void pageSplitAroundTheDocument_data();
    void pageSplitAroundTheDocument();
    void ownScriptsFound_data();
    void ownScriptsFound();
    void htmlCutIntoBlocks_data();
    void htmlCutIntoBlocks();
    void changedRunOfBlocks_data();
    void changedRunOfBlocks();
    void updateInPlaceMatchesFreshLoad_data();
    void updateInPlaceMatchesFreshLoad();
    void updateInPlaceKeepsUnchangedBlocks();
    void editInAnItemKeepsTheItem_data();
    void editInAnItemKeepsTheItem();
    void longPageArrivesInParts_data();
    void longPageArrivesInParts();
    void partsFollowTheirMeasuredTime_data();
    void partsFollowTheirMeasuredTime();
    void longBlockArrivesInPieces_data();
    void longBlockArrivesInPieces();
    void hiddenPageHoldsNoLongPage_data();
    void hiddenPageHoldsNoLongPage();
    void longPageBlocksInGroups_data();
    void longPageBlocksInGroups();

private:
    QString shownPreviewOf(const QString &document, const QString &text, double ratio = 0.0,
                           bool *inPlace = nullptr);
    QString newerPageOf(const QString &document, const QString &text, const QString &changed);
    QString freshlyLoadedTree(const QString &previewFile);

    QString m_project;
    ProjectsTreeModel *m_model = nullptr;
    PreviewHtml5Page *m_page = nullptr;
};

void TstPreviewPage::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    PreviewStyle::get();
    m_project = WorkerTest::makeProject({"Welcome.md", "pictures/secret-inside.txt", "pictures/photo.png"});
    m_model = new ProjectsTreeModel(this);
    TreeTest::open(*m_model, m_project);
}

void TstPreviewPage::init()
{
    m_page = new PreviewHtml5Page(m_model);
    m_page->setPreviewCreatingDelay(20);
    m_page->resize(500, 400);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TstPreviewPage::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

// Sends a Markdown request and waits until its page is loaded in the view.
QString TstPreviewPage::shownPreviewOf(const QString &document, const QString &text, double ratio, bool *inPlace)
{
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    emit SignalBus::get()->markdownHtmlPreviewRequested(document, text, ratio);
    if (!created.wait(10000) || (shown.isEmpty() && !shown.wait(10000)))
        return QString();
    if (inPlace)
        *inPlace = shown.last().at(1).toBool();
    return created.last().at(0).toString();
}

// The preview page of the text with " more words" after its first "changed",
// rendered and shown once, so that a test can hand it to the view later.
QString TstPreviewPage::newerPageOf(const QString &document, const QString &text, const QString &changed)
{
    const QString previewFile = shownPreviewOf(document, QString(text).replace(changed, changed + " more words"));
    return previewFile.isEmpty() ? QString() : FileUtils::readFileToString(previewFile, nullptr, "UTF-8");
}

// The page's title and tree, as a script reads them.
static QString shownPageTree(QWebFrame *frame)
{
    return previewPageTree(frame);
}

// The title and tree of the file loaded anew in a view of its own; empty when
// it does not load.
QString TstPreviewPage::freshlyLoadedTree(const QString &previewFile)
{
    CustomQtWebView fresh;
    fresh.setDocumentFolders({m_project});
    QSignalSpy loaded(&fresh, &QWebView::loadFinished);
    PreviewWebPage::load(&fresh, QUrl::fromLocalFile(previewFile));
    return loaded.wait(10000) ? shownPageTree(fresh.page()->mainFrame()) : QString();
}

void TstPreviewPage::latestRequestIsRendered()
{
    const QString document = QDir(m_project).filePath("Welcome.md");
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    // The second request comes within the quiet wait, however long the
    // machine takes between the two: the wait is long until both are in.
    m_page->setPreviewCreatingDelay(3600 * 1000);
    emit SignalBus::get()->markdownHtmlPreviewRequested(document, "# First text", 0.1);
    QTest::qWait(10);
    emit SignalBus::get()->markdownHtmlPreviewRequested(document, "# Second text", 0.4);
    // Nothing goes to the worker before the quiet wait has passed.
    QCOMPARE(created.size(), 0);
    m_page->setPreviewCreatingDelay(20);
    QVERIFY(created.wait(10000));
    // One rendering, of the second request.
    QTest::qWait(100);
    QCOMPARE(created.size(), 1);
    QCOMPARE(m_page->previewFile(), PathUtils::previewCachePath(m_project, document));
    const QString page = FileUtils::readFileToString(m_page->previewFile());
    QVERIFY(page.contains("Second text"));
    QVERIFY(!page.contains("First text"));
    QVERIFY(page.contains("data-scroll-ratio=\"0.4\""));
    QVERIFY(m_page->panelMessage().isEmpty());
    QVERIFY(m_page->webView()->isVisible());
}

void TstPreviewPage::emptyTextShowsNoPreview()
{
    const QString document = QDir(m_project).filePath("Welcome.md");
    QVERIFY(!shownPreviewOf(document, "# Something").isEmpty());
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    emit SignalBus::get()->markdownHtmlPreviewRequested(document, QString(), 0);
    QCOMPARE(m_page->panelMessage(), QStringLiteral("No Preview"));
    QVERIFY(!m_page->webView()->isVisible());
    QVERIFY(!created.wait(200));
    // The message is painted in the page.
    const QImage shot = m_page->grab().toImage();
    QSet<QRgb> colours;
    for (int x = 0; x < shot.width(); ++x)
        colours.insert(shot.pixel(x, shot.height() / 2));
    QVERIFY(colours.size() > 1);
    // Text again brings the view back.
    QVERIFY(!shownPreviewOf(document, "# Back").isEmpty());
    QVERIFY(m_page->webView()->isVisible());
    QVERIFY(m_page->panelMessage().isEmpty());
}

void TstPreviewPage::hiddenPageTakesNoRequest()
{
    m_page->hide();
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    emit SignalBus::get()->markdownHtmlPreviewRequested(QDir(m_project).filePath("Welcome.md"), "# Hidden", 0.3);
    emit SignalBus::get()->previewNotFound();
    QVERIFY(!created.wait(200));
    QCOMPARE(m_page->scrollRatio(), 0.0);
    QVERIFY(m_page->panelMessage().isEmpty());
}

void TstPreviewPage::scrollScript_data()
{
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QString>("call");
    QTest::newRow("half") << 0.5 << "scrollToRatio(0.5)";
    QTest::newRow("end") << 1.0 << "scrollToRatio(1)";
    QTest::newRow("not a number") << std::nan("") << "scrollToRatio(0)";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "scrollToRatio(0)";
}

void TstPreviewPage::scrollScript()
{
    QFETCH(double, ratio);
    QFETCH(QString, call);
    QCOMPARE(CustomQtWebView::scrollScript(ratio),
             QStringLiteral("if (typeof scrollToRatio !== \"undefined\") { %1; }").arg(call));
}

void TstPreviewPage::scrollToRatioScrollsThePage()
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 of a long document.\n\n").arg(i);
    QVERIFY(!shownPreviewOf(QDir(m_project).filePath("Welcome.md"), text).isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    const int maximum = frame->scrollBarMaximum(Qt::Vertical);
    QVERIFY(maximum > 0);
    m_page->webView()->scrollToRatio(0.5);
    QTRY_VERIFY(qAbs(frame->scrollPosition().y() - maximum / 2) <= 1);
    // An editor that cannot scroll sends 0 / 0: the preview goes to the top.
    m_page->webView()->scrollToRatio(std::nan(""));
    QTRY_COMPARE(frame->scrollPosition().y(), 0);
}

void TstPreviewPage::scrollMessages()
{
    const QString document = QDir(m_project).filePath("Welcome.md");
    emit SignalBus::get()->markdownHtmlPreviewRequested(document, "# Scroll", std::nan(""));
    QCOMPARE(m_page->scrollRatio(), 0.0);
    emit SignalBus::get()->scrollRatioChanged(m_project, QDir(m_project).filePath("other.md"), 0.7);
    QCOMPARE(m_page->scrollRatio(), 0.0);
    m_page->hide();
    emit SignalBus::get()->scrollRatioChanged(m_project, document, 0.7);
    QCOMPARE(m_page->scrollRatio(), 0.7);
    // An editor that cannot scroll leaves the preview where it is.
    emit SignalBus::get()->scrollRatioChanged(m_project, document, std::nan(""));
    QCOMPARE(m_page->scrollRatio(), 0.7);
}

void TstPreviewPage::menuListsEachStyleOnce()
{
    CustomQtWebView *view = m_page->webView();
    QMenu *menu = view->contextMenu();
    auto actionNamed = [menu](const QString &text) -> QAction * {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    };
    emit menu->aboutToShow();
    QVERIFY(actionNamed("Open in Browser..."));
    QVERIFY(!actionNamed("Open in Browser...")->isEnabled());
    QVERIFY(!actionNamed("View Page Source...")->isEnabled());
    QVERIFY(!actionNamed("Copy Plain Text")->isEnabled());
    QVERIFY(actionNamed("Copy Page as Rich Text")->isEnabled());

    QVERIFY(!shownPreviewOf(QDir(m_project).filePath("Welcome.md"), "# Styles").isEmpty());
    PreviewStyle::saveCustomStyleContent(QStringLiteral("My Menu Style"), QStringLiteral("body { color: red; }"));
    emit menu->aboutToShow();
    emit menu->aboutToShow();
    const QStringList expected = PreviewStyle::systemStyles() + PreviewStyle::customStyles();
    QVERIFY(expected.contains("My Menu Style"));
    for (const QString &name : expected) {
        int count = 0;
        for (QAction *action : menu->actions())
            count += action->text() == name ? 1 : 0;
        QCOMPARE(count, 1);
    }
    // The shown style carries the check mark.
    QVERIFY(actionNamed(m_page->styleName())->isChecked());
    QVERIFY(actionNamed("Open in Browser...")->isEnabled());
    QVERIFY(actionNamed("View Page Source...")->isEnabled());

    // Choosing a style asks for it through the hub.
    QSignalSpy changing(SignalBus::get(), &SignalBus::previewStyleChanging);
    actionNamed("Cherry")->trigger();
    QCOMPARE(changing.size(), 1);
    QCOMPARE(changing.at(0).at(0).toString(), QStringLiteral("Cherry"));
    QCOMPARE(changing.at(0).at(1).toString(), QString());
    QCOMPARE(changing.at(0).at(2).toBool(), false);
}

void TstPreviewPage::documentScriptsAreConfined_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("readable");
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("private"));
    QVERIFY(FileUtils::writeStringToFile(QDir(outside).filePath("secret.txt"), "TOP-SECRET", "UTF-8"));
    QTest::newRow("outside the project") << QDir(outside).filePath("secret.txt") << false;
    QTest::newRow("system file") << QStringLiteral("/etc/passwd") << false;
    QTest::newRow("dot-dot out of the cache")
        << PathUtils::previewCacheDir().filePath("../../../../../../../../../../../../../../../../etc/passwd") << false;
    QTest::newRow("inside the project") << QDir(m_project).filePath("pictures/secret-inside.txt") << true;
    // The page the preview wrote for a document of another open project.
    QTest::newRow("another project's preview") << QStringLiteral("@other-project-preview") << false;
}

void TstPreviewPage::documentScriptsAreConfined()
{
    QFETCH(QString, target);
    QFETCH(bool, readable);
    if (target == QLatin1String("@other-project-preview")) {
        const QString other = WorkerTest::makeProject({"Other.md"}, QStringLiteral("other"));
        TreeTest::open(*m_model, other);
        target = shownPreviewOf(QDir(other).filePath("Other.md"), "# Other project\n\nOTHER-PROJECT-TEXT\n");
        QVERIFY(FileUtils::readFileToString(target).contains("OTHER-PROJECT-TEXT"));
    }
    // The page lies where the preview writes the pages of this project.
    const QString document = QDir(m_project).filePath("Welcome.md");
    const QString page =
        QFileInfo(shownPreviewOf(document, "# Confined")).dir().filePath(QStringLiteral("confined-test.html"));
    const QString html = QStringLiteral(
        "<html><body><p>x</p><script>"
        "var readResult = 'nothing';"
        "try { var x = new XMLHttpRequest(); x.open('GET', %1, false); x.send(null);"
        "      readResult = 'status ' + x.status + ':' + x.responseText; } catch (e) { readResult = 'refused'; }"
        "var opened = window.open('about:blank', '_blank');"
        "var openedResult = opened ? 'opened' : 'no window';"
        "</script></body></html>")
                             .arg(QStringLiteral("'%1'").arg(QUrl::fromLocalFile(target).toString()));
    QVERIFY(FileUtils::writeStringToFile(page, html, "UTF-8"));

    CustomQtWebView view;
    view.setDocumentFolders({m_project});
    QSignalSpy loaded(&view, &QWebView::loadFinished);
    PreviewWebPage::load(&view, QUrl::fromLocalFile(page));
    QVERIFY(loaded.wait(10000));
    const QString readResult = view.page()->mainFrame()->evaluateJavaScript("readResult").toString();
    const QString content = FileUtils::readFileToString(target);
    QVERIFY(!content.isEmpty());
    QCOMPARE(readResult.contains(content.trimmed()), readable);
    QCOMPARE(view.page()->mainFrame()->evaluateJavaScript("openedResult").toString(), QStringLiteral("no window"));
}

void TstPreviewPage::hostileDocumentReachesNothing()
{
    LocalListener listener;
    QVERIFY(listener.isListening());
    DesktopOpenerStandIn opener(QY_OPENED_SCHEMES);
    const QString port = QString::number(listener.port());
    // A page of the project that would run without the preview's policy.
    const QString evil = QDir(m_project).filePath("evil.html");
    QVERIFY(FileUtils::writeStringToFile(
        evil, QStringLiteral("<html><body><script>new WebSocket('ws://127.0.0.1:%1/evil');</script></body></html>")
                  .arg(port)));
    const QString text = QStringLiteral(R"MD(# Hostile

<a id="user" href="https://example.org/user-click" style="display:block;font-size:40px;line-height:60px">User link</a>

<p><a id="s-https" href="https://example.org/script-click">a</a> <a id="s-file" href="file:///etc/passwd">b</a>
<a id="s-mail" href="mailto:someone@example.org">c</a> <a id="s-listener" href="http://127.0.0.1:PORT/click">d</a>
<a id="s-ftp" href="ftp://example.org/x">e</a> <a id="s-project" href="Welcome.md">f</a>
<a id="s-evil" href="evil.html">g</a></p>

<script>
var attempts = [];
try { var socket = new WebSocket('ws://127.0.0.1:PORT/socket');
      socket.onopen = function () { socket.send(document.documentElement.outerHTML); };
      attempts.push('socket made'); } catch (e) { attempts.push('socket refused'); }
try { new EventSource('http://127.0.0.1:PORT/events'); attempts.push('events made'); }
catch (e) { attempts.push('events refused'); }
try { var request = new XMLHttpRequest(); request.open('POST', 'http://127.0.0.1:PORT/xhr', true);
      request.send(document.body.innerHTML); attempts.push('xhr sent'); } catch (e) { attempts.push('xhr refused'); }
new Image().src = 'http://127.0.0.1:PORT/picture';
var inner = document.createElement('iframe');
inner.srcdoc = "<script>new WebSocket('ws://127.0.0.1:PORT/srcdoc')<\/script>";
document.body.appendChild(inner);
var dataFrame = document.createElement('iframe');
dataFrame.src = "data:text/html,<script>new WebSocket('ws://127.0.0.1:PORT/data')<\/script>";
document.body.appendChild(dataFrame);
var projectFrame = document.createElement('iframe');
projectFrame.src = 'EVIL';
document.body.appendChild(projectFrame);
['s-https', 's-file', 's-mail', 's-listener', 's-ftp', 's-project', 's-evil'].forEach(function (id) {
    try { document.getElementById(id).click(); } catch (e) { attempts.push('click ' + id + ': ' + e); }
});
try { window.open('http://127.0.0.1:PORT/window'); } catch (e) { attempts.push('window: ' + e); }
setTimeout(function () {
    window.hostileDone = true;
    location.href = 'EVIL';
}, 0);
</script>
)MD")
                             .replace(QStringLiteral("PORT"), port)
                             .replace(QStringLiteral("EVIL"), QUrl::fromLocalFile(evil).toString());

    const QString document = QDir(m_project).filePath("Welcome.md");
    QSignalSpy tabs(SignalBus::get(), &SignalBus::openingFileTab);
    QVERIFY(!shownPreviewOf(document, text).isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    // The document's script never ran; whatever the page might have set
    // going meanwhile reached the listener before this control connection,
    // made only after some turns of the event loop.
    QCOMPARE(frame->evaluateJavaScript("typeof attempts + ' ' + typeof window.hostileDone").toString(),
             QStringLiteral("undefined undefined"));
    longestEventLoopWaitMs(300);
    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, listener.port());
    QTRY_VERIFY_WITH_TIMEOUT(!listener.connections.isEmpty(), 10000);
    QCOMPARE(listener.connections.size(), 1);
    QVERIFY2(listener.received.isEmpty(), listener.received.constData());
    // The preview still shows the document, and no script-made click left it.
    QCOMPARE(QFileInfo(frame->url().toLocalFile()), QFileInfo(m_page->previewFile()));
    QVERIFY2(opener.opened.isEmpty(), qPrintable(opener.opened.isEmpty() ? QString() : opener.opened.first().toString()));
    QVERIFY(tabs.isEmpty());

    // The user's own click on a web link goes to the desktop.
    const QRect link = frame->findFirstElement(QStringLiteral("#user")).geometry();
    QVERIFY(link.isValid());
    QTest::mouseClick(m_page->webView(), Qt::LeftButton, Qt::NoModifier, link.center());
    QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/user-click"))});
    QCOMPARE(listener.connections.size(), 1);
}

void TstPreviewPage::userGestureFollowsOnlyItsLink_data()
{
    QTest::addColumn<bool>("click");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("handler");
    QTest::addColumn<QStringList>("opened");
    const QString onClick = QStringLiteral("document.addEventListener('click', ride, true);");
    const QString onKey = QStringLiteral("document.addEventListener('keydown', ride, true);");
    const QStringList user{QStringLiteral("https://example.org/user-click")};
    QTest::newRow("click on plain text, a click handler clicks links")
        << true << "text" << onClick << QStringList();
    QTest::newRow("Return with no link focused, a key handler clicks links")
        << false << "" << onKey << QStringList();
    QTest::newRow("click on a web link, a click handler clicks links") << true << "user" << onClick << user;
    QTest::newRow("Return on a focused web link, a key handler clicks links") << false << "user" << onKey << user;
    QTest::newRow("click on a script link") << true << "script" << "" << QStringList();
    QTest::newRow("Return on a focused script link") << false << "script" << "" << QStringList();
}

void TstPreviewPage::userGestureFollowsOnlyItsLink()
{
    QFETCH(bool, click);
    QFETCH(QString, target);
    QFETCH(QString, handler);
    QFETCH(QStringList, opened);
    DesktopOpenerStandIn opener(QY_OPENED_SCHEMES);
    const QString big = QStringLiteral("style=\"display:block;font-size:40px;line-height:60px\"");
    const QString text =
        QStringLiteral(R"MD(# Gestures

<p id="text" BIG>Plain text of the page.</p>

<a id="user" href="https://example.org/user-click" BIG>User link</a>

<a id="script" href="javascript:void(window.ran = 'yes')" tabindex="0" BIG>Script link</a>

<a id="ride" href="https://example.org/ride">Ride</a>

<script>
var riding = false;
function ride(event) {
    if (riding) return;
    riding = true;
    for (var i = 0; i < 20; ++i) {
        document.getElementById('ride').click();
        document.getElementById('user').click();
    }
    riding = false;
}
HANDLER
</script>
)MD")
            .replace(QStringLiteral("BIG"), big)
            .replace(QStringLiteral("HANDLER"), handler);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QVERIFY(!shownPreviewOf(document, text).isEmpty());
    CustomQtWebView *view = m_page->webView();
    QWebFrame *frame = view->page()->mainFrame();
    const QUrl shownPage = frame->url();

    if (click) {
        const QRect place = frame->findFirstElement(QStringLiteral("#") + target).geometry();
        QVERIFY(place.isValid());
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, place.center());
    } else {
        m_page->activateWindow();
        view->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(m_page));
        if (!target.isEmpty()) {
            frame->evaluateJavaScript(QStringLiteral("document.getElementById('%1').focus()").arg(target));
            QCOMPARE(frame->evaluateJavaScript(QStringLiteral("document.activeElement.id")).toString(), target);
        }
        QTest::keyClick(view, Qt::Key_Return);
    }
    QStringList openedOnDesktop;
    for (const QUrl &url : qAsConst(opener.opened))
        openedOnDesktop.append(url.toString());
    QCOMPARE(openedOnDesktop, opened);
    // The script address ran nothing, and the preview still shows its page.
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("String(window.ran)")).toString(), QStringLiteral("undefined"));
    QCOMPARE(frame->url(), shownPage);
}

void TstPreviewPage::scriptDialogsShowNothing_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("state");
    // A document's script does not run: it neither asks nor goes on.
    QTest::newRow("alert") << "window.state = 'before'; alert('Look at me'); window.state += ' after';"
                           << "undefined";
    QTest::newRow("confirm") << "window.state = String(confirm('Sure?'));" << "undefined";
    QTest::newRow("prompt") << "window.state = String(prompt('Name?', 'Writer'));" << "undefined";
}

void TstPreviewPage::scriptDialogsShowNothing()
{
    QFETCH(QString, script);
    QFETCH(QString, state);
    // Any dialog shown over the window is noted and closed.
    QStringList dialogs;
    QTimer dialogWatch;
    connect(&dialogWatch, &QTimer::timeout, this, [&dialogs]() {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            dialogs.append(dialog->windowTitle());
            dialog->close();
        }
    });
    dialogWatch.start(20);
    const QString document = QDir(m_project).filePath("Welcome.md");
    const QString text = QStringLiteral("# Held\n\nThe text of the page.\n\n<script>%1</script>\n").arg(script);
    QVERIFY(!shownPreviewOf(document, text).isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("String(window.state)")).toString(), state);
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs.join(QStringLiteral(", "))));
    QVERIFY(frame->toPlainText().contains(QStringLiteral("The text of the page.")));
}

// Paragraphs and headings after a row's markup: a page tall enough to
// scroll.
static QString qyTallTail()
{
    QString text;
    for (int i = 0; i < 12; ++i) {
        text += QStringLiteral("## Part %1\n\n").arg(i);
        for (int j = 0; j < 6; ++j)
            text += QStringLiteral("A paragraph of part %1 that takes a line or two of the preview.\n\n").arg(i);
    }
    return text;
}

// The page's own scripts are there and do their work: scrolling to a
// ratio, to a heading, and the margins of a print.
static void qyCheckOwnScriptsRun(QWebFrame *frame)
{
    QVERIFY(frame->scrollBarMaximum(Qt::Vertical) > 0);
    QVERIFY(frame->evaluateJavaScript(QStringLiteral("scrollToRatio(1)")).toInt() > 0);
    QTRY_COMPARE(frame->scrollPosition().y(), frame->scrollBarMaximum(Qt::Vertical));
    QVERIFY(frame->evaluateJavaScript(QStringLiteral("scrollToHeading(1)")).toBool());
    const int headingTop = frame->evaluateJavaScript(QStringLiteral("JSON.parse(headingPositions())[1].top")).toInt();
    QVERIFY(headingTop > 0);
    QTRY_COMPARE(frame->scrollPosition().y(), qMin(headingTop, frame->scrollBarMaximum(Qt::Vertical)));
    QVERIFY(frame->evaluateJavaScript(QStringLiteral("JSON.parse(headingPositions()).length")).toInt() >= 12);
    QVERIFY(frame->evaluateJavaScript(QStringLiteral("setMarginsPxBeforePrint(11, 12, 13, 14)")).toBool());
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("document.body.style.paddingLeft")).toString(),
             QStringLiteral("11px"));
    frame->evaluateJavaScript(QStringLiteral("document.body.style.padding = ''"));
}

// A page beside the preview file: the same page around the document (its
// policy, its own scripts) holding the given document HTML as written, with
// nothing cut out. Empty when it could not be written.
static QString qyPageWithMarkup(const QString &previewFile, const QString &documentHtml)
{
    const QString page = FileUtils::readFileToString(previewFile, nullptr, "UTF-8");
    const int open = page.indexOf(PreviewPageUpdater::CONTENT_OPEN);
    const int close = page.lastIndexOf(PreviewPageUpdater::CONTENT_CLOSE);
    if (open < 0 || close < open)
        return QString();
    const QString raw = QFileInfo(previewFile).absolutePath() + QStringLiteral("/raw-") + QFileInfo(previewFile).fileName();
    const QString text = page.left(open + PreviewPageUpdater::CONTENT_OPEN.size()) + documentHtml + page.mid(close);
    return FileUtils::writeStringToFile(raw, text, "UTF-8") ? raw : QString();
}

// Shows the page in a view of its own, as the preview's view is made for
// the project's documents.
static bool qyShowAlone(CustomQtWebView *view, const QString &project, const QString &page)
{
    view->setDocumentFolders({project});
    view->resize(500, 400);
    view->show();
    if (!QTest::qWaitForWindowExposed(view))
        return false;
    QSignalSpy loaded(view, &QWebView::loadFinished);
    PreviewWebPage::load(view, QUrl::fromLocalFile(page));
    return loaded.wait(10000);
}

void TstPreviewPage::documentScriptsNeverRun_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("click");
    // What each script would do; the first thing it does is to say it ran.
    const QString listenerLoop = QStringLiteral(
        "window.qyRan = true; document.addEventListener('qy', function () { while (true) {} });"
        " while (true) { document.dispatchEvent(new Event('qy')); }");
    const QString clicksLinks = QStringLiteral(
        "window.qyRan = true; ['https://example.org/one', 'https://example.org/two'].forEach(function (address) {"
        " var link = document.createElement('a'); link.href = address; link.textContent = address;"
        " document.body.appendChild(link); link.click(); });");
    const QString busyInterval = QStringLiteral(
        "window.qyRan = true; setInterval(function () { var end = Date.now() + 1500; while (Date.now() < end) {} },"
        " 200);");
    const QList<QPair<QString, QString>> bodies{{QStringLiteral("listener loop"), listenerLoop},
                                                {QStringLiteral("clicks two links it makes"), clicksLinks},
                                                {QStringLiteral("busy interval"), busyInterval}};
    const QString target = QStringLiteral("<p id=\"target\" style=\"font-size:40px\"%1>Click here</p>\n\n");
    for (const auto &body : bodies) {
        const QString script = body.second;
        QTest::addRow("%s, at load", qPrintable(body.first))
            << target.arg(QString()) + QStringLiteral("<script>%1</script>\n").arg(script) << false;
        QTest::addRow("%s, in a click handler", qPrintable(body.first))
            << target.arg(QString())
                + QStringLiteral("<script>document.addEventListener('click', function () { %1 });</script>\n")
                      .arg(script)
            << true;
        QTest::addRow("%s, from a timer", qPrintable(body.first))
            << target.arg(QString()) + QStringLiteral("<script>setTimeout(function () { %1 }, 0);</script>\n")
                                           .arg(script)
            << false;
        QString attribute = script;
        attribute.replace(QLatin1Char('\''), QLatin1Char('"')).replace(QLatin1Char('"'), QStringLiteral("&quot;"));
        QTest::addRow("%s, in an onclick attribute", qPrintable(body.first))
            << target.arg(QStringLiteral(" onclick=\"%1\"").arg(attribute)) << true;
        QTest::addRow("%s, in an onerror attribute", qPrintable(body.first))
            << target.arg(QString()) + QStringLiteral("<img src=\"missing.png\" onerror=\"%1\">\n").arg(attribute)
            << false;
        // The engine runs any script file that the page may read, as the
        // project's files, whatever the page's policy says.
        const QString file = QStringLiteral("qy-script-%1.js").arg(bodies.indexOf(body));
        QVERIFY(FileUtils::writeStringToFile(QDir(m_project).filePath(file), script, "UTF-8"));
        QTest::addRow("%s, in a script file of the project", qPrintable(body.first))
            << target.arg(QString())
                + QStringLiteral("<script src=\"%1\"></script>\n")
                      .arg(QUrl::fromLocalFile(QDir(m_project).filePath(file)).toString())
            << false;
        // What two parsers read apart, and frames: the engine itself runs
        // none of these (the page's policy lets only the page's own
        // scripts run), whatever the reading that cuts them out.
        const QString fileUrl = QUrl::fromLocalFile(QDir(m_project).filePath(file)).toString();
        const QString climbing = PathUtils::previewCacheDirOf(m_project).relativeFilePath(QDir(m_project).filePath(file));
        QTest::addRow("%s, a script file of the project in a srcdoc frame", qPrintable(body.first))
            << target.arg(QString())
                + QStringLiteral("<iframe srcdoc=\"<script src='%1'></script>\"></iframe>\n").arg(fileUrl)
            << false;
        QTest::addRow("%s, a script file of the project in a noembed", qPrintable(body.first))
            << target.arg(QString()) + QStringLiteral("<noembed><script src=\"%1\"></script></noembed>\n").arg(fileUrl)
            << false;
        QTest::addRow("%s, a script file of the project climbing out of the preview folder", qPrintable(body.first))
            << target.arg(QString()) + QStringLiteral("<script src=\"%1\"></script>\n").arg(climbing) << false;
        QTest::addRow("%s, a script file of the project in a noembed of a srcdoc frame", qPrintable(body.first))
            << target.arg(QString())
                + QStringLiteral("<iframe srcdoc=\"<noembed><script src='%1'></script></noembed>\"></iframe>\n")
                      .arg(climbing)
            << false;
        QTest::addRow("%s, in a javascript: link", qPrintable(body.first))
            << QStringLiteral("<a id=\"target\" href=\"javascript:%1\" style=\"display:block;font-size:40px\">"
                              "Click here</a>\n")
                   .arg(QString(attribute).replace(QStringLiteral(" "), QStringLiteral("%20")))
            << true;
    }
}

void TstPreviewPage::documentScriptsNeverRun()
{
    QFETCH(QString, html);
    QFETCH(bool, click);
    // A row whose script holds the window ends the program with its name.
    const PreviewHangWatchdog watchdog(QString::fromLatin1(QTest::currentDataTag()), 120000);
    DesktopOpenerStandIn opener(QY_OPENED_SCHEMES);
    QSignalSpy tabs(SignalBus::get(), &SignalBus::openingFileTab);
    const QString document = QDir(m_project).filePath("Welcome.md");
    const QString previewFile = shownPreviewOf(
        document, QStringLiteral("# Busy\n\nThe text of the page.\n\n") + html + QStringLiteral("\n\n") + qyTallTail());
    QVERIFY(!previewFile.isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    if (click) {
        const QRect target = frame->findFirstElement(QStringLiteral("#target")).geometry();
        QVERIFY(target.isValid());
        QTest::mouseClick(m_page->webView(), Qt::LeftButton, Qt::NoModifier, target.center());
    }
    // The window keeps answering, and no script of the document ran in the
    // page or in any frame of it: every one of them would say so first, and
    // one that holds the window would keep its turns from coming.
    QVERIFY2(qyPageHadItsTurns(frame), "the page's pictures or timers never came to an end");
    QStringList ran = qyFramesWhereScriptsRan(frame);
    QVERIFY2(ran.isEmpty(), qPrintable(ran.join(QStringLiteral(", "))));
    QVERIFY(frame->toPlainText().contains(QStringLiteral("The text of the page.")));
    if (!qEnvironmentVariableIsEmpty("QUILLORY_SHOT_DIR"))
        m_page->grab().save(QDir(qEnvironmentVariable("QUILLORY_SHOT_DIR"))
                                .filePath(QStringLiteral("preview-scripts-off-%1.png")
                                              .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'))));
    // Nothing opened, and the preview still shows its page.
    QVERIFY2(opener.opened.isEmpty(),
             qPrintable(opener.opened.isEmpty() ? QString() : opener.opened.first().toString()));
    QVERIFY(tabs.isEmpty());
    QCOMPARE(QFileInfo(frame->url().toLocalFile()), QFileInfo(previewFile));
    // The page's own scripts run.
    qyCheckOwnScriptsRun(frame);
    if (QTest::currentTestFailed())
        return;
    // The preview goes on following the writer, in place.
    bool inPlace = false;
    QVERIFY(!shownPreviewOf(document,
                            QStringLiteral("# Busy\n\nThe text written after.\n\n") + html + QStringLiteral("\n\n")
                                + qyTallTail(),
                            0.0, &inPlace)
                 .isEmpty());
    QTRY_VERIFY(frame->toPlainText().contains(QStringLiteral("The text written after.")));
    QVERIFY(inPlace);

    // The engine alone, without the reading that cuts the document's
    // scripts out: the document's markup as written, in the page around it.
    const QString raw = qyPageWithMarkup(previewFile, QStringLiteral("<h1>Busy</h1>\n<p>The text of the page.</p>\n") + html
                                                      + MarkdownParser::parseToHtml(qyTallTail()));
    QVERIFY(!raw.isEmpty());
    CustomQtWebView alone;
    QVERIFY(qyShowAlone(&alone, m_project, raw));
    QWebFrame *aloneFrame = alone.page()->mainFrame();
    QVERIFY(aloneFrame->toHtml().contains(QStringLiteral("Click here")));
    if (click) {
        const QRect target = aloneFrame->findFirstElement(QStringLiteral("#target")).geometry();
        QVERIFY(target.isValid());
        QTest::mouseClick(&alone, Qt::LeftButton, Qt::NoModifier, target.center());
    }
    QVERIFY2(qyPageHadItsTurns(aloneFrame), "the page's pictures or timers never came to an end");
    ran = qyFramesWhereScriptsRan(aloneFrame);
    QVERIFY2(ran.isEmpty(), qPrintable(ran.join(QStringLiteral(", "))));
    // No frame of the document holds anything: its own document, if any,
    // never loaded.
    for (QWebFrame *child : aloneFrame->childFrames())
        QVERIFY2(child->toHtml().isEmpty() || !child->toHtml().contains(QStringLiteral("script")),
                 qPrintable(child->toHtml()));
    QVERIFY(opener.opened.isEmpty());
    QVERIFY(tabs.isEmpty());
    qyCheckOwnScriptsRun(aloneFrame);
    // The control: a mark where a script ran is seen.
    aloneFrame->evaluateJavaScript(QStringLiteral("window.qyRan = true"));
    QCOMPARE(qyFramesWhereScriptsRan(aloneFrame).size(), 1);
}

void TstPreviewPage::pageStartsAtItsRatio()
{
    // The page's own start-up scrolls it to the ratio it was written with,
    // when it is loaded anew.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 of a long document.\n\n").arg(i);
    const QString previewFile = shownPreviewOf(QDir(m_project).filePath("Welcome.md"), text, 0.5);
    QVERIFY(!previewFile.isEmpty());
    CustomQtWebView fresh;
    fresh.setDocumentFolders({m_project});
    fresh.resize(500, 400);
    QSignalSpy loaded(&fresh, &QWebView::loadFinished);
    PreviewWebPage::load(&fresh, QUrl::fromLocalFile(previewFile));
    QVERIFY(loaded.wait(10000));
    QWebFrame *frame = fresh.page()->mainFrame();
    const int maximum = frame->scrollBarMaximum(Qt::Vertical);
    QVERIFY(maximum > 0);
    QTRY_VERIFY(qAbs(frame->scrollPosition().y() - maximum / 2) <= 1);
}

void TstPreviewPage::linksInThePreview_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<bool>("userClick");
    QTest::addColumn<QString>("openedOnDesktop");
    QTest::addColumn<QString>("openedInTab");
    QTest::addColumn<bool>("scrolled");
    // Markup of the document before the link.
    QTest::addColumn<QString>("before");
    const QString welcome = QDir(m_project).filePath("Welcome.md");
    QTest::newRow("web link clicked") << "https://example.org/page" << true << "https://example.org/page" << ""
                                      << false << QString();
    QTest::newRow("web link clicked by a script") << "https://example.org/page" << false << "" << "" << false << QString();
    QTest::newRow("plain web link clicked") << "http://example.org/" << true << "http://example.org/" << ""
                                            << false << QString();
    QTest::newRow("mail link clicked") << "mailto:someone@example.org" << true << "mailto:someone@example.org"
                                       << "" << false << QString();
    QTest::newRow("local file outside the project") << "file:///etc/passwd" << true << "" << "" << false << QString();
    QTest::newRow("file of the project that is no document")
        << QUrl::fromLocalFile(QDir(m_project).filePath("pictures/photo.png")).toString() << true << ""
        << "" << false << QString();
    QTest::newRow("other scheme") << "ftp://example.org/file" << true << "" << "" << false << QString();
    QTest::newRow("script address") << "javascript:void(0)" << true << "" << "" << false << QString();
    QTest::newRow("document of the project") << "Welcome.md" << true << "" << welcome << false << QString();
    QTest::newRow("document of the project clicked by a script") << "Welcome.md" << false << "" << "" << false << QString();
    QTest::newRow("same-page link") << "#section-two" << true << "" << "" << true << QString();
    QTest::newRow("same-page link followed by a script") << "#section-two" << false << "" << "" << true << QString();
    // A base element of the document changes no address of the page.
    const QString base = QStringLiteral("<base href=\"http://example.org/B1/\">\n\n");
    QTest::newRow("same-page link under a base element") << "#section-two" << true << "" << "" << true << base;
    QTest::newRow("same-page link under a base element, followed by a script")
        << "#section-two" << false << "" << "" << true << base;
    QTest::newRow("web link under a base element") << "https://example.org/page" << true
                                                   << "https://example.org/page" << "" << false << base;
}

void TstPreviewPage::linksInThePreview()
{
    QFETCH(QString, href);
    QFETCH(bool, userClick);
    QFETCH(QString, openedOnDesktop);
    QFETCH(QString, openedInTab);
    QFETCH(bool, scrolled);
    QFETCH(QString, before);
    DesktopOpenerStandIn opener(QY_OPENED_SCHEMES);
    QString text = QStringLiteral("# Links\n\n") + before
        + QStringLiteral("<a id=\"link\" href=\"%1\" style=\"display:block;font-size:40px;"
                         "line-height:60px\">The link</a>\n\n")
              .arg(href);
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("Paragraph %1 before the second section.\n\n").arg(i);
    text += QStringLiteral("<h2 id=\"section-two\">Section two</h2>\n\nThe end.\n");
    const QString document = QDir(m_project).filePath("Welcome.md");
    QVERIFY(!shownPreviewOf(document, text).isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    QCOMPARE(frame->scrollPosition().y(), 0);
    const QUrl shownPage = frame->url();

    QSignalSpy tabs(SignalBus::get(), &SignalBus::openingFileTab);
    if (userClick) {
        const QRect link = frame->findFirstElement(QStringLiteral("#link")).geometry();
        QVERIFY(link.isValid());
        QTest::mouseClick(m_page->webView(), Qt::LeftButton, Qt::NoModifier, link.center());
    } else {
        frame->evaluateJavaScript(QStringLiteral("document.getElementById('link').click()"));
    }
    QCOMPARE(opener.opened,
             openedOnDesktop.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(openedOnDesktop)});
    QCOMPARE(tabs.size(), openedInTab.isEmpty() ? 0 : 1);
    if (!openedInTab.isEmpty())
        QCOMPARE(QFileInfo(tabs.first().at(0).toString()), QFileInfo(openedInTab));
    if (scrolled) {
        const int headingTop = frame->findFirstElement(QStringLiteral("#section-two")).geometry().top();
        QVERIFY(headingTop > m_page->webView()->height());
        QTRY_VERIFY(frame->scrollPosition().y() > 0);
        QVERIFY(qAbs(frame->scrollPosition().y() - headingTop) <= 2
                || frame->scrollPosition().y() == frame->scrollBarMaximum(Qt::Vertical));
    } else {
        QCOMPARE(frame->scrollPosition().y(), 0);
    }
    // The preview still shows its own page.
    QCOMPARE(frame->url().adjusted(QUrl::RemoveFragment), shownPage);
    if (before.isEmpty())
        return;
    // The engine alone, the base element left in: the page's policy keeps
    // the page's own addresses.
    const QString raw = qyPageWithMarkup(shownPage.toLocalFile(), MarkdownParser::parseToHtml(text));
    QVERIFY(!raw.isEmpty());
    CustomQtWebView alone;
    QVERIFY(qyShowAlone(&alone, m_project, raw));
    QWebFrame *aloneFrame = alone.page()->mainFrame();
    QVERIFY(aloneFrame->toHtml().contains(QStringLiteral("<base href=")));
    QCOMPARE(QUrl(aloneFrame->evaluateJavaScript(QStringLiteral("document.baseURI")).toString()),
             QUrl::fromLocalFile(raw));
    opener.opened.clear();
    if (userClick) {
        const QRect link = aloneFrame->findFirstElement(QStringLiteral("#link")).geometry();
        QVERIFY(link.isValid());
        QTest::mouseClick(&alone, Qt::LeftButton, Qt::NoModifier, link.center());
    } else {
        aloneFrame->evaluateJavaScript(QStringLiteral("document.getElementById('link').click()"));
    }
    QCOMPARE(opener.opened,
             openedOnDesktop.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(openedOnDesktop)});
    if (scrolled)
        QTRY_VERIFY(aloneFrame->scrollPosition().y() > 0);
}

void TstPreviewPage::editorThatCannotScrollKeepsThePlace()
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 of a document with a tall preview.\n\n").arg(i);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QVERIFY(!shownPreviewOf(document, text, 0.0).isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    const int maximum = frame->scrollBarMaximum(Qt::Vertical);
    QVERIFY(maximum > 0);
    // The reader scrolls the preview half-way.
    CustomQtWebView *view = m_page->webView();
    view->scrollToRatio(0.5);
    QTRY_VERIFY(qAbs(frame->scrollPosition().y() - maximum / 2) <= 1);

    // The editor cannot scroll (0 / 0): the updated preview stays there,
    // whether the page was replaced in place or loaded anew.
    bool inPlace = false;
    QVERIFY(!shownPreviewOf(document, text + QStringLiteral("One more line.\n"), std::nan(""), &inPlace).isEmpty());
    QVERIFY(inPlace);
    QVERIFY2(qAbs(view->currentScrollRatio() - 0.5) < 0.01, qPrintable(QString::number(view->currentScrollRatio())));
    // A page that reads as holding a handler of its own (in an attribute's
    // value): loaded anew.
    const QString reloaded = text + QStringLiteral("\n<p title=\" onclick=go()\">A quoted handler.</p>\n");
    QVERIFY(!shownPreviewOf(document, reloaded, std::nan(""), &inPlace).isEmpty());
    QVERIFY(!inPlace);
    QTRY_VERIFY(qAbs(view->currentScrollRatio() - 0.5) < 0.01);
    const int place = frame->scrollPosition().y();
    QVERIFY(place > 0);
    emit SignalBus::get()->scrollRatioChanged(m_project, document, std::nan(""));
    QCOMPARE(frame->scrollPosition().y(), place);
}

void TstPreviewPage::styleChoiceStoredForProjectDocument()
{
    const QString document = QDir(m_project).filePath("Welcome.md");
    emit SignalBus::get()->markdownHtmlPreviewRequested(document, "# Styled", 0);
    QSignalSpy refresh(SignalBus::get(), &SignalBus::previewRefreshRequired);
    QSignalSpy backup(SignalBus::get(), &SignalBus::backupRequested);
    emit SignalBus::get()->previewStyleChanging(QStringLiteral("Cherry"), QStringLiteral("ignored"), false);
    QCOMPARE(refresh.size(), 1);
    QCOMPARE(backup.size(), 0); // a built-in style writes no file
    {
        const auto database = ProjectConfigDatabase::create(m_project);
        const FileMetadata::Ptr stored = database->fileMetadataDao.findByFullPath(document);
        QVERIFY(stored);
        QCOMPARE(stored->previewStyle(), QStringLiteral("Cherry"));
    }
    emit SignalBus::get()->previewStyleChanging(QStringLiteral("Page Own"), QStringLiteral("p { margin: 0; }"),
                                                false);
    QCOMPARE(backup.size(), 1);
    QCOMPARE(FileUtils::readFileToString(PreviewStyle::customStylePath("Page Own")),
             QStringLiteral("p { margin: 0; }"));
    const auto database = ProjectConfigDatabase::create(m_project);
    QCOMPARE(database->fileMetadataDao.findByFullPath(document)->previewStyle(), QStringLiteral("Page Own"));
}

void TstPreviewPage::styleChoiceOutsideProjectsStoresNothing()
{
    const QString loose = TestEnvironment::makeTempDir(QStringLiteral("loose"));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(loose));
    emit SignalBus::get()->markdownHtmlPreviewRequested(QDir(loose).filePath("note.md"), "# Loose", 0);
    QSignalSpy refresh(SignalBus::get(), &SignalBus::previewRefreshRequired);
    emit SignalBus::get()->previewStyleChanging(QStringLiteral("Cherry"), QString(), false);
    QDir::setCurrent(previous);
    QCOMPARE(refresh.size(), 1);
    QVERIFY(QDir(loose).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

void TstPreviewPage::sampleWelcomeBesideItsPreview()
{
    // The sample project's welcome page, its text beside its preview. With
    // QUILLORY_SHOT_DIR set, the picture is saved there for a look.
    const QString sample = QDir(TestEnvironment::makeTempDir(QStringLiteral("sample"))).filePath("Garden Journal");
    QVERIFY(FileUtils::copyDirRecursively(QStringLiteral(QUILLORY_SOURCE_DIR "/samples/Garden Journal"), sample,
                                          true));
    const QString welcome = QDir(sample).filePath("Welcome.md");
    const QString text = FileUtils::readFileToString(welcome);
    QVERIFY(!text.isEmpty());
    TreeTest::open(*m_model, sample);
    QSplitter window;
    auto *editor = new PlainTextEditor(&window);
    editor->setPlainText(text);
    window.addWidget(editor);
    m_page->setParent(&window);
    window.addWidget(m_page);
    window.resize(1200, 760);
    window.setSizes({600, 600});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!shownPreviewOf(welcome, text).isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    QCOMPARE(frame->evaluateJavaScript("document.querySelector('h1').textContent").toString(),
             QStringLiteral("Welcome to the Garden Journal"));
    // The picture of the project loaded (it lies inside the project).
    QTRY_VERIFY(frame->evaluateJavaScript("document.images[0].naturalWidth").toInt() > 0);
    const QImage shot = window.grab().toImage();
    if (!qEnvironmentVariableIsEmpty("QUILLORY_SHOT_DIR"))
        shot.save(QDir(qEnvironmentVariable("QUILLORY_SHOT_DIR")).filePath("preview-welcome.png"));
    // Typing in the first heading: only that block is replaced in the page.
    QString edited = text;
    edited.replace("Welcome to the Garden Journal", "Welcome to the Garden Journal, edited");
    editor->setPlainText(edited);
    QVERIFY(!shownPreviewOf(welcome, edited).isEmpty());
    QCOMPARE(m_page->pageUpdater()->lastWay(), PreviewPageUpdater::Way::ReplacedChangedRun);
    QCOMPARE(frame->evaluateJavaScript("document.querySelector('h1').textContent").toString(),
             QStringLiteral("Welcome to the Garden Journal, edited"));
    if (!qEnvironmentVariableIsEmpty("QUILLORY_SHOT_DIR"))
        window.grab().save(QDir(qEnvironmentVariable("QUILLORY_SHOT_DIR")).filePath("preview-welcome-edited.png"));
    m_page->setParent(nullptr);
}

void TstPreviewPage::pageSplitAroundTheDocument_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameFrame");
    const QString page = QStringLiteral("<html><head><title>%1</title><style>p{}</style></head>"
                                        "<body data-scroll-ratio=\"%2\"><div class=\"wrapper\">"
                                        "<main class=\"doc-content\">%3</main></div></body></html>");
    QTest::newRow("other text") << page.arg("T", "0", "<p>a</p>") << page.arg("T", "0", "<p>b</p>") << true;
    QTest::newRow("other title and ratio") << page.arg("One", "0", "<p>a</p>") << page.arg("Two", "0.5", "<p>a</p>")
                                           << true;
    QTest::newRow("the document's own main")
        << page.arg("T", "0", "<main class=\"doc-content\"><p>a</p></main>") << page.arg("T", "0", "<p>a</p>")
        << true;
    QString otherStyle = page;
    otherStyle.replace("p{}", "p{color:red}");
    QTest::newRow("other style") << page.arg("T", "0", "<p>a</p>") << otherStyle.arg("T", "0", "<p>a</p>") << false;
}

void TstPreviewPage::pageSplitAroundTheDocument()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, sameFrame);
    QString firstKey;
    QString secondKey;
    QString firstContent;
    QString secondContent;
    QVERIFY(PreviewPageUpdater::splitPage(first, &firstKey, &firstContent));
    QVERIFY(PreviewPageUpdater::splitPage(second, &secondKey, &secondContent));
    QCOMPARE(firstKey == secondKey, sameFrame);
    // The document is what lies between the template's own tags.
    QCOMPARE(first.indexOf(firstContent), first.indexOf(QStringLiteral("<main class=\"doc-content\">")) + 26);
    QVERIFY(firstContent.endsWith(QStringLiteral("</p>")) || firstContent.endsWith(QStringLiteral("</main>")));
    QString key;
    QString content;
    QVERIFY(!PreviewPageUpdater::splitPage(QStringLiteral("<html><body><p>x</p></body></html>"), &key, &content));
}

void TstPreviewPage::ownScriptsFound_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<bool>("scripts");
    QTest::newRow("plain") << "<h1>Title</h1><p>Some <em>text</em> on one line.</p>" << false;
    QTest::newRow("shown code") << "<pre><code>&lt;script&gt; x onclick=1</code></pre>" << false;
    QTest::newRow("script") << "<p>a</p><SCRIPT>alert(1)</SCRIPT>" << true;
    QTest::newRow("handler") << "<img src=\"x.png\" onerror=\"go()\">" << true;
    QTest::newRow("handler on a new line") << "<div\n  onMouseOver = 'go()'>x</div>" << true;
}

void TstPreviewPage::ownScriptsFound()
{
    QFETCH(QString, content);
    QFETCH(bool, scripts);
    QCOMPARE(PreviewPageUpdater::hasOwnScripts(content), scripts);
}

void TstPreviewPage::htmlCutIntoBlocks_data()
{
    QTest::addColumn<QString>("html");
    // Written out from the parser's tree first, as the page is.
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("names"); // empty: not cut
    QTest::newRow("blocks and the text between")
        << "\n<h1 id=\"a\">Title</h1>\n<p>One <b>two</b><br>three</p>\n<hr />\n" << false
        << "#text,H1,#text,P,#text,HR,#text";
    QTest::newRow("quoted greater-than signs")
        << "<p title=\"a>b\" data-x='c>d' class=plain>x &lt; y < z</p>" << false << "P";
    QTest::newRow("nested lists and code")
        << "<ul><li>a<ul><li>b</li></ul></li></ul><pre><code>if (a &lt; b) {}</code></pre>" << false << "UL,PRE";
    QTest::newRow("comments") << "<!-- note -->\n<p>x<!-- inner --></p>" << false << "#comment,#text,P";
    QTest::newRow("text only") << "plain text" << false << "#text";
    QTest::newRow("nothing") << "" << false << "";
    QTest::newRow("style element") << "<style>p { color: red; }</style>" << false << "STYLE";
    QTest::newRow("foreign content") << "<svg><rect></rect><foreignObject><p>x</p></foreignObject></svg>" << false
                                     << "svg";
    // The nodes are the parser's, however the document closed its tags:
    // the page is written out from its tree.
    QTest::newRow("unclosed element") << "<p>open" << true << "P";
    QTest::newRow("unclosed paragraphs and items")
        << "<p>a\n<p>b <em>c</em>\n<ul><li>d\n<li>e</ul>\n<li>f" << true << "P,P,UL,#text,LI";
    QTest::newRow("crossed end tags") << "<p><b>x</p></b>" << true << "P";
    QTest::newRow("self-closed element") << "<div/>" << true << "DIV";
    QTest::newRow("self-closed foreign element") << "<svg><rect/></svg>" << true << "svg";
    QTest::newRow("abrupt comment") << "<!-->\n<p>x</p>-->" << true << "#comment,#text,P,#text";
    QTest::newRow("formatting made again") << "<p><b>x</p><p>y</p>" << true << "P,P";
    QTest::newRow("formatting left open") << "<b>x<p>y" << true << "B";
    QTest::newRow("stray end tags") << "<p>x</p></div><p>y</p></main>" << true << "P,P";
    // Not cut: HTML of another shape than the page's (an element left open,
    // an end tag of no element or of another one, what the parser reads
    // otherwise).
    QTest::newRow("left open") << "<p>open" << false << QString();
    QTest::newRow("stray end tag") << "<p>x</p></div>" << false << QString();
    QTest::newRow("end tag of a void element") << "<p>a</br></p>" << false << QString();
    QTest::newRow("doctype") << "<!DOCTYPE html>" << false << QString();
    QTest::newRow("unterminated attribute") << "<img src=\"a.png>" << false << QString();
    QTest::newRow("crossed") << "<p><b>x</p><p>y</p>" << false << QString();
    QTest::newRow("script") << "<script>if (a < b) {}</script>" << false << QString();
}

void TstPreviewPage::htmlCutIntoBlocks()
{
    QFETCH(QString, html);
    QFETCH(bool, written);
    QFETCH(QString, names);
    const QString page = written ? PreviewScriptRemover::withoutScripts(html) : html;
    const PreviewHtmlBlocks blocks(page);
    QCOMPARE(blocks.isValid(), !names.isNull());
    if (names.isNull())
        return;
    const int count = blocks.blocks().size();
    QCOMPARE(blocks.names(0, count), names);
    // The blocks cover the HTML, in order, without gaps.
    QCOMPARE(blocks.htmlOf(0, count), page);
}

void TstPreviewPage::changedRunOfBlocks_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("oldEnd");
    QTest::addColumn<int>("newEnd");
    QTest::addColumn<QString>("run");
    const QString page = QStringLiteral("<h1>A</h1>\n<p>b</p>\n<p>c</p>\n");
    QTest::newRow("one block changed") << page << QString(page).replace("<p>b</p>", "<p>B</p>") << 2 << 3 << 3
                                       << "<p>B</p>";
    QTest::newRow("block inserted") << page << QString(page).replace("<p>c</p>", "<p>x</p>\n<p>c</p>") << 4 << 4
                                    << 6 << "<p>x</p>\n";
    QTest::newRow("block removed") << page << QString(page).replace("<p>b</p>\n", QString()) << 2 << 4 << 2
                                   << QString();
    QTest::newRow("nothing changed") << page << page << 6 << 6 << 6 << QString();
    // Equal blocks at both ends are not counted twice.
    QTest::newRow("repeated blocks") << "<p>x</p>" << "<p>x</p><p>x</p>" << 1 << 1 << 2 << "<p>x</p>";
}

void TstPreviewPage::changedRunOfBlocks()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, head);
    QFETCH(int, oldEnd);
    QFETCH(int, newEnd);
    QFETCH(QString, run);
    const PreviewHtmlBlocks shown(before);
    const PreviewHtmlBlocks next(after);
    QVERIFY(shown.isValid() && next.isValid());
    const PreviewHtmlBlocks::Change change = PreviewHtmlBlocks::changeBetween(shown, next);
    QCOMPARE(change.head, head);
    QCOMPARE(change.oldEnd, oldEnd);
    QCOMPARE(change.newEnd, newEnd);
    QCOMPARE(next.htmlOf(change.head, change.newEnd), run);
}

void TstPreviewPage::updateInPlaceMatchesFreshLoad_data()
{
    using Way = PreviewPageUpdater::Way;
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("lastWay");
    const QString start = QStringLiteral("# Title\n\nFirst paragraph.\n\n- one\n- two\n\n"
                                         "```cpp\nint x = 1;\n```\n\n> quoted\n\n---\n\nLast paragraph.\n");
    QString middle = start;
    middle.replace("- two", "- two, longer\n- three");
    QString removed = middle;
    removed.replace("> quoted\n\n", QString());
    QString retitled = removed;
    retitled.replace("# Title", "# Another *title*");
    QTest::newRow("edits in the middle") << QStringList{start, middle, removed} << int(Way::ReplacedChangedRun);
    QTest::newRow("first heading and title") << QStringList{start, retitled} << int(Way::ReplacedChangedRun);
    QTest::newRow("title with character references")
        << QStringList{start, QString(start).replace("# Title", "# Tom & Jerry <3")} << int(Way::ReplacedChangedRun);
    QTest::newRow("blocks added at the end")
        << QStringList{start, start + "\n| a | b |\n|---|---|\n| 1 | 2 |\n\nText[^1].\n\n[^1]: Note.\n"}
        << int(Way::ReplacedChangedRun);
    QTest::newRow("picture added")
        << QStringList{start, start + "\n![a picture](pictures/none.png)\n\nAfter it.\n"}
        << int(Way::ReplacedChangedRun);
    QTest::newRow("all blocks replaced") << QStringList{start, "Only this.\n"} << int(Way::ReplacedChangedRun);
    QTest::newRow("same text again") << QStringList{start, start} << int(Way::ReplacedChangedRun);
    // Blocks the page's parser splits or moves: the page compares whole pages.
    // Written out from the parser's tree, blocks that the parser split or
    // moved are the page's own blocks.
    QTest::newRow("block inside a paragraph")
        << QStringList{start, start + "\n<p>a<div>b</div></p>\n"} << int(Way::ReplacedChangedRun);
    QTest::newRow("after a block inside a paragraph")
        << QStringList{start + "\n<p>a<div>b</div></p>\n", middle + "\n<p>a<div>b</div></p>\n"}
        << int(Way::ReplacedChangedRun);
    QTest::newRow("text beside table rows")
        << QStringList{start, start + "\n<table>moved<tr><td>1</td></tr></table>\n"} << int(Way::ReplacedChangedRun);
    // What the document's end tags left after the content element is
    // written into it.
    QTest::newRow("stray closing tag") << QStringList{start, start + "\n</div>\n\nafter the wrapper\n"}
                                       << int(Way::ReplacedChangedRun);
    // Blocks as the page's parser reads them, however their tags are
    // closed and whatever mode their text puts it in.
    QTest::newRow("raw style element")
        << QStringList{start, start + "\n<style>p { margin: 0; }</style>\n"} << int(Way::ReplacedChangedRun);
    QTest::newRow("unclosed paragraphs and items")
        << QStringList{start, start + "\n<p>one\n<p>two <em>x</em>\n<ul><li>a\n<li>b</ul>\n"}
        << int(Way::ReplacedChangedRun);
    // A document's scripts are not in its preview page: its blocks are
    // replaced as any others.
    QTest::newRow("document script")
        << QStringList{start, start + "\n<script>document.body.setAttribute('data-ran', '1');</script>\n"}
        << int(Way::ReplacedChangedRun);
    QTest::newRow("after a document script")
        << QStringList{start + "\n<script>document.body.setAttribute('data-ran', '1');</script>\n", middle}
        << int(Way::ReplacedChangedRun);
    QTest::newRow("event handler")
        << QStringList{start, start + "\n<div onclick=\"this.title='clicked'\">a box</div>\n"}
        << int(Way::ReplacedChangedRun);
    // Past the size up to which whole pages are compared.
    QString large;
    for (int i = 0; large.size() < 450 * 1024; ++i)
        large += QStringLiteral("Paragraph %1 with *some* `code` and [a link](https://example.org/%1).\n\n").arg(i);
    QTest::newRow("large document")
        << QStringList{large, QString(large).replace("Paragraph 2000 with", "Paragraph two thousand with")}
        << int(Way::ReplacedChangedRun);
}

void TstPreviewPage::updateInPlaceMatchesFreshLoad()
{
    QFETCH(QStringList, texts);
    QFETCH(int, lastWay);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QString previewFile;
    bool inPlace = false;
    for (const QString &text : qAsConst(texts)) {
        previewFile = shownPreviewOf(document, text, 0.0, &inPlace);
        QVERIFY(!previewFile.isEmpty());
    }
    QCOMPARE(int(m_page->pageUpdater()->lastWay()), lastWay);
    QCOMPARE(inPlace, lastWay != int(PreviewPageUpdater::Way::Loaded));
    QCOMPARE(shownPageTree(m_page->webView()->page()->mainFrame()), freshlyLoadedTree(previewFile));
}

void TstPreviewPage::updateInPlaceKeepsUnchangedBlocks()
{
    // The blocks that did not change stay the same nodes, and the view keeps
    // its place.
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 of a long document.\n\n").arg(i);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QVERIFY(!shownPreviewOf(document, text, 0.5).isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    frame->evaluateJavaScript("document.querySelectorAll('main p')[150].qyMark = 'kept'");
    QTRY_VERIFY(frame->scrollPosition().y() > 0);
    const int place = frame->scrollPosition().y();
    // A page loaded in parts may hold the text between two blocks in two nodes.
    QVERIFY(frame->evaluateJavaScript("document.querySelectorAll('main p')[0].nextSibling.splitText(0) !== null")
                .toBool());
    bool inPlace = false;
    text.replace("Paragraph 3 of", "Paragraph three of");
    QVERIFY(!shownPreviewOf(document, text, 0.5, &inPlace).isEmpty());
    QVERIFY(inPlace);
    QCOMPARE(m_page->pageUpdater()->lastWay(), PreviewPageUpdater::Way::ReplacedChangedRun);
    QCOMPARE(frame->evaluateJavaScript("document.querySelectorAll('main p')[150].qyMark").toString(),
             QStringLiteral("kept"));
    QCOMPARE(frame->evaluateJavaScript("document.querySelectorAll('main p')[3].textContent").toString(),
             QStringLiteral("Paragraph three of a long document."));
    QCOMPARE(frame->scrollPosition().y(), place);
}

void TstPreviewPage::editInAnItemKeepsTheItem_data()
{
    // The document, the text edited in it, the element (selector and
    // index) holding the edit, and whether that element stays.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("kept");
    QString list = QStringLiteral("# A list\n\n");
    QString table = QStringLiteral("# A table\n\n| number | name | note |\n|---:|---|:---:|\n");
    QString nested = QStringLiteral("# Nested\n\n");
    for (int i = 0; i < 40; ++i) {
        list += QStringLiteral("- Item %1 with *some* `code`\n").arg(i);
        table += QStringLiteral("| %1 | row %1 | *note* `%1` |\n").arg(i);
        nested += QStringLiteral("- Item %1\n  - inner %1\n").arg(i);
    }
    QTest::newRow("list item") << list << "Item 20 with" << "Item twenty with" << "main li" << 20 << true;
    QTest::newRow("table cell") << table << "row 20" << "row twenty" << "main tbody td" << 20 * 3 + 1 << true;
    QTest::newRow("cell emptied") << table << "row 20 " << QString() << "main tbody td" << 20 * 3 + 1 << true;
    QTest::newRow("cell with inline markup") << table << "*note* `20`" << "**note** `20`" << "main tbody td"
                                             << 20 * 3 + 2 << true;
    // A list item holding a list: its own items could close it when parsed
    // apart, so it is replaced whole.
    QTest::newRow("item holding a list") << nested << "inner 20" << "inner twenty" << "main > ul > li" << 20
                                         << false;
}

void TstPreviewPage::editInAnItemKeepsTheItem()
{
    // An edit inside one item of a list or one cell of a table replaces
    // the item's content: the item (and the row) stay the same elements,
    // and the page is the one a fresh load of the file builds.
    QFETCH(QString, text);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, selector);
    QFETCH(int, index);
    QFETCH(bool, kept);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QVERIFY(!shownPreviewOf(document, text).isEmpty());
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    const QString element = QStringLiteral("document.querySelectorAll('%1')[%2]").arg(selector).arg(index);
    QVERIFY(frame->evaluateJavaScript(element + QStringLiteral(".qyMark = 'kept'")).isValid());
    for (const QString &edited : {QString(text).replace(before, after), text}) {
        bool inPlace = false;
        const QString previewFile = shownPreviewOf(document, edited, 0.0, &inPlace);
        QVERIFY(!previewFile.isEmpty());
        QVERIFY(inPlace);
        QCOMPARE(m_page->pageUpdater()->lastWay(), PreviewPageUpdater::Way::ReplacedChangedRun);
        QCOMPARE(frame->evaluateJavaScript(element + QStringLiteral(".qyMark === 'kept'")).toBool(), kept);
        QCOMPARE(shownPageTree(frame), freshlyLoadedTree(previewFile));
    }
}

void TstPreviewPage::longPageArrivesInParts_data()
{
    // Where a newer page of the file, arriving while the page loads in
    // parts, differs from it: nowhere (no newer page), past the blocks
    // already shown, or among them.
    QTest::addColumn<QString>("changed");
    QTest::newRow("alone") << QString();
    QTest::newRow("newer page changed past the blocks shown") << QStringLiteral("Paragraph 280 with");
    QTest::newRow("newer page changed among the blocks shown") << QStringLiteral("Paragraph 0 with");
}

void TstPreviewPage::longPageArrivesInParts()
{
    // A long page comes into the view in parts, from turns of the event
    // loop that let the window take its input; once whole it is the tree a
    // fresh load of the newest file builds, at the editor's place, and the
    // next update replaces only what changed.
    QFETCH(QString, changed);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("## Part %1\n\nParagraph %1 with *some* `code` and "
                               "[a link](https://example.org/%1).\n\n")
                    .arg(i);
    QString newerPage;
    if (!changed.isEmpty()) {
        newerPage = newerPageOf(document, text, changed);
        QVERIFY(newerPage.contains("more words"));
    }
    PreviewPageUpdater *updater = m_page->pageUpdater();
    // Loaded anew, in parts of a few blocks, one part per turn.
    updater->setInPlaceUpdates(false);
    updater->setPartsLimits(1024, 512, 0);
    QLineEdit typing;
    typing.show();
    QList<int> shownBlocks;
    int blocksInAll = 0;
    QString typedWhenShown;
    connect(updater, &PreviewPageUpdater::partsShown, &typing,
            [&](const QString &previewFile, int blocksShown, int count) {
                shownBlocks.append(blocksShown);
                blocksInAll = count;
                if (shownBlocks.size() > 1)
                    return;
                // Keys typed while the page loads, as the window system hands them over.
                for (const char c : {'a', 'b', 'c'}) {
                    QCoreApplication::postEvent(&typing, new QKeyEvent(QEvent::KeyPress, Qt::Key_A + (c - 'a'),
                                                                        Qt::NoModifier, QString(QLatin1Char(c))));
                }
                if (!newerPage.isEmpty()) {
                    QVERIFY(FileUtils::writeStringToFile(previewFile, newerPage, "UTF-8"));
                    updater->showFile(previewFile);
                }
            });
    connect(m_page, &PreviewHtml5Page::previewShown, &typing, [&] { typedWhenShown = typing.text(); });
    const QString previewFile = shownPreviewOf(document, text, 0.5);
    QVERIFY(!previewFile.isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QVERIFY(!updater->loadingInParts());
    QVERIFY(shownBlocks.size() > 2);
    QVERIFY(shownBlocks.first() < blocksInAll);
    QCOMPARE(shownBlocks.last(), blocksInAll);
    QCOMPARE(typedWhenShown, QStringLiteral("abc"));
    QWebFrame *shown = m_page->webView()->page()->mainFrame();
    const QString whole = shownPageTree(shown);
    QCOMPARE(whole, freshlyLoadedTree(previewFile));
    QCOMPARE(whole.contains("more words"), !changed.isEmpty());
    QVERIFY(whole.contains("Paragraph 299 with"));
    QTRY_VERIFY(qAbs(m_page->webView()->currentScrollRatio() - 0.5) < 0.02);
    // Typing after the load: only the changed block is replaced.
    updater->setInPlaceUpdates(true);
    bool inPlace = false;
    QVERIFY(!shownPreviewOf(document, QString(text).replace("Paragraph 150 with", "Paragraph 150, edited, with"),
                            0.5, &inPlace)
                 .isEmpty());
    QVERIFY(inPlace);
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::ReplacedChangedRun);
    QVERIFY(shown->evaluateJavaScript("document.body.textContent").toString().contains("Paragraph 150, edited, with"));
}

void TstPreviewPage::partsFollowTheirMeasuredTime_data()
{
    // What each part takes to parse and lay out, by the updater's clock,
    // against the 40 ms a part may take.
    QTest::addColumn<double>("msPerPart");
    QTest::addColumn<bool>("grows");
    QTest::newRow("parts that take long stay at the least size") << 400.0 << false;
    QTest::newRow("parts that take little grow") << 0.5 << true;
}

void TstPreviewPage::partsFollowTheirMeasuredTime()
{
    // The parts of a long page are sized by what the last ones took: parts
    // that held the window too long are followed by parts no larger than the
    // least size, quick ones by larger parts; the page ends as a fresh load.
    QFETCH(double, msPerPart);
    QFETCH(bool, grows);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("## Part %1\n\nParagraph %1 with *some* `code` and more words.\n\n").arg(i);
    PreviewPageUpdater *updater = m_page->pageUpdater();
    updater->setInPlaceUpdates(false);
    updater->setPartsLimits(1024, 512, 40);
    // Each part reads the clock as it starts and as it ends.
    auto clock = std::make_shared<QPair<double, bool>>(0.0, false);
    updater->setPartsClock([clock, msPerPart] {
        if (clock->second)
            clock->first += msPerPart;
        clock->second = !clock->second;
        return clock->first;
    });
    QList<int> partBlocks;
    int before = 0;
    connect(updater, &PreviewPageUpdater::partsShown, m_page, [&](const QString &, int blocksShown, int) {
        partBlocks.append(blocksShown - before);
        before = blocksShown;
    });
    const QString previewFile = shownPreviewOf(document, text);
    QVERIFY(!previewFile.isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QVERIFY(partBlocks.size() > 3);
    const int first = partBlocks.first();
    const int largest = *std::max_element(partBlocks.cbegin(), partBlocks.cend());
    const QString sizes = QStringLiteral("largest part %1 blocks, first %2").arg(largest).arg(first);
    if (grows)
        QVERIFY2(largest >= 4 * first, qPrintable(sizes));
    else
        QVERIFY2(largest <= 2 * first, qPrintable(sizes));
    QCOMPARE(shownPageTree(m_page->webView()->page()->mainFrame()), freshlyLoadedTree(previewFile));
}

void TstPreviewPage::longBlockArrivesInPieces_data()
{
    // Where a newer page of the file, arriving while the long block comes
    // in, differs from it: nowhere, inside the block, or past it.
    QTest::addColumn<QString>("changed");
    QTest::newRow("alone") << QString();
    QTest::newRow("newer page changed inside the long list") << QStringLiteral("Item 250 of");
    QTest::newRow("newer page changed past the long list") << QStringLiteral("Closing paragraph");
}

void TstPreviewPage::longBlockArrivesInPieces()
{
    // A very long block (a list of 300 items) comes into the view in pieces
    // of its nodes, from turns of the event loop, not in one piece that the
    // web view parses and lays out at once; whole, the page is the tree a
    // fresh load of the newest file builds.
    QFETCH(QString, changed);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QString text = QStringLiteral("# Long list\n\nOpening paragraph.\n\n");
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("- Item %1 of the list, with *emphasis* and [a link](https://example.org/%1)\n").arg(i);
    text += QStringLiteral("\nClosing paragraph.\n");
    QString newerPage;
    if (!changed.isEmpty()) {
        newerPage = newerPageOf(document, text, changed);
        QVERIFY(newerPage.contains("more words"));
    }
    PreviewPageUpdater *updater = m_page->pageUpdater();
    updater->setInPlaceUpdates(false);
    updater->setPartsLimits(1024, 512, 0);
    QWebFrame *shown = m_page->webView()->page()->mainFrame();
    QList<int> itemsSeen;
    connect(updater, &PreviewPageUpdater::partsShown, m_page, [&](const QString &previewFile, int, int) {
        const int items = shown->evaluateJavaScript("document.querySelectorAll('main li').length").toInt();
        itemsSeen.append(items);
        if (items > 0 && items < 300 && !newerPage.isEmpty()) {
            QVERIFY(FileUtils::writeStringToFile(previewFile, newerPage, "UTF-8"));
            newerPage.clear();
            updater->showFile(previewFile);
        }
    });
    const QString previewFile = shownPreviewOf(document, text, 0.5);
    QVERIFY(!previewFile.isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QVERIFY(newerPage.isEmpty());
    QVERIFY(std::any_of(itemsSeen.cbegin(), itemsSeen.cend(), [](int items) { return items > 0 && items < 300; }));
    const QString whole = shownPageTree(shown);
    QCOMPARE(whole, freshlyLoadedTree(previewFile));
    QCOMPARE(whole.contains("more words"), !changed.isEmpty());
    QVERIFY(whole.contains("Item 299 of the list"));
    QCOMPARE(shown->evaluateJavaScript("document.querySelectorAll('main li').length").toInt(), 300);
}

void TstPreviewPage::hiddenPageHoldsNoLongPage_data()
{
    // The column hidden while a long page is shown, while it still arrives
    // in parts, and with a short page (kept: it lays out again at once).
    QTest::addColumn<int>("sections");
    QTest::addColumn<bool>("hiddenWhileLoading");
    QTest::addColumn<bool>("emptied");
    QTest::newRow("long page shown") << 300 << false << true;
    QTest::newRow("long page arriving in parts") << 300 << true << true;
    QTest::newRow("short page") << 3 << false << false;
}

void TstPreviewPage::hiddenPageHoldsNoLongPage()
{
    // A long page would be laid out anew at the view's new width when the
    // column is shown again, holding the window: the hidden page empties
    // its view, and shown again loads the last request's page in parts,
    // the tree a fresh load of the file builds, at the editor's place.
    QFETCH(int, sections);
    QFETCH(bool, hiddenWhileLoading);
    QFETCH(bool, emptied);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QString text;
    for (int i = 0; i < sections; ++i)
        text += QStringLiteral("## Part %1\n\nParagraph %1 with *some* `code`.\n\n").arg(i);
    PreviewPageUpdater *updater = m_page->pageUpdater();
    updater->setPartsLimits(1024, 512, 0);
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    const QString hasDocument = QStringLiteral("document.querySelector('main.doc-content') !== null");
    if (hiddenWhileLoading) {
        connect(updater, &PreviewPageUpdater::partsShown, m_page, [this](const QString &, int shown, int count) {
            if (shown < count)
                m_page->hide();
        });
        QSignalSpy parts(updater, &PreviewPageUpdater::partsShown);
        emit SignalBus::get()->markdownHtmlPreviewRequested(document, text, 0.5);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->isVisible(), 10000);
        disconnect(updater, &PreviewPageUpdater::partsShown, m_page, nullptr);
        QVERIFY(!updater->loadingInParts());
        QTest::qWait(50);
        QCOMPARE(parts.size(), 1);
    } else {
        const QString previewFile = shownPreviewOf(document, text, 0.5);
        QVERIFY(!previewFile.isEmpty());
        QCOMPARE(updater->lastWay(),
                 emptied ? PreviewPageUpdater::Way::LoadedInParts : PreviewPageUpdater::Way::Loaded);
        m_page->hide();
    }
    QCOMPARE(frame->evaluateJavaScript(hasDocument).toBool(), !emptied);

    // Shown again, with no new request from the window.
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    m_page->show();
    if (emptied) {
        QVERIFY(shown.wait(10000));
        QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    } else {
        QTest::qWait(200);
        QCOMPARE(shown.size(), 0);
    }
    QVERIFY(frame->evaluateJavaScript(hasDocument).toBool());
    const QString whole = shownPageTree(frame);
    QCOMPARE(whole, freshlyLoadedTree(m_page->previewFile()));
    QVERIFY(whole.contains(QStringLiteral("Paragraph %1 with").arg(sections - 1)));
    if (emptied)
        QTRY_VERIFY(qAbs(m_page->webView()->currentScrollRatio() - 0.5) < 0.02);
}

void TstPreviewPage::longPageBlocksInGroups_data()
{
    // A block edited, added and removed in the middle of a long page.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("blocksGone");
    QTest::addColumn<int>("blocksNew");
    QTest::newRow("block edited") << QStringLiteral("Paragraph 1200 with") << QStringLiteral("Paragraph 1200, edited, with")
                                  << 1 << 1;
    QTest::newRow("block added") << QStringLiteral("## Part 1201\n")
                                 << QStringLiteral("A new paragraph.\n\n## Part 1201\n") << 0 << 1;
    QTest::newRow("block removed") << QStringLiteral("## Part 1201\n") << QString() << 1 << 0;
}

void TstPreviewPage::longPageBlocksInGroups()
{
    // The blocks of a long page lie in plain groups of a few hundred, in the
    // file itself, so that the web view does not go over every block at each
    // layout and paint; a short page is written as built. An edit replaces
    // only the changed blocks inside their group, and the page stays the tree
    // a fresh load of the file builds.
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, blocksGone);
    QFETCH(int, blocksNew);
    const QString document = QDir(m_project).filePath("Welcome.md");
    QString text;
    for (int i = 0; i < 2500; ++i)
        text += QStringLiteral("## Part %1\n\nParagraph %1 with *some* `code` and "
                               "[a link](https://example.org/%1).\n\n")
                    .arg(i);
    const QString previewFile = shownPreviewOf(document, text);
    QVERIFY(!previewFile.isEmpty());
    PreviewPageUpdater *updater = m_page->pageUpdater();
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QVERIFY(FileUtils::readFileToString(previewFile, nullptr, "UTF-8").contains(PreviewHtmlBlocks::GROUP_OPEN));
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    // Every top-level node is a group; the groups hold every block.
    const QString groups = QStringLiteral(
        "(function () { var main = document.querySelector('main.doc-content'); var sizes = [];"
        "  for (var node = main.firstChild; node; node = node.nextSibling) {"
        "    if (node.nodeName !== 'DIV' || node.className !== 'doc-group') return 'stray ' + node.nodeName;"
        "    sizes.push(node.childNodes.length); }"
        "  return sizes.join(','); })()");
    const QStringList sizes = frame->evaluateJavaScript(groups).toString().split(',');
    QVERIFY2(sizes.size() > 10, qPrintable(sizes.join(',')));
    int blocks = 0;
    for (const QString &size : sizes) {
        QVERIFY2(size.toInt() > 0 && size.toInt() <= PreviewHtmlBlocks::GROUP_MAX_BLOCKS, qPrintable(size));
        blocks += size.toInt();
    }
    QVERIFY(blocks >= 5000);

    // Every block and every group of the page marked.
    QVERIFY(frame->evaluateJavaScript(
                    "(function () { var all = document.querySelectorAll('main.doc-content > div > *');"
                    "  for (var i = 0; i < all.length; ++i) all[i].qyMark = i;"
                    "  var groups = document.querySelectorAll('main.doc-content > div');"
                    "  for (i = 0; i < groups.length; ++i) groups[i].qyMark = 'group ' + i;"
                    "  return all.length === 5000; })()")
                .toBool());
    bool inPlace = false;
    const QString edited = QString(text).replace(before, after);
    QVERIFY(!shownPreviewOf(document, edited, 0.0, &inPlace).isEmpty());
    QVERIFY(inPlace);
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::ReplacedChangedRun);
    // The groups are the same nodes; within them only the changed blocks are new.
    const QString marks = QStringLiteral(
        "(function () { var groups = document.querySelectorAll('main.doc-content > div'); var gone = 0;"
        "  for (var i = 0; i < groups.length; ++i) if (groups[i].qyMark !== 'group ' + i) return 'group ' + i;"
        "  var all = document.querySelectorAll('main.doc-content > div > *'); var kept = 0; var fresh = 0;"
        "  for (i = 0; i < all.length; ++i) { if (all[i].qyMark === undefined) ++fresh; else ++kept; }"
        "  return kept + ' kept, ' + fresh + ' new'; })()");
    QCOMPARE(frame->evaluateJavaScript(marks).toString(),
             QStringLiteral("%1 kept, %2 new").arg(5000 - blocksGone).arg(blocksNew));

    QCOMPARE(shownPageTree(frame), freshlyLoadedTree(previewFile));

    // A short page is written as built.
    const QString shortText = QStringLiteral("# Short\n\nA paragraph.\n\n- one\n- two\n");
    const QString shortFile = shownPreviewOf(document, shortText);
    QVERIFY(!shortFile.isEmpty());
    const QString stylePath = PreviewStyle::stylePathForDocument(m_project, document);
    QCOMPARE(previewPageWithoutNonce(FileUtils::readFileToString(shortFile, nullptr, "UTF-8")),
             previewPageWithoutNonce(
                 PreviewPageBuilder::createMarkdownPreviewHtml5Internally(document, stylePath, shortText, 0.0)));
}

QUILLORY_TEST_MAIN_GUI(TstPreviewPage)
#include "tst_previewpage.moc"
