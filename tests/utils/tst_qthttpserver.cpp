#include "support/DescriptorsTaken.h"
#include "support/HttpTestClient.h"
#include "support/LogCapture.h"
#include "support/LoopbackSocket.h"
#include "support/TestEnvironment.h"
#include "utils/http/LocalPeer.h"
#include "utils/http/QtHttpConnection.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/http/QtHttpServer.h"

#include <QBuffer>
#include <QDir>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// What a handler saw of one request once it ended.
struct SeenRequest
{
    // The name as methodString() gives it, such as HTTP_POST.
    QString method;
    QString path;
    QString version;
    QString query;
    // Looked up by lower-case names, however the client wrote them.
    HeaderHash headers;
    QByteArray body;
    bool successful = false;
};

// A server on 127.0.0.1 whose handler answers each ended request.
class TestServer
{
public:
    using Answer = std::function<void(QtHttpRequest *, QtHttpResponse *)>;

    explicit TestServer(const QtHttpLimits &limits = QtHttpLimits())
    {
        // Set before listening, so that the first connection already falls under them.
        server.setLimits(limits);
        // Tries up to 200 ports and stops at the first that works, so a port in use by another
        // process just moves the server on to the next.
        for (quint16 port = 39100; port < 39300 && !server.isListening(); ++port)
            server.listen(port);
        // The handler keeps a pointer to this object, so a TestServer has to stay where it was
        // made.
        QObject::connect(&server, &QtHttpServer::newRequest, [this](QtHttpRequest *request, QtHttpResponse *response) {
            // Set while the request is being handed out, before its body is taken in, so that a
            // body over the limit can still be refused.
            request->setBodyLimit(requestBodyLimit);
            // A request that never ends goes with its response.
            QObject::connect(response, &QtHttpResponse::done, request, &QObject::deleteLater);
            // Asks for the body to be collected; the record made at the end reads it from body().
            request->storeBody();
            QObject::connect(request, &QtHttpRequest::end, request, [this, request, response]() {
                // Filled before the answer function runs, so the record does not depend on what
                // that function does to the request.
                SeenRequest seen;
                seen.method = request->methodString();
                seen.path = request->path();
                seen.version = request->httpVersion();
                seen.query = request->url().query();
                seen.headers = request->headers();
                seen.body = request->body();
                seen.successful = request->isSuccessful();
                requests.append(seen);
                if (answer)
                    answer(request, response);
                // Deletion waits for the event loop, so the request stays valid while the answer
                // function runs, though not for an answer given later. The response's done signal
                // may ask for the same deletion; Qt deletes the object once.
                request->deleteLater();
            });
        });
    }

    quint16 port() const { return server.serverPort(); }

    // Static, so that handlers can use it without a server at hand. It announces the length, which
    // is what allows the connection to stay open afterwards.
    static void answerText(QtHttpResponse *response, const QByteArray &body)
    {
        response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
        response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
        response->writeHead(200);
        response->end(body);
    }

    // Waits until every connection of the server has gone.
    bool waitAllClosed() const
    {
        // qWaitFor() runs the event loop meanwhile; the server lives in this thread and could not
        // notice a closed connection otherwise.
        return QTest::qWaitFor([this]() { return server.openConnections() == 0; }, 5000);
    }

    QtHttpServer server;
    QList<SeenRequest> requests;
    // Passed to every request; with -1 a request adds no limit of its own and the server's still
    // holds.
    qint64 requestBodyLimit = -1;
    // Names the path in the body, so that a test can tell which request an answer belongs to.
    Answer answer = [](QtHttpRequest *request, QtHttpResponse *response) {
        answerText(response, "you asked for " + request->path().toUtf8());
    };
};

// The default answer to this request is "you asked for /a".
const QByteArray kGet11 = "GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Bytes that differ from one position to the next, so that a piece sent
// twice or out of place shows.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The product alone would repeat every 256 bytes; the quotient shifts the pattern by one every
    // 251, so position 0 gives 0 and position 256 gives 1. The largest body here, 48 MiB, keeps i
    // * 7 near 352 million, well within an int.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Answers every request with body, sent from a device that the test can see go.
struct DeviceAnswer
{
    QByteArray body;
    qint64 length = -1; // -1: the body's size
    // Each pointer turns null when its buffer is deleted, which is how the tests see that a device
    // has gone.
    QList<QPointer<QBuffer>> devices;

    void operator()(QtHttpRequest *, QtHttpResponse *response)
    {
        // Made without a parent: once handed to endWithBody(), the server's side has to delete it,
        // and the tests check that it does.
        auto *device = new QBuffer;
        device->setData(body);
        device->open(QIODevice::ReadOnly);
        devices.append(device);
        // May be more than the body holds, to announce an answer that the device cannot deliver in
        // full.
        const qint64 sent = length < 0 ? body.size() : length;
        response->setHeader(QStringLiteral("Content-Length"), QString::number(sent));
        response->writeHead(200);
        response->endWithBody(device, sent);
    }
};
} // namespace

class TstQtHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void http10ClosesAfterResponse();
    void http11KeepsConnection();
    void responseConnectionRules_data();
    void responseConnectionRules();
    void requestInPiecesParsesTheSame_data();
    void requestInPiecesParsesTheSame();
    void pipelinedRequestsAnsweredInOrder();
    void misuseWarnings();
    void statusLineAndDate();
    void methodNames();
    void refusals_data();
    void refusals();
    void idlePeerIsTimedOut();
    void listensOnLoopbackOnly();
    void incompleteRequestNeverEnds_data();
    void incompleteRequestNeverEnds();
    void bodyLimitOfRequest_data();
    void bodyLimitOfRequest();
    void slowRequestIsDropped_data();
    void slowRequestIsDropped();
    void connectionsPastTheCapAreRefused();
    void requestConnectionOption_data();
    void requestConnectionOption();
    void defaultHeadersOnEveryAnswer();
    void bodyFromDevice_data();
    void bodyFromDevice();
    void bodyOfAGoneClientIsDropped();
    void slowReaderGetsTheWholeBody_data();
    void slowReaderGetsTheWholeBody();
    void idleMeansTheIdleTime_data();
    void idleMeansTheIdleTime();
    void unreadBytesOfALocalPeer_data();
    void unreadBytesOfALocalPeer();
    void listenerAcceptsAgainOnceDescriptorsAreFree();
};

void TstQtHttpServer::http10ClosesAfterResponse()
{
    TestServer server;
    HttpTestClient client(server.port());
    client.send("GET /old HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    const QList<RawResponse> responses = client.responses(1);
    QCOMPARE(responses.size(), 1);
    // The status line says 1.1 even to a 1.0 client; the Connection header and the closing are
    // what follow the client's version.
    QCOMPARE(responses[0].statusLine, QByteArray("HTTP/1.1 200 OK"));
    QCOMPARE(responses[0].headers.value("connection"), QByteArray("close"));
    QCOMPARE(responses[0].body, QByteArray("you asked for /old"));
    QVERIFY(client.waitClosed());
    // value() gives an empty record instead of failing hard if no request arrived.
    QCOMPARE(server.requests.value(0).version, QStringLiteral("1.0"));
}

void TstQtHttpServer::http11KeepsConnection()
{
    TestServer server;
    HttpTestClient client(server.port());
    client.send("GET /first HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Only-First: 1\r\n\r\n");
    QCOMPARE(client.responses(1).value(0).headers.value("connection"), QByteArray("keep-alive"));
    client.send("GET /second HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The count covers the whole connection, so the first answer is at 0 and the new one at 1.
    const QList<RawResponse> responses = client.responses(2);
    QCOMPARE(responses.size(), 2);
    QCOMPARE(responses[1].body, QByteArray("you asked for /second"));
    QVERIFY(!client.isClosed());
    // The second request's header table holds only its own headers.
    QVERIFY(server.requests[0].headers.contains(QStringLiteral("x-only-first")));
    QVERIFY(!server.requests[1].headers.contains(QStringLiteral("x-only-first")));
}

void TstQtHttpServer::responseConnectionRules_data()
{
    QTest::addColumn<QByteArray>("requestLine");
    QTest::addColumn<QStringList>("headers"); // name=value pairs set by the user
    QTest::addColumn<QByteArray>("connectionHeader");
    QTest::addColumn<bool>("closes");

    QTest::newRow("1.1 with length") << QByteArray("GET / HTTP/1.1") << QStringList{"Content-Length=2"}
                                     << QByteArray("keep-alive") << false;
    // Without a length or chunks, closing the connection is the one way to mark the end of the
    // body.
    QTest::newRow("1.1 without length") << QByteArray("GET / HTTP/1.1") << QStringList{} << QByteArray("close") << true;
    // The user's spelling goes out unchanged, and its meaning is still recognised.
    QTest::newRow("user close any case") << QByteArray("GET / HTTP/1.1")
                                         << QStringList{"Content-Length=2", "Connection=CLOSE"} << QByteArray("CLOSE")
                                         << true;
    QTest::newRow("user keep-alive on 1.0") << QByteArray("GET / HTTP/1.0")
                                            << QStringList{"Content-Length=2", "Connection=Keep-Alive"}
                                            << QByteArray("Keep-Alive") << false;
    // The header stays as the user set it, but the connection has to close, as nothing else tells
    // where the body ends.
    QTest::newRow("user keep-alive without length")
        << QByteArray("GET / HTTP/1.1") << QStringList{"Connection=keep-alive"} << QByteArray("keep-alive") << true;
    QTest::newRow("chunked keeps") << QByteArray("GET / HTTP/1.1") << QStringList{"Transfer-Encoding=chunked"}
                                   << QByteArray("keep-alive") << false;
}

void TstQtHttpServer::responseConnectionRules()
{
    QFETCH(QByteArray, requestLine);
    QFETCH(QStringList, headers);
    QFETCH(QByteArray, connectionHeader);
    QFETCH(bool, closes);

    TestServer server;
    server.answer = [headers](QtHttpRequest *, QtHttpResponse *response) {
        // Split at the first equals sign: "Content-Length=2" gives the name and "2", and a value
        // could itself hold such a sign.
        for (const QString &pair : headers)
            response->setHeader(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        response->writeHead(200);
        response->end("ok");
    };
    HttpTestClient client(server.port());
    client.send(requestLine + "\r\nHost: 127.0.0.1\r\n\r\n");
    // Looks for the raw bytes, because some rows announce no length, and the chunked row sends
    // "ok" without chunk framing, so a complete answer cannot be counted.
    QVERIFY(QTest::qWaitFor([&]() { return client.received().contains("\r\n\r\nok"); }, 5000));
    const RawResponse response = HttpTestClient::parseStream(client.received(), true).value(0);
    QCOMPARE(response.headers.value("connection"), connectionHeader);
    QCOMPARE(response.body.left(2), QByteArray("ok"));
    if (closes) {
        QVERIFY(client.waitClosed());
    } else {
        // Staying open cannot be proved, so 300 ms without a close is taken as kept.
        QVERIFY(!client.waitClosed(300));
    }
}

void TstQtHttpServer::requestInPiecesParsesTheSame_data()
{
    QTest::addColumn<int>("pieceSize");
    // One byte at a time splits the request at every possible place, even between a carriage
    // return and its newline.
    QTest::newRow("one byte") << 1;
    QTest::newRow("three bytes") << 3;
    QTest::newRow("seven bytes") << 7;
}

void TstQtHttpServer::requestInPiecesParsesTheSame()
{
    QFETCH(int, pieceSize);
    // Holds the things a parser could lose at a piece border: escapes in path and query,
    // mixed-case names, blanks in a value, an empty value and a body of exactly 11 bytes.
    const QByteArray request = "POST /some%20folder/page.html?x=1&y=%41 HTTP/1.1\r\n"
                               "Host: 127.0.0.1\r\n"
                               "X-Mixed-CASE: Value With Blanks\r\n"
                               "X-Empty:\r\n"
                               "Content-Length: 11\r\n"
                               "\r\n"
                               "hello world";
    // Each way of sending gets its own server, so the two records cannot mix.
    TestServer whole;
    HttpTestClient wholeClient(whole.port());
    wholeClient.send(request);
    QCOMPARE(wholeClient.responses(1).size(), 1);

    TestServer pieces;
    HttpTestClient piecesClient(pieces.port());
    piecesClient.sendInPieces(request, pieceSize);
    QCOMPARE(piecesClient.responses(1).size(), 1);

    const SeenRequest a = whole.requests.value(0);
    const SeenRequest b = pieces.requests.value(0);
    QCOMPARE(a.method, QStringLiteral("HTTP_POST"));
    QCOMPARE(a.path, QStringLiteral("/some folder/page.html"));
    // %41 is an escaped "A", and the query is read back decoded.
    QCOMPARE(a.query, QStringLiteral("x=1&y=A"));
    QCOMPARE(a.headers.value(QStringLiteral("x-mixed-case")), QStringLiteral("Value With Blanks"));
    // Asked separately because value() gives an empty string for a missing header as well.
    QVERIFY(a.headers.contains(QStringLiteral("x-empty")));
    QCOMPARE(a.headers.value(QStringLiteral("x-empty")), QString());
    QCOMPARE(a.body, QByteArray("hello world"));
    QVERIFY(a.successful);
    // The whole request was checked against literal values above, so equality is enough for the
    // one in pieces.
    QCOMPARE(b.method, a.method);
    QCOMPARE(b.path, a.path);
    QCOMPARE(b.query, a.query);
    QCOMPARE(b.headers, a.headers);
    QCOMPARE(b.body, a.body);
    QCOMPARE(b.successful, a.successful);
}

void TstQtHttpServer::pipelinedRequestsAnsweredInOrder()
{
    TestServer server;
    // The first request is answered late, after the second one: the bytes
    // must still leave in request order.
    QList<QPair<QtHttpRequest *, QtHttpResponse *>> held;
    server.answer = [&held](QtHttpRequest *request, QtHttpResponse *response) {
        if (request->path() == QLatin1String("/slow")) {
            // The response is the timer's context, so nothing fires if it has gone by then. The
            // request is deleted earlier, which is why the answer does not use it.
            QTimer::singleShot(100, response, [response]() { TestServer::answerText(response, "slow one"); });
        } else {
            TestServer::answerText(response, "fast one");
        }
    };
    HttpTestClient client(server.port());
    // Both requests leave in one write, so the second is there while the first still waits for its
    // answer.
    client.send("GET /slow HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /fast HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const QList<RawResponse> responses = client.responses(2);
    QCOMPARE(responses.size(), 2);
    QCOMPARE(responses[0].body, QByteArray("slow one"));
    QCOMPARE(responses[1].body, QByteArray("fast one"));
    QCOMPARE(server.requests.size(), 2);
}

void TstQtHttpServer::misuseWarnings()
{
    TestServer server;
    LogCapture log;
    // Every call out of order must log one warning and leave the answer as it was. The announced
    // length 4 is that of "body", so a stray byte would show in the stream.
    server.answer = [](QtHttpRequest *, QtHttpResponse *response) {
        response->write("too early");
        response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("4"));
        response->writeHead(200);
        response->writeHead(404);
        response->end("body");
        response->write("late");
        response->end("late");
        response->setHeader(QStringLiteral("X-Late"), QStringLiteral("1"));
    };
    HttpTestClient client(server.port());
    client.send(kGet11);
    const QList<RawResponse> responses = client.responses(1);
    QCOMPARE(responses.value(0).status, 200);
    QCOMPARE(responses.value(0).body, QByteArray("body"));
    // Gives a wrong second answer time to arrive before the bytes are searched.
    QTest::qWait(50);
    QVERIFY(!client.received().contains("404"));
    // The whole list is compared, so an additional warning or another order fails too.
    QCOMPARE(log.texts(QtWarningMsg),
             QStringList({"QtHttpResponse::write - You must call writeHead() before writing body data.",
                          "QtHttpResponse::writeHead - Already called once for this response.",
                          "QtHttpResponse::write - Cannot write body after response has finished.",
                          "QtHttpResponse::end - Cannot write end after response has finished.",
                          "QtHttpResponse::setHeader - Cannot set headers after response has finished."}));
}

void TstQtHttpServer::statusLineAndDate()
{
    TestServer server;
    server.answer = [](QtHttpRequest *, QtHttpResponse *response) {
        response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
        // A status without a known reason phrase.
        response->writeHead(299);
        response->end(QByteArray());
    };
    HttpTestClient client(server.port());
    client.send(kGet11);
    const RawResponse response = client.responses(1).value(0);
    // The blank after the code stays even when no phrase follows it.
    QCOMPARE(response.statusLine, QByteArray("HTTP/1.1 299 "));
    QVERIFY(response.body.isEmpty());
    // The fixed form of HTTP dates: English names, two-digit day and GMT, whatever the machine's
    // locale or time zone.
    const QRegularExpression date(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} \\d\\d:\\d\\d:\\d\\d GMT$"));
    QVERIFY2(date.match(QString::fromLatin1(response.headers.value("date"))).hasMatch(), response.headers.value("date").constData());
    QCOMPARE(QtHttpServer::reasonPhrase(418), QStringLiteral("I'm a teapot"));
    // An unknown code gives an empty phrase.
    QCOMPARE(QtHttpServer::reasonPhrase(421), QString());
}

void TstQtHttpServer::methodNames()
{
    QCOMPARE(QtHttpRequest::MethodToString(QtHttpRequest::HTTP_GET), QStringLiteral("HTTP_GET"));
    QCOMPARE(QtHttpRequest::MethodToString(QtHttpRequest::HTTP_PURGE), QStringLiteral("HTTP_PURGE"));
    // A number outside the table of methods must give an empty name, not a read past its end.
    QCOMPARE(QtHttpRequest::MethodToString(static_cast<QtHttpRequest::HttpMethod>(33)), QString());
}

void TstQtHttpServer::refusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    QTest::newRow("malformed request line") << QByteArray("GET\x01 / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("bad header syntax") << QByteArray("GET / HTTP/1.1\r\nNo colon here\r\n\r\n") << 400;
    // 70 * 1024 = 71680 bytes in one header; the row below puts as many into the target, and both
    // are answered with 431.
    QTest::newRow("headers too large") << QByteArray("GET / HTTP/1.1\r\nX-Big: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n")
                                       << 431;
    QTest::newRow("long target") << QByteArray("GET /" + QByteArray(70 * 1024, 'b') + " HTTP/1.1\r\n\r\n") << 431;
    // No body follows: the announced 2000 bytes exceed the limit of 1000 set below, so the headers
    // are enough for the refusal.
    QTest::newRow("body too large") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 2000\r\n\r\n") << 413;
}

void TstQtHttpServer::refusals()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QtHttpLimits limits;
    limits.maxBodyBytes = 1000;
    TestServer server(limits);
    HttpTestClient client(server.port());
    client.send(request);
    // A refused connection must be closed by the server; the client does nothing to end it.
    QVERIFY(client.waitClosed());
    const QList<RawResponse> responses = HttpTestClient::parseStream(client.received(), true);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses[0].status, status);
    QCOMPARE(responses[0].headers.value("connection"), QByteArray("close"));
    // The handler records ended requests, so an empty list means that none of the refused ones got
    // that far.
    QVERIFY(server.requests.isEmpty());

    // The server goes on serving others.
    HttpTestClient other(server.port());
    other.send(kGet11);
    QCOMPARE(other.responses(1).value(0).body, QByteArray("you asked for /a"));
}

void TstQtHttpServer::idlePeerIsTimedOut()
{
    QtHttpLimits limits;
    limits.idleTimeoutMs = 200;
    TestServer server(limits);
    HttpTestClient partial(server.port());
    // Stops in the middle of a header, so a request has begun but cannot be answered.
    partial.send("GET /half HTTP/1.1\r\nHost: 127.");
    // Sends nothing at all. Such a connection is closed without a word, while the half request
    // gets a 408.
    HttpTestClient silent(server.port());
    QVERIFY(partial.waitClosed());
    QCOMPARE(HttpTestClient::parseStream(partial.received(), true).value(0).status, 408);
    QVERIFY(silent.waitClosed());
    QVERIFY(silent.received().isEmpty());
}

void TstQtHttpServer::listensOnLoopbackOnly()
{
    QtHttpServer server;
    // Port 0 lets the system choose a free one.
    QVERIFY(server.listen(0));
    QVERIFY(server.isListening());
    // Holds a port so that the second server's attempt must fail; listen() has to report that by
    // its return value and leave the server not listening.
    QTcpServer blocker;
    QVERIFY(blocker.listen(QHostAddress::LocalHost, 0));
    QtHttpServer second;
    QVERIFY(!second.listen(blocker.serverPort()));
    QVERIFY(!second.isListening());
    server.close();
    QVERIFY(!server.isListening());
}

void TstQtHttpServer::incompleteRequestNeverEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");  // the answer to the incomplete request; 0: none, the client hangs up
    QTest::addColumn<int>("handled"); // requests that reached the handler

    const QByteArray post = "POST /store HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QByteArray chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("cut after the headers") << QByteArray(post + "Content-Length: 12\r\n\r\n") << 0 << 0;
    // The twelve bytes sent are fewer than the forty announced.
    QTest::newRow("cut in the body") << QByteArray(post + "Content-Length: 40\r\n\r\n<footer>trun") << 0 << 0;
    // Chunk sizes are hexadecimal: c announces 12 bytes, and 8 arrive.
    QTest::newRow("cut in a chunk") << QByteArray(chunked + "c\r\n<footer>") << 0 << 0;
    // The chunk itself is complete, but the closing chunk of size 0 is missing, so the body has
    // not ended.
    QTest::newRow("cut before the last chunk") << QByteArray(chunked + "8\r\n<footer>\r\n") << 0 << 0;
    QTest::newRow("chunk size not hex") << QByteArray(chunked + "8\r\n<footer>\r\nzz\r\ntrun\r\n0\r\n\r\n") << 400 << 0;
    // After three bytes the parser has to find a line end and meets "ot" instead.
    QTest::newRow("chunk longer than its size") << QByteArray(chunked + "3\r\n<footer>\r\n0\r\n\r\n") << 400 << 0;
    // The first request must be handled as usual although the one behind it on the same connection
    // is cut.
    QTest::newRow("complete, then cut")
        << QByteArray(post + "Content-Length: 2\r\n\r\nok" + post + "Content-Length: 12\r\n\r\n<footer>") << 0 << 1;
    QTest::newRow("complete, then bad chunk")
        << QByteArray(post + "Content-Length: 2\r\n\r\nok" + chunked + "8\r\n<footer>\r\nzz\r\n") << 400 << 1;
}

void TstQtHttpServer::incompleteRequestNeverEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QFETCH(int, handled);
    TestServer server;
    {
        HttpTestClient client(server.port());
        client.send(bytes);
        if (status != 0) {
            QVERIFY(client.waitClosed());
            const QList<RawResponse> responses = HttpTestClient::parseStream(client.received(), true);
            // The answers to the complete requests come first, then the refusal.
            QCOMPARE(responses.size(), handled + 1);
            QCOMPARE(responses.last().status, status);
            QCOMPARE(responses.last().headers.value("connection"), QByteArray("close"));
        } else {
            // Waits for the answers to the complete requests before hanging up, so that the
            // hang-up cuts just the last one.
            QCOMPARE(client.responses(handled).size(), handled);
        }
    } // the client hangs up
    // What the handler saw is judged after the server has dealt with the hang-up, since that could
    // itself have ended the request wrongly.
    QVERIFY(server.waitAllClosed());
    QCOMPARE(server.requests.size(), handled);
    for (const SeenRequest &seen : qAsConst(server.requests)) {
        QVERIFY(seen.successful);
        QCOMPARE(seen.body, QByteArray("ok"));
    }
}

void TstQtHttpServer::bodyLimitOfRequest_data()
{
    QTest::addColumn<qint64>("limit"); // set by the handler when the request is handed out
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");

    const QByteArray post = "POST /store HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QByteArray chunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("no body, limit 0") << qint64(0) << kGet11 << 200;
    QTest::newRow("empty body, limit 0") << qint64(0) << QByteArray(post + "Content-Length: 0\r\n\r\n") << 200;
    // A limit of 0 allows an empty body but not a single byte.
    QTest::newRow("one byte, limit 0") << qint64(0) << QByteArray(post + "Content-Length: 1\r\n\r\nx") << 413;
    // Chunks announce no total, so the refusal has to come from counting the bytes as they arrive.
    QTest::newRow("one chunk byte, limit 0") << qint64(0) << QByteArray(chunked + "1\r\nx\r\n0\r\n\r\n") << 413;
    QTest::newRow("at the limit") << qint64(10) << QByteArray(post + "Content-Length: 10\r\n\r\n0123456789") << 200;
    // No body is sent: the announced length of 11 has to be enough.
    QTest::newRow("declared over the limit") << qint64(10) << QByteArray(post + "Content-Length: 11\r\n\r\n") << 413;
    // 6 + 5 = 11 passes the limit with the second chunk; the next row's 6 + 4 = 10 just fits.
    QTest::newRow("chunks over the limit") << qint64(10) << QByteArray(chunked + "6\r\n012345\r\n5\r\n67890\r\n0\r\n\r\n")
                                           << 413;
    QTest::newRow("chunks at the limit") << qint64(10) << QByteArray(chunked + "6\r\n012345\r\n4\r\n6789\r\n0\r\n\r\n")
                                         << 200;
    // The server's own limit (1000 here) stays the ceiling.
    QTest::newRow("above the server's limit") << qint64(5000) << QByteArray(post + "Content-Length: 2000\r\n\r\n")
                                              << 413;
}

void TstQtHttpServer::bodyLimitOfRequest()
{
    QFETCH(qint64, limit);
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    QtHttpLimits limits;
    limits.maxBodyBytes = 1000;
    TestServer server(limits);
    // Has to be set before the client sends, as it is read when the request is handed out.
    server.requestBodyLimit = limit;
    HttpTestClient client(server.port());
    client.send(bytes);
    const QList<RawResponse> responses = client.responses(1);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses[0].status, status);
    if (status == 200) {
        QCOMPARE(server.requests.size(), 1);
        // Every accepted row fills its limit exactly, so the limit is also the expected size.
        QCOMPARE(server.requests[0].body.size(), int(limit == 0 ? 0 : limit));
    } else {
        QVERIFY(client.waitClosed());
        QVERIFY(server.requests.isEmpty());
    }
}

void TstQtHttpServer::slowRequestIsDropped_data()
{
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("idleMs");
    QTest::addColumn<QByteArray>("head");    // sent at once
    QTest::addColumn<QByteArray>("trickle"); // then one byte at a time

    const int slow = 60000; // the other timer stays out of the way
    // Each byte restarts the idle time, so the deadline for the whole request, 300 ms, is what has
    // to end it.
    QTest::newRow("headers trickle in") << 300 << slow << QByteArray()
                                        << QByteArray("GET /" + QByteArray(300, 'a') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QTest::newRow("body trickles in") << 300 << slow
                                      << QByteArray("POST /store HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 300\r\n\r\n")
                                      << QByteArray(300, 'b');
    // The reverse: two of 300 bytes arrive and then nothing, so the idle time of 200 ms must act
    // long before the deadline.
    QTest::newRow("body stalls") << slow << 200
                                 << QByteArray("POST /store HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 300\r\n\r\nbb")
                                 << QByteArray();
}

void TstQtHttpServer::slowRequestIsDropped()
{
    QFETCH(int, deadlineMs);
    QFETCH(int, idleMs);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, trickle);
    QtHttpLimits limits;
    limits.requestDeadlineMs = deadlineMs;
    limits.idleTimeoutMs = idleMs;
    TestServer server(limits);
    HttpTestClient client(server.port());
    client.send(head);
    // A byte every 10 ms keeps the connection busy; the whole request would
    // take three seconds.
    for (int i = 0; i < trickle.size() && !client.isClosed(); ++i) {
        client.send(trickle.mid(i, 1));
        // Runs the event loop, so the server reads this byte before the next is sent.
        QTest::qWait(10);
    }
    QVERIFY(client.waitClosed());
    const QList<RawResponse> responses = HttpTestClient::parseStream(client.received(), true);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses[0].status, 408);
    QVERIFY(server.requests.isEmpty());
}

void TstQtHttpServer::connectionsPastTheCapAreRefused()
{
    TestServer server; // the default limits
    const int cap = server.server.limits().maxConnections;
    // The crowd below has 200 clients; a higher cap would leave nobody to refuse.
    QVERIFY(cap > 0 && cap < 200);
    HttpTestClient normal(server.port());
    // Waits until this client is counted, so that it surely holds one of the places before the
    // crowd comes.
    QVERIFY(QTest::qWaitFor([&]() { return server.server.openConnections() == 1; }, 5000));

    std::vector<std::unique_ptr<HttpTestClient>> idle;
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<HttpTestClient>(server.port()));
        // A refused client may already be closed again at this point, so either state shows that
        // it got through.
        QVERIFY(idle.back()->isConnected() || idle.back()->isClosed());
    }
    const auto refused = [&idle]() {
        int count = 0;
        for (const auto &client : idle)
            count += client->isClosed() ? 1 : 0;
        return count;
    };
    // One place is taken, so cap - 1 of the 200 get in. With a cap of 100 that would be 99 let in
    // and 101 refused.
    QVERIFY(QTest::qWaitFor([&]() { return refused() == 200 - (cap - 1); }, 10000));
    QCOMPARE(server.server.openConnections(), cap);
    for (int i = 0; i < 200; ++i) {
        // Connections are taken in the order they were made, so the first ones stay open and
        // silent and the later ones are refused.
        if (i < cap - 1) {
            QVERIFY2(!idle[i]->isClosed() && idle[i]->received().isEmpty(), qPrintable(QString::number(i)));
        } else {
            const QList<RawResponse> responses = HttpTestClient::parseStream(idle[i]->received(), true);
            QCOMPARE(responses.size(), 1);
            QCOMPARE(responses[0].status, 503);
        }
    }

    // The connection opened before the crowd is still served.
    normal.send(kGet11);
    QCOMPARE(normal.responses(1).value(0).body, QByteArray("you asked for /a"));

    // A connection that goes makes room for a new one.
    idle.front().reset();
    // The server has to notice the departure first; a client that came sooner would still be
    // refused.
    QVERIFY(QTest::qWaitFor([&]() { return server.server.openConnections() == cap - 1; }, 5000));
    HttpTestClient late(server.port());
    late.send(kGet11);
    QCOMPARE(late.responses(1).value(0).status, 200);
}

void TstQtHttpServer::requestConnectionOption_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("connection"); // the request's header; empty: none
    QTest::addColumn<QByteArray>("answered");   // the Connection header of the answer
    QTest::addColumn<bool>("staysOpen");

    QTest::newRow("1.1") << QByteArray("1.1") << QByteArray() << QByteArray("keep-alive") << true;
    QTest::newRow("1.1 close") << QByteArray("1.1") << QByteArray("close") << QByteArray("close") << false;
    QTest::newRow("1.1 close in capitals") << QByteArray("1.1") << QByteArray("CLOSE") << QByteArray("close") << false;
    // The header is a list: close counts wherever it stands in it.
    QTest::newRow("1.1 close in a list") << QByteArray("1.1") << QByteArray("TE, close") << QByteArray("close") << false;
    QTest::newRow("1.1 keep-alive") << QByteArray("1.1") << QByteArray("keep-alive") << QByteArray("keep-alive")
                                    << true;
    QTest::newRow("1.0") << QByteArray("1.0") << QByteArray() << QByteArray("close") << false;
    QTest::newRow("1.0 keep-alive") << QByteArray("1.0") << QByteArray("keep-alive") << QByteArray("keep-alive")
                                    << true;
    // The option is recognised in any case, but the answer is written in lower case.
    QTest::newRow("1.0 Keep-Alive") << QByteArray("1.0") << QByteArray("Keep-Alive") << QByteArray("keep-alive")
                                    << true;
    QTest::newRow("1.0 close") << QByteArray("1.0") << QByteArray("close") << QByteArray("close") << false;
    // Where both are asked for, close wins.
    QTest::newRow("1.0 keep-alive and close") << QByteArray("1.0") << QByteArray("keep-alive, close")
                                              << QByteArray("close") << false;
}

void TstQtHttpServer::requestConnectionOption()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, connection);
    QFETCH(QByteArray, answered);
    QFETCH(bool, staysOpen);

    TestServer server;
    HttpTestClient client(server.port());
    // With no option the whole header line is left out; an empty header would be a different
    // request.
    const QByteArray option = connection.isEmpty() ? QByteArray() : "Connection: " + connection + "\r\n";
    // A second request right behind the first, in the same piece.
    client.send("GET /first HTTP/" + version + "\r\nHost: 127.0.0.1\r\n" + option + "\r\n"
                + "GET /second HTTP/" + version + "\r\nHost: 127.0.0.1\r\n" + option + "\r\n");
    const RawResponse first = client.responses(1).value(0);
    QCOMPARE(first.body, QByteArray("you asked for /first"));
    QCOMPARE(first.headers.value("connection"), answered);
    if (staysOpen) {
        const QList<RawResponse> both = client.responses(2);
        QCOMPARE(both.size(), 2);
        QCOMPARE(both[1].body, QByteArray("you asked for /second"));
        QVERIFY(!client.isClosed());
    } else {
        // Closed after the answer, and what came after the last request is
        // neither read nor answered.
        QVERIFY(client.waitClosed());
        // Parses everything that arrived, so a second answer sent just before the close would be
        // found.
        QCOMPARE(HttpTestClient::parseStream(client.received(), true).size(), 1);
        QCOMPARE(server.requests.size(), 1);
    }
    // In the rows that stay open the client is still connected, so waiting for the server to empty
    // would fail there.
    QVERIFY(staysOpen || server.waitAllClosed());
}

void TstQtHttpServer::defaultHeadersOnEveryAnswer()
{
    QtHttpLimits limits;
    // A single place, so that the second client is refused while the first stays connected.
    limits.maxConnections = 1;
    TestServer server(limits);
    server.server.setDefaultHeaders({{QStringLiteral("X-Frame-Options"), QStringLiteral("SAMEORIGIN")},
                                     {QStringLiteral("X-Replaced"), QStringLiteral("default")}});
    server.answer = [](QtHttpRequest *request, QtHttpResponse *response) {
        // A header set by the handler replaces the default of the same name instead of standing
        // beside it.
        if (request->path() == QLatin1String("/own"))
            response->setHeader(QStringLiteral("X-Replaced"), QStringLiteral("own"));
        TestServer::answerText(response, "ok");
    };
    HttpTestClient client(server.port());
    client.send("GET /plain HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /own HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const QList<RawResponse> answers = client.responses(2);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers[0].headers.value("x-frame-options"), QByteArray("SAMEORIGIN"));
    QCOMPARE(answers[0].headers.value("x-replaced"), QByteArray("default"));
    QCOMPARE(answers[1].headers.value("x-frame-options"), QByteArray("SAMEORIGIN"));
    QCOMPARE(answers[1].headers.value("x-replaced"), QByteArray("own"));

    // The server's own answers: no room for a second connection, and a
    // request it cannot read.
    HttpTestClient crowded(server.port());
    QVERIFY(crowded.waitClosed());
    const RawResponse refused = HttpTestClient::parseStream(crowded.received(), true).value(0);
    QCOMPARE(refused.status, 503);
    QCOMPARE(refused.headers.value("x-frame-options"), QByteArray("SAMEORIGIN"));
    // The first connection was kept open, so the unreadable request comes as its third; the two
    // earlier answers are counted again below.
    client.send("GET\x01 / HTTP/1.1\r\n\r\n");
    QVERIFY(client.waitClosed());
    const QList<RawResponse> all = HttpTestClient::parseStream(client.received(), true);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[2].status, 400);
    QCOMPARE(all[2].headers.value("x-frame-options"), QByteArray("SAMEORIGIN"));
}

void TstQtHttpServer::bodyFromDevice_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("shortBy"); // bytes the device lacks of the announced length
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one byte") << 1 << 0;
    // The sizes around one piece are where a loop over pieces could send an empty one or lose the
    // last byte. The cast gives the type the column was declared with.
    QTest::newRow("one piece") << int(QtHttpConnection::STREAM_PIECE_BYTES) << 0;
    QTest::newRow("a piece and a byte") << int(QtHttpConnection::STREAM_PIECE_BYTES) + 1 << 0;
    QTest::newRow("many pieces") << 3 * 1024 * 1024 + 17 << 0;
    // The device holds 1048576 - 1000 = 1047576 bytes of the length announced.
    QTest::newRow("device shorter than announced") << 1024 * 1024 << 1000;
}

void TstQtHttpServer::bodyFromDevice()
{
    QFETCH(int, size);
    QFETCH(int, shortBy);
    TestServer server;
    DeviceAnswer device;
    device.body = patternBytes(size - shortBy);
    // Announces the full size even where the device holds less.
    device.length = size;
    // Uses the test's own DeviceAnswer by reference, so its list of devices can be checked at the
    // end.
    server.answer = [&device](QtHttpRequest *request, QtHttpResponse *response) {
        if (request->path() == QLatin1String("/big"))
            device(request, response);
        else
            TestServer::answerText(response, "small");
    };
    HttpTestClient client(server.port());
    // The answer behind the streamed one waits for all of it.
    client.send("GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /after HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    if (shortBy > 0) {
        // The peer cannot tell where the answer ends: the connection goes.
        QVERIFY(client.waitClosed(20000));
        // Depending on how much arrived, there is no answer to parse or one with a body cut short;
        // both are right.
        QVERIFY(HttpTestClient::parseStream(client.received(), true).isEmpty()
                || HttpTestClient::parseStream(client.received(), true).value(0).body.size() < size);
        // The bytes of the next answer would be taken for the missing part of this body.
        QVERIFY(!client.received().contains("small"));
    } else {
        const QList<RawResponse> answers = client.responses(2, 20000);
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers[0].status, 200);
        QCOMPARE(answers[0].headers.value("connection"), QByteArray("keep-alive"));
        QVERIFY(answers[0].body == device.body);
        QCOMPARE(answers[1].body, QByteArray("small"));
    }
    // The device goes once it is sent or the connection is gone.
    QTRY_VERIFY(device.devices.value(0).isNull());
}

void TstQtHttpServer::bodyOfAGoneClientIsDropped()
{
    QtHttpLimits limits;
    limits.idleTimeoutMs = 300;
    TestServer server(limits);
    DeviceAnswer device;
    // Far more than the clients' buffers hold, so most of the body is still waiting when they
    // leave or stall.
    device.body = patternBytes(48 * 1024 * 1024);
    // A std::function copies what it is given; the reference keeps the list of devices in the
    // test's own object.
    server.answer = std::ref(device);

    // One client goes after the first bytes; another never reads at all.
    // Neither takes more than a little into its own buffer.
    QTcpSocket leaving;
    QTcpSocket silent;
    // QVERIFY inside the lambda leaves just the lambda, so a failed connection is followed by the
    // checks after the call.
    const auto ask = [&server](QTcpSocket &socket) {
        // Qt stops reading from the socket at 64 KiB; then the kernel's buffer fills and the
        // server's sending comes to a halt.
        socket.setReadBufferSize(64 * 1024);
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(kGet11);
        socket.flush();
    };
    ask(leaving);
    QTRY_COMPARE(device.devices.size(), 1);
    // Bytes have come, so the body is on its way when the client leaves.
    QTRY_VERIFY(leaving.bytesAvailable() > 0);
    // Drops the connection at once, without reading the rest.
    leaving.abort();
    QTRY_VERIFY_WITH_TIMEOUT(device.devices.value(0).isNull(), 10000);

    ask(silent);
    QTRY_COMPARE(device.devices.size(), 2);
    // Nothing is taken for the idle time: the connection is dropped, and the
    // rest of the body with it.
    QTRY_VERIFY_WITH_TIMEOUT(device.devices.value(1).isNull(), 20000);
    QVERIFY(server.waitAllClosed());
}

namespace {
// A browser tab behind a slow line, on a thread of its own so that it reads
// at its pace whatever the server's thread does: a small receive buffer, a
// little taken at a time for a while, then the rest as fast as it comes.
class SlowLineReader
{
public:
    // receiveBuffer 0: the system's default, which grows as the kernel sees fit.
    SlowLineReader(quint16 port, std::chrono::milliseconds slowFor, int receiveBuffer = 4096,
                   std::chrono::milliseconds tick = std::chrono::milliseconds(100))
        : m_thread([this, port, slowFor, receiveBuffer, tick]() { run(port, slowFor, receiveBuffer, tick); })
    {
    }
    // Waits for run() to return, so the object must not go while the thread could still be waiting
    // for the server.
    ~SlowLineReader() { m_thread.join(); }

    bool finished() const { return m_finished; }
    const QByteArray &received() const { return m_received; } // once finished

private:
    void run(quint16 port, std::chrono::milliseconds slowFor, int receiveBuffer, std::chrono::milliseconds tick)
    {
        // A negative descriptor means that no connection was made; the reader then finishes with
        // nothing received.
        const int fd = connectToLoopback(port, receiveBuffer);
        if (fd >= 0 && sendAll(fd, kGet11)) {
            char buffer[64 * 1024];
            // The steady clock does not jump when the system time is set.
            const auto slowUntil = std::chrono::steady_clock::now() + slowFor;
            while (std::chrono::steady_clock::now() < slowUntil) {
                // At most 1 KiB per tick: with 100 ms that is about 10 KB a second.
                const ssize_t got = ::recv(fd, buffer, 1024, 0);
                if (got <= 0)
                    break;
                m_received.append(buffer, static_cast<int>(got));
                std::this_thread::sleep_for(tick);
            }
            // An end or error met in the slow part shows again at the first read here, which ends
            // this loop too.
            for (;;) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                m_received.append(buffer, static_cast<int>(got));
                // The connection is kept open after the answer, so without this check the next
                // read would block until the server dropped it.
                if (answerComplete())
                    break;
            }
        }
        ::close(fd);
        // Set last: whoever sees true may read m_received, as the thread does not touch it
        // afterwards.
        m_finished = true;
    }

    // The head is read once, then only the body's bytes are counted.
    bool answerComplete()
    {
        if (m_answerLength < 0) {
            const int headEnd = m_received.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return false;
            static const QRegularExpression length(QStringLiteral("\r\ncontent-length: *(\\d+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch match = length.match(QString::fromLatin1(m_received.left(headEnd + 2)));
            // Size of head, blank line and body together: a head that ends at 100 with a length of
            // 20971520 gives 20971624. Without a length the answer counts as complete after the
            // head.
            m_answerLength = headEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0);
        }
        return m_received.size() >= m_answerLength;
    }

    QByteArray m_received;
    qint64 m_answerLength = -1;
    std::atomic<bool> m_finished{false};
    // Declared last on purpose: members are initialised in this order, and the thread uses the
    // ones above as soon as it starts.
    std::thread m_thread;
};
} // namespace

void TstQtHttpServer::slowReaderGetsTheWholeBody_data()
{
    QTest::addColumn<int>("receiveBuffer");
    QTest::addColumn<int>("tickMs");
    // A small buffer: the peer's kernel takes a little at a time.
    QTest::newRow("4 KB receive buffer") << 4096 << 100;
    // The default buffer holds far more than the reader takes in the idle
    // time, and its kernel takes nothing more until the reader has emptied
    // much of it.
    QTest::newRow("default receive buffer") << 0 << 50;
}

void TstQtHttpServer::slowReaderGetsTheWholeBody()
{
    // A peer that keeps taking bytes, however few, is never idle; the
    // kernel's send buffer may hold much of the answer meanwhile.
    QFETCH(int, receiveBuffer);
    QFETCH(int, tickMs);
    QtHttpLimits limits;
    limits.idleTimeoutMs = 1000;
    TestServer server(limits);
    DeviceAnswer device;
    device.body = patternBytes(20 * 1024 * 1024);
    server.answer = std::ref(device);
    {
        // Reads slowly for three idle times. With 1 KiB every 100 ms that is some 30 KB of 20 MiB,
        // so an answer that had to be finished within one idle time would be cut off.
        SlowLineReader reader(server.port(), std::chrono::milliseconds(3 * limits.idleTimeoutMs), receiveBuffer,
                              std::chrono::milliseconds(tickMs));
        // The waiting runs the event loop, in which the server sends while the reader works on its
        // own thread.
        QTRY_VERIFY_WITH_TIMEOUT(reader.finished(), 120000);
        const QList<RawResponse> answers = HttpTestClient::parseStream(reader.received(), false);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].status, 200);
        // The size is compared first, so that a shortened body shows as two numbers.
        QCOMPARE(answers[0].body.size(), device.body.size());
        QVERIFY(answers[0].body == device.body);
    }
    // The reader closed its socket before it was joined at the end of the block.
    QVERIFY(server.waitAllClosed());
}

namespace {
// A client on a plain socket that the test looks at without taking what it
// has received.
class QuietClient
{
public:
    explicit QuietClient(quint16 port)
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0))
    {
        // The socket does not block, so connect() returns at once and poll() waits for the
        // connection to stand. The kernel completes it for a listening port, so the server's event
        // loop need not run meanwhile.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        pollfd entry{m_fd, POLLOUT, 0};
        ::poll(&entry, 1, 5000);
    }
    ~QuietClient() { ::close(m_fd); }
    bool send(const QByteArray &bytes)
    {
        // MSG_NOSIGNAL turns writing to a closed connection into an error instead of a signal that
        // would end the process. A partly sent request counts as failure.
        return ::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Reads what has come (for a client that reads).
    void take()
    {
        char buffer[65536];
        // Ends when nothing more has come yet as well as at the end of the stream.
        for (ssize_t got; (got = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0;)
            m_received.append(buffer, static_cast<int>(got));
    }
    // Reads exactly count bytes of what has come; the number read.
    int take(int count)
    {
        int taken = 0;
        char buffer[4096];
        while (taken < count) {
            // Never asks for more than is still wanted: for 5000 bytes that is 4096 and then at
            // most 904, so the rest stays unread in the kernel.
            const ssize_t got = ::recv(m_fd, buffer, static_cast<size_t>(qMin<int>(sizeof buffer, count - taken)), 0);
            if (got <= 0)
                break;
            m_received.append(buffer, static_cast<int>(got));
            taken += static_cast<int>(got);
        }
        return taken;
    }
    const QByteArray &received() const { return m_received; }
    // The server has ended the connection: reset, or closed once all it sent
    // has been read.
    bool endedByServer() const
    {
        // A timeout of 0 makes this a look at the present state; it does not wait.
        pollfd entry{m_fd, POLLRDHUP, 0};
        if (::poll(&entry, 1, 0) != 1)
            return false;
        // poll() reports these two without being asked; a reset connection shows here even when
        // unread bytes remain.
        if (entry.revents & (POLLERR | POLLHUP))
            return true;
        char byte;
        // The peer's closing shows as soon as it happens, even with data still waiting, so the
        // peek has to find the end of the stream. Peeking takes nothing, which keeps the client
        // quiet.
        return (entry.revents & POLLRDHUP) && ::recv(m_fd, &byte, 1, MSG_PEEK) == 0;
    }

private:
    int m_fd;
    QByteArray m_received;
};
} // namespace

void TstQtHttpServer::idleMeansTheIdleTime_data()
{
    QTest::addColumn<bool>("reads");
    QTest::addColumn<bool>("lookUpRefused"); // the peer's kernel may not be asked, as in a sandbox
    QTest::addColumn<double>("mostIdleTimes");
    // Takes nothing of a long answer from the start.
    QTest::newRow("stalled reader") << false << false << 1.5;
    // Takes its answer, then sends nothing more on a kept connection.
    QTest::newRow("idle keep-alive connection") << true << false << 1.5;
    // Only the peer's kernel filling its buffer shows, which may be reading:
    // the peer is given the rest of a reader, and no more.
    QTest::newRow("stalled reader, kernel look-up refused")
        << false << true << QtHttpConnection::READER_REST_IDLE_TIMES + 0.5;
}

void TstQtHttpServer::idleMeansTheIdleTime()
{
    // A connection is idle from the moment its peer last took or sent a
    // byte: dropped after the idle time, and not much later.
    QFETCH(bool, reads);
    QFETCH(bool, lookUpRefused);
    QFETCH(double, mostIdleTimes);
    // The switch holds for the whole process.
    LocalPeer::refuseLookUps(lookUpRefused);
    // Puts the switch back however the test ends; a failing check returns early and would leave it
    // set for the tests after this one.
    const auto allowLookUps = qScopeGuard([]() { LocalPeer::refuseLookUps(false); });
    QtHttpLimits limits;
    limits.idleTimeoutMs = 2000;
    TestServer server(limits);
    DeviceAnswer device;
    // A reader gets 1000 bytes that it can take completely; the other rows get 32 MiB, more than
    // the kernel's buffers hold, so the sending has to stall.
    device.body = patternBytes(reads ? 1000 : 32 * 1024 * 1024);
    server.answer = std::ref(device);

    QuietClient client(server.port());
    QVERIFY(client.send(kGet11));
    QElapsedTimer idle;
    idle.start();
    if (reads) {
        // Takes what has come on each try, until one whole answer is there.
        QTRY_VERIFY(([&client]() {
            client.take();
            return HttpTestClient::parseStream(client.received(), false).size() == 1;
        }()));
        // For a reader the idle time starts with its last byte, not with its request.
        idle.start();
    }
    // Longer than allowed, so that a late drop is measured and reported below instead of just
    // timing out. For 1.5 the cast makes 3 of 3.5, so it waits 6000 ms where 3000 are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(client.endedByServer(), int(mostIdleTimes + 2) * limits.idleTimeoutMs);
    // In units of the idle time: a drop after 2400 ms gives 1.2 and passes, one after 1900 ms
    // gives 0.95 and comes too early.
    const double idleTimes = double(idle.elapsed()) / limits.idleTimeoutMs;
    QVERIFY2(idleTimes >= 1.0 && idleTimes <= mostIdleTimes, qPrintable(QString::number(idleTimes)));
    QVERIFY(server.waitAllClosed());
}

void TstQtHttpServer::unreadBytesOfALocalPeer_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("read");
    QTest::newRow("nothing sent") << 0 << 0;
    QTest::newRow("one byte") << 1 << 0;
    QTest::newRow("some, none read") << 5000 << 0;
    QTest::newRow("some, part read") << 5000 << 1200;
    QTest::newRow("all read") << 5000 << 5000;
}

// Checks LocalPeer on a bare socket pair, without the HTTP server: the count must be what was sent
// less what the peer has read.
void TstQtHttpServer::unreadBytesOfALocalPeer()
{
    QFETCH(int, sent);
    QFETCH(int, read);
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QuietClient peer(listener.serverPort());
    QVERIFY(listener.waitForNewConnection(5000));
    // The listener is the socket's parent. The pointer is declared after it and so deletes the
    // socket first, which keeps it from being deleted twice.
    std::unique_ptr<QTcpSocket> own(listener.nextPendingConnection());
    QCOMPARE(LocalPeer::unreadBytes(*own), qint64(0));
    own->write(patternBytes(sent));
    // With nothing to write the wait reports false, which is right for the row that sends nothing.
    QVERIFY(own->waitForBytesWritten(5000) || sent == 0);
    // Tried repeatedly, because bytes that have left this socket may take a moment to show up at
    // the peer.
    QTRY_COMPARE(LocalPeer::unreadBytes(*own), qint64(sent));
    QCOMPARE(peer.take(read), read);
    // Reading 1200 of 5000 bytes has to leave 3800.
    QCOMPARE(LocalPeer::unreadBytes(*own), qint64(sent - read));
}

void TstQtHttpServer::listenerAcceptsAgainOnceDescriptorsAreFree()
{
    TestServer server;
    // The listener has accepted before: its failures then look passing to
    // the system's socket layer, which retries at once.
    {
        HttpTestClient earlier(server.port());
        earlier.send(kGet11);
        QCOMPARE(earlier.responses(1).value(0).body, QByteArray("you asked for /a"));
    }
    // The clients' descriptors are made while there are some to be had.
    std::vector<int> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(::socket(AF_INET, SOCK_STREAM, 0));
    // Starts before the descriptors run out, so that the server's first warning is caught.
    LogCapture log;
    {
        // Holds the free descriptors until the end of this block.
        DescriptorsTaken taken;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int fd : clients) {
            // Succeeds although the server cannot accept: the kernel completes the connection and
            // queues it for the listener.
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            // The request waits in the kernel too, so it is there to be read as soon as the
            // connection is accepted.
            QCOMPARE(::send(fd, kGet11.constData(), static_cast<size_t>(kGet11.size()), MSG_NOSIGNAL),
                     ssize_t(kGet11.size()));
        }
        // The server cannot take them: nothing is left to accept into.
        QTRY_VERIFY(log.texts(QtWarningMsg).join(QLatin1Char('\n')).contains(QStringLiteral("could not be accepted")));
        // The clients believe themselves connected, but none has reached the server.
        QCOMPARE(server.server.openConnections(), 0);
    }
    // Descriptors are free again: every waiting client is answered.
    for (int fd : clients) {
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT(([&received, fd]() {
                                     char buffer[4096];
                                     // Must not block, because the server answers from this same
                                     // thread between two tries.
                                     const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                                     if (got > 0)
                                         received.append(buffer, static_cast<int>(got));
                                     // Bytes are gathered over several tries until they make one
                                     // complete answer.
                                     return HttpTestClient::parseStream(received, false).size() == 1;
                                 }()),
                                 10000);
        QCOMPARE(HttpTestClient::parseStream(received, false).value(0).body, QByteArray("you asked for /a"));
        ::close(fd);
    }
    QVERIFY(server.waitAllClosed());
}

QUILLORY_TEST_MAIN_CORE(TstQtHttpServer)
#include "tst_qthttpserver.moc"
