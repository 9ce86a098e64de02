#include "publisher/server/HttpApiResponder.h"

#include "core/db/ProjectConfigDatabase.h"
#include "publisher/designer/ToolbarState.h"
#include "publisher/server/DesignerInput.h"
#include "publisher/server/DesignerTransaction.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "utils/QtLog.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/http/QtHttpServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QWebSocketServer>

const QString HttpApiResponder::FILE_METADATA_KEY_AUTHOR_NAME = QStringLiteral("authorName");
const QString HttpApiResponder::FILE_METADATA_KEY_AUTHOR_AVATAR = QStringLiteral("authorAvatar");
const QString HttpApiResponder::FILE_METADATA_KEY_COVER_IMAGE = QStringLiteral("coverImage");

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

namespace {
// Body limits of the calls. Only the calls that read their body take one, and
// none of them needs more than the text a user types or pastes into the
// designer: block code, page data, settings with their code injections and
// library block records stay far below CODE_BODY; a style or a list of element
// names below SMALL_BODY. Every other call takes no body at all.
constexpr qint64 NO_BODY = 0;
constexpr qint64 SMALL_BODY = 64 * 1024;
constexpr qint64 CODE_BODY = 1024 * 1024;
// A text save carries the new text and the text its edit started from.
constexpr qint64 DATA_BODY = 2 * CODE_BODY;
} // namespace

const QList<HttpApiResponder::Route> &HttpApiResponder::handlers()
{
    static const QList<Route> table = {
        {"ws", &HttpApiResponder::getWebSocketPort, NO_BODY, false},
        {"get-data", &HttpApiResponder::getData, NO_BODY},
        {"set-data", &HttpApiResponder::setData, DATA_BODY},                    // the value (and start value) as JSON
        {"get-project-images", &HttpApiResponder::getProjectImages, NO_BODY, false},
        {"get-site-settings", &HttpApiResponder::getSiteSettings, NO_BODY},
        {"set-site-settings", &HttpApiResponder::setSiteSettings, CODE_BODY},   // settings with code injections
        {"get-toolbar-state", &HttpApiResponder::getToolbarState, NO_BODY, false},
        {"set-toolbar-state", &HttpApiResponder::setToolbarState, NO_BODY, false},     // query items only
        {"get-element-style", &HttpApiResponder::getElementStyle, NO_BODY},
        {"set-element-style", &HttpApiResponder::setElementStyle, SMALL_BODY},  // one selector's fields
        {"get-library-blocks", &HttpApiResponder::getLibraryBlocks, NO_BODY, false},
        {"create-new-block", &HttpApiResponder::createNewBlock, CODE_BODY},     // a library block record
        {"insert-block-before", &HttpApiResponder::insertBlockBefore, CODE_BODY},
        {"insert-block-after", &HttpApiResponder::insertBlockAfter, CODE_BODY},
        {"move-up-block", &HttpApiResponder::moveUpBlock, NO_BODY},
        {"move-down-block", &HttpApiResponder::moveDownBlock, NO_BODY},
        {"get-block-code", &HttpApiResponder::getBlockCode, NO_BODY},
        {"update-block-code", &HttpApiResponder::updateBlockCode, CODE_BODY},   // the block's HTML
        {"replace-block", &HttpApiResponder::replaceBlock, CODE_BODY},          // a library block record
        {"delete-block", &HttpApiResponder::deleteBlock, NO_BODY},
        {"reset-deleted-elements", &HttpApiResponder::resetDeletedElements, SMALL_BODY}, // element names
        {"get-content-templates", &HttpApiResponder::getContentTemplates, NO_BODY},
        {"set-content-template", &HttpApiResponder::setContentTemplate, NO_BODY},
        {"get-directory-templates", &HttpApiResponder::getDirectoryTemplates, NO_BODY},
        {"set-directory-template", &HttpApiResponder::setDirectoryTemplate, NO_BODY},
        {"get-scroll-ratio", &HttpApiResponder::getScrollRatio, NO_BODY, false},
        {"set-scroll-ratio", &HttpApiResponder::setScrollRatio, NO_BODY, false},
        {"quit", &HttpApiResponder::requestQuit, NO_BODY, false},
    };
    return table;
}

qint64 HttpApiResponder::bodyLimit(const QString &call)
{
    for (const Route &route : handlers()) {
        if (call == QLatin1String(route.name))
            return route.maxBodyBytes;
    }
    return NO_BODY;
}

QStringList HttpApiResponder::callNames()
{
    QStringList names;
    for (const Route &route : handlers())
        names << QString::fromLatin1(route.name);
    return names;
}

void HttpApiResponder::receiveRequestData(QByteArray data)
{
    m_body.append(data);
}

void HttpApiResponder::reply()
{
    QtLog::debug() << "HttpApiResponder::reply - url=" << m_request->url().toString();
    // Only a request that arrived whole is acted on; the server answers the others.
    if (!m_request->isSuccessful()) {
        QtLog::warning() << "HttpApiResponder::reply - incomplete request, call=" << m_callName;
        return;
    }
    if (m_delayMs > 0 && changesState(m_callName)) {
        // The call acts then, as it would have at once, even when the page
        // that sent it is gone meanwhile (its connection closed, and the
        // response with it).
        disconnect(m_response, &QtHttpResponse::done, this, &QObject::deleteLater);
        QTimer::singleShot(m_delayMs, this, [this]() {
            if (m_response && !m_response->isFinished())
                connect(m_response, &QtHttpResponse::done, this, &QObject::deleteLater);
            else
                m_response = nullptr;
            act();
        });
        return;
    }
    act();
}

void HttpApiResponder::act()
{
    if (m_callName.isEmpty()) {
        replyWith("text/plain", "Internal server error: invalid route", QtHttpResponse::InternalServerError);
        return;
    }
    for (const Route &route : handlers()) {
        if (m_callName == QLatin1String(route.name)) {
            // A database that did not open reads as empty: its answer would
            // tell the page that nothing is set, and a write would be lost.
            if (route.usesDatabase && !m_database->connection().isOpen()) {
                QtLog::warning() << "HttpApiResponder::act - the project database is not open, call=" << m_callName;
                if (m_response)
                    m_response->setHeader(QStringLiteral("Retry-After"), QStringLiteral("1"));
                replyError(QtHttpResponse::ServiceUnavailable,
                           QStringLiteral("the project database could not be opened; try again in a moment"));
            } else {
                (this->*route.handler)();
            }
            releaseDatabase();
            return;
        }
    }
    replyWith("text/plain", "Unknown API call", QtHttpResponse::NotFound);
    releaseDatabase();
}

void HttpApiResponder::releaseDatabase()
{
    // Once the call has answered, its connection to the database is closed
    // at once rather than when the responder goes: a peer's calls answered
    // one after another hold one connection, not one each.
    if (!m_response || m_response->isFinished())
        m_database.reset();
}

QString HttpApiResponder::queryItem(const QString &name) const
{
    return QUrlQuery(m_request->url()).queryItemValue(name, QUrl::FullyDecoded);
}

bool HttpApiResponder::hasQueryItem(const QString &name) const
{
    return QUrlQuery(m_request->url()).hasQueryItem(name);
}

int HttpApiResponder::idItem(const QString &name) const
{
    bool ok = false;
    const int id = queryItem(name).toInt(&ok, 10);
    return ok ? id : 0;
}

QString HttpApiResponder::body() const
{
    const int zero = m_body.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? m_body : m_body.left(zero));
}

QString HttpApiResponder::logPrefix(const char *head) const
{
    QString prefix = QString::fromLatin1(head);
    if (!prefix.endsWith(QLatin1String("- path=")))
        prefix += QLatin1String("- path=");
    return prefix + m_request->path();
}

void HttpApiResponder::replyWith(const char *contentType, const QByteArray &body, int status)
{
    // After a delay the connection may be gone: the call has acted, and the
    // answer has nobody to go to.
    if (!m_response) {
        deleteLater();
        return;
    }
    m_response->setHeader(QStringLiteral("Content-Type"), QString::fromLatin1(contentType));
    m_response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    m_response->writeHead(status);
    m_response->end(body);
}

void HttpApiResponder::replyEmptyObject()
{
    replyWith("application/json", "{}");
}

void HttpApiResponder::replyError(int status, const QString &message)
{
    QtLog::warning() << "HttpApiResponder::replyError - call=" << m_callName << ", status=" << status
                     << ", error=" << message;
    QJsonObject object;
    object.insert(QStringLiteral("error"), message);
    replyWith("application/json", QJsonDocument(object).toJson(QJsonDocument::Compact), status);
}

void HttpApiResponder::storeInTransaction(const std::function<void()> &writes, const std::function<bool()> &check)
{
    DesignerTransaction transaction(m_database->connection());
    // Without the transaction (the database stayed locked by another
    // program) nothing is written. A check that refuses has replied; the
    // transaction then ends without a change.
    if (transaction.isActive()) {
        if (check && !check())
            return;
        writes();
    }
    if (transaction.commit())
        replyEmptyObject();
    else
        replyError(QtHttpResponse::InternalServerError, QStringLiteral("the project database could not be changed"));
}

std::shared_ptr<PageTemplate> HttpApiResponder::findTemplateById(int templateId) const
{
    if (templateId <= 0)
        return nullptr;
    const PageTemplate::ListPtr templates = m_database->pageTemplateDao.findTemplates();
    if (!templates)
        return nullptr;
    for (const auto &pageTemplate : *templates) {
        if (pageTemplate && pageTemplate->id() == templateId)
            return pageTemplate;
    }
    return nullptr;
}

bool HttpApiResponder::blockExists(int blockId) const
{
    return blockId > 0 && m_database->pageTemplateDao.findBlockById(blockId) != nullptr;
}

QString HttpApiResponder::sourceFilePath() const
{
    const ProjectSiteGenerator *generator = m_runner->siteGenerator();
    return DesignerInput::projectPath(m_runner->projectPath(), generator ? generator->outputPath() : QString(),
                                      queryItem(QStringLiteral("sourceFile")));
}
