#include "utils/http/SocketAcceptor.h"

#include "utils/QtLog.h"

#include <QPointer>
#include <QTcpServer>
#include <QWebSocketServer>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

namespace {
// Connections taken in one turn of the event loop, so that a burst of them
// does not hold up the ones already open.
constexpr int kAcceptsPerTurn = 32;
} // namespace

SocketAcceptor::SocketAcceptor(qintptr descriptor, QObject *parent)
    : QObject(parent)
    , m_descriptor(descriptor)
    , m_notifier(descriptor, QSocketNotifier::Read)
{
    // The listener's queue of connections not yet accepted is short (50):
    // past it a burst of connections waits for the peers' second tries,
    // seconds later. The system's longest queue holds a burst.
    ::listen(static_cast<int>(descriptor), SOMAXCONN);
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setInterval(PAUSE_MS);
    connect(&m_resumeTimer, &QTimer::timeout, this, &SocketAcceptor::resume);
    connect(&m_notifier, &QSocketNotifier::activated, this, &SocketAcceptor::acceptPending);
    m_notifier.setEnabled(true);
}

SocketAcceptor *SocketAcceptor::takeOver(QTcpServer *listener, QObject *owner)
{
    listener->pauseAccepting();
    return new SocketAcceptor(listener->socketDescriptor(), owner);
}

SocketAcceptor *SocketAcceptor::takeOver(QWebSocketServer *listener, QObject *owner)
{
    listener->pauseAccepting();
    return new SocketAcceptor(listener->nativeDescriptor(), owner);
}

SocketAcceptor::~SocketAcceptor()
{
    m_notifier.setEnabled(false);
}

void SocketAcceptor::acceptPending()
{
    const QPointer<SocketAcceptor> alive(this);
    for (int taken = 0; taken < kAcceptsPerTurn;) {
        const int descriptor =
            ::accept4(static_cast<int>(m_descriptor), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            ++taken;
            emit accepted(descriptor);
            if (!alive)
                return;
            continue;
        }
        const int error = errno;
        switch (error) {
        case EINTR:
        case ECONNABORTED: // the peer left while it waited
        case EPROTO:
            continue;
        case EAGAIN:
#if EAGAIN != EWOULDBLOCK
        case EWOULDBLOCK:
#endif
            // Every waiting connection is taken: a want of descriptors is over.
            if (m_exhausted) {
                QtLog::info() << "SocketAcceptor - accepting again, descriptors are free; " << m_failedAccepts
                              << " tries failed meanwhile";
                m_exhausted = false;
                m_failedAccepts = 0;
            }
            return;
        default:
            // Out of descriptors or memory, or a failure nobody can mend from
            // here: waiting costs nothing, trying again at once costs a core.
            pause(error);
            return;
        }
    }
}

void SocketAcceptor::pause(int error)
{
    ++m_failedAccepts;
    if (!m_exhausted) {
        m_exhausted = true;
        QtLog::warning() << "SocketAcceptor - a connection could not be accepted (" << std::strerror(error)
                         << "); accepting is paused and tried again every " << m_resumeTimer.interval() << " ms";
    }
    m_paused = true;
    m_notifier.setEnabled(false);
    m_resumeTimer.start();
}

void SocketAcceptor::resume()
{
    m_paused = false;
    m_notifier.setEnabled(true);
}
