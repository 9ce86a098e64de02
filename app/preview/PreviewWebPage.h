#pragma once

#include <QUrl>
#include <QWebPage>

class PreviewNetworkAccess;

// The page of a preview web view. It loads only the preview pages of the
// shown document's project: a script of the document cannot take the view
// to another file (which would run without the preview page's policy), nor
// submit a form. Clicked links are not followed; they are handed to
// linkRequested, which decides what a link may open. A script of the
// document shows no dialog over the window, and one that runs longer than
// PreviewScriptLimit::LIMIT_MS is stopped.
class PreviewWebPage : public QWebPage
{
    Q_OBJECT

public:
    PreviewWebPage(PreviewNetworkAccess *networkAccess, QObject *parent = nullptr);

signals:
    void linkRequested(const QUrl &url);

protected:
    bool acceptNavigationRequest(QWebFrame *frame, const QNetworkRequest &request, NavigationType type) override;
    void javaScriptAlert(QWebFrame *frame, const QString &message) override;
    bool javaScriptConfirm(QWebFrame *frame, const QString &message) override;
    bool javaScriptPrompt(QWebFrame *frame, const QString &message, const QString &defaultValue,
                          QString *result) override;

private:
    void noteScriptDialog(const char *kind, const QString &message);
    void noteScriptStopped();

    PreviewNetworkAccess *m_networkAccess;
    // Whether the shown page asked for a dialog already.
    bool m_scriptDialogNoted = false;
    // Whether a script of the shown page was stopped already.
    bool m_scriptStopNoted = false;
};
