#pragma once

#include <QObject>

class QNetworkReply;

// Aborts a network reply that is still running after a fixed time, counted from
// the start of the request. It lives as a child of the reply, so a reply that
// finishes first takes its time-out along when it is deleted.
class QReplyTimeout : public QObject
{
    Q_OBJECT

public:
    QReplyTimeout(QNetworkReply *reply, int milliseconds);

    // Whether this reply was aborted because its time ran out.
    static bool timedOut(const QNetworkReply *reply);

private slots:
    void timeout();
};
