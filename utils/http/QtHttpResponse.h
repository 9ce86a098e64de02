#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;
class QtHttpConnection;

// The writer of one response of the local HTTP server. The user sets headers,
// calls writeHead once, write as often as needed and end once; the response
// then deletes itself. Whether the connection stays open afterwards follows
// from the request's version and the Connection, Content-Length and
// Transfer-Encoding headers; a request that asks to close ("Connection:
// close") always closes after its answer. Misuse (a second writeHead, a body before the
// head, anything after end) is refused with a warning.
class QtHttpResponse : public QObject
{
    Q_OBJECT

public:
    enum StatusCode {
        Continue = 100,
        SwitchingProtocols = 101,
        Processing = 102,
        Ok = 200,
        Created = 201,
        Accepted = 202,
        NonAuthoritativeInformation = 203,
        NoContent = 204,
        ResetContent = 205,
        PartialContent = 206,
        MultiStatus = 207,
        MultipleChoices = 300,
        MovedPermanently = 301,
        MovedTemporarily = 302,
        SeeOther = 303,
        NotModified = 304,
        UseProxy = 305,
        TemporaryRedirect = 307,
        BadRequest = 400,
        Unauthorized = 401,
        PaymentRequired = 402,
        Forbidden = 403,
        NotFound = 404,
        MethodNotAllowed = 405,
        NotAcceptable = 406,
        ProxyAuthenticationRequired = 407,
        RequestTimeout = 408,
        Conflict = 409,
        Gone = 410,
        LengthRequired = 411,
        PreconditionFailed = 412,
        RequestEntityTooLarge = 413,
        RequestUriTooLarge = 414,
        UnsupportedMediaType = 415,
        RequestedRangeNotSatisfiable = 416,
        ExpectationFailed = 417,
        ImATeapot = 418,
        MisdirectedRequest = 421,
        UnprocessableEntity = 422,
        Locked = 423,
        FailedDependency = 424,
        UnorderedCollection = 425,
        UpgradeRequired = 426,
        RequestHeaderFieldsTooLarge = 431,
        InternalServerError = 500,
        NotImplemented = 501,
        BadGateway = 502,
        ServiceUnavailable = 503,
        GatewayTimeout = 504,
        HttpVersionNotSupported = 505,
        VariantAlsoNegotiates = 506,
        InsufficientStorage = 507,
        BandwidthLimitExceeded = 509,
        NotExtended = 510
    };
    Q_ENUM(StatusCode)

    explicit QtHttpResponse(QtHttpConnection *connection);

    bool isFinished() const { return m_finished; }
    bool isHeaderWritten() const { return m_headerWritten; }
    // Set once the head is written when the connection closes after this response.
    bool isLast() const { return m_last; }

public slots:
    void setHeader(QString field, QString value);
    void writeHead(int statusCode);
    void writeHead(QtHttpResponse::StatusCode statusCode);
    void write(QByteArray data);
    void flush();
    void waitForBytesWritten();
    void end(QByteArray data);
    void end();
    // Finishes the response with length more body bytes read from body, which
    // the response takes over; they go out in bounded pieces as the peer
    // takes them, never read whole into memory. Content-Length is the
    // caller's to set.
    void endWithBody(QIODevice *body, qint64 length);

signals:
    void done();
    void allBytesWritten();

protected:
    void connectNotify(const QMetaMethod &signal) override;

private slots:
    void connectionClosed();

private:
    friend class QtHttpConnection;

    void writeHeader(const char *name, const QString &value);
    void writeHeaders();
    void send(const QByteArray &bytes);
    void finish();

    QPointer<QtHttpConnection> m_connection;
    QHash<QString, QString> m_headers;
    QByteArray m_head;    // status line and headers being assembled
    bool m_headerWritten = false;
    bool m_sentConnectionHeader = false;
    bool m_sentContentLengthHeader = false;
    bool m_sentTransferEncodingHeader = false;
    bool m_sentDate = false;
    bool m_keepAlive = true;
    bool m_closeRequested = false; // by the request
    bool m_last = false;
    bool m_chunked = false;
    bool m_finished = false;
    bool m_forwarding = false;
};
