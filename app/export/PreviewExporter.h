#pragma once

#include <QByteArray>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QString>
#include <QStringList>

#include <functional>

class CustomQtWebView;
class QWidget;
class UserRecentChoice;

// Saves the document shown in the preview as a PDF file or a PNG picture,
// laid out by the remembered choices. A PDF without the preview style is
// rendered by the background worker; with the style the preview page is
// printed in an off-screen view, onto pages of the device's size or, for
// mobile phones, onto one tall page whose height a short search finds. A
// picture is the whole page laid out at the device's width; a page too large
// for one is saved as a PDF instead. Each export ends with the hub's
// pdfFileExported / pictureFileExported, or with a failure message in the
// progress notice (and no file replaced).
class PreviewExporter : public QObject
{
    Q_OBJECT

public:
    static const int SINGLE_PAGE_PRINT_WAIT_MS = 200;
    static const int MULTI_PAGE_PRINT_WAIT_MS = 500;
    static const int PICTURE_MEASURE_WAIT_MS = 100;
    static const int PICTURE_GRAB_WAIT_MS = 2000;
    static const int PICTURE_MAX_PIXELS = 3000000;
    // How often, and up to which width, a picture is widened for what runs
    // past its right edge.
    static const int PICTURE_WIDEN_ROUNDS = 24;
    static const int PICTURE_MAX_WIDTH = 16384;
    static const int PICTURE_WIDTH_MOBILE = 375;
    static const int PICTURE_WIDTH_TABLET = 768;
    static const int PICTURE_WIDTH_DESKTOP = 595;

    // page: the preview page, parent of the off-screen views and the dialogs.
    explicit PreviewExporter(QWidget *page);

    // The document shown, its preview file and the folders its page may
    // read from.
    void setDocument(const QString &filePath, const QString &previewFile, const QStringList &documentFolders);
    // Tests shorten the waits; the defaults are the constants above.
    void setWaits(int singlePageMs, int multiPageMs, int measureMs, int grabMs);

    // The four commands.
    void saveAsPdf();
    void saveAsPdfSettings();
    void saveAsPicture();
    void saveAsPictureSettings();

    QString suggestExportingBaseName() const;
    void doPreviewSaveAsPdf(const QString &pdfFilePath);
    void exportPreviewToSinglePagePicture(const QString &pictureFilePath);

    static QPageSize pageSizeForTabletPdf();
    static QPageSize pageSizeForMobilePdf();
    QPageLayout pageLayoutFromRecentChoice() const;
    // The page count of the first page tree of a PDF; 0 when there is none.
    static int findPdfPagesCount(const QByteArray &pdf);
    // The width, in the page's pixels, that the web engine lays a page out
    // in when it prints it with this layout.
    static int printWidthPx(const QPageLayout &printLayout);
    // The height of a printed page in the same pixels.
    static int printHeightPx(const QPageLayout &printLayout);
    // The smallest single-page height of the last search, in millimetres.
    double pdfMinHeightMM() const { return m_pdfMinHeightMM; }

private:
    // The file a Save-as command writes, asked of the writer and ending in
    // the format's extension; empty when cancelled.
    QString chooseFileToSave(const QString &title, const QString &folder, const QString &filter,
                             const QString &extension);
    using FinalPrint = std::function<void()>;

    CustomQtWebView *newOffscreenView(int fixedWidth);
    void exportPreviewToSinglePagePdf(const QString &pdfFilePath);
    void exportPreviewToMultiPagePdf(const QString &pdfFilePath);
    void doPrintSinglePagePdf(CustomQtWebView *view, const QString &pdfFilePath, const QString &stagingPath);
    // Trial prints go to the staging file, never to pdfFilePath.
    void tryPrintPdfForMinimumPageHeight(CustomQtWebView *view, const QString &pdfFilePath,
                                         const QString &stagingPath, double pageWidthMM,
                                         const QPageLayout &pageLayout, int depth, const FinalPrint &finalPrint);
    void doCaptureSinglePagePicture(CustomQtWebView *view, const QString &pictureFilePath);
    // Puts the staged PDF at pdfFilePath and announces it, or reports why not.
    void finishPdf(CustomQtWebView *view, const QString &stagingPath, const QString &pdfFilePath);
    // The places the page's links to its own ids go to, marked for the print.
    static void markLinkTargets(CustomQtWebView *view);
    // The rewrite of the printed file before it is put in place: text maps
    // and links to the page's own places.
    static void mendPrintedFile(CustomQtWebView *view, const QString &stagingPath);
    void reportFailure(const QString &message);
    static void fitBoxesToPaper(CustomQtWebView *view);
    // Pictures taller than a printed page are made as tall as it has room for.
    static void fitPicturesToPages(CustomQtWebView *view, int pageHeightPx);
    void runMarginsScript(CustomQtWebView *view, const QMargins &marginsPx);

    QWidget *m_page;
    UserRecentChoice *m_userRecentChoice;
    QString m_filePath;
    QString m_previewFile;
    QStringList m_documentFolders;
    double m_pdfMinHeightMM = 0.0;
    int m_singlePageWaitMs = SINGLE_PAGE_PRINT_WAIT_MS;
    int m_multiPageWaitMs = MULTI_PAGE_PRINT_WAIT_MS;
    int m_measureWaitMs = PICTURE_MEASURE_WAIT_MS;
    int m_grabWaitMs = PICTURE_GRAB_WAIT_MS;
};
