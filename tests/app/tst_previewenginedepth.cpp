// The tree the preview's engine builds from a page is the tree the preview
// measured: documents through the real page builder, the page loaded into
// the preview's own web view, and the depth of the engine's elements read
// by one walk inside the engine. On a page shown as markup it is never
// deeper than the preview shows, whatever tags the document uses, those the
// engine reads otherwise than the parser (older or newer rules) among them.

#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtmlParse.h"
#include "app/preview/PreviewWebPage.h"
#include "app/worker/PreviewPageBuilder.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

namespace {

// The deepest nesting the preview shows as markup.
const int ED_LIMIT = PreviewHtmlParse::LIMIT;

// The deepest level of elements below the page's content element, walked
// in the engine with a list of elements still to visit; the elements that
// the document's end tags left beside the content element count from
// there too.
const char *const ED_DEPTH_WALK = R"JS(
(function () {
    var body = document.body;
    if (!body)
        return -1;
    var pending = [[body, 0]];
    var deepest = 0;
    while (pending.length > 0) {
        var next = pending.pop();
        if (next[1] > deepest)
            deepest = next[1];
        for (var child = next[0].firstElementChild; child; child = child.nextElementSibling)
            pending.push([child, next[1] + 1]);
    }
    return deepest - 2;
})()
)JS";

// A seeded page of tag soup: tags the parser and older or newer engines
// read apart, formatting elements, tables, foreign content, stray end tags,
// attributes with odd names, text.
QString edTagSoup(quint32 seed)
{
    static const QStringList tags{
        "div",   "p",     "li",    "ul",     "ol",     "main",    "table",  "tr",       "td",      "th",
        "thead", "tbody", "tt",    "code",   "b",      "i",       "a",      "font",     "svg",     "math",
        "title", "desc",  "mi",    "select", "option", "form",    "button", "nobr",     "dd",      "dt",
        "dl",    "h1",    "section", "span", "em",     "blockquote", "pre", "template", "ruby",    "rt",
        "marquee", "caption", "col", "colgroup", "foreignObject", "article", "details", "summary", "dialog",
        "menu",  "center", "big",  "small",  "s",      "u",       "strike", "header",   "footer",  "aside",
        "nav",   "figure", "picture", "search", "hgroup", "address", "fieldset", "legend", "label", "object"};
    QRandomGenerator random(seed);
    // Some pages mostly open elements, some close as many as they open.
    const int tokens = 200 + random.bounded(8000);
    const int opening = 12 + random.bounded(8);
    QString html;
    // Containers that nest without end in both readings, a share of the
    // tags on some pages.
    static const QStringList containers{"div", "span", "section", "blockquote", "article", "aside", "ul", "center"};
    const int nesting = random.bounded(100);
    for (int i = 0; i < tokens; ++i) {
        const QString &tag = random.bounded(100) < nesting ? containers.at(random.bounded(containers.size()))
                                                           : tags.at(random.bounded(tags.size()));
        const int kind = random.bounded(20 + opening - 12);
        if (kind < opening) {
            html += QLatin1Char('<') + tag;
            if (random.bounded(8) == 0)
                html += QStringLiteral(" class=\"c%1\"").arg(random.bounded(4));
            if (random.bounded(30) == 0)
                html += QStringLiteral(" =\"");
            if (random.bounded(30) == 0)
                html += QStringLiteral(" color=red");
            html += QLatin1Char('>');
        } else if (kind < opening + 5) {
            html += QStringLiteral("</") + tags.at(random.bounded(tags.size())) + QLatin1Char('>');
        } else {
            html += QStringLiteral("x");
            if (random.bounded(2) == 0)
                html += QLatin1Char('\n');
        }
    }
    return html;
}

} // namespace

class TstPreviewEngineDepth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void engineIsNoDeeperThanShown_data();
    void engineIsNoDeeperThanShown();
    void generatedTagSoupIsNoDeeperThanShown();

private:
    // The page of the document through the real page builder, loaded in the
    // preview's view: the engine's depth, or -1 when the page is shown as
    // text; -2 when it did not load.
    int engineDepthOf(const QString &markdown);

    QString m_folder;
    CustomQtWebView *m_view = nullptr;
};

void TstPreviewEngineDepth::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::loadFromPreferences();
    m_folder = TestEnvironment::makeTempDir(QStringLiteral("enginedepth"));
    m_view = new CustomQtWebView();
    m_view->setDocumentFolders({m_folder});
    m_view->resize(600, 400);
}

void TstPreviewEngineDepth::cleanupTestCase()
{
    delete m_view;
    m_view = nullptr;
}

int TstPreviewEngineDepth::engineDepthOf(const QString &markdown)
{
    const QString document = QDir(m_folder).filePath(QStringLiteral("Depth.md"));
    const QString page = PreviewPageBuilder::createMarkdownPreviewHtml5Internally(
        document, PreviewStyle::systemStylePath(QStringLiteral("Github")), markdown, 0);
    if (page.contains(QStringLiteral("class=\"preview-notice\"")))
        return -1;
    // Where the renderer writes the page, the one place the view loads.
    const QString file = PathUtils::previewCachePath(m_folder, document);
    if (!FileUtils::writeStringToFile(file, page, "UTF-8"))
        return -2;
    QSignalSpy loaded(m_view, &QWebView::loadFinished);
    PreviewWebPage::load(m_view, QUrl::fromLocalFile(file));
    if (!loaded.wait(20000) || !loaded.last().at(0).toBool())
        return -2;
    if (!qEnvironmentVariableIsEmpty("QUILLORY_SHOT_DIR") && QTest::currentDataTag()) {
        m_view->grab().save(QDir(qEnvironmentVariable("QUILLORY_SHOT_DIR"))
                                .filePath(QStringLiteral("preview-engine-depth-%1.png")
                                              .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')))));
    }
    return m_view->page()->mainFrame()->evaluateJavaScript(QString::fromLatin1(ED_DEPTH_WALK)).toInt();
}

void TstPreviewEngineDepth::engineIsNoDeeperThanShown_data()
{
    QTest::addColumn<QString>("markdown");
    // -1: shown as text; otherwise the most levels the engine may build.
    QTest::addColumn<int>("mostLevels");
    // Units that nest in the engine and in the parser alike, hidden in
    // the parser's tree (elements it moves, foreign content), each
    // repeated 20,000 times: too deep, shown as text.
    const QStringList hidden{"<td><code>", "<tr><div>", "<th><b>", "<thead><tt>", "<div =\">",
                             "<svg><font><title>"};
    for (const QString &unit : hidden)
        QTest::newRow(qPrintable(unit + QStringLiteral(" x 20,000"))) << unit.repeated(20000) << -1;
    // Items that an older reading closes and a newer one nests (and the
    // other way round): as flat in the engine as in the parser.
    QTest::newRow("<main><li> x 20,000") << QStringLiteral("<main><li>x\n").repeated(20000) << 3;
    QTest::newRow("<dialog><li> x 5,000") << QStringLiteral("<dialog><li>x\n").repeated(5000)
                                          << ED_LIMIT;
    QTest::newRow("<search><dd> x 5,000") << QStringLiteral("<search><dd>x\n").repeated(5000)
                                          << ED_LIMIT;
    QTest::newRow("390 levels around 200,000 stray end tags")
        << QStringLiteral("<div>\n").repeated(390) + QStringLiteral("</x>").repeated(200000)
            + QStringLiteral("inner") + QStringLiteral("</div>\n").repeated(390)
        << 390;
    // Text kept as written: shown as preformatted text, a text field's long
    // run shortened.
    QTest::newRow("text kept as written")
        << QStringLiteral("# Kept\n\n<textarea>%1 end</textarea>\n\n<xmp><b>%1</b></xmp>\n")
               .arg(QString(3000, QLatin1Char('w')))
        << 4;
    QTest::newRow("at the limit") << QStringLiteral("<div>").repeated(ED_LIMIT)
                                  << ED_LIMIT;
    QTest::newRow("one past the limit") << QStringLiteral("<div>").repeated(ED_LIMIT + 1) << -1;
}

void TstPreviewEngineDepth::engineIsNoDeeperThanShown()
{
    QFETCH(QString, markdown);
    QFETCH(int, mostLevels);
    const int depth = engineDepthOf(markdown);
    QVERIFY2(depth != -2, "the page did not load");
    if (mostLevels < 0) {
        QCOMPARE(depth, -1);
        return;
    }
    QVERIFY2(depth >= 0, "shown as text");
    QVERIFY2(depth <= mostLevels, qPrintable(QString::number(depth)));
}

void TstPreviewEngineDepth::generatedTagSoupIsNoDeeperThanShown()
{
    int markup = 0;
    int text = 0;
    for (quint32 seed = 1; seed <= 300; ++seed) {
        const int depth = engineDepthOf(edTagSoup(seed));
        QVERIFY2(depth != -2, qPrintable(QStringLiteral("seed %1 did not load").arg(seed)));
        QVERIFY2(depth <= ED_LIMIT,
                 qPrintable(QStringLiteral("seed %1: %2 levels in the engine").arg(seed).arg(depth)));
        (depth >= 0 ? markup : text) += 1;
    }
    // The generator makes pages of both kinds.
    QVERIFY2(markup > 30 && text > 30, qPrintable(QStringLiteral("%1 as markup, %2 as text").arg(markup).arg(text)));
}

QUILLORY_TEST_MAIN_GUI(TstPreviewEngineDepth)
#include "tst_previewenginedepth.moc"
