/*
 * Tables of inputs and expected results for HtmlPlainText: the readable text of a piece of HTML,
 * the text of a whole page, and text cut to a length. Qt Test runs each test slot once for every
 * row made by the slot of the same name with _data added. QFETCH reads a row's values by column
 * name, so names and types must match the addColumn() calls. The rows share no state and can stand
 * in any order.
 */
#include "core/html/HtmlPlainText.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QtTest>

class TstHtmlPlainText : public QObject
{
    Q_OBJECT

private slots:
    void fromHtml_data();
    void fromHtml();
    void fromPage_data();
    void fromPage();
    void cut_data();
    void cut();
};

void TstHtmlPlainText::fromHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // Decoding happens once: a doubly escaped quote comes out as the text &quot;, and the escaped
    // b tag shows as text instead of being dropped as markup.
    QTest::newRow("references decoded once")
        << "<p>&quot;Tom&quot; &amp; Jerry &amp;quot; &#39;x&#39; &#x263A; &lt;b&gt;</p>"
        << QStringLiteral("\"Tom\" & Jerry &quot; 'x' \u263A <b>");
    QTest::newRow("not a reference") << "AT&T &unknown; & more &#xZZ;" << "AT&T &unknown; & more &#xZZ;";
    QTest::newRow("comments with markup inside")
        << "a<!-- see <https://x.org> -->b <!--\nmulti\nline\n-->c" << "ab c";
    QTest::newRow("unclosed comment") << "a <!-- never closed" << "a";
    QTest::newRow("line break without a line end") << "<p>Kind regards,<br />Plot</p>" << "Kind regards, Plot";
    QTest::newRow("blocks without blanks between")
        << "<p>one</p><p>two</p><ul><li>three</li><li>four</li></ul><h2>five</h2><td>six</td><td>seven</td>"
        << "one two three four five six seven";
    QTest::newRow("inline elements keep words together") << "a<strong>b</strong>c <em>d</em>" << "abc d";
    QTest::newRow("hidden elements dropped")
        << "a<script>if (x < 1) y();</script>b<style>p{}</style> c<title>t</title>" << "a b c";
    // h7, figcaptions and my-p only resemble block names, so d to i run together as "defghi",
    // while the dropped script leaves a blank between c and d.
    QTest::newRow("names in any case, long names, names with digits and hyphens")
        << "a<BlockQuote>b</BLOCKQUOTE>c<SCRIPT>x</script >d<figcaptions>e</figcaptions>f<h7>g</h7>h<my-p>i</my-p>"
           "<TD>j<Noscript>k</NOSCRIPT>l"
        << "a b c defghi j l";
    QTest::newRow("quoted > in an attribute") << "<a title=\"1 > 0\" href=\"x\">link</a> text" << "link text";
    QTest::newRow("stray less-than stays") << "1 < 2 and 3<4" << "1 < 2 and 3<4";
    QTest::newRow("doctype and processing instruction") << "<!DOCTYPE html><?xml x?>text" << "text";
    QTest::newRow("white space folded") << "  a \n\t b  " << "a b";
    QTest::newRow("empty") << "" << "";
}

void TstHtmlPlainText::fromHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlPlainText::fromHtml(html), text);
}

void TstHtmlPlainText::fromPage_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("main only, after its heading")
        << "<html><head><title>T</title></head><body><header><nav><a>Home</a></nav></header>"
           "<main class=\"m\"><h1>Welcome</h1><p>Hello &amp; welcome.</p></main><footer>(c) me</footer></body></html>"
        << "Hello & welcome.";
    QTest::newRow("body without main, page parts left out")
        << "<body><nav>Menu</nav><h1>Title</h1><p>Text</p><aside>Side</aside><footer>Foot</footer></body>" << "Text";
    // Nothing readable follows the heading here, so the heading itself has to serve as the text.
    QTest::newRow("nothing after the heading") << "<main><h1>Only</h1></main>" << "Only";
    QTest::newRow("no heading") << "<main><p>Plain</p></main>" << "Plain";
}

void TstHtmlPlainText::fromPage()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlPlainText::fromPage(html), text);
}

void TstHtmlPlainText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("expected");
    QTest::newRow("within the limit") << "short text" << 20 << "short text";
    QTest::newRow("at a blank") << "one two three" << 7 << "one two";
    // The first 9 characters are "one two t", so the cut goes back to the blank before the broken
    // word.
    QTest::newRow("inside a word") << "one two three" << 9 << "one two";
    QTest::newRow("one long word") << "abcdefghij klm" << 4 << "abcd";
    // The emoji takes two UTF-16 units, at 2 and 3. A cut at 3 would leave half of it, so the
    // result ends at 2.
    QTest::newRow("surrogate pair kept whole") << QStringLiteral("ab\U0001F600cd") << 3 << "ab";
    QTest::newRow("trailing blanks trimmed") << "one   two" << 5 << "one";
}

void TstHtmlPlainText::cut()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, expected);
    QCOMPARE(HtmlPlainText::cut(text, maxLength), expected);
}

QUILLORY_TEST_MAIN_CORE(TstHtmlPlainText)
#include "tst_htmlplaintext.moc"
