#include "PreviewPageTree.h"
#include "ProjectsTreeTestSupport.h"
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/PreviewHtmlBlocks.h"
#include "app/preview/PreviewPageUpdater.h"
#include "app/preview/PreviewPreparedPages.h"
#include "app/preview/PreviewWebPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "app/worker/PreviewPageBuilder.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

#include <algorithm>

// A very long page in the live preview: how its long blocks come in, and how
// it leaves the view when the preview column is hidden, a bounded share of
// work per turn of the event loop either way.
class TstPreviewLongPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void elementSplitFromItsContent_data();
    void elementSplitFromItsContent();
    void itemSplitFromItsContent_data();
    void itemSplitFromItsContent();
    void longBlockArrivesInItsOwnBlocks_data();
    void longBlockArrivesInItsOwnBlocks();
    void deepPageArrivesInShortTurns();
    void editAfterLoadInPartsSparesTheLoadedChecks_data();
    void editAfterLoadInPartsSparesTheLoadedChecks();
    void hiddenLongPageEmptiedInShares_data();
    void hiddenLongPageEmptiedInShares();
    void longPageEmptiedInSharesBeforeAnotherDocument_data();
    void longPageEmptiedInSharesBeforeAnotherDocument();
    void longChangedRunReplacedInParts_data();
    void longChangedRunReplacedInParts();

private:
    QString shownPreviewOf(const QString &text);
    bool writePage(const QString &previewFile, const QString &text);
    QString freshTreeOf(const QString &previewFile);

    QString m_project;
    QString m_document;
    QString m_otherDocument;
    ProjectsTreeModel *m_model = nullptr;
    PreviewHtml5Page *m_page = nullptr;
};

namespace {

// The page's title and tree, as a script reads them.
QString qyLongPageTree(QWebFrame *frame)
{
    return previewPageTree(frame);
}

// Notes, in the page, the longest HTML handed to the page's parser at a time
// (appended in place, or parsed in a detached element).
const char *const QY_LONG_PAGE_PARSE_SPY = R"JS(
(function () {
    window.qyLongestParse = 0;
    var note = function (html) {
        window.qyLongestParse = Math.max(window.qyLongestParse, String(html).length);
    };
    var insert = Element.prototype.insertAdjacentHTML;
    Element.prototype.insertAdjacentHTML = function (where, html) {
        note(html);
        return insert.call(this, where, html);
    };
    var inner = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');
    Object.defineProperty(Element.prototype, 'innerHTML', {
        configurable: true,
        get: function () { return inner.get.call(this); },
        set: function (html) { note(html); inner.set.call(this, html); }
    });
    return inner !== undefined;
})()
)JS";

// Notes, in the page, the elements (and other nodes) taken out of the
// document at each change the page hears of: one entry per script run.
const char *const QY_LONG_PAGE_REMOVAL_SPY = R"JS(
(function () {
    window.qyRemoved = [];
    var observer = new MutationObserver(function (records) {
        var count = 0;
        records.forEach(function (record) {
            Array.prototype.forEach.call(record.removedNodes, function (node) {
                count += 1 + (node.nodeType === 1 ? node.getElementsByTagName('*').length : 0);
            });
        });
        if (count > 0)
            window.qyRemoved.push(count);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    window.qyRemovalObserver = observer;
    return true;
})()
)JS";

// Notes, in the page, the longest list of nodes whose names a script of the
// page goes over (the update's check of the nodes it replaces among).
const char *const QY_LONG_PAGE_NAMES_SPY = R"JS(
(function () {
    window.qyLongestNamed = 0;
    var map = Array.prototype.map;
    Array.prototype.map = function () {
        if (this instanceof NodeList)
            window.qyLongestNamed = Math.max(window.qyLongestNamed, this.length);
        return map.apply(this, arguments);
    };
    return true;
})()
)JS";

const QString QY_LONG_PAGE_MAIN_NODES = QStringLiteral(
    "(function () { var main = document.querySelector('main.doc-content');"
    "  return main ? main.getElementsByTagName('*').length : -1; })()");

// A page of headings and paragraphs, then a long list.
QString qyHeadingsAndListText()
{
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("## Part %1\n\nParagraph %1 with *some* `code`.\n\n").arg(i);
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("- Item %1 of the list\n").arg(i);
    return text;
}

// What each share of an emptying took out, as the removal spy noted it.
QStringList qyRemovedShares(QWebFrame *frame)
{
    return frame->evaluateJavaScript(QStringLiteral("window.qyRemoved ? window.qyRemoved.join(',') : ''"))
        .toString()
        .split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Whether the shares were each at most `share` nodes, none empty, and took
// out more than the page's `elements` (the elements and the nodes within).
bool qySharesEmptiedThePage(const QStringList &shares, int share, int elements)
{
    int removed = 0;
    for (const QString &count : shares) {
        if (count.toInt() <= 0 || count.toInt() > share)
            return false;
        removed += count.toInt();
    }
    return removed > elements;
}

} // namespace

void TstPreviewLongPage::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    PreviewStyle::get();
    m_project = WorkerTest::makeProject({"Long.md", "Other.md"});
    m_document = QDir(m_project).filePath("Long.md");
    m_otherDocument = QDir(m_project).filePath("Other.md");
    m_model = new ProjectsTreeModel(this);
    TreeTest::open(*m_model, m_project);
}

void TstPreviewLongPage::init()
{
    m_page = new PreviewHtml5Page(m_model);
    m_page->setPreviewCreatingDelay(20);
    m_page->resize(500, 400);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TstPreviewLongPage::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

// Sends a Markdown request and waits until its page is on screen.
QString TstPreviewLongPage::shownPreviewOf(const QString &text)
{
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    emit SignalBus::get()->markdownHtmlPreviewRequested(m_document, text, 0.0);
    if (!created.wait(10000) || (shown.isEmpty() && !shown.wait(20000)))
        return QString();
    return created.last().at(0).toString();
}

// Writes the page of the text into the preview file, as the worker does.
bool TstPreviewLongPage::writePage(const QString &previewFile, const QString &text)
{
    const QString stylePath = PreviewStyle::stylePathForDocument(m_project, m_document);
    const auto page = PreviewPreparedPages::prepareToWrite(
        PreviewPageBuilder::createMarkdownPreviewHtml5Internally(m_document, stylePath, text, 0.0));
    if (!FileUtils::writeStringToFile(previewFile, page->html, "UTF-8"))
        return false;
    PreviewPreparedPages::get()->put(previewFile, page);
    return true;
}

// The title and tree of the file loaded anew in a view of its own.
QString TstPreviewLongPage::freshTreeOf(const QString &previewFile)
{
    CustomQtWebView fresh;
    fresh.setDocumentFolders({m_project});
    QSignalSpy loaded(&fresh, &QWebView::loadFinished);
    PreviewWebPage::load(&fresh, QUrl::fromLocalFile(previewFile));
    return loaded.wait(10000) ? qyLongPageTree(fresh.page()->mainFrame()) : QString();
}

void TstPreviewLongPage::elementSplitFromItsContent_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("shell"); // null: not split
    QTest::addColumn<QString>("names");
    QTest::newRow("list") << "<ul class=\"x\">\n<li>a</li>\n<li>b <em>c</em></li>\n</ul>"
                          << "<ul class=\"x\"></ul>"
                          << "#text,LI,#text,LI,#text";
    QTest::newRow("quoted greater-than sign in the start tag")
        << "<section data-a=\"1>2\"><p>x</p></section>" << "<section data-a=\"1>2\"></section>" << "P";
    QTest::newRow("empty container") << "<div></div>" << "<div></div>" << "";
    QTest::newRow("upper-case tags") << "<DIV><P>x</P></DIV>" << "<DIV></DIV>" << "P";
    // A start tag inside these closes them, or the parser treats their
    // content otherwise than in the page.
    QTest::newRow("paragraph") << "<p>one <b>two</b></p>" << QString() << QString();
    QTest::newRow("list item") << "<li><p>x</p></li>" << QString() << QString();
    QTest::newRow("table") << "<table><tr><td>x</td></tr></table>" << QString() << QString();
    // A table and its row groups holding only their own parts are split:
    // their parts parse alike alone in them.
    QTest::newRow("table with its row groups")
        << "<table>\n<thead>\n<tr><th>a</th></tr>\n</thead>\n<tbody>\n<tr><td>1</td></tr>\n</tbody>\n</table>"
        << "<table></table>" << "#text,THEAD,#text,TBODY,#text";
    QTest::newRow("table body") << "<tbody>\n<tr><td>1</td></tr>\n<tr><td>2</td></tr>\n</tbody>"
                                << "<tbody></tbody>" << "#text,TR,#text,TR,#text";
    QTest::newRow("table with text in it") << "<table>x<tbody><tr><td>1</td></tr></tbody></table>" << QString()
                                           << QString();
    QTest::newRow("table body with a paragraph in it") << "<tbody><p>x</p><tr><td>1</td></tr></tbody>" << QString()
                                                       << QString();
    QTest::newRow("code block") << "<pre>\nx</pre>" << QString() << QString();
    QTest::newRow("void element") << "<hr />" << QString() << QString();
    QTest::newRow("text") << "plain" << QString() << QString();
}

void TstPreviewLongPage::elementSplitFromItsContent()
{
    QFETCH(QString, html);
    QFETCH(QString, shell);
    QFETCH(QString, names);
    const PreviewHtmlBlocks blocks(html);
    QVERIFY(blocks.isValid());
    QCOMPARE(blocks.blocks().size(), 1);
    QString foundShell;
    PreviewHtmlBlocks content;
    // Split ahead, as the renderer's thread does for a long block, it is
    // split alike.
    PreviewHtmlBlocks ahead(html);
    ahead.splitLongBlocks(1);
    QString aheadShell;
    PreviewHtmlBlocks aheadContent;
    QCOMPARE(ahead.splitElement(0, &aheadShell, &aheadContent), !shell.isNull());
    QCOMPARE(blocks.splitElement(0, &foundShell, &content), !shell.isNull());
    if (shell.isNull())
        return;
    QCOMPARE(foundShell, shell);
    QVERIFY(content.isValid());
    QCOMPARE(content.names(0, content.blocks().size()), names);
    QCOMPARE(aheadShell, shell);
    QCOMPARE(aheadContent.html().toString(), content.html().toString());
    // Start tag, content and end tag make the block again.
    const int close = shell.lastIndexOf(QLatin1String("</"));
    QCOMPARE(shell.left(close) + content.html().toString() + shell.mid(close), html);
}

void TstPreviewLongPage::itemSplitFromItsContent_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("shell"); // null: not split
    QTest::addColumn<QString>("names");
    QTest::newRow("list item") << "<li>a <em>b</em> <code>c</code></li>" << "<li></li>" << "#text,EM,#text,CODE";
    QTest::newRow("list item with paragraphs") << "<li class=\"x\">\n<p>a</p>\n<p>b</p>\n</li>"
                                               << "<li class=\"x\"></li>" << "#text,P,#text,P,#text";
    QTest::newRow("empty cell") << "<td></td>" << "<td></td>" << "";
    QTest::newRow("cell") << "<td style=\"text-align: right\">1 <em>x</em></td>"
                          << "<td style=\"text-align: right\"></td>" << "#text,EM";
    QTest::newRow("header cell") << "<th>a</th>" << "<th></th>" << "#text";
    QTest::newRow("row") << "<tr>\n<td>1</td>\n<td>2</td>\n</tr>" << "<tr></tr>" << "#text,TD,#text,TD,#text";
    // Tags that would close the item in the page, or that the page's
    // parser moves out of it.
    QTest::newRow("list item holding a list") << "<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>" << QString() << QString();
    QTest::newRow("cell holding a table") << "<td><table><tr><td>1</td></tr></table></td>" << QString()
                                          << QString();
    QTest::newRow("cell in a cell") << "<tr><td>1<td>2</td></td></tr>" << QString() << QString();
    QTest::newRow("row with a paragraph") << "<tr><p>x</p><td>1</td></tr>" << QString() << QString();
    QTest::newRow("row with text") << "<tr>x<td>1</td></tr>" << QString() << QString();
    QTest::newRow("paragraph") << "<p>one <b>two</b></p>" << QString() << QString();
    QTest::newRow("list") << "<ul><li>a</li></ul>" << QString() << QString();
}

void TstPreviewLongPage::itemSplitFromItsContent()
{
    QFETCH(QString, html);
    QFETCH(QString, shell);
    QFETCH(QString, names);
    // Split at once, and split ahead as the renderer's thread does for the
    // long blocks of the page it writes.
    PreviewHtmlBlocks ahead(html);
    ahead.splitLongBlocks(1);
    for (const PreviewHtmlBlocks &blocks : {PreviewHtmlBlocks(html), ahead}) {
        QVERIFY(blocks.isValid());
        QCOMPARE(blocks.blocks().size(), 1);
        QString foundShell;
        PreviewHtmlBlocks content;
        QCOMPARE(blocks.splitItem(0, &foundShell, &content), !shell.isNull());
        if (shell.isNull())
            continue;
        QCOMPARE(foundShell, shell);
        QVERIFY(content.isValid());
        QCOMPARE(content.names(0, content.blocks().size()), names);
        const int close = shell.lastIndexOf(QLatin1String("</"));
        QCOMPARE(shell.left(close) + content.html().toString() + shell.mid(close), html);
        // An item is no container of the blocks a long page loads in parts.
        QVERIFY(!blocks.splitElement(0, &foundShell, &content));
    }
}

void TstPreviewLongPage::longBlockArrivesInItsOwnBlocks_data()
{
    // A long list; the footnotes of a long document (a section holding a
    // list); a list in a quotation (in its frame). Each row's long block is
    // tens of parts long.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("items");
    QString list = QStringLiteral("# Long list\n\nOpening paragraph.\n\n");
    QString footnotes = QStringLiteral("# Notes\n\n");
    QString quoted = QStringLiteral("# Quoted list\n\n");
    // The document's own HTML, its paragraphs and items never closed: the
    // parser closes each at the next one's start tag.
    QString unclosedParagraphs = QStringLiteral("# Unclosed\n\n");
    QString unclosedItems = QStringLiteral("# Unclosed items\n\n<ul>\n");
    for (int i = 0; i < 300; ++i) {
        unclosedParagraphs += QStringLiteral("<p>Paragraph %1, never closed, with <em>emphasis</em>\n").arg(i);
        unclosedItems += QStringLiteral("<li>Item %1, never closed\n").arg(i);
        list += QStringLiteral("- Item %1 of the list, with *emphasis* and [a link](https://example.org/%1)\n").arg(i);
        footnotes += QStringLiteral("Text with a footnote[^n%1].\n\n[^n%1]: The footnote of chunk %1.\n\n").arg(i);
        quoted += QStringLiteral("> - Quoted item %1, with `code`\n").arg(i);
    }
    list += QStringLiteral("\nClosing paragraph.\n");
    QTest::newRow("long list") << list << QStringLiteral("main li");
    QTest::newRow("footnotes") << footnotes << QStringLiteral("main section li");
    QTest::newRow("list in a quotation") << quoted << QStringLiteral("main blockquote li");
    QTest::newRow("unclosed paragraphs") << unclosedParagraphs << QStringLiteral("main p");
    QTest::newRow("unclosed list items") << unclosedItems + QStringLiteral("</ul>\n") << QStringLiteral("main li");
}

void TstPreviewLongPage::longBlockArrivesInItsOwnBlocks()
{
    // A block of many parts (a long list, the footnotes) comes into the page
    // as its element, then its own blocks in parts, each parsed in place:
    // the page never parses more than a part's HTML at a time, the block
    // grows from turn to turn, and the whole page is the tree a fresh load of
    // the file builds.
    QFETCH(QString, text);
    QFETCH(QString, items);
    PreviewPageUpdater *updater = m_page->pageUpdater();
    updater->setInPlaceUpdates(false);
    const int partChars = 512;
    updater->setPartsLimits(1024, partChars, 0);
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    bool spying = false;
    // The page around the document loads first; its blocks follow from later turns.
    connect(m_page->webView(), &QWebView::loadFinished, m_page, [&](bool ok) {
        if (ok && updater->loadingInParts())
            spying = frame->evaluateJavaScript(QString::fromLatin1(QY_LONG_PAGE_PARSE_SPY)).toBool();
    });
    const QString countItems = QStringLiteral("document.querySelectorAll('%1').length").arg(items);
    QList<int> itemsSeen;
    connect(updater, &PreviewPageUpdater::partsShown, m_page,
            [&] { itemsSeen.append(frame->evaluateJavaScript(countItems).toInt()); });
    const QString previewFile = shownPreviewOf(text);
    QVERIFY(!previewFile.isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QVERIFY(spying);
    const int longest = frame->evaluateJavaScript(QStringLiteral("window.qyLongestParse")).toInt();
    QVERIFY2(longest > 0 && longest <= partChars, qPrintable(QString::number(longest)));
    const auto partly = std::count_if(itemsSeen.cbegin(), itemsSeen.cend(), [](int n) { return n > 0 && n < 300; });
    QVERIFY2(partly > 10, qPrintable(QString::number(partly)));
    QCOMPARE(frame->evaluateJavaScript(countItems).toInt(), 300);
    QCOMPARE(qyLongPageTree(frame), freshTreeOf(previewFile));
}

void TstPreviewLongPage::deepPageArrivesInShortTurns()
{
    // 390 levels of elements around 200,000 end tags of no element: each
    // level's content comes into the page from the reading the renderer's
    // thread made of the page it wrote, none read again on the window's
    // thread. A timer of no interval notes each turn of the event loop,
    // while the page loads in parts and, for the same run's measure, once
    // it is idle.
    PreviewPageUpdater *updater = m_page->pageUpdater();
    updater->setInPlaceUpdates(false);
    updater->setPartsLimits(1024, 512, 0);
    const QString text = QStringLiteral("<div>\n").repeated(390) + QStringLiteral("</x>").repeated(200000)
        + QStringLiteral("inner") + QStringLiteral("</div>\n").repeated(390);
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QVector<qint64> turns;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&] {
        const qint64 now = clock.nsecsElapsed();
        turns.append(now - last);
        last = now;
    });
    ticker.start();
    const QString previewFile = shownPreviewOf(text);
    QVERIFY(!previewFile.isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    const qint64 longestLoading = *std::max_element(turns.cbegin(), turns.cend());
    turns.clear();
    QTRY_VERIFY(turns.size() >= 200);
    ticker.stop();
    const qint64 longestIdle = *std::max_element(turns.cbegin(), turns.cend());
    QVERIFY2(longestLoading - longestIdle < 200 * 1000 * 1000,
             qPrintable(QStringLiteral("%1 ms loading, %2 ms idle")
                            .arg(longestLoading / 1000000)
                            .arg(longestIdle / 1000000)));
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("document.querySelector('main').textContent.trim()")).toString(),
             QStringLiteral("inner"));
    QCOMPARE(qyLongPageTree(frame), freshTreeOf(previewFile));
}

void TstPreviewLongPage::editAfterLoadInPartsSparesTheLoadedChecks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QString list = QStringLiteral("# A list\n\n");
    QString table = QStringLiteral("# A table\n\n| number | name |\n|---:|---|\n");
    for (int i = 0; i < 300; ++i) {
        list += QStringLiteral("- Item %1 of the list\n").arg(i);
        table += QStringLiteral("| %1 | row %1 |\n").arg(i);
    }
    QTest::newRow("list") << list << "Item 150 of" << "Item one hundred and fifty of";
    QTest::newRow("table") << table << "row 150 " << "row one hundred and fifty ";
}

void TstPreviewLongPage::editAfterLoadInPartsSparesTheLoadedChecks()
{
    // A long block loaded in parts came in runs of its own blocks whose
    // names the load checked: the first edit in it after the load replaces
    // its changed item without going over all its items' names again, and
    // the page is the tree a fresh load builds.
    QFETCH(QString, text);
    QFETCH(QString, before);
    QFETCH(QString, after);
    PreviewPageUpdater *updater = m_page->pageUpdater();
    updater->setPartsLimits(1024, 512, 0);
    QVERIFY(!shownPreviewOf(text).isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    QVERIFY(frame->evaluateJavaScript(QString::fromLatin1(QY_LONG_PAGE_NAMES_SPY)).toBool());
    const QString previewFile = shownPreviewOf(QString(text).replace(before, after));
    QVERIFY(!previewFile.isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::ReplacedChangedRun);
    const int longest = frame->evaluateJavaScript(QStringLiteral("window.qyLongestNamed")).toInt();
    QVERIFY2(longest < 100, qPrintable(QString::number(longest)));
    QCOMPARE(qyLongPageTree(frame), freshTreeOf(previewFile));
}

void TstPreviewLongPage::hiddenLongPageEmptiedInShares_data()
{
    // Shown again at its width, or at another width while the page is
    // still being emptied.
    QTest::addColumn<int>("widthShown");
    QTest::newRow("same width") << 500;
    QTest::newRow("another width") << 800;
}

void TstPreviewLongPage::hiddenLongPageEmptiedInShares()
{
    // Hiding the column does not take a very long page out of the view at
    // once: it goes from its end, a share of its elements per turn of the
    // event loop, from deep inside its long blocks too. Shown again
    // meanwhile, what is left keeps the width it had (laid out anew at
    // another width it would hold the window), and the page shown next
    // comes once the view is empty: in parts, at the view's width, the tree
    // a fresh load of its file builds.
    QFETCH(int, widthShown);
    const QString text = qyHeadingsAndListText();
    PreviewPageUpdater *updater = m_page->pageUpdater();
    updater->setPartsLimits(1024, 512, 0);
    const int share = 64;
    updater->setEmptyingLimits(1024, share);
    QVERIFY(!shownPreviewOf(text).isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    const int elements = frame->evaluateJavaScript(QY_LONG_PAGE_MAIN_NODES).toInt();
    QVERIFY2(elements > 10 * share, qPrintable(QString::number(elements)));
    const QString width = QStringLiteral("window.innerWidth");
    const int widthBefore = frame->evaluateJavaScript(width).toInt();
    QVERIFY(frame->evaluateJavaScript(QString::fromLatin1(QY_LONG_PAGE_REMOVAL_SPY)).toBool());

    QSignalSpy emptying(updater, &PreviewPageUpdater::viewEmptying);
    // What each share took out, read before the emptied page is replaced.
    QStringList shares;
    connect(updater, &PreviewPageUpdater::viewEmptying, m_page, [&] {
        shares = qyRemovedShares(frame);
    });
    m_page->hide();
    // Nothing taken out yet: the hide returns at once.
    QVERIFY(updater->emptying());
    QCOMPARE(frame->evaluateJavaScript(QY_LONG_PAGE_MAIN_NODES).toInt(), elements);
    m_page->resize(widthShown, 400);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    QVERIFY(updater->emptying());
    QCOMPARE(frame->evaluateJavaScript(width).toInt(), widthBefore);
    QVERIFY(emptying.wait(10000));
    QCOMPARE(frame->evaluateJavaScript(width).toInt(), widthBefore);
    // Past the page's width, the view shows the page's background (its
    // margin's colour at the left edge).
    if (m_page->webView()->width() > widthBefore) {
        const QImage shot = m_page->webView()->grab().toImage();
        QCOMPARE(shot.pixelColor(shot.width() - 4, shot.height() / 2), shot.pixelColor(4, shot.height() / 2));
    }

    // Shown again, the page comes back from the last request once the view
    // is empty.
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    QVERIFY(shown.wait(20000));
    QVERIFY(!updater->emptying());
    QCOMPARE(emptying.last().at(0).toBool(), false);
    // A share a turn, none larger than the given one, all of the page's.
    QCOMPARE(shares.size(), emptying.size());
    QVERIFY2(qySharesEmptiedThePage(shares, share, elements),
             qPrintable(shares.join(',') + QStringLiteral(" of ") + QString::number(elements)));
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QCOMPARE(qyLongPageTree(frame), freshTreeOf(m_page->previewFile()));
    QCOMPARE(frame->evaluateJavaScript(width).toInt(), m_page->webView()->width());
    if (widthShown != 500)
        QVERIFY(frame->evaluateJavaScript(width).toInt() > widthBefore);
}

void TstPreviewLongPage::longPageEmptiedInSharesBeforeAnotherDocument_data()
{
    // The other document's page: long (loaded in parts) or short.
    QTest::addColumn<int>("paragraphs");
    QTest::newRow("long page next") << 150;
    QTest::newRow("short page next") << 2;
}

void TstPreviewLongPage::longPageEmptiedInSharesBeforeAnotherDocument()
{
    // Another document shown beside a very long page: the long page is not
    // taken down in one call by the load of the other one's, which would
    // hold the window as long as laying it out took. It goes from its end,
    // a share of its elements per turn of the event loop, and the other
    // page comes once the view is empty: the tree a fresh load of its file
    // builds.
    QFETCH(int, paragraphs);
    const QString text = qyHeadingsAndListText();
    QString other = QStringLiteral("# The other document\n\n");
    for (int i = 0; i < paragraphs; ++i)
        other += QStringLiteral("Other paragraph %1, *emphasised*.\n\n").arg(i);
    PreviewPageUpdater *updater = m_page->pageUpdater();
    updater->setPartsLimits(1024, 512, 0);
    const int share = 64;
    updater->setEmptyingLimits(1024, share);
    const QString firstFile = shownPreviewOf(text);
    QVERIFY(!firstFile.isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    const int elements = frame->evaluateJavaScript(QY_LONG_PAGE_MAIN_NODES).toInt();
    QVERIFY2(elements > 10 * share, qPrintable(QString::number(elements)));
    QVERIFY(frame->evaluateJavaScript(QString::fromLatin1(QY_LONG_PAGE_REMOVAL_SPY)).toBool());

    QSignalSpy emptying(updater, &PreviewPageUpdater::viewEmptying);
    // What each share took out, and whether the page was still the first
    // document's, read before the emptied page is replaced.
    QStringList shares;
    bool firstPageWhileEmptying = true;
    connect(updater, &PreviewPageUpdater::viewEmptying, m_page, [&] {
        shares = qyRemovedShares(frame);
        firstPageWhileEmptying = firstPageWhileEmptying && frame->url() == QUrl::fromLocalFile(firstFile);
    });
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    QSignalSpy shown(m_page, &PreviewHtml5Page::previewShown);
    emit SignalBus::get()->markdownHtmlPreviewRequested(m_otherDocument, other, 0.0);
    QVERIFY(created.wait(10000));
    const QString otherFile = created.last().at(0).toString();
    QVERIFY(otherFile != firstFile);
    QVERIFY(shown.wait(20000));
    QCOMPARE(shown.last().at(0).toString(), otherFile);
    QVERIFY(!updater->emptying());

    // A share a turn, none larger than the given one, all of the page's,
    // before the other page came.
    QVERIFY(!emptying.isEmpty());
    QCOMPARE(emptying.last().at(0).toBool(), false);
    QVERIFY(firstPageWhileEmptying);
    QCOMPARE(shares.size(), emptying.size());
    QVERIFY2(qySharesEmptiedThePage(shares, share, elements),
             qPrintable(shares.join(',') + QStringLiteral(" of ") + QString::number(elements)));
    QCOMPARE(updater->lastWay(),
             paragraphs > 100 ? PreviewPageUpdater::Way::LoadedInParts : PreviewPageUpdater::Way::Loaded);
    QCOMPARE(qyLongPageTree(frame), freshTreeOf(otherFile));
}

void TstPreviewLongPage::longChangedRunReplacedInParts_data()
{
    // A long page, then newer pages of it shown one after the other: the
    // first one's change is longer than a part (underWay) or not.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("edits");
    QTest::addColumn<bool>("underWay");
    QString list = QStringLiteral("# Long list\n\nOpening paragraph.\n\n");
    QString table = QStringLiteral("# Long table\n\n| number | name | note |\n|---:|---|:---:|\n");
    QString paragraphs = QStringLiteral("# Paragraphs\n\n");
    for (int i = 0; i < 300; ++i) {
        list += QStringLiteral("- Item %1 of the list, with *emphasis* and `code`\n").arg(i);
        table += QStringLiteral("| %1 | row %1 | *note* `%1` |\n").arg(i);
        paragraphs += QStringLiteral("Paragraph %1 with *some* `code`.\n\n").arg(i);
    }
    list += QStringLiteral("\nClosing paragraph.\n");
    const auto edited = [](QString text, const QString &before, const QString &after) {
        return text.replace(before, after);
    };
    QTest::newRow("an item of a long list")
        << list << QStringList{edited(list, "Item 150 of", "Item 150, edited, of")} << false;
    QTest::newRow("a row of a long table")
        << table << QStringList{edited(table, "| row 150 |", "| row 150, edited |")} << false;
    // A change of every item, row or paragraph (a replace at every place),
    // then two more pages while its run is being replaced: an edit, and
    // the edit undone with another one (blocks added and removed).
    const QString allItems = edited(list, "of the list", "in the list");
    QTest::newRow("every item of a long list")
        << list
        << QStringList{allItems, edited(allItems, "Item 20 in", "Item 20, edited, in"),
                       edited(edited(allItems, "- Item 40 in", "- Item 40 in\n- A new item\n- Item 40b in"),
                              "- Item 299 in the list, with *emphasis* and `code`\n", QString())}
        << true;
    const QString allRows = edited(table, "| row", "| line");
    QTest::newRow("every row of a long table")
        << table
        << QStringList{allRows, edited(allRows, "| line 20 |", "| line 20, edited |"),
                       edited(allRows, "| 7 | line 7 |", "| 7 | line 7 | extra |")}
        << true;
    const QString allParagraphs = edited(paragraphs, "with *some*", "with *other*");
    QTest::newRow("every paragraph of a long page")
        << paragraphs
        << QStringList{allParagraphs, edited(allParagraphs, "Paragraph 12 with", "## Paragraph 12 with"),
                       edited(allParagraphs, "Paragraph 250 with", "Paragraph 250,\n\nnow two, with")}
        << true;
}

void TstPreviewLongPage::longChangedRunReplacedInParts()
{
    // An edit of a long page sends the page only the run of nodes that
    // changed, as deep down its elements as they allow: one item of a long
    // list, one row of a long table. A run longer than a part is replaced
    // in parts from turns of the event loop, the page never parsing more
    // than a part's HTML at a time, and newer pages of the file shown
    // meanwhile follow it. The page ends as the tree a fresh load of the
    // newest file builds.
    QFETCH(QString, text);
    QFETCH(QStringList, edits);
    QFETCH(bool, underWay);
    PreviewPageUpdater *updater = m_page->pageUpdater();
    const int partChars = 512;
    updater->setPartsLimits(1024, partChars, 0);
    updater->setReplacingInPartsLimit(partChars);
    const QString previewFile = shownPreviewOf(text);
    QVERIFY(!previewFile.isEmpty());
    QCOMPARE(updater->lastWay(), PreviewPageUpdater::Way::LoadedInParts);
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    QVERIFY(frame->evaluateJavaScript(QString::fromLatin1(QY_LONG_PAGE_PARSE_SPY)).toBool());

    QSignalSpy shown(updater, &PreviewPageUpdater::fileShown);
    QVERIFY(writePage(previewFile, edits.first()));
    const bool atOnce = updater->showFile(previewFile);
    QCOMPARE(atOnce, !underWay);
    QCOMPARE(shown.size(), underWay ? 0 : 1);
    for (int i = 1; i < edits.size(); ++i) {
        // The next pages come while the run is still being replaced.
        QVERIFY(shown.isEmpty());
        QVERIFY(writePage(previewFile, edits.at(i)));
        QVERIFY(!updater->showFile(previewFile));
        QCoreApplication::processEvents();
    }
    const QString fresh = freshTreeOf(previewFile);
    QVERIFY(!fresh.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(qyLongPageTree(frame), fresh, 20000);
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().at(1).toBool(), true);
    const int longest = frame->evaluateJavaScript(QStringLiteral("window.qyLongestParse")).toInt();
    QVERIFY2(longest > 0 && longest <= partChars, qPrintable(QString::number(longest)));
}

QUILLORY_TEST_MAIN_GUI(TstPreviewLongPage)
#include "tst_previewlongpage.moc"
