// A running site's server and peers that ask much and take little: a
// connection that pipelines page requests or designer reads and reads none of
// the answers, a designer read whose database cannot be opened, and page
// sockets that send a message too large, ping without reading the pongs, or
// name a file outside the project while every place is taken.

#include "support/DescriptorsTaken.h"
#include "support/HeapInUse.h"
#include "support/HttpTestClient.h"
#include "support/LoopbackSocket.h"
#include "support/ServedSite.h"
#include "support/TestEnvironment.h"
#include "publisher/designer/UserSiteSettings.h"
#include "publisher/server/HttpService.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "utils/http/QtHttpConnection.h"
#include "utils/http/QtHttpServer.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <cerrno>
#include <poll.h>

namespace {
const QByteArray BACKLOG_TOKEN = "server-backlog-token";

void backlogWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(content) == content.size());
}

// A client on a thread of its own that sends all it has to send without
// reading a byte until it is told to, then reads until the server closes.
// Sending and reading never wait on each other: a server that stops reading
// while its answers are unread does not stop the client.
class PipeliningClient
{
public:
    PipeliningClient(quint16 port, QByteArray requests)
        : m_thread([this, port, requests]() { run(port, requests); })
    {
    }
    ~PipeliningClient()
    {
        m_read = true;
        m_thread.join();
    }
    void startReading() { m_read = true; }
    // The requests it has sent so far.
    qint64 sent() const { return m_sent; }
    bool finished() const { return m_finished; }
    const QByteArray &received() const { return m_received; } // once finished

private:
    void run(quint16 port, const QByteArray &requests)
    {
        const int fd = connectToLoopback(port);
        if (fd < 0) {
            m_finished = true;
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        char buffer[64 * 1024];
        qint64 sent = 0;
        while (std::chrono::steady_clock::now() < until) {
            const bool reading = m_read;
            pollfd entry{fd, short((sent < requests.size() ? POLLOUT : 0) | (reading ? POLLIN : 0)), 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            if (entry.revents & POLLOUT) {
                const ssize_t n = ::send(fd, requests.constData() + sent, static_cast<size_t>(requests.size() - sent),
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    m_sent = sent += n;
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                    break;
            }
            if (reading && (entry.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                    break;
                if (got > 0)
                    m_received.append(buffer, static_cast<int>(got));
            }
        }
        ::close(fd);
        m_finished = true;
    }

    QByteArray m_received;
    std::atomic<bool> m_read{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

// One masked client frame of the WebSocket protocol.
QByteArray maskedFrame(quint8 opcode, const QByteArray &payload, bool final = true)
{
    QByteArray frame;
    frame.append(char((final ? 0x80 : 0) | opcode));
    const quint64 length = quint64(payload.size());
    if (length < 126) {
        frame.append(char(0x80 | length));
    } else if (length < 65536) {
        frame.append(char(0x80 | 126));
        frame.append(char(length >> 8)).append(char(length & 0xff));
    } else {
        frame.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            frame.append(char((length >> shift) & 0xff));
    }
    const char mask[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(mask, 4);
    for (int i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

// A frame of the server's that has come whole: its opcode, and where its
// payload starts and how many bytes it has.
struct Frame
{
    quint8 opcode = 0;
    int payload = 0;
    int length = 0;
};

// The server's frames that have come whole, in order, up to the first close
// frame (itself included).
QList<Frame> wholeFrames(const QByteArray &frames)
{
    QList<Frame> whole;
    for (int at = 0; at + 2 <= frames.size();) {
        const quint8 opcode = quint8(frames[at]) & 0x0f;
        quint64 length = quint8(frames[at + 1]) & 0x7f;
        int header = 2;
        if (length == 126 || length == 127) {
            const int bytes = length == 126 ? 2 : 8;
            if (at + 2 + bytes > frames.size())
                break;
            length = 0;
            for (int i = 0; i < bytes; ++i)
                length = (length << 8) | quint8(frames[at + 2 + i]);
            header += bytes;
        }
        if (quint64(at + header) + length > quint64(frames.size()))
            break;
        whole.append({opcode, at + header, int(length)});
        if (opcode == 0x8)
            break;
        at += header + int(length);
    }
    return whole;
}

// The code of the first close frame among the server's frames, -1 while
// none has come whole.
int closeCodeIn(const QByteArray &frames)
{
    for (const Frame &frame : wholeFrames(frames)) {
        if (frame.opcode == 0x8)
            return frame.length >= 2 ? (quint8(frames[frame.payload]) << 8) | quint8(frames[frame.payload + 1]) : 1005;
    }
    return -1;
}

// The number of whole frames of the given opcode among the server's frames,
// up to the first close frame.
int framesIn(const QByteArray &frames, quint8 wanted)
{
    int count = 0;
    for (const Frame &frame : wholeFrames(frames))
        count += frame.opcode == wanted ? 1 : 0;
    return count;
}

// Empty when the stream of answers holds count of them, each a 200 with
// this body; else what the first that is not holds instead.
QString firstWrongAnswer(const QByteArray &stream, int count, const QByteArray &body)
{
    const QList<RawResponse> answers = HttpTestClient::parseStream(stream, true);
    if (answers.size() != count)
        return QStringLiteral("%1 answers, %2 asked for").arg(answers.size()).arg(count);
    for (int i = 0; i < answers.size(); ++i) {
        if (answers.at(i).status != 200)
            return QStringLiteral("answer %1 has the status %2").arg(i).arg(answers.at(i).status);
        if (answers.at(i).body != body)
            return QStringLiteral("answer %1 has a body of %2 bytes unlike the %3 expected")
                .arg(i)
                .arg(answers.at(i).body.size())
                .arg(body.size());
    }
    return QString();
}

// Sends every byte while the server, which runs in this thread, handles its
// events whenever the way is full: the server's own pace decides, not how
// much the system holds on the way. False when the connection fails first.
bool sendServing(int fd, const QByteArray &bytes)
{
    qint64 sent = 0;
    bool failed = false;
    const auto more = [&]() {
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && errno != EINTR) {
                failed = errno != EAGAIN && errno != EWOULDBLOCK;
                return failed;
            }
        }
        return true;
    };
    return QTest::qWaitFor(more, 60000) && !failed;
}

// Appends what the socket holds without waiting; true when it held something.
bool readSome(int fd, QByteArray &into)
{
    char buffer[16 * 1024];
    bool got = false;
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0; got = true)
        into.append(buffer, static_cast<int>(n));
    return got;
}
} // namespace

class TstSiteServerBacklog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unreadPipelinedPagesAreHeldOneAtATime();
    void unreadPipelinedDesignerReadsKeepPagesAnswered();
    void readWithoutItsDatabaseIsNoSuccess_data();
    void readWithoutItsDatabaseIsNoSuccess();
    void pageSocketMessagesAreBounded_data();
    void pageSocketMessagesAreBounded();
    void unreadPongsAreBounded();
    void refusedPageSocketDisplacesNobody();

private:
    QByteArray request(const QByteArray &target, const QByteArray &extra = QByteArray()) const;
    QByteArray designerRead(const QByteArray &call, const QByteArray &extra = QByteArray()) const;
    // The handshake of a page socket of this server's own pages, for a.md.
    QByteArray pageHandshake() const;
    QtHttpServer *server() const { return m_runner->httpService()->server(); }
    bool waitAllClosed() const;
    // The most bytes any connection's socket holds for its peer.
    qint64 mostQueued() const;
    std::unique_ptr<QWebSocket> openPage(const QString &sourceFile, QStringList *messages) const;

    QString m_project;
    QString m_output;
    std::unique_ptr<ProjectSiteGenerator> m_generator;
    ProjectSiteRunner *m_runner = nullptr;
    quint16 m_httpPort = 0;
    quint16 m_wsPort = 0;
};

void TstSiteServerBacklog::initTestCase()
{
    qputenv("QUILLORY_RUN_TOKEN", BACKLOG_TOKEN);
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_output = TestEnvironment::makeTempDir(QStringLiteral("output"));
    backlogWriteFile(m_project + "/a.md", "# Alpha\n\nFirst document.\n");
    m_generator = std::make_unique<ProjectSiteGenerator>(m_project, m_output, QString());
    m_generator->setGeneratorMode(SITE_GENERATOR_RUN);
    QVERIFY(m_generator->generate());
    m_runner = serveGeneratedSite(m_generator.get(), 48000, 50);
    QVERIFY(m_runner);
    m_httpPort = m_runner->httpService()->port();
    m_wsPort = m_runner->webSocketServer()->serverPort();
    backlogWriteFile(m_output + "/small.txt", "a small page");
}

void TstSiteServerBacklog::cleanupTestCase()
{
    delete m_runner;
    m_generator.reset();
}

QByteArray TstSiteServerBacklog::request(const QByteArray &target, const QByteArray &extra) const
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_httpPort) + "\r\n" + extra + "\r\n";
}

QByteArray TstSiteServerBacklog::pageHandshake() const
{
    return "GET /updates?sourceFile=a.md HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_wsPort)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        + "Sec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1:" + QByteArray::number(m_httpPort) + "\r\n\r\n";
}

QByteArray TstSiteServerBacklog::designerRead(const QByteArray &call, const QByteArray &extra) const
{
    return request("/__api__/" + call, "Origin: http://127.0.0.1:" + QByteArray::number(m_httpPort) + "\r\n" + extra);
}

bool TstSiteServerBacklog::waitAllClosed() const
{
    const QtHttpServer *http = server();
    return QTest::qWaitFor([http]() { return http->openConnections() == 0; }, 20000);
}

qint64 TstSiteServerBacklog::mostQueued() const
{
    qint64 most = 0;
    for (const QtHttpConnection *connection : server()->findChildren<QtHttpConnection *>())
        most = qMax(most, connection->socket()->bytesToWrite());
    return most;
}

std::unique_ptr<QWebSocket> TstSiteServerBacklog::openPage(const QString &sourceFile, QStringList *messages) const
{
    auto socket = std::make_unique<QWebSocket>(QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort));
    QWebSocket *raw = socket.get();
    connect(raw, &QWebSocket::textMessageReceived, raw, [messages](const QString &text) { *messages << text; });
    QUrl address(QStringLiteral("ws://127.0.0.1:%1/updates").arg(m_wsPort));
    address.setQuery(QStringLiteral("sourceFile=") + QString::fromLatin1(QUrl::toPercentEncoding(sourceFile)));
    raw->open(address);
    return socket;
}

void TstSiteServerBacklog::unreadPipelinedPagesAreHeldOneAtATime()
{
    constexpr int kRequests = 200;
    // A page of a megabyte, each line numbered so that answers out of order
    // or cut would show.
    QByteArray page = "<!DOCTYPE html><html><head><title>Big</title></head><body>\n";
    for (int line = 0; page.size() < 1024 * 1024; ++line)
        page += "<p>line " + QByteArray::number(line) + " of a page that is read by nobody for a while</p>\n";
    page += "</body></html>\n";
    backlogWriteFile(m_output + "/big.html", page);
    QVERIFY(waitAllClosed());
    QByteArray served;
    {
        HttpTestClient probe(m_httpPort);
        probe.send(request("/big.html"));
        served = probe.responses(1, 30000).value(0).body;
    }
    QVERIFY(served.size() >= page.size());

    QByteArray asked;
    for (int i = 0; i < kRequests - 1; ++i)
        asked += request("/big.html");
    asked += request("/big.html", "Connection: close\r\n");

    const qint64 heapBefore = heapInUse();
    qint64 mostHeld = 0;
    qint64 mostHeap = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&]() {
        mostHeld = qMax(mostHeld, mostQueued());
        mostHeap = qMax(mostHeap, heapInUse() - heapBefore);
    });
    sampler.start(5);
    PipeliningClient client(m_httpPort, asked);
    QTRY_VERIFY_WITH_TIMEOUT(client.sent() == asked.size(), 30000);
    // The client takes nothing: the buffers on its way fill, then the
    // connection holds its answer back.
    QTRY_VERIFY_WITH_TIMEOUT(mostQueued() > 0, 30000);
    // Another connection's page is answered meanwhile, and the first one has
    // not read on: it still holds what it held.
    {
        HttpTestClient other(m_httpPort);
        other.send(request("/small.txt"));
        QCOMPARE(other.responses(1, 30000).value(0).body, QByteArray("a small page"));
    }
    QTest::qWait(0);
    const qint64 heldWhileUnread = mostHeld;
    const qint64 heapWhileUnread = mostHeap;
    client.startReading();
    QTRY_VERIFY_WITH_TIMEOUT(client.finished(), 200000);
    sampler.stop();

    qInfo("most bytes queued for the peer %lld, heap growth %lld", heldWhileUnread, heapWhileUnread);
    QVERIFY2(heldWhileUnread < 4 * 1024 * 1024, qPrintable(QString::number(heldWhileUnread)));
    QVERIFY2(heapWhileUnread < 24 * 1024 * 1024, qPrintable(QString::number(heapWhileUnread)));
    const QString wrong = firstWrongAnswer(client.received(), kRequests, served);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(waitAllClosed());
}

void TstSiteServerBacklog::unreadPipelinedDesignerReadsKeepPagesAnswered()
{
    constexpr int kReads = 5000;
    UserSiteSettings settings;
    settings.setDefaultAuthorAvatar(QStringLiteral("images/avatar.png"));
    settings.setCodeAfterHeadStart(QStringLiteral("<meta name=\"counted\" content=\"yes\">"));
    settings.setCodeBeforeBodyEnd(QStringLiteral("<script>window.counted = true;</script>"));
    const QByteArray body = settings.toJson().toUtf8();
    {
        HttpTestClient store(m_httpPort);
        store.send("POST /__api__/set-site-settings HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_httpPort)
                   + "\r\nOrigin: http://127.0.0.1:" + QByteArray::number(m_httpPort) + "\r\nX-Quillory-Token: "
                   + BACKLOG_TOKEN + "\r\nContent-Type: application/json\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QCOMPARE(store.responses(1, 30000).value(0).status, 200);
    }
    QByteArray expected;
    {
        HttpTestClient read(m_httpPort);
        read.send(designerRead("get-site-settings"));
        const RawResponse answer = read.responses(1, 30000).value(0);
        QCOMPARE(answer.status, 200);
        expected = answer.body;
    }
    const UserSiteSettings stored = UserSiteSettings::fromJson(QString::fromUtf8(expected));
    QCOMPARE(stored.codeBeforeBodyEnd(), settings.codeBeforeBodyEnd());
    QVERIFY(!stored.contentTemplates().isEmpty());
    QVERIFY(waitAllClosed());

    QByteArray asked;
    for (int i = 0; i < kReads - 1; ++i)
        asked += designerRead("get-site-settings");
    asked += designerRead("get-site-settings", "Connection: close\r\n");

    const int descriptorsBefore = DescriptorsTaken::openCount();
    int mostDescriptors = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout,
                     [&]() { mostDescriptors = qMax(mostDescriptors, DescriptorsTaken::openCount()); });
    sampler.start(5);
    PipeliningClient client(m_httpPort, asked);
    QTRY_VERIFY_WITH_TIMEOUT(client.sent() > 0 && mostQueued() > 0, 30000);

    // Pages are answered while the connection works through its reads:
    // it reads nothing yet, so its answers wait unread, and the other
    // connection is answered all the same, before it starts reading.
    for (int i = 0; i < 3; ++i) {
        HttpTestClient other(m_httpPort);
        other.send(request("/small.txt"));
        const RawResponse answer = other.responses(1, 60000).value(0);
        QCOMPARE(answer.body, QByteArray("a small page"));
        QVERIFY(!client.finished());
    }
    client.startReading();
    QTRY_VERIFY_WITH_TIMEOUT(client.finished(), 200000);
    sampler.stop();

    qInfo("descriptors at most %d (before %d)", mostDescriptors, descriptorsBefore);
    QVERIFY2(mostDescriptors <= descriptorsBefore + 8, qPrintable(QString::number(mostDescriptors)));
    const QString wrong = firstWrongAnswer(client.received(), kReads, expected);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QVERIFY(waitAllClosed());
}

void TstSiteServerBacklog::readWithoutItsDatabaseIsNoSuccess_data()
{
    QTest::addColumn<bool>("outOfDescriptors");
    QTest::addColumn<QByteArray>("call");
    QTest::newRow("out of descriptors, settings") << true << QByteArray("get-site-settings");
    QTest::newRow("out of descriptors, page data")
        << true << QByteArray("get-data?dataName=siteName&dataScope=projectMetadata");
    QTest::newRow("a link in its place, settings") << false << QByteArray("get-site-settings");
}

void TstSiteServerBacklog::readWithoutItsDatabaseIsNoSuccess()
{
    QFETCH(bool, outOfDescriptors);
    QFETCH(QByteArray, call);
    const QString database = m_project + QStringLiteral("/.qyconfig");
    const QString aside = m_project + QStringLiteral("/kept-aside");
    HttpTestClient client(m_httpPort);
    QVERIFY(client.isConnected());
    RawResponse answer;
    {
        std::unique_ptr<DescriptorsTaken> taken;
        if (outOfDescriptors) {
            taken = std::make_unique<DescriptorsTaken>();
        } else {
            QVERIFY(QFile::rename(database, aside));
            QVERIFY(QFile::link(aside, database));
        }
        client.send(designerRead(call));
        answer = client.responses(1, 30000).value(0);
        if (!outOfDescriptors) {
            QVERIFY(QFile::remove(database));
            QVERIFY(QFile::rename(aside, database));
        }
    }
    QCOMPARE(answer.status, 503);
    QVERIFY(answer.body.contains("database"));
    QCOMPARE(answer.headers.value("retry-after"), QByteArray("1"));
    // With its database back, the same read succeeds on the same connection.
    client.send(designerRead(call));
    const RawResponse again = client.responses(2, 30000).value(1);
    QCOMPARE(again.status, 200);
}

void TstSiteServerBacklog::pageSocketMessagesAreBounded_data()
{
    QTest::addColumn<int>("frameBytes");
    QTest::addColumn<int>("receiveBuffer"); // 0: the system's
    QTest::addColumn<int>("pings");         // sent first, their pongs read only once all is sent
    QTest::newRow("one frame") << 1024 * 1024 << 0 << 0;
    QTest::newRow("small frames") << 1024 << 0 << 0;
    // The server's last words wait for the peer to make room for them.
    QTest::newRow("one frame, the peer behind on its reading") << 1024 * 1024 << 4096 << 256;
    QTest::newRow("small frames, the peer behind on its reading") << 1024 << 4096 << 256;
}

void TstSiteServerBacklog::pageSocketMessagesAreBounded()
{
    QFETCH(int, frameBytes);
    QFETCH(int, receiveBuffer);
    QFETCH(int, pings);
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
    // One message of a megabyte, in one frame or in many small ones: the
    // socket is closed (1009) before the message is gathered, and the peer
    // hears it, however much of the message it still sends.
    const int fd = connectToLoopback(m_wsPort, receiveBuffer);
    QVERIFY(fd >= 0);
    const auto closeFd = qScopeGuard([fd]() { ::close(fd); });
    QVERIFY(sendAll(fd, pageHandshake()));
    QByteArray heard;
    // The answer to the handshake, then the frames, the version's first.
    const auto framesHeard = [&heard]() {
        const int end = heard.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : heard.mid(end + 4);
    };
    QTRY_VERIFY_WITH_TIMEOUT((readSome(fd, heard), framesIn(framesHeard(), 0x1) >= 1), 20000);
    QVERIFY(framesHeard().contains("\"version\""));
    QCOMPARE(m_runner->openPageSockets(), 1);
    heard = framesHeard();

    const bool readOnTheWay = pings == 0;
    if (pings > 0) {
        QByteArray pinged;
        for (int i = 0; i < pings; ++i)
            pinged += maskedFrame(0x9, QByteArray(125, 'p'));
        QVERIFY(sendServing(fd, pinged));
    }
    const QByteArray payload(frameBytes, 'x');
    for (int sent = 0; sent < 1024 * 1024; sent += frameBytes) {
        if (!sendServing(fd, maskedFrame(sent == 0 ? 0x1 : 0x0, payload, sent + frameBytes >= 1024 * 1024)))
            break;
        // What the server says is read as it comes.
        if (readOnTheWay && (readSome(fd, heard), closeCodeIn(heard) >= 0))
            break;
    }
    // The close frame, after the pongs and any message of a rebuild.
    QTRY_VERIFY_WITH_TIMEOUT((readSome(fd, heard), closeCodeIn(heard) >= 0), 60000);
    QCOMPARE(closeCodeIn(heard), int(QWebSocketProtocol::CloseCodeTooMuchData));
    QCOMPARE(framesIn(heard, 0xA), pings);
    QTRY_COMPARE_WITH_TIMEOUT(m_runner->openPageSockets(), 0, 20000);
}

void TstSiteServerBacklog::unreadPongsAreBounded()
{
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
    // A peer that pings on and reads none of the pongs: it is cut off once
    // the pongs waiting for it pass the bound.
    std::atomic<bool> stop{false};
    std::atomic<qint64> pinged{0};
    std::atomic<bool> cutOff{false};
    const quint16 wsPort = m_wsPort;
    const QByteArray handshake = pageHandshake();
    std::thread pinger([&, wsPort, handshake]() {
        const int fd = connectToLoopback(wsPort);
        if (fd < 0)
            return;
        if (!sendAll(fd, handshake)) {
            ::close(fd);
            return;
        }
        QByteArray flood;
        const QByteArray ping = maskedFrame(0x9, QByteArray(125, 'p'));
        for (int i = 0; i < 512; ++i)
            flood += ping;
        // At most 256 MB of pings, a hundred times what the buffers on the
        // way hold.
        while (!stop && pinged < 256LL * 1024 * 1024) {
            pollfd entry{fd, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, 100);
            if (ready < 0 || (entry.revents & (POLLERR | POLLHUP))) {
                cutOff = true;
                break;
            }
            if (ready == 0)
                continue;
            const ssize_t n = ::send(fd, flood.constData(), static_cast<size_t>(flood.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                cutOff = true;
                break;
            }
            if (n > 0)
                pinged += n;
        }
        ::close(fd);
    });
    const auto endPinger = qScopeGuard([&]() {
        stop = true;
        pinger.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(m_runner->openPageSockets() == 1 || cutOff, 20000);
    const qint64 heapBefore = heapInUse();
    QTRY_VERIFY_WITH_TIMEOUT(cutOff, 120000);
    const qint64 heapGrowth = heapInUse() - heapBefore;
    qInfo("pinged %lld bytes before the cut, heap growth %lld", pinged.load(), heapGrowth);
    QVERIFY2(heapGrowth < 16 * 1024 * 1024, qPrintable(QString::number(heapGrowth)));
    QTRY_COMPARE(m_runner->openPageSockets(), 0);

    // A page's own messages are still heard.
    QStringList messages;
    const auto page = openPage(QStringLiteral("a.md"), &messages);
    QTRY_COMPARE(messages.size(), 1);
    page->sendTextMessage(QStringLiteral("{\"visible\":false}"));
    QTRY_COMPARE(m_runner->hiddenPages(), 1);
    page->sendTextMessage(QStringLiteral("{\"visible\":true}"));
    QTRY_COMPARE(m_runner->hiddenPages(), 0);
    QCOMPARE(page->state(), QAbstractSocket::ConnectedState);
    page->close();
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
}

void TstSiteServerBacklog::refusedPageSocketDisplacesNobody()
{
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
    const int cap = ProjectSiteRunner::maxPageSockets();
    std::vector<std::unique_ptr<QWebSocket>> pages;
    std::vector<std::unique_ptr<QStringList>> heard;
    for (int i = 0; i < cap; ++i) {
        heard.push_back(std::make_unique<QStringList>());
        pages.push_back(openPage(QStringLiteral("a.md"), heard.back().get()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(heard.begin(), heard.end(),
                                         [](const std::unique_ptr<QStringList> &messages) { return !messages->isEmpty(); }),
                             30000);
    QCOMPARE(m_runner->openPageSockets(), cap);

    for (const QString &outside : {QStringLiteral("/etc/passwd"), QStringLiteral("../../secret.md")}) {
        QStringList messages;
        const auto refused = openPage(outside, &messages);
        QTRY_VERIFY_WITH_TIMEOUT(refused->state() == QAbstractSocket::UnconnectedState, 20000);
        QCOMPARE(refused->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
        QVERIFY(messages.isEmpty());
    }
    // Let a close that was sent arrive.
    QStringList last;
    const auto probe = openPage(QStringLiteral("/etc/passwd"), &last);
    QTRY_VERIFY_WITH_TIMEOUT(probe->state() == QAbstractSocket::UnconnectedState, 20000);
    QCOMPARE(m_runner->openPageSockets(), cap);
    for (const auto &page : pages) {
        QCOMPARE(page->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(int(page->closeCode()), int(QWebSocketProtocol::CloseCodeNormal));
    }

    // A page of the project still takes the oldest one's place.
    QStringList newest;
    const auto newer = openPage(QStringLiteral("a.md"), &newest);
    QTRY_COMPARE(newest.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(pages.front()->state() == QAbstractSocket::UnconnectedState, 20000);
    QCOMPARE(int(pages.front()->closeCode()), ProjectSiteRunner::CLOSE_CODE_REPLACED);
    QCOMPARE(m_runner->openPageSockets(), cap);
    pages.clear();
    newer->close();
    QTRY_COMPARE_WITH_TIMEOUT(m_runner->openPageSockets(), 0, 20000);
}

QUILLORY_TEST_MAIN_CORE(TstSiteServerBacklog)
#include "tst_siteserverbacklog.moc"
