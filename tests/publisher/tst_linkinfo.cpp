/*
 * Checks how link and image tags get their site addresses. LinkInfo::toHtml works on one tag: it
 * writes in the given address and srcset and fills a missing alt text from the file name.
 * ProjectSiteGenerator::convertLinkPaths takes a whole page, finds its tags and derives each new
 * address from the project folder, the page's path and the mode. Rows hold the HTML before and
 * after and are compared character by character, so spacing and attribute order count too.
 */
#include "publisher/site/LinkInfo.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QtTest>

class TstLinkInfo : public QObject
{
    Q_OBJECT

private slots:
    void toHtml_data();
    void toHtml();
    void convertLinkPaths_data();
    void convertLinkPaths();
    void convertLinkPathsOfFolderPage();
};

void TstLinkInfo::toHtml_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("srcset");
    QTest::addColumn<QString>("expected");

    QTest::newRow("image with alt") << "<img src=\"Pics/a.png\" alt=\"Photo\">" << "pics/a.png" << ""
                                    << "<img src=\"pics/a.png\" alt=\"Photo\">";
    // Folder and last suffix are dropped, then hyphens and dots become blanks:
    // "images/my-photo.final.png" gives "my photo final".
    QTest::newRow("image without alt") << "<img src=\"images/my-photo.final.png\">"
                                       << "images/my-photo.final.png" << ""
                                       << "<img src=\"images/my-photo.final.png\" alt=\"my photo final\">";
    // The new attribute brings its own leading blank and goes right before "/>", so the blank
    // already there makes two.
    QTest::newRow("self-closing without alt") << "<img src=\"x.png\" />" << "x.png" << ""
                                              << "<img src=\"x.png\"  alt=\"x\"/>";
    // An empty description is filled in place; a second alt attribute would be ignored by browsers.
    QTest::newRow("empty alt") << "<img src=\"a-b.png\" alt=\"\">" << "a-b.png" << ""
                               << "<img src=\"a-b.png\" alt=\"a b\">";
    QTest::newRow("empty single-quoted alt") << "<img alt='' src=\"a-b.png\"/>" << "a-b.png" << ""
                                             << "<img alt=\"a b\" src=\"a-b.png\"/>";
    QTest::newRow("bare alt") << "<img alt src=\"a.png\">" << "a.png" << ""
                              << "<img alt=\"a\" src=\"a.png\">";
    // The address stays encoded in src, while the alt text is decoded for reading.
    QTest::newRow("encoded address") << "<img src=\"My%20Photo.png\">" << "My%20Photo.png" << ""
                                     << "<img src=\"My%20Photo.png\" alt=\"My Photo\">";
    QTest::newRow("srcset replaced when given") << "<img src=\"a.png\" srcset=\"a2.png 2x\" alt=\"A\">"
                                                << "b.png" << "b2.png 2x"
                                                << "<img src=\"b.png\" srcset=\"b2.png 2x\" alt=\"A\">";
    // A given srcset is added at the end when the tag has none; in the rows with an empty one, no
    // attribute appears.
    QTest::newRow("srcset added when given") << "<img src=\"a.png\" alt=\"A\">" << "a.png" << "a2.png 2x"
                                             << "<img src=\"a.png\" alt=\"A\" srcset=\"a2.png 2x\">";
    // The address holds a\1b. In a regular-expression replacement \1 would stand for a captured
    // group, so it has to reach the tag as plain text.
    QTest::newRow("backslash kept literally") << "<img src=\"x\" alt=\"x\">" << "a\\1b" << ""
                                              << "<img src=\"a\\1b\" alt=\"x\">";
}

void TstLinkInfo::toHtml()
{
    QFETCH(QString, tag);
    QFETCH(QString, url);
    QFETCH(QString, srcset);
    QFETCH(QString, expected);

    LinkInfo link;
    link.tag = tag;
    link.url = url;
    link.srcset = srcset;
    QCOMPARE(link.toHtml(), expected);
}

void TstLinkInfo::convertLinkPaths_data()
{
    // The mode travels as an int, which Qt Test columns take without registering the enum, and is
    // cast back in the test.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    const int exportMode = SITE_GENERATOR_EXPORT;
    const int publishMode = SITE_GENERATOR_PUBLISH;
    const int runMode = SITE_GENERATOR_RUN;

    QTest::newRow("link among other attributes")
        << exportMode << "<a class=\"x\" href=\"Getting%20Started.md\" title=\"t\">go</a>"
        << "<a class=\"x\" href=\"getting-started.html\" title=\"t\">go</a>";
    QTest::newRow("sibling document") << exportMode << "<p><a href=\"Getting%20Started.md\">go</a></p>"
                                      << "<p><a href=\"getting-started.html\">go</a></p>";
    // The address holds a raw blank, yet the result is the same as for the encoded one in the row
    // above.
    QTest::newRow("sibling document, not encoded") << runMode << "<a href=\"Getting Started.md\">go</a>"
                                                   << "<a href=\"getting-started.html\">go</a>";
    QTest::newRow("published without suffix") << publishMode << "<a href=\"Getting%20Started.md\">go</a>"
                                              << "<a href=\"getting-started\">go</a>";
    QTest::newRow("document in another folder") << exportMode << "<a href=\"../Recipes/Tomato%20Soup.md\">s</a>"
                                                << "<a href=\"../recipes/tomato-soup.html\">s</a>";
    // A percent sign that starts no escape is part of the name.
    QTest::newRow("percent sign in the name") << exportMode << "<a href=\"50%%20off.md\">s</a>"
                                              << "<a href=\"50-off.html\">s</a>";
    QTest::newRow("percent sign, not encoded") << runMode << "<a href=\"50% off.md\">s</a>"
                                               << "<a href=\"50-off.html\">s</a>";
    // The first "%" starts no escape and "%20" is a blank, so the folder reads "100% Done". The
    // sign becomes a hyphen and merges with the one from the blank, which gives "100-done".
    QTest::newRow("percent sign in a folder name") << exportMode << "<img src=\"100%%20Done/a.png\" alt=\"a\">"
                                                   << "<img src=\"100-done/a.png\" alt=\"a\">";
    // The section is split off before the path is converted and put back unchanged; as part of a
    // name its "#" would become a hyphen.
    QTest::newRow("section of a document") << exportMode << "<a href=\"Sub%20Dir/Guide.md#install\">g</a>"
                                           << "<a href=\"sub-dir/guide.html#install\">g</a>";
    QTest::newRow("section of a published document") << publishMode << "<a href=\"Guide.md#install-2\">g</a>"
                                                     << "<a href=\"guide#install-2\">g</a>";
    QTest::newRow("section of a picture folder stays a file") << exportMode << "<a href=\"My Dir/a.png#x\">g</a>"
                                                              << "<a href=\"my-dir/a.png#x\">g</a>";
    QTest::newRow("section of the same page") << exportMode << "<a href=\"#install\">g</a>"
                                              << "<a href=\"#install\">g</a>";
    // An address with a scheme stays whole: neither its capitals nor a ".md" ending is touched.
    QTest::newRow("web addresses") << publishMode
                                   << "<a href=\"HTTPS://Example.com/A/B.md\">a</a><a href=\"http://x.org/Y.html\">b</a>"
                                   << "<a href=\"HTTPS://Example.com/A/B.md\">a</a><a href=\"http://x.org/Y.html\">b</a>";
    QTest::newRow("other schemes") << exportMode
                                   << "<a href=\"ftp://Files.Example.com/Pub/x.zip\">f</a><a href=\"mailto:Ann@Example.com\">m</a>"
                                   << "<a href=\"ftp://Files.Example.com/Pub/x.zip\">f</a><a href=\"mailto:Ann@Example.com\">m</a>";
    // No alt text is added either, so the tag as a whole is passed over, not just its address.
    QTest::newRow("data image untouched") << exportMode << "<img src=\"data:image/png;base64,AAAA\">"
                                          << "<img src=\"data:image/png;base64,AAAA\">";
    QTest::newRow("image in encoded folder") << exportMode << "<img src=\"My%20Notes/diagram.png\" alt=\"d\">"
                                             << "<img src=\"my-notes/diagram.png\" alt=\"d\">";
    // The page is /p/Notes/Doc.md, so the address is taken from /p/Notes: one step up, then
    // "images". The file name is decoded but keeps its blank and capitals.
    QTest::newRow("file address inside the project")
        << exportMode << "<img src=\"file:///p/Images/Big%20Cat.png\" alt=\"c\">"
        << "<img src=\"../images/Big Cat.png\" alt=\"c\">";
    QTest::newRow("absolute path inside the project") << exportMode << "<img src=\"/p/Images/cat.png\" alt=\"c\">"
                                                      << "<img src=\"../images/cat.png\" alt=\"c\">";
    // Outside the project the path stays absolute, yet its folders still follow the folder rule.
    QTest::newRow("absolute path outside the project") << exportMode
                                                       << "<img src=\"/opt/Shared Pics/cat.png\" alt=\"c\">"
                                                       << "<img src=\"/opt/shared-pics/cat.png\" alt=\"c\">";
    QTest::newRow("single quotes not found") << exportMode << "<a href='Doc.md'>d</a>" << "<a href='Doc.md'>d</a>";
    QTest::newRow("srcset left alone") << exportMode << "<img src=\"Pics/a.png\" srcset=\"Pics/a@2x.png 2x\" alt=\"a\">"
                                       << "<img src=\"pics/a.png\" srcset=\"Pics/a@2x.png 2x\" alt=\"a\">";
    // A tag at index 0 must not be taken for none found. Replacements also change the length, as
    // "A.md" to "a.html" does, so later tags must still be met at the right place.
    QTest::newRow("several tags, first at position 0")
        << exportMode << "<a href=\"A.md\">a</a> and <img src=\"Pics/x-y.png\"> and <a href=\"#top\">t</a>"
        << "<a href=\"a.html\">a</a> and <img src=\"pics/x-y.png\" alt=\"x y\"> and <a href=\"#top\">t</a>";
    // An attribute such as data-href is taken for an address too and wins over the href before it.
    // An empty one is passed over, so the second tag has its src converted.
    QTest::newRow("the last address of a tag counts")
        << exportMode << "<a href=\"A.md\" data-href=\"B.md\">b</a><img src=\"X/a.png\" data-src=\"\" alt=\"a\">"
        << "<a href=\"A.md\" data-href=\"b.html\">b</a><img src=\"x/a.png\" data-src=\"\" alt=\"a\">";
    QTest::newRow("any tag name starting with a")
        << exportMode << "<area shape=\"rect\" href=\"Map Doc.md\">" << "<area shape=\"rect\" href=\"map-doc.html\">";
    // All four come back unchanged: the "<" in the title breaks the first tag, the empty href
    // gives nothing to convert, the image without src gets no alt text, and the last tag is never
    // closed.
    QTest::newRow("tags broken by an angle bracket or without address")
        << exportMode << "<a title=\"<\" href=\"A.md\">x</a><a href=\"\">y</a><img alt=\"a\"><img src=\"B.png\""
        << "<a title=\"<\" href=\"A.md\">x</a><a href=\"\">y</a><img alt=\"a\"><img src=\"B.png\"";
}

void TstLinkInfo::convertLinkPaths()
{
    QFETCH(int, mode);
    QFETCH(QString, html);
    QFETCH(QString, expected);
    // Every row shares this project folder and page, so the relative results in the table hold
    // only for a page in /p/Notes.
    const QString result = ProjectSiteGenerator::convertLinkPaths(QStringLiteral("/p"), SiteGeneratorMode(mode),
                                                                  QStringLiteral("/p/Notes/Doc.md"), html);
    QCOMPARE(result, expected);
}

void TstLinkInfo::convertLinkPathsOfFolderPage()
{
    // A folder's page lies beside the folder, so its addresses are relative to
    // the folder that holds it.
    const QString html = QStringLiteral("<a href=\"/p/Notes/Sub Folder/Doc.md\">d</a>");
    // Seen from /p the address is "notes/sub-folder/doc.html". Taken from inside Notes it would
    // lack "notes/" and miss the folder.
    const QString result = ProjectSiteGenerator::convertLinkPaths(QStringLiteral("/p"), SITE_GENERATOR_EXPORT,
                                                                  QStringLiteral("/p/Notes"), html);
    QCOMPARE(result, QStringLiteral("<a href=\"notes/sub-folder/doc.html\">d</a>"));
}

// The class is declared in a .cpp file, so its moc output is included below; without it the
// Q_OBJECT members would have no definitions.
QUILLORY_TEST_MAIN_CORE(TstLinkInfo)
#include "tst_linkinfo.moc"
