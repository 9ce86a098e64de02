/*
 * Drives the PDF exports from Markdown to finished file and reads the result back with qpdf and
 * poppler's programs, besides checking the style, outline and page-break helpers directly. An
 * export test writes its documents into temporary folders, hands them to the one shared background
 * task, waits on a signal spy for the report, and then looks at the file's words, bookmarks,
 * pictures or rendered pages. Many tests run the same Markdown through three ways of exporting,
 * picked by the number `how`. The export helpers answer with the PDF's path, or with an empty
 * string on failure, so a test checks that before it reads anything. Tests that need the outside
 * programs skip themselves where these are not installed.
 */
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "app/worker/PdfDocumentPrinter.h"
#include "app/worker/PdfPageBreaks.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/FailingDisk.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "utils/PdfTestFiles.h"
#include "utils/pdf/PdfOutlineItem.h"
#include "utils/pdf/PdfUtils.h"
#include "QyVersion.h"
#include "CopiedText.h"
#include "FootnoteJumps.h"
#include "PageBreakForms.h"
#include "SeededPageFlow.h"
#include "TableOfTablesTestSupport.h"
#include "WorkerTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFontDatabase>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QRegularExpression>
#include <QSet>
#include <QTextTable>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

namespace {

// Looks the four programs up on the search path and stops at the first one missing. `pdfimages` is
// not among them, so a test that lists pictures asks for it separately.
bool haveTools()
{
    for (const char *tool : {"qpdf", "pdfinfo", "pdftoppm", "pdftotext"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return false;
    }
    return true;
}

// Asks qpdf for the bookmark part of its JSON description. Output that is no JSON object, or an
// object without that key, ends as an empty array through Qt's null values, so an empty result
// alone does not tell a file without bookmarks from one that could not be read.
QJsonArray outlinesOf(const QString &path)
{
    const QByteArray json = PdfTestFiles::runTool(
        QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), path});
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("outlines")).toArray();
}

QString titleOf(const QJsonValue &item)
{
    return item.toObject().value(QStringLiteral("title")).toString();
}

QJsonArray kidsOf(const QJsonValue &item)
{
    return item.toObject().value(QStringLiteral("kids")).toArray();
}

// The text expected in a PDF's Creator and Producer fields. It is built from the program's own
// version, so a new version number needs no change in the tests.
QString creatorText()
{
    return QStringLiteral("Quillory %1").arg(QString::fromLatin1(getQyAppVersion()));
}

// Makes the parent folders first, which lets a test pass a name such as "trips/Lake.md" at once.
// Truncating matters where a test writes the same path twice: a shorter second text would
// otherwise keep the tail of the first. A failed QVERIFY in here marks the test as failed but
// leaves just this helper, so the calling test runs on.
void writeText(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The blank line after each sentence makes Markdown read it as a paragraph of its own. Numbers run
// from 0, so five paragraphs end with "paragraph 4", which projectPagesFlowOn looks for on the
// last page. A count of 0 gives an empty text.
QString paragraphs(const QString &word, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("%1 paragraph %2 holds a sentence long enough to fill most of one line.\n\n")
                    .arg(word)
                    .arg(i);
    return text;
}

// Renders page 1 with pdftoppm, keeps a copy in the build folder's
// test-output for a look, and counts its dark pixels (-1 when it failed).
int inkOnFirstPage(const QString &pdf, const QString &copyName)
{
    // With `-singlefile` pdftoppm adds just ".png" to the prefix, with no page number, which is
    // why the picture can be loaded by a fixed name below. The folder is new for each call, so a
    // picture of an earlier run cannot be taken for this one. At 60 dots per inch an A4 page is
    // about 496 by 702 pixels.
    const QString prefix = TestEnvironment::makeTempDir(QStringLiteral("render")) + QStringLiteral("/page");
    int exitCode = -1;
    PdfTestFiles::runTool(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                           QStringLiteral("-singlefile"), pdf, prefix},
                          &exitCode);
    const QImage page(prefix + QStringLiteral(".png"));
    if (exitCode != 0 || page.isNull())
        return -1;
    int inked = 0;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Grey runs from 0 for black to 255 for white; the limit of 160 leaves out pale shades
            // such as the soft edges of letters. The count is a rough amount of ink, and callers
            // compare it with low bounds such as 300 or 500 rather than with an exact number.
            if (qGray(page.pixel(x, y)) < 160)
                ++inked;
        }
    }
    const QString copy = QStringLiteral(QUILLORY_BINARY_DIR "/test-output/") + copyName;
    QDir().mkpath(QFileInfo(copy).path());
    // QFile::copy refuses to replace an existing file, so without this step the copy would stay
    // the one from the first run ever made in this build folder.
    QFile::remove(copy);
    QFile::copy(prefix + QStringLiteral(".png"), copy);
    return inked;
}

// Pages of the file as pictures at 72 dots per inch (a pixel a point), from 1.
QList<QImage> pagePictures(const QString &pdf, const QString &copyPrefix)
{
    // Without `-singlefile` pdftoppm writes one numbered picture a page and pads the numbers with
    // zeros to one width, so sorting by name gives page order: with twelve pages, "page-02" comes
    // before "page-10". The list counts from 0, so page n is at n - 1. At this resolution a word's
    // box, measured in points, can be used directly as pixel coordinates.
    const QString prefix = TestEnvironment::makeTempDir(QStringLiteral("pages")) + QStringLiteral("/page");
    PdfTestFiles::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"),
                                                       QStringLiteral("72"), pdf, prefix});
    QList<QImage> pages;
    const QStringList files = QDir(QFileInfo(prefix).path()).entryList({QStringLiteral("page-*.png")}, QDir::Files,
                                                                      QDir::Name);
    const QString copies = QStringLiteral(QUILLORY_BINARY_DIR "/test-output/");
    QDir().mkpath(copies);
    for (const QString &file : files) {
        pages.append(QImage(QFileInfo(prefix).path() + QLatin1Char('/') + file));
        QFile::remove(copies + copyPrefix + file);
        QFile::copy(QFileInfo(prefix).path() + QLatin1Char('/') + file, copies + copyPrefix + file);
    }
    return pages;
}

// A point off the page counts as not dark, which lets callers probe a few pixels past an edge
// without checking. The bounds have to be tested before pixel() is called, as they are by the
// order of the conditions. The limit of 200 is higher than the one in inkOnFirstPage, so thin grey
// table lines count too.
bool isDark(const QImage &page, int x, int y)
{
    return x >= 0 && y >= 0 && x < page.width() && y < page.height() && qGray(page.pixel(x, y)) < 200;
}

// The share of dark pixels of the row y between x0 and x1.
double darkShare(const QImage &page, int y, int x0, int x1)
{
    // Both ends belong to the range: from 10 to 19 there are ten pixels, and nine dark ones give
    // 0.9. A range whose end lies before its start gives 0 instead of a division by zero or a
    // negative length.
    int dark = 0;
    for (int x = x0; x <= x1; ++x)
        dark += isDark(page, x, y) ? 1 : 0;
    return x1 >= x0 ? double(dark) / (x1 - x0 + 1) : 0;
}

// The 1-based pages of the words with this text.
QList<int> pagesOf(const QList<PdfTestFiles::Word> &words, const QString &text)
{
    // Compares whole words with their case, so "R1a" does not find "R11a". A page is listed once
    // for each occurrence: a word drawn twice on page 2 gives {2, 2}. A result of size 1 therefore
    // means that the word is in the file exactly once.
    QList<int> pages;
    for (const PdfTestFiles::Word &word : words) {
        if (word.text == text)
            pages.append(word.page);
    }
    return pages;
}

// The 20 millimetre margins leave a column 170 millimetres wide, about 482 of the page's 595
// points. This layout goes to exports of a single document; the project exports in these tests are
// called without a layout.
QPageLayout a4Layout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                       QPageLayout::Millimeter);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, after initTestCase, and takes a
// slot whose name ends in `_data` as the source of rows for the test of the same name. The helpers
// stand under plain `private` so that they are not run as tests. A new test needs its declaration
// among the slots, or it is never called.
class TstPdfExportWork : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void applyPdfStyle_data();
    void applyPdfStyle();
    void outlinePlace_data();
    void outlinePlace();
    void outlineLevels_data();
    void outlineLevels();
    void headingMovedToNextPage();
    void pageCutsAreMoved_data();
    void pageCutsAreMoved();
    void tablesAcrossPagesKeepTheirRows_data();
    void tablesAcrossPagesKeepTheirRows();
    void headingsStayWithTheirText_data();
    void headingsStayWithTheirText();

    void documentWithHeadings();
    void headingsPointAtTheirPages();
    void emptyDocumentHasOnePage();
    void documentFailures_data();
    void documentFailures();
    void tallPicturesStayOnOnePage_data();
    void tallPicturesStayOnOnePage();
    void picturesOnlyFromTheDocumentsOwnFolders_data();
    void picturesOnlyFromTheDocumentsOwnFolders();
    void reExportOnFailingDiskKeepsOldPdf_data();
    void reExportOnFailingDiskKeepsOldPdf();

    void projectToSinglePdf();
    void projectToOnePdfPerDocument();
    void websiteAfterPdfFilesInTheDefaultFolder_data();
    void websiteAfterPdfFilesInTheDefaultFolder();
    void footnotesArePrinted_data();
    void footnotesArePrinted();
    void numberedListsReadAsWritten_data();
    void numberedListsReadAsWritten();
    void bulletsStandBesideTheirText_data();
    void bulletsStandBesideTheirText();
    void rightToLeftBulletsStandWhereTheTextStarts_data();
    void rightToLeftBulletsStandWhereTheTextStarts();
    void listItemsStartAtTheirMarks_data();
    void listItemsStartAtTheirMarks();
    void onePdfPerDocumentNames_data();
    void onePdfPerDocumentNames();
    void projectPagesFlowOn();
    void wideTableKeepsEveryColumn();
    void tablesFitTheirPlaces_data();
    void tablesFitTheirPlaces();
    void pageCutsLeaveEachLineOnOnePage_data();
    void pageCutsLeaveEachLineOnOnePage();
    void forcedBreaksStartNewPages_data();
    void forcedBreaksStartNewPages();
    void projectWithoutDocuments();
    void projectFolderCannotBeMade();
    void copiedTextIsTheWrittenText_data();
    void copiedTextIsTheWrittenText();
    void footnoteMarksJumpToTheirNotes_data();
    void footnoteMarksJumpToTheirNotes();
    void pageBreaksAsWritten_data();
    void pageBreaksAsWritten();
    void headingStaysWithItsPicture_data();
    void headingStaysWithItsPicture();
    void headingWalksWithTheItemBelowIt_data();
    void headingWalksWithTheItemBelowIt();
    void rightToLeftNumbersStandWhereTheTextStarts_data();
    void rightToLeftNumbersStandWhereTheTextStarts();
    void partedParagraphsKeepTwoLinesEachSide_data();
    void partedParagraphsKeepTwoLinesEachSide();
    void seededDocumentsKeepTheirPromises_data();
    void seededDocumentsKeepTheirPromises();

private:
    // Exports one document outside any project and returns the PDF's path, or an empty string when
    // no success was reported for that path within a minute.
    QString exportDocument(const QString &markdown, const QString &name);
    // Exports one document of a project of its own in one of the three ways
    // of the rows of footnotesArePrinted_data (0: the document by itself, 1:
    // the project merged into one file, 2: one file per document); the PDF's
    // path, empty when the export failed.
    QString exportEachWay(int how, const QString &name, const QString &markdown,
                          const std::function<void(const QString &)> &addToProject = {});
    // Exports the project into one PDF in the folder; the file's path once
    // the export reported success and qpdf found the file sound.
    QString exportSinglePdf(const QString &project, const QString &out);

    // One task serves all tests and belongs to the test object as its child. Each export is waited
    // for before the next one starts, so a report that a spy catches belongs to the export its
    // test has just begun.
    BackgroundTask *m_task = nullptr;
};

// The light scheme is set before the appearance is asked for here, and the appearance and the
// signal bus are both touched before the task that exports is made. A test slot relies on all of
// this having happened, since `m_task` is null until the last line.
void TstPdfExportWork::initTestCase()
{
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    SignalBus::get();
    m_task = new BackgroundTask(this);
}

void TstPdfExportWork::applyPdfStyle_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    // The expected texts are put together from the printer's own style text, so the rows keep
    // fitting when the style sheet changes.
    const QString css = PdfDocumentPrinter::pdfStyle();
    const QString span = QStringLiteral("<span style=\"font-size: 1px;\">&nbsp;</span>");
    QTest::newRow("every style sheet") << "<style>a{}</style><p>x</p><style>\nb{}\n</style>"
                                       << "<style>" + css + "</style><p>x</p><style>" + css + "</style>";
    // The next two rows hold the limits of the replacement: a style element with nothing in it
    // stays empty, and one whose content has a "<" is left as it was found.
    QTest::newRow("empty style kept") << "<style></style>" << "<style></style>";
    QTest::newRow("style holding a tag kept") << "<style>a<b</style>" << "<style>a<b</style>";
    QTest::newRow("style characters taken as they are")
        << "<style>x</style>" << "<style>" + css + "</style>";
    // Spacer paragraphs vanish whole, whatever their line height; the paragraph with real text
    // between them stays. A spacer is told by its style and its lone non-breaking space together.
    QTest::newRow("spacers removed")
        << "<p style=\"line-height: 50px\">&nbsp;</p><p>a</p><p style=\"line-height: 70px\">&nbsp;</p>"
        << "<p>a</p>";
    // A tiny span goes in front of `<strong>` and `<b>`, but not in front of `<B>`, and `<br>` is
    // not mistaken for a bold tag although it begins with the same letters. A looser pattern for
    // the tag would fail on this row.
    QTest::newRow("bold runs") << "<strong>a</strong><b>b</b><B>c</B><br>"
                               << span + "<strong>a</strong>" + span + "<b>b</b><B>c</B><br>";
}

void TstPdfExportWork::applyPdfStyle()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    // Since the rows take their expected text from pdfStyle(), they would agree with each other
    // even if it were empty. Looking for one known rule in it makes sure that a real style sheet
    // was loaded.
    QVERIFY(PdfDocumentPrinter::pdfStyle().contains(QStringLiteral("color: #214283;")));
    QCOMPARE(PdfDocumentPrinter::applyPdfStyle(html), expected);
}

void TstPdfExportWork::outlinePlace_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("pageNumber");
    QTest::addColumn<int>("y");
    // Body 700 high, header and footer bands 60 in all.
    QTest::newRow("top of the first page") << 0 << 1 << 760;
    // A height is measured down from the top of the whole body, while a place in a PDF is measured
    // up from the bottom of its page. The top of a page lies at 700 + 60 = 760. A heading at 1450
    // is on page 1450 / 700 + 1 = 3, with 1450 - 1400 = 50 left over, so its y is 760 - 50 = 710.
    QTest::newRow("inside the first page") << 100 << 1 << 660;
    // The boundary case: 700 / 700 + 1 is page 2 with nothing left over, so the heading stands at
    // the very top of page 2 and not at the foot of page 1.
    QTest::newRow("exactly one body height opens page 2") << 700 << 2 << 760;
    QTest::newRow("inside the third page") << 1450 << 3 << 710;
}

void TstPdfExportWork::outlinePlace()
{
    QFETCH(int, top);
    QFETCH(int, pageNumber);
    QFETCH(int, y);
    QCOMPARE(PdfDocumentPrinter::outlinePlace(top, 700, 60), qMakePair(pageNumber, y));
}

void TstPdfExportWork::outlineLevels_data()
{
    QTest::addColumn<QString>("html");
    // Each top-level item as "title(children…)".
    QTest::addColumn<QString>("tree");
    QTest::newRow("h1 h2 h2 h1") << "<h1>A</h1><h2>A1</h2><h2>A2</h2><h1>B</h1>" << "A(A1 A2) B";
    // A heading hangs below the nearest earlier one of a higher rank. The h3 here has none before
    // it and becomes a top-level entry, and the h1 that follows cannot go below it, so both are
    // siblings.
    QTest::newRow("h3 then h1 are siblings") << "<h3>C</h3><p>x</p><h1>D</h1>" << "C D";
    // The h2 is of higher rank than the h3 before it, so it leaves that entry and finds the h1.
    // Both end up as children of A although their levels differ; a skipped level does not leave an
    // empty entry in the tree.
    QTest::newRow("deeper by two levels") << "<h1>A</h1><h3>A1</h3><h2>A2</h2>" << "A(A1 A2)";
    QTest::newRow("shallower walks up") << "<h1>A</h1><h2>B</h2><h3>C</h3><h2>D</h2>" << "A(B(C) D)";
    QTest::newRow("no headings") << "<p>plain</p>" << "";
}

void TstPdfExportWork::outlineLevels()
{
    QFETCH(QString, html);
    QFETCH(QString, tree);
    QTextDocument body;
    body.setHtml(html);
    // The page height set here is the same 700 that buildOutline gets as its last argument. The
    // two have to agree, because the document's layout places the headings by one and the page
    // numbers are worked out from the other.
    body.setPageSize(QSizeF(500, 700));
    const auto root = PdfDocumentPrinter::buildOutline(body, 20, 40, 700);
    // The root is a mere holder: page 0 and an empty title mark it as no bookmark of its own, and
    // the real entries begin at its first child.
    QCOMPARE(root->pageNumber, 0);
    QVERIFY(root->title.isEmpty());
    // A lambda kept in `auto` cannot call itself, hence the std::function. Children are reached
    // through `first` and siblings through `next`. For "A(B(C) D)" it writes A, goes down to B,
    // then to C, comes back and goes on to D. A root without children gives an empty string, as
    // the row without headings expects.
    std::function<QString(const std::shared_ptr<PdfOutlineItem> &)> describe =
        [&](const std::shared_ptr<PdfOutlineItem> &parent) {
            QStringList parts;
            for (auto item = parent->first; item; item = item->next) {
                parts << (item->first ? item->title + "(" + describe(item) + ")" : item->title);
            }
            return parts.join(' ');
        };
    QCOMPARE(describe(root), tree);
}

void TstPdfExportWork::headingMovedToNextPage()
{
    // The heading's block starts near the bottom of page 1, but its line does
    // not fit there and goes to the top of page 2: the bookmark follows it.
    QString html = QStringLiteral("<style>p { margin-top: 20px; line-height: 22px; } h1 { margin-top: 30px; }</style>");
    for (int i = 0; i < 6; ++i)
        html += QStringLiteral("<p>Paragraph %1</p>").arg(i);
    html += QStringLiteral("<h1>Moved</h1><p>After</p>");
    QTextDocument body;
    body.setHtml(html);
    body.setPageSize(QSizeF(500, 300));
    const QTextBlock heading = body.findBlock(body.toPlainText().indexOf(QStringLiteral("Moved")));
    // These two checks prove the setup, not the outline: the block begins on page 1 while its line
    // is drawn on page 2. If another font or spacing moved the heading, the test would stop here
    // instead of passing without having met the case it is about.
    QVERIFY(body.documentLayout()->blockBoundingRect(heading).top() < 300);
    QVERIFY(body.documentLayout()->blockBoundingRect(heading).top() + heading.layout()->lineAt(0).y() >= 300);

    const auto root = PdfDocumentPrinter::buildOutline(body, 20, 40, 300);
    QVERIFY(root->first);
    QCOMPARE(root->first->title, QStringLiteral("Moved"));
    QCOMPARE(root->first->pageNumber, 2);
    // Near the top of page 2: y counts up from the bottom, 300 + 70 at the top.
    QVERIFY2(root->first->position.y() > 350 && root->first->position.y() <= 370,
             qPrintable(QString::number(root->first->position.y())));
}

// Laid out on pages, a body keeps a table's rows at their height and a
// heading with its text, wherever the page ends: spacers of many heights
// move the table and the heading over the foot of the first page.
void TstPdfExportWork::pageCutsAreMoved_data()
{
    QTest::addColumn<int>("spacer");
    QTest::addColumn<QString>("above");
    // Steps of 12 are smaller than a text line of 22, so the foot of the page falls at many places
    // in the headings and the rows below. With 26 heights and three variants there are 78 rows.
    for (int spacer = 0; spacer <= 300; spacer += 12) {
        QTest::newRow(qPrintable(QStringLiteral("spacer %1").arg(spacer))) << spacer << QString();
        // A chapter's title right above its first section's: both go on
        // with the text, wherever the page ends.
        QTest::newRow(qPrintable(QStringLiteral("spacer %1, chapter above").arg(spacer)))
            << spacer << QStringLiteral("<h1>Chapter</h1>");
        QTest::newRow(qPrintable(QStringLiteral("spacer %1, two headings above").arg(spacer)))
            << spacer << QStringLiteral("<h1>Book</h1><h1>Chapter</h1>");
    }
}

void TstPdfExportWork::pageCutsAreMoved()
{
    QFETCH(int, spacer);
    QFETCH(QString, above);
    const qreal pageHeight = 400;
    QString html = QStringLiteral("<style>p { margin-top: 20px; line-height: 22px; } h2 { margin-top: 34px; }"
                                  ".table { border-collapse: collapse; }</style>");
    // The spacer's height is its line height. The added 10 keeps the first row, with a spacer of
    // 0, from asking for a line of no height at all.
    html += QStringLiteral("<p style=\"line-height: %1px\">Spacer</p>").arg(spacer + 10);
    html += above + QStringLiteral("<h2>Alone</h2><p>Its text</p><table class=\"table\"><thead><tr><th>Head</th>"
                           "<th>Other</th></tr></thead><tbody>");
    const int rows = 30;
    for (int row = 0; row < rows; ++row)
        html += QStringLiteral("<tr><td>Cell %1</td><td>x</td></tr>").arg(row);
    html += QStringLiteral("</tbody></table><h2>Last</h2><p>Closing text</p>");
    QTextDocument body;
    body.setHtml(html);
    // The page size has to be set before keepTogether runs, because that works on the places which
    // the paged layout gives to headings and rows. The same height is passed to both.
    body.setPageSize(QSizeF(400, pageHeight));
    PdfPageBreaks::keepTogether(body, pageHeight);

    // A block's rectangle can begin on one page while its first line is drawn on the next. Adding
    // the line's own offset gives the place where the text really stands, which is what a reader
    // sees.
    auto lineTop = [&body](const QTextBlock &block) {
        return body.documentLayout()->blockBoundingRect(block).top() + block.layout()->lineAt(0).y();
    };
    // Counts pages from 0 by cutting off the fraction: 399 is on page 0, and 400 is the first
    // place on page 1.
    auto pageOf = [pageHeight](qreal y) { return int(y / pageHeight); };
    QStringList cells;
    QList<qreal> rowTops;
    int heads = 0;
    for (QTextBlock block = body.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0) {
            QVERIFY(block.next().isValid());
            // Comparing a heading with just the next block is enough for a chain of headings. With
            // Book, Chapter, Alone and the text below them, each neighbouring pair shares a page,
            // so all four do.
            QCOMPARE(pageOf(lineTop(block.next())), pageOf(lineTop(block)));
            // Never at the top of a page of its own with nothing before it.
            QVERIFY(pageOf(lineTop(block)) <= pageOf(lineTop(block.previous())) + 1);
        }
        if (block.text().startsWith(QLatin1String("Cell "))) {
            cells.append(block.text());
            rowTops.append(lineTop(block));
        }
        heads += block.text() == QLatin1String("Head") ? 1 : 0;
    }
    // Every row once, in order; the header again on each further page.
    QCOMPARE(cells.size(), rows);
    for (int row = 0; row < rows; ++row)
        QCOMPARE(cells.at(row), QStringLiteral("Cell %1").arg(row));
    // Rows on pages 0 to 2 make 2 - 0 + 1 = 3 pages, and the header text has to be in the document
    // three times. A missing repeat and one too many both break the comparison.
    const int tablePages = pageOf(rowTops.last()) - pageOf(rowTops.first()) + 1;
    QCOMPARE(heads, tablePages);
    // No row is stretched: the rows of a page follow each other at one pitch,
    // also the last row before the table goes on.
    qreal pitch = -1;
    // Takes the distance between the first two neighbouring rows that share a page. The start
    // value -1 means not found yet and ends the search once it is replaced; the check after the
    // loop catches a table that never had two rows together.
    for (int row = 1; row < rows && pitch < 0; ++row) {
        if (pageOf(rowTops.at(row)) == pageOf(rowTops.at(row - 1)))
            pitch = rowTops.at(row) - rowTops.at(row - 1);
    }
    QVERIFY(pitch > 0);
    for (int row = 1; row < rows; ++row) {
        // Rows on either side of a page's end are left out, since the jump between them includes
        // the margin. The allowance of 1.5 covers rounding in the layout, but not a row stretched
        // to fill the foot of a page.
        if (pageOf(rowTops.at(row)) == pageOf(rowTops.at(row - 1)))
            QVERIFY2(qAbs(rowTops.at(row) - rowTops.at(row - 1) - pitch) < 1.5, qPrintable(cells.at(row)));
    }
    // The table as drawn: each part ends where its last row ends.
    for (QTextFrame *frame : body.rootFrame()->childFrames()) {
        // Asks for the rectangle of each frame directly below the root, so a table that goes on
        // over pages has to be split into parts that each keep to one page. The 1 taken from the
        // bottom is needed for a part that ends exactly at the page's end: a bottom of 400 would
        // count as the next page, 399 does not.
        const QRectF bounds = body.documentLayout()->frameBoundingRect(frame);
        QVERIFY2(pageOf(bounds.top()) == pageOf(bounds.bottom() - 1), qPrintable(QStringLiteral("%1 to %2")
                                                                               .arg(bounds.top())
                                                                               .arg(bounds.bottom())));
    }
}

// "Export as PDF files" of tables longer than what is left of a page: every
// page of a table shows whole rows at their height, its lines end below its
// last row, and nothing dark fills the room at a page's foot or top.
void TstPdfExportWork::tablesAcrossPagesKeepTheirRows_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("rows");
    // The lead paragraphs decide how low on the first page the table starts, the rows how many
    // pages it runs over. In each case the table has to cross at least one page's end, which the
    // test checks before it looks at the lines.
    QTest::newRow("short table at a page's foot") << 13 << 24;
    QTest::newRow("table over three pages") << 2 << 110;
    QTest::newRow("table over two pages, lower start") << 9 << 40;
}

void TstPdfExportWork::tablesAcrossPagesKeepTheirRows()
{
    QFETCH(int, before);
    QFETCH(int, rows);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    QString markdown = paragraphs(QStringLiteral("Lead"), before) + QStringLiteral("| Head | Second | Third |\n|---|---|---|\n");
    // Each cell has a name of its own, such as "R12a", so a word in the PDF leads back to one row
    // and one column, and a row that was dropped or drawn twice shows up.
    for (int row = 0; row < rows; ++row)
        markdown += QStringLiteral("| R%1a | R%1b words | R%1c |\n").arg(row);
    markdown += QStringLiteral("\nClosing paragraph.\n");
    const QString pdf = exportDocument(markdown, QStringLiteral("table"));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf);
    const QList<QImage> pages = pagePictures(pdf, QStringLiteral("pdfexport-table-%1-").arg(rows));
    QVERIFY(pages.size() >= 2);

    // The rows' pitch, from two rows on one page.
    qreal pitch = -1;
    // The distance between the tops of two neighbouring rows' first cells gives the row height in
    // this file. It is needed further down to know how far below the last row its closing line may
    // lie.
    for (int row = 1; row < rows && pitch < 0; ++row) {
        for (const PdfTestFiles::Word &a : words) {
            for (const PdfTestFiles::Word &b : words) {
                if (a.text == QStringLiteral("R%1a").arg(row - 1) && b.text == QStringLiteral("R%1a").arg(row)
                    && a.page == b.page)
                    pitch = b.box.top() - a.box.top();
            }
        }
    }
    QVERIFY(pitch > 0);
    QSet<int> tablePages;
    for (int row = 0; row < rows; ++row) {
        const QList<int> found = pagesOf(words, QStringLiteral("R%1a").arg(row));
        QVERIFY2(found.size() == 1, qPrintable(QStringLiteral("R%1a").arg(row)));
        tablePages.insert(found.first());
    }
    // Unless the table is really spread over two pages, the checks below would say nothing about
    // page ends, so a table that fits on one page fails here.
    QVERIFY(tablePages.size() >= 2);
    for (const int page : qAsConst(tablePages)) {
        QVERIFY2(pagesOf(words, QStringLiteral("Head")).contains(page), qPrintable(QString::number(page)));
        const QImage &picture = pages.at(page - 1);
        // The table's columns on this page, inside its outer lines.
        qreal left = 1e9, right = -1, lastBottom = -1, footerTop = picture.height();
        for (const PdfTestFiles::Word &word : words) {
            if (word.page != page)
                continue;
            // The pattern takes cell names and leaves out the filler "words" of the middle column.
            // "Head" and "Third" mark the outer columns on each page, because the header is
            // repeated there.
            if (QRegularExpression(QStringLiteral("^R\\d+[abc]$")).match(word.text).hasMatch()
                || word.text == QLatin1String("Head") || word.text == QLatin1String("Third")) {
                left = qMin(left, word.box.left());
                right = qMax(right, word.box.right());
                lastBottom = qMax(lastBottom, word.box.bottom());
            }
        }
        // A second pass is needed because `lastBottom` is final only after the first. It finds the
        // nearest text below the table: on the table's last page that can be the closing
        // paragraph, on the others the footer.
        for (const PdfTestFiles::Word &word : words) {
            if (word.page == page && word.box.top() > lastBottom)
                footerTop = qMin(footerTop, word.box.top());
        }
        const int x0 = int(left) + 2;
        const int x1 = int(right) - 2;
        // No dark band: a line is a pixel or two high.
        int run = 0;
        // Counts neighbouring pixel rows that are dark over more than nine tenths of the table's
        // width and starts again at a lighter one. A ruled line gives a run of one or two; four in
        // a row would be a filled band and fails.
        for (int y = 0; y < picture.height(); ++y) {
            run = darkShare(picture, y, x0, x1) > 0.9 ? run + 1 : 0;
            QVERIFY2(run < 4, qPrintable(QStringLiteral("page %1, y %2").arg(page).arg(y)));
        }
        // The bottom line closes the last row, and nothing of the table is
        // drawn below it.
        int bottomLine = -1;
        // Searches down from the last text for at most one row height, so a line further below
        // cannot stand in for the missing closing line. With a last word ending at 500 and rows 20
        // high, the line has to be found from 500 to 519.
        for (int y = int(lastBottom); y < int(lastBottom + pitch) && bottomLine < 0; ++y) {
            if (darkShare(picture, y, x0, x1) > 0.9)
                bottomLine = y;
        }
        QVERIFY2(bottomLine > 0, qPrintable(QStringLiteral("page %1").arg(page)));
        // (The footer's picture stands a little above its words.)
        for (int y = bottomLine + 3; y < int(footerTop) - 16; ++y) {
            for (int x = int(left) - 8; x <= int(right) + 8; ++x)
                QVERIFY2(!isDark(picture, x, y), qPrintable(QStringLiteral("page %1: %2,%3").arg(page).arg(x).arg(y)));
        }
    }
}

// Headings of many heights over many pages: each is on the page where its
// text begins.
void TstPdfExportWork::headingsStayWithTheirText_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("indent");
    QTest::addColumn<bool>("chapters");
    QTest::newRow("sections") << QString() << QString() << false;
    // A chapter's title right above its first section's heading.
    QTest::newRow("chapters and sections") << QString() << QString() << true;
    // The indent is as wide as the list mark, two spaces for "- " and three for "1. ". With less,
    // Markdown would take the body text out of the item, and the heading and its text would no
    // longer be in one list item.
    QTest::newRow("in bulleted items") << QStringLiteral("- ") << QStringLiteral("  ") << false;
    QTest::newRow("in numbered items") << QStringLiteral("1. ") << QStringLiteral("   ") << false;
}

void TstPdfExportWork::headingsStayWithTheirText()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    QFETCH(QString, item);
    QFETCH(QString, indent);
    QFETCH(bool, chapters);
    QString markdown;
    // Section numbers give a fixed mix of shapes: the heading level is the number modulo 3 plus 1,
    // and the body gets nine words for each unit of the number modulo 7. Section 5 has a level 3
    // heading and 45 filler words, section 7 a level 2 heading and none. The changing heights put
    // the page ends at different places in the sections.
    for (int section = 0; section < 70; ++section) {
        if (chapters && section % 3 == 0)
            markdown += QStringLiteral("# Chapter%1\n\n").arg(section);
        markdown += item + QStringLiteral("%1 Heading%2\n\n").arg(QString(section % 3 + 1, QLatin1Char('#'))).arg(section);
        markdown += indent + QStringLiteral("Body%1 ").arg(section);
        for (int word = 0; word < section % 7 * 9; ++word)
            markdown += QStringLiteral("word ");
        markdown += QStringLiteral("\n\n");
    }
    const QString pdf = exportDocument(markdown, QStringLiteral("headings"));
    QVERIFY(!pdf.isEmpty());
    const int pageCount = PdfTestFiles::infoField(pdf, QStringLiteral("Pages")).toInt();
    QVERIFY(pageCount >= 5);
    // The pictures are made just for the copies kept for a look; the result is not used.
    pagePictures(pdf, QStringLiteral("pdfexport-headings-"));
    QStringList texts;
    for (int page = 1; page <= pageCount; ++page)
        texts.append(CopiedText::ofPage(pdf, page));
    auto pageList = [](const QList<int> &pages) {
        QStringList names;
        for (const int page : pages)
            names.append(QString::number(page));
        return names.join(QLatin1Char(','));
    };
    // The word boundaries keep "Heading1" from matching inside "Heading10". The texts are listed
    // from 0, hence the 1 added for the page number. Each page is listed at most once here, unlike
    // in pagesOf, because a page's text is searched as a whole.
    auto pageHolding = [&texts](const QString &word) {
        const QRegularExpression pattern(QStringLiteral("\\b%1\\b").arg(word));
        QList<int> pages;
        for (int page = 0; page < texts.size(); ++page) {
            if (pattern.match(texts.at(page)).hasMatch())
                pages.append(page + 1);
        }
        return pages;
    };
    for (int section = 0; section < 70; ++section) {
        const QList<int> heading = pageHolding(QStringLiteral("Heading%1").arg(section));
        const QList<int> body = pageHolding(QStringLiteral("Body%1").arg(section));
        // A paragraph that a page parts is drawn, clipped, into both pages,
        // and read on both: its first page is where it begins.
        QVERIFY2(heading.size() == 1 && !body.isEmpty() && heading.first() == body.first(),
                 qPrintable(QStringLiteral("section %1: heading on %2, text on %3")
                                .arg(section)
                                .arg(pageList(heading), pageList(body))));
        if (chapters && section % 3 == 0) {
            const QList<int> chapter = pageHolding(QStringLiteral("Chapter%1").arg(section));
            QVERIFY2(chapter.size() == 1 && chapter.first() == body.first(),
                     qPrintable(QStringLiteral("chapter %1: title on %2, text on %3")
                                    .arg(section)
                                    .arg(pageList(chapter), pageList(body))));
        }
    }
}

// "Export as PDF files" of a table far wider than the page: every column's
// text is on the page, none cut off at its right edge.
void TstPdfExportWork::wideTableKeepsEveryColumn()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    // Empties the program's database before a project is exported, so that nothing an earlier test
    // stored about a project can play a part.
    WorkerTest::clearAppDb();
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("Wide"));
    const int columns = 20;
    QString markdown = QStringLiteral("# Wide Table\n\n|");
    QString rule = QStringLiteral("|");
    for (int column = 1; column <= columns; ++column) {
        markdown += QStringLiteral(" H%1 |").arg(column);
        rule += QStringLiteral("---|");
    }
    markdown += QLatin1Char('\n') + rule + QLatin1Char('\n');
    // Cells of one letter each, which no column is too narrow for: a
    // column's letters in its two rows, "a" and "A" for the first.
    for (int row = 0; row < 2; ++row) {
        markdown += QLatin1Char('|');
        // The twenty columns use the letters a to t in the first row and A to T in the second.
        // Column 19, the last one counted from 0, is 'a' + 19 = 't'. Each letter is looked for as
        // a word of its own.
        for (int column = 0; column < columns; ++column)
            markdown += QLatin1Char(' ') + QChar((row == 0 ? 'a' : 'A') + column) + QStringLiteral(" |");
        markdown += QLatin1Char('\n');
    }
    writeText(QDir(project).filePath(QStringLiteral("wide.md")), markdown + QStringLiteral("\nAfter it.\n"));
    const QString pdf = exportSinglePdf(project, TestEnvironment::makeTempDir(QStringLiteral("wide-pdf")));
    QVERIFY(!pdf.isEmpty());
    QSizeF pageSize;
    QSet<QString> found;
    for (const PdfTestFiles::Word &word : PdfTestFiles::words(pdf, &pageSize)) {
        found.insert(word.text);
        // A word whose right edge is past the page's width would be in the file's text and yet cut
        // off on paper, so finding the words alone would not be enough.
        QVERIFY2(word.box.right() <= pageSize.width(), qPrintable(word.text));
    }
    for (int column = 0; column < columns; ++column) {
        QVERIFY2(found.contains(QChar('a' + column)), qPrintable(QString(QChar('a' + column))));
        QVERIFY2(found.contains(QChar('A' + column)), qPrintable(QString(QChar('A' + column))));
    }
    // The text after the table has to be there too, which shows that the table did not swallow or
    // push out what follows it.
    QVERIFY(found.contains(QStringLiteral("After")));
    QVERIFY(inkOnFirstPage(pdf, QStringLiteral("pdfexport-wide-table.png")) > 300);
}

// Tables with no room as they stand: in a list item, nested in a cell, with
// a picture wider than the page in a cell; every cell's word is on the
// page, no two words are drawn over each other, and a table that fits is
// laid out as it is alone.
void TstPdfExportWork::tablesFitTheirPlaces_data()
{
    // Borrows the three rows that number the ways of exporting. Four tests share them like this,
    // so a change to those rows reaches all of them.
    footnotesArePrinted_data();
}

void TstPdfExportWork::tablesFitTheirPlaces()
{
    QFETCH(int, how);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    // The picture has to lie in the project's folder before the export reads the document;
    // exportEachWay calls this function after making the folder and before starting the export.
    const QString pdf = exportEachWay(how, QStringLiteral("Tables"), TableOfTables::markdown(), [](const QString &project) {
        QVERIFY(TableOfTables::writeWidePicture(project));
    });
    QVERIFY(!pdf.isEmpty());
    pagePictures(pdf, QStringLiteral("pdfexport-table-of-tables-%1-").arg(how));
    QSizeF pageSize;
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf, &pageSize);
    const QString fault = TableOfTables::pdfFault(words, pageSize, 40);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // The picture is on the page, scaled to its column.
    const QImage page = pagePictures(pdf, QStringLiteral("pdfexport-table-of-tables-%1-").arg(how)).value(0);
    int pictureRight = -1;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            // Finds the picture by one exact grey and keeps the rightmost column that shows it.
            // Text and lines are other colours, and the result has to lie more than 40 points
            // inside the page's right edge.
            if (page.pixel(x, y) == qRgb(120, 120, 120))
                pictureRight = qMax(pictureRight, x);
        }
    }
    QVERIFY2(pictureRight > 0 && pictureRight < pageSize.width() - 40, qPrintable(QString::number(pictureRight)));

    // The fitting table is exported a second time in a document without the others, in the same
    // way, to get the places it has on its own. Those are the measure for its places in the
    // crowded document.
    const QString alone = exportEachWay(how, QStringLiteral("Tables"), TableOfTables::fittingMarkdown());
    QVERIFY(!alone.isEmpty());
    const auto reference = TableOfTables::fittingPlaces(PdfTestFiles::words(alone));
    const auto places = TableOfTables::fittingPlaces(words);
    // Comes before the loop for a reason: value() gives a pair of zeros for a word that is
    // missing, and comparing the lists of words first names the real cause.
    QCOMPARE(places.keys(), TableOfTables::fittingWords());
    for (auto it = reference.begin(); it != reference.end(); ++it) {
        QVERIFY2(qAbs(places.value(it.key()).first - it.value().first) < 1
                     && qAbs(places.value(it.key()).second - it.value().second) < 0.5,
                 qPrintable(QStringLiteral("%1 at %2, alone at %3")
                                .arg(it.key())
                                .arg(places.value(it.key()).first)
                                .arg(it.value().first)));
    }
}

// "Export as PDF files" cuts a long paragraph between pages: each line is in
// the text of one page only (the clip that hides a line on the next page
// does not take it out of the file's text), and every word is there once.
void TstPdfExportWork::pageCutsLeaveEachLineOnOnePage_data()
{
    QTest::addColumn<int>("shortParagraphs");
    QTest::addColumn<int>("words");
    // Short paragraphs before the long one move the cuts about in its lines.
    for (int before = 0; before <= 6; before += 2)
        QTest::newRow(qPrintable(QStringLiteral("%1 before, two pages").arg(before))) << before << 700;
    QTest::newRow("three pages") << 1 << 1500;
}

void TstPdfExportWork::pageCutsLeaveEachLineOnOnePage()
{
    QFETCH(int, shortParagraphs);
    QFETCH(int, words);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    WorkerTest::clearAppDb();
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("Cuts"));
    QString markdown = QStringLiteral("# Cut Paragraphs\n\n");
    for (int i = 0; i < shortParagraphs; ++i)
        markdown += QStringLiteral("Short p%1.\n\n").arg(i);
    QStringList written;
    // Pads the number to four digits, as in "w0007", so the words have nearly one width and no
    // word is the beginning of another.
    for (int i = 0; i < words; ++i)
        written << QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'));
    markdown += written.join(QLatin1Char(' ')) + QStringLiteral("\n");
    writeText(QDir(project).filePath(QStringLiteral("long.md")), markdown);
    const QString pdf = exportSinglePdf(project, TestEnvironment::makeTempDir(QStringLiteral("cuts-pdf")));
    QVERIFY(!pdf.isEmpty());

    // Keeps each occurrence, not just each page. A line that is hidden by a clip but still in the
    // text of the next page shows up as a second entry, and so does a line drawn twice on one
    // page.
    QHash<QString, QList<int>> pagesOfWord;
    int lastPage = 0;
    for (const PdfTestFiles::Word &word : PdfTestFiles::words(pdf)) {
        pagesOfWord[word.text].append(word.page);
        lastPage = qMax(lastPage, word.page);
    }
    // Makes sure that the paragraph was cut as often as the row means it to be: 1500 words have to
    // reach page 3, 700 words page 2.
    QVERIFY2(lastPage >= (words > 1000 ? 3 : 2), qPrintable(QString::number(lastPage)));
    for (const QString &word : qAsConst(written)) {
        QStringList pages;
        for (const int page : pagesOfWord.value(word))
            pages << QString::number(page);
        QVERIFY2(pages.size() == 1, qPrintable(word + QStringLiteral(" on the pages ") + pages.join(QLatin1Char(','))));
    }
}

// Paragraphs that force a page break after them, among paragraphs that the
// pages cut, and headings of two lines in list items: the text after each
// forced break starts a new page, and every word is in the text of one page
// once.
void TstPdfExportWork::forcedBreaksStartNewPages_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<int>("wordsEach");
    QTest::addColumn<int>("breakEvery");
    QTest::addColumn<bool>("headingsInItems");
    // The numbers are the way of exporting, the paragraphs, the words in each and the distance
    // between forced breaks. A distance of 0 stands for no forced breaks, as in the rows with
    // headings in items, where the growing word count moves the headings over a page's foot.
    QTest::newRow("a break every tenth paragraph") << 0 << 60 << 40 << 10 << false;
    QTest::newRow("longer paragraphs, merged file") << 1 << 40 << 90 << 10 << false;
    QTest::newRow("a break every fourth paragraph") << 2 << 40 << 70 << 4 << false;
    for (int words = 30; words <= 60; words += 3)
        QTest::newRow(qPrintable(QStringLiteral("headings in items, %1 words").arg(words))) << 0 << 30 << words << 0 << true;
}

void TstPdfExportWork::forcedBreaksStartNewPages()
{
    QFETCH(int, how);
    QFETCH(int, paragraphs);
    QFETCH(int, wordsEach);
    QFETCH(int, breakEvery);
    QFETCH(bool, headingsInItems);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    QString markdown = QStringLiteral("# Breaks\n\n");
    QStringList written;
    QVector<int> breaksAfter;
    QStringList firstWords;
    for (int p = 0; p < paragraphs; ++p) {
        QStringList words;
        // Names a word by paragraph and place, such as "p05w12". Two digits are enough for the
        // rows above, which have at most 60 paragraphs of at most 90 words.
        for (int w = 0; w < wordsEach; ++w)
            words << QStringLiteral("p%1w%2").arg(p, 2, 10, QLatin1Char('0')).arg(w, 2, 10, QLatin1Char('0'));
        written += words;
        firstWords << words.first();
        // With a break every tenth of 60 paragraphs, the breaks come after numbers 9, 19, 29, 39
        // and 49. Number 59 would be next but is the last one: no text follows that could start a
        // new page, so it stays a plain paragraph.
        if (breakEvery > 0 && p % breakEvery == breakEvery - 1 && p + 1 < paragraphs) {
            markdown += QStringLiteral("<p style=\"page-break-after: always\">%1</p>\n\n").arg(words.join(QLatin1Char(' ')));
            breaksAfter.append(p);
        } else if (headingsInItems && p % 3 == 2) {
            // A heading of two lines, the first item of a list.
            markdown += QStringLiteral("- ## %1\n\n  item text\n\n").arg(words.mid(0, 14).join(QLatin1Char(' ')));
            // All of the paragraph's words were put on the list above, but the heading holds just
            // the first fourteen. The paragraph's share is cut off the end of the list and the
            // fourteen are put back; otherwise the check would miss words that were never written.
            written = written.mid(0, written.size() - wordsEach) + words.mid(0, 14);
        } else {
            markdown += words.join(QLatin1Char(' ')) + QStringLiteral("\n\n");
        }
    }
    const QString pdf = exportEachWay(how, QStringLiteral("Breaks"), markdown);
    QVERIFY(!pdf.isEmpty());
    QHash<QString, QList<int>> pagesOfWord;
    QHash<int, qreal> pageTop;
    int lastPage = 0;
    for (const PdfTestFiles::Word &word : PdfTestFiles::words(pdf)) {
        pagesOfWord[word.text].append(word.page);
        // The highest place of the test's own words on each page. The footer's "Powered" does not
        // count, since the comparison tells a capital from a small letter.
        if (word.text.startsWith(QLatin1Char('p')) && word.text.contains(QLatin1Char('w')))
            pageTop[word.page] = pageTop.contains(word.page) ? qMin(pageTop.value(word.page), word.box.top())
                                                             : word.box.top();
        lastPage = qMax(lastPage, word.page);
    }
    QVERIFY2(lastPage >= 3, qPrintable(QString::number(lastPage)));
    // Turns the row's name into part of a file name: spaces become hyphens and commas are dropped.
    pagePictures(pdf, QStringLiteral("pdfexport-breaks-%1-").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','))));
    for (const QString &word : qAsConst(written)) {
        QStringList pages;
        for (const int page : pagesOfWord.value(word))
            pages << QString::number(page);
        QVERIFY2(pages.size() == 1, qPrintable(word + QStringLiteral(" on the pages ") + pages.join(QLatin1Char(','))));
    }
    for (const int p : qAsConst(breaksAfter)) {
        // For paragraph 9 of 40 words this is "p09w39", the last word before the break, and the
        // word after it is "p10w00". A word that is not in the file gets page 0 from value(0), and
        // two missing words fail as well, since 0 is not 0 + 1.
        const QString lastOfBreak = QStringLiteral("p%1w%2").arg(p, 2, 10, QLatin1Char('0')).arg(wordsEach - 1, 2, 10, QLatin1Char('0'));
        const QString next = firstWords.at(p + 1);
        const int breakPage = pagesOfWord.value(lastOfBreak).value(0);
        const int nextPage = pagesOfWord.value(next).value(0);
        // The page has to be exactly the next one. A break that left an empty page would put the
        // following text two pages on and fail.
        QVERIFY2(nextPage == breakPage + 1,
                 qPrintable(QStringLiteral("%1 on page %2, %3 on page %4").arg(lastOfBreak).arg(breakPage).arg(next).arg(nextPage)));
        // The new page starts with it.
        for (const PdfTestFiles::Word &word : PdfTestFiles::words(pdf)) {
            // Being on the next page is not enough, as other text could stand above. The word's
            // top is compared with the highest one of that page, with half a point allowed for
            // rounding.
            if (word.text == next)
                QVERIFY2(word.box.top() <= pageTop.value(nextPage) + 0.5, qPrintable(next));
        }
    }
}

// Writes the text to a new folder and exports it to a subfolder "out" that does not exist yet, so
// a success also shows that the export makes missing folders. It returns an empty string instead
// of using QVERIFY, which cannot be used in a function with a result.
QString TstPdfExportWork::exportDocument(const QString &markdown, const QString &name)
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("document"));
    const QString document = QDir(folder).filePath(name + QStringLiteral(".md"));
    writeText(document, markdown);
    const QString pdf = QDir(folder).filePath(QStringLiteral("out/") + name + QStringLiteral(".pdf"));
    // The spy has to be connected before the export starts, or a quick report could be over before
    // anyone listens. The same order is kept wherever an export is started here.
    QSignalSpy exported(m_task, &BackgroundTask::documentPdfFileExported);
    m_task->exportDocumentToPdfFile(pdf, document, a4Layout());
    if (!exported.wait(60000))
        return QString();
    // Compares the path as well as the outcome, so a success reported for another file does not
    // count.
    if (exported.at(0) != QVariantList({pdf, true}))
        return QString();
    return pdf;
}

void TstPdfExportWork::documentWithHeadings()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    const QString pdf = exportDocument(QStringLiteral("# Garden\n\nSoil and light.\n\n## Beds\n\nRaised **beds** "
                                                      "drain well.\n\n## Paths\n\nGravel.\n\n# Tools\n\n- spade\n"
                                                      "- rake\n\n```\nsharpen(blade)\n```\n"),
                                       QStringLiteral("garden"));
    QVERIFY(!pdf.isEmpty());

    int exitCode = -1;
    const QByteArray check = PdfTestFiles::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &exitCode);
    QVERIFY2(exitCode == 0, check.constData());
    // The exit code and the message are both checked: qpdf's own sentence states that it found no
    // errors in the syntax or in the encoded streams.
    QVERIFY2(check.contains("No syntax or stream encoding errors found"), check.constData());
    QCOMPARE(PdfTestFiles::infoField(pdf, QStringLiteral("Creator")), creatorText());
    QCOMPARE(PdfTestFiles::infoField(pdf, QStringLiteral("Producer")), creatorText());
    // The title is the file's name with its ending, not the document's first heading, "Garden".
    QCOMPARE(PdfTestFiles::infoField(pdf, QStringLiteral("Title")), QStringLiteral("garden.pdf"));
    // A4 is 210 by 297 millimetres, or about 595 by 842 points. Comparing the beginning alone
    // leaves out the decimals that pdfinfo may print.
    QVERIFY2(PdfTestFiles::infoField(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("595")),
             qPrintable(PdfTestFiles::infoField(pdf, QStringLiteral("Page size"))));

    const QJsonArray outlines = outlinesOf(pdf);
    QCOMPARE(outlines.size(), 2);
    QCOMPARE(titleOf(outlines.at(0)), QStringLiteral("Garden"));
    QCOMPARE(titleOf(outlines.at(1)), QStringLiteral("Tools"));
    const QJsonArray children = kidsOf(outlines.at(0));
    QCOMPARE(children.size(), 2);
    QCOMPARE(titleOf(children.at(0)), QStringLiteral("Beds"));
    QCOMPARE(titleOf(children.at(1)), QStringLiteral("Paths"));
    QVERIFY(kidsOf(outlines.at(1)).isEmpty());
    // This entry of the PDF's catalog asks a reader to show the bookmarks when the file is opened.
    QVERIFY(PdfUtils::parseCatalogObject(PdfUtils::readFileToByteArray(pdf)).toByteArray().contains(
        "/PageMode /UseOutlines"));

    // Page 1 as a picture: text and footer are drawn on it.
    QVERIFY(inkOnFirstPage(pdf, QStringLiteral("pdfexport-page1.png")) > 500);

    const QString text = CopiedText::ofPage(pdf, 1);
    // "beds" is bold in the Markdown, so applyPdfStyle puts a tiny span before it. The sentence
    // read back in one piece shows that this span does not disturb the copied text.
    QVERIFY(text.contains(QStringLiteral("Raised beds drain well.")));
    QVERIFY(text.contains(QStringLiteral("sharpen(blade)")));
    QVERIFY(text.contains(QStringLiteral("Powered by")));
}

void TstPdfExportWork::headingsPointAtTheirPages()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    const QString pdf = exportDocument(QStringLiteral("# First\n\n") + paragraphs(QStringLiteral("Early"), 40)
                                           + QStringLiteral("# Second\n\n") + paragraphs(QStringLiteral("Late"), 40)
                                           + QStringLiteral("## Third\n\nEnd.\n"),
                                       QStringLiteral("long"));
    QVERIFY(!pdf.isEmpty());
    QVERIFY(PdfTestFiles::infoField(pdf, QStringLiteral("Pages")).toInt() >= 3);
    const QByteArray json = PdfTestFiles::runTool(
        QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), pdf});
    const QJsonArray outlines = outlinesOf(pdf);
    QCOMPARE(outlines.size(), 2);
    // Puts the entries in reading order: First, Second and then Third, which is a child of Second.
    // The loop can then demand that the pages never go back.
    QList<QJsonObject> items = {outlines.at(0).toObject(), outlines.at(1).toObject(),
                                kidsOf(outlines.at(1)).at(0).toObject()};
    int previousPage = 0;
    for (const QJsonObject &item : items) {
        const int page = item.value(QStringLiteral("destpageposfrom1")).toInt();
        QVERIFY2(page >= previousPage, json.constData());
        // The page a bookmark leads to is read back and has to contain the bookmark's title, which
        // ties the outline's numbers to what is really on the pages.
        QVERIFY2(CopiedText::ofPage(pdf, page).contains(item.value(QStringLiteral("title")).toString()), json.constData());
        previousPage = page;
    }
    QVERIFY(previousPage >= 2);
}

void TstPdfExportWork::emptyDocumentHasOnePage()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    const QString pdf = exportDocument(QString(), QStringLiteral("empty"));
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(PdfTestFiles::infoField(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    QVERIFY(outlinesOf(pdf).isEmpty());
}

void TstPdfExportWork::documentFailures_data()
{
    QTest::addColumn<QString>("where");
    // The first target needs a folder where a plain file stands, the second has a folder in the
    // place of the file, and the third is a device that takes bytes but does not become a file.
    // The first two are relative to the test's folder, the third is absolute.
    QTest::newRow("a file where the folder should be") << "file/doc.pdf";
    QTest::newRow("a folder where the file should be") << "folder.pdf";
    QTest::newRow("a device that keeps nothing") << "/dev/null";
}

void TstPdfExportWork::documentFailures()
{
    QFETCH(QString, where);
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("failures"));
    const QString document = QDir(folder).filePath(QStringLiteral("doc.md"));
    writeText(document, QStringLiteral("# Title\n\nText.\n"));
    writeText(QDir(folder).filePath(QStringLiteral("file")), QStringLiteral("in the way"));
    QVERIFY(QDir(folder).mkpath(QStringLiteral("folder.pdf")));
    // An absolute path is taken as it stands; anything else is put into the temporary folder that
    // holds the obstacles made above.
    const QString pdf = where.startsWith('/') ? where : QDir(folder).filePath(where);

    LogCapture log;
    QSignalSpy exported(m_task, &BackgroundTask::documentPdfFileExported);
    m_task->exportDocumentToPdfFile(pdf, document, a4Layout());
    QVERIFY(exported.wait(60000));
    // A failure is reported with the same signal as a success, carrying the path that was asked
    // for and false, so a caller does not have to wait for a timeout.
    QCOMPARE(exported.at(0), QVariantList({pdf, false}));
    QVERIFY(!QFileInfo(pdf).isFile());
    // The file that stood in the way still has its content: the export did not replace it to make
    // room for a folder.
    QCOMPARE(FileUtils::readFileToString(QDir(folder).filePath(QStringLiteral("file"))), QStringLiteral("in the way"));
    QVERIFY(!log.texts(QtWarningMsg).isEmpty() || !log.texts(QtCriticalMsg).isEmpty());
}

void TstPdfExportWork::tallPicturesStayOnOnePage_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("form");
    // PICTURE stands for the file's name and is filled in by the test for each size. The forms
    // cover a picture on its own, one in a list item and one in a table's cell, and with three
    // ways of exporting they give nine rows.
    const QStringList forms = {QStringLiteral("![p](PICTURE)"), QStringLiteral("- ![p](PICTURE)"),
                               QStringLiteral("| a |\n|---|\n| ![p](PICTURE) |")};
    const QStringList formNames = {QStringLiteral("paragraph"), QStringLiteral("list item"), QStringLiteral("table")};
    for (int how = 0; how < 3; ++how) {
        for (int form = 0; form < forms.size(); ++form)
            QTest::addRow("way %d, %s", how, qPrintable(formNames.at(form))) << how << forms.at(form);
    }
}

// Portrait pictures taller than a page's text, after 200 words: each is
// drawn on one page only, its sides in their own proportion.
void TstPdfExportWork::tallPicturesStayOnOnePage()
{
    if (!haveTools() || QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("qpdf and poppler-utils are not installed");
    QFETCH(int, how);
    QFETCH(QString, form);
    // The last size is 7.5 times as tall as it is wide, so fitting it to the text's width alone
    // would leave it several pages long; its height has to be limited too.
    const QList<QSize> sizes = {QSize(600, 900), QSize(600, 1600), QSize(800, 6000)};
    QString markdown = QStringLiteral("# Pictures\n\n");
    for (int word = 0; word < 200; ++word)
        markdown += QStringLiteral("word ");
    markdown += QStringLiteral("\n\n");
    for (const QSize &size : sizes) {
        // replace() changes the string it is called on, so each size works on a copy and the form
        // keeps its placeholder for the next one.
        markdown += QString(form).replace(QStringLiteral("PICTURE"),
                                          QStringLiteral("p%1x%2.png").arg(size.width()).arg(size.height()))
                    + QStringLiteral("\n\nAfter %1.\n\n").arg(size.height());
    }
    const QString pdf = exportEachWay(how, QStringLiteral("Tall"), markdown, [&sizes](const QString &project) {
        for (const QSize &size : sizes) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            QVERIFY(picture.save(QDir(project).filePath(
                QStringLiteral("p%1x%2.png").arg(size.width()).arg(size.height()))));
        }
    });
    QVERIFY(!pdf.isEmpty());
    pagePictures(pdf, QStringLiteral("pdfexport-tall-%1-").arg(how));
    const QStringList listed = QString::fromUtf8(PdfTestFiles::runTool(QStringLiteral("pdfimages"),
                                                                       {QStringLiteral("-list"), pdf}))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per picture drawn on a page (after two heading lines): page,
    // width and height are its first, fourth and fifth columns, the pixels
    // per inch across and down its thirteenth and fourteenth.
    for (const QSize &size : sizes) {
        QStringList pages;
        for (const QString &line : listed.mid(2)) {
            const QStringList columns = line.simplified().split(QLatin1Char(' '));
            // The picture's own pixel size tells which one a line is about, so other pictures on
            // the page, such as the footer's, are passed over. The length is checked first because
            // the columns read below reach up to the fourteenth.
            if (columns.size() < 14 || columns.at(3) != QString::number(size.width())
                || columns.at(4) != QString::number(size.height()))
                continue;
            pages.append(columns.at(0));
            const double across = columns.at(12).toDouble();
            const double down = columns.at(13).toDouble();
            // Equal pixels per inch in both directions mean that the sides kept their proportion.
            // A picture of 600 by 900 pixels drawn 6 inches wide and 9 high has 100 both ways;
            // drawn 6 by 6 it would have 100 and 150. Two per cent are allowed for rounding.
            QVERIFY2(across > 0 && qAbs(across - down) <= 0.02 * across, qPrintable(line));
        }
        QVERIFY2(pages.size() == 1, qPrintable(QStringLiteral("%1x%2 drawn on pages %3")
                                                   .arg(size.width())
                                                   .arg(size.height())
                                                   .arg(pages.join(QLatin1Char(',')))));
    }
}

void TstPdfExportWork::picturesOnlyFromTheDocumentsOwnFolders_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("pictures");
    // The number is how many of the test's pictures the PDF may hold. The rows after this one name
    // the same outside file in different ways, and each of them has to end with none.
    QTest::newRow("beside the document") << "![in](pictures/inside.png)" << 1;
    QTest::newRow("outside, by absolute path") << "![out](OUTSIDE)" << 0;
    QTest::newRow("outside, by file address") << "![out](file://OUTSIDE)" << 0;
    QTest::newRow("outside, in raw HTML") << "<img src=\"OUTSIDE\">" << 0;
    QTest::newRow("outside, as a table background") << "<table><tr><td background=\"OUTSIDE\">x</td></tr></table>"
                                                     << 0;
    QTest::newRow("outside, up from the document") << "![out](../private/secret.png)" << 0;
}

void TstPdfExportWork::picturesOnlyFromTheDocumentsOwnFolders()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    QFETCH(QString, reference);
    QFETCH(int, pictures);
    // A document outside every project may show the pictures of its own
    // folder, as in the preview; a picture of the reader's elsewhere is left out.
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("pictures"));
    const QString folder = QDir(root).filePath(QStringLiteral("document"));
    const QString outside = QDir(root).filePath(QStringLiteral("private/secret.png"));
    // The inside and the outside picture are saved from one image of 40 by 30 pixels, so the count
    // at the end finds whichever of them got into the file.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(QDir().mkpath(QDir(folder).filePath(QStringLiteral("pictures"))));
    QVERIFY(QDir().mkpath(QFileInfo(outside).path()));
    QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("pictures/inside.png"))));
    QVERIFY(picture.save(outside));
    const QString document = QDir(folder).filePath(QStringLiteral("pictures.md"));
    writeText(document, QStringLiteral("# Pictures\n\n") + QString(reference).replace(QStringLiteral("OUTSIDE"), outside)
                            + QStringLiteral("\n\nText.\n"));
    const QString pdf = QDir(folder).filePath(QStringLiteral("out/pictures.pdf"));
    QSignalSpy exported(m_task, &BackgroundTask::documentPdfFileExported);
    m_task->exportDocumentToPdfFile(pdf, document, a4Layout());
    QVERIFY(exported.wait(60000));
    QCOMPARE(exported.at(0), QVariantList({pdf, true}));
    const QStringList listed = QString::fromUtf8(PdfTestFiles::runTool(QStringLiteral("pdfimages"),
                                                                       {QStringLiteral("-list"), pdf}))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per picture (after two heading lines): width and height are
    // its fourth and fifth columns.
    int found = 0;
    for (const QString &line : listed.mid(2)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        // Adds 1 for a line of the right size, as true counts as 1. Looking at the size keeps the
        // footer's own picture out of the count.
        found += columns.size() > 4 && columns.at(3) == QLatin1String("40") && columns.at(4) == QLatin1String("30");
    }
    QCOMPARE(found, pictures);
}

void TstPdfExportWork::reExportOnFailingDiskKeepsOldPdf_data()
{
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::addColumn<int>("paragraphCount");
    QTest::addColumn<int>("room");
    // Two kinds of failing disk, a short and a long document and two amounts of room give eight
    // rows.
    for (FailingDisk::Kind kind : {FailingDisk::FullFileSystem, FailingDisk::SizeLimit}) {
        const char *how = kind == FailingDisk::FullFileSystem ? "full disk" : "size limit";
        QTest::addRow("%s, short document", how) << kind << 2 << 0;
        QTest::addRow("%s, long document", how) << kind << 120 << 0;
        // Room for the first 16 KB of the new file (what the save file holds
        // back before it writes), not for its last bytes.
        QTest::addRow("%s, short document, 16 KB of room", how) << kind << 2 << 16384;
        QTest::addRow("%s, long document, 16 KB of room", how) << kind << 120 << 16384;
    }
}

// Exporting again over an earlier PDF on a disk that refuses the new bytes
// reports the failure and leaves the earlier PDF as it was.
void TstPdfExportWork::reExportOnFailingDiskKeepsOldPdf()
{
    QFETCH(FailingDisk::Kind, kind);
    QFETCH(int, paragraphCount);
    QFETCH(int, room);
    // The disk is made with the room it will leave later, but it does not refuse anything until
    // arm() is called. Where it cannot be set up on this machine, its error text becomes the
    // reason for skipping.
    FailingDisk disk(kind, room);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString document =
        QDir(TestEnvironment::makeTempDir(QStringLiteral("reexport"))).filePath(QStringLiteral("doc.md"));
    writeText(document, QStringLiteral("# First\n\n") + paragraphs(QStringLiteral("First"), paragraphCount));
    const QString pdf = disk.filePath(QStringLiteral("doc.pdf"));
    QSignalSpy exported(m_task, &BackgroundTask::documentPdfFileExported);
    m_task->exportDocumentToPdfFile(pdf, document, a4Layout());
    QVERIFY(exported.wait(60000));
    QCOMPARE(exported.at(0), QVariantList({pdf, true}));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();
    // The earlier file has to be larger than the room that is left. Only then can the second
    // export, of a document of the same shape, be expected to run out of space.
    QVERIFY(earlier.size() > room);

    writeText(document, QStringLiteral("# Second\n\n") + paragraphs(QStringLiteral("Second"), paragraphCount));
    // The order matters: the first export needs a working disk to leave an earlier PDF behind, and
    // the second one needs the failing disk. The same spy catches both reports, so the second is
    // at index 1.
    QVERIFY(disk.arm());
    m_task->exportDocumentToPdfFile(pdf, document, a4Layout());
    QVERIFY(exported.wait(60000));
    QCOMPARE(exported.at(1), QVariantList({pdf, false}));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    // The old file is the only entry on the disk, so the failed export left no half-written
    // temporary file beside it.
    QCOMPARE(disk.entries(), QStringList({"doc.pdf"}));
}

void TstPdfExportWork::projectToSinglePdf()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    WorkerTest::clearAppDb();
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("Garden Journal"));
    writeText(QDir(project).filePath(QStringLiteral("a-spring.md")), QStringLiteral("# Spring\n\nSeeds.\n"));
    writeText(QDir(project).filePath(QStringLiteral("b-summer.md")), QStringLiteral("# Summer\n\nWater.\n"));
    writeText(QDir(project).filePath(QStringLiteral("notes/c-autumn.md")), QStringLiteral("# Autumn\n\nLeaves.\n"));
    writeText(QDir(project).filePath(QStringLiteral("picture.png")), QStringLiteral("not a document"));
    WorkerTest::storeProject(project, true, true, QDateTime::currentDateTime());
    // Neither "new" nor "out" exists, so the export has to make two levels of folders.
    const QString out = QDir(TestEnvironment::makeTempDir(QStringLiteral("pdf"))).filePath(QStringLiteral("new/out"));

    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);
    QSignalSpy exported(m_task, &BackgroundTask::projectPdfFilesExported);
    m_task->exportProjectToPdfFiles(out, true, project, false);
    QVERIFY(exported.wait(60000));
    const QString single = QDir(out).filePath(QFileInfo(project).fileName() + QStringLiteral(".pdf"));
    // The report gives the folder, whether the files were merged, the merged file's path, whether
    // to open it afterwards, and last the success. The other tests read the path at index 2 and
    // the success at index 4.
    QCOMPARE(exported.at(0), QVariantList({out, true, single, false, true}));

    QStringList lines;
    for (const QVariantList &call : qAsConst(progress)) {
        QCOMPARE(call.at(2).toBool(), false);
        lines << QStringLiteral("%1 %2").arg(call.at(0).toString()).arg(call.at(1).toInt());
    }
    // The percentages are whole numbers with the rest cut off: one of three is 33 and two of three
    // are 66. The picture in the folder is not counted as a document, which is why the total is 3.
    // The step for saving appears when the documents are merged and not in the export of single
    // files.
    QCOMPARE(lines, QStringList({QStringLiteral("Processing project documents...[1/3] 33"),
                                 QStringLiteral("Processing project documents...[2/3] 66"),
                                 QStringLiteral("Processing project documents...[3/3] 100"),
                                 QStringLiteral("Saving PDF to disk...[3/3] 100"),
                                 QStringLiteral("Processing project documents...[3/3] 100")}));

    int exitCode = -1;
    PdfTestFiles::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), single}, &exitCode);
    QCOMPARE(exitCode, 0);
    QCOMPARE(PdfTestFiles::infoField(single, QStringLiteral("Producer")), creatorText());
    QVERIFY(inkOnFirstPage(single, QStringLiteral("pdfexport-project-page1.png")) > 300);
    QStringList titles;
    for (const QJsonValue &item : outlinesOf(single))
        titles << titleOf(item);
    // The number of bookmarks and two of the titles are checked, not the order, in which the
    // project lists its folders and files.
    QCOMPARE(titles.size(), 3);
    QVERIFY(titles.contains(QStringLiteral("Spring")));
    QVERIFY(titles.contains(QStringLiteral("Autumn")));
    // Nothing else was written into the folder.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList({QFileInfo(single).fileName()}));

    // The choices are remembered in the project's row.
    const Project row = WorkerTest::appDb()->projectDao.findByFullPath(project);
    QCOMPARE(row.pdfOutputPath(), out);
    QCOMPARE(row.mergeToSinglePdf(), true);
    QCOMPARE(row.openAfterExportPdf(), false);
}

void TstPdfExportWork::projectToOnePdfPerDocument()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    WorkerTest::clearAppDb();
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("journal"));
    writeText(QDir(project).filePath(QStringLiteral("Spring Notes.md")), QStringLiteral("# Spring\n\nSeeds.\n"));
    writeText(QDir(project).filePath(QStringLiteral("trips/Lake.md")), QStringLiteral("# Lake\n\nCold.\n"));
    const QString out = TestEnvironment::makeTempDir(QStringLiteral("pdfs"));

    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);
    QSignalSpy exported(m_task, &BackgroundTask::projectPdfFilesExported);
    m_task->exportProjectToPdfFiles(out, false, project, true);
    QVERIFY(exported.wait(60000));
    // With one file per document there is no merged file to name, so the third value is empty. The
    // fourth passes on the wish to open the result that the call above was given.
    QCOMPARE(exported.at(0), QVariantList({out, false, QString(), true, true}));

    QStringList lines;
    for (const QVariantList &call : qAsConst(progress))
        lines << QStringLiteral("%1 %2").arg(call.at(0).toString()).arg(call.at(1).toInt());
    QCOMPARE(lines, QStringList({QStringLiteral("Processing project documents...[1/2] 50"),
                                 QStringLiteral("Processing project documents...[2/2] 100"),
                                 QStringLiteral("Processing project documents...[2/2] 100")}));

    // Every file lies directly in the chosen folder, the document's folders
    // folded into its name.
    QStringList files;
    // Walks through subfolders as well. A PDF written to "trips/lake.pdf" would then appear under
    // that name and not match the list.
    QDirIterator walk(out, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << QDir(out).relativeFilePath(walk.next());
    files.sort();
    // Names are in small letters, a space becomes a hyphen, and so does the slash between a folder
    // and its document: "trips/Lake.md" gives "trips-lake.pdf".
    QCOMPARE(files, QStringList({QStringLiteral("spring-notes.pdf"), QStringLiteral("trips-lake.pdf")}));
    for (const QString &name : files) {
        const QString path = QDir(out).filePath(name);
        QVERIFY2(PdfUtils::isEditable(PdfUtils::readFileToByteArray(path)), qPrintable(name));
        QCOMPARE(PdfTestFiles::infoField(path, QStringLiteral("Creator")), creatorText());
        QCOMPARE(PdfTestFiles::infoField(path, QStringLiteral("Title")), QFileInfo(name).fileName());
    }
    QCOMPARE(titleOf(outlinesOf(QDir(out).filePath(QStringLiteral("trips-lake.pdf"))).at(0)), QStringLiteral("Lake"));
}

void TstPdfExportWork::websiteAfterPdfFilesInTheDefaultFolder_data()
{
    QTest::addColumn<bool>("singlePdf");
    QTest::addColumn<QString>("ownFile"); // a file of the writer's put beside them, or none
    QTest::newRow("one PDF per document") << false << QString();
    QTest::newRow("one PDF for the project") << true << QString();
    QTest::newRow("beside a PDF of the writer's own") << false << QStringLiteral("paper.pdf");
}

// Both exports write into "__output__" by default: the PDF files one wrote
// count as an export's, and the website may go there after them; a file no
// export wrote is named in the refusal.
void TstPdfExportWork::websiteAfterPdfFilesInTheDefaultFolder()
{
    QFETCH(bool, singlePdf);
    QFETCH(QString, ownFile);
    WorkerTest::clearAppDb();
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("journal"));
    writeText(QDir(project).filePath(QStringLiteral("Spring Notes.md")), QStringLiteral("# Spring\n\nSeeds.\n"));
    writeText(QDir(project).filePath(QStringLiteral("trips/Lake.md")), QStringLiteral("# Lake\n\nCold.\n"));
    const QString out = QDir(project).filePath(QStringLiteral("__output__"));

    QSignalSpy exported(m_task, &BackgroundTask::projectPdfFilesExported);
    m_task->exportProjectToPdfFiles(out, singlePdf, project, false);
    QVERIFY(exported.wait(60000));
    QVERIFY(exported.at(0).at(4).toBool());
    QVERIFY(!QDir(out).isEmpty(QDir::Files));
    // The writer's file is added after the export, so it is one that the export did not record as
    // its own.
    if (!ownFile.isEmpty())
        writeText(QDir(out).filePath(ownFile), QStringLiteral("not an export's"));

    // An empty reason means that the website may be written there. The folder lies inside the
    // project, which is why it matters whose files it holds.
    const QString reason = ProjectSiteGenerator::unsafeOutputReason(project, out);
    if (!ownFile.isEmpty()) {
        QCOMPARE(reason, QStringLiteral("the output directory holds files of the project that no export wrote, "
                                        "such as \"%1\"")
                             .arg(ownFile));
        // Where the folder was refused there is no website to make, so the test ends here.
        return;
    }
    QCOMPARE(reason, QString());
    ProjectSiteGenerator generator(project, out, QString());
    QVERIFY(generator.generate());
    QVERIFY(QFileInfo::exists(QDir(out).filePath(QStringLiteral("spring-notes.html"))));
    QVERIFY(QFileInfo::exists(QDir(out).filePath(QStringLiteral("trips/lake.html"))));
}

// The meaning of the numbers is fixed by exportEachWay: 0 exports the document by itself, 1 merges
// the project, and 2 writes a file for each document.
void TstPdfExportWork::footnotesArePrinted_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("one document") << 0;
    QTest::newRow("project merged into one file") << 1;
    QTest::newRow("project, one file per document") << 2;
}

void TstPdfExportWork::footnotesArePrinted()
{
    QFETCH(int, how);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    const QString pdf = exportEachWay(how, QStringLiteral("Letter"),
                                      QStringLiteral("# Letter\n\nThe river rose[^flood] in spring.\n\n"
                                                     "[^flood]: Higher than any year since the mill was built.\n"));
    QVERIFY(!pdf.isEmpty());
    // Turns line breaks and runs of spaces into single spaces, so a sentence is found even where
    // the page wraps it.
    const QString text = CopiedText::ofPage(pdf, 1).simplified();
    QVERIFY2(text.contains(QStringLiteral("The river rose")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Higher than any year since the mill was built.")), qPrintable(text));
    QVERIFY(inkOnFirstPage(pdf, QStringLiteral("pdfexport-footnote-%1.png").arg(how)) > 300);
}

// A list item's text starts right after its bullet or number, and a long
// item wraps in the page's whole width: in a bulleted list, a numbered list
// and an item that begins with a heading, exported each way.
void TstPdfExportWork::numberedListsReadAsWritten_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("the document") << 0;
    QTest::newRow("the project in one file") << 1;
    QTest::newRow("one file per document") << 2;
}

// A list numbered from 7, one inside it from 1 and one from 3: the PDF reads
// the numbers as they are written, as the preview shows them.
void TstPdfExportWork::numberedListsReadAsWritten()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    QFETCH(int, how);
    // The inner lists begin at 1 and at 3, and the outer one goes on counting around them. Numbers
    // worked out by simply counting the items would give 1 and 2 for the last inner list.
    const QString markdown = QStringLiteral("# Numbers\n\n7. Seven\n8. Eight\n   1. Inner\n   2. Second\n"
                                            "9. Nine\n   3. Third\n   4. Fourth\n\nText.\n");
    const QString pdf = exportEachWay(how, QStringLiteral("Numbers"), markdown);
    QVERIFY(!pdf.isEmpty());
    pagePictures(pdf, QStringLiteral("pdfexport-numbers-%1-").arg(how));
    const QString text = CopiedText::ofPage(pdf, 1);
    QStringList numbers;
    // Takes a number only together with one of the known words right after it, so other figures on
    // the page are ignored. The matches come in the order of the text, so the comparison below
    // checks the sequence as well.
    const QRegularExpression item(QStringLiteral("(\\d+)\\.\\s+(Seven|Eight|Inner|Second|Nine|Third|Fourth)\\b"));
    for (QRegularExpressionMatchIterator it = item.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        numbers.append(match.captured(1) + QLatin1Char(' ') + match.captured(2));
    }
    QCOMPARE(numbers, QStringList({QStringLiteral("7 Seven"), QStringLiteral("8 Eight"), QStringLiteral("1 Inner"),
                                   QStringLiteral("2 Second"), QStringLiteral("9 Nine"), QStringLiteral("3 Third"),
                                   QStringLiteral("4 Fourth")}));
}

void TstPdfExportWork::bulletsStandBesideTheirText_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("lead");
    for (int how = 0; how < 3; ++how) {
        // Paragraphs of several lengths before the items move them over the
        // foot of the first page.
        for (int lead = 0; lead < 4; ++lead)
            QTest::addRow("way %d, lead %d", how, lead) << how << lead;
    }
}

// Each bullet stands on its item's first line and page: items of one line
// over a page's foot, an item holding a picture wider than the page, and
// items nested four deep.
void TstPdfExportWork::bulletsStandBesideTheirText()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    QFETCH(int, how);
    QFETCH(int, lead);
    QString markdown = QStringLiteral("# Bullets\n\n");
    // A higher lead gives more and longer paragraphs: at 0 there are 8 of 30 words, at 3 there are
    // 11 of 51.
    for (int paragraph = 0; paragraph < 8 + lead; ++paragraph) {
        for (int word = 0; word < 30 + 7 * lead; ++word)
            markdown += QStringLiteral("lead ");
        markdown += QStringLiteral("\n\n");
    }
    QStringList items;
    for (int item = 0; item < 30; ++item) {
        items << QStringLiteral("Item%1").arg(item);
        markdown += QStringLiteral("- Item%1 one line\n").arg(item);
    }
    markdown += QStringLiteral("\n- Pictured holds a wide picture ![wide](wide.png) in its text\n\n");
    items << QStringLiteral("Pictured");
    for (int level = 0; level < 4; ++level) {
        items << QStringLiteral("Nested%1").arg(level);
        // Two spaces for each level nest an item inside the one above it. Both places marked %1
        // get the level's number.
        markdown += QString(2 * level, QLatin1Char(' ')) + QStringLiteral("- Nested%1 at level %1\n").arg(level);
    }
    markdown += QStringLiteral("\nClosing text.\n");
    const QString pdf = exportEachWay(how, QStringLiteral("Bullets"), markdown, [](const QString &project) {
        QImage picture(2400, 200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(QDir(project).filePath(QStringLiteral("wide.png"))));
    });
    QVERIFY(!pdf.isEmpty());
    pagePictures(pdf, QStringLiteral("pdfexport-bullets-%1-%2-").arg(how).arg(lead));
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf);
    qreal reference = 0;
    for (const QString &first : qAsConst(items)) {
        int at = -1;
        for (int i = 0; i < words.size() && at < 0; ++i)
            at = words.at(i).text == first ? i : -1;
        QVERIFY2(at >= 0, qPrintable(first));
        const PdfTestFiles::Word &text = words.at(at);
        // Its bullet: the nearest one left of the word, on any page.
        const PdfTestFiles::Word *bullet = nullptr;
        qreal distance = 0;
        for (const PdfTestFiles::Word &word : words) {
            if (word.text != QStringLiteral("\u2022") || word.box.right() > text.box.left())
                continue;
            // A step to another page weighs 10000, far more than any height on a page, so a bullet
            // on the word's own page wins over one on a neighbouring page. A bullet 20 points away
            // on the same page has the distance 20, one at the same height on the next page 10000.
            const qreal d = qAbs((word.page - text.page) * 10000 + word.box.center().y() - text.box.center().y());
            if (!bullet || d < distance) {
                bullet = &word;
                distance = d;
            }
        }
        QVERIFY2(bullet, qPrintable(first + QStringLiteral(" has no bullet")));
        // The bullet is larger than the text and sits a little lower: each
        // one stands as the first plain item's does, within a few points.
        const qreal offset = bullet->box.center().y() - text.box.center().y();
        // The first plain item sets the measure for all others, so it has to stay at the head of
        // the list. Its own check then passes as far as the height goes, and just its page is
        // tested.
        if (first == items.first())
            reference = offset;
        QVERIFY2(bullet->page == text.page && qAbs(offset - reference) <= 3.5,
                 qPrintable(QStringLiteral("%1 on page %2 at y = %3, its bullet on page %4 at y = %5 (the first "
                                           "item's %6 from its text)")
                                .arg(first)
                                .arg(text.page)
                                .arg(text.box.center().y())
                                .arg(bullet->page)
                                .arg(bullet->box.center().y())
                                .arg(reference)));
    }
}

void TstPdfExportWork::rightToLeftBulletsStandWhereTheTextStarts_data()
{
    footnotesArePrinted_data();
}

// A list in a right-to-left block: each bullet on the right of its item,
// beside where the text starts, not at the far left.
void TstPdfExportWork::rightToLeftBulletsStandWhereTheTextStarts()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    QFETCH(int, how);
    // The blank lines inside the `div` let Markdown read the lines between as a list instead of
    // raw HTML. The third item is a task, whose mark is an empty box in place of a bullet.
    const QString markdown = QString::fromUtf8("# Lists\n\n<div dir=\"rtl\">\n\n- عنصر أول\n- عنصر ثان أطول قليلا\n"
                                               "- [ ] مهمة\n\n</div>\n\nAfter.\n");
    const QString pdf = exportEachWay(how, QStringLiteral("Rtl"), markdown);
    QVERIFY(!pdf.isEmpty());
    pagePictures(pdf, QStringLiteral("pdfexport-rtl-%1-").arg(how));
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf);
    int marks = 0;
    for (const PdfTestFiles::Word &mark : words) {
        if (mark.text != QStringLiteral("\u2022") && mark.text != QStringLiteral("\u2610"))
            continue;
        ++marks;
        qreal textRight = -1;
        qreal textLeft = 1e9;
        for (const PdfTestFiles::Word &word : words) {
            // Words belong to the mark's line when their middles are within 8 points of its own,
            // which allows for marks and letters of different heights. The mark itself is left out
            // by its address.
            if (&word == &mark || word.page != mark.page || qAbs(word.box.center().y() - mark.box.center().y()) > 8)
                continue;
            textRight = qMax(textRight, word.box.right());
            textLeft = qMin(textLeft, word.box.left());
        }
        QVERIFY2(textRight >= 0, "a mark without text on its line");
        // The mark has to begin where the line's text ends on the right, with 1 point of overlap
        // allowed, and at most 24 points further. A mark at the far left would fail the first half
        // of the condition.
        QVERIFY2(mark.box.left() >= textRight - 1 && mark.box.left() - textRight <= 24,
                 qPrintable(QStringLiteral("the mark at x = %1, its line's text from %2 to %3")
                                .arg(mark.box.left())
                                .arg(textLeft)
                                .arg(textRight)));
    }
    // Two bullets and one box. Without this count a page on which no mark was recognised would
    // pass, since the loop would have nothing to check.
    QCOMPARE(marks, 3);
}

void TstPdfExportWork::listItemsStartAtTheirMarks_data()
{
    footnotesArePrinted_data();
}

void TstPdfExportWork::listItemsStartAtTheirMarks()
{
    QFETCH(int, how);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    QString longItem;
    for (int i = 0; i < 40; ++i)
        longItem += QStringLiteral(" long%1").arg(i);
    const QString pdf = exportEachWay(how, QStringLiteral("Soup"),
                                      QStringLiteral("# Soup\n\n## Ingredients\n\n- Abacus ripe tomatoes\n"
                                                     "- Basil leaves,%1\n\n1. Cedar numbered step\n"
                                                     "2. Damson numbered step\n\n- ## Elder heading\n\n"
                                                     "  Fig text under it\n")
                                          .arg(longItem));
    QVERIFY(!pdf.isEmpty());
    QSizeF pageSize;
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf, &pageSize);
    const QList<QImage> pages = pagePictures(pdf, QStringLiteral("pdfexport-lists-%1-").arg(how));
    QVERIFY(!pages.isEmpty());
    const QImage &page = pages.first();
    // Looks at page 1 alone and gives an empty rectangle for a word that is not there; the loop
    // below checks for that before it uses the box.
    const auto wordBox = [&](const QString &text) {
        for (const PdfTestFiles::Word &word : words) {
            if (word.text == text && word.page == 1)
                return word.box;
        }
        return QRectF();
    };
    qreal longRight = 0;
    for (const PdfTestFiles::Word &word : words) {
        if (word.text.startsWith(QLatin1String("long")))
            longRight = qMax(longRight, word.box.right());
    }
    // The long item fills lines the page's width across.
    QVERIFY2(longRight > 0.75 * pageSize.width(), qPrintable(QString::number(longRight)));
    for (const QString &first : {QStringLiteral("Abacus"), QStringLiteral("Basil"), QStringLiteral("Cedar"),
                                 QStringLiteral("Damson"), QStringLiteral("Elder")}) {
        const QRectF box = wordBox(first);
        QVERIFY2(!box.isNull(), qPrintable(first));
        // The item's mark: the nearest ink left of the word on its line.
        int markRight = -1;
        // Goes left from 2 pixels before the word, one column at a time over the height of the
        // line, and stops at the first dark pixel, which is the right edge of the mark. Starting a
        // little off the word keeps its own first letter out of the search.
        for (int x = int(box.left()) - 2; x >= 0 && markRight < 0; --x) {
            for (int y = int(box.top()) - 2; y <= int(box.bottom()) + 2 && markRight < 0; ++y) {
                if (isDark(page, x, y))
                    markRight = x;
            }
        }
        QVERIFY2(markRight >= 0 && box.left() - markRight <= 24,
                 qPrintable(QStringLiteral("%1 at x = %2, its mark ends at %3").arg(first).arg(box.left()).arg(markRight)));
        // The first check ties the mark to the word; this one ties both to the left side of the
        // page, so that a mark and text that moved right together are noticed.
        QVERIFY2(box.left() < 0.25 * pageSize.width(), qPrintable(QStringLiteral("%1 at x = %2").arg(first).arg(box.left())));
    }
    // The item's text under its heading starts where the heading does.
    QVERIFY2(qAbs(wordBox(QStringLiteral("Fig")).left() - wordBox(QStringLiteral("Elder")).left()) < 4,
             qPrintable(QStringLiteral("%1 against %2")
                            .arg(wordBox(QStringLiteral("Fig")).left())
                            .arg(wordBox(QStringLiteral("Elder")).left())));
}

void TstPdfExportWork::onePdfPerDocumentNames_data()
{
    // The project's documents in the project's order (folders before the
    // files beside them), and the PDF file each one gets.
    QTest::addColumn<QStringList>("documents");
    QTest::addColumn<QStringList>("pdfs");
    QTest::newRow("folders folded into the name")
        << QStringList({"Trips/2024/Sea Side.md", "Trips/Lake.md"})
        << QStringList({"trips-2024-sea-side.pdf", "trips-lake.pdf"});
    // Two different documents can come to the same file name. The first in the project's order
    // keeps the plain name, and the next one gets "-1" added.
    QTest::newRow("a folder and a name with a hyphen")
        << QStringList({"a/b.md", "a-b.md"}) << QStringList({"a-b.pdf", "a-b-1.pdf"});
    QTest::newRow("three documents of one name")
        << QStringList({"p/q/r.md", "p/q-r.md", "p-q-r.md"})
        << QStringList({"p-q-r.pdf", "p-q-r-1.pdf", "p-q-r-2.pdf"});
    // "m/n/1.md" becomes "m-n-1.pdf" by its folders alone, and "m/n.md" becomes "m-n.pdf". The
    // last document would be "m-n.pdf" too; that is taken, and so is "m-n-1.pdf", so the number
    // goes on to 2. A count that did not look at the names already given would overwrite the first
    // file.
    QTest::newRow("a numbered name taken by an earlier document")
        << QStringList({"m/n/1.md", "m/n.md", "m-n.md"}) << QStringList({"m-n-1.pdf", "m-n.pdf", "m-n-2.pdf"});
}

void TstPdfExportWork::onePdfPerDocumentNames()
{
    QFETCH(QStringList, documents);
    QFETCH(QStringList, pdfs);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("names"));
    for (const QString &document : documents)
        writeText(QDir(project).filePath(document), QStringLiteral("# Title\n\nfrom %1\n").arg(document));
    const QString out = TestEnvironment::makeTempDir(QStringLiteral("names-pdf"));
    // A file of an earlier export is replaced, not kept beside a new name.
    writeText(QDir(out).filePath(pdfs.first()), QStringLiteral("old export"));

    QSignalSpy exported(m_task, &BackgroundTask::projectPdfFilesExported);
    m_task->exportProjectToPdfFiles(out, false, project, false);
    QVERIFY(exported.wait(60000));
    QCOMPARE(exported.at(0).at(4).toBool(), true);

    QStringList expected = pdfs;
    expected.sort();
    // Compares the whole content of the folder, so a leftover or an additional file fails as much
    // as a missing one.
    QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), expected);
    for (int i = 0; i < documents.size(); ++i) {
        const QString pdf = QDir(out).filePath(pdfs.at(i));
        // Each document names its own path in its text, which shows that the right document went
        // into each file and not just that the names are right.
        QVERIFY2(CopiedText::ofPage(pdf, 1).contains(QStringLiteral("from ") + documents.at(i)), qPrintable(pdfs.at(i)));
        QCOMPARE(PdfTestFiles::infoField(pdf, QStringLiteral("Title")), pdfs.at(i));
    }
}

void TstPdfExportWork::projectPagesFlowOn()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    WorkerTest::clearAppDb();
    // Three documents of well over a third of a page each, in whatever order
    // the project lists them: the first two and the third's headings share
    // page 1, the third's end goes on page 2.
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("Flow"));
    writeText(QDir(project).filePath(QStringLiteral("a.md")),
              QStringLiteral("# Alpha Heading\n\n") + paragraphs(QStringLiteral("Alpha"), 5));
    writeText(QDir(project).filePath(QStringLiteral("b.md")),
              QStringLiteral("# Beta Heading\n\n## Beta Detail\n\n") + paragraphs(QStringLiteral("Detail"), 5));
    writeText(QDir(project).filePath(QStringLiteral("c.md")),
              QStringLiteral("# Gamma Heading\n\n") + paragraphs(QStringLiteral("Gamma"), 5));
    writeText(QDir(project).filePath(QStringLiteral("picture.png")), QStringLiteral("not a document"));
    const QString out = TestEnvironment::makeTempDir(QStringLiteral("flow-pdf"));

    const QString pdf = exportSinglePdf(project, out);
    QVERIFY(!pdf.isEmpty());

    // One tree over all documents; every entry on the page that shows its
    // title, lower on the page than the entry before it.
    const QJsonArray outlines = outlinesOf(pdf);
    QCOMPARE(outlines.size(), 3);
    QList<QJsonObject> items;
    for (const QJsonValue &top : outlines) {
        items << top.toObject();
        for (const QJsonValue &kid : kidsOf(top))
            items << kid.toObject();
    }
    // Three documents have one top heading each, and the second has another below it, which makes
    // four entries when parents and children are put in one list.
    QCOMPARE(items.size(), 4);
    QStringList titles;
    double previousY = 1e9;
    for (const QJsonObject &item : qAsConst(items)) {
        titles << item.value(QStringLiteral("title")).toString();
        QCOMPARE(item.value(QStringLiteral("destpageposfrom1")).toInt(), 1);
        // A destination in a PDF lists the page, the kind, the left place and then the top, so
        // index 3 is the height. It counts up from the page's bottom, hence a later heading has to
        // have a smaller number than the one before it.
        const double y = item.value(QStringLiteral("dest")).toArray().at(3).toDouble();
        QVERIFY2(y < previousY, qPrintable(titles.join(',')));
        previousY = y;
    }
    for (const QString &title : qAsConst(titles))
        QVERIFY2(CopiedText::ofPage(pdf, 1).contains(title), qPrintable(title));
    QCOMPARE(titles.at(titles.indexOf(QStringLiteral("Beta Heading")) + 1), QStringLiteral("Beta Detail"));

    // The last document runs on to page 2, which has its footer too.
    QCOMPARE(PdfTestFiles::infoField(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
    // Which document comes last depends on the project's order, so its first word is taken from
    // the last bookmark. "Gamma Heading" gives "Gamma" and the line "Gamma paragraph 4"; the
    // document on Beta is the exception, because its paragraphs begin with "Detail".
    const QString lastWord = titleOf(outlines.at(2)).section(' ', 0, 0);
    const QString lastLine = (lastWord == QLatin1String("Beta") ? QStringLiteral("Detail") : lastWord)
                             + QStringLiteral(" paragraph 4");
    QVERIFY2(CopiedText::ofPage(pdf, 2).contains(lastLine), qPrintable(CopiedText::ofPage(pdf, 2)));
    QVERIFY(CopiedText::ofPage(pdf, 1).contains(QStringLiteral("Powered by")));
    QVERIFY(CopiedText::ofPage(pdf, 2).contains(QStringLiteral("Powered by")));
    QVERIFY(inkOnFirstPage(pdf, QStringLiteral("pdfexport-flow-page1.png")) > 1000);
}

void TstPdfExportWork::projectWithoutDocuments()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("Pictures only"));
    writeText(QDir(project).filePath(QStringLiteral("picture.png")), QStringLiteral("not a document"));
    const QString out = TestEnvironment::makeTempDir(QStringLiteral("empty-pdf"));

    // A project without Markdown still reports success and gives one page that holds the footer
    // and no bookmarks, in line with what an empty document gives.
    const QString pdf = exportSinglePdf(project, out);
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(PdfTestFiles::infoField(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    QVERIFY(CopiedText::ofPage(pdf, 1).contains(QStringLiteral("Powered by")));
    QVERIFY(outlinesOf(pdf).isEmpty());
}

void TstPdfExportWork::projectFolderCannotBeMade()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("blocked"));
    writeText(QDir(project).filePath(QStringLiteral("a.md")), QStringLiteral("# A\n"));
    const QString file = QDir(project).filePath(QStringLiteral("a.md"));
    // The path leads through a plain file, so the folder cannot be made by any means.
    const QString out = file + QStringLiteral("/pdf");

    LogCapture log;
    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);
    QSignalSpy exported(m_task, &BackgroundTask::projectPdfFilesExported);
    m_task->exportProjectToPdfFiles(out, true, project, true);
    QVERIFY(exported.wait(60000));
    // Even with merging asked for, the path of the merged file is empty after a failure. There is
    // also no progress, so the folder is tried before the first document is processed.
    QCOMPARE(exported.at(0), QVariantList({out, true, QString(), true, false}));
    QVERIFY(progress.isEmpty());
    QCOMPARE(log.texts(QtCriticalMsg).filter(QStringLiteral("Faild to create dir: ")).size(), 1);
}

// Chinese and Japanese paragraphs whose ideographs share their glyphs with
// radical signs in the font: the PDF's text, as a reader copies or searches
// it, is the text written; a radical that the document writes itself stays
// one.
void TstPdfExportWork::copiedTextIsTheWrittenText_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("paragraph");
    for (int how = 0; how < 3; ++how) {
        for (const CopiedText::Paragraph &paragraph : CopiedText::paragraphs())
            QTest::addRow("way %d, %s", how, paragraph.name) << how << paragraph.text;
    }
}

void TstPdfExportWork::copiedTextIsTheWrittenText()
{
    QFETCH(int, how);
    QFETCH(QString, paragraph);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    // The case depends on this font, in which ideographs and radicals share glyphs. Without it the
    // text would be drawn in another font and the check would not meet the case it is written for.
    if (!QFontDatabase().families().contains(QStringLiteral("Noto Sans CJK SC")))
        QSKIP("fonts-noto-cjk is not installed");
    const QString pdf = exportEachWay(how, QStringLiteral("Letter"),
                                      QStringLiteral("# Letter\n\n") + paragraph + QStringLiteral("\n"));
    QVERIFY(!pdf.isEmpty());
    const QString text = CopiedText::ofPage(pdf, 1);
    QVERIFY2(text.contains(paragraph), qPrintable(text));
}

void TstPdfExportWork::footnoteMarksJumpToTheirNotes_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("twoChapters");
    QTest::newRow("the document") << 0 << false;
    QTest::newRow("one file per document") << 2 << false;
    QTest::newRow("merged after another such chapter") << 1 << true;
}

// A chapter with two footnotes, its notes on the next page: each mark's link
// jumps to its own note, each note's back link to its mark, in the same
// chapter of a merged file whose chapters use the same note names.
void TstPdfExportWork::footnoteMarksJumpToTheirNotes()
{
    QFETCH(int, how);
    QFETCH(bool, twoChapters);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    // The filler is handed in so that the notes land on a later page than their marks. The letter
    // goes into the filler too, which keeps the words of the two chapters apart.
    const auto chapter = [](const QString &x) { return FootnoteJumps::chapter(x, paragraphs(QStringLiteral("Filler") + x, 30)); };
    const QString pdf = exportEachWay(how, QStringLiteral("Notes"), chapter(QStringLiteral("A")),
                                      [&](const QString &project) {
                                          if (twoChapters)
                                              writeText(QDir(project).filePath(QStringLiteral("Other.md")),
                                                        chapter(QStringLiteral("B")));
                                      });
    QVERIFY(!pdf.isEmpty());
    // Each chapter has two notes, and each note has a link to it and one back, so a chapter has
    // four links and two chapters have eight.
    const QString failure = FootnoteJumps::check(pdf, twoChapters ? 8 : 4);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TstPdfExportWork::pageBreaksAsWritten_data()
{
    QTest::addColumn<int>("how");
    // The column holds an index and the test looks the form up again, so forms() has to give the
    // same order on both calls.
    QTest::addColumn<int>("form");
    const QList<PageBreakForms::Form> forms = PageBreakForms::forms();
    for (int how = 0; how < 3; ++how) {
        for (int form = 0; form < forms.size(); ++form)
            QTest::addRow("way %d, %s", how, forms.at(form).name) << how << form;
    }
}

// Page breaks in the forms writers put them: each breaks where it stands.
void TstPdfExportWork::pageBreaksAsWritten()
{
    QFETCH(int, how);
    QFETCH(int, form);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    const PageBreakForms::Form written = PageBreakForms::forms().at(form);
    const QString pdf = exportEachWay(how, QStringLiteral("Breaks"), PageBreakForms::document(written));
    QVERIFY(!pdf.isEmpty());
    const QString failure = PageBreakForms::check(pdf, written);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TstPdfExportWork::headingStaysWithItsPicture_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("lead");
    QTest::addColumn<QSize>("size");
    for (int how = 0; how < 3; ++how) {
        // Each lead pushes the heading further down the first page. With three ways, five leads
        // and two sizes there are 30 rows.
        for (const int lead : {0, 120, 240, 360, 480}) {
            QTest::addRow("way %d, %d words, 600x1600", how, lead) << how << lead << QSize(600, 1600);
            QTest::addRow("way %d, %d words, 600x900", how, lead) << how << lead << QSize(600, 900);
        }
    }
}

// A heading right above a picture as tall as a page, the heading walked
// down the page: the heading is never alone on a page or at its foot; the
// picture stands whole below it, its sides in proportion.
void TstPdfExportWork::headingStaysWithItsPicture()
{
    QFETCH(int, how);
    QFETCH(int, lead);
    QFETCH(QSize, size);
    if (!haveTools() || QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("qpdf and poppler-utils are not installed");
    QString markdown = QStringLiteral("# Pictures\n\n");
    for (int word = 0; word < lead; ++word)
        markdown += QStringLiteral("word ");
    markdown += QStringLiteral("\n\n## Pictured heading\n\n![p](tall.png)\n\nAfter the picture.\n");
    const QString pdf = exportEachWay(how, QStringLiteral("Heading"), markdown, [&size](const QString &project) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(QDir(project).filePath(QStringLiteral("tall.png"))));
    });
    QVERIFY(!pdf.isEmpty());
    pagePictures(pdf, QStringLiteral("pdfexport-heading-picture-%1-%2-%3-").arg(how).arg(lead).arg(size.height()));
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf);
    const QList<int> headingPages = pagesOf(words, QStringLiteral("Pictured"));
    // The heading's word has to be in the file once. The page it is on is then the measure for the
    // picture.
    QCOMPARE(headingPages.size(), 1);
    const QStringList listed = QString::fromUtf8(PdfTestFiles::runTool(QStringLiteral("pdfimages"),
                                                                       {QStringLiteral("-list"), pdf}))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList pages;
    for (const QString &line : listed.mid(2)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        // The width in pixels singles out the test's picture among those listed, since the footer
        // brings one of its own.
        if (columns.size() < 14 || columns.at(3) != QString::number(size.width()))
            continue;
        pages.append(columns.at(0));
        QVERIFY2(qAbs(columns.at(12).toDouble() - columns.at(13).toDouble()) <= 0.02 * columns.at(12).toDouble(),
                 qPrintable(line));
    }
    // Comparing with a list of one page checks two things at once: the picture is drawn a single
    // time, and on the heading's page.
    QVERIFY2(pages == QStringList({QString::number(headingPages.first())}),
             qPrintable(QStringLiteral("heading on page %1, picture on %2").arg(headingPages.first()).arg(pages.join(','))));
}

void TstPdfExportWork::headingWalksWithTheItemBelowIt_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("steps");
    // One step a paragraph; with steps, in smaller steps between them too.
    for (const int how : {0, 1}) {
        // The first way is walked in quarter steps and the merged export in whole ones, which
        // keeps the number of exports down: 145 for a row with four steps and 37 for a row with
        // one.
        const int steps = how == 0 ? 4 : 1;
        QTest::addRow("way %d, bulleted item", how) << how << QStringLiteral("- ITEM one line") << QStringLiteral("\u2022") << steps;
        QTest::addRow("way %d, numbered item", how) << how << QStringLiteral("7. ITEM one line") << QStringLiteral("7.") << steps;
        QTest::addRow("way %d, item holding a tall picture", how)
            << how << QStringLiteral("- ITEM ![p](tall.png) beside") << QStringLiteral("\u2022") << steps;
    }
}

// A heading walked over a page's foot, paragraph by paragraph, right above
// a list item: the heading is never left at the foot without its item, and
// the item's mark stands beside its text's first line on the same page, as
// an item's at the top of the document does (within 3 points).
void TstPdfExportWork::headingWalksWithTheItemBelowIt()
{
    QFETCH(int, how);
    QFETCH(QString, item);
    QFETCH(QString, mark);
    QFETCH(int, steps);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    // The same search as in bulletsStandBesideTheirText, with the mark given by the row. The
    // result points into the list passed in, so that list has to stay alive and unchanged while it
    // is used, and it is null when no mark lies left of the text.
    const auto markOf = [&mark](const QList<PdfTestFiles::Word> &words, const PdfTestFiles::Word &text) {
        const PdfTestFiles::Word *found = nullptr;
        qreal distance = 0;
        for (const PdfTestFiles::Word &word : words) {
            if (word.text != mark || word.box.right() > text.box.left())
                continue;
            const qreal d = qAbs((word.page - text.page) * 10000 + word.box.center().y() - text.box.center().y());
            if (!found || d < distance) {
                found = &word;
                distance = d;
            }
        }
        return found;
    };
    // The whole part of walk / steps is the number of paragraphs, the rest a margin between them.
    // With four steps, 80 gives 20 paragraphs and no margin, and 81 to 83 give the same 20 with 4,
    // 9 and 13 pixels; 84 goes on to 21 paragraphs.
    for (int walk = 20 * steps; walk <= 56 * steps; ++walk) {
        const int lead = walk / steps;
        QString markdown = QStringLiteral("# Walk\n\n") + QString(item).replace(QStringLiteral("ITEM"), QStringLiteral("Reference"))
                           + QStringLiteral("\n\n<p style=\"margin-top: %1px\">Step</p>\n\n").arg(18 * (walk % steps) / steps);
        for (int paragraph = 0; paragraph < lead; ++paragraph)
            markdown += QStringLiteral("Lead paragraph %1 of the walk.\n\n").arg(paragraph);
        markdown += QStringLiteral("## Walked heading\n\n") + QString(item).replace(QStringLiteral("ITEM"), QStringLiteral("Itemtext"))
                    + QStringLiteral("\n\nAfter the item.\n");
        const QString pdf = exportEachWay(how, QStringLiteral("Walk"), markdown, [](const QString &project) {
            QImage picture(300, 900, QImage::Format_RGB32);
            picture.fill(Qt::darkGreen);
            QVERIFY(picture.save(QDir(project).filePath(QStringLiteral("tall.png"))));
        });
        QVERIFY(!pdf.isEmpty());
        const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf);
        const QList<int> headingPages = pagesOf(words, QStringLiteral("Walked"));
        const QList<int> itemPages = pagesOf(words, QStringLiteral("Itemtext"));
        // Rendering pages for each of the many exports would take long, so pictures are kept just
        // for those about to fail. This has to come before the check, which leaves the test.
        if (headingPages.size() != 1 || headingPages != itemPages)
            pagePictures(pdf, QStringLiteral("pdfexport-walk-%1-%2-").arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')).remove(QLatin1Char(','))).arg(lead));
        QVERIFY2(headingPages.size() == 1 && headingPages == itemPages,
                 qPrintable(QStringLiteral("lead %1: the heading on page %2, its item on %3")
                                .arg(lead)
                                .arg(headingPages.value(0))
                                .arg(itemPages.value(0))));
        const PdfTestFiles::Word *reference = nullptr;
        const PdfTestFiles::Word *text = nullptr;
        for (const PdfTestFiles::Word &word : words) {
            if (word.text == QLatin1String("Reference"))
                reference = &word;
            if (word.text == QLatin1String("Itemtext"))
                text = &word;
        }
        QVERIFY(reference && text);
        const PdfTestFiles::Word *referenceMark = markOf(words, *reference);
        const PdfTestFiles::Word *itemMark = markOf(words, *text);
        QVERIFY(referenceMark && itemMark);
        // The item near the top of the same document gives the expected offset between mark and
        // text, so the check does not depend on the font or the size of the mark. The first part
        // of the condition below is needed too, because the offset alone says nothing about the
        // page.
        const qreal expected = referenceMark->box.center().y() - reference->box.center().y();
        const qreal offset = itemMark->box.center().y() - text->box.center().y();
        QVERIFY2(itemMark->page == text->page && qAbs(offset - expected) <= 3,
                 qPrintable(QStringLiteral("lead %1: the text on page %2 at %3, its mark on page %4 at %5 (%6 expected)")
                                .arg(lead)
                                .arg(text->page)
                                .arg(text->box.center().y())
                                .arg(itemMark->page)
                                .arg(itemMark->box.center().y())
                                .arg(expected)));
    }
}

void TstPdfExportWork::rightToLeftNumbersStandWhereTheTextStarts_data()
{
    footnotesArePrinted_data();
}

// A right-to-left list numbered from 7: each number stands beside its
// item's text, on its right, where the text starts.
void TstPdfExportWork::rightToLeftNumbersStandWhereTheTextStarts()
{
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    QFETCH(int, how);
    const QString markdown = QString::fromUtf8("# Lists\n\n<div dir=\"rtl\">\n\n7. عنصر أول\n8. عنصر ثان أطول قليلا\n"
                                               "9. ثالث\n\n</div>\n\nAfter.\n");
    const QString pdf = exportEachWay(how, QStringLiteral("RtlNumbers"), markdown);
    QVERIFY(!pdf.isEmpty());
    pagePictures(pdf, QStringLiteral("pdfexport-rtl-numbers-%1-").arg(how));
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf);
    // In text that runs from right to left the dot can be read out before or after the digit, so
    // both "7." and ".7" count as the item's number.
    static const QRegularExpression number(QStringLiteral("^\\.?[789]\\.?$"));
    QString misplaced;
    const QStringList numbers = PdfTestFiles::rightToLeftNumbers(words, number, &misplaced);
    // A number that does not stand beside its text is described in this string. The list compared
    // afterwards shows that all three were found, in order and without their dots.
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
    QCOMPARE(numbers, QStringList({QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
}

void TstPdfExportWork::partedParagraphsKeepTwoLinesEachSide_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("prefix");
    for (const int how : {0, 1}) {
        for (const int lines : {4, 5, 7})
            QTest::addRow("way %d, %d lines", how, lines) << how << lines << QString();
        QTest::addRow("way %d, list item of 5 lines", how) << how << 5 << QStringLiteral("- ");
        QTest::addRow("way %d, quote of 5 lines", how) << how << 5 << QStringLiteral("> ");
    }
}

// A paragraph of four lines or more walked over a page's foot, line by
// line: wherever the page's end parts it, each page holds two of its lines
// or more.
void TstPdfExportWork::partedParagraphsKeepTwoLinesEachSide()
{
    QFETCH(int, how);
    QFETCH(int, lines);
    QFETCH(QString, prefix);
    if (!haveTools())
        QSKIP("qpdf and poppler-utils are not installed");
    // About fourteen words a line (at least four lines).
    QStringList paragraph;
    // At about fourteen words a line, 14 * 4 - 4 = 52 words fill three lines and most of a fourth.
    // Stopping short of a full last line keeps the paragraph from running into one more.
    for (int word = 0; word < 14 * lines - 4; ++word)
        paragraph << QStringLiteral("pw%1").arg(word);
    int parted = 0;
    for (int lead = 30; lead <= 46; ++lead) {
        QString markdown = QStringLiteral("# Parted\n\n");
        for (int i = 0; i < lead; ++i)
            markdown += QStringLiteral("Lead line %1.\n\n").arg(i);
        markdown += prefix + paragraph.join(QLatin1Char(' ')) + QStringLiteral("\n\nAfter the paragraph.\n");
        const QString pdf = exportEachWay(how, QStringLiteral("Parted"), markdown);
        QVERIFY(!pdf.isEmpty());
        // The paragraph's lines on each page, by their tops.
        QHash<int, QSet<int>> linesOnPage;
        for (const PdfTestFiles::Word &word : PdfTestFiles::words(pdf)) {
            if (word.text.startsWith(QLatin1String("pw")))
                linesOnPage[word.page].insert(qRound(word.box.top()));
        }
        int total = 0;
        for (auto it = linesOnPage.cbegin(); it != linesOnPage.cend(); ++it)
            total += it.value().size();
        // The promise of two lines on each side holds for paragraphs from a certain length on.
        // This makes sure that the text came out long enough for it with the fonts in use.
        QVERIFY2(total >= PdfPageBreaks::MIN_PARTED_LINES, qPrintable(QString::number(total)));
        if (linesOnPage.size() > 1)
            ++parted;
        for (auto it = linesOnPage.cbegin(); it != linesOnPage.cend(); ++it)
            QVERIFY2(it.value().size() >= 2, qPrintable(QStringLiteral("lead %1: %2 of its lines on page %3")
                                                           .arg(lead)
                                                           .arg(it.value().size())
                                                           .arg(it.key())));
    }
    // The walk parted it somewhere.
    QVERIFY(parted > 0);
}

void TstPdfExportWork::seededDocumentsKeepTheirPromises_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<quint32>("seed");
    for (const int how : {0, 1}) {
        for (quint32 seed = 1; seed <= 6; ++seed)
            QTest::addRow("way %d, seed %u", how, seed) << how << seed;
    }
}

// Documents of headings, paragraphs, list items and pictures in a seeded
// mix keep every promise of the page flow.
// Documents of headings, paragraphs, list items and pictures in a seeded
// mix, read back by poppler: every word once and in order, no heading at a
// page's foot without the text below it, no paragraph of four lines or
// more with one line alone on a page, every picture on one page.
void TstPdfExportWork::seededDocumentsKeepTheirPromises()
{
    QFETCH(int, how);
    QFETCH(quint32, seed);
    if (!haveTools() || QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        QSKIP("qpdf and poppler-utils are not installed");
    // The same document object is used three times: its Markdown is exported, its pictures are
    // written into the project, and the finished PDF is checked against it.
    const SeededPageFlow::Document document = SeededPageFlow::make(seed);
    const QString pdf = exportEachWay(how, QStringLiteral("Seeded"), document.markdown, [&document](const QString &project) {
        QVERIFY(SeededPageFlow::writePictures(document, project));
    });
    QVERIFY(!pdf.isEmpty());
    const QString failure = SeededPageFlow::check(pdf, document);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Clears the database and makes two new folders, one for the project and one for the PDF files, so
// calls in a loop do not see each other's files. The function given by the test runs before the
// document is written, and pictures or further documents it adds are in place when the export
// begins.
QString TstPdfExportWork::exportEachWay(int how, const QString &name, const QString &markdown,
                                        const std::function<void(const QString &)> &addToProject)
{
    WorkerTest::clearAppDb();
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("each-way"));
    if (addToProject)
        addToProject(project);
    const QString document = QDir(project).filePath(name + QStringLiteral(".md"));
    writeText(document, markdown);
    const QString out = TestEnvironment::makeTempDir(QStringLiteral("each-way-pdfs"));
    if (how == 0) {
        const QString pdf = QDir(out).filePath(name + QStringLiteral(".pdf"));
        QSignalSpy exported(m_task, &BackgroundTask::documentPdfFileExported);
        m_task->exportDocumentToPdfFile(pdf, document, a4Layout());
        // A timeout and a reported failure both end as an empty path. The spy's list may be read
        // only after wait() was true; the order of the conditions sees to that, as it does for the
        // project exports below.
        return exported.wait(60000) && exported.at(0).at(1).toBool() ? pdf : QString();
    }
    QSignalSpy exported(m_task, &BackgroundTask::projectPdfFilesExported);
    m_task->exportProjectToPdfFiles(out, how == 1, project, false);
    if (!exported.wait(60000) || !exported.at(0).at(4).toBool())
        return QString();
    // The merged file is named after the project's folder. For single files the name is put in
    // small letters, so "Letter" gives "letter.pdf". That matches the export for plain one-word
    // names, which the callers use; a space or a clash with another document would need the rules
    // shown in onePdfPerDocumentNames_data.
    return QDir(out).filePath(how == 1 ? QFileInfo(project).fileName() + QStringLiteral(".pdf")
                                       : name.toLower() + QStringLiteral(".pdf"));
}

// Takes the path from the report instead of building it, so a wrong path in the report shows up
// when the file is read. It needs qpdf, so callers ask haveTools() first.
QString TstPdfExportWork::exportSinglePdf(const QString &project, const QString &out)
{
    QSignalSpy exported(m_task, &BackgroundTask::projectPdfFilesExported);
    m_task->exportProjectToPdfFiles(out, true, project, false);
    if (!exported.wait(60000) || !exported.at(0).at(4).toBool())
        return QString();
    const QString pdf = exported.at(0).at(2).toString();
    int exitCode = -1;
    const QByteArray check = PdfTestFiles::runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &exitCode);
    // qpdf also ends with a code other than 0 when it has nothing but warnings, so a file with
    // oddities is refused too. What qpdf said goes to the log, since the caller sees no more than
    // an empty path.
    if (exitCode != 0) {
        qWarning().noquote() << "qpdf --check" << pdf << ":" << check;
        return QString();
    }
    return pdf;
}

// The class with Q_OBJECT is declared in this source file and not in a header, so the code that
// moc makes for it has to be included here, below the class. Without it the program would not
// link.
QUILLORY_TEST_MAIN_GUI(TstPdfExportWork)
#include "tst_pdfexportwork.moc"
