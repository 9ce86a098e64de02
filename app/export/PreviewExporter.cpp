/*
 * Exports the previewed document as a PDF or a PNG picture. A command first settles the target
 * path; the preview file is then loaded into an off-screen web view, adjusted by scripts in the
 * page, given time to settle, and printed or grabbed. Printed PDFs pass through a staging file and
 * finishPdf, whereas a PDF without the preview's style is left to the background task. setDocument
 * has to come before the commands, as they read the paths it stores. The outcome is announced on
 * the signal bus.
 */
#include "app/export/PreviewExporter.h"

#include "app/export/ExportedFile.h"
#include "app/export/SaveAsPdfDialog.h"
#include "app/export/SaveAsPictureDialog.h"
#include "app/export/UserRecentChoice.h"
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewWebPage.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/html/HtmlUtils.h"
#include "core/platform/AppUtils.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/pdf/PdfFileEditor.h"
#include "utils/pdf/PdfToUnicodeMap.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

#include <cmath>
#include <memory>

// The resolution the web engine takes a page's pixels at when it prints: the
// one Qt gives painting without a device of its own.
Q_GUI_EXPORT int qt_defaultDpiY();

namespace {
// Close to the square root of two, the height of A-series paper divided by its width. Half of it
// times the page width is the step in the search for a page height.
const double EXPORT_A_SERIES_RATIO = 1.4142;
const int EXPORT_SEARCH_LAST_DEPTH = 6;
// So many pages at the second trial height end the search for a single page.
const int EXPORT_MANY_PAGES = 20;
// A margin this large on any side is a sign for "default margins", not a length to lay the page
// out with.
const int EXPORT_DEFAULT_MARGINS_MARKER = 1000;
const int EXPORT_MOBILE_DEFAULT_MARGIN_PX = 20;

bool exportHasDefaultMarker(const QMargins &margins)
{
    return margins.left() >= EXPORT_DEFAULT_MARGINS_MARKER || margins.top() >= EXPORT_DEFAULT_MARGINS_MARKER
        || margins.right() >= EXPORT_DEFAULT_MARGINS_MARKER || margins.bottom() >= EXPORT_DEFAULT_MARGINS_MARKER;
}

QPageSize exportCustomPageSizeMM(double widthMM, double heightMM)
{
    // An exact match keeps Qt from replacing the size with a standard one that is merely close to
    // it.
    return QPageSize(QSizeF(widthMM, heightMM), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}

// Runs f once, when the view has loaded its page (whatever the outcome).
void exportOnLoaded(CustomQtWebView *view, const std::function<void()> &f)
{
    // The handler needs the connection in order to end it, but connect returns it only after the
    // handler has been made. The shared pointer lets the handler see the value stored afterwards.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(view, &QWebView::loadFinished, view, [connection, f](bool) {
        // Disconnected before f runs, so a further load of the view, even one begun by f, does not
        // run it again.
        QObject::disconnect(*connection);
        f();
    });
}
} // namespace

PreviewExporter::PreviewExporter(QWidget *page)
    : QObject(page)
    , m_page(page)
    , m_userRecentChoice(UserRecentChoice::get())
{
}

void PreviewExporter::setDocument(const QString &filePath, const QString &previewFile,
                                  const QStringList &documentFolders)
{
    m_filePath = filePath;
    m_previewFile = previewFile;
    m_documentFolders = documentFolders;
}

// The waits are in milliseconds: before a one-page print, before a print on several pages, before
// a picture is measured, and before it is grabbed.
void PreviewExporter::setWaits(int singlePageMs, int multiPageMs, int measureMs, int grabMs)
{
    m_singlePageWaitMs = singlePageMs;
    m_multiPageWaitMs = multiPageMs;
    m_measureWaitMs = measureMs;
    m_grabWaitMs = grabMs;
}

// ---- Commands ----

QString PreviewExporter::suggestExportingBaseName() const
{
    // Without a preview file the title is sought with empty HTML, leaving the document's path to
    // go by.
    const QString html = m_previewFile.isEmpty() ? QString() : FileUtils::readFileToString(m_previewFile);
    return HtmlUtils::determinePageTitle(m_filePath, html);
}

QString PreviewExporter::chooseFileToSave(const QString &title, const QString &folder, const QString &filter,
                                          const QString &extension)
{
    const QString start = QDir(folder).filePath(suggestExportingBaseName() + extension);
    QString path = ModalCallProvider::get()->getSaveFileName(m_page, title, start, filter);
    // The file dialog adds no suffix of its own: a name without one gets the
    // format's, and a file of that name is replaced only when the writer says so.
    if (path.isEmpty() || path.endsWith(extension, Qt::CaseInsensitive))
        return path;
    // The suffix is added, not swapped: "notes" becomes "notes.pdf" and "notes.txt" becomes
    // "notes.txt.pdf", while "notes.PDF" has already been returned unchanged.
    path += extension;
    if (QFileInfo::exists(path)
        && ModalCallProvider::get()->question(
               m_page, title,
               tr("The file \"<em>%1</em>\" already exists. Do you want to replace it?").arg(path.toHtmlEscaped()))
               != QMessageBox::Yes) {
        QtLog::debug() << "PreviewExporter::chooseFileToSave - not replacing " << path;
        return QString();
    }
    return path;
}

void PreviewExporter::saveAsPdf()
{
    const QString path = chooseFileToSave(tr("Save as PDF"), m_userRecentChoice->pdfLocation(),
                                          tr("PDF Files (*.pdf)"), QStringLiteral(".pdf"));
    if (path.isEmpty()) {
        QtLog::debug() << "PreviewExporter::saveAsPdf - no file chosen";
        return;
    }
    // Only the folder is remembered, as the start for the next file dialog; the name is suggested
    // afresh each time.
    m_userRecentChoice->setPdfLocation(QFileInfo(path).absolutePath());
    doPreviewSaveAsPdf(path);
}

void PreviewExporter::saveAsPdfSettings()
{
    QString path;
    // The dialog gets the address of path to hand back its result. If the path is still empty
    // afterwards, there is nothing to export.
    auto *dialog = new SaveAsPdfDialog(suggestExportingBaseName(), &path, m_page);
    ModalCallProvider::get()->execDialog(*dialog);
    // Its parent is the page, which would otherwise keep every dialog opened here until the page
    // itself is destroyed.
    delete dialog;
    if (path.isEmpty()) {
        QtLog::debug() << "PreviewExporter::saveAsPdfSettings - no file chosen";
        return;
    }
    doPreviewSaveAsPdf(path);
}

void PreviewExporter::saveAsPicture()
{
    const QString path = chooseFileToSave(tr("Save as Picture"), m_userRecentChoice->pictureLocation(),
                                          tr("PNG Files (*.png)"), QStringLiteral(".png"));
    if (path.isEmpty()) {
        QtLog::debug() << "PreviewExporter::saveAsPicture - no file chosen";
        return;
    }
    m_userRecentChoice->setPictureLocation(QFileInfo(path).absolutePath());
    exportPreviewToSinglePagePicture(path);
}

void PreviewExporter::saveAsPictureSettings()
{
    QString path;
    auto *dialog = new SaveAsPictureDialog(suggestExportingBaseName(), &path, m_page);
    ModalCallProvider::get()->execDialog(*dialog);
    delete dialog;
    if (path.isEmpty()) {
        QtLog::debug() << "PreviewExporter::saveAsPictureSettings - no file chosen";
        return;
    }
    exportPreviewToSinglePagePicture(path);
}

// ---- Page layout ----

QPageSize PreviewExporter::pageSizeForTabletPdf()
{
    return exportCustomPageSizeMM(AppUtils::pxToMM(576), AppUtils::pxToMM(768));
}

QPageSize PreviewExporter::pageSizeForMobilePdf()
{
    return exportCustomPageSizeMM(AppUtils::pxToMM(281), AppUtils::pxToMM(609));
}

// Builds the layout anew from the stored choices at each call. A4 is used unless mobile or tablet
// is chosen, and mobile wins if both are set.
QPageLayout PreviewExporter::pageLayoutFromRecentChoice() const
{
    QPageSize size(QPageSize::A4);
    if (m_userRecentChoice->pdfForMobile())
        size = pageSizeForMobilePdf();
    else if (m_userRecentChoice->pdfForTablet())
        size = pageSizeForTabletPdf();
    const QMargins px = m_userRecentChoice->pdfMarginsPx();
    const QMarginsF mm(AppUtils::pxToMM(px.left()), AppUtils::pxToMM(px.top()), AppUtils::pxToMM(px.right()),
                       AppUtils::pxToMM(px.bottom()));
    const auto orientation = m_userRecentChoice->pdfLayoutPortrait() ? QPageLayout::Portrait : QPageLayout::Landscape;
    // The last argument sets the smallest allowed margins to zero, so the user's margins may go
    // down to none.
    return QPageLayout(size, orientation, mm, QPageLayout::Millimeter, QMarginsF());
}

// Reads the page count from the raw bytes of a PDF without parsing it: the first "/Count " after
// the first "/Type /Pages" is taken up to the end of its line. "/Count 12" followed by a line
// break gives 12. The result is 0 if either text is absent or no number follows, which callers
// must treat as unknown. It relies on this exact spacing and on the count coming after the type.
int PreviewExporter::findPdfPagesCount(const QByteArray &pdf)
{
    const int pages = pdf.indexOf("/Type /Pages");
    if (pages < 0)
        return 0;
    static const QByteArray COUNT("/Count ");
    const int count = pdf.indexOf(COUNT, pages);
    if (count < 0)
        return 0;
    const int start = count + COUNT.size();
    const int end = pdf.indexOf('\n', start);
    bool ok = false;
    const int n = pdf.mid(start, end < 0 ? -1 : end - start).trimmed().toInt(&ok, 10);
    QtLog::debug() << "PreviewExporter::findPdfPagesCount - count=" << (ok ? n : 0);
    return ok ? n : 0;
}

// ---- PDF ----

int PreviewExporter::printWidthPx(const QPageLayout &printLayout)
{
    // Rounded down so that the laid-out page is not wider than the printable area: 7.27 inches at
    // 96 dots an inch make 697.92, hence 697 pixels.
    return static_cast<int>(std::floor(printLayout.paintRect(QPageLayout::Inch).width() * qt_defaultDpiY()));
}

// Makes the hidden view that an export works in. A fixedWidth of 0 leaves the width open for the
// caller to set later. The caller has to dispose of the view with deleteLater when the export
// ends.
CustomQtWebView *PreviewExporter::newOffscreenView(int fixedWidth)
{
    // The engine keeps the pictures the preview on screen has, copies no
    // wider than that view: this view's own, as wide as the screens allow,
    // are asked for anew.
    QWebSettings::clearMemoryCaches();
    // The view is a child of the page, as this exporter is. Timers started for an export take the
    // view as their context, so they no longer fire once it has been destroyed.
    auto *view = new CustomQtWebView(m_page);
    // Together with show() below, this has the widget laid out and painted like a visible one
    // while no window appears.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->setDocumentFolders(m_documentFolders);
    QWebFrame *frame = view->page()->mainFrame();
    // Scroll bars would take room from the page and show up in a grabbed picture.
    frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    if (fixedWidth > 0)
        view->setFixedWidth(fixedWidth);
    view->show();
    return view;
}

// The script takes the margins in the order left, top, right, bottom, in pixels, and puts them
// inside the page.
void PreviewExporter::runMarginsScript(CustomQtWebView *view, const QMargins &marginsPx)
{
    view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("setMarginsPxBeforePrint(%1, %2, %3, %4)")
                                                      .arg(marginsPx.left())
                                                      .arg(marginsPx.top())
                                                      .arg(marginsPx.right())
                                                      .arg(marginsPx.bottom()));
}

int PreviewExporter::printHeightPx(const QPageLayout &printLayout)
{
    return static_cast<int>(std::floor(printLayout.paintRect(QPageLayout::Inch).height() * qt_defaultDpiY()));
}

void PreviewExporter::fitPicturesToPages(CustomQtWebView *view, int pageHeightPx)
{
    const int fitted = view->page()->mainFrame()
                           ->evaluateJavaScript(QStringLiteral("fitPicturesToPages(%1)").arg(pageHeightPx))
                           .toInt();
    QtLog::debug() << "PreviewExporter::fitPicturesToPages - pageHeightPx=" << pageHeightPx << ", fitted=" << fitted;
}

void PreviewExporter::fitBoxesToPaper(CustomQtWebView *view)
{
    // The page's scroll boxes (wide tables, long code lines) are laid out to
    // fit: paper and pictures cannot scroll.
    view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("fitBoxesToPaper()"));
}

// Three ways lead to the file. Without the preview's style the worker makes it from the document;
// with it, mobile gives one long page, and everything else, tablet included, is split into pages
// of the chosen size.
void PreviewExporter::doPreviewSaveAsPdf(const QString &pdfFilePath)
{
    emit SignalBus::get()->showProgressNotification(false, tr("Exporting as PDF..."));
    if (!m_userRecentChoice->pdfUsePreviewStyle())
        BackgroundTask::get()->exportDocumentToPdfFile(pdfFilePath, m_filePath, pageLayoutFromRecentChoice());
    else if (m_userRecentChoice->pdfForMobile())
        exportPreviewToSinglePagePdf(pdfFilePath);
    else
        exportPreviewToMultiPagePdf(pdfFilePath);
}

void PreviewExporter::exportPreviewToSinglePagePdf(const QString &pdfFilePath)
{
    const QPageLayout layout = pageLayoutFromRecentChoice();
    // The width of the page in points serves as the view's width in pixels.
    const int pageWidth = layout.pageSize().sizePoints().width();
    CustomQtWebView *view = newOffscreenView(pageWidth);
    // An empty path from a failed staging is not tested here. If it reaches finishPdf, mending
    // skips it and placeStaged takes it as missing output and returns an error.
    const QString stagingPath = ExportedFile::newStagingPath(ExportedFile::Pdf);
    // Registered before load is called below, so the end of the load cannot be missed.
    exportOnLoaded(view, [this, view, pdfFilePath, stagingPath]() {
        const QMargins margins = m_userRecentChoice->pdfMarginsPx();
        // The marker value is no real length, so the mobile page gets 20 pixels on each side in
        // its place.
        if (exportHasDefaultMarker(margins))
            runMarginsScript(view, QMargins(EXPORT_MOBILE_DEFAULT_MARGIN_PX, EXPORT_MOBILE_DEFAULT_MARGIN_PX,
                                            EXPORT_MOBILE_DEFAULT_MARGIN_PX, EXPORT_MOBILE_DEFAULT_MARGIN_PX));
        else
            runMarginsScript(view, margins);
        fitBoxesToPaper(view);
        markLinkTargets(view);
        doPrintSinglePagePdf(view, pdfFilePath, stagingPath);
    });
    PreviewWebPage::load(view, QUrl::fromLocalFile(m_previewFile));
}

void PreviewExporter::doPrintSinglePagePdf(CustomQtWebView *view, const QString &pdfFilePath,
                                           const QString &stagingPath)
{
    // The scripts have just changed the margins and boxes; the page is measured only after a wait,
    // when the new layout can have settled.
    QTimer::singleShot(m_singlePageWaitMs, view, [this, view, pdfFilePath, stagingPath]() {
        QPageLayout layout = pageLayoutFromRecentChoice();
        // The margins are inside the page already, put there by the script. Margins on the paper
        // would add to them.
        layout.setMargins(QMarginsF());
        const QSize contents = view->page()->mainFrame()->contentsSize();
        const double widthMM = AppUtils::pxToMM(contents.width());
        // The search starts from the height of the contents on screen and can only lower it.
        m_pdfMinHeightMM = AppUtils::pxToMM(contents.height());
        // Width and layout are copied now, but the height is a member read when the function runs,
        // so the final print uses the value left by the search.
        const FinalPrint finalPrint = [this, view, pdfFilePath, stagingPath, widthMM, layout]() {
            QPageLayout finalLayout = layout;
            finalLayout.setPageSize(exportCustomPageSizeMM(widthMM, m_pdfMinHeightMM));
            finalLayout.setMargins(QMarginsF());
            // Connected only for the final print, so the trial prints before it cannot set off
            // finishPdf. The signal's arguments are ignored, since the staged file itself is
            // checked later.
            connect(view, &CustomQtWebView::pdfPrintingFinished, this,
                    [this, view, pdfFilePath, stagingPath](const QString &, bool) {
                        finishPdf(view, stagingPath, pdfFilePath);
                    });
            view->printToPdf(stagingPath, finalLayout);
        };
        tryPrintPdfForMinimumPageHeight(view, pdfFilePath, stagingPath, widthMM, layout, 1, finalPrint);
    });
}

// Looks for the least height that holds the whole print on one page, by printing at growing
// heights and counting pages. For a width of 100 mm the trials are 70.71 mm, 141.42 mm and so on
// up to 424.26 mm at depth 6. From a start of 500 mm, 7 pages at depth 1 give 494.97 mm, which is
// taken; 4 pages at depth 2 give 565.68 mm, which is not.
void PreviewExporter::tryPrintPdfForMinimumPageHeight(CustomQtWebView *view, const QString &pdfFilePath,
                                                      const QString &stagingPath, double pageWidthMM, const QPageLayout &pageLayout, int depth,
                                                      const FinalPrint &finalPrint)
{
    const double trialHeightMM = depth * (EXPORT_A_SERIES_RATIO * pageWidthMM * 0.5);
    QPageLayout trial = pageLayout;
    trial.setPageSize(exportCustomPageSizeMM(pageWidthMM, trialHeightMM));
    trial.setMargins(QMarginsF());
    const int pages = findPdfPagesCount(view->printToPdfByteArray(stagingPath, trial));
    // The search goes on only with a known page count. Twenty pages or more at depth 2 end it too,
    // as a document that long is not made into a single page.
    if (pages > 0 && !(depth == 2 && pages >= EXPORT_MANY_PAGES)) {
        const double singlePageHeightMM = pages * trialHeightMM;
        if (singlePageHeightMM < m_pdfMinHeightMM)
            m_pdfMinHeightMM = singlePageHeightMM;
        QtLog::debug() << "PreviewExporter::tryPrintPdfForMinimumPageHeight - depth=" << depth << ", pages=" << pages
                       << ", widthMM=" << pageWidthMM << ", trialHeightMM=" << trialHeightMM
                       << ", singlePageHeightMM=" << singlePageHeightMM << ", minHeightMM=" << m_pdfMinHeightMM;
        if (depth >= EXPORT_SEARCH_LAST_DEPTH)
            finalPrint();
        else
            tryPrintPdfForMinimumPageHeight(view, pdfFilePath, stagingPath, pageWidthMM, pageLayout, depth + 1,
                                            finalPrint);
        return;
    }
    // The file keeps the last trial print.
    QtLog::debug() << "PreviewExporter::tryPrintPdfForMinimumPageHeight - no page found, depth=" << depth;
    // finalPrint is skipped on this way out, so no single long page is made; the staged file is
    // finished as it is.
    finishPdf(view, stagingPath, pdfFilePath);
}

void PreviewExporter::exportPreviewToMultiPagePdf(const QString &pdfFilePath)
{
    // No width yet: it depends on whether the paper keeps its margins, which is known only after
    // the page's background has been read.
    CustomQtWebView *view = newOffscreenView(0);
    const QString stagingPath = ExportedFile::newStagingPath(ExportedFile::Pdf);
    exportOnLoaded(view, [this, view, pdfFilePath, stagingPath]() {
        const QPageLayout layout = pageLayoutFromRecentChoice();
        const QMarginsF margins = layout.margins();
        const QString background =
            view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("getBodyBackground()")).toString();
        QPageLayout printLayout = layout;
        if (background != QLatin1String("rgb(255, 255, 255)")) {
            // The page's own background reaches the paper's edges; the
            // margins go inside the page.
            runMarginsScript(view, QMargins(AppUtils::mmToPX(margins.left()), AppUtils::mmToPX(margins.top()),
                                            AppUtils::mmToPX(margins.right()), AppUtils::mmToPX(margins.bottom())));
            // Has to happen before the print width and height are worked out below, as both then
            // cover the whole paper.
            printLayout.setMargins(QMarginsF());
        } else {
            // On a white page the margins stay in the print layout, so those of the page itself
            // are cleared; otherwise the text would be set in twice.
            view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("clearMarginsBeforePrint()"));
        }
        // Boxes are fitted to the width the page is printed in, pictures
        // to its height.
        view->setFixedWidth(printWidthPx(printLayout));
        fitBoxesToPaper(view);
        fitPicturesToPages(view, printHeightPx(printLayout));
        view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("keepTwoLinesEachSide()"));
        view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("keepHeadingsWithText()"));
        view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("dropBreaksAtTheEnd()"));
        markLinkTargets(view);
        // The layout is captured by value, so the print after the wait uses the same margins the
        // boxes and pictures were just fitted to, even if the user's choices change meanwhile.
        QTimer::singleShot(m_multiPageWaitMs, view, [this, view, pdfFilePath, stagingPath, printLayout]() {
            // As with the single page, the success flag is not looked at: finishPdf judges the
            // print by the staged file.
            connect(view, &CustomQtWebView::pdfPrintingFinished, this,
                    [this, view, pdfFilePath, stagingPath](const QString &, bool) {
                        finishPdf(view, stagingPath, pdfFilePath);
                    });
            view->printToPdf(stagingPath, printLayout);
        });
    });
    PreviewWebPage::load(view, QUrl::fromLocalFile(m_previewFile));
}

// Common end of the preview-style PDF exports. The order matters: mending reads the address and
// text of the page, so the view must still be there, and it edits the staging file, which
// placeStaged then checks, copies to the target and removes.
void PreviewExporter::finishPdf(CustomQtWebView *view, const QString &stagingPath, const QString &pdfFilePath)
{
    mendPrintedFile(view, stagingPath);
    // Deferred because this can run inside a signal sent by the view itself.
    view->deleteLater();
    QString error;
    if (!ExportedFile::placeStaged(stagingPath, pdfFilePath, ExportedFile::Pdf, &error)) {
        reportFailure(error);
        return;
    }
    emit SignalBus::get()->pdfFileExported(pdfFilePath);
}

namespace {
// The name a place mark's link starts with (tools.js, markLinkTargets).
const QString EXPORT_PLACE_MARK = QStringLiteral("quillory-place-");
} // namespace

void PreviewExporter::markLinkTargets(CustomQtWebView *view)
{
    // Must use the same prefix that mendPrintedFile gives to the PDF editor, which could not tell
    // the marks from ordinary links otherwise. It has to run before the print, as the marks are
    // looked for in the printed file.
    view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("markLinkTargets('%1')").arg(EXPORT_PLACE_MARK));
}

void PreviewExporter::mendPrintedFile(CustomQtWebView *view, const QString &stagingPath)
{
    // The engine's print names, for a glyph that a radical sign and its
    // ideograph share, the radical in the text a reader copies (and for a
    // shaped Arabic letter its presentation form); the page's
    // own text tells which one was written.
    PdfFileEdits edits;
    edits.mendTextMaps = true;
    // The page's links to its own ids are written as addresses of the
    // preview file; they jump to the places their marks show instead.
    edits.mendInnerLinks = true;
    edits.placeMarkPrefix = EXPORT_PLACE_MARK;
    // Links into the page may be written from its address or from its base address, so both are
    // given, fully encoded as in a PDF link.
    edits.ownAddresses = QStringList{view->page()->mainFrame()->url().toString(QUrl::FullyEncoded),
                                     view->page()->mainFrame()->baseUrl().toString(QUrl::FullyEncoded)};
    for (const uint codePoint : view->page()->mainFrame()->toPlainText().toUcs4()) {
        if (PdfToUnicodeMap::isStandIn(codePoint))
            edits.keptStandIns.insert(codePoint);
    }
    // A missing or empty staging file is not edited at all, and a failed edit is only logged: the
    // export carries on with the text maps and links as printed.
    QString error;
    // A file the editor does not take stays as it was printed.
    if (QFileInfo(stagingPath).size() > 0 && !PdfFileEditor::edit(stagingPath, edits, &error))
        QtLog::warning() << "PreviewExporter::mendPrintedFile - text maps left as printed: " << error;
}

void PreviewExporter::reportFailure(const QString &message)
{
    QtLog::warning() << "PreviewExporter::reportFailure - " << message;
    // The notice opened for the export stays, with the reason in it; a
    // negative share says that nothing is under way any more.
    emit SignalBus::get()->updateProgressNotification(message, -1, false);
}

// ---- Picture ----

void PreviewExporter::exportPreviewToSinglePagePicture(const QString &pictureFilePath)
{
    // Opens the notice that reportFailure later updates if the picture cannot be written.
    emit SignalBus::get()->showProgressNotification(false, tr("Exporting as picture..."));
    // Desktop width unless another is chosen; mobile wins over tablet if both are set.
    int width = PICTURE_WIDTH_DESKTOP;
    if (m_userRecentChoice->pictureForMobile())
        width = PICTURE_WIDTH_MOBILE;
    else if (m_userRecentChoice->pictureForTablet())
        width = PICTURE_WIDTH_TABLET;
    CustomQtWebView *view = newOffscreenView(width);
    exportOnLoaded(view, [this, view, pictureFilePath]() {
        const QMargins margins = m_userRecentChoice->pictureMarginsPx();
        // "Default" margins keep the preview style's own spacing.
        if (!exportHasDefaultMarker(margins))
            runMarginsScript(view, margins);
        // Comes after the margins, since they change the width left for the boxes.
        fitBoxesToPaper(view);
        doCaptureSinglePagePicture(view, pictureFilePath);
    });
    PreviewWebPage::load(view, QUrl::fromLocalFile(m_previewFile));
}

// Measures the page, widens the view if something runs past it, then grabs the whole of it as one
// picture. A page with too many pixels is exported as a PDF instead.
void PreviewExporter::doCaptureSinglePagePicture(CustomQtWebView *view, const QString &pictureFilePath)
{
    QTimer::singleShot(m_measureWaitMs, view, [this, view, pictureFilePath]() {
        QWebFrame *frame = view->page()->mainFrame();
        QSize contents = frame->contentsSize();
        // Whatever still runs past the picture's width widens the picture:
        // nothing is cut off at its right edge. The text's column keeps its
        // place and width (centred, it would move right as the picture
        // widens, and what runs past it with it), and the picture keeps the
        // column's room on the right beside what ran past. The page is laid
        // out again in that width, and is as tall as it is there; whatever
        // the new width makes run further (a box as wide as the page) widens
        // it again, a bounded number of times.
        if (contents.width() > view->width()) {
            const int room = frame->evaluateJavaScript(QStringLiteral("pinColumnForWidening()")).toInt();
            // A view 800 wide with contents of 900 and a room of 40 is first widened to 940.
            // Widening stops when everything fits, when the rounds are used up, or when the next
            // width would exceed PICTURE_MAX_WIDTH; in that last case the view keeps the width it
            // has.
            for (int round = 0; round < PICTURE_WIDEN_ROUNDS && contents.width() + room > view->width()
                                && contents.width() + room <= PICTURE_MAX_WIDTH;
                 ++round) {
                // A height of 1 keeps the view from adding to the measured height, so contentsSize
                // reports how tall the page itself is at the new width.
                view->setFixedSize(contents.width() + room, 1);
                // Reading this property makes the engine lay the page out at once; without it the
                // size read next could still belong to the old width.
                frame->evaluateJavaScript(QStringLiteral("document.documentElement.offsetHeight"));
                contents = frame->contentsSize();
            }
        }
        // Keeps the picture at least as wide as the view and one pixel high, even for an empty
        // page.
        contents = contents.expandedTo(QSize(view->width(), 1));
        // Multiplied in 64 bits because the product can pass the range of int: 50000 by 50000 is
        // 2.5 billion, above the limit of about 2.1 billion.
        if (qint64(contents.width()) * contents.height() < PICTURE_MAX_PIXELS) {
            // The view grows to the size of the entire page, so that a single grab takes in
            // everything without scrolling.
            view->setFixedSize(contents.expandedTo(QSize(view->width(), 1)));
            // A second wait, as the resized page has to be laid out and painted before it is
            // grabbed.
            QTimer::singleShot(m_grabWaitMs, view, [this, view, pictureFilePath]() {
                const QImage image = view->grab().toImage();
                // The image holds its own pixels by now, so the view is not needed for encoding or
                // writing.
                view->deleteLater();
                QString error;
                if (!ExportedFile::writePicture(image, pictureFilePath, &error)) {
                    reportFailure(error);
                    return;
                }
                emit SignalBus::get()->pictureFileExported(pictureFilePath);
            });
            return;
        }
        // The PDF export below opens a view of its own, laid out for print, so this one is given
        // up.
        view->deleteLater();
        QMessageBox box(QMessageBox::Warning, QString(),
                        tr("The page is too long so it will be saved as a PDF file instead."), QMessageBox::Ok,
                        m_page);
        box.button(QMessageBox::Ok)->setText(tr("OK"));
        Appearance::fixPushButtons(box.buttons());
        ModalCallProvider::get()->execMessageBox(box);
        const QFileInfo picture(pictureFilePath);
        // Only the last suffix is replaced: "notes.v2.png" becomes "notes.v2.pdf" in the same
        // folder. From here on the stored PDF choices apply, not the picture ones.
        doPreviewSaveAsPdf(picture.dir().filePath(picture.completeBaseName() + QStringLiteral(".pdf")));
    });
}
