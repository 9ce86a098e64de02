#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class ProjectConfigDatabase;
class ProjectSiteRunner;
class QWebSocketServer;
class QtHttpRequest;
class QtHttpResponse;
class QtHttpServer;
class ToolbarState;

// Answers one designer call ("/__api__/<call>") of the local site server:
// reads the query and body once the request is complete, runs the handler of
// the call, writes one reply and deletes itself when the reply is done.
class HttpApiResponder : public QObject
{
    Q_OBJECT

public:
    HttpApiResponder(QtHttpRequest *request, QtHttpResponse *response, ProjectSiteRunner *runner,
                     QtHttpServer *httpServer, std::shared_ptr<ToolbarState> toolbarState);
    ~HttpApiResponder() override;

    // True for calls that change the project or the server: they need the
    // per-run token. Reading calls ("ws", "get-…") do not.
    static bool changesState(const QString &call);
    // The call name of a request path, empty when the path names none.
    static QString callName(const QString &path);

signals:
    void quit();

private slots:
    void receiveRequestData(QByteArray data);
    void reply();

private:
    using Handler = void (HttpApiResponder::*)();
    static const QHash<QString, Handler> &handlers();

    QString queryItem(const QString &name) const;
    void replyWith(const char *contentType, const QByteArray &body, int status = 200);

    void getWebSocketPort();
    void getScrollRatio();
    void setScrollRatio();
    void requestQuit();

    QtHttpRequest *m_request;
    QtHttpResponse *m_response;
    ProjectSiteRunner *m_runner;
    QWebSocketServer *m_webSocketServer;
    QtHttpServer *m_httpServer;
    std::shared_ptr<ProjectConfigDatabase> m_database;
    std::shared_ptr<ToolbarState> m_toolbarState;
    QByteArray m_body;
    QString m_callName;
};
