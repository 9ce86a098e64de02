#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

class QTcpServer;
class QWebSocketServer;

// Accepts the connections of a listening socket in place of its listener
// (QTcpServer, QWebSocketServer), whose own accepting is paused for good.
//
// A listener that has accepted before reports running out of descriptors as
// a passing error and tries again at once, for as long as the connection
// waits: the thread spins. Here an accept that fails for want of descriptors
// (or memory) pauses accepting: the waiting connections stay in the queue,
// one accept is tried per pause, and they are taken once descriptors are
// free. Each time this happens is logged once, and again once every waiting
// connection is taken.
class SocketAcceptor : public QObject
{
    Q_OBJECT

public:
    static constexpr int PAUSE_MS = 500;

    // descriptor: a socket that listens already.
    SocketAcceptor(qintptr descriptor, QObject *parent);
    ~SocketAcceptor() override;

    // Pauses the listener's own accepting and takes it over; the acceptor is
    // a child of owner, which deletes it before the listener closes.
    static SocketAcceptor *takeOver(QTcpServer *listener, QObject *owner);
    static SocketAcceptor *takeOver(QWebSocketServer *listener, QObject *owner);

    bool isPaused() const { return m_paused; }
    void setPauseMs(int ms) { m_resumeTimer.setInterval(ms); }

signals:
    // A connection, non-blocking and closed on exec; the receiver owns it.
    void accepted(qintptr descriptor);

private:
    void acceptPending();
    void pause(int error);
    void resume();

    qintptr m_descriptor;
    QSocketNotifier m_notifier;
    QTimer m_resumeTimer;
    bool m_paused = false;
    bool m_exhausted = false; // until every waiting connection is taken
    qint64 m_failedAccepts = 0;
};
