/*
 * Takes Markdown through the preview and its exporter, then reads the saved PDF or picture back
 * with poppler's tools, qpdf or QImage to check what a reader would get. The usual path is to set
 * the recent choices, call showPreview(), put a signal spy in place, start the export, wait for
 * its signal and measure the file. init() clears the stored choices and makes a new page, so
 * choices are set after it. The project folder and the document path live through the whole run,
 * so files of earlier tests stay beside those of later ones.
 */
#include "CopiedText.h"
#include "FootnoteJumps.h"
#include "PageBreakForms.h"
#include "SeededPageFlow.h"
#include "TableOfTablesTestSupport.h"
#include "WorkerTestSupport.h"
#include "app/bottombar/BottomBar.h"
#include "app/export/ExportedFile.h"
#include "app/export/PreviewExporter.h"
#include "app/export/SaveAsFileDialog.h"
#include "app/export/UserRecentChoice.h"
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/PreviewWebPage.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/platform/AppUtils.h"
#include "core/settings/PreferencesData.h"
#include "support/FailingDisk.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/PdfTestFiles.h"
#include "utils/widgets/QtBusyIndicator.h"
#include "utils/widgets/ResizableElidedLabel.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QSet>
#include <QtTest>

#include <algorithm>

// Saving the shown document as a PDF file or a picture, printed and captured
// off screen, and checked before it replaces anything.
class TstPreviewExport : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase() once, then the tests in the order declared here, with init() and
    // cleanup() around each data row of a test. A slot ending in _data fills the rows for the test
    // it is named after and is not itself a test, so both names must change together.
    void initTestCase();
    void init();
    void cleanup();
    void pagesCount_data();
    void pagesCount();
    void completeOutput_data();
    void completeOutput();
    void desktopPdfIsA4();
    void nearlyFullPageSavesAsOnePage();
    void everyScriptWrapsInsideThePage_data();
    void everyScriptWrapsInsideThePage();
    void marksLeaveEveryWordReadable_data();
    void marksLeaveEveryWordReadable();
    void longRunsLayOutAsUncut();
    void keptWhiteSpaceStaysInsideTheColumn_data();
    void keptWhiteSpaceStaysInsideTheColumn();
    void wideTableKeepsEveryColumn_data();
    void wideTableKeepsEveryColumn();
    void tablesFitTheirPlaces_data();
    void tablesFitTheirPlaces();
    void widenedPictureIsAsTallAsItsPage();
    void widenedPictureHoldsWhatRanPast_data();
    void widenedPictureHoldsWhatRanPast();
    void mobilePdfIsOneTallPage();
    void pdfPictureKeepsTheScreensDetail();
    void mobilePictureIs375Wide();
    void tooLongPictureBecomesPdf();
    void withoutPreviewStyleTheWorkerRenders();
    void saveAsPdfStartsInRememberedFolder();
    void settingsCommandsAskThroughTheirDialogs_data();
    void settingsCommandsAskThroughTheirDialogs();
    void failedWriteKeepsExistingFile_data();
    void failedWriteKeepsExistingFile();
    void failedExportStopsTheBusyIndicator();
    void firstPdfWithoutDesktopGoesHome_data();
    void firstPdfWithoutDesktopGoesHome();
    void tallPicturesStayWhole_data();
    void tallPicturesStayWhole();
    void copiedTextIsTheWrittenText_data();
    void copiedTextIsTheWrittenText();
    void footnoteMarksJumpToTheirNotes_data();
    void footnoteMarksJumpToTheirNotes();
    void pageBreaksAsWritten_data();
    void pageBreaksAsWritten();
    void headingStaysWithItsPicture_data();
    void headingStaysWithItsPicture();
    void partedParagraphsKeepTwoLinesEachSide_data();
    void partedParagraphsKeepTwoLinesEachSide();
    void headingWalksWithTheTextBelowIt_data();
    void headingWalksWithTheTextBelowIt();
    void rightToLeftNumbersStandWhereTheTextStarts();
    void seededDocumentsKeepTheirPromises_data();
    void seededDocumentsKeepTheirPromises();

private:
    // Needs the page that init() made. False means that writing the preview file or loading it
    // took longer than ten seconds; the exporter has not been told the document then, so callers
    // stop there.
    bool showPreview(const QString &markdown);
    // Saves the shown document as a PDF file ("pdf") or a picture ("png")
    // named after tag; the file's path, empty when the export failed.
    QString exportShown(const QString &output, const QString &tag);
    // Gives back the program's standard output followed by its error output, so a failed check can
    // show both as its message. The exit code is handed out only when a place for it is given.
    static QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr);
    // Writes the document, shows it and saves it as a PDF file with the
    // preview style or without; the file's path, empty when the export failed.
    QString saveShownAsPdf(const QString &markdown, bool previewStyle, const QString &tag);

    // Made once in initTestCase() and shared by the whole run. Pictures that the Markdown names by
    // a relative path are written here, and most exports land here too, which is why their names
    // carry a tag.
    QString m_project;
    // One path serves each preview of the run. A page that already shows this path would take new
    // text as an update of the same document, so a test that needs a second document first
    // replaces the page.
    QString m_document;
    // Owned by this fixture, since the page has no parent: init() makes it and cleanup() deletes
    // it. Pointers taken from it, such as the web view, the exporter or the main frame, end with
    // it.
    PreviewHtml5Page *m_page = nullptr;
};

void TstPreviewExport::initTestCase()
{
    // Staged exports go to the temporary folder; this test's own, so that a
    // check for files left behind sees no other program's exports.
    qputenv("TMPDIR", QFile::encodeName(TestEnvironment::makeTempDir(QStringLiteral("tmp"))));
    // Set before the appearance and the preview style are first asked for below, so both start
    // from the light choice. The ink checks further down take dark pixels for text and light ones
    // for blank paper.
    PreferencesData::get()->setGeneralAppearance(QStringLiteral("Light"), false);
    Appearance::current();
    PreviewStyle::get();
    m_project = WorkerTest::makeProject({"Notes.md"});
    m_document = QDir(m_project).filePath("Notes.md");
}

// Runs before each data row, and also by hand from tests that need a second document. Choices made
// before such a call are lost, because the stored ones are removed here; those tests set them
// again afterwards.
void TstPreviewExport::init()
{
    QSettings settings;
    // allKeys() returns a list of its own, so removing keys inside the loop does not disturb the
    // walk. Without the removal, margins or a device chosen by one row would shape the exports of
    // the next.
    for (const QString &key : settings.allKeys()) {
        if (key.startsWith(QLatin1String("user.recent.")))
            settings.remove(key);
    }
    m_page = new PreviewHtml5Page(nullptr);
    m_page->setPreviewCreatingDelay(10);
    // The waits belong to the exporter of this page, so they have to be set again for each new
    // page, before its first export.
    m_page->exporter()->setWaits(10, 10, 10, 50);
    // The view is narrow on purpose of measure: at most 500 pixels wide, it lies well below the
    // 1024 pixels that pdfPictureKeepsTheScreensDetail() asks of the printed picture, so the two
    // cannot be mistaken for each other.
    m_page->resize(500, 400);
    m_page->show();
    // The page must be on screen before a preview is measured or grabbed; until the window is
    // exposed its layout and size may still change.
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

void TstPreviewExport::cleanup()
{
    delete m_page;
    // Tests may call cleanup() and init() themselves, and QtTest calls cleanup() once more at the
    // end. With the pointer at null, a call without a page in between deletes nothing.
    m_page = nullptr;
}

bool TstPreviewExport::showPreview(const QString &markdown)
{
    // Both spies stand before the request, as a signal sent earlier than its spy would be missed.
    // The two waits then follow the order of the work: first the worker writes the HTML file, then
    // the view loads it.
    QSignalSpy created(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated);
    QSignalSpy loaded(m_page->webView(), &QWebView::loadFinished);
    emit SignalBus::get()->markdownHtmlPreviewRequested(m_document, markdown, 0.0);
    if (!created.wait(10000) || !loaded.wait(10000))
        return false;
    // Done after the load, since the preview file's path is known only once the worker has written
    // it. Exports started through the exporter from here on concern this document.
    m_page->exporter()->setDocument(m_document, m_page->previewFile(), {m_project});
    return true;
}

QString TstPreviewExport::run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    // The program is found through the search path and gets its arguments as a list, without a
    // shell, so blanks in a file name need no quoting.
    process.start(program, arguments);
    // Blocks the test for at most 30 seconds. The tools used here work on files already written,
    // so no event loop has to turn meanwhile.
    process.waitForFinished(30000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// The count is read from the raw bytes: the number behind the first "/Count" that follows the
// first "/Type /Pages". Each case that lacks one of these parts gives 0 rather than a guess.
void TstPreviewExport::pagesCount_data()
{
    QTest::addColumn<QByteArray>("pdf");
    QTest::addColumn<int>("count");
    QTest::newRow("tree") << QByteArray("%PDF-1.4\n2 0 obj\n<<\n/Type /Pages\n/Kids\n[\n3 0 R\n]\n/Count 12\n>>") << 12;
    // Three counts stand here. The 9 comes before any page tree and is passed over, the 2 follows
    // the first tree and is the answer, the 5 belongs to a second tree and is not reached.
    QTest::newRow("first tree counts") << QByteArray("/Count 9\n/Type /Pages\n/Count 2\n/Type /Pages\n/Count 5\n")
                                       << 2;
    // A count without a page tree before it is not taken, so the 3 must not come back.
    QTest::newRow("no tree") << QByteArray("%PDF-1.4\n/Count 3\n") << 0;
    QTest::newRow("no count") << QByteArray("/Type /Pages\n/Kids []\n") << 0;
    QTest::newRow("not a number") << QByteArray("/Type /Pages\n/Count x\n") << 0;
}

void TstPreviewExport::pagesCount()
{
    QFETCH(QByteArray, pdf);
    QFETCH(int, count);
    QCOMPARE(PreviewExporter::findPdfPagesCount(pdf), count);
}

void TstPreviewExport::completeOutput_data()
{
    // The least that passes for a whole PDF here: it begins with the %PDF header and ends with the
    // end-of-file mark. The broken rows below are made from it by taking one of these away.
    const QByteArray pdf("%PDF-1.4\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    // QImage::save() needs a device that is already open for writing. The buffer writes straight
    // into the byte array, which afterwards holds the complete PNG file.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    QTest::addColumn<QByteArray>("bytes");
    // The format travels as a plain int, so the enum needs no registration with Qt's type system;
    // completeOutput() turns it back with a cast.
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("complete");
    QTest::newRow("pdf") << pdf << int(ExportedFile::Pdf) << true;
    QTest::newRow("pdf empty") << QByteArray() << int(ExportedFile::Pdf) << false;
    // Eight bytes fewer: the end mark with its line break takes six, so the cut also removes the
    // line break before it and one bracket of the trailer. The text then ends in "<<>" and no end
    // mark is left.
    QTest::newRow("pdf cut") << pdf.left(pdf.size() - 8) << int(ExportedFile::Pdf) << false;
    QTest::newRow("pdf not a pdf") << QByteArray("<html>%%EOF") << int(ExportedFile::Pdf) << false;
    QTest::newRow("png") << png << int(ExportedFile::Png) << true;
    // A PNG file closes with its IEND chunk, whose last four bytes are the checksum. Taking just
    // these away leaves all of the picture's data, so the row shows that the very end of the file
    // is looked at.
    QTest::newRow("png cut") << png.left(png.size() - 4) << int(ExportedFile::Png) << false;
    // The bytes are whole but of the other format, so completeness is always judged against the
    // format asked for.
    QTest::newRow("png as pdf") << png << int(ExportedFile::Pdf) << false;
}

void TstPreviewExport::completeOutput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(bool, complete);
    QCOMPARE(ExportedFile::isComplete(bytes, ExportedFile::Format(format)), complete);

    // A staged output is placed only when it is whole; the old file stays otherwise.
    const QString target = QDir(m_project).filePath("target.out");
    // The target exists before the staged file is placed, so a refused output can be told from a
    // missing one: the old content must still be there.
    QVERIFY(FileUtils::writeByteArrayToFile(target, "old content"));
    const QString staged = ExportedFile::newStagingPath(ExportedFile::Format(format));
    QVERIFY(FileUtils::writeByteArrayToFile(staged, bytes));
    QString error;
    // One value of the row rules all the outcomes below. A whole output is placed, replaces the
    // old bytes and leaves no error text; a broken one is refused, leaves "old content" and gives
    // a reason.
    QCOMPARE(ExportedFile::placeStaged(staged, target, ExportedFile::Format(format), &error), complete);
    QCOMPARE(WorkerTest::contentOf(target), complete ? bytes : QByteArray("old content"));
    QCOMPARE(error.isEmpty(), complete);
    // The staged file is gone in both cases: moved or copied to the target when whole, removed
    // when refused. A caller therefore has nothing to tidy up after placeStaged().
    QVERIFY(!QFile::exists(staged));
}

void TstPreviewExport::desktopPdfIsA4()
{
    QVERIFY(showPreview("# Report\n\nSome text.\n"));
    const QString pdf = QDir(m_project).filePath("desktop.pdf");
    // The spies come before the export. The notice is sent while the command runs, and wait()
    // succeeds on a signal that arrives during the wait, so the export has to end later, from the
    // event loop.
    QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
    QSignalSpy notice(SignalBus::get(), &SignalBus::showProgressNotification);
    m_page->exporter()->doPreviewSaveAsPdf(pdf);
    QVERIFY(exported.wait(20000));
    QCOMPARE(exported.first().at(0).toString(), pdf);
    QCOMPARE(notice.first().at(1).toString(), QStringLiteral("Exporting as PDF..."));
    const QString info = run("pdfinfo", {pdf});
    // A4 is about 595.28 by 841.89 points. The pattern takes it with decimals or rounded, so both
    // "595.276 x 841.89" and "595 x 842" match, but the tool must also name the size A4 itself,
    // which rules out the page turned sideways.
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")), qPrintable(info));
    int exitCode = -1;
    // qpdf leaves with 0 only when it finds neither errors nor warnings; its text goes into the
    // failure message.
    const QString check = run("qpdf", {"--check", pdf}, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(check));
    // No staging file is left behind (folders of the export runs may share the name).
    QCOMPARE(QDir::temp().entryList({"quillory-export-*"}, QDir::Files).size(), 0);
}

void TstPreviewExport::nearlyFullPageSavesAsOnePage()
{
    // Lines are added until the text fills 95 to 99 % of the page's printable
    // height, as measured on the printed page itself; each print on the way
    // must be one page. A line is less than 4 % of the page, so one of them
    // lands in that band.
    const QMargins marginsPx(60, 60, 60, 60);
    // Set once a page has landed in the band. The loop can also end because the text overflowed or
    // 60 lines were reached, and then the last check of the test fails rather than passing without
    // a measurement.
    bool measured = false;
    for (int lines = 20; lines <= 60 && !measured; ++lines) {
        // Each number of lines is a new document for the preview, so the page is replaced. This
        // clears the stored margins as well, which is why they are set again right after it.
        cleanup();
        init();
        UserRecentChoice::get()->setPdfMarginsPx(marginsPx);
        QString markdown;
        // A blank line after each sentence makes it a paragraph of its own, so one more turn of
        // the loop adds one line and its spacing.
        for (int i = 0; i < lines; ++i)
            markdown += QStringLiteral("Line %1 of a page that is nearly full.\n\n").arg(i + 1);
        QVERIFY(showPreview(markdown));
        // The printable area in points, taken from the same layout the export uses. It is the
        // measure for the ink found in the picture, whose pixels are points as well.
        const QRectF printable = m_page->exporter()->pageLayoutFromRecentChoice().paintRect(QPageLayout::Point);
        const QString pdf = QDir(m_project).filePath(QStringLiteral("full-%1.pdf").arg(lines));
        QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
        m_page->exporter()->doPreviewSaveAsPdf(pdf);
        QVERIFY(exported.wait(20000));

        // Page 1 at 72 dots per inch: one pixel row per point.
        const QString prefix = TestEnvironment::makeTempDir(QStringLiteral("full")) + QStringLiteral("/page");
        run("pdftoppm", {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
        const QImage page(prefix + QStringLiteral(".png"));
        QVERIFY(!page.isNull());
        int inkBottom = -1;
        // Goes up from the bottom row to the first one with a dark pixel. inkBottom is the edge
        // below that row, so ink in row 759 gives 760. It stays at -1 on an empty page, which the
        // check after the loop refuses.
        for (int y = page.height() - 1; y >= 0 && inkBottom < 0; --y) {
            for (int x = 0; x < page.width(); ++x) {
                if (qGray(page.pixel(x, y)) < 160) {
                    inkBottom = y + 1;
                    break;
                }
            }
        }
        QVERIFY(inkBottom > 0);
        // The share of the printable height that the text fills. Were the area to begin at 45 and
        // be 752 points high, ink ending at 770 would give 725 / 752, about 0.964, which lies in
        // the band.
        const double fill = (inkBottom - printable.top()) / printable.height();
        const QString info = run("pdfinfo", {pdf});
        const QString firstPage = CopiedText::ofPage(pdf, 1);
        // Once the last line no longer fits on page 1 the search is over.
        if (!firstPage.contains(QStringLiteral("Line %1 of a page").arg(lines)))
            break;
        // The whole text is on page 1: the file has no other page.
        QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")),
                 qPrintable(QStringLiteral("%1 lines fill %2 % of the page:\n%3").arg(lines).arg(100 * fill).arg(info)));
        // Reached only after the page count was checked, so the band is about how full the page
        // was, not whether it overflowed. The band is four points wide, and one line adds less
        // than that, so the fill cannot step across it.
        if (fill >= 0.95 && fill <= 0.99) {
            measured = true;
            page.save(QStringLiteral(QUILLORY_BINARY_DIR "/test-output/preview-nearly-full-page.png"));
        }
    }
    // Without this a change of font or spacing that makes the loop miss the band would let the
    // test pass with nothing proved about a nearly full page.
    QVERIFY2(measured, "no document filled 95 to 99 % of the page");
}

// A long paragraph of one source line in a script the web engine shapes
// (right to left, with marks, emoji written together or apart) wraps in the
// preview's column, without a sideways scroll bar, and in the PDF saved from
// the preview: every word within the page's text width, at the size of a
// page of Latin text alone (the page is not shrunk to fit).
void TstPreviewExport::everyScriptWrapsInsideThePage_data()
{
    QTest::addColumn<QString>("paragraph");
    // Joins the parts with the given text between them. With an empty one the whole paragraph
    // becomes a single run without a blank, which offers no ordinary place to break a line.
    auto repeated = [](const QString &part, int times, const QString &between) {
        QStringList parts;
        for (int i = 0; i < times; ++i)
            parts.append(part);
        return parts.join(between);
    };
    QTest::newRow("arabic") << repeated(QString::fromUtf8("هذه فقرة طويلة جدا باللغة العربية تحتوي على كلمات كثيرة"), 20,
                                        QStringLiteral(" "));
    QTest::newRow("hebrew with points") << repeated(QString::fromUtf8("שָׁלוֹם עֲלֵיכֶם וּבְרָכָה"), 40, QStringLiteral(" "));
    // Beside single emoji this holds one with a skin tone, a family joined from three, a heart
    // with a variation selector and a flag of two letters. Each is several code points drawn as
    // one sign, and thirty repeats follow without a blank.
    QTest::newRow("emoji written together")
        << repeated(QString::fromUtf8("😀😃😄😁😆👍🏽👨‍👩‍👧❤️🇩🇪✨"), 30, QString());
    QTest::newRow("emoji between blanks") << repeated(QString::fromUtf8("😀😃 👍🏽❤️ ✨"), 60, QStringLiteral(" "));
}

void TstPreviewExport::everyScriptWrapsInsideThePage()
{
    QFETCH(QString, paragraph);
    const QMargins marginsPx(60, 60, 60, 60);
    const QString latin = QStringLiteral("Plain reference words of the Latin script, wrapped as usual on the page.");

    // The page as a page of Latin text alone prints it.
    UserRecentChoice::get()->setPdfMarginsPx(marginsPx);
    // The reference holds the same heading and the same Latin sentence as the document tested
    // later, so the word "Plain" can be compared between the two files.
    QVERIFY(showPreview(QStringLiteral("# Scripts\n\n") + latin + QStringLiteral("\n")));
    const QString reference = QDir(m_project).filePath(QStringLiteral("latin.pdf"));
    // The spy listens to the signal bus, not to the page, so it goes on working after the page has
    // been replaced below.
    QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
    m_page->exporter()->doPreviewSaveAsPdf(reference);
    QVERIFY(exported.wait(20000));
    qreal referenceHeight = 0;
    for (const PdfTestFiles::Word &word : PdfTestFiles::words(reference)) {
        if (word.text == QLatin1String("Plain"))
            referenceHeight = word.box.height();
    }
    // Guards the comparison at the end: were the word not found, the height would stay 0 and any
    // tolerance reckoned from it would mean nothing.
    QVERIFY(referenceHeight > 5);

    // A new page: the preview of the same document would update in place.
    cleanup();
    init();
    UserRecentChoice::get()->setPdfMarginsPx(marginsPx);
    QVERIFY(showPreview(QStringLiteral("# Scripts\n\n") + latin + QStringLiteral("\n\n") + paragraph
                        + QStringLiteral("\n\nThe end.\n")));
    // In the preview's column: no sideways scrolling.
    QWebFrame *frame = m_page->webView()->page()->mainFrame();
    // Tried again for a while, because the view may still be laying out the page after the load
    // has finished.
    QTRY_COMPARE(frame->scrollBarMaximum(Qt::Horizontal), 0);
    QVERIFY(frame->contentsSize().width() <= m_page->webView()->width());
    const QString fault = WidgetGrab::grabAndCheck(
        m_page->webView(), WidgetGrab::folder(QStringLiteral("test-output/preview-scripts")),
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    const QString pdf = QDir(m_project).filePath(QStringLiteral("scripts.pdf"));
    exported.clear();
    m_page->exporter()->doPreviewSaveAsPdf(pdf);
    QVERIFY(exported.wait(20000));
    QSizeF pageSize;
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf, &pageSize);
    QVERIFY(pageSize.width() > 500);
    // The page's text area in points, the unit in which the word boxes come as well. One point of
    // play on either side allows for rounding and for signs that reach slightly past their
    // advance.
    const QRectF text = m_page->exporter()->pageLayoutFromRecentChoice().paintRect(QPageLayout::Point);
    qreal latinHeight = 0;
    QSet<int> paragraphLines;
    for (const PdfTestFiles::Word &word : words) {
        QVERIFY2(word.box.left() >= text.left() - 1 && word.box.right() <= text.right() + 1,
                 qPrintable(QStringLiteral("%1 at %2 to %3, text from %4 to %5")
                                .arg(word.text)
                                .arg(word.box.left())
                                .arg(word.box.right())
                                .arg(text.left())
                                .arg(text.right())));
        if (word.text == QLatin1String("Plain") && word.page == 1)
            latinHeight = word.box.height();
        // A word counts as Latin when all its characters lie below U+0250, where the extended
        // Latin blocks end. Hebrew starts at U+0590 and Arabic at U+0600, and emoji come as
        // surrogates far above, so one such character is enough to make it part of the paragraph.
        bool latinWord = true;
        for (const QChar c : word.text)
            latinWord = latinWord && c.unicode() < 0x0250;
        // Page and top edge are packed into one number: a word on page 1 with its top at 143.7
        // gives 10143. The page's height is far below 10000, so lines of different pages do not
        // meet, and the set counts a line once however many words it has.
        if (!latinWord)
            paragraphLines.insert(word.page * 10000 + int(word.box.top()));
    }
    // Printed at full size, and the paragraph parted into lines.
    QVERIFY2(qAbs(latinHeight - referenceHeight) < 0.03 * referenceHeight,
             qPrintable(QStringLiteral("%1 against %2").arg(latinHeight).arg(referenceHeight)));
    // Three different tops or more show that the paragraph was really broken into lines. A
    // paragraph printed as one overlong line, or lost altogether, would not reach that.
    QVERIFY2(paragraphLines.size() >= 3, qPrintable(QString::number(paragraphLines.size())));

    // Nothing is drawn beyond the text's width either.
    const QString prefix = TestEnvironment::makeTempDir(QStringLiteral("scripts")) + QStringLiteral("/page");
    run("pdftoppm", {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
    const QImage page(prefix + QStringLiteral(".png"));
    QVERIFY(!page.isNull());
    for (int y = 0; y < page.height(); ++y) {
        // At 72 dots per inch a pixel is a point, so x can be compared with the text area
        // directly. The scan begins two pixels past the rounded-down edge, which leaves room for
        // the soft rim of a glyph that ends there.
        for (int x = int(text.right()) + 2; x < page.width(); ++x)
            QVERIFY2(qGray(page.pixel(x, y)) > 200, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
    }
    page.save(WidgetGrab::folder(QStringLiteral("test-output/preview-scripts")) + QLatin1Char('/')
              + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'))
              + QStringLiteral("-pdf.png"));
}

namespace {

// Text as poppler gives it back, comparable with what was written: the
// presentation forms of Arabic letters folded to the letters, combining
// marks (Hebrew points) left out.
QString previewexportComparable(const QString &text)
{
    QString folded;
    // The compatibility form turns a shaped Arabic glyph such as U+FE8D back into the letter
    // U+0627. A pointed Hebrew letter keeps its points as separate marks in this form, so the
    // category test below can drop them. An accented Latin letter is composed into one character
    // and stays as it is.
    for (const QChar c : text.normalized(QString::NormalizationForm_KC)) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    }
    return folded;
}

} // namespace

// The break marks never make text harder to read than no mark: a paragraph
// as a writer types it, saved as PDF from the preview and read back. On
// each line no two word boxes overlap, every word is in the text as often
// as written, and every line is inside the page's text width. Verse kept
// with raw HTML (white-space set by a style attribute or a class), a code
// block and a span that must not wrap keep their lines.
void TstPreviewExport::marksLeaveEveryWordReadable_data()
{
    QTest::addColumn<QString>("markdown");
    // A word from the part that must stay on one line, or empty when the row asks nothing of that
    // kind.
    QTest::addColumn<QString>("oneLine");
    auto repeated = [](const QString &part, int times) {
        QStringList parts;
        for (int i = 0; i < times; ++i)
            parts.append(part);
        return parts.join(QLatin1Char(' '));
    };
    QTest::newRow("arabic sentences")
        << repeated(QString::fromUtf8("هذه فقرة طويلة جدا باللغة العربية. تحتوي على كلمات كثيرة، من اليمين إلى "
                                      "اليسار."),
                    8)
        << QString();
    QTest::newRow("hebrew with points")
        << repeated(QString::fromUtf8("שָׁלוֹם עֲלֵיכֶם וּבְרָכָה. תּוֹדָה רַבָּה, חֲבֵרִים."), 14) << QString();
    QTest::newRow("arabic, latin and numbers")
        << repeated(QString::fromUtf8("يبلغ عدد السكان 12,345 نسمة في عام 2024 according to the census report "
                                      "(النسخة 3.1) وفقا للتقرير."),
                    6)
        << QString();
    // Paragraphs drawn from a seeded generator: words of both directions,
    // numbers with separators and punctuation, in any order.
    const QStringList pieces{QString::fromUtf8("اليسار"), QString::fromUtf8("كلمات"), QString::fromUtf8("العربية"),
                             QString::fromUtf8("שלום"),   QString::fromUtf8("חברים"), QStringLiteral("census"),
                             QStringLiteral("report"),    QStringLiteral("12,345"),   QStringLiteral("3.1"),
                             QStringLiteral("2024"),      QString::fromUtf8("١٢٣")};
    // Two of the six endings are empty, so about a third of the words go without punctuation. The
    // closing bracket comes without regard to an opening one: unpaired brackets are part of what
    // the layout has to bear.
    const QStringList after{QString(), QString(), QStringLiteral("."), QStringLiteral(","), QString::fromUtf8("،"),
                            QStringLiteral(")")};
    for (const quint32 seed : {7u, 1201u, 90210u}) {
        // A fixed seed gives the same paragraph on each run, so a failing row can be run again by
        // its name. The values drawn depend on the order of the calls in this loop, and changing
        // them makes new paragraphs under the old names.
        QRandomGenerator random(seed);
        QStringList words;
        for (int i = 0; i < 160; ++i) {
            QString word = pieces.at(random.bounded(pieces.size())) + after.at(random.bounded(after.size()));
            // An opening bracket in front of about one word in eight. Brackets are mirrored by
            // direction, which makes their place between right-to-left and left-to-right words
            // worth testing.
            if (random.bounded(8) == 0)
                word.prepend(QLatin1Char('('));
            words.append(word);
        }
        QTest::newRow(qPrintable(QStringLiteral("mixed, seed %1").arg(seed))) << words.join(QLatin1Char(' '))
                                                                             << QString();
    }
    QTest::newRow("verse kept by a style attribute")
        << QString::fromUtf8("<p style=\"white-space: pre-wrap\">سطر أول من القصيدة\nسطر ثان أطول قليلا من "
                             "الأول\nשורה שלישית בעברית</p>")
        << QString();
    QTest::newRow("verse kept by a class")
        << QString::fromUtf8("<style>.verse { white-space: pre-line; }</style>\n\n<div class=\"verse\">سطر أول "
                             "من القصيدة\nسطر ثان أطول قليلا من الأول</div>")
        << QString();
    QTest::newRow("code block") << QString::fromUtf8("```\nقيمة ثم قيمة أخرى\n```") << QString();
    QTest::newRow("raw pre line") << QString::fromUtf8("<pre>قيمة ثم قيمة أخرى وأخيرة</pre>") << QString();
    // The word given last is from the start of the span. The check pairs it with one from its end,
    // so both must be found in the same line of text.
    QTest::newRow("span that must not wrap")
        << QString::fromUtf8("Latin words before it <span style=\"white-space: nowrap\">لا تكسر هذا السطر أبدا "
                             "ولا هذا الجزء</span> and after it.")
        << QString::fromUtf8("تكسر");
}

void TstPreviewExport::marksLeaveEveryWordReadable()
{
    QFETCH(QString, markdown);
    QFETCH(QString, oneLine);
    UserRecentChoice::get()->setPdfMarginsPx(QMargins(60, 60, 60, 60));
    QVERIFY(showPreview(QStringLiteral("# Scripts\n\n") + markdown + QStringLiteral("\n")));
    const QString pdf = QDir(m_project).filePath(QStringLiteral("readable.pdf"));
    QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
    m_page->exporter()->doPreviewSaveAsPdf(pdf);
    QVERIFY(exported.wait(20000));
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString prefix = TestEnvironment::makeTempDir(QStringLiteral("readable")) + QStringLiteral("/page");
    // A picture of the first page is kept for looking at; the checks below use the PDF itself and
    // not this picture.
    run("pdftoppm", {"-png", "-r", "100", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
    QImage(prefix + QStringLiteral(".png"))
        .save(WidgetGrab::folder(QStringLiteral("test-output/preview-readable")) + QLatin1Char('/') + tag
              + QStringLiteral(".png"));

    // The boxes of a line: poppler gives each glyph of shaped text a box
    // of its own; a point or other combining mark lies on its letter.
    const QRectF column = m_page->exporter()->pageLayoutFromRecentChoice().paintRect(QPageLayout::Point);
    // Collects the boxes of one text line under one key. A sorted map keeps the lines of a page in
    // order from the top, so the first overlap reported is the uppermost.
    QMap<int, QList<PdfTestFiles::Word>> lines;
    for (const PdfTestFiles::Word &word : PdfTestFiles::words(pdf)) {
        QVERIFY2(word.box.left() >= column.left() - 1 && word.box.right() <= column.right() + 1,
                 qPrintable(QStringLiteral("%1 at %2 to %3, the column from %4 to %5")
                                .arg(word.text)
                                .arg(word.box.left())
                                .arg(word.box.right())
                                .arg(column.left())
                                .arg(column.right())));
        // A box that holds nothing but combining marks is left out of the overlap check, because
        // it lies on its letter by nature. It has already been held to the column's width above.
        if (previewexportComparable(word.text).trimmed().isEmpty())
            continue;
        // The centre's height is rounded to steps of 3 points, so 200 and 201 both give 67 and, on
        // page 1, the key 100067. This lets boxes of slightly different height share a line, while
        // the factor for the page keeps the pages apart.
        lines[word.page * 100000 + qRound(word.box.center().y() / 3)].append(word);
    }
    for (auto line = lines.begin(); line != lines.end(); ++line) {
        QList<PdfTestFiles::Word> boxes = line.value();
        // Sorted by the left edge, whatever the reading direction, so that each box has only to be
        // compared with the one before it.
        std::sort(boxes.begin(), boxes.end(), [](const PdfTestFiles::Word &a, const PdfTestFiles::Word &b) {
            return a.box.left() < b.box.left();
        });
        for (int i = 1; i < boxes.size(); ++i) {
            // Neighbours may share one point, as glyph boxes often touch. Anything beyond that
            // means two pieces of text drawn over each other.
            QVERIFY2(boxes.at(i).box.left() >= boxes.at(i - 1).box.right() - 1,
                     qPrintable(QStringLiteral("%1 drawn over %2 at %3")
                                    .arg(boxes.at(i).text, boxes.at(i - 1).text)
                                    .arg(boxes.at(i).box.left())));
        }
    }

    // Every word as often as written.
    QString written = markdown;
    // The style element goes first and with its content. The next pattern removes tags alone and
    // would leave the rules between them standing as if they were words of the text.
    written.remove(QRegularExpression(QStringLiteral("<style>[^<]*</style>")));
    written.remove(QRegularExpression(QStringLiteral("<[^>]*>|```|[.,،()=]")));
    // The same punctuation is taken out of both sides, so "12,345" is compared as "12345" and
    // "3.1" as "31". The place of a comma or bracket among words of mixed direction is thereby
    // left out of the comparison.
    const QString text = previewexportComparable(CopiedText::ofPage(pdf)).remove(QRegularExpression(QStringLiteral("[.,،()=]")));
    const QStringList words = previewexportComparable(written).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                    Qt::SkipEmptyParts);
    // Poppler puts blanks between a pointed letter and the next: blanks
    // are left out on both sides.
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString source = previewexportComparable(written).remove(blanks);
    // A copy is stripped of its blanks here, since the text with its line breaks is still needed
    // below for the span that must stay on one line.
    const QString flat = QString(text).remove(blanks);
    for (const QString &word : words) {
        // A single letter would be found inside most other words, so its count says nothing about
        // the word itself.
        if (word.size() < 2)
            continue;
        // Both counts also find the word inside longer ones, and that is even, as both texts are
        // searched in the same way. Too few means lost text; too many means text that was written
        // twice.
        QVERIFY2(flat.count(word) == source.count(word),
                 qPrintable(QStringLiteral("%1: %2 times of %3").arg(word).arg(flat.count(word)).arg(source.count(word))));
    }
    // A span that must not wrap keeps its words on one line.
    if (!oneLine.isEmpty()) {
        const QStringList textLines = text.split(QLatin1Char('\n'));
        bool together = false;
        // One line has to hold the early word of the span and the late one. Finding them on
        // different lines would mean that the span was broken.
        for (const QString &line : textLines)
            together = together || (line.contains(oneLine) && line.contains(QString::fromUtf8("الجزء")));
        QVERIFY2(together, qPrintable(text));
    }
}

// Arabic whose white space is kept, in verse that wraps and in a span that
// must not wrap, saved as PDF and as a phone picture: every word inside the
// column, as often as written; in the picture, nothing in the margin beside
// the column, and the words after the span on the lines below it.
void TstPreviewExport::keptWhiteSpaceStaysInsideTheColumn_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QString>("output");
    QStringList after;
    // The numbered words are told apart in the result. In the count "after1" is found eleven
    // times, once as itself and once in each of after10 to after19, on both sides alike.
    for (int i = 1; i <= 24; ++i)
        after << QStringLiteral("after%1").arg(i);
    // The first line is far longer than the column, so kept white space must still allow it to
    // wrap, while the two written line breaks stay.
    const QString verse = QString::fromUtf8("<p style=\"white-space: pre-wrap\">سطر أول من القصيدة الطويلة جدا التي "
                                            "تمتد على عرض الصفحة كله وأكثر منه بكثير ثم تمضي أبعد من ذلك إلى "
                                            "ما وراء الهامش كله وتعود\nسطر ثان أطول قليلا من الأول "
                                            "يحمل كلمات كثيرة أخرى حتى نهايته البعيدة جدا\nשורה שלישית בעברית ארוכה "
                                            "מאוד שממשיכה הלאה והלאה עד סוף העמוד</p>\n\n")
                          + after.join(QLatin1Char(' '));
    const QString span = QString::fromUtf8("Latin words before it <span style=\"white-space: nowrap\">لا تكسر هذا "
                                           "السطر أبدا</span> ")
                         + after.join(QLatin1Char(' '));
    const QString lines = QString::fromUtf8("<p style=\"white-space: pre\">سطر قصير أول\nسطر ثان، قصير أيضا.</p>\n\n")
                          + after.join(QLatin1Char(' '));
    QTest::newRow("pre-wrap verse, PDF") << verse << "pdf";
    QTest::newRow("pre-wrap verse, picture") << verse << "png";
    QTest::newRow("nowrap span, PDF") << span << "pdf";
    QTest::newRow("nowrap span, picture") << span << "png";
    QTest::newRow("pre lines, PDF") << lines << "pdf";
    QTest::newRow("pre lines, picture") << lines << "png";
}

void TstPreviewExport::keptWhiteSpaceStaysInsideTheColumn()
{
    QFETCH(QString, markdown);
    QFETCH(QString, output);
    // The phone picture is 375 pixels wide, so 60 on each side would leave it 255 for the text; 20
    // leaves 335.
    const int margin = output == QLatin1String("pdf") ? 60 : 20;
    UserRecentChoice::get()->setPdfMarginsPx(QMargins(margin, margin, margin, margin));
    UserRecentChoice::get()->setPictureForDesktop(false);
    UserRecentChoice::get()->setPictureForMobile(true);
    UserRecentChoice::get()->setPictureMarginsPx(QMargins(margin, margin, margin, margin));
    QVERIFY(showPreview(QStringLiteral("# Kept\n\n") + markdown + QStringLiteral("\n")));
    // Makes a file name of the row's name: "pre-wrap verse, PDF" becomes
    // "kept-pre-wrap-verse-PDF".
    const QString tag = QStringLiteral("kept-") + QString::fromLatin1(QTest::currentDataTag())
                                                      .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                      .remove(QLatin1Char(','));
    QString written = markdown;
    written.remove(QRegularExpression(QStringLiteral("<[^>]*>|[.,،]")));
    const QStringList words = previewexportComparable(written).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                    Qt::SkipEmptyParts);
    if (output == QLatin1String("pdf")) {
        const QString pdf = QDir(m_project).filePath(tag + QStringLiteral(".pdf"));
        QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
        m_page->exporter()->doPreviewSaveAsPdf(pdf);
        QVERIFY(exported.wait(20000));
        const QString prefix = TestEnvironment::makeTempDir(QStringLiteral("kept")) + QStringLiteral("/page");
        run("pdftoppm", {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
        QImage(prefix + QStringLiteral(".png"))
            .save(WidgetGrab::folder(QStringLiteral("test-output/preview-kept")) + QLatin1Char('/') + tag + QStringLiteral(".png"));
        const QRectF column = m_page->exporter()->pageLayoutFromRecentChoice().paintRect(QPageLayout::Point);
        for (const PdfTestFiles::Word &word : PdfTestFiles::words(pdf)) {
            QVERIFY2(word.box.left() >= column.left() - 1 && word.box.right() <= column.right() + 1,
                     qPrintable(QStringLiteral("%1 at %2 to %3, the column from %4 to %5")
                                    .arg(word.text)
                                    .arg(word.box.left())
                                    .arg(word.box.right())
                                    .arg(column.left())
                                    .arg(column.right())));
        }
        // Blanks go on both sides, as poppler sets them between pointed letters and at line ends
        // where none was written.
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        const QString flat =
            previewexportComparable(CopiedText::ofPage(pdf)).remove(QRegularExpression(QStringLiteral("[.,،]"))).remove(blanks);
        const QString source = previewexportComparable(written).remove(blanks);
        for (const QString &word : words)
            QVERIFY2(flat.count(word) == source.count(word), qPrintable(word));
        return;
    }
    const QString png = QDir(m_project).filePath(tag + QStringLiteral(".png"));
    QSignalSpy exported(SignalBus::get(), &SignalBus::pictureFileExported);
    m_page->exporter()->exportPreviewToSinglePagePicture(png);
    QVERIFY(exported.wait(20000));
    const QImage picture(png);
    picture.save(WidgetGrab::folder(QStringLiteral("test-output/preview-kept")) + QLatin1Char('/') + tag + QStringLiteral(".png"));
    // The full phone width also means that the picture was not widened, which would happen if a
    // line ran past it.
    QCOMPARE(picture.width(), 375);
    // Nothing is drawn in the margin right of the column.
    const QRgb background = picture.pixel(picture.width() - 1, picture.height() - 1);
    for (int y = 0; y < picture.height(); ++y) {
        // With a margin of 20 the column ends at 355, so columns 357 to 374 are examined. Each
        // pixel must be exactly the background's colour, taken from the bottom right corner, which
        // lies in the margin itself.
        for (int x = picture.width() - margin + 2; x < picture.width(); ++x)
            QVERIFY2(picture.pixel(x, y) == background, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
    }
    // The lines the page laid its words out in, as the engine measured
    // them, all inside the column too.
    const QString laidOut = m_page->webView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral(
        "(function () { var r = document.createRange(); r.selectNodeContents(document.querySelector('.doc-content'));"
        " var w = 0; var rects = r.getClientRects(); for (var i = 0; i < rects.length; ++i) w = Math.max(w, rects[i].right);"
        " return w <= document.documentElement.clientWidth + 1; })()")).toString();
    // The script answers with a boolean, which reads as "true" here. A script that failed gives an
    // empty text instead, so it cannot pass for a good answer.
    QCOMPARE(laidOut, QStringLiteral("true"));
}

namespace {

// Each line of text of the page's paragraphs and code blocks, as the engine
// laid it out: its top, left and right edge, and how many text nodes the
// block holds.
const char PREVIEWEXPORT_LINES_SCRIPT[] = R"(
(function () {
    var out = [];
    var blocks = document.querySelectorAll('.doc-content p, .doc-content pre');
    for (var i = 0; i < blocks.length; ++i) {
        var range = document.createRange();
        range.selectNodeContents(blocks[i]);
        var rects = range.getClientRects();
        var lines = {};
        for (var j = 0; j < rects.length; ++j) {
            var r = rects[j];
            if (r.width === 0)
                continue;
            var line = lines[r.top] || (lines[r.top] = [r.left, r.right]);
            line[0] = Math.min(line[0], r.left);
            line[1] = Math.max(line[1], r.right);
        }
        var tops = Object.keys(lines).map(Number).sort(function (a, b) { return a - b; });
        var walker = document.createTreeWalker(blocks[i], NodeFilter.SHOW_TEXT, null, false);
        var texts = 0;
        while (walker.nextNode())
            ++texts;
        out.push({texts: texts, lines: tops.map(function (t) { return [t, lines[t][0], lines[t][1]].join(' '); })});
    }
    return JSON.stringify(out);
})()
)";

} // namespace

// A long run without a blank, given to the engine in pieces, is laid out as
// the same run uncut: in a paragraph, after words, in a code block and in a
// paragraph that keeps its white space, every line where it was, and the
// view looks the same.
void TstPreviewExport::longRunsLayOutAsUncut()
{
    // No blank, and none of the signs Markdown uses for emphasis, code or HTML. The run therefore
    // reaches the page as written, as one word.
    const QString characters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,;=+/");
    QRandomGenerator random(2611);
    QString run;
    for (int i = 0; i < 3000; ++i)
        run += characters.at(random.bounded(characters.size()));
    // Four blocks come out of this, in the order the script collects them: the run alone, the run
    // between words, the code block, and the paragraph that keeps its white space. The indexes
    // used below rely on that order.
    QVERIFY(showPreview(QStringLiteral("# Runs\n\n") + run + QStringLiteral("\n\nWords before ") + run
                        + QStringLiteral(" and after.\n\n```\n") + run + QStringLiteral("\n```\n\n<p style=\"white-space: pre-wrap\">")
                        + run + QStringLiteral("</p>\n")));
    QWebView *view = m_page->webView();
    // Measures the page the view holds at the moment of the call. It is called once for the cut
    // page and once for the uncut one, so it must run after the load it is meant for.
    const auto laidOut = [view]() {
        return QJsonDocument::fromJson(
                   view->page()->mainFrame()->evaluateJavaScript(QLatin1String(PREVIEWEXPORT_LINES_SCRIPT)).toString().toUtf8())
            .array();
    };
    const QJsonArray cut = laidOut();
    // Grabbed before the other page is loaded into the same view; the last check compares it pixel
    // by pixel.
    const QImage cutShot = view->grab().toImage();
    QCOMPARE(cut.size(), 4);
    for (const QJsonValue block : cut) {
        // Given in pieces, the page's script leaving them where white space
        // is kept; and laid out in many lines.
        QVERIFY2(block[QLatin1String("texts")].toInt() >= 5, qPrintable(QString::number(block[QLatin1String("texts")].toInt())));
    }
    QVERIFY(cut.at(0)[QLatin1String("lines")].toArray().size() > 10);
    QVERIFY(cut.at(2)[QLatin1String("lines")].toArray().size() > 10);

    // The same page with the run in one piece.
    QString page = FileUtils::readFileToString(m_page->previewFile(), nullptr, "UTF-8");
    // These comments stand between the pieces of the run and part it into several text nodes. Were
    // the marker no longer written, removing it would change nothing and the comparison would
    // prove nothing.
    QVERIFY(page.contains(QLatin1String("<!--run-->")));
    // The uncut page is put beside the preview file, so relative addresses in it lead to the same
    // places.
    const QString uncutFile = QFileInfo(m_page->previewFile()).absolutePath() + QStringLiteral("/uncut.html");
    QVERIFY(FileUtils::writeStringToFile(uncutFile, page.remove(QLatin1String("<!--run-->"))));
    QSignalSpy loaded(view, &QWebView::loadFinished);
    PreviewWebPage::load(view, QUrl::fromLocalFile(uncutFile));
    QVERIFY(loaded.wait(20000));
    const QJsonArray uncut = laidOut();
    QCOMPARE(uncut.size(), cut.size());
    for (int i = 0; i < cut.size(); ++i) {
        // Fewer text nodes show that the second page really holds the run in longer pieces. Only
        // then does it mean something that all line edges are equal.
        QVERIFY(uncut.at(i)[QLatin1String("texts")].toInt() < cut.at(i)[QLatin1String("texts")].toInt());
        QCOMPARE(uncut.at(i)[QLatin1String("lines")].toArray(), cut.at(i)[QLatin1String("lines")].toArray());
    }
    // Equal pixels need the same view at the same size, so nothing may resize the view between the
    // two grabs.
    QCOMPARE(view->grab().toImage(), cutShot);
    cutShot.save(WidgetGrab::folder(QStringLiteral("test-output/preview-readable")) + QStringLiteral("/long-runs.png"));
}

// A table wider than the page loses no column on paper or in a picture:
// every column's text is in the PDF, inside the page, and every column's
// coloured mark is in the picture; nothing is left in a scroll box.
void TstPreviewExport::wideTableKeepsEveryColumn_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("device");
    QTest::newRow("Save as PDF, desktop") << "pdf" << "desktop";
    QTest::newRow("Save as Picture, desktop") << "png" << "desktop";
    QTest::newRow("Save as Picture, tablet") << "png" << "tablet";
    QTest::newRow("Save as Picture, phone") << "png" << "mobile";
}

void TstPreviewExport::wideTableKeepsEveryColumn()
{
    QFETCH(QString, output);
    QFETCH(QString, device);
    const int columns = 20;
    // A colour of its own for each column, from (40, 200, 30) for the first to (230, 29, 239) for
    // the twentieth. All values stay within 0 to 255, and red grows by 10 a column, so no two are
    // alike.
    auto colour = [](int column) { return QColor(40 + 10 * column, 200 - 9 * column, 30 + 11 * column); };
    QString markdown = QStringLiteral("# Wide\n\nBefore the table.\n\n|");
    QString rule = QStringLiteral("|");
    for (int column = 0; column < columns; ++column) {
        markdown += QStringLiteral(" Heading%1 |").arg(column + 1);
        rule += QStringLiteral("---|");
    }
    markdown += QLatin1Char('\n') + rule + QLatin1Char('\n');
    for (int row = 1; row <= 3; ++row) {
        markdown += QLatin1Char('|');
        for (int column = 0; column < columns; ++column) {
            // Each cell has a mark of 8 by 8 pixels for the picture and a short text for the PDF:
            // "a1" in the first column of the first row, "t3" in the last of the third.
            markdown += QStringLiteral(" <span style=\"display:inline-block;width:8px;height:8px;background:%1\">"
                                       "</span> %2%3 |")
                            .arg(colour(column).name())
                            .arg(QChar('a' + column))
                            .arg(row);
        }
        markdown += QLatin1Char('\n');
    }
    markdown += QStringLiteral("\nAfter the table.\n");
    UserRecentChoice *choice = UserRecentChoice::get();
    // Each device is switched on or off by itself, so the others have to be switched off as well,
    // or an earlier default could still count.
    choice->setPdfForDesktop(device == QLatin1String("desktop"));
    choice->setPdfForMobile(device == QLatin1String("mobile"));
    choice->setPictureForDesktop(device == QLatin1String("desktop"));
    choice->setPictureForTablet(device == QLatin1String("tablet"));
    choice->setPictureForMobile(device == QLatin1String("mobile"));
    QVERIFY(showPreview(markdown));
    const QString tag = QStringLiteral("wide-table-%1-%2").arg(output, device);

    if (output == QLatin1String("pdf")) {
        const QString pdf = QDir(m_project).filePath(tag + QStringLiteral(".pdf"));
        QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
        m_page->exporter()->doPreviewSaveAsPdf(pdf);
        QVERIFY(exported.wait(20000));
        QSizeF pageSize;
        const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf, &pageSize);
        QSet<QString> found;
        for (const PdfTestFiles::Word &word : words) {
            found.insert(word.text);
            // Held against the paper's edge rather than the text area, because the row is about
            // columns that are lost, not about margins.
            QVERIFY2(word.box.right() <= pageSize.width(), qPrintable(word.text));
        }
        for (int column = 0; column < columns; ++column) {
            for (int row = 1; row <= 3; ++row) {
                const QString cell = QStringLiteral("%1%2").arg(QChar('a' + column)).arg(row);
                QVERIFY2(found.contains(cell), qPrintable(cell));
            }
        }
        const QString prefix = TestEnvironment::makeTempDir(QStringLiteral("wide")) + QStringLiteral("/page");
        run("pdftoppm", {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, prefix});
        QImage(prefix + QStringLiteral(".png"))
            .save(WidgetGrab::folder(QStringLiteral("test-output/preview-wide-table")) + QLatin1Char('/') + tag
                  + QStringLiteral(".png"));
        return;
    }
    const QString png = QDir(m_project).filePath(tag + QStringLiteral(".png"));
    QSignalSpy exported(SignalBus::get(), &SignalBus::pictureFileExported);
    m_page->exporter()->exportPreviewToSinglePagePicture(png);
    QVERIFY(exported.wait(20000));
    const QImage picture(png);
    QVERIFY(!picture.isNull());
    picture.save(WidgetGrab::folder(QStringLiteral("test-output/preview-wide-table")) + QLatin1Char('/') + tag
                 + QStringLiteral(".png"));
    // Each column's marks: whole squares of its colour, once in each row.
    QVector<int> pixels(columns, 0);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            for (int column = 0; column < columns; ++column) {
                // An exact comparison: a mark scaled or blended with its surroundings would lose
                // pixels here. That is wanted, as the marks must come through at their full size.
                if (pixel == colour(column).rgb())
                    ++pixels[column];
            }
        }
    }
    // Three rows of 8 by 8 make 192 pixels. A column cut off at the picture's edge, or left in a
    // scrolled part, falls short of that.
    for (int column = 0; column < columns; ++column)
        QVERIFY2(pixels.at(column) >= 3 * 8 * 8, qPrintable(QStringLiteral("column %1: %2 pixels")
                                                                .arg(column + 1)
                                                                .arg(pixels.at(column))));
}

QString TstPreviewExport::exportShown(const QString &output, const QString &tag)
{
    const QString path = QDir(m_project).filePath(tag + QLatin1Char('.') + output);
    const bool pdf = output == QLatin1String("pdf");
    // Both signals are of the same type, so one expression can choose between them. The spy must
    // watch the right one: a picture that was turned into a PDF would let this wait run out.
    QSignalSpy exported(SignalBus::get(), pdf ? &SignalBus::pdfFileExported : &SignalBus::pictureFileExported);
    if (pdf)
        m_page->exporter()->doPreviewSaveAsPdf(path);
    else
        m_page->exporter()->exportPreviewToSinglePagePicture(path);
    if (!exported.wait(30000))
        return QString();
    if (pdf) {
        const QString prefix = TestEnvironment::makeTempDir(QStringLiteral("shown")) + QStringLiteral("/page");
        run("pdftoppm", {"-png", "-r", "72", "-f", "1", "-l", "1", "-singlefile", path, prefix});
        // QFile::copy() does not overwrite, so the picture of an earlier run has to go first.
        QFile::remove(WidgetGrab::folder(QStringLiteral("test-output/preview-tables")) + QLatin1Char('/') + tag + QStringLiteral(".png"));
        QFile::copy(prefix + QStringLiteral(".png"),
                    WidgetGrab::folder(QStringLiteral("test-output/preview-tables")) + QLatin1Char('/') + tag + QStringLiteral(".png"));
    } else {
        QImage(path).save(WidgetGrab::folder(QStringLiteral("test-output/preview-tables")) + QLatin1Char('/') + tag
                          + QStringLiteral(".png"));
    }
    return path;
}

// Tables with no room as they stand, on paper and in pictures: in a list
// item, nested in a cell, with a picture wider than the page in a cell.
// Every cell's word is on the page and no two words are drawn over each
// other (PDF), every cell's mark is whole in the picture, and a table that
// fits is laid out as it is alone.
void TstPreviewExport::tablesFitTheirPlaces_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("device");
    QTest::newRow("Save as PDF, desktop") << "pdf" << "desktop";
    QTest::newRow("Save as PDF, landscape") << "pdf" << "landscape";
    QTest::newRow("Save as Picture, desktop") << "png" << "desktop";
    QTest::newRow("Save as Picture, phone") << "png" << "mobile";
}

void TstPreviewExport::tablesFitTheirPlaces()
{
    QFETCH(QString, output);
    QFETCH(QString, device);
    // Kept as a function because it is needed twice: making a new page with init() drops the
    // stored choices, and both exports must be made with the same ones.
    const auto choose = [&device]() {
        UserRecentChoice *choice = UserRecentChoice::get();
        choice->setPdfMarginsPx(QMargins(60, 60, 60, 60));
        choice->setPdfLayoutPortrait(device != QLatin1String("landscape"));
        choice->setPictureForDesktop(device != QLatin1String("mobile"));
        choice->setPictureForMobile(device == QLatin1String("mobile"));
    };
    choose();
    QVERIFY(TableOfTables::writeWidePicture(m_project));
    const QString tag = QStringLiteral("table-of-tables-%1-%2").arg(output, device);

    QVERIFY(showPreview(TableOfTables::markdown()));
    const QString file = exportShown(output, tag);
    QVERIFY(!file.isEmpty());
    // The table that fits, alone; a new page, as the preview of the same
    // document would update in place.
    cleanup();
    init();
    choose();
    // The reference for the tables that need no fitting. Comparing with this export, rather than
    // with fixed numbers, keeps the test independent of the fonts installed.
    QVERIFY(showPreview(TableOfTables::fittingMarkdown()));
    const QString alone = exportShown(output, tag + QStringLiteral("-alone"));
    QVERIFY(!alone.isEmpty());

    if (output == QLatin1String("pdf")) {
        QSizeF pageSize;
        const QList<PdfTestFiles::Word> words = PdfTestFiles::words(file, &pageSize);
        const QString fault = TableOfTables::pdfFault(words, pageSize, 40);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        const auto reference = TableOfTables::fittingPlaces(PdfTestFiles::words(alone));
        const auto places = TableOfTables::fittingPlaces(words);
        // Checked before the places are compared, since looking up a word that is missing would
        // give zeros and a misleading message.
        QCOMPARE(places.keys(), TableOfTables::fittingWords());
        for (auto it = reference.begin(); it != reference.end(); ++it) {
            // The first value is the place across, which may differ by less than a point; the
            // second is the height, within half a point. A table shrunk along with its neighbours
            // would fail by its height.
            QVERIFY2(qAbs(places.value(it.key()).first - it.value().first) < 1
                         && qAbs(places.value(it.key()).second - it.value().second) < 0.5,
                     qPrintable(QStringLiteral("%1 at %2 high %3, alone at %4 high %5")
                                    .arg(it.key())
                                    .arg(places.value(it.key()).first)
                                    .arg(places.value(it.key()).second)
                                    .arg(it.value().first)
                                    .arg(it.value().second)));
        }
        return;
    }
    const QImage picture(file);
    QVERIFY(!picture.isNull());
    const auto marks = TableOfTables::pictureMarks(picture);
    // The first value of a mark is its number of pixels, the second its place across. A word
    // without a mark gives 0 for both and so fails here.
    for (const QString &word : TableOfTables::allWords())
        QVERIFY2(marks.value(word).first >= 56, qPrintable(QStringLiteral("the mark of %1: %2 pixels")
                                                               .arg(word)
                                                               .arg(marks.value(word).first)));
    // The nested table stays inside its cell, left of the next one.
    for (const QString &word : TableOfTables::nestedWords())
        QVERIFY2(marks.value(word).second + 8 < marks.value(TableOfTables::outerWords().at(1)).second,
                 qPrintable(QStringLiteral("the mark of %1 at %2, the next cell's at %3")
                                .arg(word)
                                .arg(marks.value(word).second)
                                .arg(marks.value(TableOfTables::outerWords().at(1)).second)));
    const auto reference = TableOfTables::pictureMarks(QImage(alone));
    // Within one pixel of where the mark stands when the table is alone, so the tables made to fit
    // have not moved the one that already did.
    for (const QString &word : TableOfTables::fittingWords())
        QVERIFY2(qAbs(marks.value(word).second - reference.value(word).second) <= 1,
                 qPrintable(QStringLiteral("the mark of %1 at %2, alone at %3")
                                .arg(word)
                                .arg(marks.value(word).second)
                                .arg(reference.value(word).second)));
}

// A picture whose page runs past its width is widened and as tall as the
// page laid out in the wider view: no blank band below the last line.
void TstPreviewExport::widenedPictureIsAsTallAsItsPage()
{
    UserRecentChoice::get()->setPictureForDesktop(false);
    UserRecentChoice::get()->setPictureForMobile(true);
    // The box is wider than a phone's picture, so the picture has to be widened. The paragraphs
    // after it need fewer lines in the wider view, and the page becomes shorter than it was when
    // first measured.
    QString markdown = QStringLiteral("# Wide\n\n<div style=\"width: 900px; height: 20px; background: #336699\"></div>\n\n");
    for (int i = 0; i < 30; ++i)
        markdown += QStringLiteral("Paragraph %1 holds words enough for several lines in a narrow picture, and for "
                                   "one or two in a wide one.\n\n")
                        .arg(i);
    markdown += QStringLiteral("The last line.\n");
    QVERIFY(showPreview(markdown));
    const QString png = exportShown(QStringLiteral("png"), QStringLiteral("widened-picture"));
    QVERIFY(!png.isEmpty());
    const QImage picture(png);
    // Proves that the picture was widened at all; the count of blank rows means something only
    // then.
    QVERIFY(picture.width() >= 900);
    // Rows of the background's colour only, from the bottom up.
    const QRgb background = picture.pixel(picture.width() - 1, picture.height() - 1);
    int blank = 0;
    // Counts rows from the bottom that hold nothing but the background, up to the first with
    // something in it. A height kept from the narrow layout would show here as a high band, since
    // thirty paragraphs lose several lines each.
    for (int y = picture.height() - 1; y >= 0; --y) {
        bool plain = true;
        for (int x = 0; x < picture.width() && plain; ++x)
            plain = picture.pixel(x, y) == background;
        if (!plain)
            break;
        ++blank;
    }
    QVERIFY2(blank < 120, qPrintable(QStringLiteral("%1 blank rows of %2").arg(blank).arg(picture.height())));
}

void TstPreviewExport::widenedPictureHoldsWhatRanPast_data()
{
    // The right-most thing on the page ends in a mark of a colour of its own
    // (MARK_WIDTH pixels wide).
    const QString mark = QStringLiteral("<span style=\"display: inline-block; width: 12px; height: 12px; "
                                        "background: #e0107a\"></span>");
    QTest::addColumn<QString>("markdown");
    QString words;
    for (int i = 0; i < 40; ++i)
        words += QStringLiteral("word%1 ").arg(i);
    // Forty words and the mark on a line that may not wrap, so the mark stands at the far end of
    // the overlong line.
    QTest::newRow("nowrap line") << QStringLiteral("<p style=\"white-space: nowrap\">") + words + mark
                                        + QStringLiteral("</p>");
    QTest::newRow("900 px box") << QStringLiteral("<div style=\"width: 900px; height: 24px; background: #336699; "
                                                  "text-align: right\">")
                                       + mark + QStringLiteral("</div>");
}

// A picture widened for what ran past its width holds it whole: the
// centred column moves right as the picture widens, and what ran past
// moves with it.
void TstPreviewExport::widenedPictureHoldsWhatRanPast()
{
    QFETCH(QString, markdown);
    UserRecentChoice::get()->setPictureForDesktop(false);
    UserRecentChoice::get()->setPictureForMobile(true);
    QString text = QStringLiteral("# Past the edge\n\n") + markdown + QStringLiteral("\n\n");
    for (int i = 0; i < 6; ++i)
        text += QStringLiteral("Paragraph %1 in a narrow picture.\n\n").arg(i);
    QVERIFY(showPreview(text));
    const QString png = exportShown(QStringLiteral("png"),
                                    QStringLiteral("ran-past-")
                                        + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '),
                                                                                               QLatin1Char('-')));
    QVERIFY(!png.isEmpty());
    const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
    // Wider than the phone's own width, so this is a widened picture and the mark was beyond the
    // edge before.
    QVERIFY(picture.width() > 375);
    // The mark's columns: all of its 12, none at the picture's right edge.
    int left = picture.width();
    int right = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor colour(picture.pixel(x, y));
            // The mark's colour is #e0107a, which is 224, 16 and 122. Each part may be off by up
            // to 23, so that pixels blended at the mark's rim are still found.
            if (qAbs(colour.red() - 0xe0) < 24 && qAbs(colour.green() - 0x10) < 24 && qAbs(colour.blue() - 0x7a) < 24) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
        }
    }
    QVERIFY2(right >= 0, "the mark is not in the picture");
    // Eleven columns of the twelve are enough, as one may be lost at the rim. The last must lie
    // left of the picture's final column: a mark that touches the edge could have been cut there.
    QVERIFY2(right - left + 1 >= 11 && right < picture.width() - 1,
             qPrintable(QStringLiteral("the mark from %1 to %2 in a picture %3 wide")
                            .arg(left)
                            .arg(right)
                            .arg(picture.width())));
}

void TstPreviewExport::pdfPictureKeepsTheScreensDetail()
{
    // The view on screen has its pictures no wider than itself; the page
    // saved as PDF has them at the widest screen's width (at least 1024
    // pixels), however narrow the view.
    QImage image(3000, 1500, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QVERIFY(image.save(QDir(m_project).filePath(QStringLiteral("detail.png"))));
    UserRecentChoice::get()->setPdfForDesktop(true);
    QVERIFY(showPreview(QStringLiteral("# Detail\n\n![detail](detail.png)\n\nBelow the picture.\n")));
    // Waits for the picture itself, which loads after the page. A picture that failed is
    // "complete" too, but with a natural width of 0, so both are asked.
    QTRY_VERIFY_WITH_TIMEOUT(m_page->webView()->page()->mainFrame()
                                 ->evaluateJavaScript("document.images.length && document.images[0].complete"
                                                      " && document.images[0].naturalWidth > 0")
                                 .toBool(),
                             20000);
    // Reckoned in device pixels, as a screen of double density shows twice as many of the
    // picture's pixels in the same width.
    const int viewWidth = qRound(m_page->webView()->width() * m_page->webView()->devicePixelRatioF());
    QVERIFY(m_page->webView()->page()->mainFrame()->evaluateJavaScript("document.images[0].naturalWidth").toInt()
            <= viewWidth);
    const QString pdf = QDir(m_project).filePath(QStringLiteral("detail.pdf"));
    QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
    m_page->exporter()->doPreviewSaveAsPdf(pdf);
    QVERIFY(exported.wait(30000));
    // One line per picture (after two heading lines): width and height are
    // its fourth and fifth columns.
    const QStringList listed = QString::fromUtf8(PdfTestFiles::runTool(QStringLiteral("pdfimages"),
                                                                       {QStringLiteral("-list"), pdf}))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QList<QSize> sizes;
    for (const QString &line : listed.mid(2)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        // Lines too short to hold a width and a height are passed over rather than read as a size
        // of zero.
        if (columns.size() > 4)
            sizes.append(QSize(columns.at(3).toInt(), columns.at(4).toInt()));
    }
    QVERIFY2(!sizes.isEmpty(), qPrintable(listed.join(QLatin1Char('\n'))));
    // The widest picture counts, because the file may list further ones beside it.
    const QSize widest = *std::max_element(sizes.cbegin(), sizes.cend(), [](const QSize &a, const QSize &b) {
        return a.width() < b.width();
    });
    // Both bounds matter. The first is the detail promised for paper, the second shows that the
    // screen's smaller picture was not simply reused.
    QVERIFY2(widest.width() >= 1024 && widest.width() > viewWidth,
             qPrintable(QStringLiteral("%1 x %2").arg(widest.width()).arg(widest.height())));
    // The view on screen keeps its own.
    QVERIFY(m_page->webView()->page()->mainFrame()
                ->evaluateJavaScript("document.images[0].complete && document.images[0].naturalWidth > 0"
                                     " && document.images[0].naturalWidth <= " + QString::number(viewWidth))
                .toBool());
}

void TstPreviewExport::mobilePdfIsOneTallPage()
{
    UserRecentChoice::get()->setPdfForDesktop(false);
    UserRecentChoice::get()->setPdfForMobile(true);
    // Margins far beyond the page's own width. The page must still come out 281 points wide and as
    // a single one, so margins that leave no room for the text may not decide the size.
    UserRecentChoice::get()->setPdfMarginsPx(QMargins(1000, 1000, 1000, 1000));
    QString markdown = QStringLiteral("# Phone\n\n");
    for (int i = 0; i < 40; ++i)
        markdown += QStringLiteral("Paragraph %1 of the phone page.\n\n").arg(i);
    QVERIFY(showPreview(markdown));
    const QString pdf = QDir(m_project).filePath("phone.pdf");
    QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
    m_page->exporter()->doPreviewSaveAsPdf(pdf);
    QVERIFY(exported.wait(20000));
    const QString info = run("pdfinfo", {pdf});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
    const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(info);
    QVERIFY2(size.hasMatch(), qPrintable(info));
    QVERIFY2(qAbs(size.captured(1).toDouble() - 281) < 1.0, qPrintable(info));
    // One page as tall as the search found, taller than a phone screen.
    QVERIFY2(size.captured(2).toDouble() > 609, qPrintable(info));
    // The exporter's own height, in millimetres, must agree with the page size written in the file
    // to less than two points, so the page is as tall as the exporter settled on.
    QVERIFY(qAbs(AppUtils::mmToPX(m_page->exporter()->pdfMinHeightMM()) - size.captured(2).toDouble()) < 2.0);
    int exitCode = -1;
    const QString check = run("qpdf", {"--check", pdf}, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(check));
}

void TstPreviewExport::mobilePictureIs375Wide()
{
    // No device is chosen here. After init() has cleared the stored choices a picture is made for
    // the phone, so the 375 below is also a check of the default.
    QVERIFY(showPreview("# Picture\n\nA short page.\n"));
    const QString png = QDir(m_project).filePath("phone.png");
    QSignalSpy exported(SignalBus::get(), &SignalBus::pictureFileExported);
    QSignalSpy notice(SignalBus::get(), &SignalBus::showProgressNotification);
    m_page->exporter()->exportPreviewToSinglePagePicture(png);
    QVERIFY(exported.wait(20000));
    QCOMPARE(exported.first().at(0).toString(), png);
    QCOMPARE(notice.first().at(1).toString(), QStringLiteral("Exporting as picture..."));
    // The format is asked of the file's content through the reader, and the size without decoding
    // the whole picture.
    QImageReader reader(png);
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size().width(), 375);
    QVERIFY(reader.size().height() > 0);
}

void TstPreviewExport::tooLongPictureBecomesPdf()
{
    QString markdown = QStringLiteral("# Long\n\n");
    for (int i = 0; i < 500; ++i)
        markdown += QStringLiteral("Line %1 of a page far too long for one picture.\n\n").arg(i);
    QVERIFY(showPreview(markdown));
    const QString png = QDir(m_project).filePath("long.png");
    QSignalSpy pictures(SignalBus::get(), &SignalBus::pictureFileExported);
    QSignalSpy pdfs(SignalBus::get(), &SignalBus::pdfFileExported);
    ScriptedModalCalls modal;
    // The answer must be in place before the export starts: the message opens during it, and a
    // real box would wait for a click.
    modal.answers << QStringLiteral("OK");
    m_page->exporter()->exportPreviewToSinglePagePicture(png);
    QVERIFY(pdfs.wait(30000));
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().text, QStringLiteral("The page is too long so it will be saved as a PDF file instead."));
    // The PDF takes the place and base name of the picture asked for, so "long.png" becomes
    // "long.pdf" in the same folder, and no file is left under the first name.
    QCOMPARE(pdfs.first().at(0).toString(), QDir(m_project).filePath("long.pdf"));
    QVERIFY(pictures.isEmpty());
    QVERIFY(!QFile::exists(png));
    const QString info = run("pdfinfo", {QDir(m_project).filePath("long.pdf")});
    QVERIFY2(info.contains("(A4)"), qPrintable(info));
}

void TstPreviewExport::withoutPreviewStyleTheWorkerRenders()
{
    UserRecentChoice::get()->setPdfUsePreviewStyle(false);
    // The same text goes to the file and to the preview, so the result does not depend on which of
    // the two the worker takes it from.
    QVERIFY(FileUtils::writeStringToFile(m_document, "# Plain\n\nText.\n"));
    QVERIFY(showPreview("# Plain\n\nText.\n"));
    // Counted just before the export and again right after the call. An equal number means that no
    // further web view was made for printing, as the worker does this job alone.
    const int views = m_page->findChildren<CustomQtWebView *>().size();
    const QString pdf = QDir(m_project).filePath("plain.pdf");
    QSignalSpy exported(BackgroundTask::get(), &BackgroundTask::documentPdfFileExported);
    m_page->exporter()->doPreviewSaveAsPdf(pdf);
    QCOMPARE(m_page->findChildren<CustomQtWebView *>().size(), views);
    QVERIFY(exported.wait(20000));
    QCOMPARE(exported.first().at(0).toString(), pdf);
    // The second value of the worker's signal tells success; the signal arrives after a failure
    // too, so it has to be looked at.
    QVERIFY(exported.first().at(1).toBool());
    QVERIFY(ExportedFile::isComplete(WorkerTest::contentOf(pdf), ExportedFile::Pdf));
}

void TstPreviewExport::saveAsPdfStartsInRememberedFolder()
{
    const QString folder = WorkerTest::makeProject({}, QStringLiteral("pdfs"));
    UserRecentChoice::get()->setPdfLocation(folder);
    QVERIFY(showPreview("# Monthly Figures\n\nText.\n"));
    const QString other = WorkerTest::makeProject({}, QStringLiteral("other"));
    ScriptedModalCalls modal;
    // One answer is used up by each dialog, in order. The folder answered differs from the
    // remembered one, so the test can tell the place proposed from the place taken.
    modal.answers << QDir(other).filePath("chosen.pdf");
    QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
    emit SignalBus::get()->previewSaveAsPdf();
    QCOMPARE(modal.calls.first().kind, QStringLiteral("saveFile"));
    QCOMPARE(modal.calls.first().title, QStringLiteral("Save as PDF"));
    // The proposed name is made of the remembered folder and the document's first heading, not of
    // the file name Notes.md.
    QCOMPARE(modal.calls.first().dir, QDir(folder).filePath("Monthly Figures.pdf"));
    QCOMPARE(modal.calls.first().filter, QStringLiteral("PDF Files (*.pdf)"));
    // Already remembered when the command returns, before the export has finished; the wait for
    // the file comes after it.
    QCOMPARE(UserRecentChoice::get()->pdfLocation(), other);
    QVERIFY(exported.wait(20000));
    // An empty answer ends the command.
    modal.answers << QString();
    emit SignalBus::get()->previewSaveAsPicture();
    QCOMPARE(modal.calls.last().title, QStringLiteral("Save as Picture"));
    // The test's home has no desktop folder: the home folder stands in for it.
    QVERIFY(!QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
    QCOMPARE(UserRecentChoice::get()->pictureLocation(), QDir::homePath());
}

void TstPreviewExport::settingsCommandsAskThroughTheirDialogs_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("pdf") << false << true;
    QTest::newRow("pdf cancelled") << false << false;
    QTest::newRow("picture") << true << true;
    QTest::newRow("picture cancelled") << true << false;
}

void TstPreviewExport::settingsCommandsAskThroughTheirDialogs()
{
    QFETCH(bool, picture);
    QFETCH(bool, accepted);
    QVERIFY(showPreview("# Settings Title\n\nText.\n"));
    const QString folder = WorkerTest::makeProject({}, QStringLiteral("settings"));
    QString proposed;
    ScriptedModalCalls modal;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&](QDialog &dialog) {
        // Another kind of dialog is answered with a refusal. The proposed name then stays empty,
        // and the checks below fail instead of the test hanging.
        auto *form = qobject_cast<SaveAsFileDialog *>(&dialog);
        if (!form)
            return int(QDialog::Rejected);
        // Read before the dialog is closed either way, so the cancelled rows check the proposal as
        // well.
        proposed = form->fileNameEdit()->text();
        if (!accepted)
            return int(QDialog::Rejected);
        form->locationEdit()->setText(folder);
        // A click on the real button runs the dialog's own acceptance, with all it stores on the
        // way. The result is then read from the form, so a refusal by its own checks would be
        // seen.
        form->okButton()->click();
        return form->result();
    }));
    QSignalSpy pdfs(SignalBus::get(), &SignalBus::pdfFileExported);
    QSignalSpy pictures(SignalBus::get(), &SignalBus::pictureFileExported);
    QSignalSpy notices(SignalBus::get(), &SignalBus::showProgressNotification);
    if (picture)
        emit SignalBus::get()->previewSaveAsPictureSettings();
    else
        emit SignalBus::get()->previewSaveAsPdfSettings();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("dialog"));
    QCOMPARE(modal.calls.first().title, picture ? QStringLiteral("Save as Picture") : QStringLiteral("Save as PDF"));
    // The dialog proposes the title of the shown document.
    QCOMPARE(proposed, QStringLiteral("Settings Title"));
    if (!accepted) {
        // Nothing is exported and no notice opens.
        QVERIFY(notices.isEmpty());
        QVERIFY(QDir(folder).isEmpty());
        return;
    }
    const QString expected = QDir(folder).filePath(picture ? "Settings Title.png" : "Settings Title.pdf");
    // The same wait serves both kinds, but only the signal of the kind asked for ends it.
    QSignalSpy &done = picture ? pictures : pdfs;
    QVERIFY(done.wait(20000));
    QCOMPARE(done.first().at(0).toString(), expected);
    QVERIFY(ExportedFile::isComplete(WorkerTest::contentOf(expected), picture ? ExportedFile::Png : ExportedFile::Pdf));
    // The folder chosen in the dialog is remembered for the next export.
    QCOMPARE(picture ? UserRecentChoice::get()->pictureLocation() : UserRecentChoice::get()->pdfLocation(), folder);
}

void TstPreviewExport::failedWriteKeepsExistingFile_data()
{
    QTest::addColumn<bool>("picture");
    QTest::newRow("pdf") << false;
    QTest::newRow("picture") << true;
}

void TstPreviewExport::failedWriteKeepsExistingFile()
{
    QFETCH(bool, picture);
    FailingDisk disk(FailingDisk::FullFileSystem);
    // A file system that fails on demand cannot be had on every machine; the row is skipped there
    // with the reason, not counted as passed.
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString target = disk.filePath(picture ? "kept.png" : "kept.pdf");
    // Written before the disk is armed, as it could not be written afterwards.
    QVERIFY(FileUtils::writeByteArrayToFile(target, "the earlier export"));
    QVERIFY(disk.arm());
    QVERIFY(showPreview("# Full disk\n\nText.\n"));
    QSignalSpy pdfs(SignalBus::get(), &SignalBus::pdfFileExported);
    QSignalSpy pictures(SignalBus::get(), &SignalBus::pictureFileExported);
    QSignalSpy progress(SignalBus::get(), &SignalBus::updateProgressNotification);
    if (picture)
        m_page->exporter()->exportPreviewToSinglePagePicture(target);
    else
        m_page->exporter()->doPreviewSaveAsPdf(target);
    QVERIFY(progress.wait(20000));
    // The notice tells the failure and stays open; nothing is announced.
    const QString message = progress.last().at(0).toString();
    // The message names the file that could not be written, so the user knows which export it is
    // about.
    QVERIFY2(message.contains(target), qPrintable(message));
    QCOMPARE(progress.last().at(2).toBool(), false);
    QVERIFY(pdfs.isEmpty());
    QVERIFY(pictures.isEmpty());
    QCOMPARE(WorkerTest::contentOf(target), QByteArray("the earlier export"));
}

void TstPreviewExport::failedExportStopsTheBusyIndicator()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *bar = new BottomBar(&window);
    layout->addWidget(bar);
    window.resize(900, 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Found by their object names, so renaming either of them in the bar makes the check below
    // fail before anything is exported.
    auto *busy = bar->findChild<QtBusyIndicator *>(QStringLiteral("busyIndicator"));
    auto *label = bar->findChild<ResizableElidedLabel *>(QStringLiteral("labelProgressMsg"));
    QVERIFY(busy && label);
    QVERIFY(showPreview("# Nowhere\n\nText.\n"));
    // The folder of the chosen file is a file: the export cannot be placed.
    const QString notAFolder = QDir(m_project).filePath("not-a-folder");
    QVERIFY(FileUtils::writeStringToFile(notAFolder, "a file"));
    const QString target = QDir(notAFolder).filePath("out.pdf");
    m_page->exporter()->doPreviewSaveAsPdf(target);
    // Looked at right after the call, without turning the event loop: the indicator starts with
    // the command itself, not with its first progress.
    QVERIFY(busy->isAnimated());
    QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(target), 20000);
    // The reason stays in sight, and nothing turns as if still at work.
    QVERIFY(label->isVisible());
    // Asked only after the failure's text has arrived, since the same notice first shows the
    // export at work.
    QVERIFY(!busy->isAnimated());
    const QString shot = QStringLiteral(QUILLORY_BINARY_DIR "/test-output/export-failed-notice.png");
    QDir().mkpath(QFileInfo(shot).path());
    window.grab().save(shot);
    // The next export shows itself at work again.
    emit SignalBus::get()->showProgressNotification(false, QStringLiteral("Exporting as PDF..."));
    QVERIFY(busy->isAnimated());
}

void TstPreviewExport::firstPdfWithoutDesktopGoesHome_data()
{
    QTest::addColumn<bool>("desktopExists");
    QTest::newRow("no desktop folder") << false;
    QTest::newRow("desktop folder") << true;
}

void TstPreviewExport::firstPdfWithoutDesktopGoesHome()
{
    QFETCH(bool, desktopExists);
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // An empty path would make the calls below act on the working folder, so the row stops here.
    QVERIFY(!desktop.isEmpty());
    if (desktopExists)
        QVERIFY(QDir().mkpath(desktop));
    else
        QVERIFY(!QFileInfo::exists(desktop) || QDir(desktop).removeRecursively());
    QVERIFY(showPreview("# First Export\n\nText.\n"));
    // The settings dialog is accepted as it opens.
    ScriptedModalCalls modal;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([](QDialog &dialog) {
        auto *form = qobject_cast<SaveAsFileDialog *>(&dialog);
        if (!form)
            return int(QDialog::Rejected);
        form->okButton()->click();
        return form->result();
    }));
    QSignalSpy pdfs(SignalBus::get(), &SignalBus::pdfFileExported);
    emit SignalBus::get()->previewSaveAsPdfSettings();
    QVERIFY(pdfs.wait(20000));
    // No location is stored after init(), so the folder is picked afresh: the desktop if it
    // exists, the home folder if not.
    const QString expected = QDir(desktopExists ? desktop : QDir::homePath()).filePath("First Export.pdf");
    QCOMPARE(pdfs.first().at(0).toString(), expected);
    QVERIFY(ExportedFile::isComplete(WorkerTest::contentOf(expected), ExportedFile::Pdf));
    // The folder is removed again, because saveAsPdfStartsInRememberedFolder() and the other row
    // count on a home without a desktop.
    QDir(desktop).removeRecursively();
}

QString TstPreviewExport::saveShownAsPdf(const QString &markdown, bool previewStyle, const QString &tag)
{
    UserRecentChoice::get()->setPdfUsePreviewStyle(previewStyle);
    // The document goes to the disk and to the preview, as the two ways of printing do not share a
    // source: one prints the shown page, the other lets the worker render.
    if (!FileUtils::writeStringToFile(m_document, markdown) || !showPreview(markdown))
        return QString();
    // The pictures are in the page before it is printed.
    if (!QTest::qWaitFor([this]() {
            return m_page->webView()->page()->mainFrame()
                ->evaluateJavaScript("Array.prototype.every.call(document.images, function (i) {"
                                     " return i.complete && i.naturalWidth > 0; })")
                .toBool();
        }, 20000))
        return QString();
    const QString pdf = QDir(m_project).filePath(tag + QStringLiteral(".pdf"));
    // A file left by an earlier row with the same tag could otherwise be taken for this export's
    // result.
    QFile::remove(pdf);
    if (previewStyle) {
        QSignalSpy exported(SignalBus::get(), &SignalBus::pdfFileExported);
        m_page->exporter()->doPreviewSaveAsPdf(pdf);
        if (!exported.wait(30000))
            return QString();
    } else {
        // The print style reports through the worker and with a flag for success, the preview
        // style through the signal bus and only when it succeeds. Each branch has to watch its own
        // signal, or the wait runs out.
        QSignalSpy exported(BackgroundTask::get(), &BackgroundTask::documentPdfFileExported);
        m_page->exporter()->doPreviewSaveAsPdf(pdf);
        if (!exported.wait(30000) || !exported.first().at(1).toBool())
            return QString();
    }
    // Removed first, as the copy would fail on a file that exists and leave the PDF of an earlier
    // run for the reader.
    QFile::remove(WidgetGrab::folder(QStringLiteral("test-output/preview-pdf")) + QLatin1Char('/') + tag + QStringLiteral(".pdf"));
    QFile::copy(pdf, WidgetGrab::folder(QStringLiteral("test-output/preview-pdf")) + QLatin1Char('/') + tag + QStringLiteral(".pdf"));
    return pdf;
}

void TstPreviewExport::tallPicturesStayWhole_data()
{
    QTest::addColumn<bool>("previewStyle");
    QTest::newRow("preview style") << true;
    QTest::newRow("print style") << false;
}

// Pictures of 2:3, 3:8 and 2:15 after 200 words: each is drawn whole on one
// page, its sides in their own proportion, no taller than the page.
void TstPreviewExport::tallPicturesStayWhole()
{
    QFETCH(bool, previewStyle);
    // The last is far taller than a page at its natural size, and even narrowed to the text's
    // width the second and third still run past the foot, so they have to be scaled by their
    // height.
    const QList<QSize> sizes = {QSize(600, 900), QSize(600, 1600), QSize(800, 6000)};
    QString markdown = QStringLiteral("# Pictures\n\n");
    for (int word = 0; word < 200; ++word)
        markdown += QStringLiteral("word ");
    markdown += QStringLiteral("\n\n");
    for (const QSize &size : sizes) {
        const QString name = QStringLiteral("tall%1x%2.png").arg(size.width()).arg(size.height());
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor(30, 110, 60));
        QVERIFY(picture.save(QDir(m_project).filePath(name)));
        markdown += QStringLiteral("![tall](%1)\n\nAfter %2.\n\n").arg(name).arg(size.height());
    }
    const QString pdf = saveShownAsPdf(markdown, previewStyle,
                                       previewStyle ? QStringLiteral("tall-preview") : QStringLiteral("tall-print"));
    QVERIFY(!pdf.isEmpty());
    // The field reads like "595.276 x 841.89 pts (A4)". Parted at the blanks, number 2 counted
    // from 0 is the height.
    const double pageHeight = PdfTestFiles::infoField(pdf, QStringLiteral("Page size")).section(QLatin1Char(' '), 2, 2).toDouble();
    QVERIFY(pageHeight > 800);
    // One line per picture drawn on a page (after two heading lines): page,
    // width and height are its first, fourth and fifth columns, the pixels
    // per inch across and down its thirteenth and fourteenth.
    const QStringList listed = QString::fromUtf8(PdfTestFiles::runTool(QStringLiteral("pdfimages"),
                                                                       {QStringLiteral("-list"), pdf}))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QSize &size : sizes) {
        QStringList pages;
        for (const QString &line : listed.mid(2)) {
            const QStringList columns = line.simplified().split(QLatin1Char(' '));
            // A picture is known by its pixel size, so the three sizes must differ and the file
            // must hold them unscaled. The object number and its generation are two columns, which
            // brings the resolutions to the thirteenth and fourteenth.
            if (columns.size() < 14 || columns.at(3) != QString::number(size.width())
                || columns.at(4) != QString::number(size.height()))
                continue;
            pages.append(columns.at(0));
            const double across = columns.at(12).toDouble();
            const double down = columns.at(13).toDouble();
            // Equal pixels per inch across and down mean that the sides kept their proportion; 2 %
            // allows for the tool's rounding.
            QVERIFY2(across > 0 && qAbs(across - down) <= 0.02 * across, qPrintable(line));
            // Turns pixels into points: 6000 rows on a page 842 points high need at least about
            // 514 pixels per inch, as 6000 / 514 * 72 is about 840.
            QVERIFY2(size.height() / down * 72 <= pageHeight, qPrintable(line));
        }
        // Exactly one entry: none means that the picture is missing or was resampled, two that it
        // was parted or drawn again on the next page.
        QVERIFY2(pages.size() == 1, qPrintable(QStringLiteral("%1x%2 drawn on pages %3\n%4")
                                                   .arg(size.width())
                                                   .arg(size.height())
                                                   .arg(pages.join(QLatin1Char(',')), listed.join(QLatin1Char('\n')))));
    }
}

void TstPreviewExport::copiedTextIsTheWrittenText_data()
{
    QTest::addColumn<bool>("previewStyle");
    QTest::addColumn<QString>("paragraph");
    for (const bool previewStyle : {true, false}) {
        for (const CopiedText::Paragraph &paragraph : CopiedText::paragraphs())
            QTest::addRow("%s, %s", previewStyle ? "preview style" : "print style", paragraph.name)
                << previewStyle << paragraph.text;
    }
}

// The text a reader copies or searches out of the PDF is the text written,
// Chinese and Japanese included.
void TstPreviewExport::copiedTextIsTheWrittenText()
{
    QFETCH(bool, previewStyle);
    QFETCH(QString, paragraph);
    // Without this font another would stand in, and the result would speak about that one rather
    // than about the text.
    if (!QFontDatabase().families().contains(QStringLiteral("Noto Sans CJK SC")))
        QSKIP("fonts-noto-cjk is not installed");
    const QString pdf = saveShownAsPdf(QStringLiteral("# Letter\n\n") + paragraph + QStringLiteral("\n"),
                                       previewStyle, previewStyle ? QStringLiteral("cjk-preview") : QStringLiteral("cjk-print"));
    QVERIFY(!pdf.isEmpty());
    const QString text = CopiedText::ofPage(pdf);
    // The paragraph has to be found as one unbroken piece, so a changed character, a lost one or
    // an added blank fails the row.
    QVERIFY2(text.contains(paragraph), qPrintable(text));
}

void TstPreviewExport::footnoteMarksJumpToTheirNotes_data()
{
    QTest::addColumn<bool>("previewStyle");
    QTest::newRow("preview style") << true;
    QTest::newRow("print style") << false;
}

// A chapter with two footnotes on the page after their marks: each mark
// jumps to its note, each note's back link to its mark.
void TstPreviewExport::footnoteMarksJumpToTheirNotes()
{
    QFETCH(bool, previewStyle);
    QString filler;
    // Forty paragraphs between the marks and the end push the notes to a later page, so that a
    // jump has somewhere to go.
    for (int i = 0; i < 40; ++i)
        filler += QStringLiteral("Filler paragraph %1 holds a sentence long enough to fill most of one line.\n\n").arg(i);
    const QString pdf = saveShownAsPdf(FootnoteJumps::chapter(QStringLiteral("A"), filler), previewStyle,
                                       previewStyle ? QStringLiteral("footnotes-preview") : QStringLiteral("footnotes-print"));
    QVERIFY(!pdf.isEmpty());
    const QString failure = FootnoteJumps::check(pdf, 4);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TstPreviewExport::pageBreaksAsWritten_data()
{
    QTest::addColumn<bool>("previewStyle");
    QTest::addColumn<int>("form");
    const QList<PageBreakForms::Form> forms = PageBreakForms::forms();
    for (const bool previewStyle : {true, false}) {
        // The row carries the form's index and the test looks it up again, so forms() must give
        // the same list in the same order on both calls.
        for (int form = 0; form < forms.size(); ++form)
            QTest::addRow("%s, %s", previewStyle ? "preview style" : "print style", forms.at(form).name)
                << previewStyle << form;
    }
}

// Page breaks in the forms writers put them: each breaks where it stands.
void TstPreviewExport::pageBreaksAsWritten()
{
    QFETCH(bool, previewStyle);
    QFETCH(int, form);
    const PageBreakForms::Form written = PageBreakForms::forms().at(form);
    const QString pdf = saveShownAsPdf(PageBreakForms::document(written), previewStyle,
                                       previewStyle ? QStringLiteral("breaks-preview") : QStringLiteral("breaks-print"));
    QVERIFY(!pdf.isEmpty());
    const QString failure = PageBreakForms::check(pdf, written);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TstPreviewExport::headingStaysWithItsPicture_data()
{
    QTest::addColumn<int>("lead");
    QTest::addColumn<QSize>("size");
    // From 0 to 480 words above it, the heading starts at five different heights on the page. In
    // some of them the picture no longer fits below it at its full size.
    for (const int lead : {0, 120, 240, 360, 480}) {
        QTest::addRow("%d words, 600x1600", lead) << lead << QSize(600, 1600);
        QTest::addRow("%d words, 600x900", lead) << lead << QSize(600, 900);
    }
}

// Printed with the preview style: a heading right above a picture as tall
// as a page, the heading walked down the page, is never alone on a page or
// at its foot; the picture stands whole below it, its sides in proportion.
void TstPreviewExport::headingStaysWithItsPicture()
{
    QFETCH(int, lead);
    QFETCH(QSize, size);
    const QString name = QStringLiteral("heading%1x%2.png").arg(size.width()).arg(size.height());
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(30, 110, 60));
    QVERIFY(picture.save(QDir(m_project).filePath(name)));
    QString markdown = QStringLiteral("# Pictures\n\n");
    for (int word = 0; word < lead; ++word)
        markdown += QStringLiteral("word ");
    markdown += QStringLiteral("\n\n## Pictured heading\n\n![p](%1)\n\nAfter the picture.\n").arg(name);
    const QString pdf = saveShownAsPdf(markdown, true, QStringLiteral("heading-picture-%1-%2").arg(lead).arg(size.height()));
    QVERIFY(!pdf.isEmpty());
    QList<int> headingPages;
    // The word "Pictured" stands in the heading alone; the title has "Pictures" and the last line
    // "picture.", so the search cannot catch another one.
    for (const PdfTestFiles::Word &word : PdfTestFiles::words(pdf)) {
        if (word.text == QLatin1String("Pictured"))
            headingPages.append(word.page);
    }
    QCOMPARE(headingPages.size(), 1);
    const QStringList listed = QString::fromUtf8(PdfTestFiles::runTool(QStringLiteral("pdfimages"),
                                                                       {QStringLiteral("-list"), pdf}))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList pages;
    for (const QString &line : listed.mid(2)) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() < 14 || columns.at(3) != QString::number(size.width())
            || columns.at(4) != QString::number(size.height()))
            continue;
        pages.append(columns.at(0));
        QVERIFY2(qAbs(columns.at(12).toDouble() - columns.at(13).toDouble()) <= 0.02 * columns.at(12).toDouble(),
                 qPrintable(line));
    }
    // Compares lists, so one check says three things: the picture was drawn, it was drawn once,
    // and it is on the heading's page.
    QVERIFY2(pages == QStringList({QString::number(headingPages.first())}),
             qPrintable(QStringLiteral("heading on page %1, picture on %2\n%3")
                            .arg(headingPages.first())
                            .arg(pages.join(QLatin1Char(',')), listed.join(QLatin1Char('\n')))));
}

void TstPreviewExport::partedParagraphsKeepTwoLinesEachSide_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lead");
    QTest::addColumn<QString>("prefix");
    // The paragraph walked over the first page's foot, less than a line a step.
    for (int lead = 1080; lead <= 1260; lead += 9) {
        // Twenty-one heights and four kinds of paragraph make 84 rows. The walk begins above the
        // page's foot and ends below it, so the break falls at each line of the paragraph in turn.
        for (const int lines : {4, 7})
            QTest::addRow("%d lines, %d px above", lines, lead) << lines << lead << QString();
        QTest::addRow("list item of 5 lines, %d px above", lead) << 5 << lead << QStringLiteral("- ");
        QTest::addRow("quote of 5 lines, %d px above", lead) << 5 << lead << QStringLiteral("> ");
    }
}

// Printed with the preview style: a paragraph of four lines or more that a
// page's end parts keeps two of its lines or more on each page.
void TstPreviewExport::partedParagraphsKeepTwoLinesEachSide()
{
    QFETCH(int, lines);
    QFETCH(int, lead);
    QFETCH(QString, prefix);
    // About fourteen words a line (at least the lines asked for).
    QStringList paragraph;
    // Sixteen words for each line asked, less four: 60 for four lines. At about fourteen on a line
    // they fill four lines and start a fifth.
    for (int word = 0; word < 16 * lines - 4; ++word)
        paragraph << QStringLiteral("pw%1").arg(word);
    const QString markdown = QStringLiteral("# Parted\n\n<div style=\"height: %1px\"></div>\n\n").arg(lead)
                             + prefix + paragraph.join(QLatin1Char(' ')) + QStringLiteral("\n\nAfter the paragraph.\n");
    const QString pdf = saveShownAsPdf(markdown, true, QStringLiteral("parted-%1-%2").arg(lines).arg(lead));
    QVERIFY(!pdf.isEmpty());
    // The paragraph's lines on each page, by their tops.
    QHash<int, QSet<int>> linesOnPage;
    // Only words of the paragraph begin with "pw", so the title and the closing line do not count.
    // Words of one line share their rounded top, and the set keeps it once.
    for (const PdfTestFiles::Word &word : PdfTestFiles::words(pdf)) {
        if (word.text.startsWith(QLatin1String("pw")))
            linesOnPage[word.page].insert(qRound(word.box.top()));
    }
    int total = 0;
    for (auto it = linesOnPage.cbegin(); it != linesOnPage.cend(); ++it)
        total += it.value().size();
    // Shows that the paragraph was as long as the row says. A shorter one would not be bound to
    // the rule tested after it.
    QVERIFY2(total >= lines, qPrintable(QString::number(total)));
    // Covers the parted and the whole paragraph alike: a page that holds any of its lines holds
    // two or more, and a page with none has no entry here.
    for (auto it = linesOnPage.cbegin(); it != linesOnPage.cend(); ++it)
        QVERIFY2(it.value().size() >= 2,
                 qPrintable(QStringLiteral("%1 of its lines on page %2").arg(it.value().size()).arg(it.key())));
}


void TstPreviewExport::headingWalksWithTheTextBelowIt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lead");
    // The heading walked over the first page's foot, less than a line a step.
    for (int lead = 1150; lead <= 1260; lead += 10) {
        QTest::addRow("paragraph, %d px above", lead) << QStringLiteral("Itemtext one line") << lead;
        QTest::addRow("bulleted item, %d px above", lead) << QStringLiteral("- Itemtext one line") << lead;
        // The list starts at 7, so "7." can be found again as a word of the page that stands
        // nowhere else.
        QTest::addRow("numbered item, %d px above", lead) << QStringLiteral("7. Itemtext one line") << lead;
        QTest::addRow("item holding a tall picture, %d px above", lead)
            << QStringLiteral("- Itemtext ![p](walk-tall.png) beside") << lead;
    }
    for (int lead = 400; lead <= 1200; lead += 40)
        QTest::addRow("item holding a tall picture, %d px above", lead)
            << QStringLiteral("- Itemtext ![p](walk-tall.png) beside") << lead;
}

// Printed with the preview style: a heading walked over a page's foot is
// never left there without the text below it.
void TstPreviewExport::headingWalksWithTheTextBelowIt()
{
    QFETCH(QString, text);
    QFETCH(int, lead);
    QImage picture(300, 900, QImage::Format_RGB32);
    picture.fill(QColor(30, 110, 60));
    // Written for each row, also for those whose text does not name it; it does no harm there, as
    // only the Markdown brings it into the page.
    QVERIFY(picture.save(QDir(m_project).filePath(QStringLiteral("walk-tall.png"))));
    const QString markdown = QStringLiteral("# Walk\n\n<div style=\"height: %1px\"></div>\n\n## Walked heading\n\n").arg(lead)
                             + text + QStringLiteral("\n\nAfter the text.\n");
    const QString pdf = saveShownAsPdf(markdown, true, QStringLiteral("heading-walk-%1").arg(lead));
    QVERIFY(!pdf.isEmpty());
    QList<int> headingPages;
    QList<int> textPages;
    // The two pointers below lead into this list, so it has to outlive them and stay unchanged
    // while they are used.
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf);
    const PdfTestFiles::Word *itemText = nullptr;
    const PdfTestFiles::Word *number = nullptr;
    for (const PdfTestFiles::Word &word : words) {
        if (word.text == QLatin1String("Walked"))
            headingPages.append(word.page);
        if (word.text == QLatin1String("Itemtext")) {
            textPages.append(word.page);
            itemText = &word;
        }
        if (word.text == QLatin1String("7."))
            number = &word;
    }
    // Both lists must hold one page and the same one. A heading left behind at the foot gives two
    // different pages, and a heading or text drawn twice makes a list too long.
    QVERIFY2(headingPages.size() == 1 && headingPages == textPages,
             qPrintable(QStringLiteral("the heading on page %1, its text on %2")
                            .arg(headingPages.value(0))
                            .arg(textPages.value(0))));
    // A number stands level with its text's first line.
    if (text.startsWith(QLatin1String("7."))) {
        // Both words have to be found before they are compared; a number drawn without its dot
        // would not be found and fails here.
        QVERIFY(number && itemText);
        // The lower edges are compared, because a number and its text may differ in height and
        // still stand on the same line.
        QVERIFY2(number->page == itemText->page && qAbs(number->box.bottom() - itemText->box.bottom()) <= 3,
                 qPrintable(QStringLiteral("the number on page %1 at %2, its text on page %3 at %4")
                                .arg(number->page)
                                .arg(number->box.bottom())
                                .arg(itemText->page)
                                .arg(itemText->box.bottom())));
    }
}

// Printed with the preview style: a right-to-left list numbered from 7 has
// each number beside its item's text, on its right, where the text starts.
void TstPreviewExport::rightToLeftNumbersStandWhereTheTextStarts()
{
    // The blank lines inside the div matter: Markdown reads the lines after them as a list again,
    // where it would otherwise take them as plain HTML.
    const QString markdown = QString::fromUtf8("# Lists\n\n<div dir=\"rtl\">\n\n7. عنصر أول\n8. عنصر ثان أطول قليلا\n"
                                               "9. ثالث\n\n</div>\n\nAfter.\n");
    const QString pdf = saveShownAsPdf(markdown, true, QStringLiteral("rtl-numbers"));
    QVERIFY(!pdf.isEmpty());
    const QList<PdfTestFiles::Word> words = PdfTestFiles::words(pdf);
    // The dot may come on either side of the digit or be missing, as it changes sides in
    // right-to-left text and may be a word of its own.
    static const QRegularExpression number(QStringLiteral("^\\.?[789]\\.?$"));
    QString misplaced;
    const QStringList numbers = PdfTestFiles::rightToLeftNumbers(words, number, &misplaced);
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
    // The order counts too, so the numbers must be found as 7, 8 and 9 down the page, which also
    // shows that the list kept its starting number.
    QCOMPARE(numbers, QStringList({QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
}

void TstPreviewExport::seededDocumentsKeepTheirPromises_data()
{
    QTest::addColumn<quint32>("seed");
    // Six fixed seeds, so each run checks the same six documents and a failing one can be called
    // by its row's name.
    for (quint32 seed = 1; seed <= 6; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

// Printed with the preview style, documents of headings, paragraphs, list
// items and pictures in a seeded mix keep every promise of the page flow.
void TstPreviewExport::seededDocumentsKeepTheirPromises()
{
    QFETCH(quint32, seed);
    const SeededPageFlow::Document document = SeededPageFlow::make(seed);
    // The pictures have to be in the project before the preview loads, or saveShownAsPdf() waits
    // for them in vain and returns an empty path.
    QVERIFY(SeededPageFlow::writePictures(document, m_project));
    const QString pdf = saveShownAsPdf(document.markdown, true, QStringLiteral("seeded-%1").arg(seed));
    QVERIFY(!pdf.isEmpty());
    // The check gets the document as it was made, so it can compare the pages with what was
    // written instead of only looking for general faults.
    const QString failure = SeededPageFlow::check(pdf, document);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// Supplies main() for this test with a GUI application. The moc output is included after it
// because the class is declared in this source file and not in a header.
QUILLORY_TEST_MAIN_GUI(TstPreviewExport)
#include "tst_previewexport.moc"
