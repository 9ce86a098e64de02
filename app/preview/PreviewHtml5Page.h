#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class CustomQtWebView;
class PreviewBlockOverflow;
class PreviewViewportHold;
class PreviewCustomiseDialog;
class PreviewExporter;
class PreviewPageUpdater;
class ProjectsTreeModel;
class QTimer;
class UserRecentChoice;

// The live HTML preview of the current document, the page of the right
// column. Preview requests of the document panels wait for 200 ms of quiet,
// are rendered into the preview cache beside the background worker, and the
// written file is shown in the web view (its changed blocks replaced in the
// shown page where possible, see PreviewPageUpdater), scrolled to the
// editor's place.
// The page also stores style choices for the document and opens the style
// and document information dialogs.
class PreviewHtml5Page : public QWidget
{
    Q_OBJECT

public:
    static const int PREVIEW_CREATING_DELAY_MS = 200;

    PreviewHtml5Page(ProjectsTreeModel *projectsTreeModel, QWidget *parent = nullptr);
    ~PreviewHtml5Page() override;

    CustomQtWebView *webView() const { return m_webView; }
    PreviewPageUpdater *pageUpdater() const { return m_pageUpdater; }
    QString panelMessage() const { return m_panelMessage; }
    QString previewFile() const { return m_previewFile; }
    QString styleName() const { return m_styleName; }
    double scrollRatio() const { return m_scrollRatio; }
    // Tests shorten the wait; the default is PREVIEW_CREATING_DELAY_MS.
    void setPreviewCreatingDelay(int ms);
    PreviewCustomiseDialog *customiseDialog() const;
    PreviewCustomiseDialog *globalCustomiseDialog() const { return m_globalCustomiseDialog; }
    // Saves the shown document as a PDF file or a picture.
    PreviewExporter *exporter() const { return m_exporter; }
    PreviewBlockOverflow *blockOverflow() const { return m_blockOverflow; }
    PreviewViewportHold *viewportHold() const { return m_viewportHold; }

signals:
    // A preview file is on screen, loaded or updated in place.
    void previewShown(const QString &previewFile, bool inPlace);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onMarkdownHtmlPreviewRequested(const QString &filePath, const QString &plainText, double scrollRatio);
    void onRichTextHtmlPreviewRequested(const QString &filePath, const QString &rtHtml, double scrollRatio);
    void onPreviewNotFound();
    void onScrollRatioChanged(const QString &projectPath, const QString &filePath, double scrollRatio);
    void onShowPreviewCustomiseStyle(bool globalDefault);
    void onPreviewShowDocInfo();
    void onPreviewStyleChanging(const QString &styleName, const QString &styleContent, bool globalDefault);
    void onPreviewHtml5FileCreated(const QString &previewFile, const QString &styleName);
    void onPreviewCreatingTimeout();
    void onPageOnScreen(const QString &previewFile);
    void onPreviewSaveAsPdf();
    void onPreviewSaveAsPdfSettings();
    void onPreviewSaveAsPicture();
    void onPreviewSaveAsPictureSettings();

private:
    void initPreviewCreatingTimer();
    void setPanelMessage(const QString &text);
    void clearPanelMessage();
    void acceptRequest(const QString &filePath, const QString &plainText, const QString &rtHtml, double scrollRatio);
    QString projectPathOf(const QString &filePath) const;
    QStringList documentFolders() const;
    PreviewExporter *preparedExporter();

    ProjectsTreeModel *m_projectsTreeModel;
    CustomQtWebView *m_webView;
    QString m_panelMessage;
    QTimer *m_previewCreatingTimer;
    QString m_filePath;
    QString m_plainText;
    QString m_rtHtml;
    double m_scrollRatio = 0.0;
    // The last request came from an editor that cannot scroll: the preview
    // stays where the writer put it.
    bool m_keepPlace = false;
    QString m_previewFile;
    // The preview file of a document just opened, while the view shows
    // nothing until it is on screen.
    QString m_awaitedPreviewFile;
    QString m_styleName;
    PreviewCustomiseDialog *m_globalCustomiseDialog = nullptr;
    QPointer<PreviewCustomiseDialog> m_customiseDialog;
    UserRecentChoice *m_userRecentChoice;
    PreviewExporter *m_exporter;
    PreviewBlockOverflow *m_blockOverflow;
    // After the overflow marks: it decides which resizes they see.
    PreviewViewportHold *m_viewportHold;
    // Keeps the page's width through the hold while it empties a long page.
    PreviewPageUpdater *m_pageUpdater;
};
