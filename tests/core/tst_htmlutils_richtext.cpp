/*
 * Feeds HTML strings to the clean-up functions of HtmlUtils and compares what comes back with the
 * exact text expected. Most tests run over a table: the slot ending in _data fills in rows, and
 * its namesake runs once per row, fetching the columns by name. Two tests work without a table:
 * one chains body extraction and clean-up on a saved page, the other feeds random fragments to
 * three of the functions. No state is shared between the tests, so they can run singly or in any
 * order.
 */
#include "core/html/HtmlUtils.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

class TstHtmlUtilsRichText : public QObject
{
    Q_OBJECT

private slots:
    void bodyContent_data();
    void bodyContent();
    void comments_data();
    void comments();
    void richTextNoise_data();
    void richTextNoise();
    void editorPageCleansToPlainMarkup();
    void paragraphSeparators_data();
    void paragraphSeparators();
    void paragraphSeparatorsEndOnAnyInput();
    void twoColumnBlocks_data();
    void twoColumnBlocks();
    void videoLinks_data();
    void videoLinks();
};

void TstHtmlUtilsRichText::bodyContent_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // With both body tags present, only what lies between them is returned, trimmed: "\n
    // <p>a</p>\n" becomes "<p>a</p>".
    QTest::newRow("page") << "<html><head><title>t</title></head><body style=\"x\">\n <p>a</p>\n</body></html>"
                          << "<p>a</p>";
    // Without a closing tag nothing is cut out: the whole input comes back trimmed, the opening
    // body tag included.
    QTest::newRow("no closing body") << "  <html><body><p>a</p>  " << "<html><body><p>a</p>";
    QTest::newRow("fragment") << "  <p>x</p>  " << "<p>x</p>";
    // Both tags are present, but the closing one comes first, so there is no span between them and
    // the input returns as it was.
    QTest::newRow("closing before opening") << "</body><body>x" << "</body><body>x";
    QTest::newRow("crlf") << "<body>\r\n<p>a</p>\r\n</body>" << "<p>a</p>";
    QTest::newRow("empty") << "" << "";
}

void TstHtmlUtilsRichText::bodyContent()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::getBodyContent(html), expected);
}

void TstHtmlUtilsRichText::comments_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("comment") << "a<!-- x -->b" << "ab";
    // A comment holding a tag stays whole, delimiters included; only comments without markup are
    // removed.
    QTest::newRow("comment with markup kept") << "a<!-- <b> -->b" << "a<!-- <b> -->b";
    // The second comment spans lines, so the match must cross line feeds.
    QTest::newRow("two comments") << "<!--1-->a<!--\n2\n-->" << "a";
    QTest::newRow("unclosed") << "a<!-- b" << "a<!-- b";
    QTest::newRow("empty") << "" << "";
}

void TstHtmlUtilsRichText::comments()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::removeComments(html), expected);
}

void TstHtmlUtilsRichText::richTextNoise_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // When every declaration is noise, the style attribute goes too, along with the blank before
    // it.
    QTest::newRow("only noise")
        << "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; "
           "text-indent:0px;\">Hi</p>"
        << "<p>Hi</p>";
    QTest::newRow("colour kept")
        << "<p style=\" margin-top:0px; margin-bottom:0px; color:#ff0000;\">Hi</p>"
        << "<p style=\"color:#ff0000;\">Hi</p>";
    // The body tag loses its style but stays; dropping the tag is the job of getBodyContent.
    QTest::newRow("line height and medium font")
        << "<body style=\" font-size:medium; line-height:1.5;\"><span style=\" -qt-user-state:3;\">x</span></body>"
        << "<body><span>x</span></body>";
    // The line feeds around the removed paragraph go with it, leaving its neighbours adjacent.
    QTest::newRow("empty paragraph removed")
        << "<p>a</p>\n<p style=\"-qt-paragraph-type:empty;\"><br /></p>\n<p>b</p>" << "<p>a</p><p>b</p>";
    QTest::newRow("comment removed") << "<!--StartFragment-->x<!--EndFragment-->" << "x";
    // The declaration is removed, but with no closing quote there is no empty attribute to drop,
    // so the opening of style stays.
    QTest::newRow("unbalanced") << "<p style=\" margin-top:0px;" << "<p style=\"";
    QTest::newRow("empty") << "" << "";
}

void TstHtmlUtilsRichText::richTextNoise()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::cleanRichTextHtml(html), expected);
}

void TstHtmlUtilsRichText::editorPageCleansToPlainMarkup()
{
    // A page as the rich-text editor saves it.
    QFile file(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/richtext/editor-page.rtxt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    // The body is extracted first because cleanRichTextHtml keeps a body tag, which would fail the
    // "<body" check below.
    const QString html = HtmlUtils::cleanRichTextHtml(HtmlUtils::getBodyContent(page));
    QVERIFY(!html.contains("-qt-"));
    QVERIFY(!html.contains("margin-top:0px"));
    QVERIFY(!html.contains("<body"));
    QVERIFY(!html.contains("style=\"\""));
    QVERIFY(!html.contains("<br /></p>"));
    QVERIFY(html.startsWith("<p>First paragraph.</p>"));
    // The blank after the opening quote stays here, whereas the "colour kept" row loses it
    // together with the noise before the colour.
    QVERIFY(html.contains("<p>Some <span style=\" font-weight:600;\">bold</span> text.</p>"));
    QVERIFY(html.contains("<img src=\"images/p.png\" width=\"200\" />"));
    QVERIFY(html.endsWith("<p>Last paragraph.</p>"));
}

void TstHtmlUtilsRichText::paragraphSeparators_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // Only the line break goes; the emptied paragraph remains as the separator.
    QTest::newRow("line break only") << "<p><br /></p>" << "<p></p>";
    QTest::newRow("html line break, attributes") << "<p class=\"x\"> <br> </p>" << "<p class=\"x\"> </p>";
    QTest::newRow("run of empty paragraphs") << "<p></p>\n<p></p><p></p>" << "<p></p>";
    // Paragraphs holding just a break count as empty once it is removed, so these three shrink to
    // one.
    QTest::newRow("line breaks then run") << "<p>a</p><p><br/></p><p><br /></p><p><br /></p><p>b</p>"
                                          << "<p>a</p><p></p><p>b</p>";
    QTest::newRow("text kept") << "<p>a<br />b</p>" << "<p>a<br />b</p>";
    QTest::newRow("crlf") << "<p></p>\r\n<p></p>\r\n<p>x</p>" << "<p></p>\r\n<p>x</p>";
    QTest::newRow("empty") << "" << "";
}

void TstHtmlUtilsRichText::paragraphSeparators()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::cleanParagraphSeparators(html), expected);
}

void TstHtmlUtilsRichText::paragraphSeparatorsEndOnAnyInput()
{
    // Random soup of paragraph pieces, including broken ones: every call must
    // return, and no two empty paragraphs may follow each other afterwards.
    const QStringList pieces = {"<p>", "</p>", "<p class=\"a\">", "<br />", "<br>", " ", "\n", "\r\n",
                                "x",   "<",    ">",              "<p",     "</p",  "<p></p>"};
    // Matches two neighbouring paragraphs that hold at most whitespace, whatever their attributes,
    // with at most whitespace between them.
    const QRegularExpression repeatedEmpty("(<p[^<>]*>\\s*</p>)\\s*<p[^<>]*>\\s*</p>");
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    QRandomGenerator random(20261214);
    for (int round = 0; round < 2000; ++round) {
        QString html;
        // Yields 0 to 59 pieces, so empty input occurs as well.
        const int count = random.bounded(60);
        for (int i = 0; i < count; ++i)
            html += pieces.at(random.bounded(pieces.size()));
        const QString cleaned = HtmlUtils::cleanParagraphSeparators(html);
        QVERIFY2(!cleaned.contains(repeatedEmpty), qPrintable(html));
        QVERIFY(cleaned.size() <= html.size());
        // The other clean-up steps take the same input without trouble.
        HtmlUtils::cleanRichTextHtml(html);
        // Both results are dropped: these two calls can fail the test only by crashing or not
        // returning.
        HtmlUtils::addCssClassToTwoColumnBlocks(html);
    }
    // A long run shrinks to one paragraph.
    QCOMPARE(HtmlUtils::cleanParagraphSeparators(QString("<p> </p>\n").repeated(5000)), QString("<p> </p>\n"));
}

void TstHtmlUtilsRichText::twoColumnBlocks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // The cells spell border-style with and without a blank after the colon, and both forms must
    // go. The first cell keeps an empty style attribute, unlike in cleanRichTextHtml; the last
    // keeps its colour.
    const QString cells46 =
        "<tr><td width=\"46%\" style=\"border-style: solid;\">a</td><td width=\"8%\">"
        "</td><td width=\"46%\" style=\" border-style:solid; color:red;\">b</td></tr>";
    const QString cells46Clean =
        "<tr><td width=\"46%\" style=\"\">a</td><td width=\"8%\"></td><td width=\"46%\" style=\"color:red;\">b</td></tr>";
    QTest::newRow("two columns")
        << "<p>x</p><table border=\"0\" style=\"border-style: solid;\">" + cells46 + "</table><p>y</p>"
        << "<p>x</p><table border=\"0\" style=\"\" class=\"two-col-text\">" + cells46Clean + "</table><p>y</p>";
    const QString halves = "<table><tr><td width=\"50%\">a</td><td width=\"50%\">b</td></tr></table>";
    QTest::newRow("halves untouched") << halves << halves;
    // The first three cells have the 46/8/46 widths of a block, but the fourth rules the table
    // out.
    const QString four = "<table><tr><td width=\"46%\"></td><td width=\"8%\"></td><td width=\"46%\"></td><td></td></tr></table>";
    QTest::newRow("four cells untouched") << four << four;
    // The outer table has a single cell of its own, so the inner table's cells must not be counted
    // towards it.
    QTest::newRow("nested: inner marked")
        << "<table><tr><td><table>" + cells46 + "</table></td></tr></table>"
        << "<table><tr><td><table class=\"two-col-text\">" + cells46Clean + "</table></td></tr></table>";
    QTest::newRow("two blocks")
        << "<table>" + cells46 + "</table>\n<table>" + cells46 + "</table>"
        << "<table class=\"two-col-text\">" + cells46Clean + "</table>\n<table class=\"two-col-text\">" + cells46Clean
               + "</table>";
    QTest::newRow("unbalanced") << "</table><table><tr><td width=\"46%\">" << "</table><table><tr><td width=\"46%\">";
    QTest::newRow("empty") << "" << "";
}

void TstHtmlUtilsRichText::twoColumnBlocks()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::addCssClassToTwoColumnBlocks(html), expected);
}

void TstHtmlUtilsRichText::videoLinks_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // %1 takes the video id with any query, %2 the link's text. The percent sign in "100%"
    // survives arg() because no digit follows it.
    const QString player =
        "<p style=\"text-align: center;\"><iframe width=\"100%\" height=\"315\" "
        "src=\"https://www.youtube.com/embed/%1\" frameborder=\"0\" "
        "allow=\"accelerometer; autoplay; encrypted-media; gyroscope; picture-in-picture\" "
        "allowfullscreen></iframe><br><i>%2</i></p>";
    QTest::newRow("link alone")
        << "<p><a href=\"https://youtu.be/abc123\"><span style=\" text-decoration: underline;\">Demo</span></a></p>"
        << QString(player).arg("abc123", "Demo");
    // The query passes into the player's address unchanged, while the whitespace around the link
    // is dropped with the old paragraph.
    QTest::newRow("query kept, blanks around")
        << "<p> <a href=\"https://youtu.be/abc?t=42\"><span style=\"x\">Demo</span></a>\n</p>"
        << QString(player).arg("abc?t=42", "Demo");
    // A link is replaced only when it is all its paragraph holds, since the player takes the place
    // of the whole paragraph.
    const QString sentence =
        "<p>See <a href=\"https://youtu.be/abc\"><span style=\"x\">Demo</span></a> here</p>";
    QTest::newRow("inside a sentence") << sentence << sentence;
    const QString other = "<p><a href=\"https://example.com/v\"><span style=\"x\">Demo</span></a></p>";
    QTest::newRow("other host") << other << other;
    const QString quoted = "<p><a href=\"https://youtu.be/a\" onload=\"x\"><span style=\"x\">D</span></a></p>";
    QTest::newRow("extra attribute not carried into the player") << quoted << quoted;
    QTest::newRow("empty") << "" << "";
}

void TstHtmlUtilsRichText::videoLinks()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::resolveYouTubeLinks(html), expected);
}

QUILLORY_TEST_MAIN_CORE(TstHtmlUtilsRichText)
#include "tst_htmlutils_richtext.moc"
