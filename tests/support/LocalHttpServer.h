/*
 * Accepts connections on a port the system picks, gathers each socket's bytes until a whole
 * request is in, records it and writes one answer, after which the connection is closed. All of
 * this runs in Qt signal handlers, so nothing is accepted or answered unless the owning thread's
 * event loop runs. The handler is looked up when a request completes, so set it before the client
 * sends; without one the answer is an empty 200.
 */
#pragma once

// A tiny HTTP/1.1 peer on 127.0.0.1 for tests of network clients: it records
// every request and answers through a handler (or stalls, or answers late).
// Header-only and free of Q_OBJECT, so any test can include it.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct CannedResponse
{
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool stall = false; // never answer
    int delayMs = 0;    // answer this late
};

class LocalHttpServer
{
public:
    using Handler = std::function<CannedResponse(const RecordedRequest &)>;

    LocalHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this]() {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it gives null.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    bool isListening() const { return m_server.isListening(); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QUrl url(const QString &pathAndQuery = QString()) const
    {
        // The path goes in last, so a "%20" in it is not taken for a place marker by a later
        // arg().
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(pathAndQuery));
    }
    QString baseUrl() const { return url().toString(); }

    const QList<RecordedRequest> &requests() const { return m_requests; }
    // Matches by prefix: "/a" also counts "/ab" and "/a?x=1".
    int countTarget(const QByteArray &prefix) const
    {
        int n = 0;
        for (const auto &r : m_requests)
            n += r.target.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    void serve(QTcpSocket *socket)
    {
        // The lambda shares ownership, so the buffer outlives this call and keeps partial requests
        // between reads.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer]() {
            buffer->append(socket->readAll());
            const int headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            RecordedRequest request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // A missing or unreadable length counts as 0. With headerEnd 100 and length 20, the
            // request is complete at 124 bytes.
            const int length = request.headers.value("content-length", "0").toInt();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            // Recorded before the handler runs, so the handler already finds this request in
            // requests(), and stalled ones count too.
            m_requests.append(request);
            const CannedResponse response = m_handler ? m_handler(request) : CannedResponse();
            if (response.stall)
                return;
            QPointer<QTcpSocket> guard(socket);
            auto answer = [guard, response]() {
                if (!guard)
                    return;
                QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
                for (const auto &h : response.headers)
                    out += h.first + ": " + h.second + "\r\n";
                // These two headers are always added, so a handler must not supply its own.
                out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
                out += response.body;
                guard->write(out);
                // Closes only once the pending bytes are written, so the answer is not cut short.
                guard->disconnectFromHost();
            };
            // With the socket as context, the timer's call is dropped if the socket is destroyed
            // first.
            if (response.delayMs > 0)
                QTimer::singleShot(response.delayMs, socket, answer);
            else
                answer();
        });
    }

    QTcpServer m_server;
    Handler m_handler;
    QList<RecordedRequest> m_requests;
};
