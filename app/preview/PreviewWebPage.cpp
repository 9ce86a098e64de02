#include "app/preview/PreviewWebPage.h"

#include "app/preview/PreviewNetworkAccess.h"
#include "app/preview/PreviewScriptLimit.h"
#include "utils/QtLog.h"

#include <QNetworkRequest>
#include <QWebFrame>

namespace {
// The engine reads its script time limit when the process's first web page
// is made: it is set before this page's own base is.
QObject *withScriptLimit(QObject *parent)
{
    PreviewScriptLimit::setUp();
    return parent;
}
} // namespace

PreviewWebPage::PreviewWebPage(PreviewNetworkAccess *networkAccess, QObject *parent)
    : QWebPage(withScriptLimit(parent))
    , m_networkAccess(networkAccess)
{
    setNetworkAccessManager(networkAccess);
    connect(this, &QWebPage::loadStarted, this, [this]() {
        m_scriptDialogNoted = false;
        m_scriptStopNoted = false;
    });
    connect(PreviewScriptLimit::get(), &PreviewScriptLimit::scriptStopped, this, &PreviewWebPage::noteScriptStopped);
}

bool PreviewWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    const QUrl url = request.url();
    if (type == NavigationTypeLinkClicked) {
        emit linkRequested(url);
        return false;
    }
    if (url.scheme() == QLatin1String("about") || m_networkAccess->isPreviewPage(url))
        return true;
    QtLog::info() << "PreviewWebPage::acceptNavigationRequest - refused, type=" << int(type)
                  << ", mainFrame=" << (frame == mainFrame()) << ", url=" << url.toString();
    return false;
}

void PreviewWebPage::javaScriptAlert(QWebFrame *, const QString &message)
{
    noteScriptDialog("alert", message);
}

bool PreviewWebPage::javaScriptConfirm(QWebFrame *, const QString &message)
{
    noteScriptDialog("confirm", message);
    return false;
}

bool PreviewWebPage::javaScriptPrompt(QWebFrame *, const QString &message, const QString &, QString *)
{
    noteScriptDialog("prompt", message);
    return false;
}

void PreviewWebPage::noteScriptDialog(const char *kind, const QString &message)
{
    // A document's script shows no dialog over the window; a page that asks
    // at every refresh is noted once.
    if (m_scriptDialogNoted)
        return;
    m_scriptDialogNoted = true;
    QtLog::info() << "PreviewWebPage - script dialog not shown: " << kind << ", message=" << message.left(200);
}

void PreviewWebPage::noteScriptStopped()
{
    // A page whose script is stopped again at every refresh is noted once.
    if (m_scriptStopNoted)
        return;
    m_scriptStopNoted = true;
    QtLog::info() << "PreviewWebPage - a script ran longer than " << PreviewScriptLimit::LIMIT_MS
                  << " ms and was stopped, url=" << mainFrame()->url().toString();
}
