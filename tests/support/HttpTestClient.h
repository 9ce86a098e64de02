#pragma once

// A raw HTTP/1.1 client for tests of the local server: writes bytes as given
// and splits what comes back into responses, without blocking the event loop
// the server runs on.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

struct RawResponse
{
    QByteArray statusLine;
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headerList; // in the order received
    QHash<QByteArray, QByteArray> headers;            // lower-case names
    QByteArray body;
};

// The first port of a run of free local ports from about first on, spread by
// the process id so that tests running side by side take different ones; 0
// when none is free.
inline quint16 freeBasePort(quint16 first)
{
    for (quint16 base = first + quint16(QCoreApplication::applicationPid() % 200) * 20; base < 60000; base += 100) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, base))
            return base;
    }
    return 0;
}

class HttpTestClient
{
public:
    explicit HttpTestClient(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this]() { m_buffer += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this]() { m_closed = true; });
        (void)QTest::qWaitFor([this]() { return m_socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    // Sends the bytes in pieces of the given size, letting the server read each.
    void sendInPieces(const QByteArray &bytes, int pieceSize)
    {
        for (int i = 0; i < bytes.size(); i += pieceSize) {
            send(bytes.mid(i, pieceSize));
            QTest::qWait(1);
        }
    }

    // Waits for count complete responses (a response without Content-Length
    // ends when the server closes).
    QList<RawResponse> responses(int count, int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor([&]() { return parse().size() >= count; }, timeoutMs);
        return parse();
    }
    bool waitClosed(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this]() { return m_closed; }, timeoutMs);
    }
    bool isClosed() const { return m_closed; }
    QByteArray received() const { return m_buffer; }

    // Splits a byte stream into complete responses.
    static QList<RawResponse> parseStream(const QByteArray &stream, bool closed, int *consumed = nullptr)
    {
        QList<RawResponse> result;
        int pos = 0;
        while (pos < stream.size()) {
            const int headEnd = stream.indexOf("\r\n\r\n", pos);
            if (headEnd < 0)
                break;
            RawResponse response;
            const QList<QByteArray> lines = stream.mid(pos, headEnd - pos).split('\n');
            response.statusLine = lines.value(0);
            response.statusLine.chop(1); // the \r
            response.status = response.statusLine.split(' ').value(1).toInt();
            for (int i = 1; i < lines.size(); ++i) {
                QByteArray line = lines[i];
                if (line.endsWith('\r'))
                    line.chop(1);
                const int colon = line.indexOf(": ");
                if (colon > 0) {
                    response.headerList.append({line.left(colon), line.mid(colon + 2)});
                    response.headers.insert(line.left(colon).toLower(), line.mid(colon + 2));
                }
            }
            const int bodyStart = headEnd + 4;
            if (response.headers.contains("content-length")) {
                const int length = response.headers.value("content-length").toInt();
                if (stream.size() < bodyStart + length)
                    break;
                response.body = stream.mid(bodyStart, length);
                pos = bodyStart + length;
            } else {
                if (!closed)
                    break;
                response.body = stream.mid(bodyStart);
                pos = stream.size();
            }
            result.append(response);
        }
        if (consumed)
            *consumed = pos;
        return result;
    }

private:
    QList<RawResponse> parse() const { return parseStream(m_buffer, m_closed); }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    bool m_closed = false;
};
