#pragma once

#include "utils/http/UrlRedaction.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

class QAuthenticator;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;

// Does the network work of one HttpClient on that client's own thread. Each
// request signal is queued to the matching do… slot, which only starts the
// request; the reply's end produces exactly one result signal.
class HttpClientWorker : public QObject
{
    Q_OBJECT

public:
    static const int GET_POST_TIMEOUT_MS;
    static const int PUT_TIMEOUT_MS;

    explicit HttpClientWorker(QObject *parent = nullptr);

    // Both run on the worker thread (the client queues them there), so they
    // apply to every request issued after them.
    void setTimeouts(int getPostMs, int putMs);
    void setUrlLogFilter(const UrlRedaction::Filter &filter);

signals:
    void sendGetRequest(QUrl url, QHash<QString, QString> headers);
    void sendPostRequest(QUrl url, QHash<QString, QString> headers, QByteArray data);
    void sendPutRequest(QUrl url, QHash<QString, QString> headers, QFile *data, QString contentType);

    void httpResponseError(QUrl url, QString errorMessage);
    void httpResponseRefused(QUrl url, int statusCode);
    void httpResponseMissing(QUrl url, bool timedOut);
    void httpResponseReceived(QUrl url, int statusCode, QString statusReason, QByteArray response);

private slots:
    void doSendGetRequest(QUrl url, QHash<QString, QString> headers);
    void doSendPostRequest(QUrl url, QHash<QString, QString> headers, QByteArray data);
    void doSendPutRequest(QUrl url, QHash<QString, QString> headers, QFile *data, QString contentType);
    void readNetworkReply();
    void onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *auth);
    void onSSLErrors(QNetworkReply *reply, const QList<QSslError> &errors);

private:
    QString logUrl(const QUrl &url) const;
    // Whether a failed request may have reached the server: a reply that
    // ran out of time, or whose connection ended after it was sent.
    static bool mayHaveReachedServer(const QNetworkReply *reply);
    void watchReply(QNetworkReply *reply, int timeoutMs);

    QNetworkAccessManager *m_manager;
    int m_getPostTimeoutMs;
    int m_putTimeoutMs;
    UrlRedaction::Filter m_urlLogFilter;
};
