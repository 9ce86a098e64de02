#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>

#include "utils/http/QtHttpRequest.h"

#include <memory>

class QIODevice;
class QTcpSocket;
class QtHttpResponse;
struct http_parser;
struct http_parser_settings;
struct http_parser_url;

// What a peer may send before it is refused.
struct QtHttpLimits
{
    qint64 maxHeaderBytes = 64 * 1024;         // request line and headers: 431
    qint64 maxBodyBytes = 64LL * 1024 * 1024;  // body of any request: 413 (a request may have a lower limit)
    // Silence while the server waits on the peer: 408 or closed. A peer that
    // has read part of an answer waiting for it may rest longer
    // (QtHttpConnection::READER_REST_IDLE_TIMES).
    int idleTimeoutMs = 60000;
    int requestDeadlineMs = 30000;             // from the first byte of a request to its last: 408
    int maxConnections = 64;                   // open at once on one server; one more is answered 503
};

// One accepted socket of the local HTTP server. Requests are parsed as their
// bytes arrive (any number of pieces, several requests in one piece); each one
// whose headers are complete is handed out as a request and response pair.
// Responses go out in the order of their requests. A request ends only once
// it has arrived complete and well-formed; one that is malformed, oversized or
// late is answered with an error status in the user's place (through its
// response, when it was handed out already) and the connection closes; one
// cut off by a disconnect never ends. A request that asks to close the
// connection ("Connection: close") is the last one read from it: the
// connection closes once it is answered. Bodies read from a device go out in
// bounded pieces as the peer takes them, so a peer that reads slowly holds
// little memory and delays no one else.
//
// Requests sent one after another without waiting (pipelined) are read one at
// a time, each on a turn of the event loop of its own: the next is read once
// the answer to the last has been handed to the socket and what the socket
// holds for the peer has drained below STREAM_BUFFER_BYTES, so that a
// connection holds about one answer (and its file) at a time, whether its
// peer reads or not, and its peer's further requests wait in the system's
// buffers. A peer that has
// shut its sending side after its requests still gets every answer: the end
// of what it sends is not its leaving.
class QtHttpConnection : public QObject
{
    Q_OBJECT

public:
    QtHttpConnection(QTcpSocket *socket, QObject *parent, const QtHttpLimits &limits = QtHttpLimits());
    ~QtHttpConnection() override;

    void write(const QByteArray &data);
    void flush();
    void waitForBytesWritten();

    // Hands bytes to the parser as if they had just arrived on the socket.
    void feed(const char *data, qint64 size);

    QTcpSocket *socket() const { return m_socket; }
    // Answers the status at once and closes, parsing nothing the peer sends:
    // for a connection the server has no room for.
    void refuse(int status);
    // Writes the bytes of a response, or holds them back while an earlier
    // response of this connection is not finished, so answers leave in
    // request order.
    void writeFrom(const QtHttpResponse *response, const QByteArray &bytes);
    // Sends length bytes read from body after what the response has written
    // so far, piece by piece while the socket drains; the connection owns the
    // device from now on. A device that gives less than length bytes cuts the
    // connection, since the peer could no longer tell where the answer ends.
    void streamFrom(const QtHttpResponse *response, QIODevice *body, qint64 length);
    // Headers every response of this connection starts with (the user may
    // replace them).
    void setDefaultHeaders(const HeaderHash &headers) { m_defaultHeaders = headers; }

    // The most bytes of a streamed body waiting in the socket's buffer, and
    // the size of the pieces read from the device.
    static constexpr qint64 STREAM_BUFFER_BYTES = 128 * 1024;
    static constexpr qint64 STREAM_PIECE_BYTES = 64 * 1024;
    // The most bytes of requests read from the socket and not parsed yet.
    static constexpr qint64 READ_PIECE_BYTES = 64 * 1024;
    // A peer that has read part of what waits for it may rest this many idle
    // times before it is idle: a reader that keeps to a rate takes what its
    // buffers hold at once and then sleeps until its average is back at that
    // rate, longer than the idle time. One whose reading so far shows its
    // rate may rest twice what its last piece is worth at that rate, up to
    // the longest rest.
    static constexpr int READER_REST_IDLE_TIMES = 4;
    static constexpr int READER_LONGEST_REST_IDLE_TIMES = 15;

    // Bytes of requests read from the socket and not parsed yet.
    qint64 heldRequestBytes() const { return m_unparsed.size(); }
    // Answers handed out and not yet sent.
    int pendingResponses() const { return m_responses.size(); }

signals:
    void newRequest(QtHttpRequest *request, QtHttpResponse *response);
    void allBytesWritten();

public slots:
    void parseRequest();
    // Called by a response of this connection once it is finished.
    void responseDone(const QtHttpResponse *response);
    void socketDisconnected();
    void invalidateRequest();
    void updateWriteCount(qint64 count);

private slots:
    void onIdleTimeout();
    void onRequestDeadline();
    // Parses what is held and reads more from the socket, while no request
    // read waits for its answer.
    void readRequests();

private:
    static int MessageBegin(http_parser *parser);
    static int Url(http_parser *parser, const char *at, size_t length);
    static int HeaderField(http_parser *parser, const char *at, size_t length);
    static int HeaderValue(http_parser *parser, const char *at, size_t length);
    static int HeadersComplete(http_parser *parser);
    static int Body(http_parser *parser, const char *at, size_t length);
    static int MessageComplete(http_parser *parser);

    bool countHeaderBytes(size_t length);
    void storePendingHeader();
    void fail(int status);
    void advanceQueue();
    void sendError(int status);
    // Writes the status as the whole answer of response and closes after it.
    static void answerError(QtHttpResponse *response, int status);
    // The body limit of the current request.
    qint64 bodyLimit() const;
    void closeAfterWrites();
    // Ends the connection at once, discarding what is not sent yet.
    void drop();
    QtHttpResponse *makeResponse();
    // Writes pieces of the first response's body device while the socket's
    // buffer has room; true once that body is sent whole.
    bool pumpBody();
    // True when the peer has moved since the last look: its kernel took
    // bytes of what ours holds for it, or it read bytes that its own kernel
    // holds (a reader whose receive buffer is full).
    bool peerMoved();
    // Notes how much of what waited for it the peer has read; true when more
    // than at the last look.
    bool notePeerRead(qint64 read);
    // How long the peer may take nothing of what waits for it.
    qint64 allowedRestMs() const;
    // A request has been read whose answer is not handed to the socket yet.
    bool awaitsAnswer() const { return !m_responses.isEmpty() && !m_messageInProgress; }
    // Reads what the socket has, up to READ_PIECE_BYTES; false when it has
    // nothing. Notes the end of what the peer sends without reading it: the
    // socket would take that end as the peer's leaving and close.
    bool readFromSocket(QByteArray &into);
    void peerStoppedSending();
    // Reads the next request on the next turn of the event loop.
    void scheduleRead();

    QTcpSocket *m_socket;
    http_parser *m_parser;
    http_parser_settings *m_parserSettings;
    QtHttpLimits m_limits;
    QPointer<QtHttpRequest> m_currentRequest;
    QPointer<QtHttpResponse> m_currentResponse; // of the current request, once handed out
    QByteArray m_url;
    HeaderHash m_headers;
    QString m_pendingHeaderName;
    QString m_pendingHeaderValue;
    bool m_valueSeen = false;
    qint64 m_bytesHanded = 0;
    qint64 m_bytesWritten = 0;
    qint64 m_bytesToSocket = 0;    // all bytes handed to the socket
    qint64 m_bytesTakenByPeer = 0; // of those, the ones the peer's kernel had taken at the last look
    qint64 m_bytesReadByPeer = 0;  // of those, the ones the peer had read, when its kernel tells
    bool m_peerHasRead = false;    // the peer has read a byte of what waited for it
    bool m_peerResting = false;    // it read nothing at the last look
    qint64 m_pieceFrom = 0;        // what it had read when its last piece began
    double m_rateBefore = 0;       // its average rate before that piece, bytes per millisecond
    QElapsedTimer m_sinceFirstWrite;
    QByteArray m_unparsed;         // read from the socket, not parsed yet
    bool m_reading = false;
    bool m_peerStoppedSending = false; // the socket's reading end has ended
    bool m_readScheduled = false;
    bool m_waitingForDrain = false;    // the next request waits for the socket's buffer to drain

    struct Pending
    {
        QPointer<QtHttpResponse> response;
        QByteArray bytes; // held back until this response is first in line
        std::shared_ptr<QIODevice> body; // sent after bytes, once this response is first in line
        qint64 bodyLeft = 0;
        bool finished = false;
        bool last = false;
    };
    void enqueue(QtHttpResponse *response);

    QList<Pending> m_responses; // in request order
    QTimer m_idleTimer;     // looks at the peer several times per idle time
    QTimer m_deadlineTimer; // runs while a request is arriving
    QElapsedTimer m_lastActivity; // since the peer last sent or took a byte
    qint64 m_headerBytes = 0;
    qint64 m_bodyBytes = 0;
    bool m_messageInProgress = false;
    bool m_headersDone = false;
    bool m_failed = false;  // nothing more is parsed
    int m_errorStatus = 0;  // answered once the earlier responses are out
    bool m_closing = false;
    bool m_closeAfterRequest = false; // the request being read asked to close the connection
    bool m_lastRequestRead = false;   // nothing after it is parsed
    bool m_pumping = false;
    HeaderHash m_defaultHeaders;
};

// Builds the request URL from the parts the URL parser reported.
QUrl createUrl(const char *buffer, const http_parser_url &parts);
