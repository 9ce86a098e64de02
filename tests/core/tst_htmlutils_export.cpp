/*
 * Checks how HtmlUtils rewrites rendered HTML for export: list items into tables, and image
 * sources into absolute paths, relative paths or embedded data. Most checks are table driven: a
 * _data slot fills rows of input and expected HTML, and the slot of the same name fetches a row,
 * calls one HtmlUtils function and compares the strings exactly. initTestCase runs first and
 * writes the images and other files into m_dir, which later rows and tests refer to. Expected
 * texts may hold the marks %D or %S, which the test slot replaces before comparing.
 */
#include "core/html/HtmlUtils.h"
#include "support/TestEnvironment.h"
#include "utils/PathUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QtTest>

namespace {

// An unordered item becomes a one-row table with the bullet sign in the left cell and the item's
// text at %1 in the right one. The comparison is exact, so a changed attribute or blank in the
// converter's output has to be changed here too.
const QString BULLET_ITEM = QStringLiteral(
    "<li style=\"list-style: none;\"><table width=\"100%\"><tr><td valign=\"top\" width=10 "
    "style=\"padding-top: 2px;padding-right: 5px;\"><span style=\"font-size: 18px\">\u2022</span></td><td>%1"
    "</td></tr></table></li>");
// Takes the box sign for %1 and the text for %2. The text cell keeps the blank that followed the
// checkbox, which is why the rows pass " open" and not "open".
const QString TASK_ITEM = QStringLiteral(
    "<li style=\"list-style: none;\"><table width=\"100%\"><tr><td valign=\"top\" width=16 "
    "style=\"padding-top: 3px;padding-right: 5px;\">%1</td><td>%2</td></tr></table></li>");

// Replaces %1 in a copy of the template. The text goes in as it stands, so it may itself hold the
// result of bullet(), which is how the nested row is built from the inside out.
QString bullet(const QString &text)
{
    return QString(BULLET_ITEM).replace(QLatin1String("%1"), text);
}

// The text is appended after both arg() calls have run, so a percent sign and digit in it cannot
// be taken for a placeholder. The caller passes the width because it depends on the longest number
// in the list, not on this item.
QString numbered(int width, const QString &number, const QString &text)
{
    return QStringLiteral("<li style=\"list-style: none;\"><table width=\"100%\"><tr><td valign=\"top\" align=\"right\" "
                          "width=%1 style=\"padding-right: 5px;\">%2.</td><td>")
               .arg(width)
               .arg(number)
           + text + QStringLiteral("</td></tr></table></li>");
}

// A failed QVERIFY leaves this helper but not its caller, which goes on with the test already
// marked as failed.
void writePng(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QVERIFY(image.save(path, "PNG"));
}

// The file is closed when the QFile goes out of scope, so the bytes are written out before the
// caller's next step reads them.
void htmlutilsExportWriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TstHtmlUtilsExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void html4Lists_data();
    void html4Lists();
    void absoluteImagePathsAndSizes_data();
    void absoluteImagePathsAndSizes();
    void cachedRemoteImageIsUsed();
    void relativeImagePaths_data();
    void relativeImagePaths();
    void dataUrls_data();
    void dataUrls();

private:
    // Set once in initTestCase and used without a slash at its end, so users append "/name".
    // dataUrls_data can build rows from it because Qt Test calls initTestCase before the _data
    // slots.
    QString m_dir;
};

void TstHtmlUtilsExport::initTestCase()
{
    m_dir = TestEnvironment::makeTempDir("export");
    writePng(m_dir + "/big.png", 1600, 1200);
    writePng(m_dir + "/small.png", 400, 300);
    writePng(m_dir + "/my pic.png", 1000, 500);
    // The suffix promises an image but the content is plain text, so the file exists while its
    // size cannot be read.
    htmlutilsExportWriteBytes(m_dir + "/broken.png", "this is no image");
    htmlutilsExportWriteBytes(m_dir + "/notes.txt", "private notes");

    // Only the header of this image is intact: sizing must not need the pixels.
    QFile big(m_dir + "/big.png");
    QVERIFY(big.open(QIODevice::ReadOnly));
    // Sixty-four bytes cover the PNG signature (8 bytes) and the whole IHDR chunk (25 bytes),
    // which stores width and height. big.png has to be written before this step.
    htmlutilsExportWriteBytes(m_dir + "/header-only.png", big.read(64));
}

void TstHtmlUtilsExport::html4Lists_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bullets") << "<ul>\n<li>a</li>\n<li>b</li>\n</ul>" << "<ul>" + bullet("a") + bullet("b") + "</ul>";
    QTest::newRow("ordered") << "<ol>\n<li>a</li>\n</ol>" << "<ol><li>a</li></ol>";
    QTest::newRow("ordered task") << "<ol>\n<li><input type=\"checkbox\" checked=\"\" disabled=\"\" /> done</li>\n</ol>"
                                  << "<ol><li>&#9745; done</li></ol>";
    // The second box has its attribute in capitals and still counts as checked, so the attribute
    // name is matched without regard to case.
    QTest::newRow("bullet tasks")
        << "<ul>\n<li><input type=\"checkbox\" disabled=\"\" /> open</li>\n"
           "<li><input type=\"checkbox\" CHECKED=\"\" disabled=\"\" /> done</li>\n</ul>"
        << "<ul>" + QString(TASK_ITEM).arg("&#9744;", " open") + QString(TASK_ITEM).arg("&#9745;", " done") + "</ul>";
    QTest::newRow("nested") << "<ul><li>a<ul><li>b</li></ul></li></ul>"
                            << "<ul>" + bullet("a<ul>" + bullet("b") + "</ul>") + "</ul>";
    // The break between "a" and the inner list stays, while the one between the inner </ol> and
    // </li> goes. A break after </p> is kept, as the footnote row shows.
    QTest::newRow("nested with line breaks")
        << "<ol>\n<li>a\n<ol>\n<li>b</li>\n</ol>\n</li>\n<li>c</li>\n</ol>"
        << "<ol><li>a\n<ol><li>b</li></ol></li><li>c</li></ol>";
    QTest::newRow("crlf") << "<p>x</p>\r\n<ol>\r\n<li>a</li>\r\n</ol>\r\n"
                          << "<p>x</p>\r\n<ol><li>a</li></ol>\r\n";
    // The engine numbers every list from 1: a list that starts elsewhere
    // is given its numbers as written, wide enough for the longest.
    QTest::newRow("list starting at 3")
        << "<ol start=\"3\">\n<li>a</li>\n<li>b</li>\n</ol>"
        << "<ol>" + numbered(25, "3", "a") + numbered(25, "4", "b") + "</ol>";
    // The width is shared by the whole list: its numbers are 9 and 10, the longest has two digits,
    // so both items get 35 where one-digit lists get 25. The inner list counts from 1 and stays
    // plain inside the cell.
    QTest::newRow("list starting at 9, nested list from 1")
        << "<ol start=\"9\">\n<li>a\n<ol>\n<li>x</li>\n</ol>\n</li>\n<li>b</li>\n</ol>"
        << "<ol>" + numbered(35, "9", "a\n<ol><li>x</li></ol>") + numbered(35, "10", "b") + "</ol>";
    QTest::newRow("nested list starting at 0")
        << "<ol>\n<li>a\n<ol start=\"0\">\n<li>x</li>\n</ol>\n</li>\n</ol>"
        << "<ol><li>a\n<ol>" + numbered(25, "0", "x") + "</ol></li></ol>";
    // The left cell already holds the number, so the box sign goes in front of the text and
    // TASK_ITEM is not used.
    QTest::newRow("task in a list starting at 2")
        << "<ol start=\"2\">\n<li><input type=\"checkbox\" disabled=\"\" /> open</li>\n</ol>"
        << "<ol>" + numbered(25, "2", "&#9744; open") + "</ol>";
    QTest::newRow("other list attribute untouched")
        << "<ol type=\"a\">\n<li>a</li>\n</ol>" << "<ol type=\"a\">\n<li>a</li>\n</ol>";
    QTest::newRow("two lists, text kept between")
        << "<ul><li>a</li></ul><p>mid</p><ol><li>b</li></ol>"
        << "<ul>" + bullet("a") + "</ul><p>mid</p><ol><li>b</li></ol>";
    QTest::newRow("unclosed list") << "<ul><li>a</li>" << "<ul><li>a</li>";
    QTest::newRow("mismatched closing tag") << "<ul><li>a</ul>" << "<ul><li>a</ul>";
    // The inner list has no item of its own: it is rebuilt, the outer one kept.
    QTest::newRow("list directly in list")
        << "<ul><ul><li>a</li></ul></ul>" << "<ul><ul>" + bullet("a") + "</ul></ul>";
    // An item holding two lists is left as written, so even its outer bullet is not turned into a
    // table.
    QTest::newRow("item with two lists")
        << "<ul><li>a<ol><li>x</li></ol>b<ol><li>y</li></ol></li></ul>"
        << "<ul><li>a<ol><li>x</li></ol>b<ol><li>y</li></ol></li></ul>";
    QTest::newRow("empty document") << "" << "";
    QTest::newRow("footnote items keep their text and id")
        << "<section class=\"footnotes\">\n<ol>\n<li id=\"fn-a\">\n<p>Note a.</p>\n</li>\n<li id=\"fn-b\">\n<p>Note b.</p>\n"
           "</li>\n</ol>\n</section>"
        << "<section class=\"footnotes\">\n<ol><li id=\"fn-a\">\n<p>Note a.</p>\n</li><li id=\"fn-b\">\n<p>Note b.</p>\n"
           "</li></ol>\n</section>";
    // A rebuilt bullet item loses its attributes, whereas a plain ordered item keeps its id, which
    // links to a footnote depend on.
    QTest::newRow("bullet item with an attribute") << "<ul><li class=\"x\">a</li></ul>"
                                                  << "<ul>" + bullet("a") + "</ul>";
}

void TstHtmlUtilsExport::html4Lists()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::adjustHtml4ListItems(html), expected);
}

void TstHtmlUtilsExport::absoluteImagePathsAndSizes_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QString>("expected"); // %D stands for the document's folder
    // Shared end of each rebuilt tag, closing bracket included. The tag is written anew: a missing
    // alt is added as empty, and a title is not carried over.
    const QString style = " style=\"max-width: 100%;\">";
    // 1600 x 1200 limited to a width of 800 gives a height of 1200 * 800 / 1600 = 600.
    QTest::newRow("scaled down") << "<img src=\"big.png\" alt=\"Big\" />" << 800
                                 << "<img src=\"%D/big.png\" alt=\"Big\" width=800 height=600" + style;
    QTest::newRow("header only") << "<img src=\"header-only.png\" />" << 800
                                 << "<img src=\"%D/header-only.png\" alt=\"\" width=800 height=600" + style;
    QTest::newRow("small kept") << "<img src='small.png' title=\"t\">" << 800
                                << "<img src=\"%D/small.png\" alt=\"\" width=400 height=300" + style;
    // The source is decoded because the result is a file path and not a URL. The height is 500 *
    // 460 / 1000 = 230.
    QTest::newRow("escaped name") << "<img src=\"my%20pic.png\" alt=\"p\">" << 460
                                  << "<img src=\"%D/my pic.png\" alt=\"p\" width=460 height=230" + style;
    // With no readable size the maximum width is used and the height is left out. A missing file,
    // two rows on, gets neither.
    QTest::newRow("unreadable image") << "<img src=\"broken.png\" alt=\"b\">" << 800
                                      << "<img src=\"%D/broken.png\" alt=\"b\" width=800" + style;
    // A maximum width of 0 turns sizing off, even for an image whose size can be read.
    QTest::newRow("no maximum width") << "<img src=\"big.png\" alt=\"\">" << 0
                                      << "<img src=\"%D/big.png\" alt=\"\"" + style;
    QTest::newRow("missing file") << "<img src=\"none.png\" alt=\"\">" << 800
                                  << "<img src=\"%D/none.png\" alt=\"\"" + style;
    QTest::newRow("remote without cache") << "<img src=\"https://example.com/x.png\" alt=\"\">" << 800
                                          << "<img src=\"https://example.com/x.png\" alt=\"\"" + style;
    QTest::newRow("data and file kept")
        << "<img src=\"data:image/png;base64,AA==\" alt=\"\"><img src=\"file:///nowhere/a.png\" alt=\"\">" << 800
        << "<img src=\"data:image/png;base64,AA==\" alt=\"\"" + style + "<img src=\"file:///nowhere/a.png\" alt=\"\"" + style;
    QTest::newRow("other schemes kept") << "<img src=\"ftp://example.com/a.png\" alt=\"\">" << 800
                                        << "<img src=\"ftp://example.com/a.png\" alt=\"\"" + style;
    // The source is decoded once: %252C becomes %2C and not a comma. The %3 and %1 of the alt text
    // must come through unchanged, which filling the tag by chained arg() calls could spoil.
    QTest::newRow("values never taken for placeholders")
        << "<img src=\"a%252Cb.png\" alt=\"50%3 off %1\">" << 0
        << "<img src=\"%D/a%2Cb.png\" alt=\"50%3 off %1\"" + style;
    QTest::newRow("same image twice, text between")
        << "<p><img src=\"big.png\" alt=\"\"> and <img src=\"big.png\" alt=\"\"></p>" << 800
        << "<p><img src=\"%D/big.png\" alt=\"\" width=800 height=600" + style + " and <img src=\"%D/big.png\" alt=\"\" width=800 height=600" + style + "</p>";
    QTest::newRow("empty document") << "" << 800 << "";
}

void TstHtmlUtilsExport::absoluteImagePathsAndSizes()
{
    QFETCH(QString, html);
    QFETCH(int, maxWidth);
    QFETCH(QString, expected);
    // Done on the expected text alone, so the input keeps its relative sources. doc.md is not
    // written by this class: its path serves to name the folder.
    expected.replace("%D", m_dir);
    QCOMPARE(HtmlUtils::toAbsoluteImgPathsAndAdjustImgSizes(m_dir + "/doc.md", maxWidth, html), expected);
}

// Puts an image where PathUtils says the cached copy of the URL belongs, so a local file supplies
// the size and the source. The URL differs from the one in the "remote without cache" row, which
// relies on having no cached copy.
void TstHtmlUtilsExport::cachedRemoteImageIsUsed()
{
    const QString url = "https://example.com/photo.png";
    const QString cached = PathUtils::cachedImagePath(QUrl(url));
    writePng(cached, 1600, 1200);
    QCOMPARE(HtmlUtils::toAbsoluteImgPathsAndAdjustImgSizes(m_dir + "/doc.md", 800, "<img src=\"" + url + "\">"),
             "<img src=\"" + cached + "\" alt=\"\" width=800 height=600 style=\"max-width: 100%;\">");
}

void TstHtmlUtilsExport::relativeImagePaths_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("escaped name") << "<img src=\"/p/img/x%20y.png\" alt=\"X\" width=\"30\">"
                                  << "<img src=\"../img/x%20y.png\" alt=\"X\" style=\"max-width: 100%;\">";
    QTest::newRow("comma escaped") << "<img src=\"/p/img/a,b.png\" alt=\"%1\">"
                                   << "<img src=\"../img/a%2Cb.png\" alt=\"%1\" style=\"max-width: 100%;\">";
    QTest::newRow("same folder") << "<img src=\"/p/notes/c.png\">" << "<img src=\"c.png\" alt=\"\" style=\"max-width: 100%;\">";
    QTest::newRow("outside the prefix") << "<img src=\"/q/a.png\" alt=\"a\">"
                                        << "<img src=\"/q/a.png\" alt=\"a\" style=\"max-width: 100%;\">";
    QTest::newRow("remote") << "<img src=\"https://example.com/a.png\">"
                            << "<img src=\"https://example.com/a.png\" alt=\"\" style=\"max-width: 100%;\">";
    QTest::newRow("at offset 0 with text after")
        << "<img src=\"/p/a.png\">tail" << "<img src=\"../a.png\" alt=\"\" style=\"max-width: 100%;\">tail";
    QTest::newRow("empty document") << "" << "";
}

void TstHtmlUtilsExport::relativeImagePaths()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::toRelativeImgPaths("/p", "/p/notes/a.rtxt", html), expected);
}

void TstHtmlUtilsExport::dataUrls_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected"); // %S stands for the base64 of small.png
    // Fully encoded, so a special character in the temporary folder's name cannot break the URL or
    // the quoted attribute.
    const QString localFileUrl = QUrl::fromLocalFile(m_dir + "/small.png").toString(QUrl::FullyEncoded);
    QTest::newRow("path") << "<img src=\"" + m_dir + "/small.png\" alt=\"s\">"
                          << "<img src=\"data:image/png;base64,%S\" alt=\"s\">";
    QTest::newRow("file url, single quotes") << "<p><img alt=\"s\" src='" + localFileUrl + "' width=\"4\"></p>"
                                             << "<p><img alt=\"s\" src='data:image/png;base64,%S' width=\"4\"></p>";
    QTest::newRow("remote stays") << "<img src=\"https://example.com/a.png\">" << "<img src=\"https://example.com/a.png\">";
    QTest::newRow("data stays") << "<img src=\"data:image/gif;base64,R0==\">" << "<img src=\"data:image/gif;base64,R0==\">";
    // The type comes from the suffix here, since there is no file to look into; the payload is
    // then empty.
    QTest::newRow("missing file, empty payload") << "<img src=\"" + m_dir + "/none.png\">"
                                                 << "<img src=\"data:image/png;base64,\">";
    QTest::newRow("other file never read") << "<img src=\"" + m_dir + "/notes.txt\">"
                                           << "<img src=\"" + m_dir + "/notes.txt\">";
    QTest::newRow("empty document") << "" << "";
}

void TstHtmlUtilsExport::dataUrls()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QFile small(m_dir + "/small.png");
    QVERIFY(small.open(QIODevice::ReadOnly));
    // The payload is read from the file at run time, so the test does not depend on the exact
    // bytes the PNG writer produces. Rows without %S are left as they are.
    expected.replace("%S", QString::fromLatin1(small.readAll().toBase64()));
    QCOMPARE(HtmlUtils::convertImgPathsToDataUrls(html), expected);
}

// The moc include below is needed because a class with Q_OBJECT is defined in this source file.
QUILLORY_TEST_MAIN_CORE(TstHtmlUtilsExport)
#include "tst_htmlutils_export.moc"
