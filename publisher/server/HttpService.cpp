/*
 * Binds an HTTP server to a free loopback port and sends each request through a fixed chain of
 * checks to a responder. The Host is checked first, for pages and designer calls alike; then the
 * path decides the kind of request. A file request goes straight to its responder, while a
 * designer call must also pass the origin check and, if it changes state, the run token check. The
 * toolbar state is the one object that successive designer calls share.
 */
#include "publisher/server/HttpService.h"

#include "core/process/ProcessMessage.h"
#include "publisher/designer/ToolbarState.h"
#include "publisher/server/HttpApiResponder.h"
#include "publisher/server/HttpFileResponder.h"
#include "publisher/server/LocalAccess.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "utils/QtLog.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/http/QtHttpServer.h"

#include <QCoreApplication>
#include <QHostAddress>

HttpService::HttpService(QWebSocketServer *webSocketServer, ProjectSiteRunner *runner, QObject *parent)
    : QObject(parent)
    , m_webSocketServer(webSocketServer)
    , m_runner(runner)
    , m_toolbarState(std::make_shared<ToolbarState>())
{
}

quint16 HttpService::port() const
{
    // Gives 0 until start() has made the server. Afterwards it is the port really bound, which may
    // lie above the start port, and the Host and Origin checks compare against it.
    return m_server ? m_server->serverPort() : 0;
}

bool HttpService::start(quint16 startPort)
{
    // The server object stays after stop(), so one service is started once: a later call returns
    // false.
    if (m_server) {
        QtLog::debug() << "HttpService::start - already started";
        return false;
    }
    m_server = new QtHttpServer(this);
    // No page of another site may show the served pages in a frame, where the
    // user's clicks would drive the designer: every answer says so, errors too.
    m_server->setDefaultHeaders({{QStringLiteral("Content-Security-Policy"), QStringLiteral("frame-ancestors 'self'")},
                                 {QStringLiteral("X-Frame-Options"), QStringLiteral("SAMEORIGIN")}});
    connect(m_server, &QtHttpServer::newRequest, this, &HttpService::handleRequest);
    const QHostAddress address(QHostAddress::LocalHost);
    quint16 port = startPort;
    // With the default start port 3000 this tries 3000 to 3049 and keeps the first that can be
    // bound.
    for (int attempt = 0; attempt < 50; ++attempt, ++port) {
        QtLog::info() << "Starting Http server on " << port;
        if (m_server->listen(address, port)) {
            m_baseUrl = QStringLiteral("http://%1:%2").arg(address.toString()).arg(port);
            QtLog::info() << "Http server started on: " << m_baseUrl;
            ProcessMessage::logDone(m_baseUrl);
            return true;
        }
    }
    // The loop has already stepped past the last port tried, hence the minus one: 3049 when it
    // began at 3000.
    QtLog::critical() << "Failed to start Http server on " << (port - 1);
    return false;
}

void HttpService::stop()
{
    if (m_server)
        m_server->close();
}

void HttpService::refuse(QtHttpRequest *req, QtHttpResponse *resp, int status, const QString &text)
{
    // Converted first because Content-Length counts bytes, not characters.
    const QByteArray body = text.toUtf8();
    resp->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
    resp->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    resp->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
    resp->writeHead(status);
    resp->end(body);
    // No responder takes over a refused request, so it is released here, and only later because
    // its own signal may still be running.
    req->deleteLater();
}

void HttpService::handleRequest(QtHttpRequest *req, QtHttpResponse *resp)
{
    QtLog::debug() << "HttpService::handleRequest - url=" << req->url().toString();
    // Pages and files take no body; each designer call takes at most its own.
    const QString call = HttpApiResponder::callName(req->path());
    // Set before the checks, so that the limit also holds for requests that are then refused.
    req->setBodyLimit(call.isEmpty() ? 0 : HttpApiResponder::bodyLimit(call));
    const quint16 ownPort = port();
    // Another name for this machine (a rebinding domain) gets nothing.
    if (!LocalAccess::isLocalHost(req->header(QStringLiteral("host")), ownPort)) {
        QtLog::warning() << "HttpService::handleRequest - refused a request for host "
                         << req->header(QStringLiteral("host"));
        refuse(req, resp, QtHttpResponse::Forbidden, QStringLiteral("Forbidden: unknown host"));
        return;
    }
    // Pages must open from a plain link or a typed address, which carry no token, so neither
    // origin nor token is asked for.
    if (call.isEmpty()) {
        new HttpFileResponder(req, resp, m_runner->siteGenerator());
        return;
    }
    if (!LocalAccess::isOwnOrigin(req->header(QStringLiteral("origin")), ownPort)) {
        QtLog::warning() << "HttpService::handleRequest - refused a designer call from another site";
        refuse(req, resp, QtHttpResponse::Forbidden, QStringLiteral("Forbidden: foreign origin"));
        return;
    }
    // An absent Origin passes the check above, so a call that changes state needs the token as
    // well; a call that only reads does not.
    if (HttpApiResponder::changesState(call) && !LocalAccess::hasRunToken(*req)) {
        // A page loaded before the server was started again carries the
        // token of that earlier run: it is told so, not that it has none.
        const bool given = !req->header(QString::fromLatin1(LocalAccess::TOKEN_HEADER)).isEmpty();
        QtLog::warning() << "HttpService::handleRequest - refused a designer call with "
                         << (given ? "another run's token: " : "no run token: ") << call;
        refuse(req, resp, QtHttpResponse::Forbidden,
               given ? QStringLiteral("Forbidden: the run token is from an earlier run of the site server (it was "
                                      "started again since this page was loaded)")
                     : QStringLiteral("Forbidden: missing run token"));
        return;
    }
    auto *responder = new HttpApiResponder(req, resp, m_runner, m_server, m_toolbarState);
    responder->setDelay(m_callDelayMs);
    connect(responder, &HttpApiResponder::quit, QCoreApplication::instance(), &QCoreApplication::quit);
}
