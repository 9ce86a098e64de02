// The preview's one reading of a document's markup: the depth that decides
// whether the engine sees a page is the parser's own, for markup as people
// write it, for markup made to look shallow and for random tag soup; every
// reading costs bounded memory and ends at once when its render is dropped.

#include "app/preview/PreviewHtmlParse.h"
#include "app/worker/PreviewPageBuilder.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>
#include <QVector>
#include <QtTest>

#include <gumbo.h>

#include <cstdlib>
#include <memory>

namespace {

// The blocks of a parse of the test's own, all freed at its end (the
// library frees a tree by recursion).
struct HpBlocks
{
    QSet<void *> live;
    ~HpBlocks()
    {
        for (void *block : qAsConst(live))
            std::free(block);
    }
    static void *allocate(void *userdata, size_t size)
    {
        void *block = std::malloc(size);
        static_cast<HpBlocks *>(userdata)->live.insert(block);
        return block;
    }
    static void deallocate(void *userdata, void *block)
    {
        static_cast<HpBlocks *>(userdata)->live.remove(block);
        std::free(block);
    }
};

// How deep the parser nests the document below the page's content element,
// from a parse of the test's own (no budget), walked without recursion.
int hpParsedDepth(const QString &html)
{
    const QByteArray page = QByteArray(PreviewHtmlParse::PAGE_HEAD) + html.toUtf8() + PreviewHtmlParse::PAGE_TAIL;
    HpBlocks blocks;
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &HpBlocks::allocate;
    options.deallocator = &HpBlocks::deallocate;
    options.userdata = &blocks;
    options.max_errors = 0;
    GumboOutput *output = gumbo_parse_with_options(&options, page.constData(), size_t(page.size()));
    int deepest = 0;
    QVector<QPair<const GumboNode *, int>> pending{{output->document, 0}};
    while (!pending.isEmpty()) {
        const QPair<const GumboNode *, int> next = pending.takeLast();
        const GumboNode *node = next.first;
        const GumboVector *children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
            : node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE ? &node->v.element.children
                                                                                     : nullptr;
        if (!children)
            continue;
        deepest = qMax(deepest, next.second);
        for (unsigned int i = 0; i < children->length; ++i)
            pending.append({static_cast<const GumboNode *>(children->data[i]), next.second + 1});
    }
    return qMax(0, deepest - PreviewHtmlParse::PAGE_LEVELS);
}

QString hpRepeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += QString(piece).replace(QStringLiteral("%n"), QString::number(i));
    return text;
}

// Random tag soup: units of a few tags drawn from those that switch the
// parser's modes (tables and their parts, formatting elements, foreign
// content and the elements that leave it, odd attribute names), each unit
// repeated.
QString hpTagSoup(QRandomGenerator *random)
{
    static const QStringList tags{"<td>", "<tr>", "<th>", "<thead>", "<tbody>", "<table>", "<caption>",
                                  "<col>", "<colgroup>", "<code>", "<b>", "<i>", "<tt>", "<s>", "<a>",
                                  "<font>", "<font color=red>", "<svg>", "<math>", "<mtext>", "<title>",
                                  "<desc>", "<foreignObject>", "<object>", "<div>", "<div =\">", "<span>",
                                  "<p>", "<li>", "<ul>", "<dd>", "<select>", "<option>", "<button>",
                                  "<template>", "<textarea>", "</font>", "</div>", "</p>", "</td>", "</tr>",
                                  "</table>", "</b>", "</svg>", "</li>", "x", "<!-- c -->", "<br>", "<img>"};
    QString unit;
    const int length = 1 + int(random->bounded(5));
    for (int i = 0; i < length; ++i)
        unit += tags.at(int(random->bounded(tags.size())));
    return unit.repeated(int(random->bounded(150, 700)));
}

} // namespace

class TstPreviewHtmlParse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void depthIsTheParsers_data();
    void depthIsTheParsers();
    void tagSoupAgainstTheParser();
    void deepFixtures_data();
    void deepFixtures();
    void hiddenDepthShownAsText_data();
    void hiddenDepthShownAsText();
    void boundedRenders_data();
    void boundedRenders();
    void droppedParseEndsAtOnce();
    void pastTheBudgetShownAsText();
    void parserThatGivesUpEndsItsParseOnly();
};

void TstPreviewHtmlParse::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::loadFromPreferences();
}

void TstPreviewHtmlParse::depthIsTheParsers_data()
{
    QTest::addColumn<QString>("html");
    const int n = 120;
    QTest::newRow("nested divs") << hpRepeated("<div>", n) + "x" + hpRepeated("</div>", n);
    QTest::newRow("nested lists") << hpRepeated("<ul><li>", n) + "x" + hpRepeated("</li></ul>", n);
    QTest::newRow("paragraphs left open") << hpRepeated("<p>text %n", n);
    QTest::newRow("list items left open") << "<ul>" + hpRepeated("<li>item %n", n) + "</ul>";
    QTest::newRow("definitions left open") << "<dl>" + hpRepeated("<dt>t<dd>d %n", n) + "</dl>";
    QTest::newRow("cells and rows left open") << "<table>" + hpRepeated("<tr><td>a<td>b %n", n) + "</table>";
    QTest::newRow("headings left open") << hpRepeated("<h2>title %n", n);
    QTest::newRow("bold left open in paragraphs") << hpRepeated("<p><b>bold %n</p>", n);
    QTest::newRow("pictures self-closed") << hpRepeated("<svg><path d=\"M0 0\"/><g/></svg>", n);
    QTest::newRow("markup in comments and scripts")
        << "<!-- " + hpRepeated("<div>", n) + " --><script>" + hpRepeated("<div>", n) + "</script><p>x</p>";
    QTest::newRow("tags in attribute values") << hpRepeated("<p title=\"<div><div>\">x</p>", n);
    // Markup made to look shallow to a reader beside the parser, deep
    // enough to pass the limit.
    const int deep = 500;
    QTest::newRow("div end tag inside a cell") << hpRepeated("<div><table><tr><td></div>", deep);
    QTest::newRow("formatting closed around a block") << hpRepeated("<b><div></b>", deep);
    QTest::newRow("formatting coming back") << hpRepeated("<div><i class=a%n><b class=b%n></div>x", deep);
    QTest::newRow("list item end tag past a list") << hpRepeated("<li><ul></li>", deep);
    QTest::newRow("self-closed divs after a picture") << "<svg><p>" + hpRepeated("<div/>", deep);
    QTest::newRow("cells straight in tables") << hpRepeated("<table><td>", deep);
    QTest::newRow("cell and code") << hpRepeated("<td><code>", deep);
    QTest::newRow("attribute name from an equals sign") << "<div =\">" + hpRepeated("<div>", deep);
    QTest::newRow("font title in a picture") << hpRepeated("<svg><font><title>", deep);
    QTest::newRow("strike, row, object, text") << hpRepeated("<s><tr></font><object><mtext>", deep);
    QTest::newRow("divs moved out of a table") << "<table>" + hpRepeated("<div>", deep);
}

void TstPreviewHtmlParse::depthIsTheParsers()
{
    QFETCH(QString, html);
    const int parsed = hpParsedDepth(html);
    const PreviewHtmlParse parse(html.toUtf8());
    if (parsed > PreviewHtmlParse::LIMIT) {
        QCOMPARE(parse.outcome(), PreviewHtmlParse::Outcome::TooDeep);
        QVERIFY(!parse.shown());
    } else {
        QCOMPARE(parse.outcome(), PreviewHtmlParse::Outcome::Parsed);
        QCOMPARE(parse.depth(), parsed);
    }
}

void TstPreviewHtmlParse::tagSoupAgainstTheParser()
{
    // The family of hidden depths was found this way, not by hand-made rows.
    QRandomGenerator random(20261217);
    int deep = 0;
    for (int attempt = 0; attempt < 400; ++attempt) {
        const QString html = hpTagSoup(&random);
        const int parsed = hpParsedDepth(html);
        const PreviewHtmlParse parse(html.toUtf8());
        const QString where = QStringLiteral("attempt %1 (parser %2, read %3, outcome %4): %5")
                                  .arg(attempt)
                                  .arg(parsed)
                                  .arg(parse.depth())
                                  .arg(int(parse.outcome()))
                                  .arg(html.left(80));
        // Never fewer pages as text than the parser's depth asks; a page
        // shown has the parser's depth.
        if (parsed > PreviewHtmlParse::LIMIT)
            QVERIFY2(parse.outcome() == PreviewHtmlParse::Outcome::TooDeep, qPrintable(where));
        if (parse.shown())
            QVERIFY2(parse.depth() == parsed, qPrintable(where));
        else
            QVERIFY2(parse.outcome() == PreviewHtmlParse::Outcome::TooDeep, qPrintable(where));
        deep += parsed > PreviewHtmlParse::LIMIT ? 1 : 0;
    }
    // The soup reaches past the limit often enough to tell.
    QVERIFY(deep > 20);
}

void TstPreviewHtmlParse::deepFixtures_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("tooDeep");
    for (const int levels : {30000, 100000}) {
        QTest::addRow("%d nested divs", levels) << hpRepeated("<div>", levels) + "x" + hpRepeated("</div>", levels)
                                                << true;
        QTest::addRow("%d nested spans, never closed", levels) << hpRepeated("<span>", levels) << true;
        QTest::addRow("%d quotes made by Markdown", levels)
            << hpRepeated("<div class=\"q\"><blockquote>", levels) << true;
        QTest::addRow("%d paragraphs side by side", levels) << hpRepeated("<p>text</p>\n", levels) << false;
    }
    QTest::newRow("at the limit") << hpRepeated("<div>", PreviewHtmlParse::LIMIT) << false;
    QTest::newRow("one past the limit") << hpRepeated("<div>", PreviewHtmlParse::LIMIT + 1) << true;
}

void TstPreviewHtmlParse::deepFixtures()
{
    QFETCH(QString, html);
    QFETCH(bool, tooDeep);
    const QByteArray text = html.toUtf8();
    const PreviewHtmlParse parse(text);
    QCOMPARE(parse.outcome() == PreviewHtmlParse::Outcome::TooDeep, tooDeep);
    QVERIFY(parse.depth() <= PreviewHtmlParse::LIMIT + 1);
    if (tooDeep) {
        // Ended at the limit: the nodes of a few hundred levels.
        QVERIFY2(parse.peakBytes() <= 2 * 256 * 1024, qPrintable(QString::number(parse.peakBytes())));
    }
}

void TstPreviewHtmlParse::hiddenDepthShownAsText_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<bool>("richText");
    for (const char *unit : {"<td><code>", "<tr><div>", "<th><b>", "<thead><tt>", "<div =\">", "<svg><font><title>"})
        QTest::newRow(unit) << QString::fromLatin1(unit) << false;
    QTest::newRow("<td><code> in rich text") << QStringLiteral("<td><code>") << true;
}

void TstPreviewHtmlParse::hiddenDepthShownAsText()
{
    QFETCH(QString, unit);
    QFETCH(bool, richText);
    const QString document = unit.repeated(20000);
    const qint64 documentBytes = document.toUtf8().size();
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("hidden"));
    const QString style = PreviewStyle::systemStylePath(QStringLiteral("Github"));
    const PreviewHtmlParse::Watch watch;
    const QString page = richText
        ? PreviewPageBuilder::createRichTextPreviewHtml5Internally(QDir(folder).filePath("Deep.html"), style,
                                                                  "<html><body>" + document + "</body></html>", 0)
        : PreviewPageBuilder::createMarkdownPreviewHtml5Internally(QDir(folder).filePath("Deep.md"), style, document,
                                                                  0);
    QVERIFY(page.contains(QStringLiteral("nests its elements too deeply to be previewed.")));
    QVERIFY(page.contains(QStringLiteral("<pre class=\"preview-as-text\">")));
    QVERIFY(!page.contains(unit + unit));
    // Every reading of the markup on the way, in its arena's own count.
    QVERIFY(watch.parses() >= 1);
    QVERIFY2(watch.peakBytes() < 8 * documentBytes,
             qPrintable(QStringLiteral("%1 bytes for %2").arg(watch.peakBytes()).arg(documentBytes)));
}

void TstPreviewHtmlParse::boundedRenders_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("asText");
    QTest::newRow("390 levels and 200,000 stray end tags")
        << QStringLiteral("<div>").repeated(390) + QStringLiteral("</em>").repeated(200000) << false;
    QTest::newRow("100,000 unclosed levels") << QStringLiteral("<span>").repeated(100000) << true;
}

void TstPreviewHtmlParse::boundedRenders()
{
    QFETCH(QString, document);
    QFETCH(bool, asText);
    const qint64 documentBytes = document.toUtf8().size();
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("bounded"));
    const PreviewHtmlParse::Watch watch;
    const QString page = PreviewPageBuilder::createRichTextPreviewHtml5Internally(
        QDir(folder).filePath("Long.html"), PreviewStyle::systemStylePath(QStringLiteral("Github")),
        "<html><body>" + document + "</body></html>", 0);
    // A reading past its time budget is shown as text as well: only a deep
    // page must be.
    if (asText)
        QVERIFY(page.contains(QStringLiteral("nests its elements too deeply to be previewed.")));
    QVERIFY(watch.parses() >= 1);
    QVERIFY2(watch.peakBytes() < 8 * documentBytes,
             qPrintable(QStringLiteral("%1 bytes for %2").arg(watch.peakBytes()).arg(documentBytes)));
}

void TstPreviewHtmlParse::droppedParseEndsAtOnce()
{
    // The render is dropped while its reading is under way: the parse ends
    // at the very look that finds it dropped, and is not asked again.
    const QByteArray document = QByteArray("<div>").repeated(390) + QByteArray("</em>").repeated(200000);
    int asked = 0;
    const int dropAt = 50;
    PreviewHtmlParse::Limits limits;
    limits.milliseconds = 24 * 3600 * 1000;
    const PreviewHtmlParse::Watch watch([&asked] { return ++asked >= dropAt; }, limits);
    const PreviewHtmlParse parse(document);
    QCOMPARE(parse.outcome(), PreviewHtmlParse::Outcome::Dropped);
    QVERIFY(!parse.shown());
    QCOMPARE(asked, dropAt);
    QVERIFY(!parse.documentNode());
    // Not dropped, the same reading goes to its end.
    asked = -1000000000;
    const PreviewHtmlParse whole(document);
    QCOMPARE(whole.outcome(), PreviewHtmlParse::Outcome::Parsed);
    QVERIFY(asked > -1000000000 + dropAt);
}

void TstPreviewHtmlParse::pastTheBudgetShownAsText()
{
    // A page that needs more memory than its budget: shown as text under
    // the notice, the reading ended at the budget.
    PreviewHtmlParse::Limits limits;
    limits.bytesPerPageByte = 1;
    limits.bytesPerTag = 0;
    limits.minBytes = 512 * 1024;
    const PreviewHtmlParse::Watch watch({}, limits);
    const QString document = QStringLiteral("<p>a</p>\n").repeated(20000);
    const PreviewHtmlParse parse(document.toUtf8());
    QCOMPARE(parse.outcome(), PreviewHtmlParse::Outcome::OverBudget);
    QVERIFY(parse.peakBytes() <= limits.minBytes);
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("budget"));
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        QDir(folder).filePath("Wide.md"), PreviewStyle::systemStylePath(QStringLiteral("Github")), document, 0);
    // The notice says what happened.
    QVERIFY(page.contains(QStringLiteral("is too costly to read to be previewed.")));
    QVERIFY(!page.contains(QStringLiteral("<p>a</p>\n<p>a</p>")));
    // Past its time: a budget already spent ends the reading at its first
    // look.
    PreviewHtmlParse::Limits noTime;
    noTime.milliseconds = 0;
    const PreviewHtmlParse::Watch timeWatch({}, noTime);
    const PreviewHtmlParse late(document.toUtf8());
    QCOMPARE(late.outcome(), PreviewHtmlParse::Outcome::OverBudget);
}

void TstPreviewHtmlParse::parserThatGivesUpEndsItsParseOnly()
{
    // Markup on which the parser fails one of its own checks (it aborts):
    // the parse ends as one past its budget, shown as text, and the
    // program, and the next parse on the thread, go on.
    const QString document = QStringLiteral("<table><math><select><mn><template></template><td>x");
    const PreviewHtmlParse parse(document.toUtf8());
    QCOMPARE(parse.outcome(), PreviewHtmlParse::Outcome::OverBudget);
    QVERIFY(!parse.documentNode());
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("givesup"));
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        QDir(folder).filePath("Gives up.md"), PreviewStyle::systemStylePath(QStringLiteral("Github")), document, 0);
    QVERIFY(page.contains(QStringLiteral("is too costly to read to be previewed.")));
    const PreviewHtmlParse next(QByteArrayLiteral("<p>after</p>"));
    QVERIFY(next.shown());
    // On another thread as well.
    PreviewHtmlParse::Outcome there = PreviewHtmlParse::Outcome::Parsed;
    std::unique_ptr<QThread> thread(
        QThread::create([&document, &there] { there = PreviewHtmlParse(document.toUtf8()).outcome(); }));
    thread->start();
    QVERIFY(thread->wait(60000));
    QCOMPARE(there, PreviewHtmlParse::Outcome::OverBudget);
}

QUILLORY_TEST_MAIN_CORE(TstPreviewHtmlParse)
#include "tst_previewhtmlparse.moc"
