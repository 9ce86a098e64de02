/*
 * Turns the calls of a request handler into response bytes for one connection. Headers gather in a
 * hash until writeHead, which assembles the status line and headers in m_head, settles whether the
 * connection may stay open and sends the head in one piece. Body bytes then go straight through
 * send to the connection, while endWithBody hands it a device to stream from. A response finishes
 * in finish, or in connectionClosed if the connection goes first; either way m_finished is set,
 * done() is emitted once and the object is scheduled for deletion.
 */
#include "utils/http/QtHttpResponse.h"

#include "utils/QtLog.h"
#include "utils/http/QtHttpConnection.h"
#include "utils/http/QtHttpServer.h"

#include <QDateTime>
#include <QIODevice>
#include <QLocale>
#include <QMetaMethod>

#include <ctime>
#include <memory>

namespace {
// The Date value, formatted once per second.
QByteArray httpDate()
{
    static std::time_t cachedSecond = 0;
    static QByteArray cached;
    const std::time_t now = std::time(nullptr);
    if (now != cachedSecond || cached.isEmpty()) {
        const QDateTime utc = QDateTime::fromSecsSinceEpoch(now, Qt::UTC);
        // The C locale keeps day and month names English whatever the system language, as HTTP
        // requires. The time is already UTC, so GMT is added as plain text.
        cached = QLocale::c().toString(utc, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT";
        cachedSecond = now;
    }
    return cached;
}
} // namespace

QtHttpResponse::QtHttpResponse(QtHttpConnection *connection)
    : QObject(nullptr)
    , m_connection(connection)
{
}

void QtHttpResponse::connectNotify(const QMetaMethod &signal)
{
    // Forward the connection's signal only to responses someone listens to.
    if (signal == QMetaMethod::fromSignal(&QtHttpResponse::allBytesWritten) && m_connection && !m_forwarding) {
        // connectNotify runs for each new listener. Without this flag two listeners would set up
        // two forwards, and each would hear every signal twice.
        m_forwarding = true;
        connect(m_connection, &QtHttpConnection::allBytesWritten, this, &QtHttpResponse::allBytesWritten);
    }
}

void QtHttpResponse::setHeader(QString field, QString value)
{
    if (m_finished) {
        QtLog::warning() << "QtHttpResponse::setHeader - Cannot set headers after response has finished.";
        return;
    }
    m_headers.insert(field, value);
}

void QtHttpResponse::writeHead(QtHttpResponse::StatusCode statusCode)
{
    writeHead(static_cast<int>(statusCode));
}

void QtHttpResponse::writeHead(int statusCode)
{
    if (m_finished) {
        QtLog::warning() << "QtHttpResponse::writeHead - Cannot write headers after response has finished.";
        return;
    }
    if (m_headerWritten) {
        QtLog::warning() << "QtHttpResponse::writeHead - Already called once for this response.";
        return;
    }
    m_head.reserve(256);
    m_head = "HTTP/1.1 " + QByteArray::number(statusCode) + ' ' + QtHttpServer::reasonPhrase(statusCode).toLatin1()
        + "\r\n";
    // This also settles m_last, so the connection can already rely on isLast() when the head
    // reaches it through send.
    writeHeaders();
    m_head += "\r\n";
    m_headerWritten = true;
    send(m_head);
    m_head.clear();
}

void QtHttpResponse::writeHeader(const char *name, const QString &value)
{
    if (m_finished) {
        QtLog::warning() << "QtHttpResponse::writeHeader - Cannot write headers after response has finished.";
        return;
    }
    m_head += name;
    m_head += ": ";
    m_head += value.toLatin1();
    m_head += "\r\n";
}

void QtHttpResponse::writeHeaders()
{
    if (m_finished)
        return;
    for (auto it = m_headers.constBegin(); it != m_headers.constEnd(); ++it) {
        const QString &name = it.key();
        const QString &value = it.value();
        if (name.compare(QLatin1String("connection"), Qt::CaseInsensitive) == 0) {
            m_sentConnectionHeader = true;
            // A close asked for by the request wins over the handler's value: a "keep-alive" set
            // here goes out as "close". The continue keeps the header from being written a second
            // time below.
            if (m_closeRequested || value.compare(QLatin1String("close"), Qt::CaseInsensitive) == 0) {
                m_last = true;
                writeHeader(name.toLatin1().constData(), m_closeRequested ? QStringLiteral("close") : value);
                continue;
            }
            m_keepAlive = true;
        } else if (name.compare(QLatin1String("transfer-encoding"), Qt::CaseInsensitive) == 0) {
            m_sentTransferEncodingHeader = true;
            if (value.compare(QLatin1String("chunked"), Qt::CaseInsensitive) == 0)
                m_chunked = true;
        } else if (name.compare(QLatin1String("content-length"), Qt::CaseInsensitive) == 0) {
            m_sentContentLengthHeader = true;
        } else if (name.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0) {
            m_sentDate = true;
        }
        writeHeader(name.toLatin1().constData(), value);
    }
    if (!m_sentConnectionHeader) {
        // A peer can tell where a body ends on an open connection only by its length or by
        // chunking. With Content-Length set and m_keepAlive true the answer is "keep-alive"; with
        // neither length nor chunking it is "close", and the closing marks the end.
        if (m_keepAlive && (m_sentContentLengthHeader || m_chunked)) {
            writeHeader("Connection", QStringLiteral("keep-alive"));
        } else {
            m_last = true;
            writeHeader("Connection", QStringLiteral("close"));
        }
    }
    // Without either header the body ends where the connection does, so this holds even when the
    // handler set its own Connection header.
    if (!m_sentContentLengthHeader && !m_sentTransferEncodingHeader)
        m_last = true;
    if (m_closeRequested)
        m_last = true;
    if (!m_sentDate)
        m_head += "Date: " + httpDate() + "\r\n";
}

void QtHttpResponse::write(QByteArray data)
{
    if (m_finished) {
        QtLog::warning() << "QtHttpResponse::write - Cannot write body after response has finished.";
        return;
    }
    if (!m_headerWritten) {
        QtLog::warning() << "QtHttpResponse::write - You must call writeHead() before writing body data.";
        return;
    }
    send(data);
}

void QtHttpResponse::flush()
{
    if (m_connection)
        m_connection->flush();
}

void QtHttpResponse::waitForBytesWritten()
{
    if (m_connection)
        m_connection->waitForBytesWritten();
}

void QtHttpResponse::end()
{
    end(QByteArray());
}

void QtHttpResponse::end(QByteArray data)
{
    if (m_finished) {
        QtLog::warning() << "QtHttpResponse::end - Cannot write end after response has finished.";
        return;
    }
    // Data given before writeHead is dropped by write with a warning, yet the response still
    // finishes. Empty data skips write and so brings no warning.
    if (!data.isEmpty())
        write(data);
    finish();
}

void QtHttpResponse::endWithBody(QIODevice *body, qint64 length)
{
    // Owned from the first line, so the device is deleted on the paths that refuse it too; release
    // gives it up only when the connection takes it for streaming.
    std::unique_ptr<QIODevice> owned(body);
    if (m_finished) {
        QtLog::warning() << "QtHttpResponse::endWithBody - Cannot write end after response has finished.";
        return;
    }
    if (!m_headerWritten)
        QtLog::warning() << "QtHttpResponse::endWithBody - You must call writeHead() before writing body data.";
    else if (m_connection)
        m_connection->streamFrom(this, owned.release(), length);
    finish();
}

void QtHttpResponse::finish()
{
    // Set before done() is emitted, so a slot that calls write or end again is refused instead of
    // finishing twice. The connection is tested only after the signal, since a slot may have
    // destroyed it. deleteLater leaves the object alive for the callers still on the stack.
    m_finished = true;
    emit done();
    if (m_connection)
        m_connection->responseDone(this);
    deleteLater();
}

void QtHttpResponse::connectionClosed()
{
    // Cleared first, so whatever a done() slot still calls no longer reaches the connection. A
    // response that had already finished has emitted done() and scheduled its deletion, hence the
    // early return.
    m_connection = nullptr;
    if (m_finished)
        return;
    m_finished = true;
    emit done();
    deleteLater();
}

void QtHttpResponse::send(const QByteArray &bytes)
{
    if (bytes.isEmpty() || !m_connection)
        return;
    m_connection->writeFrom(this, bytes);
}
