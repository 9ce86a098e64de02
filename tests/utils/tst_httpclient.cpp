/*
 * Sends requests with HttpClient to servers on the loopback interface and checks which signals
 * come back, how often and with which arguments. init() gives every test function, and every data
 * row, a fresh LocalHttpServer whose handler route() turns the request path into a canned answer.
 * A test then attaches signal spies, sends its requests and spins the event loop until the
 * expected count is reached. Where a canned answer can't produce the wanted failure, a TLS server,
 * a closed port or a file address takes its place. The log must be started once beforehand,
 * because one test reads the log files back.
 */
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "utils/QtLog.h"
#include "utils/QtLogConf.h"
#include "utils/http/HttpClient.h"
#include "utils/http/UrlRedaction.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

using HeaderMap = QHash<QString, QString>;

namespace {
// A TLS peer on 127.0.0.1 whose self-made certificate no client trusts.
class UntrustedTlsServer : public QTcpServer
{
public:
    UntrustedTlsServer(const QSslCertificate &certificate, const QSslKey &key)
        : m_certificate(certificate)
        , m_key(key)
    {
    }
    // Rises only when decrypted data arrives, so it stays 0 when the client breaks off during the
    // handshake.
    int encryptedRequests = 0;

protected:
    // Takes the raw descriptor itself, so that the connection is served by a QSslSocket and not by
    // the plain socket QTcpServer would make. The socket is a child of the server and lives no
    // longer than it.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key have to be in place before startServerEncryption(), which presents
        // them in the handshake.
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket]() {
            socket->readAll();
            ++encryptedRequests;
            // A complete, valid 200 answer (Content-Length 6 for the six bytes of "secret"): a
            // client that went on in spite of the certificate would get a success to report, and
            // the test would notice.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret");
            socket->disconnectFromHost();
        });
        // Only starts the handshake; the rest runs in the event loop, which the test spins while
        // it waits for its signal.
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};
} // namespace

// Qt Test runs the private slots in the order of their declaration, initTestCase() once and init()
// before each row. A slot ending in _data() fills the rows for the slot of the same name. route()
// and logsText() are no slots, so they aren't run as tests.
class TstHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void statusDecidesTheSignal_data();
    void statusDecidesTheSignal();
    void postSendsUtf8BodyAndHeaders_data();
    void postSendsUtf8BodyAndHeaders();
    void putStreamsTheOpenFile();
    void putWithoutOpenFileFails();
    void replyWithoutStatusIsAnError();
    void timeLimitCancelsStalledGetOnce();
    void refusedConnectionNeverReachedTheServer();
    void requestsRunSideBySide();
    void deletingClientMidRequestEmitsNothing();
    void untrustedCertificateFails();
    void secretsInAddressesStayOutOfLogsAndErrors();
    void logFormHidesQueryValuesAndUserInfo_data();
    void logFormHidesQueryValuesAndUserInfo();

private:
    static CannedResponse route(const RecordedRequest &request);
    QString logsText() const;

    // Replaced before each row, so an address from m_server->url() holds only within the test
    // function that asked for it.
    std::unique_ptr<LocalHttpServer> m_server;
};

// Matches the path alone, without its query, so "/status/404?X-Amz-Signature=..." still gets the
// 404 answer. Being static, it needs no test object and can be passed to setHandler() as a plain
// function.
CannedResponse TstHttpClient::route(const RecordedRequest &request)
{
    CannedResponse r;
    const QByteArray path = request.target.split('?').value(0);
    if (path == "/ok") {
        r.body = "hello";
    } else if (path == "/status/204") {
        r.status = 204;
        r.reason = "No Content";
    } else if (path == "/status/302") {
        r.status = 302;
        r.reason = "Found";
        // Points to a path that the default branch answers with a success, so a client that
        // followed the redirect would leave a request for /target on the server's list.
        r.headers << qMakePair(QByteArray("Location"), QByteArray("/target"));
        r.body = "moved";
    } else if (path == "/status/404") {
        r.status = 404;
        r.reason = "Not Found";
        r.body = "no such page";
    } else if (path == "/status/500") {
        r.status = 500;
        r.reason = "Internal Server Error";
    } else if (path == "/status/401") {
        r.status = 401;
        r.reason = "Unauthorized";
        // A challenge the test supplies no credentials for; the request has to end in an error and
        // not wait for a login.
        r.headers << qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"x\""));
    } else if (path == "/echo") {
        // One line each for the method, the content type and X-Extra, then the body. An absent
        // header leaves its line empty, which is why the PUT test expects "PUT\nimage/png\n\n"
        // before the content.
        r.body = request.method + '\n' + request.headers.value("content-type") + '\n'
            + request.headers.value("x-extra") + '\n' + request.body;
    } else if (path == "/stall") {
        r.stall = true;
    } else if (path == "/slow") {
        // Two tests depend on this delay: it must be long enough for the /ok answers to overtake
        // it, and shorter than the 600 ms that the deletion test waits.
        r.delayMs = 400;
        r.body = "slow";
    } else {
        r.body = "target";
    }
    return r;
}

void TstHttpClient::initTestCase()
{
    QtLog::init(QStringLiteral("httpclient-test.log"), true);
}

// A new server also starts with an empty request list, so counts such as requests().size() speak
// for the current row alone.
void TstHttpClient::init()
{
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    m_server->setHandler(&TstHttpClient::route);
}

// Joins the files lying directly in the log folder, skipping those that can't be opened. Their
// order isn't fixed, so callers should only ask whether a text occurs in the result.
QString TstHttpClient::logsText() const
{
    QString text;
    QDirIterator it(QtLog::getConf()->getLogsDir(), QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// The rows hold paths and not full addresses, because Qt Test calls this function before init()
// has made the server for the row.
void TstHttpClient::statusDecidesTheSignal_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("received");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("200") << "/ok" << true << 200 << "OK" << QByteArray("hello");
    QTest::newRow("204") << "/status/204" << true << 204 << "No Content" << QByteArray();
    QTest::newRow("302 not followed") << "/status/302" << true << 302 << "Found" << QByteArray("moved");
    // In the error rows the last three columns are placeholders; the test then looks only at the
    // address and at the message not being empty.
    QTest::newRow("404") << "/status/404" << false << 0 << QString() << QByteArray();
    QTest::newRow("500") << "/status/500" << false << 0 << QString() << QByteArray();
    QTest::newRow("401 without credentials") << "/status/401" << false << 0 << QString() << QByteArray();
}

void TstHttpClient::statusDecidesTheSignal()
{
    QFETCH(QString, path);
    QFETCH(bool, received);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QByteArray, body);

    HttpClient client;
    QSignalSpy ok(&client, &HttpClient::httpResponseReceived);
    QSignalSpy failed(&client, &HttpClient::httpResponseError);
    const QUrl url = m_server->url(path);
    client.sendGetRequest(url);
    // Counts both signals together, since each request must end in exactly one of them, whichever
    // it is.
    QTRY_COMPARE_WITH_TIMEOUT(ok.count() + failed.count(), 1, 10000);
    QTest::qWait(100); // no second signal follows
    QCOMPARE(ok.count() + failed.count(), 1);

    if (received) {
        QCOMPARE(ok.at(0).at(0).toUrl(), url);
        QCOMPARE(ok.at(0).at(1).toInt(), status);
        QCOMPARE(ok.at(0).at(2).toString(), reason);
        QCOMPARE(ok.at(0).at(3).toByteArray(), body);
    } else {
        QCOMPARE(failed.at(0).at(0).toUrl(), url);
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
    }
    // Matters for the 302 row: a followed redirect would have asked for /target.
    QCOMPARE(m_server->countTarget("/target"), 0);
}

void TstHttpClient::postSendsUtf8BodyAndHeaders_data()
{
    QTest::addColumn<HeaderMap>("headers");
    QTest::addColumn<QByteArray>("contentType");
    // Both rows send X-Extra, which shows that other headers get through whether or not the map
    // sets the content type.
    QTest::newRow("default content type") << HeaderMap{{"X-Extra", "1"}} << QByteArray("text/plain");
    QTest::newRow("header map replaces it")
        << HeaderMap{{"Content-Type", "application/json"}, {"X-Extra", "1"}}
        << QByteArray("application/json");
}

void TstHttpClient::postSendsUtf8BodyAndHeaders()
{
    QFETCH(HeaderMap, headers);
    QFETCH(QByteArray, contentType);

    HttpClient client;
    QSignalSpy ok(&client, &HttpClient::httpResponseReceived);
    // Ten characters but 13 bytes in UTF-8, as the last two letters take two and three bytes. A
    // body length counted in characters would cut off the end.
    const QString text = QStringLiteral("{\"k\":\"\u00e9\u4e2d\"}");
    client.sendPostRequest(m_server->url("/echo"), headers, text);
    QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 1, 10000);
    QCOMPARE(ok.at(0).at(3).toByteArray(), "POST\n" + contentType + "\n1\n" + text.toUtf8());
}

// Sends 200000 bytes, where byte i is i % 251. A block size such as 4096 is no multiple of 251, so
// a lost, doubled or swapped block shifts the pattern and the comparison fails.
void TstHttpClient::putStreamsTheOpenFile()
{
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/upload.bin");
    QByteArray content;
    for (int i = 0; i < 200000; ++i)
        content.append(char(i % 251));
    {
        // The inner block closes this file, and so writes out its buffer, before the same path is
        // opened for reading.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));

    // Declared after the file, so the client is destroyed first and can't outlive the device it
    // reads from.
    HttpClient client;
    QSignalSpy ok(&client, &HttpClient::httpResponseReceived);
    client.sendPutRequest(m_server->url("/echo"), &file, QStringLiteral("image/png"));
    QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 1, 10000);
    QCOMPARE(ok.at(0).at(3).toByteArray(), "PUT\nimage/png\n\n" + content);
    QVERIFY(file.isOpen()); // the caller disposes of the file
}

// A closed file and a null pointer must each give one error, and nothing may reach the server. The
// wait accepts the errors whether they come during the call or later from the event loop.
void TstHttpClient::putWithoutOpenFileFails()
{
    QFile closed(TestEnvironment::makeTempDir() + QStringLiteral("/never-opened"));
    HttpClient client;
    QSignalSpy failed(&client, &HttpClient::httpResponseError);
    client.sendPutRequest(m_server->url("/echo"), &closed, QStringLiteral("text/plain"));
    client.sendPutRequest(m_server->url("/echo"), nullptr, QStringLiteral("text/plain"));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 10000);
    QCOMPARE(m_server->requests().size(), 0);
}

// A file address yields content but no HTTP status, which is how the test gets a reply that
// finished without one. It must count as an error, not as a success with status 0.
void TstHttpClient::replyWithoutStatusIsAnError()
{
    const QString path = TestEnvironment::makeTempDir() + QStringLiteral("/plain.txt");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("local");
    out.close();

    HttpClient client;
    QSignalSpy ok(&client, &HttpClient::httpResponseReceived);
    QSignalSpy failed(&client, &HttpClient::httpResponseError);
    client.sendGetRequest(QUrl::fromLocalFile(path));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.at(0).at(1).toString(), QStringLiteral("Invalid HTTP status code"));
    QCOMPARE(ok.count(), 0);
}

void TstHttpClient::timeLimitCancelsStalledGetOnce()
{
    // The limit applies to each request: long enough for the answer of /ok
    // to come within it on a busy machine too.
    const int limitMs = 1500;
    HttpClient client;
    client.setTimeouts(limitMs, limitMs);
    QSignalSpy ok(&client, &HttpClient::httpResponseReceived);
    QSignalSpy failed(&client, &HttpClient::httpResponseError);
    QSignalSpy missing(&client, &HttpClient::httpResponseMissing);
    // Started before the request goes out, so the measured time can't be shorter than the client's
    // own wait.
    QElapsedTimer clock;
    clock.start();
    client.sendGetRequest(m_server->url("/stall"));
    client.sendGetRequest(m_server->url("/ok")); // unaffected by the other's limit
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    // Leaves 50 ms for a timer that fires slightly early: at 1500 ms, anything from 1450 ms
    // passes.
    QVERIFY(clock.elapsed() >= limitMs - 50);
    QCOMPARE(failed.at(0).at(0).toUrl(), m_server->url("/stall"));
    // Said to have gone out without an answer, its time run out.
    QCOMPARE(missing.count(), 1);
    QCOMPARE(missing.at(0).at(0).toUrl(), m_server->url("/stall"));
    QCOMPARE(missing.at(0).at(1).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 1, 10000);
    QCOMPARE(ok.at(0).at(0).toUrl(), m_server->url("/ok"));
    // The stalled request is reported once, not again when it is torn down.
    QTest::qWait(400);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(ok.count(), 1);
}

// A connection that nobody takes: the request never went out, and is not
// said to be missing an answer.
void TstHttpClient::refusedConnectionNeverReachedTheServer()
{
    // Listening without a given port lets the system choose a free one; closing again leaves a
    // port number that nobody listens on.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    HttpClient client;
    QSignalSpy failed(&client, &HttpClient::httpResponseError);
    QSignalSpy missing(&client, &HttpClient::httpResponseMissing);
    client.sendGetRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/ok").arg(port)));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(missing.count(), 0);
}

void TstHttpClient::requestsRunSideBySide()
{
    HttpClient client;
    QSignalSpy ok(&client, &HttpClient::httpResponseReceived);
    // The slow request goes first on purpose: a client working through a queue would report slow,
    // ok, ok, and the order checked below would not hold.
    client.sendGetRequest(m_server->url("/slow"));
    client.sendGetRequest(m_server->url("/ok"));
    client.sendGetRequest(m_server->url("/ok"));
    QTRY_COMPARE_WITH_TIMEOUT(ok.count(), 3, 10000);
    // Completion order: the slow answer comes last.
    QCOMPARE(ok.at(0).at(0).toUrl(), m_server->url("/ok"));
    QCOMPARE(ok.at(1).at(0).toUrl(), m_server->url("/ok"));
    QCOMPARE(ok.at(2).at(0).toUrl(), m_server->url("/slow"));
}

void TstHttpClient::deletingClientMidRequestEmitsNothing()
{
    int emitted = 0;
    auto *client = new HttpClient;
    connect(client, &HttpClient::httpResponseReceived, this, [&emitted]() { ++emitted; });
    connect(client, &HttpClient::httpResponseError, this, [&emitted]() { ++emitted; });
    client->sendGetRequest(m_server->url("/slow"));
    client->sendGetRequest(m_server->url("/stall"));
    // Deletes the client only once both requests have reached the server, so that they are truly
    // under way at that moment.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests().size(), 2, 10000);
    delete client;
    QTest::qWait(600); // past the slow answer
    QCOMPARE(emitted, 0);
}

void TstHttpClient::untrustedCertificateFails()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS support in this Qt build");
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is not installed");
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("tls"));
    QProcess openssl;
    // The key is written without a passphrase (-nodes), as QSslKey is given none when it reads the
    // file below.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                   "-keyout", dir + "/key.pem", "-out", dir + "/cert.pem"});
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    QFile certFile(dir + "/cert.pem");
    QFile keyFile(dir + "/key.pem");
    QVERIFY(certFile.open(QIODevice::ReadOnly));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QList<QSslCertificate> certs = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
    QCOMPARE(certs.size(), 1);
    UntrustedTlsServer server(certs.first(), QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));

    HttpClient client;
    QSignalSpy ok(&client, &HttpClient::httpResponseReceived);
    QSignalSpy failed(&client, &HttpClient::httpResponseError);
    client.sendGetRequest(QUrl(QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort())));
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    // Leaves time for a late success signal or late encrypted data before both are checked to be
    // absent.
    QTest::qWait(100);
    QCOMPARE(ok.count(), 0);
    QCOMPARE(server.encryptedRequests, 0);
}

// Masking must touch only the text forms. The error message and the logs lack the secret, while
// the signal's address and the request the server received still carry it in full.
void TstHttpClient::secretsInAddressesStayOutOfLogsAndErrors()
{
    const QString secret = QStringLiteral("S3cr3tSignatur3");
    const QUrl url = m_server->url(QStringLiteral("/status/404?X-Amz-Signature=%1&X-Amz-Expires=60").arg(secret));
    HttpClient client;
    QSignalSpy failed(&client, &HttpClient::httpResponseError);
    client.sendGetRequest(url);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    const QString message = failed.at(0).at(1).toString();
    QVERIFY2(!message.contains(secret), qPrintable(message));
    QCOMPARE(failed.at(0).at(0).toUrl(), url); // the caller still gets its own address
    QVERIFY(m_server->requests().last().target.contains(secret.toUtf8()));

    const QString logs = logsText();
    // Asks for the masked form as well, because an empty log would also be free of the secret.
    QVERIFY(logs.contains(QStringLiteral("X-Amz-Signature=***")));
    QVERIFY(!logs.contains(secret));
}

// Parameter names stay readable and each value becomes ***. User info and fragment are dropped,
// while the port is kept.
void TstHttpClient::logFormHidesQueryValuesAndUserInfo_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QUrl("https://h.example/a/b") << "https://h.example/a/b";
    QTest::newRow("query values") << QUrl("https://h.example/up?sig=abc&exp=1") << "https://h.example/up?sig=***&exp=***";
    QTest::newRow("user info and fragment") << QUrl("https://u:pw@h.example:8443/p#frag") << "https://h.example:8443/p";
}

void TstHttpClient::logFormHidesQueryValuesAndUserInfo()
{
    QFETCH(QUrl, url);
    QFETCH(QString, expected);
    QCOMPARE(UrlRedaction::forLog(url), expected);
    // Masks the path segment after the marker and stops at the question mark, so "0123abcd"
    // becomes *** and the query that follows stays as it was.
    QCOMPARE(UrlRedaction::maskSegmentAfter(QStringLiteral("https://h/api/login_status/0123abcd?x=***"),
                                            QStringLiteral("login_status/")),
             QStringLiteral("https://h/api/login_status/***?x=***"));
}

QUILLORY_TEST_MAIN_CORE(TstHttpClient)
#include "tst_httpclient.moc"
