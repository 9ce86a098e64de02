#include "app/preview/PreviewWebPage.h"

#include "app/preview/PreviewNetworkAccess.h"
#include "utils/QtLog.h"

#include <QNetworkRequest>
#include <QWebFrame>

PreviewWebPage::PreviewWebPage(PreviewNetworkAccess *networkAccess, QObject *parent)
    : QWebPage(parent)
    , m_networkAccess(networkAccess)
{
    setNetworkAccessManager(networkAccess);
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
    if (url.scheme() == QLatin1String("about") || m_networkAccess->isPreviewPage(url))
        return true;
    QtLog::info() << "PreviewWebPage::acceptNavigationRequest - refused, type=" << int(type)
                  << ", mainFrame=" << (frame == mainFrame()) << ", url=" << url.toString();
    return false;
}
