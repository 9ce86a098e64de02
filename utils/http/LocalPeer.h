#pragma once

#include <QtGlobal>

class QTcpSocket;

// What the kernel tells of the far end of a connection whose peer is a
// program of this machine (a loopback address): the two ends are sockets of
// the same kernel.
namespace LocalPeer {
// The bytes that have reached the peer's socket and that the peer has not
// read yet; -1 when the peer is not on this machine or cannot be looked at.
qint64 unreadBytes(const QTcpSocket &socket);
// Makes every look-up fail as it does where the system does not let a
// program ask (a sandbox without the socket diagnostics): for checks of
// what is done without the answer.
void refuseLookUps(bool refused);
} // namespace LocalPeer
