/*
 * Passes a one-line request from one process to another of the same user over a local socket.
 * After listen(), onNewConnection() ties each incoming socket to readRequest(), which turns a
 * matching line into showWindowRequested(). The sending side is the static requestShowWindow(),
 * which needs no object. Both sides compute the path through serverName(), so the organization and
 * application names must be set, and be the same, before either runs.
 */
#include "app/startup/SingleInstanceChannel.h"

#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

// The newline belongs to the value: readRequest() compares whole lines including their end.
const QByteArray SingleInstanceChannel::SHOW_WINDOW_REQUEST = QByteArrayLiteral("show-window\n");

namespace {
// A request is one short line; anything longer is not ours.
const int INSTANCE_REQUEST_MAX_BYTES = 64;
} // namespace

SingleInstanceChannel::SingleInstanceChannel(QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    // Takes effect only when set before listen(); it limits access to the socket to the same user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstanceChannel::onNewConnection);
}

QString SingleInstanceChannel::serverName()
{
    // With the names "Org" and "App" and user id 1000 this gives "Org-App-1000". The id keeps
    // users apart where they share the temporary folder.
    const QString name = QStringLiteral("%1-%2-%3")
                             .arg(QCoreApplication::organizationName(), QCoreApplication::applicationName())
                             .arg(::getuid());
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return name;
    return QDir(runtime).filePath(name);
}

bool SingleInstanceChannel::listen()
{
    // Listening on a path whose file still exists fails, even when no process serves it. Without
    // the lock, the removal would take the path from a live instance.
    const QString name = serverName();
    // Only the lock holder gets here: a socket left behind is stale.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        QtLog::warning() << "SingleInstanceChannel::listen - cannot listen on " << name << ": "
                         << m_server->errorString();
        return false;
    }
    QtLog::debug() << "SingleInstanceChannel::listen - listening on " << name;
    return true;
}

bool SingleInstanceChannel::isListening() const
{
    return m_server->isListening();
}

bool SingleInstanceChannel::requestShowWindow(int timeoutMs)
{
    // Works without an event loop by blocking. Each of the three waits has its own limit, so 1000
    // ms can add up to about 3 seconds.
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs)) {
        QtLog::info() << "SingleInstanceChannel::requestShowWindow - the running instance does not answer: "
                      << socket.errorString();
        return false;
    }
    socket.write(SHOW_WINDOW_REQUEST);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // The socket may already be closed when nothing was left to send, and waiting on an
    // unconnected socket only brings a warning.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    QtLog::info() << "SingleInstanceChannel::requestShowWindow - asked the running instance to show its window: "
                  << (written ? "sent" : "not sent");
    return written;
}

void SingleInstanceChannel::onNewConnection()
{
    // Takes connections until none is pending. The server owns these sockets, so without
    // deleteLater they would pile up until it is destroyed.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket]() { readRequest(socket); });
        // The request may have arrived with the connection.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void SingleInstanceChannel::readRequest(QLocalSocket *socket)
{
    // A line without its newline yet stays in the buffer until the next readyRead. A call that
    // finds nothing to read does no harm.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(INSTANCE_REQUEST_MAX_BYTES + 1);
        if (line == SHOW_WINDOW_REQUEST) {
            QtLog::info() << "SingleInstanceChannel - a second start asks to show the window";
            emit showWindowRequested();
        } else {
            QtLog::warning() << "SingleInstanceChannel - unknown request of " << line.size() << " bytes ignored";
        }
    }
    // What remains here is an unfinished line. Up to 64 bytes may wait for more; beyond that the
    // connection ends, so the buffer cannot grow without limit.
    if (socket->bytesAvailable() > INSTANCE_REQUEST_MAX_BYTES) {
        QtLog::warning() << "SingleInstanceChannel - oversized request, connection closed";
        socket->abort();
    }
}
