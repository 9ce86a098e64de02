#pragma once

#include <QUrl>
#include <QWebPage>

class PreviewNetworkAccess;

// The page of a preview web view. It loads only the preview pages of the
// shown document's project, into its main frame (a frame of the document's
// loads nothing, "about:srcdoc" included): the view cannot be taken to
// another file (which would run without the preview page's policy), nor
// submit a form. Clicked links are not followed; they are handed to linkRequested, which decides
// what a link may open.
class PreviewWebPage : public QWebPage
{
    Q_OBJECT

public:
    PreviewWebPage(PreviewNetworkAccess *networkAccess, QObject *parent = nullptr);

signals:
    void linkRequested(const QUrl &url);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;

private:
    PreviewNetworkAccess *m_networkAccess;
};
