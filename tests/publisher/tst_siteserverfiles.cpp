// What a running site's server sends for pages, listings and files: no other
// site may frame any of it, a listed name is never read as an address of its
// own, big files go out as the browsers take them, and a browser's
// "Connection: close" is honoured.

#include "support/HeapInUse.h"
#include "support/HttpTestClient.h"
#include "support/ServedSite.h"
#include "support/TestEnvironment.h"
#include "core/text/HtmlEntities.h"
#include "publisher/server/HttpService.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "utils/http/QtHttpServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// Put into the environment before the site is served, and sent back in the header of the unknown
// designer call.
const QByteArray SITESERVERFILES_TOKEN = "server-files-token";

// Makes the parent folders and replaces what the file held. A QVERIFY that fails in here leaves
// only this helper: the calling test is marked failed but runs on.
void siteserverfilesWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write counts as a failure. The file is closed, and its last bytes flushed, when the
    // helper returns, so a request sent afterwards finds the whole content.
    QVERIFY(file.write(content) == content.size());
}

// A browser tab that takes a file slowly: a little of it every few
// milliseconds, never more than a small buffer's worth at once.
class SlowReader
{
public:
    // The request goes out once the connection stands, and the timer then drives every read, so
    // nothing moves unless the test runs the event loop. The lambdas hold this object's address:
    // it must not be moved, which is why the test keeps its readers behind pointers.
    SlowReader(quint16 port, const QByteArray &request)
    {
        // A full buffer stops the socket from reading on, so the system's buffers fill and the
        // server is held back. Without this limit the socket would take the file at full speed,
        // however slowly take() empties it.
        m_socket.setReadBufferSize(32 * 1024);
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        QObject::connect(&m_socket, &QTcpSocket::connected, [this, request]() { m_socket.write(request); });
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { take(); });
        // With 16 KiB per tick, a reader takes at most about 1.6 MiB a second.
        m_timer.start(10);
    }

    bool hasHead() const { return m_headEnd >= 0; }
    // Ends before the blank line, so the last header stands here without its line end.
    QByteArray head() const { return m_head.left(m_headEnd); }
    // Meaningful once the head is complete; the 4 skips the blank line's "\r\n\r\n".
    QByteArray bodyStart() const { return m_head.mid(m_headEnd + 4); }
    qint64 bodyBytes() const { return m_bodyBytes; }

private:
    // Gathers bytes until the head is complete, then only counts them. The heap of this very
    // process is being measured, so a reader must not pile up the file it takes.
    void take()
    {
        const QByteArray piece = m_socket.read(16 * 1024);
        if (m_headEnd < 0) {
            m_head += piece;
            // The whole of what was gathered is searched, as the blank line may be split between
            // two pieces.
            m_headEnd = m_head.indexOf("\r\n\r\n");
            if (m_headEnd >= 0) {
                // The piece that ends the head may already carry body bytes: with the blank line
                // at 200 in 16384 bytes, 16180 of them belong to the body.
                m_bodyBytes = m_head.size() - m_headEnd - 4;
                m_head.truncate(m_headEnd + 4 + 64 * 1024);
            }
            // The body bytes of this piece are counted above; going on would count the piece
            // twice.
            return;
        }
        m_bodyBytes += piece.size();
    }

    QTcpSocket m_socket;
    QTimer m_timer;
    QByteArray m_head; // and the first bytes of the body
    int m_headEnd = -1;
    qint64 m_bodyBytes = 0;
};

// Bytes that differ from one position to the next.
QByteArray patternBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // 13 * i alone repeats every 256 positions; the i / 509 part shifts later runs. Positions 0
    // and 256 both hold 0, but position 512 holds 1, so a block sent from a wrong offset is
    // noticed. For 20 MiB the product stays well within an int.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xff);
    return bytes;
}
} // namespace

// All tests share one site, served in this process from m_output, where they also put files of
// their own. Each test has to let its connections close, because others wait for the count of open
// ones to reach zero.
class TstSiteServerFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noOtherSiteMayFrameAnAnswer_data();
    void noOtherSiteMayFrameAnAnswer();
    void listedNamesLinkToTheirFiles_data();
    void listedNamesLinkToTheirFiles();
    void bigFileGoesOutAsItIsTaken();
    void connectionOptionOfTheRequest_data();
    void connectionOptionOfTheRequest();

private:
    QByteArray request(const QByteArray &target, const QByteArray &extra = QByteArray(),
                       const QByteArray &version = "1.1") const;
    RawResponse get(const QByteArray &target) const;
    bool waitAllClosed() const;

    QString m_project;
    QString m_output;
    // Handed to the runner as a plain pointer, so it has to outlive it.
    std::unique_ptr<ProjectSiteGenerator> m_generator;
    // Owned here and deleted by hand in cleanupTestCase().
    ProjectSiteRunner *m_runner = nullptr;
    quint16 m_httpPort = 0;
};

// A failure in here keeps the tests from running at all, so they may take the runner and its port
// as given.
void TstSiteServerFiles::initTestCase()
{
    qputenv("QUILLORY_RUN_TOKEN", SITESERVERFILES_TOKEN);
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_output = TestEnvironment::makeTempDir(QStringLiteral("output"));
    siteserverfilesWriteFile(m_project + "/a.md", "# Alpha\n\nFirst document.\n");
    m_generator = std::make_unique<ProjectSiteGenerator>(m_project, m_output, QString());
    m_generator->setGeneratorMode(SITE_GENERATOR_RUN);
    // Serving starts from the output written here, so this comes after the mode is set and before
    // the runner is made.
    QVERIFY(m_generator->generate());
    m_runner = serveGeneratedSite(m_generator.get(), 45000, 3600 * 1000);
    QVERIFY(m_runner);
    m_httpPort = m_runner->httpService()->port();
}

void TstSiteServerFiles::cleanupTestCase()
{
    // The runner goes before the generator it was given. If the setup stopped early the pointer is
    // still null, and deleting it does nothing.
    delete m_runner;
    m_generator.reset();
}

// Whatever is passed as extra must be whole header lines, each with its line end, since the blank
// line follows directly. The Host line carries the real port: a request for another host is
// refused with 403.
QByteArray TstSiteServerFiles::request(const QByteArray &target, const QByteArray &extra,
                                       const QByteArray &version) const
{
    return "GET " + target + " HTTP/" + version + "\r\nHost: 127.0.0.1:" + QByteArray::number(m_httpPort) + "\r\n"
           + extra + "\r\n";
}

// Opens a connection of its own for each request. If no answer comes in time an empty RawResponse
// is returned, so the caller's comparison fails instead of an index running past the list.
RawResponse TstSiteServerFiles::get(const QByteArray &target) const
{
    HttpTestClient client(m_httpPort);
    client.send(request(target));
    return client.responses(1, 30000).value(0);
}

// Waits with the event loop running, which is what lets the server notice the clients that have
// gone. Gives false after ten seconds.
bool TstSiteServerFiles::waitAllClosed() const
{
    const QtHttpServer *server = m_runner->httpService()->server();
    return QTest::qWaitFor([server]() { return server->openConnections() == 0; }, 10000);
}

void TstSiteServerFiles::noOtherSiteMayFrameAnAnswer_data()
{
    QTest::addColumn<QByteArray>("bytes"); // %h: this server's host
    QTest::addColumn<int>("status");
    const QByteArray host = "Host: %h\r\n";
    QTest::newRow("page") << QByteArray("GET /a.html HTTP/1.1\r\n" + host + "\r\n") << 200;
    QTest::newRow("listing") << QByteArray("GET / HTTP/1.1\r\n" + host + "\r\n") << 200;
    QTest::newRow("missing file") << QByteArray("GET /missing.css HTTP/1.1\r\n" + host + "\r\n") << 404;
    // The dots are encoded, so the climb out of the folder shows only once the path is decoded.
    QTest::newRow("path outside") << QByteArray("GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1\r\n" + host + "\r\n") << 404;
    // The length of zero makes the request complete without a body, so the server has nothing more
    // to wait for.
    QTest::newRow("method not allowed") << QByteArray("POST /a.html HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n")
                                        << 405;
    QTest::newRow("another host") << QByteArray("GET /a.html HTTP/1.1\r\nHost: evil.test\r\n\r\n") << 403;
    QTest::newRow("designer call") << QByteArray("GET /__api__/ws HTTP/1.1\r\n" + host + "\r\n") << 200;
    QTest::newRow("designer call from another site")
        << QByteArray("GET /__api__/ws HTTP/1.1\r\n" + host + "Origin: http://evil.test\r\n\r\n") << 403;
    QTest::newRow("unknown designer call")
        << QByteArray("GET /__api__/nothing HTTP/1.1\r\n" + host + "X-Quillory-Token: " + SITESERVERFILES_TOKEN + "\r\n\r\n")
        << 404;
    // The hex escape ends at the space, so a control byte is glued to the method. There is no Host
    // line either, yet 400 is expected and not the 403 of a wrong host.
    QTest::newRow("malformed request") << QByteArray("GET\x01 / HTTP/1.1\r\n\r\n") << 400;
}

void TstSiteServerFiles::noOtherSiteMayFrameAnAnswer()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    bytes.replace("%h", "127.0.0.1:" + QByteArray::number(m_httpPort));
    HttpTestClient client(m_httpPort);
    client.send(bytes);
    QVERIFY(QTest::qWaitFor(
        [&]() { return !HttpTestClient::parseStream(client.received(), client.isClosed()).isEmpty(); }, 30000));
    const RawResponse answer = HttpTestClient::parseStream(client.received(), true).value(0);
    QCOMPARE(answer.status, status);
    // Asked of each row alike, so refusals and errors must carry both headers as much as pages do.
    QCOMPARE(answer.headers.value("content-security-policy"), QByteArray("frame-ancestors 'self'"));
    QCOMPARE(answer.headers.value("x-frame-options"), QByteArray("SAMEORIGIN"));
}

void TstSiteServerFiles::listedNamesLinkToTheirFiles_data()
{
    QTest::addColumn<QString>("address"); // of the listing
    QTest::newRow("folder address with a slash") << QStringLiteral("/odd/");
    QTest::newRow("folder address without one") << QStringLiteral("/odd");
    QTest::newRow("folder address ending in an encoded slash") << QStringLiteral("/odd%2F");
    QTest::newRow("encoded slashes only") << QStringLiteral("/%2Fodd%2F");
}

void TstSiteServerFiles::listedNamesLinkToTheirFiles()
{
    QFETCH(QString, address);
    // Names a copied folder may hold; each is a file of the listed folder,
    // never a scheme, a query or a fragment of the listing's address.
    const QStringList names{QStringLiteral("javascript:alert(1)"),
                            QStringLiteral("a#b"),
                            QStringLiteral("c?d"),
                            QStringLiteral("e%f"),
                            QStringLiteral("%2e%2e"),
                            QStringLiteral("data:text,hi"),
                            QStringLiteral("Tom & <Jerry> \"q\" 'a'.txt"),
                            QStringLiteral("Übersicht 100%.md"),
                            QStringLiteral("sub?dir")};
    const QString folder = m_output + QStringLiteral("/odd");
    for (const QString &name : names) {
        // The one name that becomes a folder; its file has a "#" in its name, so a link has to
        // survive two levels of awkward names.
        if (name == QLatin1String("sub?dir"))
            siteserverfilesWriteFile(folder + QLatin1Char('/') + name + QStringLiteral("/inner#1.txt"), "inner");
        else
            siteserverfilesWriteFile(folder + QLatin1Char('/') + name, "file " + name.toUtf8());
    }
    // A name with a slash cannot be a file; one that starts like an address
    // of another host can be a folder's.
    siteserverfilesWriteFile(folder + QStringLiteral("/evil.test/x"), "x");

    QUrl listing(QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(address));
    // The fully encoded path keeps %2F as it is, so the server sees the address just as the row
    // gives it.
    RawResponse page = get(listing.path(QUrl::FullyEncoded).toUtf8());
    if (address.contains(QLatin1String("%2F"))) {
        // A browser would take an encoded slash as part of the last name and
        // resolve the links against another folder: it is sent to the
        // folder's own address first.
        QCOMPARE(page.status, 302);
        // Strict parsing takes the address as the server wrote it, without QUrl repairing it. From
        // here on the links are resolved against the folder's own address.
        listing = listing.resolved(QUrl(QString::fromUtf8(page.headers.value("location")), QUrl::StrictMode));
        QCOMPARE(listing.path(QUrl::FullyEncoded), QStringLiteral("/odd/"));
        page = get(listing.path(QUrl::FullyEncoded).toUtf8());
    }
    QCOMPARE(page.status, 200);
    const QString html = QString::fromUtf8(page.body);
    QHash<QString, QString> links; // text → link
    // Captures the link and the text, with an image allowed between them. The text may hold no raw
    // "<", so a name such as <Jerry> that was not escaped would fail to match and be found lacking
    // below.
    const QRegularExpression anchor(QStringLiteral("<a href=\"([^\"]*)\">(?:<img[^>]*>)?([^<]*)</a>"));
    for (auto it = anchor.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Decoded as a browser would, so that the keys are the plain file names.
        links.insert(HtmlEntities::decodeAll(match.captured(2)), HtmlEntities::decodeAll(match.captured(1)));
    }
    // For the address /odd a bare "./" would resolve to "/", so the link there has to name the
    // folder itself to arrive at /odd/.
    QCOMPARE(listing.resolved(QUrl(links.value(QStringLiteral("./")))).path(), QStringLiteral("/odd/"));
    QCOMPARE(listing.resolved(QUrl(links.value(QStringLiteral("../")))).path(), QStringLiteral("/"));

    QStringList files = names;
    files.removeAll(QStringLiteral("sub?dir"));
    for (const QString &name : files) {
        QVERIFY2(links.contains(name), qPrintable(name));
        const QString link = links.value(name);
        // The leading "./" is what keeps javascript:alert(1) a file name: without it, the part
        // before the colon would be read as a scheme.
        QVERIFY2(link.startsWith(QLatin1String("./")), qPrintable(link));
        const QUrl target = listing.resolved(QUrl(link, QUrl::StrictMode));
        // As a browser reads it: a path below the listing, nothing else.
        QCOMPARE(target.scheme(), QStringLiteral("http"));
        QCOMPARE(target.host(), QStringLiteral("127.0.0.1"));
        // The "?" of c?d and the "#" of a#b have to be encoded in the link, or they would cut the
        // path short here.
        QVERIFY2(!target.hasQuery() && !target.hasFragment(), qPrintable(link));
        const RawResponse file = get(target.path(QUrl::FullyEncoded).toUtf8());
        QCOMPARE(file.status, 200);
        // Each file holds its own name, so an answer with the wrong file fails although its status
        // is 200.
        QCOMPARE(file.body, "file " + name.toUtf8());
    }

    // Folders: a link that lists the folder, whose own links still work.
    for (const QString &name : {QStringLiteral("sub?dir"), QStringLiteral("evil.test")}) {
        // The listing writes a folder's name with a slash at its end, so that is the key.
        const QString link = links.value(name + QLatin1Char('/'));
        QVERIFY2(link.startsWith(QLatin1String("./")) && link.endsWith(QLatin1Char('/')), qPrintable(link));
        const QUrl inner = listing.resolved(QUrl(link, QUrl::StrictMode));
        QVERIFY(!inner.hasQuery() && !inner.hasFragment());
        const RawResponse innerPage = get(inner.path(QUrl::FullyEncoded).toUtf8());
        QCOMPARE(innerPage.status, 200);
        QVERIFY(innerPage.body.contains("Directory listing: /odd/" + name.toUtf8() + '/'));
    }
    const QUrl inner = listing.resolved(QUrl(links.value(QStringLiteral("sub?dir/")), QUrl::StrictMode));
    const RawResponse innerFile =
        get(inner.resolved(QUrl(QStringLiteral("./inner%231.txt"), QUrl::StrictMode)).path(QUrl::FullyEncoded).toUtf8());
    QCOMPARE(innerFile.body, QByteArray("inner"));
}

void TstSiteServerFiles::bigFileGoesOutAsItIsTaken()
{
    const int size = 20 * 1024 * 1024;
    const QByteArray content = patternBytes(size);
    siteserverfilesWriteFile(m_output + "/big.bin", content);
    siteserverfilesWriteFile(m_output + "/small.txt", "small answer");

    // Whole, to a browser that takes it at once: the same headers and bytes.
    {
        // Kept in a block so that this copy of 20 MiB is freed before the heap is first measured.
        const RawResponse whole = get("/big.bin");
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.headers.value("content-length"), QByteArray::number(size));
        QCOMPARE(whole.headers.value("content-type"), QByteArray("application/octet-stream"));
        QCOMPARE(whole.headers.value("connection"), QByteArray("keep-alive"));
        QVERIFY(whole.body == content);
    }
    // The server must have let go of that connection as well, or what it held would raise the
    // starting figure.
    QVERIFY(waitAllClosed());
    const qint64 before = heapInUse();

    // Twenty tabs that take it slowly.
    std::vector<std::unique_ptr<SlowReader>> readers;
    for (int i = 0; i < 20; ++i)
        readers.push_back(std::make_unique<SlowReader>(m_httpPort, request("/big.bin")));
    qint64 peak = 0;
    QTimer sampler;
    // Fires only while the event loop runs, thus during the waits below.
    QObject::connect(&sampler, &QTimer::timeout, [&peak]() { peak = qMax(peak, heapInUse()); });
    sampler.start(5);
    // True once the slowest of the readers has passed the given count.
    const auto allPast = [&readers](qint64 bytes) {
        for (const auto &reader : readers) {
            if (reader->bodyBytes() < bytes)
                return false;
        }
        return true;
    };
    // From here all twenty transfers are known to be under way, each with most of the 20 MiB still
    // to come.
    QVERIFY(QTest::qWaitFor([&]() { return allPast(256 * 1024); }, 60000));

    // A small request meanwhile is answered.
    {
        HttpTestClient small(m_httpPort);
        small.send(request("/small.txt"));
        const RawResponse answer = small.responses(1, 60000).value(0);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.body, QByteArray("small answer"));
    }

    // The tabs go on taking the file, each from where it was.
    QVERIFY(QTest::qWaitFor([&]() { return allPast(2 * 1024 * 1024); }, 120000));
    // Sampling ends before the checks below make copies of their own.
    sampler.stop();
    for (const auto &reader : readers) {
        QVERIFY(reader->head().startsWith("HTTP/1.1 200 OK\r\n"));
        // With a line end on both sides the whole header line must match. It can be neither the
        // first nor the last line, as head() stops before the last line end.
        QVERIFY(reader->head().contains("\r\nContent-Length: " + QByteArray::number(size) + "\r\n"));
        const QByteArray start = reader->bodyStart();
        QVERIFY(!start.isEmpty());
        QVERIFY(start == content.left(start.size()));
    }
    // Memory stays bounded: far less than even one copy of the file is held
    // for all twenty of them together (each would hold most of one if the
    // file went out in one piece).
    const qint64 grown = peak - before;
    qInfo("heap grown by %lld KiB while 20 slow readers take a %d KiB file", grown / 1024, size / 1024);
    // The limit is 10 MiB, against 400 MiB for twenty whole copies. The readers' own buffers are
    // part of the figure.
    QVERIFY2(grown < size / 2, qPrintable(QString::number(grown)));

    // Tabs that close take their requests with them.
    readers.clear();
    // The readers left with about a tenth of the file taken, so this also shows that unfinished
    // answers are dropped.
    QVERIFY(waitAllClosed());
}

void TstSiteServerFiles::connectionOptionOfTheRequest_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<bool>("staysOpen");
    // HTTP/1.1 keeps a connection unless told to close it, HTTP/1.0 closes it unless told to keep
    // it; each default is paired with the header that turns it round.
    QTest::newRow("1.1") << QByteArray("1.1") << QByteArray() << true;
    QTest::newRow("1.1 close") << QByteArray("1.1") << QByteArray("Connection: close\r\n") << false;
    QTest::newRow("1.0") << QByteArray("1.0") << QByteArray() << false;
    QTest::newRow("1.0 keep-alive") << QByteArray("1.0") << QByteArray("Connection: keep-alive\r\n") << true;
}

void TstSiteServerFiles::connectionOptionOfTheRequest()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, option);
    QFETCH(bool, staysOpen);
    // Starting from none, the count at the end speaks of this client alone.
    QVERIFY(waitAllClosed());
    HttpTestClient client(m_httpPort);
    for (const QByteArray &target : {QByteArray("/a.html"), QByteArray("/"), QByteArray("/missing.css")}) {
        // The client gathers all answers of its connection, so each round asks for one more than
        // there were.
        const int answered = HttpTestClient::parseStream(client.received(), client.isClosed()).size();
        client.send(request(target, option, version));
        const QList<RawResponse> answers = client.responses(answered + 1, 30000);
        QCOMPARE(answers.size(), answered + 1);
        QCOMPARE(answers.last().headers.value("connection"), staysOpen ? QByteArray("keep-alive") : QByteArray("close"));
        // A closing connection ends with its first answer, so these rows ask for the page only.
        // The close is checked from both ends.
        if (!staysOpen) {
            QVERIFY(client.waitClosed());
            QVERIFY(waitAllClosed());
            return;
        }
    }
    QVERIFY(!client.isClosed());
    // Still one connection: all three answers came over it, including the 404.
    QCOMPARE(m_runner->httpService()->server()->openConnections(), 1);
}

QUILLORY_TEST_MAIN_CORE(TstSiteServerFiles)
#include "tst_siteserverfiles.moc"
