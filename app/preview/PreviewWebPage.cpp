#include "app/preview/PreviewWebPage.h"

#include "app/helpers/ClipboardProxy.h"
#include "app/preview/PreviewNetworkAccess.h"
#include "app/preview/PreviewPictureVersion.h"
#include "utils/QtLog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebView>

PreviewWebPage::PreviewWebPage(PreviewNetworkAccess *networkAccess, QObject *parent)
    : QWebPage(parent)
    , m_networkAccess(networkAccess)
{
    setNetworkAccessManager(networkAccess);
}

PreviewWebPage *PreviewWebPage::of(QWebView *view)
{
    return qobject_cast<PreviewWebPage *>(view->page());
}

void PreviewWebPage::load(QWebView *view, const QUrl &url)
{
    PreviewWebPage *page = of(view);
    if (page)
        page->m_asked = url;
    view->load(url);
    if (page)
        page->m_asked.clear();
}

void PreviewWebPage::setHtml(QWebView *view, const QString &html, const QUrl &baseUrl)
{
    PreviewWebPage *page = of(view);
    if (page)
        page->m_asked = baseUrl;
    view->setHtml(html, baseUrl);
    if (page)
        page->m_asked.clear();
}

bool PreviewWebPage::acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type)
{
    const QUrl url = request.url();
    // A document's markup may hold frames (a srcdoc frame is "about:srcdoc"):
    // none of them loads anything, and no link in one goes anywhere. (No
    // frame at all is a link that asks for a new window.)
    if (frame && frame != mainFrame()) {
        QtLog::info() << "PreviewWebPage::acceptNavigationRequest - refused in a sub-frame, type=" << int(type)
                      << ", url=" << url.toString();
        return false;
    }
    if (type == NavigationTypeLinkClicked) {
        emit linkRequested(url);
        return false;
    }
    // Only the load the program is asking for: a page that asks to be
    // loaded again (a refresh in its markup) would reload itself forever.
    const bool asked = !m_asked.isEmpty() && url.adjusted(QUrl::RemoveFragment) == m_asked.adjusted(QUrl::RemoveFragment);
    if (asked && (url.scheme() == QLatin1String("about") || m_networkAccess->isPreviewPage(url)))
        return true;
    QtLog::info() << "PreviewWebPage::acceptNavigationRequest - refused, type=" << int(type)
                  << ", asked=" << asked << ", url=" << url.toString();
    return false;
}

void PreviewWebPage::triggerAction(WebAction action, bool checked)
{
    QWebPage::triggerAction(action, checked);
    if (action != Copy)
        return;
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!copied || !copied->hasHtml())
        return;
    const QString html = copied->html();
    const QString written = PreviewPictureVersion::withoutVersions(html);
    if (written == html)
        return;
    auto *data = new QMimeData;
    for (const QString &format : copied->formats())
        data->setData(format, copied->data(format));
    data->setHtml(written);
    ClipboardProxy::get()->setMimeData(data);
}
