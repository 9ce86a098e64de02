/*
 * Checks the HtmlUtils steps that prepare rendered HTML for the preview, such as styled headings,
 * task items, file links and figures, as well as page titles and plain text. Table-driven slots
 * run one function per row and compare the result exactly. Three tests go further: one follows
 * rewritten links to real files, one compares the plain-text functions with regular expressions on
 * random input, and one sends parsed Markdown through four of the steps in order. The class holds
 * no data of its own, so the tests do not depend on each other.
 */
#include "core/html/HtmlUtils.h"
#include "core/markdown/MarkdownParser.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

class TstHtmlUtilsPreview : public QObject
{
    Q_OBJECT

private slots:
    void headings_data();
    void headings();
    void taskItems_data();
    void taskItems();
    void linksToAbsolutePaths_data();
    void linksToAbsolutePaths();
    void absoluteLinksNameExistingFiles();
    void extendedImageSettings_data();
    void extendedImageSettings();
    void figuresLeaveParagraphs_data();
    void figuresLeaveParagraphs();
    void pageTitle_data();
    void pageTitle();
    void plainText_data();
    void plainText();
    void plainTextAgreesWithPatterns();
    void renderedMarkdownPreview();
};

// The rule behind the rows: text standing directly in a heading is wrapped in a span, elements
// inside it are copied as they are, and the heading gets a div named after its level. Anything
// outside a heading stays unchanged.
void TstHtmlUtilsPreview::headings_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("text and element")
        << "<h2>Intro <em>now</em></h2>"
        << "<div class=\"heading2\"><h2><span>Intro </span><em>now</em></h2></div>";
    QTest::newRow("empty") << "<h3></h3>" << "<div class=\"heading3\"><h3></h3></div>";
    // Tags are matched in either case but written in lower case.
    QTest::newRow("upper case tags") << "<H2>A</H2>" << "<div class=\"heading2\"><h2><span>A</span></h2></div>";
    // A heading with attributes is not recognised at all, so it gets neither the div nor the
    // spans.
    QTest::newRow("attributes not matched") << "<h2 id=\"x\">A</h2>" << "<h2 id=\"x\">A</h2>";
    QTest::newRow("element first")
        << "<h1><em>a</em> b</h1>" << "<div class=\"heading1\"><h1><em>a</em><span> b</span></h1></div>";
    // The text "a " inside the strong element gets no span: the element is copied whole up to its
    // own closing tag, inner em included, and wrapping goes on with " y".
    QTest::newRow("nested elements copied once")
        << "<h1>x <strong>a <em>b</em></strong> y</h1>"
        << "<div class=\"heading1\"><h1><span>x </span><strong>a <em>b</em></strong><span> y</span></h1></div>";
    // An img has no closing tag to look for. It must be copied alone, or the text after it would
    // be swallowed as its content and miss its span.
    QTest::newRow("image in heading")
        << "<h1>Logo <img src=\"a.png\" alt=\"x\" /> text</h1>"
        << "<div class=\"heading1\"><h1><span>Logo </span><img src=\"a.png\" alt=\"x\" /><span> text</span></h1></div>";
    QTest::newRow("line break in heading")
        << "<h2>a<br />b</h2>" << "<div class=\"heading2\"><h2><span>a</span><br /><span>b</span></h2></div>";
    QTest::newRow("html line break") << "<h2>a<br>b</h2>"
                                     << "<div class=\"heading2\"><h2><span>a</span><br><span>b</span></h2></div>";
    QTest::newRow("image last")
        << "<h3>See <img src=\"a.png\"></h3>"
        << "<div class=\"heading3\"><h3><span>See </span><img src=\"a.png\"></h3></div>";
    // Without a closing tag the em is copied as a lone tag, and wrapping resumes right after it,
    // so "b" still gets a span.
    QTest::newRow("unclosed element")
        << "<h2>a <em>b</h2>" << "<div class=\"heading2\"><h2><span>a </span><em><span>b</span></h2></div>";
    QTest::newRow("several headings, crlf")
        << "<h1>One</h1>\r\n<p>x</p>\r\n<h2>Two</h2>\r\n"
        << "<div class=\"heading1\"><h1><span>One</span></h1></div>\r\n<p>x</p>\r\n"
           "<div class=\"heading2\"><h2><span>Two</span></h2></div>\r\n";
    QTest::newRow("no heading") << "<p>plain</p>" << "<p>plain</p>";
    QTest::newRow("empty document") << "" << "";
}

void TstHtmlUtilsPreview::headings()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::adjustHtml5HeadingsForCssStyling(html), expected);
}

// A list item that begins with a checkbox gets a class, and its text moves into a label. The blank
// between box and text is dropped, so " Buy milk" becomes "Buy milk" in the label.
void TstHtmlUtilsPreview::taskItems_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("checked")
        << "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> Buy milk</li>"
        << "<li class=\"task-item\"><input type=\"checkbox\" checked=\"\" disabled=\"\" /><label>Buy milk</label></li>";
    QTest::newRow("unchecked")
        << "<li><input type=\"checkbox\" disabled=\"\" /> x</li>"
        << "<li class=\"task-item\"><input type=\"checkbox\" disabled=\"\" /><label>x</label></li>";
    QTest::newRow("plain item untouched") << "<ul>\n<li>a</li>\n</ul>" << "<ul>\n<li>a</li>\n</ul>";
    // The parent's label ends at the line break, before the inner list. If it ran to the item's
    // closing tag, it would take in the whole nested list.
    QTest::newRow("nested list")
        << "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> parent\n<ul>\n"
           "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> child</li>\n</ul>\n</li>\n</ul>"
        << "<ul>\n<li class=\"task-item\"><input type=\"checkbox\" disabled=\"\" /><label>parent</label>\n<ul>\n"
           "<li class=\"task-item\"><input type=\"checkbox\" checked=\"\" disabled=\"\" /><label>child</label></li>\n"
           "</ul>\n</li>\n</ul>";
    // Both "\r" and "\n" of each line end must come through, and neither may end up inside a
    // label.
    QTest::newRow("crlf line ends")
        << "<ul>\r\n<li><input type=\"checkbox\" disabled=\"\" /> a</li>\r\n"
           "<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> b</li>\r\n</ul>"
        << "<ul>\r\n<li class=\"task-item\"><input type=\"checkbox\" disabled=\"\" /><label>a</label></li>\r\n"
           "<li class=\"task-item\"><input type=\"checkbox\" checked=\"\" disabled=\"\" /><label>b</label></li>\r\n</ul>";
    QTest::newRow("empty document") << "" << "";
}

void TstHtmlUtilsPreview::taskItems()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::adjustHtml5TaskListItems(html), expected);
}

void TstHtmlUtilsPreview::linksToAbsolutePaths_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // Addresses that already carry a scheme, and anchors within the page, must not be joined to
    // the document's folder. The first entry shows that the scheme is recognised in capitals too.
    const QStringList untouched = {
        "<a href=\"HTTPS://example.com/a.png\">x</a>",
        "<a href=\"https://example.com\">x</a>",
        "<a href=\"#top\">top</a>",
        "<img src=\"data:image/png;base64,AAAA\" alt=\"\" />",
        "<img src=\"file:///d/a.png\" alt=\"\" />",
        "<a href=\"mailto:me@example.com\">mail</a>",
        "<a href=\"ftp://example.com/f.txt\">f</a>",
        "<a href=\"tel:+123\">call</a>",
    };
    // One string serves as input and expected result. It is also part of the row name, so that a
    // failure names the address concerned.
    for (const QString &html : untouched)
        QTest::newRow(qPrintable("unchanged " + html)) << html << html;

    QTest::newRow("relative image") << "<p><img src=\"img/a.png\" alt=\"A\" /></p>"
                                    << "<p><img src=\"file:///d/img/a.png\" alt=\"A\" /></p>";
    QTest::newRow("document link") << "<a href=\"other.md\">o</a>" << "<a href=\"file:///d/other.md\">o</a>";
    // An image source keeps its escapes: %20 must not be escaped again to %2520, which would name
    // another file.
    QTest::newRow("image with space escaped once")
        << "<img src=\"my%20pic.png\" alt=\"\" />" << "<img src=\"file:///d/my%20pic.png\" alt=\"\" />";
    // Unlike an image source, a document link has its %20 turned into a real blank.
    QTest::newRow("document with space decoded")
        << "<a href=\"my%20notes.md\">n</a>" << "<a href=\"file:///d/my notes.md\">n</a>";
    // Decoded once: a "#" or "%" of the name stays escaped, so the address
    // still names the whole file.
    QTest::newRow("document with number sign")
        << "<a href=\"Notes%20%232.md\">n</a>" << "<a href=\"file:///d/Notes %232.md\">n</a>";
    // 50%25%20off%3F.md becomes "50%25 off%3F.md". A bare "?" would begin the query part of the
    // URL and cut the file name short.
    QTest::newRow("document with percent and question mark")
        << "<a href=\"50%25%20off%3F.md\">n</a>" << "<a href=\"file:///d/50%25 off%3F.md\">n</a>";
    // A path that starts at the root gets the scheme alone; the document's folder /d plays no
    // part.
    QTest::newRow("absolute target") << "<img src=\"/x/y.png\" alt=\"\" />"
                                     << "<img src=\"file:///x/y.png\" alt=\"\" />";
    // The srcset attribute also ends in an address but is not touched, so "src" must be matched as
    // a whole attribute name.
    QTest::newRow("srcset kept as written")
        << "<img src=\"a.png\" srcset=\"a@2x.png 2x\" alt=\"x\" />"
        << "<img src=\"file:///d/a.png\" srcset=\"a@2x.png 2x\" alt=\"x\" />";
    QTest::newRow("other attributes kept")
        << "<a title=\"t\" href=\"a.pdf\" class=\"c\">x</a>" << "<a title=\"t\" href=\"file:///d/a.pdf\" class=\"c\">x</a>";
    QTest::newRow("several on one line")
        << "<a href=\"a.md\">a</a> and <a href=\"#b\">b</a> and <img src=\"c.png\" alt=\"\" />"
        << "<a href=\"file:///d/a.md\">a</a> and <a href=\"#b\">b</a> and <img src=\"file:///d/c.png\" alt=\"\" />";
    // A tag that is never closed by ">" is left alone, although its href alone would qualify.
    QTest::newRow("unbalanced tag") << "<a href=\"x.md\"" << "<a href=\"x.md\"";
    QTest::newRow("empty document") << "" << "";
}

void TstHtmlUtilsPreview::linksToAbsolutePaths()
{
    // The folder /d comes from the document path passed below. This test creates none of the
    // files, so the results rest on the text alone.
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::convertPreviewLinksToAbsolutePaths("/d/doc.md", html), expected);
}

// Goes the whole way round: creates a file, links to it in escaped form, rewrites the link, then
// lets QUrl turn it back into a path. The path must equal the original, whichever form of escaping
// the rewriting chose.
void TstHtmlUtilsPreview::absoluteLinksNameExistingFiles()
{
    // A file whose name needs escaping: the rewritten URL must lead to it.
    const QString dir = TestEnvironment::makeTempDir("preview");
    QVERIFY(QDir(dir).mkpath("img dir"));
    const QString imagePath = dir + "/img dir/my pic #1.png";
    QFile image(imagePath);
    QVERIFY(image.open(QIODevice::WriteOnly));
    image.write("x");
    image.close();

    // The "#" of the name is written as %23. Left bare, it would start a fragment, and
    // toLocalFile() would return a path that ends before it.
    const QString html = "<img src=\"img%20dir/my%20pic%20%231.png\" alt=\"\" />";
    const QString result = HtmlUtils::convertPreviewLinksToAbsolutePaths(dir + "/doc.md", html);
    const QRegularExpressionMatch src = QRegularExpression("src=\"([^\"]+)\"").match(result);
    QVERIFY(src.hasMatch());
    const QUrl url(src.captured(1));
    QVERIFY(url.isLocalFile());
    QCOMPARE(url.toLocalFile(), imagePath);

    // Links to documents too, whatever their names hold.
    for (const QString &name : {QStringLiteral("Notes #2.md"), QStringLiteral("50% off?.md"),
                                QStringLiteral("a%20b.md"), QString::fromUtf8("Über & uns.md")}) {
        // The name "a%20b.md" is the hard case: the percent sign belongs to the name. It is linked
        // as a%2520b.md and must lead back to the file with a literal %20, not to one with a
        // blank.
        const QString documentPath = dir + "/img dir/" + name;
        QFile document(documentPath);
        QVERIFY(document.open(QIODevice::WriteOnly));
        document.close();
        // The folder part is escaped by hand and the name by toPercentEncoding, which covers "#",
        // "%", "?", "&" and the UTF-8 bytes of "Ü".
        const QString link = "<a href=\"img%20dir/" + QString::fromUtf8(QUrl::toPercentEncoding(name)) + "\">d</a>";
        const QString rewritten = HtmlUtils::convertPreviewLinksToAbsolutePaths(dir + "/doc.md", link);
        const QRegularExpressionMatch href = QRegularExpression("href=\"([^\"]+)\"").match(rewritten);
        QVERIFY(href.hasMatch());
        const QUrl documentUrl(href.captured(1));
        QVERIFY2(documentUrl.isLocalFile(), qPrintable(rewritten));
        QCOMPARE(documentUrl.toLocalFile(), documentPath);
        QVERIFY(QFileInfo::exists(documentUrl.toLocalFile()));
    }
}

// An alt text of the form caption|alignment|size carries settings. Each image is rebuilt inside a
// figure, with src, srcset and the cleaned caption kept. Alignment and size become attributes, and
// a leading "@" asks for a visible caption.
void TstHtmlUtilsPreview::extendedImageSettings_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no alt") << "<img src=\"a.png\" />" << "<figure><img src=\"a.png\"></figure>";
    QTest::newRow("alt only") << "<img src=\"a.png\" alt=\"A cat\" />"
                              << "<figure><img src=\"a.png\" alt=\"A cat\"></figure>";
    // The "@" is a switch and not part of the caption, so it is removed from the alt text as well.
    QTest::newRow("shown caption") << "<img src=\"a.png\" alt=\"@A cat\" />"
                                   << "<figure><img src=\"a.png\" alt=\"A cat\"><figcaption>A cat</figcaption></figure>";
    // With the size left empty the text does not count as settings and stays whole, bars included.
    // An empty alignment is accepted, as the "height only" row shows with c||x120.
    QTest::newRow("not a setting") << "<img src=\"a.png\" alt=\"cap|center|\" />"
                                   << "<figure><img src=\"a.png\" alt=\"cap|center|\"></figure>";
    // Centring is set on the figure, while left and right go on the image itself. The alignment is
    // read without regard to case, and 300x gives a width with no height.
    QTest::newRow("centre goes to figure")
        << "<img src=\"a.png\" alt=\"x|Center|300x\" />"
        << "<figure class=\"img-center\" align=\"center\"><img src=\"a.png\" alt=\"x\" width=\"300\"></figure>";
    // Two equal percentages become a single zoom of 50%. Unequal ones, as in the next row, are
    // written as separate width and height.
    QTest::newRow("zoom with caption")
        << "<img src=\"a.png\" alt=\"@Sunset|Left|50%x50%\" />"
        << "<figure class=\"img-left\"><img src=\"a.png\" alt=\"Sunset\" align=\"left\" style=\"zoom: 50%\">"
           "<figcaption align=\"left\">Sunset</figcaption></figure>";
    QTest::newRow("unequal percentages")
        << "<img src=\"a.png\" alt=\"|right|50%x40%\" />"
        << "<figure class=\"img-right\"><img src=\"a.png\" align=\"right\" width=\"50%\" height=\"40%\"></figure>";
    QTest::newRow("height only") << "<img src=\"a.png\" alt=\"c||x120\" />"
                                 << "<figure><img src=\"a.png\" alt=\"c\" height=\"120\"></figure>";
    // The title is dropped, and the figure stays inside its paragraph here; splitting the
    // paragraph is the work of liftFiguresOutOfParagraphs.
    QTest::newRow("srcset and other attributes")
        << "<p><img src=\"a.png\" srcset=\"b.png 2x\" alt=\"A\" title=\"t\" /></p>"
        << "<p><figure><img src=\"a.png\" srcset=\"b.png 2x\" alt=\"A\"></figure></p>";
    QTest::newRow("two images, crlf")
        << "<img src=\"a.png\" alt=\"a\" />\r\n<img src=\"b.png\" alt=\"b\" />"
        << "<figure><img src=\"a.png\" alt=\"a\"></figure>\r\n<figure><img src=\"b.png\" alt=\"b\"></figure>";
    QTest::newRow("empty document") << "" << "";
}

void TstHtmlUtilsPreview::extendedImageSettings()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::processExtendedImageSettings(html), expected);
}

void TstHtmlUtilsPreview::figuresLeaveParagraphs_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    const QString figure = QStringLiteral("<figure><img src=\"a.png\"><figcaption>A</figcaption></figure>");
    // Nothing is left of a paragraph that held just a figure, so no empty <p></p> remains in front
    // of the next one.
    QTest::newRow("alone in its paragraph") << "<p>" + figure + "</p>\n<p>Next</p>" << figure + "\n<p>Next</p>";
    // Both halves repeat the opening tag with its class, so the text after the figure keeps its
    // styling. Breaks next to the figure go, because the split itself now starts a new line.
    QTest::newRow("text around, line breaks dropped")
        << "<p class=\"c\">Before<br />\n" + figure + "<br />\nafter</p>"
        << "<p class=\"c\">Before</p>" + figure + "<p class=\"c\">after</p>";
    // The blank between the two figures does not become a paragraph of its own.
    QTest::newRow("two figures") << "<p>" + figure + " " + figure + "</p>" << figure + figure;
    QTest::newRow("paragraph without figure untouched") << "<p>Text</p>" + figure << "<p>Text</p>" + figure;
    // "<pre>" also begins with "<p", so the tag name has to be compared in full.
    QTest::newRow("pre is no paragraph") << "<pre>" + figure + "</pre>" << "<pre>" + figure + "</pre>";
}

// A figure cannot stand inside a paragraph: the paragraph is split around it.
void TstHtmlUtilsPreview::figuresLeaveParagraphs()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::liftFiguresOutOfParagraphs(html), expected);
}

// The title is the text of the level-one heading, with tags removed and entities decoded. If there
// is none, or it is blank, the file name without its last suffix is used.
void TstHtmlUtilsPreview::pageTitle_data()
{
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // Just the last suffix goes: Notes.draft.md gives Notes.draft.
    QTest::newRow("file name without last suffix") << "/d/Notes.draft.md" << "<p>x</p>" << "Notes.draft";
    QTest::newRow("entities decoded") << "/d/a.md" << "<h1>salt &amp; pepper</h1>" << "salt & pepper";
    QTest::newRow("blank heading") << "/d/a.md" << "<h1> </h1>" << "a";
    QTest::newRow("wrapped heading")
        << "/d/a.md" << "<div class=\"heading1\"><h1><span>Intro </span><em>now</em></h1></div>" << "Intro now";
    // Entities are decoded in the fallback too, so a file name that holds "&amp;" yields "&".
    QTest::newRow("file name entity") << "/d/a&amp;b.md" << "" << "a&b";
    QTest::newRow("level two only") << "/d/a.md" << "<h2>Sub</h2>" << "a";
    QTest::newRow("empty document") << "/d/empty.md" << "" << "empty";
}

void TstHtmlUtilsPreview::pageTitle()
{
    QFETCH(QString, filePath);
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::determinePageTitle(filePath, html), expected);
}

void TstHtmlUtilsPreview::plainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("afterFirstHeading");
    QTest::addColumn<QString>("expected");
    QTest::newRow("paragraphs") << "<p>a</p>\n<p>b</p>" << false << "a b";
    // When the text after the first heading is asked for and there is no heading, the result is
    // empty and not the whole text.
    QTest::newRow("paragraphs, skipping") << "<p>a</p>\n<p>b</p>" << true << "";
    // The level-one heading is looked for first, wherever it stands. The earlier h2 and the
    // paragraph between them are therefore skipped as well.
    QTest::newRow("late level one wins")
        << "<h2>Two</h2><p>x</p><h1>One</h1><p>after</p>" << true << "after";
    // The h1 is passed over because it contains a tag, so the search falls back to the h2 and the
    // text starts at "c".
    QTest::newRow("heading with markup never matches")
        << "<h1><em>a</em></h1><h2>b</h2><p>c</p>" << true << "c";
    QTest::newRow("title, style, script removed")
        << "<title>T</title><style>p{}</style><script>x()</script><p>body</p>" << false << "body";
    QTest::newRow("entities stay") << "<p>a &amp; b</p>" << false << "a &amp; b";
    QTest::newRow("white space folded") << "  <p>a \r\n\t b</p>  " << false << "a b";
    // "<b" without a closing bracket is no tag and stays in the text.
    QTest::newRow("unbalanced") << "<p>a <b" << false << "a <b";
    QTest::newRow("empty") << "" << false << "";
}

void TstHtmlUtilsPreview::plainText()
{
    QFETCH(QString, html);
    QFETCH(bool, afterFirstHeading);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::htmlToPlainText(html, afterFirstHeading), expected);
}

// Random texts made of tag brackets, blanks of every kind and letters are
// turned into the same plain text as the patterns that define the steps.
void TstHtmlUtilsPreview::plainTextAgreesWithPatterns()
{
    // The order matters: title, style and script have to go with their content before the general
    // tag pattern runs, since that one would remove their tags and leave the content behind. Its
    // "+" asks for at least one character, so "<>" stays in the text.
    auto byPatterns = [](QString text) {
        text.remove(QRegularExpression(QStringLiteral("<title[^<>]*>[^<>]*</title>")));
        text.remove(QRegularExpression(QStringLiteral("<style[^<>]*>[^<>]*</style>")));
        text.remove(QRegularExpression(QStringLiteral("<script[^<>]*>[^<>]*</script>")));
        text.remove(QRegularExpression(QStringLiteral("<[^<>]+>")));
        text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        return text.trimmed();
    };
    // Includes blanks beyond ASCII on purpose. The pattern \s, used without Unicode properties,
    // does not fold U+2003 between words, while trimmed() strips it at the ends; the tested
    // function has to make the same distinction.
    const QStringList pieces = {QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("<>"), QStringLiteral("<p>"),
                                QStringLiteral("</p>"), QStringLiteral("a"), QStringLiteral("bc"), QStringLiteral(" "),
                                QStringLiteral("\t"), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\v"),
                                QStringLiteral("\f"), QString(QChar(0x85)), QString(QChar(0xA0)),
                                QString(QChar(0x2003)), QString(QChar(0x3000)), QStringLiteral("<title>"),
                                QStringLiteral("</title>"), QStringLiteral("&amp;"), QString::fromUtf8("\u65E5")};
    // A fixed seed gives the same 2000 texts on each run, so a failure can be repeated.
    QRandomGenerator random(77);
    for (int round = 0; round < 2000; ++round) {
        QString html;
        // bounded(16) yields 0 to 15 pieces, so an empty text is possible too.
        const int count = int(random.bounded(16));
        for (int i = 0; i < count; ++i)
            html += pieces.at(int(random.bounded(pieces.size())));
        QCOMPARE(HtmlUtils::htmlToPlainText(html, false), byPatterns(html));
        // The search index's form: empty tags go too, nothing is trimmed.
        QString searchText = html;
        // This form uses "*" where the plain-text pattern has "+", so "<>" is removed. The content
        // of a title element stays, because just its tags are taken out.
        searchText.remove(QRegularExpression(QStringLiteral("<[^<>]*>")));
        searchText.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
        QCOMPARE(HtmlUtils::foldWhiteSpace(HtmlUtils::removeTags(html, true)), searchText);
    }
}

void TstHtmlUtilsPreview::renderedMarkdownPreview()
{
    // The preview's order of steps over what the Markdown renderer writes.
    QFile file(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/core/data/html/preview.md"));
    // The Markdown source is read from the test source folder, so that folder has to be present
    // when the test runs.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString html = MarkdownParser::parseToHtml(QString::fromUtf8(file.readAll()));
    // Headings are handled while their images are still bare img tags. The later figure step then
    // wraps the image in place, which gives the figure between two spans expected below.
    html = HtmlUtils::adjustHtml5HeadingsForCssStyling(html);
    html = HtmlUtils::convertPreviewLinksToAbsolutePaths("/d/doc.md", html);
    html = HtmlUtils::processExtendedImageSettings(html);
    html = HtmlUtils::adjustHtml5TaskListItems(html);

    // Compared as parts of the page and not as a whole, so other output may change freely. Within
    // a part, tags, escapes and line breaks are still fixed.
    const QStringList expectedParts = {
        "<div class=\"heading1\"><h1><span>Logo </span><figure><img src=\"file:///d/a.png\" alt=\"x\"></figure>"
        "<span> and </span><em>em</em></h1></div>\n",
        "<li class=\"task-item\"><input type=\"checkbox\" checked=\"\" disabled=\"\" /><label>done</label></li>\n",
        "<li class=\"task-item\"><input type=\"checkbox\" disabled=\"\" /><label>open</label>\n<ul>\n"
        "<li class=\"task-item\"><input type=\"checkbox\" disabled=\"\" /><label>nested</label></li>\n</ul>\n</li>",
        "<figure class=\"img-left\"><img src=\"file:///d/my%20pic.png\" alt=\"Cap\" align=\"left\" style=\"zoom: 50%\">"
        "<figcaption align=\"left\">Cap</figcaption></figure>",
        "<a href=\"file:///d/my notes.md\">doc</a> <a href=\"mailto:a@b.c\">m</a> <a href=\"#top\">t</a>",
        "<a href=\"https://x.org\">https://x.org</a>",
    };
    for (const QString &part : expectedParts)
        QVERIFY2(html.contains(part), qPrintable(html));
    // The three items are "done", "open" and "nested". Counting both tags shows that no step lost
    // or doubled an item, which the search for parts would not notice.
    QCOMPARE(html.count("<li"), 3);
    QCOMPARE(html.count("</li>"), 3);
    // The title is taken from the finished HTML: the spans give "Logo " and " and ", the figure
    // adds no text, and the em element adds "em".
    QCOMPARE(HtmlUtils::determinePageTitle("/d/doc.md", html), QString("Logo and em"));
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QUILLORY_TEST_MAIN_CORE(TstHtmlUtilsPreview)
#include "tst_htmlutils_preview.moc"
