#pragma once

class QTcpSocket;

namespace SocketReading {
// Makes an accepted socket read from its descriptor only when its user reads
// (the socket's unbuffered mode, which Qt gives only to sockets it connects
// itself). A buffered socket reads as soon as bytes come, the end of the
// peer's stream too, and takes that end for the peer's leaving: it closes,
// dropping what it has still to write, though a peer that has shut only its
// sending side still reads.
void readOnlyWhenAsked(QTcpSocket &socket);
} // namespace SocketReading
