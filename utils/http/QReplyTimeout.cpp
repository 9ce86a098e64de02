#include "QReplyTimeout.h"

#include <QNetworkReply>
#include <QTimer>

namespace {
const char TIMED_OUT_PROPERTY[] = "qyReplyTimedOut";
}

bool QReplyTimeout::timedOut(const QNetworkReply *reply)
{
    return reply && reply->property(TIMED_OUT_PROPERTY).toBool();
}

QReplyTimeout::QReplyTimeout(QNetworkReply *reply, int milliseconds)
    : QObject(reply)
{
    if (reply)
        QTimer::singleShot(milliseconds, Qt::PreciseTimer, this, &QReplyTimeout::timeout);
}

void QReplyTimeout::timeout()
{
    auto *reply = qobject_cast<QNetworkReply *>(parent());
    // Abort ends the transfer in both directions (an upload too); the reply then
    // finishes with the cancellation error and is reported like any failure.
    if (reply && reply->isRunning()) {
        reply->setProperty(TIMED_OUT_PROPERTY, true);
        reply->abort();
    }
}
