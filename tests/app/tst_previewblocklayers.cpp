#include "ProjectsTreeTestSupport.h"
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewBlockOverflow.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/PreviewPageUpdater.h"
#include "app/preview/PreviewViewportHold.h"
#include "app/preview/PreviewWebPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

namespace {

// Code blocks and tables, short and wide, a quotation, task items open and
// done (one nested) and nested lists. At the tests' width of 500 pixels the
// "medium" table overflows; at 1400 pixels it fits. (The styles let a long
// code line wrap: a code block overflows only where a style says otherwise.)
QString fixture(const QString &changedRow = QString())
{
    QString wideLine = QStringLiteral("int wide = 1; //");
    for (int i = 0; i < 40; ++i)
        wideLine += QStringLiteral(" wide");
    QString text = QStringLiteral(
        "# Blocks\n\n"
        "> A quotation with **strong words** and a second sentence that wraps onto a second line.\n\n"
        "- [ ] an open task\n"
        "- [x] a done task\n"
        "  - [ ] a nested open task\n"
        "- a plain item\n"
        "  1. a nested numbered item\n"
        "  2. another one\n\n"
        "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
        "| first column | second column | third column | fourth column | fifth column |\n"
        "|---|---|---|---|---|\n"
        "| some text | more text here | and more text | still more | the last cell |\n\n"
        "```\nshort code\n```\n\n"
        "```\n%1\n```\n\n"
        "Closing paragraph.\n")
                       .arg(wideLine);
    if (!changedRow.isEmpty())
        text.replace(QStringLiteral("| 1 | 2 |"), changedRow);
    return text;
}

// For every code block and table of the page, in order: its tag, whether it
// carries the mark, its computed overflow and whether it scrolls.
QJsonArray blocksOf(QWebFrame *frame, const QString &mark)
{
    const QString script = QStringLiteral(
        "JSON.stringify(Array.prototype.map.call(document.querySelectorAll('main pre, main table'), function (b) {"
        "  return { tag: b.nodeName, marked: b.classList.contains('%1'),"
        "           overflow: getComputedStyle(b).overflowX,"
        "           scrolls: b.scrollWidth > b.clientWidth }; }))")
                               .arg(mark);
    return QJsonDocument::fromJson(frame->evaluateJavaScript(script).toString().toUtf8()).array();
}

// Where the quotation, the task items and their boxes lie, and how they are
// positioned.
QString geometryOf(QWebFrame *frame)
{
    return frame
        ->evaluateJavaScript(QStringLiteral(
            "JSON.stringify(Array.prototype.map.call(document.querySelectorAll('.q, .q blockquote, li, "
            "li.task-item > input, li.task-item > label'), function (e) {"
            "  var r = e.getBoundingClientRect();"
            "  return [e.nodeName, r.left, r.top, r.width, r.height]; }))"))
        .toString();
}

QString positionsOf(QWebFrame *frame)
{
    return frame
        ->evaluateJavaScript(QStringLiteral(
            "Array.prototype.map.call(document.querySelectorAll('.q, li.task-item, li.task-item > input'),"
            "  function (e) { return getComputedStyle(e).position; }).join(',')"))
        .toString();
}

} // namespace

class TstPreviewBlockLayers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void onlyWideBlocksScroll();
    void marksFollowWidthAndUpdates_data();
    void marksFollowWidthAndUpdates();
    void resizedViewChecksItsBlocksInShares_data();
    void resizedViewChecksItsBlocksInShares();
    void looksAsWithPositionedBoxes();

private:
    QString shownPreviewOf(const QString &text, bool *inPlace = nullptr);
    QWebFrame *frame() const { return m_page->webView()->page()->mainFrame(); }
    bool marksChecked() const;
    bool loadWithPositionedBoxes(const QString &previewFile, CustomQtWebView *view);

    QString m_project;
    QString m_document;
    ProjectsTreeModel *m_model = nullptr;
    PreviewHtml5Page *m_page = nullptr;
};

void TstPreviewBlockLayers::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    PreviewStyle::get();
    m_project = WorkerTest::makeProject({"Blocks.md"});
    m_document = QDir(m_project).filePath(QStringLiteral("Blocks.md"));
    m_model = new ProjectsTreeModel(this);
    TreeTest::open(*m_model, m_project);
}

void TstPreviewBlockLayers::init()
{
    m_page = new PreviewHtml5Page(m_model);
    m_page->setPreviewCreatingDelay(20);
    m_page->resize(500, 400);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TstPreviewBlockLayers::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

QString TstPreviewBlockLayers::shownPreviewOf(const QString &text, bool *inPlace)
{
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    emit SignalBus::get()->markdownHtmlPreviewRequested(m_document, text, 0.0);
    if (!created.wait(10000) || (shown.isEmpty() && !shown.wait(10000)))
        return QString();
    if (inPlace)
        *inPlace = shown.last().at(1).toBool();
    return created.last().at(0).toString();
}

// Every code block and table of the shown page has been checked.
bool TstPreviewBlockLayers::marksChecked() const
{
    return frame()
        ->evaluateJavaScript(QStringLiteral("Array.prototype.every.call(document.querySelectorAll('pre, table'),"
                                            "  function (b) { return b.qyOverflowChecked === true; })"))
        .toBool();
}

// Loads the page with the rules that laid it out before: the quotation and
// the task items positioned, the task boxes placed by offsets, and (in a
// view of its own) every code block and table scrolling.
bool TstPreviewBlockLayers::loadWithPositionedBoxes(const QString &previewFile, CustomQtWebView *view)
{
    QString page = FileUtils::readFileToString(previewFile, nullptr, "UTF-8");
    page.replace(QStringLiteral("</head>"),
                 QStringLiteral("<style>.q { position: relative; } li.task-item { position: relative; }"
                                " li.task-item > input[type=\"checkbox\"] { position: absolute; left: -1.6em;"
                                " top: 0.3em; margin: 0; float: none; }</style></head>"));
    const QString positioned = QFileInfo(previewFile).dir().filePath(QStringLiteral("positioned.html"));
    if (!FileUtils::writeStringToFile(positioned, page, "UTF-8"))
        return false;
    view->setDocumentFolders({m_project});
    if (view->size() != m_page->webView()->size())
        view->resize(m_page->webView()->size());
    view->show();
    if (!QTest::qWaitForWindowExposed(view))
        return false;
    QSignalSpy loaded(view, &QWebView::loadFinished);
    PreviewWebPage::load(view, QUrl::fromLocalFile(positioned));
    return loaded.wait(10000) && loaded.last().at(0).toBool();
}

void TstPreviewBlockLayers::onlyWideBlocksScroll()
{
    const QString previewFile = shownPreviewOf(fixture());
    QVERIFY(!previewFile.isEmpty());
    QTRY_VERIFY(marksChecked());
    CustomQtWebView before;
    QVERIFY(loadWithPositionedBoxes(previewFile, &before));
    const QJsonArray blocks = blocksOf(frame(), PreviewBlockOverflow::MARK_CLASS);
    const QJsonArray blocksBefore = blocksOf(before.page()->mainFrame(), PreviewBlockOverflow::MARK_CLASS);
    QCOMPARE(blocks.size(), 4);
    QCOMPARE(blocksBefore.size(), blocks.size());
    // The blocks that fit have no scrolling box (and so no layer of their
    // own); those that do not scroll as they did with the page's rules alone.
    int marked = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        const QJsonObject block = blocks.at(i).toObject();
        const bool scrolled = blocksBefore.at(i).toObject().value("scrolls").toBool();
        QCOMPARE(blocksBefore.at(i).toObject().value("overflow").toString(), QStringLiteral("auto"));
        QCOMPARE(block.value("scrolls").toBool(), scrolled);
        QCOMPARE(block.value("marked").toBool(), scrolled);
        QCOMPARE(block.value("overflow").toString(), scrolled ? QStringLiteral("auto") : QStringLiteral("visible"));
        marked += scrolled ? 1 : 0;
    }
    // The medium table scrolls, the short one does not.
    QVERIFY(blocks.at(1).toObject().value("marked").toBool());
    QVERIFY(!blocks.at(0).toObject().value("marked").toBool());
    // The marks are the live view's: the page file carries none.
    QVERIFY(!FileUtils::readFileToString(previewFile).contains(PreviewBlockOverflow::MARK_CLASS));
}

void TstPreviewBlockLayers::marksFollowWidthAndUpdates_data()
{
    QTest::addColumn<bool>("inParts");
    QTest::addColumn<bool>("wholePageCompared");
    QTest::newRow("loaded whole") << false << false;
    QTest::newRow("loaded in parts") << true << false;
    QTest::newRow("updated by comparing whole pages") << false << true;
}

void TstPreviewBlockLayers::marksFollowWidthAndUpdates()
{
    QFETCH(bool, inParts);
    QFETCH(bool, wholePageCompared);
    if (inParts)
        m_page->pageUpdater()->setPartsLimits(64, 64, 1);
    m_page->pageUpdater()->setChangedRunUpdates(!wholePageCompared);
    QVERIFY(!shownPreviewOf(fixture()).isEmpty());
    QCOMPARE(m_page->pageUpdater()->lastWay() == PreviewPageUpdater::Way::LoadedInParts, inParts);
    const auto marked = [this](int index) {
        return blocksOf(frame(), PreviewBlockOverflow::MARK_CLASS).at(index).toObject().value("marked").toBool();
    };
    const auto scrolls = [this](int index) {
        return blocksOf(frame(), PreviewBlockOverflow::MARK_CLASS).at(index).toObject().value("scrolls").toBool();
    };
    QTRY_VERIFY(marksChecked());
    QVERIFY(marked(1));
    QVERIFY(scrolls(1));
    // Wide enough, the medium table fits and loses its mark; narrow again,
    // it scrolls again.
    m_page->resize(1400, 400);
    QTRY_VERIFY(!marked(1));
    QVERIFY(!scrolls(1));
    m_page->resize(500, 400);
    QTRY_VERIFY(marked(1));
    QVERIFY(scrolls(1));
    // An update in place: the short table grows wide, the new block is
    // checked; the marked medium table, unchanged, stays in the page.
    frame()->evaluateJavaScript(QStringLiteral("document.querySelectorAll('main table')[1].qyKept = true"));
    bool inPlace = false;
    const QString wideRow
        = QStringLiteral("| %1 | %2 |").arg(QString(30, QLatin1Char('x')), QString(30, QLatin1Char('y')));
    QVERIFY(!shownPreviewOf(fixture(wideRow), &inPlace).isEmpty());
    QVERIFY(inPlace);
    QCOMPARE(m_page->pageUpdater()->lastWay(), wholePageCompared ? PreviewPageUpdater::Way::ComparedWholePage
                                                                 : PreviewPageUpdater::Way::ReplacedChangedRun);
    QTRY_VERIFY(marked(0));
    QVERIFY(scrolls(0));
    QVERIFY(marksChecked());
    QVERIFY(frame()
                ->evaluateJavaScript(QStringLiteral("document.querySelectorAll('main table')[1].qyKept === true"))
                .toBool());
    QVERIFY(marked(1));
    // And short again.
    QVERIFY(!shownPreviewOf(fixture(), &inPlace).isEmpty());
    QVERIFY(inPlace);
    QTRY_VERIFY(marksChecked());
    QVERIFY(!marked(0));
    QVERIFY(!scrolls(0));
    QVERIFY(marked(1));
}

void TstPreviewBlockLayers::resizedViewChecksItsBlocksInShares_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("mediumTableMarked");
    QTest::addColumn<bool>("pageSlowToLayOut");
    QTest::newRow("wider") << QSize(1400, 400) << false << false;
    QTest::newRow("taller") << QSize(500, 800) << true << false;
    // The page keeps its width until the resizing pauses; the blocks are
    // checked at the width it takes then.
    QTest::newRow("wider, page slow to lay out") << QSize(1400, 400) << false << true;
}

void TstPreviewBlockLayers::resizedViewChecksItsBlocksInShares()
{
    QFETCH(QSize, size);
    QFETCH(bool, mediumTableMarked);
    QFETCH(bool, pageSlowToLayOut);
    PreviewBlockOverflow *overflow = m_page->blockOverflow();
    overflow->setCheckShare(1);
    QVERIFY(!shownPreviewOf(fixture()).isEmpty());
    QTRY_VERIFY(marksChecked());
    const QJsonArray blocks = blocksOf(frame(), PreviewBlockOverflow::MARK_CLASS);
    QVERIFY(blocks.at(1).toObject().value("marked").toBool());
    // After the resize every block is checked again, one block a turn of
    // the event loop, and the marks follow the new size.
    frame()->evaluateJavaScript(QStringLiteral(
        "Array.prototype.forEach.call(document.querySelectorAll('pre, table'),"
        "  function (b) { b.qyOverflowChecked = false; })"));
    if (pageSlowToLayOut) {
        // Every change of width counts as slow after one that was timed.
        m_page->viewportHold()->setSlowLayoutMs(0);
        m_page->resize(m_page->width() + 10, m_page->height());
        QTRY_VERIFY(marksChecked());
        frame()->evaluateJavaScript(QStringLiteral(
            "Array.prototype.forEach.call(document.querySelectorAll('pre, table'),"
            "  function (b) { b.qyOverflowChecked = false; })"));
    }
    QSignalSpy checked(overflow, &PreviewBlockOverflow::blocksChecked);
    m_page->resize(size);
    QCOMPARE(m_page->viewportHold()->holding(), pageSlowToLayOut);
    QTRY_VERIFY(marksChecked());
    QVERIFY(!m_page->viewportHold()->holding());
    QCOMPARE(blocksOf(frame(), PreviewBlockOverflow::MARK_CLASS).at(1).toObject().value("marked").toBool(),
             mediumTableMarked);
    int total = 0;
    for (const QList<QVariant> &check : checked) {
        QVERIFY(check.at(0).toInt() <= 1);
        total += check.at(0).toInt();
    }
    QVERIFY(total >= blocks.size());
}

void TstPreviewBlockLayers::looksAsWithPositionedBoxes()
{
    // The page as the positioned quotation and task boxes and the scrolling
    // blocks of before laid it out, beside the live preview: the same
    // pixels, with no positioned box left in the live one.
    m_page->resize(500, 1000);
    const QString previewFile = shownPreviewOf(fixture());
    QVERIFY(!previewFile.isEmpty());
    QTRY_VERIFY(marksChecked());
    QCOMPARE(positionsOf(frame()), QStringLiteral("static,static,static,static,static,static,static"));

    CustomQtWebView before;
    before.resize(m_page->webView()->size());
    QVERIFY(loadWithPositionedBoxes(previewFile, &before));
    QCOMPARE(positionsOf(before.page()->mainFrame()),
             QStringLiteral("relative,relative,absolute,relative,absolute,relative,absolute"));
    QCOMPARE(geometryOf(frame()), geometryOf(before.page()->mainFrame()));
    // The pictures of the task boxes load on their own time.
    const auto same = [&] { return m_page->webView()->grab().toImage() == before.grab().toImage(); };
    if (!QTest::qWaitFor(same, 5000)) {
        const QString folder = TestEnvironment::makeTempDir(QStringLiteral("grabs"));
        m_page->webView()->grab().save(QDir(folder).filePath("live.png"));
        before.grab().save(QDir(folder).filePath("positioned.png"));
        QFAIL(qPrintable(QStringLiteral("the pictures differ, see %1").arg(folder)));
    }
}

QUILLORY_TEST_MAIN_GUI(TstPreviewBlockLayers)
#include "tst_previewblocklayers.moc"
