#include "HttpClientWorker.h"

#include "utils/QtLog.h"
#include "utils/http/QReplyTimeout.h"

#include <QAuthenticator>
#include <QFile>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

const int HttpClientWorker::GET_POST_TIMEOUT_MS = 120000;
const int HttpClientWorker::PUT_TIMEOUT_MS = 900000;

namespace {

QNetworkRequest buildRequest(const QUrl &url, const QString &contentType, const QHash<QString, QString> &headers)
{
    QNetworkRequest request(url);
    // The caller sees every 3xx reply itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // Applied after the default, so an entry named Content-Type replaces it.
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    return request;
}

} // namespace

HttpClientWorker::HttpClientWorker(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_getPostTimeoutMs(GET_POST_TIMEOUT_MS)
    , m_putTimeoutMs(PUT_TIMEOUT_MS)
    , m_urlLogFilter(&UrlRedaction::forLog)
{
    qRegisterMetaType<QHash<QString, QString>>("QHash<QString,QString>");
    qRegisterMetaType<QFile *>("QFile*");
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
            &HttpClientWorker::onAuthenticationRequired);
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &HttpClientWorker::onSSLErrors);

    connect(this, &HttpClientWorker::sendGetRequest, this, &HttpClientWorker::doSendGetRequest);
    connect(this, &HttpClientWorker::sendPostRequest, this, &HttpClientWorker::doSendPostRequest);
    connect(this, &HttpClientWorker::sendPutRequest, this, &HttpClientWorker::doSendPutRequest);
}

void HttpClientWorker::setTimeouts(int getPostMs, int putMs)
{
    m_getPostTimeoutMs = getPostMs;
    m_putTimeoutMs = putMs;
}

void HttpClientWorker::setUrlLogFilter(const UrlRedaction::Filter &filter)
{
    m_urlLogFilter = filter ? filter : UrlRedaction::Filter(&UrlRedaction::forLog);
}

QString HttpClientWorker::logUrl(const QUrl &url) const
{
    return m_urlLogFilter(url);
}

void HttpClientWorker::watchReply(QNetworkReply *reply, int timeoutMs)
{
    connect(reply, &QNetworkReply::finished, this, &HttpClientWorker::readNetworkReply);
    new QReplyTimeout(reply, timeoutMs);
}

void HttpClientWorker::doSendGetRequest(QUrl url, QHash<QString, QString> headers)
{
    QtLog::debug() << "HttpClientWorker::doSendGetRequest: url=" << logUrl(url);
    const QNetworkRequest request = buildRequest(url, QStringLiteral("text/plain"), headers);
    watchReply(m_manager->get(request), m_getPostTimeoutMs);
}

void HttpClientWorker::doSendPostRequest(QUrl url, QHash<QString, QString> headers, QByteArray data)
{
    QtLog::debug() << "HttpClientWorker::doSendPostRequest: url=" << logUrl(url);
    const QNetworkRequest request = buildRequest(url, QStringLiteral("text/plain"), headers);
    watchReply(m_manager->post(request, data), m_getPostTimeoutMs);
}

void HttpClientWorker::doSendPutRequest(QUrl url, QHash<QString, QString> headers, QFile *data, QString contentType)
{
    QtLog::debug() << "HttpClientWorker::doSendPutRequest - url=" << logUrl(url);
    if (!data || !data->isOpen() || !data->isReadable()) {
        // The caller owns the file and must open it first; without a readable
        // body the upload would silently send nothing.
        const QString message = QStringLiteral("Upload file is not open for reading");
        QtLog::critical() << "HttpClientWorker::doSendPutRequest - error: " << message << ", url=" << logUrl(url);
        emit httpResponseError(url, message);
        return;
    }
    const QNetworkRequest request = buildRequest(url, contentType, headers);
    watchReply(m_manager->put(request, data), m_putTimeoutMs);
}

void HttpClientWorker::readNetworkReply()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    const QUrl url = reply->request().url();
    QtLog::debug() << "HttpClientWorker::readNetworkReply...";

    if (reply->error() != QNetworkReply::NoError) {
        // The network layer's texts may quote the address; they travel and are
        // logged with the address in its log form.
        const QString message = UrlRedaction::scrubText(reply->errorString(), url, logUrl(url));
        QtLog::critical() << "HttpClientWorker::readNetworkReply - error: " << message;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() >= 400)
            emit httpResponseRefused(url, status.toInt());
        else if (!status.isValid() && mayHaveReachedServer(reply))
            emit httpResponseMissing(url, QReplyTimeout::timedOut(reply));
        emit httpResponseError(url, message);
    } else {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            emit httpResponseError(url, QStringLiteral("Invalid HTTP status code"));
        } else {
            const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            const QByteArray body = reply->readAll();
            QtLog::info() << "HttpClientWorker::readNetworkReply - response size: " << body.size();
            emit httpResponseReceived(url, status.toInt(), reason, body);
        }
    }
    reply->deleteLater();
}

bool HttpClientWorker::mayHaveReachedServer(const QNetworkReply *reply)
{
    if (QReplyTimeout::timedOut(reply))
        return true;
    switch (reply->error()) {
    // The connection was never made, or no request was written on it.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return false;
    default:
        return true;
    }
}

void HttpClientWorker::onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *auth)
{
    Q_UNUSED(reply)
    // No credentials of our own: the server's refusal ends the request.
    QtLog::info() << "onAuthenticationRequired";
    auth->setUser(QString());
}

void HttpClientWorker::onSSLErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    // Nothing is ignored: the request fails and is reported as an error.
    QStringList texts;
    for (const QSslError &error : errors)
        texts << error.errorString();
    QtLog::warning() << "HttpClientWorker::onSSLErrors - url=" << logUrl(reply->request().url())
                     << ", errors=" << texts.join(QStringLiteral("; "));
}
