#include "publisher/server/HttpApiResponder.h"

#include "core/db/ProjectConfigDatabase.h"
#include "publisher/designer/ToolbarState.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "utils/QtLog.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/http/QtHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocketServer>

HttpApiResponder::HttpApiResponder(QtHttpRequest *request, QtHttpResponse *response, ProjectSiteRunner *runner,
                                   QtHttpServer *httpServer, std::shared_ptr<ToolbarState> toolbarState)
    : QObject(nullptr)
    , m_request(request)
    , m_response(response)
    , m_runner(runner)
    , m_webSocketServer(runner->webSocketServer())
    , m_httpServer(httpServer)
    , m_database(ProjectConfigDatabase::create(runner->projectPath()))
    , m_toolbarState(std::move(toolbarState))
    , m_callName(callName(request->path()))
{
    connect(m_request, &QtHttpRequest::data, this, &HttpApiResponder::receiveRequestData);
    connect(m_request, &QtHttpRequest::end, this, &HttpApiResponder::reply);
    connect(m_response, &QtHttpResponse::done, this, &QObject::deleteLater);
}

HttpApiResponder::~HttpApiResponder()
{
    // The request was handed over with the call; nobody else deletes it.
    delete m_request;
}

QString HttpApiResponder::callName(const QString &path)
{
    static const QRegularExpression route(QStringLiteral("^/__api__/(.+)$"));
    const QRegularExpressionMatch match = route.match(path);
    return match.hasMatch() ? match.captured(1) : QString();
}

bool HttpApiResponder::changesState(const QString &call)
{
    return call != QLatin1String("ws") && !call.startsWith(QLatin1String("get-"));
}

const QHash<QString, HttpApiResponder::Handler> &HttpApiResponder::handlers()
{
    static const QHash<QString, Handler> table = {
        {QStringLiteral("ws"), &HttpApiResponder::getWebSocketPort},
        {QStringLiteral("get-scroll-ratio"), &HttpApiResponder::getScrollRatio},
        {QStringLiteral("set-scroll-ratio"), &HttpApiResponder::setScrollRatio},
        {QStringLiteral("quit"), &HttpApiResponder::requestQuit},
    };
    return table;
}

void HttpApiResponder::receiveRequestData(QByteArray data)
{
    m_body.append(data);
}

void HttpApiResponder::reply()
{
    if (m_callName.isEmpty()) {
        replyWith("text/plain", "Internal server error: invalid route", QtHttpResponse::InternalServerError);
        return;
    }
    const Handler handler = handlers().value(m_callName);
    if (!handler) {
        replyWith("text/plain", "Unknown API call", QtHttpResponse::NotFound);
        return;
    }
    (this->*handler)();
}

QString HttpApiResponder::queryItem(const QString &name) const
{
    return QUrlQuery(m_request->url()).queryItemValue(name);
}

void HttpApiResponder::replyWith(const char *contentType, const QByteArray &body, int status)
{
    m_response->setHeader(QStringLiteral("Content-Type"), QString::fromLatin1(contentType));
    m_response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    m_response->writeHead(status);
    m_response->end(body);
}

void HttpApiResponder::getWebSocketPort()
{
    QJsonObject object;
    object.insert(QStringLiteral("port"), m_webSocketServer->isListening() ? m_webSocketServer->serverPort() : 0);
    replyWith("application/json", QJsonDocument(object).toJson(QJsonDocument::Indented));
}

void HttpApiResponder::getScrollRatio()
{
    const QString filePath = queryItem(QStringLiteral("filePath"));
    QtLog::debug() << "HttpApiResponder::getScrollRatio " << "- path=" << m_request->path()
                   << ", filePath=" << filePath;
    replyWith("text/plain", QString::number(m_runner->getScrollRatio(filePath), 'g', 6).toUtf8());
}

void HttpApiResponder::setScrollRatio()
{
    const QString filePath = queryItem(QStringLiteral("filePath"));
    const QString ratioText = queryItem(QStringLiteral("scrollRatio"));
    QtLog::debug() << "HttpApiResponder::updateScrollRatio " << "- path=" << m_request->path()
                   << ", filePath=" << filePath << ", scrollRatio=" << ratioText;
    bool ok = false;
    double ratio = ratioText.toDouble(&ok);
    if (!ok)
        ratio = 0;
    m_runner->setScrollRatio(filePath, ratio);
    replyWith("application/json", "{}");
}

void HttpApiResponder::requestQuit()
{
    QtLog::debug() << "HttpApiResponder::requestQuit - path=" << m_request->path();
    if (m_webSocketServer->isListening())
        m_webSocketServer->close();
    m_httpServer->close();
    replyWith("application/json", "{}");
    emit quit();
}
