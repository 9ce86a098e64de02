// A running site's server and the clients that read from it in their own
// ways: readers that keep to a rate and rest between pieces, a client that
// shuts its sending side after its request, one that sends a thousand
// requests at once, connections to the live-reload port that never send a
// handshake, page sockets naming files outside the project, and files the
// server cannot read.

#include "support/DescriptorsTaken.h"
#include "support/HttpTestClient.h"
#include "support/ServedSite.h"
#include "support/LogCapture.h"
#include "support/LoopbackSocket.h"
#include "support/TestEnvironment.h"
#include "publisher/server/HttpService.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "utils/PathUtils.h"
#include "utils/http/LocalPeer.h"
#include "utils/http/QtHttpConnection.h"
#include "utils/http/QtHttpServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Set in the environment before the site is generated and served.
const QByteArray SITESERVERREADERS_TOKEN = "server-readers-token";

// Makes the parent folders and replaces what the file held. A QVERIFY that fails in here returns
// from this helper only, so the calling test goes on, marked as failed.
void siteserverreadersWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(content) == content.size());
}

// Bytes that differ from one position to the next.
QByteArray readersPattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The product repeats every 256 positions and i / 1021 shifts it: positions 0 and 256 both
    // hold 0, while position 1024 holds 1. Pieces that were swapped or sent twice therefore show
    // up. At 12 MiB, the largest size used, the product still fits an int.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 1021) & 0xff);
    return bytes;
}

// Reads until the server closes, an error, or the deadline.
void readToEnd(int fd, QByteArray &into, std::chrono::seconds deadline)
{
    // The steady clock is not moved by changes to the system's time.
    const auto until = std::chrono::steady_clock::now() + deadline;
    char buffer[64 * 1024];
    while (std::chrono::steady_clock::now() < until) {
        pollfd entry{fd, POLLIN, 0};
        // Waits in slices of 200 ms so that the deadline is looked at even when nothing arrives. A
        // failed poll is treated the same way and tried again.
        if (::poll(&entry, 1, 200) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero is the server's close, less than zero an error. Neither is reported: the caller
        // judges by the bytes gathered.
        if (got <= 0)
            return;
        into.append(buffer, static_cast<int>(got));
    }
}

// A client on a thread of its own, so that it reads at its pace whatever the
// server's thread does.
class ClientThread
{
public:
    // The function runs on the new thread and fills m_received. The flag is set last, so whoever
    // sees it set also sees all the bytes.
    explicit ClientThread(std::function<void(QByteArray &)> run)
        : m_thread([this, run]() {
            run(m_received);
            m_finished = true;
        })
    {
    }
    // Blocks until the function returns, so that function needs a limit of its own, and whatever
    // it refers to must be declared before the client to outlive it.
    ~ClientThread() { m_thread.join(); }
    bool finished() const { return m_finished; }
    // The thread writes these bytes without a lock, so reading them earlier would be a data race.
    const QByteArray &received() const { return m_received; } // once finished

private:
    QByteArray m_received;
    std::atomic<bool> m_finished{false};
    // Declared last: members are initialised in this order, and the thread may touch the buffer
    // and the flag as soon as it exists.
    std::thread m_thread;
};

// A reader that keeps to a rate as a download tool does: it takes at once
// whatever its buffers hold, then rests until its average is back at the
// rate, longer than the server's idle time while much of the answer waits in
// the server. After a few such rests it takes the rest as it comes.
void readWithRests(quint16 port, const QByteArray &request, int rests, std::chrono::milliseconds rest,
                   QByteArray &into)
{
    const int fd = connectToLoopback(port);
    if (fd < 0 || !sendAll(fd, request))
        return;
    char buffer[64 * 1024];
    // Each round waits for data, drains what is there, then sleeps without reading, which lets the
    // buffers fill up and the server's sending stall.
    for (int i = 0; i < rests; ++i) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0)
            break;
        // Without MSG_DONTWAIT the loop would block on an empty buffer and take the file as it
        // comes, instead of resting.
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
            into.append(buffer, static_cast<int>(got));
        std::this_thread::sleep_for(rest);
    }
    // The request leaves the connection open, so the end of the answer is known from its length
    // and not from a close. The deadline covers an answer that stops short.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Total size of head and body, or -1 until the head has been read.
    qint64 expected = -1;
    while (std::chrono::steady_clock::now() < until && (expected < 0 || into.size() < expected)) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 200) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            break;
        into.append(buffer, static_cast<int>(got));
        const int headEnd = into.indexOf("\r\n\r\n");
        if (expected < 0 && headEnd >= 0) {
            static const QRegularExpression length(QStringLiteral("\r\ncontent-length: *(\\d+)"),
                                                   QRegularExpression::CaseInsensitiveOption);
            // With the blank line at 150 and a length of 8388608 this gives 150 + 4 + 8388608 =
            // 8388762 bytes. Two bytes past headEnd are searched so that the last header line
            // keeps its line end.
            expected = headEnd + 4 + length.match(QString::fromLatin1(into.left(headEnd + 2))).captured(1).toLongLong();
        }
    }
    ::close(fd);
}

// Lowers the calling thread's right to read any file whatever its
// permissions (which a test run as root has), and gives it back when it goes.
class WithoutReadOverride
{
public:
    // The raw system calls act on the calling thread alone, so the object must be made and
    // destroyed on the thread that is to lose the right. If either call fails nothing has changed,
    // and the destructor leaves things as they are.
    WithoutReadOverride()
    {
        // This version of the interface passes its sets in two 32-bit halves, hence the arrays of
        // two. The pid left at zero means the calling thread.
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        // Both capabilities have numbers below 32, so they sit in the first half. Only the
        // effective set is lowered: the permitted set still holds them, which is what allows the
        // destructor to raise them again.
        lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutReadOverride()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    // A copy would put the saved rights back a second time, perhaps while the other object still
    // relies on them being lowered.
    WithoutReadOverride(const WithoutReadOverride &) = delete;
    WithoutReadOverride &operator=(const WithoutReadOverride &) = delete;

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};
} // namespace

// One site serves all the tests, in this process. A test that changes the server's limits or times
// puts them back through a scope guard, since the next one finds the same server.
class TstSiteServerReaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void slowReadersGetTheWholeFile_data();
    void slowReadersGetTheWholeFile();
    void halfClosedClientGetsEveryAnswer_data();
    void halfClosedClientGetsEveryAnswer();
    void pipelinedRequestsHoldOneAnswerAtATime();
    void connectionsWithoutHandshakeAreClosedInTime();
    void handshakeFloodLeavesThePageReloading();
    void pageSocketsNameOnlyProjectFiles_data();
    void pageSocketsNameOnlyProjectFiles();
    void unreadableFileIsNoSuccess_data();
    void unreadableFileIsNoSuccess();
    void missingFileNamesTheRequestPath();

private:
    QByteArray request(const QByteArray &target, const QByteArray &extra = QByteArray()) const;
    // Valid only after initTestCase() has made the runner.
    QtHttpServer *server() const { return m_runner->httpService()->server(); }
    bool waitAllClosed() const;

    QString m_project;
    QString m_output;
    // A folder beside the project, reachable from it through a link.
    QString m_outside;
    std::unique_ptr<ProjectSiteGenerator> m_generator;
    ProjectSiteRunner *m_runner = nullptr;
    quint16 m_httpPort = 0;
    quint16 m_wsPort = 0;
};

void TstSiteServerReaders::initTestCase()
{
    qputenv("QUILLORY_RUN_TOKEN", SITESERVERREADERS_TOKEN);
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_output = TestEnvironment::makeTempDir(QStringLiteral("output"));
    m_outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    siteserverreadersWriteFile(m_project + "/a.md", "# Alpha\n\nFirst document.\n");
    siteserverreadersWriteFile(m_outside + "/secret.md", "# Secret\n\nNot of the project.\n");
    // Gives the project a path that looks like its own but ends outside; one of the page socket
    // rows names a file through it.
    QVERIFY(QFile::link(m_outside, m_project + "/outside-link"));
    m_generator = std::make_unique<ProjectSiteGenerator>(m_project, m_output, QString());
    m_generator->setGeneratorMode(SITE_GENERATOR_RUN);
    QVERIFY(m_generator->generate());
    m_runner = serveGeneratedSite(m_generator.get(), 47000, 50);
    QVERIFY(m_runner);
    m_httpPort = m_runner->httpService()->port();
    m_wsPort = m_runner->webSocketServer()->serverPort();
}

void TstSiteServerReaders::cleanupTestCase()
{
    // The runner was given a plain pointer to the generator, so it has to go first.
    delete m_runner;
    m_generator.reset();
}

// Extra header lines must each bring their own line end, as the blank line is added right after
// them.
QByteArray TstSiteServerReaders::request(const QByteArray &target, const QByteArray &extra) const
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_httpPort) + "\r\n" + extra + "\r\n";
}

// Runs the event loop while it waits, so the server can handle the clients' closing. Gives false
// after ten seconds.
bool TstSiteServerReaders::waitAllClosed() const
{
    const QtHttpServer *http = server();
    return QTest::qWaitFor([http]() { return http->openConnections() == 0; }, 10000);
}

void TstSiteServerReaders::slowReadersGetTheWholeFile_data()
{
    // "curl", or "resting": a reader that takes what its buffers hold, then
    // rests twice the idle time, twice.
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("lookUpRefused"); // the peer's kernel may not be asked, as in a sandbox
    // The idle time is one second: each file takes its reader about four.
    QTest::newRow("curl 1k") << QStringLiteral("curl") << 1024 << 4 * 1024 << false;
    // 40 KiB at 10 KiB a second makes four seconds, four times the idle time.
    QTest::newRow("curl 10k") << QStringLiteral("curl") << 10 * 1024 << 40 * 1024 << false;
    QTest::newRow("curl 50k") << QStringLiteral("curl") << 50 * 1024 << 200 * 1024 << false;
    QTest::newRow("curl 50k, kernel look-up refused") << QStringLiteral("curl") << 50 * 1024 << 200 * 1024 << true;
    // Far more than the system's buffers hold waits while it rests.
    QTest::newRow("resting reader") << QStringLiteral("resting") << 0 << 8 * 1024 * 1024 << false;
    QTest::newRow("resting reader, kernel look-up refused") << QStringLiteral("resting") << 0 << 8 * 1024 * 1024
                                                           << true;
}

void TstSiteServerReaders::slowReadersGetTheWholeFile()
{
    QFETCH(QString, reader);
    QFETCH(int, bytesPerSecond);
    QFETCH(int, size);
    QFETCH(bool, lookUpRefused);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (reader == QLatin1String("curl") && curl.isEmpty())
        QSKIP("curl is not installed");
    const QByteArray content = readersPattern(size);
    // Each row gets a file of its own. Blanks and commas of the row's name become dashes, so the
    // name can stand in the address unencoded.
    const QString name = QStringLiteral("slow-%1.bin").arg(QTest::currentDataTag()).replace(QRegularExpression("[ ,]"), "-");
    siteserverreadersWriteFile(m_output + QLatin1Char('/') + name, content);

    const QtHttpLimits defaults = server()->limits();
    QtHttpLimits shortIdle = defaults;
    // One second, so that a transfer outlasts the idle time several times without a long test.
    shortIdle.idleTimeoutMs = 1000;
    server()->setLimits(shortIdle);
    LocalPeer::refuseLookUps(lookUpRefused);
    // Runs however the test is left, a failed check included, so the short idle time and the
    // refused look-ups do not reach the tests after it.
    const auto restore = qScopeGuard([this, defaults]() {
        LocalPeer::refuseLookUps(false);
        server()->setLimits(defaults);
    });

    QByteArray body;
    if (reader == QLatin1String("curl")) {
        const QString file = TestEnvironment::makeTempDir(QStringLiteral("download")) + QStringLiteral("/got");
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The body goes to a file and the status to standard output, which is why the output must
        // be exactly "200" below.
        process.start(curl, {QStringLiteral("-sS"), QStringLiteral("--limit-rate"), QString::number(bytesPerSecond),
                             QStringLiteral("-o"), file, QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                             QStringLiteral("http://127.0.0.1:%1/%2").arg(m_httpPort).arg(name)});
        QVERIFY(process.waitForStarted(10000));
        // Polls with the event loop running, since the server has to go on sending while curl
        // reads. A blocking wait for the process would hold both up.
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 90000);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray("200"));
        QFile got(file);
        QVERIFY(got.open(QIODevice::ReadOnly));
        body = got.readAll();
    } else {
        const QByteArray get = request("/" + name.toUtf8());
        const quint16 port = m_httpPort;
        // Two seconds against an idle time of one: each rest alone is long enough to be taken for
        // an idle connection.
        const std::chrono::milliseconds rest(2 * shortIdle.idleTimeoutMs);
        // Port, request and rest are captured by value, so the thread shares nothing with this
        // function but its own buffer.
        ClientThread client([port, get, rest](QByteArray &into) { readWithRests(port, get, 2, rest, into); });
        QTRY_VERIFY_WITH_TIMEOUT(client.finished(), 90000);
        const QList<RawResponse> answers = HttpTestClient::parseStream(client.received(), false);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].status, 200);
        body = answers[0].body;
    }
    // Sizes are compared first, which gives readable numbers when an answer was cut short.
    QCOMPARE(body.size(), content.size());
    QVERIFY(body == content);
    QVERIFY(waitAllClosed());
}

void TstSiteServerReaders::halfClosedClientGetsEveryAnswer_data()
{
    QTest::addColumn<int>("requests");
    QTest::newRow("one request") << 1;
    QTest::newRow("three requests at once") << 3;
}

void TstSiteServerReaders::halfClosedClientGetsEveryAnswer()
{
    // Far more than the system's buffers hold while the client has sent
    // its end.
    QFETCH(int, requests);
    // With three requests 36 MiB are due, nearly all of it after the client has sent its end. A
    // server that took this end for a client gone would lose the answers.
    const QByteArray content = readersPattern(12 * 1024 * 1024);
    siteserverreadersWriteFile(m_output + "/half.bin", content);
    QByteArray asked;
    for (int i = 0; i < requests; ++i)
        asked += request("/half.bin");
    const quint16 port = m_httpPort;
    ClientThread client([port, asked](QByteArray &into) {
        const int fd = connectToLoopback(port);
        if (fd < 0 || !sendAll(fd, asked))
            return;
        ::shutdown(fd, SHUT_WR);
        // Reads until the server closes, so the close after the last answer is what ends this
        // thread before its deadline.
        readToEnd(fd, into, std::chrono::seconds(90));
        ::close(fd);
    });
    // Longer than the 90 seconds the thread allows itself, so it runs out of time before this wait
    // does.
    QTRY_VERIFY_WITH_TIMEOUT(client.finished(), 100000);
    const QList<RawResponse> answers = HttpTestClient::parseStream(client.received(), true);
    QCOMPARE(answers.size(), requests);
    // The answers are all alike in content, so each must be whole; their number shows that none
    // was dropped.
    for (const RawResponse &answer : answers) {
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body.size(), content.size());
        QVERIFY(answer.body == content);
    }
    // Nothing more can come from that client: the server has closed.
    QVERIFY(waitAllClosed());
}

void TstSiteServerReaders::pipelinedRequestsHoldOneAnswerAtATime()
{
    // At 48 KiB each the answers come to about 51 MiB, which would show plainly if they were
    // prepared ahead.
    constexpr int kRequests = 1100;
    const QByteArray content = readersPattern(48 * 1024);
    siteserverreadersWriteFile(m_output + "/piped.bin", content);
    QVERIFY(waitAllClosed());
    QByteArray asked;
    for (int i = 0; i < kRequests - 1; ++i)
        asked += request("/piped.bin");
    // Only the last request asks for a close. It ends the client's reading; on an earlier one it
    // would cut off the requests after it.
    asked += request("/piped.bin", "Connection: close\r\n");

    // Taken once earlier connections have closed, so that they are not part of the figure.
    const int descriptorsBefore = DescriptorsTaken::openCount();
    // Both flags are declared before the client, so they still exist when its destructor waits for
    // the thread.
    std::atomic<bool> sent{false};
    std::atomic<bool> read{false};
    const quint16 port = m_httpPort;
    ClientThread client([port, asked, &sent, &read](QByteArray &into) {
        const int fd = connectToLoopback(port);
        if (fd >= 0 && sendAll(fd, asked)) {
            // All requests have been handed to the system, though the server need not have read
            // them.
            sent = true;
            // Takes nothing until told: the answers fill the buffers.
            for (int i = 0; i < 600 && !read; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            readToEnd(fd, into, std::chrono::seconds(120));
        }
        // Set on failure too: the test then stops waiting at once and fails on the number of
        // answers instead.
        sent = true;
        ::close(fd);
    });

    // What the connection holds, looked at while it works through the requests.
    int mostAnswers = 0;
    qint64 mostHeld = 0;
    int mostDescriptors = 0;
    QTimer sampler;
    // Keeps the highest value seen on any connection, looked at every 5 ms while the event loop
    // runs. A peak between two looks goes unseen.
    QObject::connect(&sampler, &QTimer::timeout, [&]() {
        for (const QtHttpConnection *connection : server()->findChildren<QtHttpConnection *>()) {
            mostAnswers = qMax(mostAnswers, connection->pendingResponses());
            mostHeld = qMax(mostHeld, connection->heldRequestBytes());
        }
        mostDescriptors = qMax(mostDescriptors, DescriptorsTaken::openCount());
    });
    sampler.start(5);
    QTRY_VERIFY_WITH_TIMEOUT(sent, 30000);
    // The client takes nothing: answers wait in the socket's own buffer.
    QTRY_VERIFY_WITH_TIMEOUT(([this]() {
                                 for (const QtHttpConnection *connection : server()->findChildren<QtHttpConnection *>()) {
                                     // Bytes waiting here mean that the system's buffers take no
                                     // more, so the connection is truly stalled when the page is
                                     // asked for.
                                     if (connection->socket()->bytesToWrite() > 0)
                                         return true;
                                 }
                                 return false;
                             }()),
                             30000);

    // Pages are answered meanwhile.
    {
        // A connection of its own: the stalled one must not hold up other clients.
        HttpTestClient page(m_httpPort);
        page.send(request("/a.html"));
        const RawResponse answer = page.responses(1, 30000).value(0);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.contains("Alpha"));
    }
    // Lets the client read; until now it has only been filling buffers.
    read = true;
    QTRY_VERIFY_WITH_TIMEOUT(client.finished(), 150000);
    sampler.stop();

    const QList<RawResponse> answers = HttpTestClient::parseStream(client.received(), true);
    QCOMPARE(answers.size(), kRequests);
    for (const RawResponse &answer : answers) {
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body == content);
    }
    // One answer at a time, one file open for it, and no more of the
    // requests read than one piece.
    qInfo("most answers held %d, request bytes held %lld, descriptors %d (before %d)", mostAnswers, mostHeld,
          mostDescriptors, descriptorsBefore);
    // Checked after the whole run, so the limit holds for the stalled time and for the quick
    // reading that follows.
    QVERIFY2(mostAnswers <= 1, qPrintable(QString::number(mostAnswers)));
    QVERIFY2(mostHeld <= QtHttpConnection::READ_PIECE_BYTES, qPrintable(QString::number(mostHeld)));
    // Client and server share this process, so both ends of both connections count, four
    // descriptors in all, besides the files open for the answers.
    QVERIFY2(mostDescriptors <= descriptorsBefore + 8, qPrintable(QString::number(mostDescriptors)));
    QVERIFY(waitAllClosed());
}

void TstSiteServerReaders::connectionsWithoutHandshakeAreClosedInTime()
{
    QWebSocketServer *updates = m_runner->webSocketServer();
    const int defaultTime = updates->handshakeTimeoutMS();
    // Half a second, so that the server gives up on the connections well within the ten seconds
    // allowed below.
    updates->setHandshakeTimeout(500);
    const auto restore = qScopeGuard([updates, defaultTime]() { updates->setHandshakeTimeout(defaultTime); });
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 5; ++i) {
        silent.push_back(std::make_unique<QTcpSocket>());
        silent.back()->connectToHost(QHostAddress::LocalHost, m_wsPort);
    }
    // Shows that all five were accepted and are counted. This matters for the next check, as a
    // socket that failed to connect would be in the unconnected state too.
    QTRY_COMPARE(m_runner->openHandshakes(), 5);
    // Each is closed by the server once its handshake time is out.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(silent.begin(), silent.end(),
                                         [](const std::unique_ptr<QTcpSocket> &socket) {
                                             return socket->state() == QAbstractSocket::UnconnectedState;
                                         }),
                             10000);
    // The count must go down again, or closed connections would go on using up the places for
    // handshakes.
    QCOMPARE(m_runner->openHandshakes(), 0);
}

void TstSiteServerReaders::handshakeFloodLeavesThePageReloading()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed: the page script cannot be run");
    // Page sockets of earlier tests must be gone before this one starts.
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
    LogCapture log;

    // 300 connections a second that never send a handshake, each given up
    // by its client after a second; at most ten seconds of them.
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    const quint16 wsPort = m_wsPort;
    ClientThread flood([wsPort, &stop, &opened](QByteArray &) {
        // The oldest connection stands in front, so looking there is enough to find those whose
        // second is over.
        std::deque<std::pair<int, std::chrono::steady_clock::time_point>> open;
        const auto start = std::chrono::steady_clock::now();
        while (!stop && opened < 3000) {
            const auto now = std::chrono::steady_clock::now();
            while (!open.empty() && now - open.front().second > std::chrono::seconds(1)) {
                ::close(open.front().first);
                open.pop_front();
            }
            const int fd = connectToLoopback(wsPort);
            if (fd >= 0)
                open.emplace_back(fd, now);
            // Counts attempts, failed ones included, so the loop reaches its end even when
            // connections are refused.
            ++opened;
            // Each attempt has its fixed time from the start: number 300 falls at 1000000
            // microseconds. A late one is followed at once by the next, so the rate holds. The
            // long long is needed, as 3000 times a million does not fit an int.
            std::this_thread::sleep_until(start + std::chrono::microseconds(opened * 1000000LL / 300));
        }
        for (const auto &entry : open)
            ::close(entry.first);
    });
    // Declared after the flood, so it is destroyed first: the flag is set before the flood's
    // destructor waits for the thread, even when a check fails.
    const auto stopFlood = qScopeGuard([&stop]() { stop = true; });
    // After 300 attempts a second has passed, and the crowd has reached its full size of about 300
    // open at a time.
    QTRY_VERIFY_WITH_TIMEOUT(opened >= 300, 10000);

    // The owner's page, opened amid them, listens and reloads on a change.
    static const QRegularExpression stamp(QStringLiteral("project_last_modified: \"(\\d+)\""));
    HttpTestClient pageClient(m_httpPort);
    pageClient.send(request("/a.html"));
    // The version is read out of the served page, so the script starts with the same one a browser
    // would have.
    const QString version = stamp.match(QString::fromUtf8(pageClient.responses(1, 30000).value(0).body)).captured(1);
    QVERIFY(!version.isEmpty());
    QProcess page;
    page.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    page.start(node, {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/publisher/data/live-reload-page.js"),
                      PathUtils::resourcesDir().filePath(QStringLiteral("__site__/plugins/live-reload.js")),
                      QString::number(m_httpPort), QStringLiteral("a.md"), version});
    QVERIFY(page.waitForStarted(10000));
    const auto endPage = qScopeGuard([&page]() {
        page.kill();
        page.waitForFinished(5000);
    });
    QByteArray said;
    // Gathers the output, since a word may arrive in pieces and each poll reads only what is new.
    const auto hear = [&page, &said](const QByteArray &line) {
        said += page.readAllStandardOutput();
        return said.contains(line);
    };
    QTRY_VERIFY_WITH_TIMEOUT(hear("listening"), 20000);
    // The flood lasts at most ten seconds and the wait above twenty, so without this check a page
    // that was let in only afterwards would pass.
    QVERIFY2(!flood.finished(), "the page listened only once the connections had stopped");
    siteserverreadersWriteFile(m_project + "/a.md", "# Alpha\n\nChanged amid the crowd.\n");
    QTRY_VERIFY_WITH_TIMEOUT(hear("reloaded"), 20000);
    QVERIFY2(!flood.finished(), "the page reloaded only once the connections had stopped");
    // Ends the flood early instead of letting it reach its 3000 attempts.
    stop = true;
    QTRY_VERIFY_WITH_TIMEOUT(flood.finished(), 20000);

    // Places for handshakes are limited, so the crowd cannot make the number grow with it.
    QVERIFY(m_runner->openHandshakes() <= ProjectSiteRunner::MAX_HANDSHAKES);
    // Said once for the whole crowd, not once per connection.
    const QStringList warnings = log.texts(QtWarningMsg).filter(QStringLiteral("in their handshake"));
    QVERIFY2(warnings.size() == 1, qPrintable(QStringLiteral("%1 warnings among %2 connections")
                                                  .arg(warnings.size())
                                                  .arg(opened.load())));
}

void TstSiteServerReaders::pageSocketsNameOnlyProjectFiles_data()
{
    QTest::addColumn<QString>("sourceFile"); // %p: the project folder
    QTest::addColumn<bool>("listens");
    QTest::newRow("a document") << QStringLiteral("a.md") << true;
    QTest::newRow("a document by its absolute path") << QStringLiteral("%p/a.md") << true;
    // A null name leaves the query out altogether; such a page is still greeted.
    QTest::newRow("no file") << QString() << true;
    QTest::newRow("an absolute path elsewhere") << QStringLiteral("/etc/passwd") << false;
    QTest::newRow("climbing out") << QStringLiteral("../../secret/notes.md") << false;
    // The first ".." only undoes the folder; it is the second that leaves the project, so looking
    // at the start of the path is not enough.
    QTest::newRow("climbing out past a folder") << QStringLiteral("notes/../../secret.md") << false;
    // The path as written stays inside the project; only following the link shows where it ends.
    QTest::newRow("through a link out of the project") << QStringLiteral("outside-link/secret.md") << false;
    // Lies in the project folder and is refused all the same.
    QTest::newRow("the project database") << QStringLiteral(".qyconfig") << false;
}

void TstSiteServerReaders::pageSocketsNameOnlyProjectFiles()
{
    QFETCH(QString, sourceFile);
    QFETCH(bool, listens);
    sourceFile.replace(QStringLiteral("%p"), m_project);
    // The rows count sockets exactly, so the one before has to be gone.
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
    QUrl address(QStringLiteral("ws://127.0.0.1:%1/updates").arg(m_wsPort));
    if (!sourceFile.isNull())
        address.setQuery(QStringLiteral("sourceFile=") + QString::fromLatin1(QUrl::toPercentEncoding(sourceFile)));
    // The constructor's argument is the origin sent along, here the site's own pages.
    QWebSocket socket(QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort));
    QStringList messages;
    connect(&socket, &QWebSocket::textMessageReceived, &socket, [&messages](const QString &text) { messages << text; });
    socket.open(address);
    if (listens) {
        // Greeted with the version, and kept.
        QTRY_COMPARE(messages.size(), 1);
        QCOMPARE(m_runner->openPageSockets(), 1);
        // Closed and waited for, so the count goes down when a page leaves.
        socket.close();
        QTRY_COMPARE(m_runner->openPageSockets(), 0);
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 10000);
    // The refusal comes as a WebSocket close code, so the handshake itself has gone through; a
    // failed connection would not pass for a refusal.
    QCOMPARE(socket.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
    // Not even the greeting with the version may reach a refused page.
    QVERIFY(messages.isEmpty());
    QCOMPARE(m_runner->openPageSockets(), 0);
}

void TstSiteServerReaders::unreadableFileIsNoSuccess_data()
{
    QTest::addColumn<bool>("outOfDescriptors");
    QTest::newRow("no right to read it") << false;
    QTest::newRow("out of descriptors") << true;
}

void TstSiteServerReaders::unreadableFileIsNoSuccess()
{
    QFETCH(bool, outOfDescriptors);
    const QString path = m_output + QStringLiteral("/locked.txt");
    siteserverreadersWriteFile(path, "the server may not read this");
    QVERIFY(waitAllClosed());
    HttpTestClient client(m_httpPort);
    // The connection must be accepted before the descriptors are taken, because both of its ends
    // need one in this process. What fails later is then the opening of the file alone.
    QTRY_COMPARE(server()->openConnections(), 1);
    RawResponse answer;
    {
        // Both holders end with this block, so the descriptors or rights are back before the file
        // is asked for again.
        std::unique_ptr<DescriptorsTaken> taken;
        std::unique_ptr<WithoutReadOverride> noOverride;
        if (outOfDescriptors) {
            taken = std::make_unique<DescriptorsTaken>();
        } else {
            // No permission at all; a test run as root could read the file even so, hence the
            // lowered rights that follow.
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
            noOverride = std::make_unique<WithoutReadOverride>();
            // Tries it out on this thread: where the file still opens, the row would prove
            // nothing.
            QFile probe(path);
            if (probe.open(QIODevice::ReadOnly))
                QSKIP("files can be read here whatever their permissions");
        }
        client.send(request("/locked.txt"));
        answer = client.responses(1, 30000).value(0);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Want of descriptors passes, so it is answered as unavailable for now; a file without
    // permission is an error of the server.
    QCOMPARE(answer.status, outOfDescriptors ? 503 : 500);
    QVERIFY(!answer.body.isEmpty());
    // The answer must not give away where the output folder lies on the disk.
    QVERIFY(!answer.body.contains(m_output.toUtf8()));
    // The header has to be there with the 503 and must be absent with the 500: the two sides are
    // equal only then.
    QCOMPARE(answer.headers.value("retry-after").isEmpty(), !outOfDescriptors);
    // Readable again, the same file is served.
    client.send(request("/locked.txt"));
    // The same connection is used again, so the list holds the failed answer first and this one
    // second.
    const RawResponse again = client.responses(2, 30000).value(1);
    QCOMPARE(again.status, 200);
    QCOMPARE(again.body, QByteArray("the server may not read this"));
}

void TstSiteServerReaders::missingFileNamesTheRequestPath()
{
    HttpTestClient client(m_httpPort);
    client.send(request("/deep/missing%20one.css"));
    const RawResponse answer = client.responses(1, 30000).value(0);
    QCOMPARE(answer.status, 404);
    // The path comes back decoded, with a blank for %20, and as it was asked for rather than as a
    // place on the disk.
    QCOMPARE(answer.body, QByteArray("File not found: /deep/missing one.css"));
    QVERIFY(!answer.body.contains(m_output.toUtf8()));
}

QUILLORY_TEST_MAIN_CORE(TstSiteServerReaders)
#include "tst_siteserverreaders.moc"
