/*
 * Serves a small generated project from temporary folders and checks it from outside, with raw
 * HTTP requests, WebSocket clients and, in two tests, a page script run by node. The usual path is
 * to change a document on disk, wait for the runner's updateSent signal or a socket message, and
 * then compare what the server answers with the files in the output folder. The tests share one
 * generator, one runner and one project, so documents, the site name and sockets left by one test
 * are there for the next. Socket tests therefore close what they opened and wait for the server's
 * count to return to zero.
 */
#include "support/HttpTestClient.h"
#include "support/ServedSite.h"
#include "support/TestEnvironment.h"
#include "publisher/server/HttpFileResponder.h"
#include "publisher/server/HttpService.h"
#include "publisher/server/LocalAccess.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/server/UpdateMessage.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/SiteLinkCheck.h"
#include "utils/http/QtHttpServer.h"
#include "utils/PathUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <memory>

namespace {
// Creates the parent folders first, so a test can name a path in a new folder. QVERIFY returns
// only from this helper: when the file cannot be opened the failure is recorded, but the calling
// test runs on to its next line.
void siterunnerWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Sends one request and packs the answer as "status\ncontent-type\nbody", for example
// "200\ntext/html\n<html>...". Callers split it at newlines and read parts 0 and 1, or search the
// whole for a piece of the body. Without a response the result is empty, which reads as status 0
// and so matches no expected status.
QByteArray get(quint16 port, const QByteArray &target, const QByteArray &extraHeaders = QByteArray(),
               const QByteArray &method = "GET", const QByteArray &host = QByteArray())
{
    HttpTestClient client(port);
    // The server compares the Host header with its own address, so the default has to name the
    // port being called. The host parameter is there for the rows that send another one.
    const QByteArray hostHeader = host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host;
    client.send(method + ' ' + target + " HTTP/1.1\r\nHost: " + hostHeader + "\r\n" + extraHeaders + "\r\n");
    const QList<RawResponse> responses = client.responses(1);
    if (responses.isEmpty())
        return QByteArray();
    return QByteArray::number(responses[0].status) + '\n' + responses[0].headers.value("content-type") + '\n'
        + responses[0].body;
}

// Counts the page templates in the project's SQLite file, so that a test can show that a request
// added or removed none. The result is -1 when the database cannot be opened or queried. Callers
// first check that the count is above 0, since two failed readings would otherwise compare as
// equal.
int templateRows(const QString &projectPath)
{
    const QString name = QStringLiteral("rows-check");
    int rows = -1;
    {
        // The database handle and the query live in this inner block because removeDatabase()
        // below needs them gone: Qt warns that a connection is still in use when any object still
        // refers to it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(projectPath).filePath(QStringLiteral(".qyconfig")));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM page_templates")) && query.next())
                rows = query.value(0).toInt();
        }
        db.close();
    }
    // The connection name is registered for the whole process, so it is given back here and the
    // next call can add it again.
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Files below the folder whose bytes hold the text; links are not followed.
QStringList filesHolding(const QString &folder, const QByteArray &text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The iterator is not told to follow links, so it does not go down into linked folders,
        // but it still lists a link that points to a file. Those are skipped here.
        if (it.fileInfo().isSymLink())
            continue;
        QFile file(path);
        // A file that cannot be opened is left out of the result, just like one without the text.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << path;
    }
    return found;
}

// Sends a POST the way a page of this server does, with its own origin, the run token and a JSON
// body. The result is "status\nbody": there is no content type between them as there is in the
// result of get(). It is empty when no response came.
QByteArray designerCall(quint16 port, const QByteArray &target, const QByteArray &body)
{
    HttpTestClient client(port);
    client.send("POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                + "\r\nOrigin: http://127.0.0.1:" + QByteArray::number(port)
                + "\r\nX-Quillory-Token: test-token-123\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const QList<RawResponse> responses = client.responses(1, 10000);
    return responses.isEmpty() ? QByteArray() : QByteArray::number(responses[0].status) + '\n' + responses[0].body;
}
} // namespace

// Qt Test runs the slots in the order they are declared, and some rely on it. The requests test
// looks for "First document.", which burstOfSavesIsOneRebuild later overwrites, and
// editedDocumentIsServedFresh needs notes/c.md as initTestCase wrote it. A new test that edits
// these documents belongs after their readers. The class is declared in a .cpp, so its moc output
// has to be included at the end.
class TstSiteRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void updateMessageJson();
    // A slot whose name ends in _data is not run as a test. Qt Test calls it to fill the table for
    // the slot of the same name without the ending, which then runs once for each row.
    void requests_data();
    void requests();
    void traversalChangesNothing_data();
    void traversalChangesNothing();
    void designerCallsNeedTokenAndOwnOrigin_data();
    void designerCallsNeedTokenAndOwnOrigin();
    void renameSendsUpdateMessage();
    void editedDocumentIsServedFresh();
    void burstOfSavesIsOneRebuild();
    void pageConnectingAfterARebuildHearsTheNewVersion();
    void foreignPagesCannotListen();
    void missingPages_data();
    void missingPages();
    void tokenIsOnlyInServedPages();
    void runTokenFillsOnlyItsEmptyValue_data();
    void runTokenFillsOnlyItsEmptyValue();
    void siteNameChangeReachesPages();
    void stalePagesOfEscapedNames_data();
    void stalePagesOfEscapedNames();
    void pageSocketsPastTheCap();
    void newPageHearsChangesPastTheCap();
    void hiddenPageGivesWayAndListensWhenShown();
    void connectionsWithoutHandshakeAreCapped();

private:
    QString m_project;
    QString m_output;
    // A folder in neither the project nor the output, reached from the output only by the link
    // "escape". Nothing in it may be served or added to.
    QString m_outside;
    // The runner is handed a plain pointer to this generator, so the generator has to outlive it.
    std::unique_ptr<ProjectSiteGenerator> m_generator;
    // Owned by this class and deleted by hand in cleanupTestCase(), which sets the order against
    // the generator.
    ProjectSiteRunner *m_runner = nullptr;
    quint16 m_httpPort = 0;
    // The WebSocket server listens on a port of its own. Pages learn it from the /__api__/ws call,
    // and the tests take it from the runner.
    quint16 m_wsPort = 0;
};

void TstSiteRunner::initTestCase()
{
    // Set before the runner is created, so that the server and the requests below agree on the
    // token. The value is repeated in designerCall() and in several tests and has to be changed in
    // all of them together.
    qputenv("QUILLORY_RUN_TOKEN", "test-token-123");
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_output = TestEnvironment::makeTempDir(QStringLiteral("output"));
    m_outside = TestEnvironment::makeTempDir(QStringLiteral("outside"));
    siterunnerWriteFile(m_outside + "/secret.txt", "top secret");
    siterunnerWriteFile(m_project + "/a.md", "# Alpha\n\nFirst document.\n");
    siterunnerWriteFile(m_project + "/notes/c.md", "# Gamma\n\nOriginal text.\n");
    // The name holds characters that are special in HTML. Its page is served as
    // /weird-&-name.html, which the "escaped name" row asks for.
    siterunnerWriteFile(m_project + "/Weird & <name>.md", "# Weird\n\nx\n");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QDir().mkpath(m_project + "/images");
    QVERIFY(image.save(m_project + "/images/pic.png"));
    siterunnerWriteFile(m_project + "/images/shape.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    // Made before the runner starts. The missingPages test later puts a page of its own in this
    // folder and waits for it to appear in the output.
    QDir().mkpath(m_project + "/__site__");

    m_generator = std::make_unique<ProjectSiteGenerator>(m_project, m_output, QString());
    m_generator->setGeneratorMode(SITE_GENERATOR_RUN);
    QVERIFY(m_generator->generate());
    // The link is made inside the finished output, so a path such as /escape/secret.txt looks like
    // one below the output folder although it leads out of it. Two rows of the traversal test go
    // through it.
    QVERIFY(QFile::link(m_outside, m_output + "/escape"));

    quint16 base = 0;
    // The call fills base with the port it settled on, which has to be the one the HTTP service
    // reports. The tests use the reported ports rather than a fixed number.
    m_runner = serveGeneratedSite(m_generator.get(), 41000, 50, &base);
    QVERIFY(m_runner);
    m_httpPort = m_runner->httpService()->port();
    m_wsPort = m_runner->webSocketServer()->serverPort();
    QCOMPARE(m_httpPort, base);
}

void TstSiteRunner::cleanupTestCase()
{
    // The runner goes first because it was started with a pointer to the generator released on the
    // next line.
    delete m_runner;
    m_generator.reset();
}

// Compares whole JSON strings, so it fixes the key names, their alphabetical order and the fact
// that unset fields are sent too, as false, an empty string or 0. Other tests search messages for
// neighbouring keys and depend on that order.
void TstSiteRunner::updateMessageJson()
{
    UpdateMessage message;
    message.setFilePath(QStringLiteral("a.md"));
    message.setRenamed(true);
    message.setRenamedTo(QStringLiteral("b.md"));
    QCOMPARE(message.toJson(), QStringLiteral("{\"deleted\":false,\"filePath\":\"a.md\",\"modified\":false,"
                                              "\"renamed\":true,\"renamedTo\":\"b.md\",\"scrollRatio\":0}"));
    UpdateMessage scroll;
    scroll.setScrollRatio(0.25);
    QCOMPARE(scroll.toJson(), QStringLiteral("{\"deleted\":false,\"filePath\":\"\",\"modified\":false,"
                                             "\"renamed\":false,\"renamedTo\":\"\",\"scrollRatio\":0.25}"));
    // The version is a JSON string, not a number. Readers that call toString() on the value, as
    // pageConnectingAfterARebuildHearsTheNewVersion does, would get an empty string from a number.
    QCOMPARE(UpdateMessage::versionJson(1766025600123), QStringLiteral("{\"version\":\"1766025600123\"}"));
}

// In the host column "%p" stands for the HTTP port and is replaced in requests(). With port 41000,
// "LOCALHOST:%p" is sent as "LOCALHOST:41000".
void TstSiteRunner::requests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("host"); // empty: 127.0.0.1:<port>
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bodyPart");

    QTest::newRow("POST to a page") << QByteArray("POST") << QByteArray("/a.html") << QByteArray() << 405
                                    << QByteArray() << QByteArray("Http method is not allowed: HTTP_POST");
    QTest::newRow("HEAD") << QByteArray("HEAD") << QByteArray("/a.html") << QByteArray() << 405 << QByteArray()
                          << QByteArray("Http method is not allowed: HTTP_HEAD");
    QTest::newRow("page") << QByteArray("GET") << QByteArray("/a.html") << QByteArray() << 200
                          << QByteArray("text/html") << QByteArray("First document.");
    // Written in capitals, since host names are compared without regard to case.
    QTest::newRow("localhost by name") << QByteArray("GET") << QByteArray("/a.html") << QByteArray("LOCALHOST:%p")
                                       << 200 << QByteArray("text/html") << QByteArray("First document.");
    QTest::newRow("foreign host") << QByteArray("GET") << QByteArray("/a.html") << QByteArray("evil.example:%p")
                                  << 403 << QByteArray("text/plain") << QByteArray("Forbidden");
    // The address is right but the port is not this server's, so the request is refused: the Host
    // check covers both parts.
    QTest::newRow("loopback on another port") << QByteArray("GET") << QByteArray("/a.html")
                                              << QByteArray("127.0.0.1:1") << 403 << QByteArray("text/plain")
                                              << QByteArray("Forbidden");
    QTest::newRow("listing") << QByteArray("GET") << QByteArray("/") << QByteArray() << 200 << QByteArray("text/html")
                             << QByteArray("Directory listing: /");
    QTest::newRow("stylesheet") << QByteArray("GET") << QByteArray("/styles/site.css") << QByteArray() << 200
                                << QByteArray("text/css") << QByteArray();
    QTest::newRow("script") << QByteArray("GET") << QByteArray("/plugins/site.js") << QByteArray() << 200
                            << QByteArray("application/javascript") << QByteArray();
    QTest::newRow("svg") << QByteArray("GET") << QByteArray("/images/shape.svg") << QByteArray() << 200
                         << QByteArray("image/svg+xml") << QByteArray("<svg");
    // The hex escape ends before the P, which is not a hex digit, so the text is the byte 0x89
    // followed by "PNG", the first four bytes of every PNG file.
    QTest::newRow("png") << QByteArray("GET") << QByteArray("/images/pic.png") << QByteArray() << 200
                         << QByteArray("image/png") << QByteArray("\x89PNG");
    QTest::newRow("missing stylesheet") << QByteArray("GET") << QByteArray("/styles/none.css") << QByteArray() << 404
                                        << QByteArray("text/html") << QByteArray("File not found: ");
    // The page of "Weird & <name>.md".
    QTest::newRow("escaped name") << QByteArray("GET") << QByteArray("/weird-&-name.html") << QByteArray() << 200
                                  << QByteArray("text/html") << QByteArray("<p>x</p>");
}

void TstSiteRunner::requests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, host);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bodyPart);
    host.replace("%p", QByteArray::number(m_httpPort));
    const QByteArray answer = get(m_httpPort, target, QByteArray(), method, host);
    // The body is cut at its newlines as well, but that only adds parts from index 2 on. The
    // status and the content type stay at 0 and 1.
    const QList<QByteArray> parts = answer.split('\n');
    QCOMPARE(parts.value(0).toInt(), status);
    QCOMPARE(parts.value(1), contentType);
    // The message is cut to 300 bytes, since the answer may be a whole page or an image.
    QVERIFY2(answer.contains(bodyPart), answer.left(300).constData());
}

// Each target tries to leave the output folder or to name something odd in it. Percent codes hide
// the separators: %2e is a dot, %2f a slash, %5c a backslash and %00 a zero byte, so
// "/%2e%2e/%2e%2e/%2e%2e/etc/passwd" decodes to "/../../../etc/passwd".
void TstSiteRunner::traversalChangesNothing_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("plain dots") << QByteArray("/../outside/secret.html");
    QTest::newRow("encoded dots") << QByteArray("/%2e%2e/%2e%2e/%2e%2e/etc/passwd");
    QTest::newRow("encoded slash") << QByteArray("/..%2f..%2fsecret.html");
    QTest::newRow("backslashes") << QByteArray("/..%5c..%5csecret.html");
    QTest::newRow("zero byte") << QByteArray("/a%00.html");
    QTest::newRow("absolute inside") << QByteArray("//etc/passwd");
    QTest::newRow("link leading out") << QByteArray("/escape/secret.txt");
    QTest::newRow("page behind a link") << QByteArray("/escape/new-page.html");
}

// A 404 alone is not enough here. The request must also leave the template table as it was, show
// nothing of the outside file and create no page behind the link.
void TstSiteRunner::traversalChangesNothing()
{
    QFETCH(QByteArray, target);
    const int before = templateRows(m_project);
    QVERIFY(before > 0);
    HttpTestClient client(m_httpPort);
    // Sent as is, as curl --path-as-is would.
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_httpPort) + "\r\n\r\n");
    const QList<RawResponse> responses = client.responses(1);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses[0].status, 404);
    QVERIFY(!responses[0].body.contains("top secret"));
    QCOMPARE(templateRows(m_project), before);
    // Matters for the "page behind a link" row: a server that made a missing page at the place
    // asked for would write it through the link into the outside folder.
    QVERIFY(!QFile::exists(m_outside + "/new-page.html"));
}

// Two marks are filled in by the test: "%p" in the headers is the HTTP port, and "%w" in the
// expected body is the WebSocket port.
void TstSiteRunner::designerCallsNeedTokenAndOwnOrigin_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bodyPart");
    const QByteArray own = "Origin: http://127.0.0.1:%p\r\n";
    const QByteArray token = "X-Quillory-Token: test-token-123\r\n";
    QTest::newRow("port, no origin") << QByteArray("/__api__/ws") << QByteArray() << 200 << QByteArray("\"port\": %w");
    QTest::newRow("port, own origin") << QByteArray("/__api__/ws") << own << 200 << QByteArray("\"port\": %w");
    QTest::newRow("port, foreign origin") << QByteArray("/__api__/ws") << QByteArray("Origin: http://evil.example\r\n")
                                          << 403 << QByteArray("Forbidden");
    // The quit rows must be refused for a second reason: a quit that got through would end the
    // server for the tests that follow. The test checks after each row that it is still listening.
    QTest::newRow("quit without token") << QByteArray("/__api__/quit") << own << 403 << QByteArray("run token");
    QTest::newRow("quit, wrong token") << QByteArray("/__api__/quit") << QByteArray("X-Quillory-Token: guess\r\n")
                                       << 403 << QByteArray("Forbidden: the run token is from an earlier run");
    QTest::newRow("scroll without token") << QByteArray("/__api__/set-scroll-ratio?filePath=a.md&scrollRatio=0.5")
                                          << QByteArray() << 403 << QByteArray("run token");
    QTest::newRow("scroll with token") << QByteArray("/__api__/set-scroll-ratio?filePath=a.md&scrollRatio=0.5")
                                       << token << 200 << QByteArray("{}");
    // Reads back the 0.5 stored by the row before it, so these two rows must stay in this order.
    // It also shows that reading the ratio takes no token, while setting it does.
    QTest::newRow("read scroll") << QByteArray("/__api__/get-scroll-ratio?filePath=a.md") << QByteArray() << 200
                                 << QByteArray("0.5");
    QTest::newRow("unknown call") << QByteArray("/__api__/no-such-call") << token << 404
                                  << QByteArray("Unknown API call");
    QTest::newRow("no call name") << QByteArray("/__api__/") << QByteArray() << 404 << QByteArray("File not found");
}

void TstSiteRunner::designerCallsNeedTokenAndOwnOrigin()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, headers);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyPart);
    headers.replace("%p", QByteArray::number(m_httpPort));
    // The WebSocket port is known only from the running server, so the expected text is completed
    // here.
    bodyPart.replace("%w", QByteArray::number(m_wsPort));
    const QByteArray answer = get(m_httpPort, target, headers);
    QCOMPARE(answer.split('\n').value(0).toInt(), status);
    QVERIFY2(answer.contains(bodyPart), answer.constData());
    // A token that is there but not this run's is not called missing.
    if (headers.contains("X-Quillory-Token") && status == 403)
        QVERIFY2(!answer.contains("missing"), answer.constData());
    QVERIFY(m_runner->httpService()->server()->isListening());
}

void TstSiteRunner::renameSendsUpdateMessage()
{
    // The new document is handled (its update sent) before the page listens:
    // the page is to hear of the rename alone.
    QSignalSpy sent(m_runner, &ProjectSiteRunner::updateSent);
    siterunnerWriteFile(m_project + "/rename-me.md", "# Rename\n\nme\n");
    // Waits for the update that names this document, because an update left over from an earlier
    // test could arrive first. The signal's first argument is the JSON text sent to the pages.
    QTRY_VERIFY_WITH_TIMEOUT(!sent.isEmpty()
                                 && sent.last().at(0).toString().contains(QStringLiteral("\"filePath\":\"rename-me.md\"")),
                             10000);
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QSignalSpy connected(&socket, &QWebSocket::connected);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/updates?sourceFile=rename-me.md").arg(m_wsPort)));
    QVERIFY(connected.wait(5000));
    // First the server's version, as to every page that connects.
    QTRY_COMPARE(messages.size(), 1);
    // Takes the greeting out of the list, so that the count checked below is of the messages after
    // it.
    QVERIFY(messages.takeFirst()[0].toString().startsWith(QStringLiteral("{\"version\":")));
    QVERIFY(QFile::rename(m_project + "/rename-me.md", m_project + "/renamed.md"));
    QVERIFY(messages.wait(5000));
    // Leaves time for a second message. A rename reported as a deletion and a new document would
    // come as two and fail the count on the next line.
    QTest::qWait(300);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0][0].toString(),
             QStringLiteral("{\"deleted\":false,\"filePath\":\"rename-me.md\",\"modified\":false,"
                            "\"renamed\":true,\"renamedTo\":\"renamed.md\",\"scrollRatio\":0}"));
    // The output has to follow the rename: the page under the new name is there and the one under
    // the old name is gone.
    QVERIFY(QFile::exists(m_output + "/renamed.html"));
    QVERIFY(!QFile::exists(m_output + "/rename-me.html"));
}

void TstSiteRunner::editedDocumentIsServedFresh()
{
    QVERIFY(get(m_httpPort, "/notes/c.html").contains("Original text."));
    QWebSocket socket;
    QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
    QSignalSpy connected(&socket, &QWebSocket::connected);
    // Connects without a sourceFile, so this page names no document of its own, and still hears of
    // the change to notes/c.md.
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/updates").arg(m_wsPort)));
    QVERIFY(connected.wait(5000));
    QTRY_COMPARE(messages.size(), 1); // the server's version
    siterunnerWriteFile(m_project + "/notes/c.md", "# Gamma\n\nChanged on disk.\n");
    QVERIFY(messages.wait(5000));
    // The keys are in alphabetical order, so "modified" comes directly after "filePath" and both
    // can be checked as one piece of text.
    QVERIFY(messages.last()[0].toString().contains(QStringLiteral("\"filePath\":\"notes/c.md\",\"modified\":true")));
    const QByteArray page = get(m_httpPort, "/notes/c.html");
    QVERIFY(page.contains("Changed on disk."));
    QVERIFY(!page.contains("Original text."));
}

// Five quick saves have to be gathered into one update. The rebuild must come after the last of
// them, so the page shows number 4, the last value of i.
void TstSiteRunner::burstOfSavesIsOneRebuild()
{
    QSignalSpy sent(m_runner, &ProjectSiteRunner::updateSent);
    for (int i = 0; i < 5; ++i)
        siterunnerWriteFile(m_project + "/a.md", "# Alpha\n\nSave number " + QByteArray::number(i) + ".\n");
    QVERIFY(sent.wait(5000));
    // After the first update this waits a little longer, so that a second one from the same burst
    // would be counted.
    QTest::qWait(400);
    QCOMPARE(sent.size(), 1);
    QVERIFY(get(m_httpPort, "/a.html").contains("Save number 4."));
    // A change arriving while pages are rebuilt is handled after them.
    sent.clear();
    siterunnerWriteFile(m_project + "/a.md", "# Alpha\n\nOne more.\n");
    QVERIFY(sent.wait(5000));
    siterunnerWriteFile(m_project + "/notes/c.md", "# Gamma\n\nLast.\n");
    // One update for a.md and one for notes/c.md since the list was cleared. The second change
    // must be neither lost nor joined to the first.
    QTRY_COMPARE(sent.size(), 2);
    QVERIFY(get(m_httpPort, "/notes/c.html").contains("Last."));
}

void TstSiteRunner::pageConnectingAfterARebuildHearsTheNewVersion()
{
    // Captures the digits of the version stamp written into a page's settings. It is static, so
    // the lambda below can use it without capturing it.
    static const QRegularExpression stamp(QStringLiteral("project_last_modified: \"(\\d+)\""));
    const auto versionOf = [this]() { return stamp.match(QString::fromUtf8(get(m_httpPort, "/notes/c.html"))).captured(1); };
    // Opens a fresh socket, returns the version from the first message it hears and closes the
    // socket on return. An empty string means that nothing came within five seconds.
    const auto connectAndHear = [this]() {
        QWebSocket socket;
        QSignalSpy messages(&socket, &QWebSocket::textMessageReceived);
        // arg() fills only the lowest numbered marker, here %1, so "%2F" stays as the encoded
        // slash of notes/c.md. A second arg() on this string would take %2 for a marker and break
        // the address.
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/updates?sourceFile=notes%2Fc.md").arg(m_wsPort)));
        if (!messages.wait(5000))
            return QString();
        return QJsonDocument::fromJson(messages[0][0].toString().toUtf8()).object().value(QStringLiteral("version")).toString();
    };
    // A page served now and connecting now: the versions agree.
    const QString served = versionOf();
    QVERIFY(!served.isEmpty());
    // Equal versions tell a page that it is current. Were they to differ here, a page that reloads
    // on a new version would do so without end.
    QCOMPARE(connectAndHear(), served);

    // The page was served; another document changed and the pages were
    // rebuilt before its socket connected: it hears a newer version.
    QSignalSpy sent(m_runner, &ProjectSiteRunner::updateSent);
    siterunnerWriteFile(m_project + "/a.md", "# Alpha\n\nChanged while a page was loading.\n");
    QTRY_VERIFY_WITH_TIMEOUT(!sent.isEmpty() && sent.last().at(0).toString().contains(QStringLiteral("\"filePath\":\"a.md\"")),
                             10000);
    const QString heard = connectAndHear();
    QVERIFY(!heard.isEmpty());
    QVERIFY2(heard != served, qPrintable(heard));
    // Reloaded, the page is of that version: it does not reload again.
    QCOMPARE(versionOf(), heard);
    QCOMPARE(connectAndHear(), heard);
}

void TstSiteRunner::foreignPagesCannotListen()
{
    // The constructor argument is the Origin header sent with the handshake, here one that is not
    // this server's.
    QWebSocket socket(QStringLiteral("http://evil.example"));
    QSignalSpy connected(&socket, &QWebSocket::connected);
    QSignalSpy disconnected(&socket, &QWebSocket::disconnected);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/updates").arg(m_wsPort)));
    // Passes on a disconnect, or when the handshake got as far as connecting first. The next line
    // then asks in both cases that the socket end up unconnected.
    QVERIFY(disconnected.wait(5000) || !connected.isEmpty());
    QTRY_VERIFY(socket.state() == QAbstractSocket::UnconnectedState);
    QSignalSpy sent(m_runner, &ProjectSiteRunner::updateSent);
    m_runner->setScrollRatio(m_project + "/a.md", 0.75);
    // Counted without waiting, so the update has to be sent within setScrollRatio() itself.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(m_runner->getScrollRatio(m_project + "/a.md"), 0.75);
}

void TstSiteRunner::missingPages_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("bodyPart");
    // Looks for the heading, because earlier tests have replaced the text below it but kept
    // "Alpha".
    QTest::newRow("document page") << QByteArray("/a.html") << 200 << QByteArray("Alpha");
    QTest::newRow("template page") << QByteArray("/index.html") << 200 << QByteArray("<html");
    QTest::newRow("custom page of the site folder") << QByteArray("/extra.html") << 200
                                                    << QByteArray("Extra page body");
    QTest::newRow("unknown name") << QByteArray("/no-such-page.html") << 404 << QByteArray("File not found: ");
    QTest::newRow("unknown name in a folder") << QByteArray("/notes/ghost.html") << 404
                                              << QByteArray("File not found: ");
    // The name is far longer than the 255 bytes that common file systems allow, so no such file
    // can exist. The + operators bind tighter than <<, so the target is joined before it goes into
    // the row.
    QTest::newRow("4,000 characters") << "/" + QByteArray(4000, 'x') + ".html" << 404 << QByteArray("File not found: ");
    // The bytes do not form UTF-8: 0xff and 0xfe occur in no valid text, and 0xc3 must be followed
    // by a continuation byte, which 0x28 is not.
    QTest::newRow("not UTF-8") << QByteArray("/%ff%fe%c3%28.html") << 404 << QByteArray("File not found: ");
}

// Shows that a missing page is made on request only when the project has something to make it
// from. The page is deleted, asked for, and must be on disk again exactly when the status is 200.
// For unknown names the answer is 404, and no file or template row may be left behind.
void TstSiteRunner::missingPages()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, bodyPart);
    const QString sitePage = m_project + "/__site__/extra.html";
    // The test runs once for each row, so the site page is written by the first row and found by
    // the later ones.
    if (!QFile::exists(sitePage)) {
        siterunnerWriteFile(sitePage, "<html><head><title>Extra</title></head><body><p>Extra page body</p></body></html>");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_output + "/extra.html"), 5000);
    }
    // The page is not on disk when it is asked for.
    const QString page = m_output + QUrl::fromPercentEncoding(target);
    QFile::remove(page);
    const int before = templateRows(m_project);
    QVERIFY(before > 0);

    const QByteArray answer = get(m_httpPort, target);
    QCOMPARE(answer.split('\n').value(0).toInt(), status);
    QVERIFY2(answer.contains(bodyPart), answer.left(300).constData());
    QCOMPARE(templateRows(m_project), before);
    QCOMPARE(QFile::exists(page), status == 200);
}

// The token belongs in the answer and nowhere on disk. It must appear exactly once in each served
// page, and none of the files in the output, the project or the test's home folder may hold it.
void TstSiteRunner::tokenIsOnlyInServedPages()
{
    const QByteArray token = "test-token-123";
    for (const QByteArray &target : {QByteArrayLiteral("/a.html"), QByteArrayLiteral("/notes/c.html"),
                                    QByteArrayLiteral("/index.html")}) {
        const QByteArray answer = get(m_httpPort, target);
        QCOMPARE(answer.split('\n').value(0).toInt(), 200);
        QVERIFY2(answer.contains("api_token_header: \"X-Quillory-Token\",\n    api_token: \"" + token + "\""),
                 target.constData());
        QCOMPARE(answer.count(token), 1);
    }
    // Without this check an empty output folder would pass the searches below just as well.
    QVERIFY(QFile::exists(m_output + "/a.html"));
    QCOMPARE(filesHolding(m_output, token), QStringList());
    QCOMPARE(filesHolding(m_project, token), QStringList());
    QCOMPARE(filesHolding(TestEnvironment::homePath(), token), QStringList());
}

void TstSiteRunner::runTokenFillsOnlyItsEmptyValue_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("expected");
    // A model page with one "%" where the token value goes. The body repeats the words api_token
    // outside the settings, and that copy has to come out unchanged.
    const QByteArray settings = "<head><script>var site_builder_plugin = {\n    api_token_header: \"X-Quillory-Token\",\n"
                                "    api_token: \"%\"\n};</script></head><body>api_token: \"\"</body>";
    // replace() changes the array it is called on, so each use works on its own copy of settings.
    QTest::newRow("empty value") << QByteArray(settings).replace('%', "") << QByteArray(settings).replace('%', "test-token-123");
    QTest::newRow("value given") << QByteArray(settings).replace('%', "x") << QByteArray(settings).replace('%', "x");
    QTest::newRow("no settings") << QByteArray("<p>api_token: \"\"</p>") << QByteArray("<p>api_token: \"\"</p>");
    QTest::newRow("header without the value")
        << QByteArray("api_token_header: \"X-Quillory-Token\",\npage_template: \"\"")
        << QByteArray("api_token_header: \"X-Quillory-Token\",\npage_template: \"\"");
}

void TstSiteRunner::runTokenFillsOnlyItsEmptyValue()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, expected);
    QCOMPARE(LocalAccess::withRunToken(page), expected);
}

// The site name stands in every page, so changing it makes both pages out of date. One of them is
// held open by a socket and has to be rebuilt at once; the other may wait until it is asked for.
void TstSiteRunner::siteNameChangeReachesPages()
{
    // Both pages are fetched first, so that old copies exist for the change to act on.
    QVERIFY(get(m_httpPort, "/a.html").contains("Alpha"));
    QVERIFY(get(m_httpPort, "/notes/c.html").startsWith("200"));
    QVERIFY(!SiteLinkCheck::readPage(m_output + "/a.html").contains(QStringLiteral("Renamed Garden")));
    QWebSocket socket;
    QSignalSpy connected(&socket, &QWebSocket::connected);
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/updates?sourceFile=a.md").arg(m_wsPort)));
    QVERIFY(connected.wait(5000));

    QSignalSpy sent(m_runner, &ProjectSiteRunner::updateSent);
    const QByteArray answer =
        designerCall(m_httpPort, "/__api__/set-data?dataName=siteName&dataScope=projectMetadata",
                     R"({"dataType":"string","dataScope":"projectMetadata","dataValue":"Renamed Garden"})");
    QVERIFY2(answer.startsWith("200"), answer.constData());
    // The open page is made again with the new name before the pages hear of it.
    QTRY_VERIFY_WITH_TIMEOUT(!sent.isEmpty(), 5000);
    // Read from disk and not over HTTP, since a request could itself cause the page to be made
    // again and hide a missing rebuild.
    QTRY_VERIFY_WITH_TIMEOUT(SiteLinkCheck::readPage(m_output + "/a.html").contains(QStringLiteral("Renamed Garden")),
                             5000);
    QVERIFY(get(m_httpPort, "/a.html").contains("Renamed Garden"));
    // A page open nowhere is made again when it is next asked for.
    QVERIFY(get(m_httpPort, "/notes/c.html").contains("Renamed Garden"));
}

// Names whose special characters are escaped inside the page. An out-of-date page must still lead
// back to its document. The file system in use has to permit angle brackets and double quotes in
// names.
void TstSiteRunner::stalePagesOfEscapedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("ampersand and angle brackets") << QStringLiteral("Weird & <name>.md");
    QTest::newRow("double quotes") << QStringLiteral("Say \"hi\".md");
    QTest::newRow("apostrophe") << QStringLiteral("Tom's notes.md");
}

void TstSiteRunner::stalePagesOfEscapedNames()
{
    QFETCH(QString, name);
    const QString document = m_project + "/" + name;
    // The slash is excluded from encoding so that folders in the path stay separate. The other
    // special characters are sent as percent codes.
    const QByteArray target = '/' + QUrl::toPercentEncoding(FileNameConverter::toHtmlFileName(name), "/");
    const QString page = m_output + "/" + FileNameConverter::toHtmlFileName(name);
    siterunnerWriteFile(document, "# Escaped\n\nVersion one.\n");
    // The request is repeated until the new document has been noticed and its page shows the first
    // text.
    QTRY_VERIFY_WITH_TIMEOUT(get(m_httpPort, target).contains("Version one."), 5000);
    QFile oldPage(page);
    QVERIFY(oldPage.open(QIODevice::ReadOnly));
    // Kept as raw bytes, so that the page put back later is the old one exactly, with its old
    // stamp.
    const QByteArray oldBytes = oldPage.readAll();
    oldPage.close();

    siterunnerWriteFile(document, "# Escaped\n\nVersion two.\n");
    // Waits for the rebuild on disk, so that it is over before the old page is put back. Otherwise
    // it could overwrite that page and the request below would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(SiteLinkCheck::readPage(page).contains(QStringLiteral("Version two.")), 5000);
    // The page as it was before the change: its stamp is older than the
    // project's, so the server makes it again from its document.
    siterunnerWriteFile(page, oldBytes);
    const QByteArray answer = get(m_httpPort, target);
    QVERIFY2(answer.contains("Version two."), answer.left(300).constData());
    QVERIFY(!answer.contains("Version one."));
}

QUILLORY_TEST_MAIN_CORE(TstSiteRunner)
namespace {
// Page sockets as a browser opens them for pages of one origin.
class PageSockets
{
public:
    // The origin carries the HTTP port, as that is where pages come from, while the address uses
    // the WebSocket port.
    PageSockets(quint16 wsPort, const QString &origin)
        : m_address(QStringLiteral("ws://127.0.0.1:%1/updates?sourceFile=a.md").arg(wsPort))
        , m_origin(origin)
    {
    }
    // Starts a connection and returns before it is made, so the caller waits for the state it
    // expects. The pointer stays owned by this object.
    QWebSocket *open()
    {
        m_sockets.push_back(std::make_unique<QWebSocket>(m_origin));
        QWebSocket *socket = m_sockets.back().get();
        // Added together with the socket, so one index serves both lists. It has to be there
        // before the handler below can write to it.
        m_closeCodes.push_back(-1);
        const size_t index = m_sockets.size() - 1;
        // The handler holds an index and not a reference, because the vector may move its elements
        // as more sockets are opened. It also holds this, so the object must stay where it is
        // while its sockets live.
        QObject::connect(socket, &QWebSocket::disconnected, socket,
                         [this, socket, index]() { m_closeCodes[index] = socket->closeCode(); });
        socket->open(m_address);
        return socket;
    }
    QWebSocket *at(size_t i) const { return m_sockets.at(i).get(); }
    size_t size() const { return m_sockets.size(); }
    int closeCode(size_t i) const { return m_closeCodes.at(i); } // -1: still open
    // Counts from the client's side. The runner's openPageSockets() gives the server's side, and
    // the tests compare the cap with both.
    int connectedCount() const
    {
        return static_cast<int>(std::count_if(m_sockets.begin(), m_sockets.end(), [](const auto &socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        }));
    }

private:
    QUrl m_address;
    QString m_origin;
    std::vector<std::unique_ptr<QWebSocket>> m_sockets;
    std::vector<int> m_closeCodes;
};
} // namespace

// Walks through the rules at the cap in order: another origin is refused, the same origin replaces
// its oldest page, a hidden page goes before older shown ones, and a freed place is open to either
// origin. The indices used below need a cap above 20.
void TstSiteRunner::pageSocketsPastTheCap()
{
    QTRY_COMPARE(m_runner->openPageSockets(), 0); // the pages of the tests before
    const int cap = ProjectSiteRunner::maxPageSockets();
    PageSockets pages(m_wsPort, QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort));
    for (int i = 0; i < cap; ++i) {
        // One after another, as pages are visited: the first is the oldest.
        QWebSocket *page = pages.open();
        QTRY_COMPARE(page->state(), QAbstractSocket::ConnectedState);
    }
    QTRY_COMPARE(m_runner->openPageSockets(), cap);

    // A page of the other name of this server has no page of its own to
    // take the place of: refused at its handshake.
    PageSockets otherName(m_wsPort, QStringLiteral("http://localhost:%1").arg(m_httpPort));
    QWebSocket *refused = otherName.open();
    // Attached after open() without missing anything, because the connected signal can only arrive
    // once the event loop runs.
    QSignalSpy refusedConnected(refused, &QWebSocket::connected);
    // A refusal may show as a recorded close code, as an unconnected state or as an error.
    // UnknownSocketError is the value before any error has occurred.
    QTRY_VERIFY_WITH_TIMEOUT(otherName.closeCode(0) != -1 || refused->state() == QAbstractSocket::UnconnectedState
                                 || refused->error() != QAbstractSocket::UnknownSocketError,
                             10000);
    QVERIFY(refusedConnected.isEmpty());
    QCOMPARE(pages.connectedCount(), cap);

    // A new page of the same origin takes the place of the oldest.
    pages.open();
    // The first pages have indices 0 to cap - 1, so the new one is at index cap. With page 0
    // closed, cap + 1 opened less one leaves cap connected.
    QTRY_COMPARE(pages.at(cap)->state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(pages.closeCode(0), ProjectSiteRunner::CLOSE_CODE_REPLACED);
    QCOMPARE(pages.connectedCount(), cap);

    // A page the browser hid goes before older ones that are shown.
    pages.at(10)->sendTextMessage(QStringLiteral("{\"visible\":false}"));
    pages.at(20)->sendTextMessage(QStringLiteral("{\"visible\":false}"));
    // Page 20 was hidden and is shown again, so it must not be chosen. Only page 10 is still
    // hidden.
    pages.at(20)->sendTextMessage(QStringLiteral("{\"visible\":true}"));
    QTest::qWait(200); // the messages are read before the next handshake (no reply to wait for)
    pages.open();
    QTRY_COMPARE(pages.at(cap + 1)->state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(pages.closeCode(10), ProjectSiteRunner::CLOSE_CODE_REPLACED);
    // Page 1 is the oldest now that page 0 is gone. Its code of -1 shows that being hidden counts
    // for more than age.
    QCOMPARE(pages.closeCode(1), -1);
    QCOMPARE(pages.closeCode(20), -1);
    QCOMPARE(m_runner->openPageSockets(), cap);
    QVERIFY(get(m_httpPort, "/a.html").contains("Alpha"));

    // Once a page goes, a page of the other name may listen too.
    pages.at(2)->close();
    QTRY_COMPARE(m_runner->openPageSockets(), cap - 1);
    // The second socket of this origin. The first was refused and was not kept waiting for a free
    // place.
    QWebSocket *next = otherName.open();
    QTRY_COMPARE(next->state(), QAbstractSocket::ConnectedState);
    QTRY_COMPARE(m_runner->openPageSockets(), cap);

    // Closed here because the next tests begin by waiting for a count of zero.
    for (size_t i = 0; i < pages.size(); ++i)
        pages.at(i)->close();
    next->close();
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
}

void TstSiteRunner::newPageHearsChangesPastTheCap()
{
    // The back/forward cache and many tabs keep more pages open than the
    // server listens to; the page the owner opens last still reloads.
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed: the page script cannot be run");
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
    PageSockets pages(m_wsPort, QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort));
    // Has to be more than the cap, so that pages are replaced along the way and the count settles
    // at the cap.
    for (int i = 0; i < 80; ++i) {
        pages.open();
        // Opened one after another, as pages are visited.
        QTRY_VERIFY_WITH_TIMEOUT(pages.at(static_cast<size_t>(i))->state() == QAbstractSocket::ConnectedState
                                     || pages.closeCode(static_cast<size_t>(i)) != -1,
                                 10000);
    }
    QTRY_COMPARE(m_runner->openPageSockets(), ProjectSiteRunner::maxPageSockets());

    static const QRegularExpression stamp(QStringLiteral("project_last_modified: \"(\\d+)\""));
    const QString version = stamp.match(QString::fromUtf8(get(m_httpPort, "/a.html"))).captured(1);
    QVERIFY(!version.isEmpty());
    QProcess page;
    // Errors from node go straight to the test's own output, while its standard output stays
    // readable here.
    page.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    page.start(node, {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/publisher/data/live-reload-page.js"),
                      PathUtils::resourcesDir().filePath(QStringLiteral("__site__/plugins/live-reload.js")),
                      QString::number(m_httpPort), QStringLiteral("a.md"), version});
    QVERIFY(page.waitForStarted(10000));
    QByteArray said;
    // Adds new output to all that was said before and searches the whole, so a line cut between
    // two reads is still found. Once heard, a line stays heard.
    const auto hear = [&page, &said](const QByteArray &line) {
        said += page.readAllStandardOutput();
        return said.contains(line);
    };
    QTRY_VERIFY_WITH_TIMEOUT(hear("listening"), 20000);
    QTest::qWait(300); // no reload from the version the server greets it with
    QVERIFY2(!hear("reloaded"), said.constData());

    siterunnerWriteFile(m_project + "/a.md", "# Alpha\n\nChanged for the newest page.\n");
    QTRY_VERIFY_WITH_TIMEOUT(hear("reloaded"), 20000);
    // The process is ended and waited for, so that its socket is gone when the server's count is
    // checked for zero.
    page.kill();
    page.waitForFinished(5000);
    for (size_t i = 0; i < pages.size(); ++i)
        pages.at(i)->close();
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
}

void TstSiteRunner::hiddenPageGivesWayAndListensWhenShown()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        QSKIP("node is not installed: the page script cannot be run");
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
    const int cap = ProjectSiteRunner::maxPageSockets();
    PageSockets pages(m_wsPort, QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort));
    // Returns a bool instead of using QVERIFY or the QTRY macros, which return without a value and
    // cannot be used in a function that has a result.
    const auto openPages = [&pages](int count) {
        for (int i = 0; i < count; ++i) {
            QWebSocket *socket = pages.open();
            if (!QTest::qWaitFor([socket]() { return socket->state() == QAbstractSocket::ConnectedState; }, 10000))
                return false;
        }
        return true;
    };
    QVERIFY(openPages(10));

    static const QRegularExpression stamp(QStringLiteral("project_last_modified: \"(\\d+)\""));
    const QString version = stamp.match(QString::fromUtf8(get(m_httpPort, "/a.html"))).captured(1);
    QProcess page;
    page.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    page.start(node, {QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/publisher/data/live-reload-page.js"),
                      PathUtils::resourcesDir().filePath(QStringLiteral("__site__/plugins/live-reload.js")),
                      QString::number(m_httpPort), QStringLiteral("a.md"), version});
    QVERIFY(page.waitForStarted(10000));
    QByteArray said;
    // Counts over all output so far, so the expected number grows: the second "listening" below is
    // 2, not 1.
    const auto times = [&page, &said](const QByteArray &line) {
        said += page.readAllStandardOutput();
        return said.count(line);
    };
    QTRY_COMPARE_WITH_TIMEOUT(times("listening"), 1, 20000);
    // Fills the server exactly: 10 pages, the one run by node and cap - 11 more make cap. Ten of
    // them are older than the node page, so being replaced later cannot be put down to its age.
    QVERIFY(openPages(cap - 11));
    QTRY_COMPARE(m_runner->openPageSockets(), cap);

    // The user goes to another tab: the page says so, and a new page takes
    // its place rather than that of the oldest.
    page.write("hide\n");
    QTRY_COMPARE(times("hidden"), 1);
    QTest::qWait(200); // the message is read before the next handshake (no reply to wait for)
    QVERIFY(openPages(1));
    QTRY_COMPARE(times("closed 4001"), 1);
    // Page 0 is the oldest and is still open, so the hidden page was chosen before it.
    QCOMPARE(pages.closeCode(0), -1);

    // Back on it, it listens again, in the place of the oldest.
    page.write("show\n");
    QTRY_COMPARE_WITH_TIMEOUT(times("listening"), 2, 10000);
    QTRY_COMPARE(pages.closeCode(0), ProjectSiteRunner::CLOSE_CODE_REPLACED);
    // Still at the cap after two exchanges: a new page for the hidden one, then the returning page
    // for page 0.
    QCOMPARE(m_runner->openPageSockets(), cap);

    page.kill();
    page.waitForFinished(5000);
    for (size_t i = 0; i < pages.size(); ++i)
        pages.at(i)->close();
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
}

void TstSiteRunner::connectionsWithoutHandshakeAreCapped()
{
    // Plain connections that never send a handshake: the server closes those
    // past its cap, and a page connecting among them still listens.
    std::vector<std::unique_ptr<QTcpSocket>> plain;
    // Opens 40 connections more than the server will hold without a handshake, so at least 40 have
    // to be closed by it.
    for (int i = 0; i < ProjectSiteRunner::MAX_HANDSHAKES + 40; ++i) {
        plain.push_back(std::make_unique<QTcpSocket>());
        plain.back()->connectToHost(QHostAddress::LocalHost, m_wsPort);
    }
    // Every one has been taken, and no more than the cap are held.
    const auto inState = [&plain](QAbstractSocket::SocketState state) {
        return static_cast<int>(std::count_if(plain.begin(), plain.end(), [state](const std::unique_ptr<QTcpSocket> &s) {
            return s->state() == state;
        }));
    };
    // Waits until no connection is still being made, since a low connected count would mean little
    // before that. Those past the cap have been closed by the server by then.
    QTRY_VERIFY_WITH_TIMEOUT(inState(QAbstractSocket::ConnectingState) == 0
                                 && inState(QAbstractSocket::ConnectedState) <= ProjectSiteRunner::MAX_HANDSHAKES,
                             20000);
    // The page tries again as its script does, until a connection that
    // has waited long gives way to it.
    PageSockets pages(m_wsPort, QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort));
    QWebSocket *page = pages.open();
    // Each try opens a new socket if the last one was turned away, up to 50. The outer parentheses
    // are needed because the comma in the capture list would otherwise split the macro's
    // arguments.
    QTRY_VERIFY_WITH_TIMEOUT(([&pages, &page]() {
                                 if (page->state() == QAbstractSocket::UnconnectedState && pages.size() < 50)
                                     page = pages.open();
                                 return page->state() == QAbstractSocket::ConnectedState;
                             }()),
                             20000);
    QVERIFY(m_runner->openHandshakes() <= ProjectSiteRunner::MAX_HANDSHAKES);
    QVERIFY(get(m_httpPort, "/a.html").contains("Alpha"));
    page->close();
    QTRY_COMPARE(m_runner->openPageSockets(), 0);
    // Shows that the page got in before the tries ran out.
    QVERIFY(pages.size() < 50);
}

#include "tst_siterunner.moc"
