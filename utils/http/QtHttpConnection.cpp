#include "utils/http/QtHttpConnection.h"

#include "utils/QtLog.h"
#include "utils/http/LocalPeer.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/http/QtHttpServer.h"

#include <QHostAddress>
#include <QIODevice>
#include <QScopedValueRollback>
#include <QTcpSocket>

#include <http_parser.h>

#include <cerrno>
#include <climits>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <linux/sockios.h>

namespace {
QtHttpConnection *connectionOf(http_parser *parser)
{
    return static_cast<QtHttpConnection *>(parser->data);
}

QString partOf(const char *buffer, const http_parser_url &parts, http_parser_url_fields field)
{
    return QString::fromUtf8(buffer + parts.field_data[field].off, parts.field_data[field].len);
}

bool hasPart(const http_parser_url &parts, http_parser_url_fields field)
{
    return (parts.field_set & (1 << field)) != 0;
}
} // namespace

QUrl createUrl(const char *buffer, const http_parser_url &parts)
{
    QUrl url;
    if (hasPart(parts, UF_SCHEMA))
        url.setScheme(partOf(buffer, parts, UF_SCHEMA));
    if (hasPart(parts, UF_HOST))
        url.setHost(partOf(buffer, parts, UF_HOST), QUrl::DecodedMode);
    if (hasPart(parts, UF_PATH))
        url.setPath(partOf(buffer, parts, UF_PATH), QUrl::TolerantMode);
    if (hasPart(parts, UF_QUERY))
        url.setQuery(partOf(buffer, parts, UF_QUERY), QUrl::TolerantMode);
    if (hasPart(parts, UF_FRAGMENT))
        url.setFragment(partOf(buffer, parts, UF_FRAGMENT), QUrl::TolerantMode);
    if (hasPart(parts, UF_USERINFO))
        url.setUserInfo(partOf(buffer, parts, UF_USERINFO), QUrl::TolerantMode);
    if (hasPart(parts, UF_PORT))
        url.setPort(parts.port);
    return url;
}

QtHttpConnection::QtHttpConnection(QTcpSocket *socket, QObject *parent, const QtHttpLimits &limits)
    : QObject(parent)
    , m_socket(socket)
    , m_parser(new http_parser)
    , m_parserSettings(new http_parser_settings)
    , m_limits(limits)
{
    m_socket->setParent(this);
    http_parser_init(m_parser, HTTP_REQUEST);
    m_parser->data = this;
    http_parser_settings_init(m_parserSettings);
    m_parserSettings->on_message_begin = &QtHttpConnection::MessageBegin;
    m_parserSettings->on_url = &QtHttpConnection::Url;
    m_parserSettings->on_header_field = &QtHttpConnection::HeaderField;
    m_parserSettings->on_header_value = &QtHttpConnection::HeaderValue;
    m_parserSettings->on_headers_complete = &QtHttpConnection::HeadersComplete;
    m_parserSettings->on_body = &QtHttpConnection::Body;
    m_parserSettings->on_message_complete = &QtHttpConnection::MessageComplete;

    connect(m_socket, &QTcpSocket::readyRead, this, &QtHttpConnection::readRequests);
    connect(m_socket, &QTcpSocket::disconnected, this, &QtHttpConnection::socketDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &QtHttpConnection::updateWriteCount);

    // The peer's progress is seen only by looking, so its last move is known
    // to within one look: the connection is dropped within an eighth of the
    // idle time after the peer's idle time is over.
    m_idleTimer.setTimerType(Qt::PreciseTimer);
    m_idleTimer.setInterval(qMax(1, m_limits.idleTimeoutMs / 8));
    connect(&m_idleTimer, &QTimer::timeout, this, &QtHttpConnection::onIdleTimeout);
    m_idleTimer.start();
    m_lastActivity.start();

    m_deadlineTimer.setSingleShot(true);
    m_deadlineTimer.setInterval(m_limits.requestDeadlineMs);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &QtHttpConnection::onRequestDeadline);
}

QtHttpConnection::~QtHttpConnection()
{
    QtLog::debug() << "QtHttpConnection::~QtHttpConnection - started";
    m_idleTimer.stop();
    m_deadlineTimer.stop();
    m_closing = true;
    invalidateRequest();
    const auto responses = m_responses;
    m_responses.clear();
    for (const Pending &entry : responses) {
        if (QtHttpResponse *response = entry.response)
            response->connectionClosed();
    }
    delete m_parser;
    QtLog::debug() << "QtHttpConnection::~QtHttpConnection - cleaned m_parser";
    delete m_parserSettings;
    QtLog::debug() << "QtHttpConnection::~QtHttpConnection - cleaned m_parserSettings";
    QtLog::debug() << "QtHttpConnection::~QtHttpConnection - finished";
}

void QtHttpConnection::write(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    // The peer's idle time starts no earlier than there is something for it
    // to take.
    m_lastActivity.start();
    m_bytesHanded += data.size();
    m_bytesToSocket += data.size();
    if (!m_sinceFirstWrite.isValid())
        m_sinceFirstWrite.start();
    m_socket->write(data);
    // A socket that reads and writes its descriptor directly reports no
    // write that the system took at once.
    if (m_socket->bytesToWrite() == 0) {
        m_bytesHanded = 0;
        m_bytesWritten = 0;
        emit allBytesWritten();
    }
}

void QtHttpConnection::flush()
{
    m_socket->flush();
}

void QtHttpConnection::waitForBytesWritten()
{
    m_socket->waitForBytesWritten(30000);
}

void QtHttpConnection::enqueue(QtHttpResponse *response)
{
    Pending entry;
    entry.response = response;
    m_responses.append(entry);
}

void QtHttpConnection::writeFrom(const QtHttpResponse *response, const QByteArray &bytes)
{
    for (int i = 0; i < m_responses.size(); ++i) {
        if (m_responses[i].response == response) {
            if (i == 0)
                write(bytes);
            else
                m_responses[i].bytes += bytes;
            return;
        }
    }
}

void QtHttpConnection::streamFrom(const QtHttpResponse *response, QIODevice *body, qint64 length)
{
    std::shared_ptr<QIODevice> owned(body);
    for (Pending &entry : m_responses) {
        if (entry.response == response) {
            entry.body = owned;
            entry.bodyLeft = qMax<qint64>(0, length);
            return;
        }
    }
}

QtHttpResponse *QtHttpConnection::makeResponse()
{
    auto *response = new QtHttpResponse(this);
    for (auto it = m_defaultHeaders.cbegin(); it != m_defaultHeaders.cend(); ++it)
        response->setHeader(it.key(), it.value());
    enqueue(response);
    return response;
}

void QtHttpConnection::parseRequest()
{
    readRequests();
}

void QtHttpConnection::feed(const char *data, qint64 size)
{
    if (m_failed || m_closing || m_lastRequestRead || size <= 0)
        return;
    m_unparsed.append(data, static_cast<int>(size));
    readRequests();
}

bool QtHttpConnection::readFromSocket(QByteArray &into)
{
    // Of an unbuffered socket this is what its descriptor holds: a read of
    // exactly that never meets the end of the stream.
    const qint64 available = m_socket->bytesAvailable();
    const qintptr descriptor = m_socket->socketDescriptor();
    if (available <= 0 && (!(m_socket->openMode() & QIODevice::Unbuffered) || descriptor < 0))
        return false;
    if (available <= 0) {
        char byte;
        const ssize_t peeked = ::recv(static_cast<int>(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked == 0) {
            peerStoppedSending();
            return false;
        }
        if (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false; // the socket reports its own failure
        // Nothing, or a byte that came just now: a read tells the socket to
        // report new bytes again.
    }
    const QByteArray bytes = m_socket->read(qMax<qint64>(1, qMin(available, READ_PIECE_BYTES)));
    if (bytes.isEmpty())
        return false;
    m_lastActivity.start();
    into.append(bytes);
    return true;
}

void QtHttpConnection::peerStoppedSending()
{
    if (m_peerStoppedSending)
        return;
    m_peerStoppedSending = true;
    QtLog::debug() << "QtHttpConnection::peerStoppedSending - pending=" << m_responses.size();
    if (m_messageInProgress) {
        // The request was cut off: it never ends, and nobody waits for an answer.
        drop();
        return;
    }
    // No request follows: the answers to those read go out, then the
    // connection closes.
    m_lastRequestRead = true;
    if (m_responses.isEmpty())
        closeAfterWrites();
}

void QtHttpConnection::readRequests()
{
    if (m_reading)
        return; // the call further up goes on once the request it handed out is answered
    const QScopedValueRollback<bool> reading(m_reading, true);
    m_waitingForDrain = false;
    for (;;) {
        if (m_closing || m_failed || m_lastRequestRead) {
            // Nothing more is parsed; what the peer sends is read and let go,
            // so that closing does not reset the connection under the last
            // answer.
            QByteArray ignored;
            for (int piece = 0; piece < 16 && !m_closing && readFromSocket(ignored); ++piece)
                ignored.clear();
            m_unparsed.clear();
            return;
        }
        // One request at a time: the next is read once this one's answer is sent.
        if (awaitsAnswer())
            return;
        // And once what was sent has mostly left for the peer: a peer that
        // asks for answer after answer and reads none would otherwise have
        // them all held in the socket's buffer.
        if (!m_messageInProgress && m_socket->bytesToWrite() >= STREAM_BUFFER_BYTES) {
            m_waitingForDrain = true;
            return;
        }
        if (m_unparsed.isEmpty() && !readFromSocket(m_unparsed))
            return;
        http_parser_pause(m_parser, 0);
        const size_t parsed =
            http_parser_execute(m_parser, m_parserSettings, m_unparsed.constData(), static_cast<size_t>(m_unparsed.size()));
        m_unparsed.remove(0, static_cast<int>(qMin<size_t>(parsed, static_cast<size_t>(m_unparsed.size()))));
        if (m_closing || m_failed)
            continue;
        // The peer asked to close after its last request: whatever follows it is
        // not read (the parser stopped at the next message's start).
        if (m_lastRequestRead)
            continue;
        const http_errno error = HTTP_PARSER_ERRNO(m_parser);
        if (error == HPE_PAUSED) {
            // A request is complete. The next is read on a later turn of the
            // event loop, so that one peer's requests, each answered at once,
            // keep no other connection waiting and leave nothing of theirs
            // for the event loop to clean up meanwhile.
            scheduleRead();
            return;
        }
        if (error != HPE_OK) {
            fail(m_errorStatus ? m_errorStatus : 400);
            continue;
        }
        if (m_parser->upgrade) {
            // A protocol switch this server does not speak: answer what was asked, then close.
            m_failed = true;
            advanceQueue();
        }
    }
}

int QtHttpConnection::MessageBegin(http_parser *parser)
{
    QtHttpConnection *self = connectionOf(parser);
    if (self->m_closing || self->m_failed || self->m_lastRequestRead)
        return 1;
    self->m_closeAfterRequest = false;
    self->m_headers.clear();
    self->m_pendingHeaderName.clear();
    self->m_pendingHeaderValue.clear();
    self->m_valueSeen = false;
    self->m_url.clear();
    self->m_url.reserve(128);
    self->m_headerBytes = 0;
    self->m_bodyBytes = 0;
    self->m_messageInProgress = true;
    self->m_headersDone = false;
    self->m_currentResponse = nullptr;
    // The deadline counts from the first byte of the request.
    self->m_deadlineTimer.start();
    // The pointer forgets the request by itself when the user deletes it.
    self->m_currentRequest = new QtHttpRequest(self);
    return 0;
}

bool QtHttpConnection::countHeaderBytes(size_t length)
{
    m_headerBytes += static_cast<qint64>(length);
    if (m_headerBytes > m_limits.maxHeaderBytes) {
        m_errorStatus = QtHttpResponse::RequestHeaderFieldsTooLarge;
        return false;
    }
    return true;
}

int QtHttpConnection::Url(http_parser *parser, const char *at, size_t length)
{
    QtHttpConnection *self = connectionOf(parser);
    if (!self->countHeaderBytes(length))
        return 1;
    self->m_url.append(at, static_cast<int>(length));
    return 0;
}

void QtHttpConnection::storePendingHeader()
{
    m_headers.insert(m_pendingHeaderName.toLower(), m_pendingHeaderValue);
    m_pendingHeaderName.clear();
    m_pendingHeaderValue.clear();
    m_valueSeen = false;
}

int QtHttpConnection::HeaderField(http_parser *parser, const char *at, size_t length)
{
    QtHttpConnection *self = connectionOf(parser);
    if (!self->countHeaderBytes(length + 4))
        return 1;
    if (self->m_valueSeen)
        self->storePendingHeader();
    self->m_pendingHeaderName += QLatin1String(at, static_cast<int>(length));
    return 0;
}

int QtHttpConnection::HeaderValue(http_parser *parser, const char *at, size_t length)
{
    QtHttpConnection *self = connectionOf(parser);
    if (!self->countHeaderBytes(length))
        return 1;
    self->m_pendingHeaderValue += QLatin1String(at, static_cast<int>(length));
    self->m_valueSeen = true;
    return 0;
}

int QtHttpConnection::HeadersComplete(http_parser *parser)
{
    QtHttpConnection *self = connectionOf(parser);
    if (parser->content_length != ULLONG_MAX
        && parser->content_length > static_cast<quint64>(self->m_limits.maxBodyBytes)) {
        self->m_errorStatus = QtHttpResponse::RequestEntityTooLarge;
        return -1;
    }
    QtHttpRequest *request = self->m_currentRequest;
    if (!request) // the user is gone before the request was handed out
        return -1;
    self->m_headersDone = true;
    request->m_method = static_cast<QtHttpRequest::HttpMethod>(parser->method);
    request->m_httpVersion = QString::number(parser->http_major) + QLatin1Char('.') + QString::number(parser->http_minor);

    http_parser_url parts;
    http_parser_url_init(&parts);
    http_parser_parse_url(self->m_url.constData(), static_cast<size_t>(self->m_url.size()),
                          parser->method == HTTP_CONNECT, &parts);
    request->m_url = createUrl(self->m_url.constData(), parts);

    if (!self->m_pendingHeaderName.isEmpty() || self->m_valueSeen)
        self->storePendingHeader();
    request->m_headers = self->m_headers;
    request->m_remoteAddress = self->m_socket->peerAddress().toString();
    request->m_remotePort = self->m_socket->peerPort();

    auto *response = self->makeResponse();
    // The parser's reading of the request's Connection header and version:
    // HTTP/1.1 stays open unless the request says "close", HTTP/1.0 only when
    // it says "keep-alive". A "close" is final whatever the answer's headers.
    const bool closeRequested = (parser->flags & F_CONNECTION_CLOSE) != 0;
    response->m_keepAlive = http_should_keep_alive(parser) != 0 && !closeRequested;
    response->m_closeRequested = closeRequested;
    self->m_closeAfterRequest = closeRequested;
    self->m_currentResponse = response;
    emit self->newRequest(request, response);
    // The user may have set a lower limit for this request.
    if (parser->content_length != ULLONG_MAX && parser->content_length > static_cast<quint64>(self->bodyLimit())) {
        self->m_errorStatus = QtHttpResponse::RequestEntityTooLarge;
        return -1;
    }
    return 0;
}

qint64 QtHttpConnection::bodyLimit() const
{
    const qint64 own = m_currentRequest ? m_currentRequest->bodyLimit() : -1;
    return own < 0 ? m_limits.maxBodyBytes : qMin(own, m_limits.maxBodyBytes);
}

int QtHttpConnection::Body(http_parser *parser, const char *at, size_t length)
{
    QtHttpConnection *self = connectionOf(parser);
    self->m_bodyBytes += static_cast<qint64>(length);
    if (self->m_bodyBytes > self->bodyLimit()) {
        self->m_errorStatus = QtHttpResponse::RequestEntityTooLarge;
        return 1;
    }
    if (self->m_currentRequest)
        emit self->m_currentRequest->data(QByteArray(at, static_cast<int>(length)));
    return 0;
}

int QtHttpConnection::MessageComplete(http_parser *parser)
{
    QtHttpConnection *self = connectionOf(parser);
    self->m_messageInProgress = false;
    self->m_deadlineTimer.stop();
    if (self->m_closeAfterRequest)
        self->m_lastRequestRead = true;
    // The next request is parsed once this one is answered.
    http_parser_pause(parser, 1);
    if (QtHttpRequest *request = self->m_currentRequest) {
        request->m_successful = true;
        emit request->end();
    }
    return 0;
}

void QtHttpConnection::fail(int status)
{
    m_failed = true;
    m_deadlineTimer.stop();
    if (m_headersDone && m_messageInProgress) {
        // The request is in the user's hands but will never end: its handler
        // does not run on a part of it. The connection answers in its place,
        // unless the user has begun an answer of its own already.
        const QPointer<QtHttpResponse> response = m_currentResponse;
        m_messageInProgress = false;
        m_errorStatus = 0;
        invalidateRequest();
        if (response && !response->isHeaderWritten())
            answerError(response, status);
        else if (response && !response->isFinished())
            closeAfterWrites(); // that answer would wait for the end forever
    } else {
        m_errorStatus = status;
        m_messageInProgress = false;
    }
    advanceQueue();
}

void QtHttpConnection::refuse(int status)
{
    QtLog::debug() << "QtHttpConnection::refuse - status=" << status;
    fail(status);
}

void QtHttpConnection::responseDone(const QtHttpResponse *response)
{
    for (Pending &entry : m_responses) {
        if (entry.response == response) {
            entry.finished = true;
            entry.last = response->isLast();
        }
    }
    advanceQueue();
    // Hand the finished answer to the system now rather than on the next
    // turn of the event loop.
    if (!m_closing)
        m_socket->flush();
}

void QtHttpConnection::advanceQueue()
{
    while (!m_responses.isEmpty()) {
        if (!m_responses.first().finished)
            return;
        if (m_responses.first().body && !pumpBody())
            return; // the rest goes as the socket drains
        const Pending head = m_responses.takeFirst();
        if (head.last) {
            closeAfterWrites();
            return;
        }
        if (!m_responses.isEmpty()) {
            write(m_responses.first().bytes);
            m_responses.first().bytes.clear();
        }
    }
    if (m_failed && !m_closing) {
        if (m_errorStatus != 0)
            sendError(m_errorStatus);
        else
            closeAfterWrites();
        return;
    }
    if (m_closing)
        return;
    if (m_peerStoppedSending) {
        closeAfterWrites();
        return;
    }
    // Every answer is sent: the next request, which may wait already.
    if (!m_reading)
        scheduleRead();
}

void QtHttpConnection::scheduleRead()
{
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            m_readScheduled = false;
            readRequests();
        },
        Qt::QueuedConnection);
}

bool QtHttpConnection::pumpBody()
{
    if (m_pumping)
        return false;
    const QScopedValueRollback<bool> pumping(m_pumping, true);
    Pending &head = m_responses.first();
    while (head.bodyLeft > 0) {
        if (m_closing || m_socket->bytesToWrite() >= STREAM_BUFFER_BYTES)
            return false;
        const QByteArray piece = head.body->read(qMin(head.bodyLeft, STREAM_PIECE_BYTES));
        if (piece.isEmpty()) {
            QtLog::warning() << "QtHttpConnection::pumpBody - the body ended " << head.bodyLeft
                             << " bytes short of its length: " << head.body->errorString();
            drop();
            return false;
        }
        head.bodyLeft -= piece.size();
        write(piece);
    }
    head.body.reset();
    return true;
}

void QtHttpConnection::sendError(int status)
{
    m_errorStatus = 0;
    answerError(makeResponse(), status);
}

void QtHttpConnection::answerError(QtHttpResponse *response, int status)
{
    const QByteArray body = QtHttpServer::reasonPhrase(status).toUtf8() + '\n';
    response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
    response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
    response->writeHead(status);
    response->end(body);
}

void QtHttpConnection::closeAfterWrites()
{
    if (m_closing)
        return;
    // What the peer sent and nobody will parse is taken first: closed with
    // unread bytes, the system would reset the connection under the answer.
    QByteArray ignored;
    while (readFromSocket(ignored) && ignored.size() < 16 * READ_PIECE_BYTES) {
    }
    if (m_closing)
        return;
    m_closing = true;
    // The idle timer goes on: a peer that takes none of the last bytes is
    // dropped rather than waited for.
    m_deadlineTimer.stop();
    m_socket->disconnectFromHost();
}

void QtHttpConnection::drop()
{
    m_closing = true;
    m_idleTimer.stop();
    m_deadlineTimer.stop();
    // What the kernel holds for the peer goes too: closed plainly, the
    // kernel would go on offering it (megabytes, to a peer that takes
    // nothing) for minutes.
    const qintptr descriptor = m_socket->socketDescriptor();
    if (descriptor >= 0) {
        const linger resetAtClose{1, 0};
        ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &resetAtClose, sizeof resetAtClose);
    }
    m_socket->abort();
    deleteLater();
}

bool QtHttpConnection::peerMoved()
{
    // Qt reports a write only once the kernel takes more, and the kernel's
    // send buffer may hold megabytes: a peer that reads slowly drains it for a
    // long time without any report. What the peer has taken is what went to
    // the kernel less what the kernel still holds.
    const qintptr descriptor = m_socket->socketDescriptor();
    int held = 0;
    if (descriptor < 0 || ::ioctl(static_cast<int>(descriptor), SIOCOUTQ, &held) != 0)
        return false;
    bool moved = false;
    const qint64 taken = m_bytesToSocket - m_socket->bytesToWrite() - held;
    const bool kernelTook = taken > m_bytesTakenByPeer;
    if (kernelTook) {
        m_bytesTakenByPeer = taken;
        moved = true;
    }
    // A reader whose receive buffer is full takes nothing more until it has
    // read much of it (the window opens in large steps), which at a slow pace
    // is longer than the idle time. Its reading shows in its own kernel,
    // which is this machine's for a peer of this machine: what its kernel
    // took less what it holds unread.
    // Where the peer's kernel may not be asked (a sandbox), what its kernel
    // takes is all that shows of its reading.
    const qint64 unread = LocalPeer::unreadBytes(*m_socket);
    if (notePeerRead(unread >= 0 ? taken - unread : taken))
        moved = true;
    return moved;
}

bool QtHttpConnection::notePeerRead(qint64 read)
{
    if (read <= m_bytesReadByPeer) {
        m_peerResting = true;
        return false;
    }
    if (m_peerResting || !m_peerHasRead) {
        // A piece after a rest: a reader that keeps to a rate has read what
        // came before at that rate, and rests about this piece's worth of it.
        const qint64 sinceFirst = m_sinceFirstWrite.isValid() ? m_sinceFirstWrite.elapsed() : 0;
        m_pieceFrom = m_bytesReadByPeer;
        m_rateBefore = sinceFirst >= m_limits.idleTimeoutMs && m_pieceFrom > 0 ? double(m_pieceFrom) / sinceFirst : 0;
    }
    m_peerResting = false;
    m_peerHasRead = true;
    m_bytesReadByPeer = read;
    return true;
}

qint64 QtHttpConnection::allowedRestMs() const
{
    const qint64 idle = m_limits.idleTimeoutMs;
    if (!m_peerHasRead)
        return idle;
    qint64 allowed = idle * READER_REST_IDLE_TIMES;
    if (m_rateBefore > 0)
        allowed = qMax(allowed, qint64(2 * double(m_bytesReadByPeer - m_pieceFrom) / m_rateBefore));
    return qMin(allowed, idle * READER_LONGEST_REST_IDLE_TIMES);
}

void QtHttpConnection::onIdleTimeout()
{
    if (peerMoved())
        m_lastActivity.start();
    const qint64 still = m_lastActivity.elapsed();
    if (m_socket->bytesToWrite() > 0 || m_bytesToSocket - m_socket->bytesToWrite() > m_bytesTakenByPeer) {
        // Bytes wait for the peer. One that has read none of them for the
        // idle time reads nothing; one that has read some may be resting
        // until its average rate allows the next piece, for longer.
        if (still < allowedRestMs())
            return; // looked at again on the next tick
        QtLog::debug() << "QtHttpConnection::onIdleTimeout - the peer has read nothing for " << still
                       << " ms, dropped";
        drop();
        return;
    }
    if (still < m_limits.idleTimeoutMs)
        return; // looked at again on the next tick
    if (m_closing)
        return;
    if (m_messageInProgress) {
        // Waiting on the peer for the rest of a request.
        fail(QtHttpResponse::RequestTimeout);
    } else if (m_responses.isEmpty()) {
        // Waiting on the peer for a next request.
        m_failed = true;
        closeAfterWrites();
    }
    // Otherwise the server itself is still answering: looked at again.
}

void QtHttpConnection::onRequestDeadline()
{
    if (m_closing || m_failed || !m_messageInProgress)
        return;
    QtLog::warning() << "QtHttpConnection::onRequestDeadline - request not complete after "
                     << m_limits.requestDeadlineMs << " ms, url=" << QString::fromLatin1(m_url.left(200));
    fail(QtHttpResponse::RequestTimeout);
}

void QtHttpConnection::socketDisconnected()
{
    m_idleTimer.stop();
    m_deadlineTimer.stop();
    m_closing = true;
    deleteLater();
    invalidateRequest();
}

void QtHttpConnection::invalidateRequest()
{
    // A request that did not arrive complete is not ended: a handler acting
    // on a cut body would store the part as if it were the whole. A request
    // handed out goes with its response, which the connection finishes.
    if (QtHttpRequest *request = m_currentRequest) {
        if (!m_headersDone)
            delete request; // never handed out: nobody else will delete it
    }
    m_currentRequest = nullptr;
}

void QtHttpConnection::updateWriteCount(qint64 count)
{
    m_lastActivity.start();
    m_bytesWritten += count;
    if (m_bytesWritten == m_bytesHanded || m_socket->bytesToWrite() == 0) {
        m_bytesHanded = 0;
        m_bytesWritten = 0;
        emit allBytesWritten();
    }
    // Room in the socket's buffer: the next pieces of a body being sent.
    if (!m_closing && !m_responses.isEmpty() && m_responses.first().body && m_responses.first().finished)
        advanceQueue();
    // Or the next request, held back while the answers before it drained.
    if (m_waitingForDrain && !m_closing && m_socket->bytesToWrite() < STREAM_BUFFER_BYTES) {
        m_waitingForDrain = false;
        scheduleRead();
    }
}
