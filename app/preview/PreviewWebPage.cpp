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
