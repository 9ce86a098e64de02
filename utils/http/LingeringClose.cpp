#include "utils/http/LingeringClose.h"

#include <QTcpSocket>

#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

LingeringClose *LingeringClose::keep(QTcpSocket *socket, QObject *parent)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState || socket->socketDescriptor() < 0)
        return nullptr;
    // A descriptor of its own holds the connection: the socket's close then
    // only lets go of the socket's descriptor.
    const int descriptor = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return nullptr;
    return new LingeringClose(descriptor, socket, parent);
}

LingeringClose::LingeringClose(int descriptor, QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_notifier(descriptor, QSocketNotifier::Read)
{
    connect(&m_notifier, &QSocketNotifier::activated, this, &LingeringClose::discard);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LingeringClose::finish);
    m_timer.start(LINGER_MS);
    // The socket writes what it still holds before it lets go of its
    // descriptor; the connection's end goes after that.
    connect(socket, &QAbstractSocket::disconnected, this, &LingeringClose::shutDownSending);
    connect(socket, &QObject::destroyed, this, &LingeringClose::shutDownSending);
}

LingeringClose::~LingeringClose()
{
    m_notifier.setEnabled(false);
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void LingeringClose::shutDownSending()
{
    if (m_sendingShutDown || m_descriptor < 0)
        return;
    m_sendingShutDown = true;
    ::shutdown(m_descriptor, SHUT_WR);
}

void LingeringClose::discard()
{
    char buffer[16 * 1024];
    while (m_descriptor >= 0) {
        const ssize_t n = ::recv(m_descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            m_discarded += n;
            if (m_discarded > MAX_DISCARDED_BYTES)
                finish();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The peer has closed its end, or the connection has failed.
        finish();
    }
}

void LingeringClose::finish()
{
    if (m_descriptor < 0)
        return;
    m_notifier.setEnabled(false);
    m_timer.stop();
    ::close(m_descriptor);
    m_descriptor = -1;
    deleteLater();
}
