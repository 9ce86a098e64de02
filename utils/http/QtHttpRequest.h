#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QtHttpConnection;

using HeaderHash = QHash<QString, QString>;

// One request parsed by the local HTTP server. The connection fills it while
// the request arrives; from QtHttpServer::newRequest on it belongs to the
// user, who deletes it. Body pieces arrive through data(); end() says the
// request has arrived complete and well-formed, and is the only cue to act on
// it. A request that is cut off by a disconnect, malformed, over its body
// limit or late never ends: the connection answers its response with an error
// status (or finishes it when the connection goes), and the response's done()
// is then the user's cue to let the request go.
class QtHttpRequest : public QObject
{
    Q_OBJECT
    Q_PROPERTY(HeaderHash headers READ headers CONSTANT)
    Q_PROPERTY(QString remoteAddress READ remoteAddress CONSTANT)
    Q_PROPERTY(quint16 remotePort READ remotePort CONSTANT)
    Q_PROPERTY(QString method READ methodString CONSTANT)
    Q_PROPERTY(QUrl url READ url CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString httpVersion READ httpVersion CONSTANT)

public:
    // The method codes as the request parser reports them.
    enum HttpMethod {
        HTTP_DELETE = 0,
        HTTP_GET = 1,
        HTTP_HEAD = 2,
        HTTP_POST = 3,
        HTTP_PUT = 4,
        HTTP_CONNECT = 5,
        HTTP_OPTIONS = 6,
        HTTP_TRACE = 7,
        HTTP_COPY = 8,
        HTTP_LOCK = 9,
        HTTP_MKCOL = 10,
        HTTP_MOVE = 11,
        HTTP_PROPFIND = 12,
        HTTP_PROPPATCH = 13,
        HTTP_SEARCH = 14,
        HTTP_UNLOCK = 15,
        HTTP_REPORT = 16,
        HTTP_MKACTIVITY = 17,
        HTTP_CHECKOUT = 18,
        HTTP_MERGE = 19,
        HTTP_MSEARCH = 20,
        HTTP_NOTIFY = 21,
        HTTP_SUBSCRIBE = 22,
        HTTP_UNSUBSCRIBE = 23,
        HTTP_PATCH = 24,
        HTTP_PURGE = 25
    };
    Q_ENUM(HttpMethod)

    explicit QtHttpRequest(QtHttpConnection *connection);

    HttpMethod method() const { return m_method; }
    QString methodString() const { return MethodToString(m_method); }
    // The enumerator name of a method code ("HTTP_GET"); empty for a code
    // without a name.
    static QString MethodToString(HttpMethod method);

    QUrl url() const { return m_url; }
    // The URL path with every percent escape resolved.
    QString path() const;
    QString httpVersion() const { return m_httpVersion; }
    HeaderHash headers() const { return m_headers; }
    // The value stored under the lower-cased name; empty when absent.
    QString header(const QString &name) const;
    QString remoteAddress() const { return m_remoteAddress; }
    quint16 remotePort() const { return m_remotePort; }

    QByteArray body() const { return m_body; }
    bool isSuccessful() const { return m_successful; }
    QtHttpConnection *connection() const;

    // Keep the body: later data() pieces are appended to body().
    void storeBody();

    // The most body bytes this request may carry, below the server's own
    // limit; a longer body is answered 413 and the request never ends. Set
    // from the newRequest handler, before the body arrives. Negative: only
    // the server's limit.
    void setBodyLimit(qint64 bytes) { m_bodyLimit = bytes; }
    qint64 bodyLimit() const { return m_bodyLimit; }

signals:
    void data(QByteArray data);
    void end();

public slots:
    void appendBody(QByteArray body);

private:
    friend class QtHttpConnection;

    QPointer<QtHttpConnection> m_connection;
    HeaderHash m_headers;
    HttpMethod m_method = HTTP_GET;
    QUrl m_url;
    QString m_httpVersion;
    QString m_remoteAddress;
    quint16 m_remotePort = 0;
    QByteArray m_body;
    qint64 m_bodyLimit = -1;
    bool m_successful = false;
};
