/*
 * Compares PreviewMarkupDepth's count of nesting levels with the tree that Gumbo builds from the
 * same HTML. The first test gives each sample to both and requires the count to reach at least the
 * parsed depth, with an upper bound where the row sets one. The second leaves Gumbo out: its
 * samples are built so that the right answer is known, and it checks the tooDeep verdict and where
 * the default count stops.
 */
#include "app/preview/PreviewMarkupDepth.h"
#include "support/TestEnvironment.h"

#include <QVector>
#include <QtTest>

#include <gumbo.h>

namespace {

// How deep an HTML5 parser nests the markup below the body, walked without
// recursion.
int mdParsedDepth(const QString &html)
{
    // Gumbo's nodes point into this buffer, so it has to outlive the output.
    const QByteArray text = html.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, text.constData(), size_t(text.size()));
    int deepest = 0;
    QVector<QPair<const GumboNode *, int>> pending{{output->root, 0}};
    while (!pending.isEmpty()) {
        const QPair<const GumboNode *, int> next = pending.takeLast();
        const GumboNode *node = next.first;
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        // Body and whatever lies outside it stay at 0 and body's children start at 1: in
        // "<div><p>x" the div is 1, the p is 2 and the text adds no level.
        const bool body = node->v.element.tag == GUMBO_TAG_BODY;
        const int depth = next.second;
        deepest = qMax(deepest, depth);
        const GumboVector &children = node->v.element.children;
        for (unsigned int i = 0; i < children.length; ++i)
            pending.append({static_cast<const GumboNode *>(children.data[i]), body ? 1 : (depth > 0 ? depth + 1 : 0)});
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return deepest;
}

QString mdRepeated(const QString &piece, int times)
{
    QString text;
    // Each round fills a fresh copy, because replace() edits in place: "<p>text %n" taken twice
    // gives "<p>text 0<p>text 1".
    for (int i = 0; i < times; ++i)
        text += QString(piece).replace(QStringLiteral("%n"), QString::number(i));
    return text;
}

} // namespace

class TstPreviewMarkupDepth : public QObject
{
    Q_OBJECT

private slots:
    void neverFewerLevelsThanTheParser_data();
    void neverFewerLevelsThanTheParser();
    void deepFixturesReadInOnePass_data();
    void deepFixturesReadInOnePass();
};

void TstPreviewMarkupDepth::neverFewerLevelsThanTheParser_data()
{
    QTest::addColumn<QString>("html");
    // Levels counted beyond the parser's for markup as people write it: 0
    // for markup the count follows, -1 for markup made to look shallow
    // (any number of levels more is right there).
    QTest::addColumn<int>("slack");
    const int n = 120;
    QTest::newRow("nested divs") << mdRepeated("<div>", n) + "x" + mdRepeated("</div>", n) << 0;
    QTest::newRow("nested lists") << mdRepeated("<ul><li>", n) + "x" + mdRepeated("</li></ul>", n) << 0;
    // A new paragraph closes the open one, so 120 of them are one level deep, not 120.
    QTest::newRow("paragraphs left open") << mdRepeated("<p>text %n", n) << 0;
    QTest::newRow("list items left open") << "<ul>" + mdRepeated("<li>item %n", n) + "</ul>" << 0;
    QTest::newRow("definitions left open") << "<dl>" + mdRepeated("<dt>t<dd>d %n", n) + "</dl>" << 0;
    QTest::newRow("cells and rows left open") << "<table>" + mdRepeated("<tr><td>a<td>b %n", n) + "</table>" << 0;
    QTest::newRow("headings left open") << mdRepeated("<h2>title %n", n) << 0;
    QTest::newRow("paragraphs in quotes left open") << mdRepeated("<blockquote><p>q %n</blockquote>", n) << 0;
    // The parser reopens unclosed bold in the next paragraph, but keeps at most three identical
    // entries to reopen, so the depth soon stops growing.
    QTest::newRow("bold left open in paragraphs") << mdRepeated("<p><b>bold %n</p>", n) << 3;
    QTest::newRow("pictures self-closed") << mdRepeated("<svg><path d=\"M0 0\"/><g/></svg>", n) << 0;
    QTest::newRow("void elements") << mdRepeated("<img src=a.png><br><hr><input>", n) << 0;
    // Only the last paragraph is markup here, so the parsed depth is 1.
    QTest::newRow("markup in comments and scripts")
        << "<!-- " + mdRepeated("<div>", n) + " --><script>" + mdRepeated("<div>", n) + "</script><p>x</p>" << 0;
    // The comment ends at --!>, so the 120 divs are real and the final --> is text.
    QTest::newRow("comment ended by --!>") << "<!-- --!>" + mdRepeated("<div>", n) + "-->" << 0;
    QTest::newRow("tags in attribute values") << mdRepeated("<p title=\"<div><div>\">x</p>", n) << 0;
    // Made to look shallow.
    QTest::newRow("div end tag inside a cell") << mdRepeated("<div><table><tr><td></div>", n) << -1;
    QTest::newRow("formatting closed around a block") << mdRepeated("<b><div></b>", n) << -1;
    // The numbered classes make each element differ, so the limit of three identical entries does
    // not apply and the reopened formatting piles up.
    QTest::newRow("formatting coming back") << mdRepeated("<div><i class=a%n><b class=b%n></div>x", n) << -1;
    QTest::newRow("list item end tag past a list") << mdRepeated("<li><ul></li>", n) << -1;
    // The p ends the svg, and in HTML the slash of "<div/>" closes nothing, so the divs nest.
    QTest::newRow("self-closed divs after a picture") << "<svg><p>" + mdRepeated("<div/>", n) << -1;
    QTest::newRow("picture style element") << "<svg><style>" + mdRepeated("<g>", n) << -1;
    QTest::newRow("picture links") << "<svg>" + mdRepeated("<link>", n) << -1;
    QTest::newRow("paragraph end tag in a button") << mdRepeated("<p><button></p>", n) << -1;
    // The parser adds the missing tbody and tr, so each repeat is four levels deep: 480 in all.
    QTest::newRow("cells straight in tables") << mdRepeated("<table><td>", n) << -1;
}

void TstPreviewMarkupDepth::neverFewerLevelsThanTheParser()
{
    QFETCH(QString, html);
    QFETCH(int, slack);
    const int parsed = mdParsedDepth(html);
    const int counted = PreviewMarkupDepth::levels(html, 100000);
    QVERIFY2(counted >= parsed, qPrintable(QStringLiteral("counted %1, parsed %2").arg(counted).arg(parsed)));
    // With slack 0 both checks together demand equality; -1 skips this one.
    if (slack >= 0)
        QVERIFY2(counted <= parsed + slack, qPrintable(QStringLiteral("counted %1, parsed %2").arg(counted).arg(parsed)));
}

void TstPreviewMarkupDepth::deepFixturesReadInOnePass_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("tooDeep");
    for (const int levels : {30000, 100000}) {
        QTest::addRow("%d nested divs", levels) << mdRepeated("<div>", levels) + "x" + mdRepeated("</div>", levels)
                                                << true;
        QTest::addRow("%d nested spans, never closed", levels) << mdRepeated("<span>", levels) << true;
        QTest::addRow("%d quotes made by Markdown", levels)
            << mdRepeated("<div class=\"q\"><blockquote>", levels) << true;
        // Long but flat: size alone must not make a page too deep.
        QTest::addRow("%d paragraphs side by side", levels) << mdRepeated("<p>text</p>\n", levels) << false;
    }
    // The limit itself is still allowed; these two rows pin the boundary from both sides.
    QTest::newRow("at the limit") << mdRepeated("<div>", PreviewMarkupDepth::LIMIT) << false;
    QTest::newRow("one past the limit") << mdRepeated("<div>", PreviewMarkupDepth::LIMIT + 1) << true;
}

void TstPreviewMarkupDepth::deepFixturesReadInOnePass()
{
    QFETCH(QString, html);
    QFETCH(bool, tooDeep);
    QCOMPARE(PreviewMarkupDepth::tooDeep(html), tooDeep);
    // The count stops a little past the limit.
    QVERIFY(PreviewMarkupDepth::levels(html) <= PreviewMarkupDepth::LIMIT + 1);
}

QUILLORY_TEST_MAIN_CORE(TstPreviewMarkupDepth)
#include "tst_previewmarkupdepth.moc"
