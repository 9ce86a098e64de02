#pragma once

#include "utils/http/UrlRedaction.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

class QFile;
class HttpClientWorker;

// Asynchronous HTTP client with its own worker thread. Every request ends in
// exactly one of httpResponseReceived (any status below 400; redirects are not
// followed) or httpResponseError (transport, TLS, time limit, status 400 and
// above), delivered on the thread that owns the client, unless the client is
// destroyed first; a request that the server answered with a status of 400 or
// above announces that status with httpResponseRefused just before its
// httpResponseError; a request that may have reached the server but got no
// answer (its time ran out, or the connection ended before a reply came)
// announces that with httpResponseMissing just before its httpResponseError,
// so that a caller does not take it for one the server never saw. Several requests of one client can be in flight at once.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    // Time limits counted from the start of each request: 120000 ms for GET and
    // POST, 900000 ms for PUT unless changed here. Applies to later requests.
    void setTimeouts(int getPostMs, int putMs);
    // How request addresses appear in the log lines and error texts of this
    // client; the default hides query values and user information.
    void setUrlLogFilter(const UrlRedaction::Filter &filter);

public slots:
    void sendGetRequest(QUrl url);
    void sendGetRequest(QUrl url, QHash<QString, QString> headers);
    void sendPostRequest(QUrl url, QString data);
    void sendPostRequest(QUrl url, QHash<QString, QString> headers, QString data);
    // The same with a body that is UTF-8 already: no second copy of a large
    // body is made on the way.
    void sendPostData(QUrl url, QHash<QString, QString> headers, QByteArray utf8Data);
    // The file must be open for reading and stay alive and untouched until this
    // request's result signal has arrived.
    void sendPutRequest(QUrl url, QFile *data, QString contentType);
    void sendPutRequest(QUrl url, QHash<QString, QString> headers, QFile *data, QString contentType);

signals:
    void httpResponseReceived(QUrl url, int statusCode, QString statusReason, QByteArray response);
    void httpResponseError(QUrl url, QString errorMessage);
    void httpResponseRefused(QUrl url, int statusCode);
    void httpResponseMissing(QUrl url, bool timedOut);

private:
    HttpClientWorker *m_worker;
    QThread m_thread;
};
