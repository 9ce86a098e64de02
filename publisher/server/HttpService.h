#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ProjectSiteRunner;
class QWebSocketServer;
class QtHttpRequest;
class QtHttpResponse;
class QtHttpServer;
class ToolbarState;

// The HTTP side of a running site: listens on 127.0.0.1 from port 3000 and
// gives designer calls ("/__api__/…") to an HttpApiResponder and every other
// request to an HttpFileResponder. Requests that do not name this server as
// their host, and designer calls from another site's pages, are refused.
class HttpService : public QObject
{
    Q_OBJECT

public:
    HttpService(QWebSocketServer *webSocketServer, ProjectSiteRunner *runner, QObject *parent);

    // Port search from startPort (50 ports); prints the base address as the
    // final progress line.
    bool start(quint16 startPort = 3000);
    void stop();
    QtHttpServer *server() const { return m_server; }
    quint16 port() const;
    QString baseUrl() const { return m_baseUrl; }
    // Designer calls that change something wait this long before they act
    // (0, the default: none); checks use it to make the server busy.
    void setCallDelay(int ms) { m_callDelayMs = ms; }

private slots:
    void handleRequest(QtHttpRequest *req, QtHttpResponse *resp);

private:
    static void refuse(QtHttpRequest *req, QtHttpResponse *resp, int status, const QString &text);

    QWebSocketServer *m_webSocketServer;
    ProjectSiteRunner *m_runner;
    QtHttpServer *m_server = nullptr;
    std::shared_ptr<ToolbarState> m_toolbarState;
    QString m_baseUrl;
    int m_callDelayMs = 0;
};
