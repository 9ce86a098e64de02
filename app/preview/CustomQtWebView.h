#pragma once

#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebView>

#include "app/preview/PreviewLinkGesture.h"

class PreviewNetworkAccess;
class PreviewWebPage;
class QAction;
class QActionGroup;
class QMenu;

// The web view of the preview: the application's own context menu in place of
// the engine's, scrolling to a ratio through the page's script, and printing
// the loaded page to PDF. Only the preview's own scripts run, a document's
// never (they are left out of its page, see PreviewScriptRemover); there is
// no window opening, no clipboard, no plugins and no remote content; local
// files are read only from the document's project and its preview folder
// (PreviewNetworkAccess), and
// the view shows no other page (PreviewWebPage). A link the user clicks opens
// a web or mail address in the desktop's browser, a document of the project
// in its tab, and scrolls to a place of the page itself; nothing else is
// opened, and no link clicked by a script leaves the page: a click of the
// user follows only the link it was made on, once (PreviewLinkGesture).
class CustomQtWebView : public QWebView
{
    Q_OBJECT

public:
    enum class LinkAction { Refuse, ScrollToAnchor, OpenOnDesktop, OpenInApplication };

    explicit CustomQtWebView(QWidget *parent = nullptr);

    // Runs the page's scrollToRatio(); a ratio that is not a number scrolls to the top.
    void scrollToRatio(double ratio);
    // Where the shown page is scrolled to, as a ratio of its scrollable height.
    double currentScrollRatio() const;
    void printToPdf(const QString &filePath, const QPageLayout &pageLayout);
    // Prints like printToPdf() and returns the written file's bytes; empty
    // when the file could not be read.
    QByteArray printToPdfByteArray(const QString &filePath, const QPageLayout &pageLayout);

    // The folders of the shown document that its page may read from, on top
    // of the preview cache.
    void setDocumentFolders(const QStringList &folders);
    PreviewNetworkAccess *networkAccess() const { return m_networkAccess; }
    // For the view on screen: the pictures of its pages are no wider than
    // the view and of at most PreviewNetworkAccess::PICTURE_MAX_PIXELS, so
    // that the engine decodes each in a short turn. A view that prints or
    // saves a page keeps the screens' bound.
    void fitPicturesToView();
    QMenu *contextMenu() const { return m_contextMenu; }
    // The script run by scrollToRatio() for the ratio.
    static QString scrollScript(double ratio);
    // What a link to url does, clicked in the page pageUrl (by the user or
    // by a script) while the document folders are shown.
    static LinkAction linkActionFor(const QUrl &url, const QUrl &pageUrl, bool userClick,
                                    const QStringList &documentFolders);

signals:
    void pdfPrintingFinished(const QString &filePath, bool success);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onContextMenuAboutToShow();
    void onActionCopyPlainTextTriggered();
    void onActionCopyRichTextTriggered();
    void onActionCopyPageAsRichTextTriggered();
    void onActionPreviewStyleTriggered(QAction *action);
    void onActionCustomisePreviewStyleTriggered();
    void onActionSelectAllTriggered();
    void onActionSaveAsPdfTriggered();
    void onActionSaveAsPdfSettingsTriggered();
    void onActionSaveAsPictureTriggered();
    void onActionSaveAsPictureSettingsTriggered();
    void onActionOpenInBrowserTriggered();
    void onActionViewPageSourceTriggered();
    void onPreviewHtml5FileCreated(const QString &previewFile, const QString &styleName);
    void onCopyMenuSelected();
    void onLinkRequested(const QUrl &url);

private:
    void applySafeSettings();
    void buildMenu();
    void copyScriptResultAsHtml(const QString &script);
    void printPage(const QString &filePath, const QPageLayout &pageLayout);

    QMenu *m_contextMenu;
    QAction *m_actionCopyPlainText;
    QAction *m_actionCopyRichText;
    QAction *m_actionCopyPageAsRichText;
    QAction *m_actionSelectAll;
    QAction *m_actionSaveAsPdf;
    QAction *m_actionSaveAsPdfSettings;
    QAction *m_actionSaveAsPicture;
    QAction *m_actionSaveAsPictureSettings;
    QAction *m_actionCustomisePreviewStyle = nullptr;
    QAction *m_actionOpenInBrowser = nullptr;
    QAction *m_actionViewPageSource = nullptr;
    QActionGroup *m_previewStyleGroup;
    QList<QAction *> m_previewStyleActions;
    QAction *m_styleSeparator = nullptr;
    QString m_previewFile;
    QString m_styleName;
    PreviewNetworkAccess *m_networkAccess;
    PreviewWebPage *m_page;
    QStringList m_documentFolders;
    bool m_fitPicturesToView = false;
    // The link the user's click or key in progress may follow.
    PreviewLinkGesture m_gesture;
};
