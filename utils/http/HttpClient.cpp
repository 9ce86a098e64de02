#include "HttpClient.h"

#include "utils/QtLog.h"
#include "utils/http/HttpClientWorker.h"

#include <QFile>

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
    , m_worker(new HttpClientWorker())
{
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &HttpClientWorker::httpResponseReceived, this, &HttpClient::httpResponseReceived);
    connect(m_worker, &HttpClientWorker::httpResponseRefused, this, &HttpClient::httpResponseRefused);
    connect(m_worker, &HttpClientWorker::httpResponseMissing, this, &HttpClient::httpResponseMissing);
    connect(m_worker, &HttpClientWorker::httpResponseError, this, &HttpClient::httpResponseError);
    m_thread.start(QThread::InheritPriority);
}

HttpClient::~HttpClient()
{
    QtLog::debug() << "HttpClient::~HttpClient - stopping worker thread";
    // Results of requests still in flight are dropped, never delivered.
    disconnect(m_worker, nullptr, this, nullptr);
    m_thread.quit();
    m_thread.wait();
    QtLog::debug() << "HttpClient::~HttpClient - worker thread stopped";
}

void HttpClient::setTimeouts(int getPostMs, int putMs)
{
    HttpClientWorker *worker = m_worker;
    // Queued like the requests, so it takes effect in issue order.
    QMetaObject::invokeMethod(m_worker, [worker, getPostMs, putMs]() { worker->setTimeouts(getPostMs, putMs); },
                              Qt::QueuedConnection);
}

void HttpClient::setUrlLogFilter(const UrlRedaction::Filter &filter)
{
    HttpClientWorker *worker = m_worker;
    QMetaObject::invokeMethod(m_worker, [worker, filter]() { worker->setUrlLogFilter(filter); },
                              Qt::QueuedConnection);
}

void HttpClient::sendGetRequest(QUrl url)
{
    sendGetRequest(url, QHash<QString, QString>());
}

void HttpClient::sendGetRequest(QUrl url, QHash<QString, QString> headers)
{
    emit m_worker->sendGetRequest(url, headers);
}

void HttpClient::sendPostRequest(QUrl url, QString data)
{
    sendPostRequest(url, QHash<QString, QString>(), data);
}

void HttpClient::sendPostRequest(QUrl url, QHash<QString, QString> headers, QString data)
{
    sendPostData(url, headers, data.toUtf8());
}

void HttpClient::sendPostData(QUrl url, QHash<QString, QString> headers, QByteArray utf8Data)
{
    emit m_worker->sendPostRequest(url, headers, utf8Data);
}

void HttpClient::sendPutRequest(QUrl url, QFile *data, QString contentType)
{
    sendPutRequest(url, QHash<QString, QString>(), data, contentType);
}

void HttpClient::sendPutRequest(QUrl url, QHash<QString, QString> headers, QFile *data, QString contentType)
{
    emit m_worker->sendPutRequest(url, headers, data, contentType);
}
