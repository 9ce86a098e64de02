#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

class QTcpSocket;

// Keeps a connection open past its socket's close, so that what the socket
// wrote last reaches the peer.
//
// A socket closed while the peer's bytes wait unread in its receive buffer
// is reset by the system, which drops whatever it had not yet sent: a close
// message written just before is lost, and the peer never learns why it was
// closed. Kept here, the connection discards what the peer still sends from
// the moment the socket closes; once the socket has handed over all it had
// to write, the sending side is shut down behind it. The connection closes
// when the peer closes its own, or after LINGER_MS, or once the peer has
// sent MAX_DISCARDED_BYTES more.
class LingeringClose : public QObject
{
    Q_OBJECT

public:
    static constexpr int LINGER_MS = 30000;
    static constexpr qint64 MAX_DISCARDED_BYTES = 16 * 1024 * 1024;

    // Call it just before socket closes (QWebSocket::aboutToClose); null
    // when socket has no connection to keep.
    static LingeringClose *keep(QTcpSocket *socket, QObject *parent);
    ~LingeringClose() override;

    bool isOpen() const { return m_descriptor >= 0; }
    // Closes the connection now; the object deletes itself later.
    void finish();

private:
    LingeringClose(int descriptor, QTcpSocket *socket, QObject *parent);
    void shutDownSending();
    void discard();

    int m_descriptor = -1;
    bool m_sendingShutDown = false;
    qint64 m_discarded = 0;
    QSocketNotifier m_notifier;
    QTimer m_timer;
};
