#pragma once

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include "utils/http/QtHttpConnection.h"

class QTcpServer;
class SocketAcceptor;
class QtHttpRequest;
class QtHttpResponse;

// A small HTTP/1.1 server for the loopback address. It parses requests as
// they arrive and hands each one out through newRequest as a request and
// response pair; it knows nothing of files or routes. It keeps at most
// QtHttpLimits::maxConnections connections open; one more is answered 503
// and closed.
class QtHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit QtHttpServer(QObject *parent = nullptr);
    ~QtHttpServer() override;

    bool listen(const QHostAddress &address, quint16 port);
    // Listens on 127.0.0.1: the server is meant for this machine only.
    bool listen(quint16 port);
    void close();
    bool isListening() const;
    quint16 serverPort() const;

    // Limits given to connections accepted from now on.
    void setLimits(const QtHttpLimits &limits) { m_limits = limits; }
    QtHttpLimits limits() const { return m_limits; }
    // Headers every response starts with, the server's own error answers
    // included (a handler may replace them); for connections accepted from now on.
    void setDefaultHeaders(const HeaderHash &headers) { m_defaultHeaders = headers; }
    HeaderHash defaultHeaders() const { return m_defaultHeaders; }
    // Accepted connections that are open, not counting refused ones.
    int openConnections() const { return m_openConnections; }

    // The reason phrase of a status code; empty for a code without one.
    static QString reasonPhrase(int statusCode);

signals:
    void newRequest(QtHttpRequest *request, QtHttpResponse *response);

private slots:
    // Takes one accepted connection.
    void onNewConnection(qintptr descriptor);
    void onConnectionDestroyed();

private:
    QPointer<QTcpServer> m_server;
    QPointer<SocketAcceptor> m_acceptor;
    QtHttpLimits m_limits;
    HeaderHash m_defaultHeaders;
    int m_openConnections = 0;
    int m_refusedMeanwhile = 0; // since the last connection taken
};
