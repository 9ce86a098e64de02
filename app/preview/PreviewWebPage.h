#pragma once

#include <QUrl>
#include <QWebPage>

class PreviewNetworkAccess;
class QWebView;

// The page of a preview web view. It loads only the preview pages of the
// shown document's project, into its main frame, and only when the program
// asks for them (load() and setHtml() below): a page's own request to go
// elsewhere or to load itself again (a refresh written in its markup, a
// script) goes nowhere. A frame of the document's loads nothing,
// "about:srcdoc" included: the view cannot be taken to another file (which
// would run without the preview page's policy), nor submit a form. Clicked
// links are not followed; they are handed to linkRequested, which decides
// what a link may open.
class PreviewWebPage : public QWebPage
{
    Q_OBJECT

public:
    PreviewWebPage(PreviewNetworkAccess *networkAccess, QObject *parent = nullptr);

    // Loads url into the view, the one main-frame load its page accepts
    // during the call (the engine asks while the call runs). A view with
    // another kind of page loads it as it is.
    static void load(QWebView *view, const QUrl &url);
    // The same for HTML given with the address it is read at.
    static void setHtml(QWebView *view, const QString &html, const QUrl &baseUrl);

    // The engine's own actions. A copy (from the menus, the keys, the
    // engine's own menu) puts the HTML on the clipboard with the picture
    // addresses the page was written with, without the versions the
    // preview names in them (PreviewPictureVersion).
    void triggerAction(WebAction action, bool checked = false) override;

signals:
    void linkRequested(const QUrl &url);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;

private:
    static PreviewWebPage *of(QWebView *view);

    PreviewNetworkAccess *m_networkAccess;
    // The load the program asks for, while it does.
    QUrl m_asked;
};
