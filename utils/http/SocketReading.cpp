#include "utils/http/SocketReading.h"

#include <QTcpSocket>

#include <QtNetwork/private/qabstractsocket_p.h>

void SocketReading::readOnlyWhenAsked(QTcpSocket &socket)
{
    // The socket's private part begins with the object's: the same address.
    // Not a checked downcast, which in the sanitizer build needs descriptors
    // of its own for a class of a shared library, while an accepted
    // connection may have taken the last one.
    auto *d = reinterpret_cast<QAbstractSocketPrivate *>(QObjectPrivate::get(&socket));
    d->isBuffered = false;
}
