/*
 * Listens on a TCP port, wraps accepted descriptors in a socket and a connection object, and
 * passes that connection's newRequest on as its own signal. QTcpServer opens the listening socket,
 * while a SocketAcceptor that takes it over delivers the descriptors to onNewConnection.
 * m_openConnections rises there and falls when a connection object is destroyed; compared with the
 * limit, it decides whether a newcomer is served or refused. The constructor also fills the shared
 * table of reason phrases that response heads are built from.
 */
#include "utils/http/QtHttpServer.h"

#include "utils/QtLog.h"
#include "utils/http/QtHttpConnection.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/http/SocketAcceptor.h"
#include "utils/http/SocketReading.h"

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace {
// One table for the whole process, empty until the first server is constructed; reasonPhrase gives
// empty strings before that.
QHash<int, QString> &statusTexts()
{
    static QHash<int, QString> table;
    return table;
}

void fillStatusTexts()
{
    static const struct {
        int code;
        const char *phrase;
    } rows[] = {
        {100, "Continue"},
        {101, "Switching Protocols"},
        {102, "Processing"},
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {203, "Non-Authoritative Information"},
        {204, "No Content"},
        {205, "Reset Content"},
        {206, "Partial Content"},
        {207, "Multi-Status"},
        {300, "Multiple Choices"},
        {301, "Moved Permanently"},
        {302, "Moved Temporarily"},
        {303, "See Other"},
        {304, "Not Modified"},
        {305, "Use Proxy"},
        {307, "Temporary Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Time-out"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Request Entity Too Large"},
        {414, "Request-URI Too Large"},
        {415, "Unsupported Media Type"},
        {416, "Requested Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {418, "I'm a teapot"},
        {422, "Unprocessable Entity"},
        {423, "Locked"},
        {424, "Failed Dependency"},
        {425, "Unordered Collection"},
        {426, "Upgrade Required"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Time-out"},
        {505, "HTTP Version not supported"},
        {506, "Variant Also Negotiates"},
        {507, "Insufficient Storage"},
        {509, "Bandwidth Limit Exceeded"},
        {510, "Not Extended"},
    };
    QHash<int, QString> &table = statusTexts();
    // insert replaces an equal key, so constructing a second server leaves the table unchanged.
    for (const auto &row : rows)
        table.insert(row.code, QString::fromLatin1(row.phrase));
}
} // namespace

QtHttpServer::QtHttpServer(QObject *parent)
    : QObject(parent)
{
    fillStatusTexts();
}

QtHttpServer::~QtHttpServer()
{
    QtLog::debug() << "QtHttpServer::~QtHttpServer...";
    // The listening QTcpServer is a child and is destroyed later, by the QObject destructor, so
    // the acceptor is gone before the descriptor closes.
    delete m_acceptor.data();
}

QString QtHttpServer::reasonPhrase(int statusCode)
{
    return statusTexts().value(statusCode);
}

bool QtHttpServer::listen(const QHostAddress &address, quint16 port)
{
    auto *server = new QTcpServer(this);
    // The new listener must be up before the earlier one is closed: if this fails, the server goes
    // on listening as before.
    if (!server->listen(address, port)) {
        delete server;
        return false;
    }
    close(); // one listener per server: an earlier one stops
    delete m_server.data();
    m_server = server;
    m_acceptor = SocketAcceptor::takeOver(server, this);
    connect(m_acceptor, &SocketAcceptor::accepted, this, &QtHttpServer::onNewConnection);
    return true;
}

bool QtHttpServer::listen(quint16 port)
{
    return listen(QHostAddress(QHostAddress::LocalHost), port);
}

void QtHttpServer::close()
{
    // Deleting clears the QPointer, so a repeated close() deletes a null pointer, which does
    // nothing.
    delete m_acceptor.data(); // before the descriptor it watches is closed
    if (m_server)
        m_server->close();
}

bool QtHttpServer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 QtHttpServer::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void QtHttpServer::onNewConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket;
    // Unbuffered: the connection reads only when it parses, and so sees the
    // end of what a peer sends before the socket would take it for the
    // peer's leaving (and close under the answers still to go).
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState,
                                     QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        // The socket did not adopt the descriptor, so it is still this method's to close, or it
        // would leak. The :: picks the system call over the member close().
        QtLog::warning() << "QtHttpServer::onNewConnection - cannot use an accepted connection: "
                         << socket->errorString();
        ::close(static_cast<int>(descriptor));
        delete socket;
        return;
    }
    SocketReading::readOnlyWhenAsked(*socket);
    QtLog::debug() << "QtHttpServer::onNewConnection - " << socket;
    // Turns off the gathering of small packets, so a short head or body piece is not held back
    // waiting for more data.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *connection = new QtHttpConnection(socket, this, m_limits);
    // Set before the limit is checked, so that a refused connection's 503 carries these headers
    // too.
    connection->setDefaultHeaders(m_defaultHeaders);
    // With a limit of 2 and two open, a third connection is refused with a warning and
    // m_refusedMeanwhile becomes 1; a fourth makes it 2 silently. Once one has closed, the next is
    // taken, 2 refusals are logged and the counter returns to 0.
    if (m_openConnections >= m_limits.maxConnections) {
        // Said once while connections crowd in, not once for each.
        if (m_refusedMeanwhile++ == 0)
            QtLog::warning() << "QtHttpServer::onNewConnection - refused a connection, open=" << m_openConnections
                             << "; more are refused until there is room";
        // The return below skips both the count and the destroyed connection, so a refused
        // connection never lowers m_openConnections when it goes.
        connection->refuse(QtHttpResponse::ServiceUnavailable);
        return;
    }
    if (m_refusedMeanwhile > 0) {
        QtLog::info() << "QtHttpServer::onNewConnection - room again; " << m_refusedMeanwhile
                      << " connections were refused meanwhile";
        m_refusedMeanwhile = 0;
    }
    // Each increment is paired with one destroyed signal; connecting it without counting, or the
    // reverse, would make the limit drift.
    ++m_openConnections;
    connect(connection, &QObject::destroyed, this, &QtHttpServer::onConnectionDestroyed);
    connect(connection, &QtHttpConnection::newRequest, this, &QtHttpServer::newRequest);
}

void QtHttpServer::onConnectionDestroyed()
{
    // The place becomes free when the connection object is destroyed, not already when its socket
    // closes.
    --m_openConnections;
}
