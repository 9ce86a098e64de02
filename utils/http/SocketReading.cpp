#include "utils/http/SocketReading.h"

#include <QTcpSocket>

#include <QtNetwork/private/qabstractsocket_p.h>

void SocketReading::readOnlyWhenAsked(QTcpSocket &socket)
{
    auto *d = static_cast<QAbstractSocketPrivate *>(QObjectPrivate::get(&socket));
    d->isBuffered = false;
}
