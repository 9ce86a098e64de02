#pragma once

#include "utils/QtLog.h"

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>

// A listener (QTcpServer, QWebSocketServer) whose accept fails for want of
// descriptors stops accepting for good. This starts it again after a pause,
// and after every later failure, for as long as the listener lives: the
// connections that wait meanwhile are taken once descriptors are free.
namespace AcceptRecovery {
constexpr int PAUSE_MS = 250;

template <typename Listener>
void resumeAfterFailures(Listener *listener, int pauseMs = PAUSE_MS)
{
    QObject::connect(listener, &Listener::acceptError, listener,
                     [listener, pauseMs](QAbstractSocket::SocketError error) {
                         QtLog::warning() << "A connection could not be accepted (" << listener->errorString()
                                          << ", error " << int(error) << "); accepting again in " << pauseMs << " ms";
                         QTimer::singleShot(pauseMs, listener, [listener]() { listener->resumeAccepting(); });
                     });
}
} // namespace AcceptRecovery
