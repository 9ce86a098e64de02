// Requests to a running site's server that do not arrive as they should: cut
// off, malformed, over their call's body limit, too slow, or one connection
// too many. None of them may change the project database.

#include "support/HttpTestClient.h"
#include "support/ServedSite.h"
#include "support/TestEnvironment.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/pagetemplate/PageTemplate.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "publisher/server/HttpApiResponder.h"
#include "publisher/server/HttpService.h"
#include "publisher/server/ProjectSiteRunner.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "publisher/site/SiteBlocks.h"
#include "utils/http/QtHttpServer.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
// The server reads its token from QUILLORY_RUN_TOKEN, which initTestCase sets before the site is
// served. head() sends the same value in each call, so the two uses must stay in step.
const QByteArray SITESERVERREQUESTS_TOKEN = "server-requests-token";
const QString SITESERVERREQUESTS_FOOTER = QStringLiteral("_block_99_footer_04_powered_by.html");
// The complete body, 37 bytes long. It must differ from the stock code of the footer block, or the
// complete call would leave the database as it was and the last check of
// unfinishedCallChangesNothing would fail.
const QByteArray NEW_CODE = "<footer>truncated? no, whole</footer>";

// QVERIFY leaves only this helper when it fails; the caller carries on, although the test is
// already marked as failed. Missing parent folders are made first, because opening a file does not
// create them.
void siteserverrequestsWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(content) == content.size());
}

// Frames data as one HTTP chunk: the size in hex, a line end, the data, a line end. The 12 bytes
// of "<footer>trun" get the size line "c". The zero-size chunk that ends a body is left to the
// caller, so a row can also leave it out.
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}
} // namespace

class TstSiteServerRequests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unfinishedCallChangesNothing_data();
    void unfinishedCallChangesNothing();
    void slowCallIsDropped();
    void connectionsPastTheCapAreRefused();

private:
    // The request line and the headers every designer call carries, without
    // the empty line that ends them.
    QByteArray head(const QByteArray &method, const QByteArray &target) const;
    // The raw content of the project's .qyconfig file, or nothing if it cannot be opened. Two
    // failed reads would compare as equal, which is why a caller first checks that the bytes are
    // not empty.
    QByteArray databaseBytes() const;
    // A new template holding one footer block; the block's id.
    int makeFooterBlock(const QString &templateName) const;
    // The stored code as the test's own database handle sees it, or a fixed marker text if the
    // block is gone, so a deleted block shows up as a changed one.
    QString blockCode(int blockId) const;
    bool waitAllClosed() const;

    QString m_project;
    QString m_output;
    // Served through a plain pointer by m_runner, so it has to live longer than the runner.
    std::unique_ptr<ProjectSiteGenerator> m_generator;
    // Owned by this class and deleted in cleanupTestCase. It starts as null so that the delete
    // does no harm if initTestCase stopped early.
    ProjectSiteRunner *m_runner = nullptr;
    quint16 m_httpPort = 0;
    // A second handle on the project the server is working on: the tests create their blocks with
    // it and read back what a call has stored.
    std::shared_ptr<ProjectConfigDatabase> m_database;
};

void TstSiteServerRequests::initTestCase()
{
    // Has to come before the site is served, since the calls carry this token.
    qputenv("QUILLORY_RUN_TOKEN", SITESERVERREQUESTS_TOKEN);
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    m_output = TestEnvironment::makeTempDir(QStringLiteral("output"));
    siteserverrequestsWriteFile(m_project + "/a.md", "# Alpha\n\nFirst document.\n");
    m_generator = std::make_unique<ProjectSiteGenerator>(m_project, m_output, QString());
    m_generator->setGeneratorMode(SITE_GENERATOR_RUN);
    QVERIFY(m_generator->generate());
    // The calls change the database, which a running site answers with a
    // rebuild; the calls are what is tested here, so the rebuilds wait.
    m_runner = serveGeneratedSite(m_generator.get(), 44000, 3600 * 1000);
    QVERIFY(m_runner);
    m_httpPort = m_runner->httpService()->port();
    m_database = ProjectConfigDatabase::create(m_project);
    QVERIFY(m_database);
}

void TstSiteServerRequests::cleanupTestCase()
{
    // Taken down in the reverse order of initTestCase. The runner was given a bare pointer to the
    // generator and must be gone before the generator is.
    m_database.reset();
    delete m_runner;
    m_generator.reset();
}

QByteArray TstSiteServerRequests::head(const QByteArray &method, const QByteArray &target) const
{
    // Host and Origin name the same address, as they do when a page of the site itself makes the
    // call. The port comes from the running service, so head() is usable only after initTestCase.
    const QByteArray host = "127.0.0.1:" + QByteArray::number(m_httpPort);
    return method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host
        + "\r\nX-Quillory-Token: " + SITESERVERREQUESTS_TOKEN + "\r\n";
}

QByteArray TstSiteServerRequests::databaseBytes() const
{
    QFile file(QDir(m_project).filePath(QStringLiteral(".qyconfig")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int TstSiteServerRequests::makeFooterBlock(const QString &templateName) const
{
    // The order matters: the template's id is read after insertTemplate, and the block's id after
    // updateTemplateBlocks has stored the block. The callers pass different names, so the
    // templates do not collide in the shared database.
    PageTemplate pageTemplate(templateName + QStringLiteral(".html"), templateName);
    m_database->pageTemplateDao.insertTemplate(pageTemplate);
    PageTemplateBlock::List blocks{SiteBlocks::loadBlockByName(SITESERVERREQUESTS_FOOTER)};
    m_database->pageTemplateDao.updateTemplateBlocks(pageTemplate.id(), blocks);
    return blocks.front()->id();
}

QString TstSiteServerRequests::blockCode(int blockId) const
{
    const auto block = m_database->pageTemplateDao.findBlockById(blockId);
    return block ? block->blockHtml() : QStringLiteral("(no block)");
}

bool TstSiteServerRequests::waitAllClosed() const
{
    // qWaitFor keeps the event loop running while it polls, and gives up with false after five
    // seconds. Comparing the database before the server has noticed the hang-up could miss a late
    // write.
    const QtHttpServer *server = m_runner->httpService()->server();
    return QTest::qWaitFor([server]() { return server->openConnections() == 0; }, 5000);
}

void TstSiteServerRequests::unfinishedCallChangesNothing_data()
{
    QTest::addColumn<QByteArray>("target"); // %b: the block
    QTest::addColumn<QByteArray>("rest");   // what follows the common headers
    QTest::addColumn<int>("status");        // 0: no answer, the client hangs up
    QTest::addColumn<QByteArray>("whole");  // the same call complete, which does change the block

    const QByteArray update = "/__api__/update-block-code?blockId=%b";
    const QByteArray chunked = "Transfer-Encoding: chunked\r\n\r\n";
    // Content-Length is 37 here, exactly the size of NEW_CODE, so this one is a valid request.
    const QByteArray whole = "Content-Length: " + QByteArray::number(NEW_CODE.size()) + "\r\n\r\n" + NEW_CODE;
    // Announces 40 bytes but sends 12, so the server is still waiting for 28 when the client goes
    // away.
    QTest::newRow("cut in the body") << update << QByteArray("Content-Length: 40\r\n\r\n<footer>trun") << 0 << whole;
    QTest::newRow("cut after the headers") << update << QByteArray("Content-Length: 40\r\n\r\n") << 0 << whole;
    // The chunk itself is intact; without the zero-size chunk after it the body has not ended.
    QTest::newRow("cut before the last chunk") << update << QByteArray(chunked + chunk("<footer>trun")) << 0 << whole;
    QTest::newRow("chunk size not hex")
        << update << QByteArray(chunked + chunk("<footer>trun") + "zz\r\nmore\r\n0\r\n\r\n") << 400 << whole;
    // Size 3 covers "<fo"; the line end must follow at once, but "ot" does.
    QTest::newRow("chunk longer than its size")
        << update << QByteArray(chunked + "3\r\n<footer>trun\r\n0\r\n\r\n") << 400 << whole;
    // 8 + 1,048,576 + 9 bytes, 1,048,593 in all.
    const QByteArray huge = "<footer>" + QByteArray(1024 * 1024, 'x') + "</footer>";
    QTest::newRow("code over the call's limit")
        << update << QByteArray("Content-Length: " + QByteArray::number(huge.size()) + "\r\n\r\n" + huge) << 413
        << whole;
    // The same body without a Content-Length: its size shows only in the chunk's own size line,
    // "100011" in hex.
    QTest::newRow("chunked code over the call's limit")
        << update << QByteArray(chunked + chunk(huge) + "0\r\n\r\n") << 413 << whole;
    // Deleting takes its argument from the address, so five body bytes are already too many. The
    // complete form sends an empty body and removes the block, which changes the database as well.
    QTest::newRow("body on a call without one")
        << QByteArray("/__api__/delete-block?blockId=%b") << QByteArray("Content-Length: 5\r\n\r\nxxxxx") << 413
        << QByteArray("Content-Length: 0\r\n\r\n");
}

void TstSiteServerRequests::unfinishedCallChangesNothing()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, rest);
    QFETCH(int, status);
    QFETCH(QByteArray, whole);
    const int blockId = makeFooterBlock(QStringLiteral("unfinished-%1").arg(QTest::currentDataTag()));
    QVERIFY(blockId > 0);
    target.replace("%b", QByteArray::number(blockId));
    const QString codeBefore = blockCode(blockId);
    // Read after the block was made, so from here on the call is the only thing that can make a
    // difference.
    const QByteArray before = databaseBytes();
    QVERIFY(!before.isEmpty());

    {
        HttpTestClient client(m_httpPort);
        client.send(head("POST", target) + rest);
        if (status != 0) {
            // The server has to close the connection itself after an error. Exactly one answer in
            // the whole stream also shows that leftover body bytes were not taken for a second
            // request.
            QVERIFY(client.waitClosed());
            const QList<RawResponse> responses = HttpTestClient::parseStream(client.received(), true);
            QCOMPARE(responses.size(), 1);
            QCOMPARE(responses[0].status, status);
        }
    } // the client hangs up
    QVERIFY(waitAllClosed());
    QCOMPARE(blockCode(blockId), codeBefore);
    QVERIFY(databaseBytes() == before);

    // The same call, complete, is carried out.
    HttpTestClient client(m_httpPort);
    client.send(head("POST", target) + whole);
    // value(0) yields a default RawResponse when no answer came in time, so the comparison fails
    // instead of reading past the end of the list.
    QCOMPARE(client.responses(1, 10000).value(0).status, 200);
    // Shows that databaseBytes() does notice a carried-out call; without this, the unchanged bytes
    // above would prove little.
    QVERIFY(databaseBytes() != before);
}

void TstSiteServerRequests::slowCallIsDropped()
{
    QtHttpServer *server = m_runner->httpService()->server();
    const QtHttpLimits defaults = server->limits();
    QCOMPARE(defaults.requestDeadlineMs, 30000);
    // Only the deadline differs, so the other limits keep their normal values during this test.
    QtHttpLimits shortDeadline = defaults;
    shortDeadline.requestDeadlineMs = 300;
    server->setLimits(shortDeadline);

    const int blockId = makeFooterBlock(QStringLiteral("slow"));
    const QString codeBefore = blockCode(blockId);
    const QByteArray before = databaseBytes();
    // 317 bytes, one every 10 ms, take at least 3.17 seconds against a deadline of 0.3. Data keeps
    // arriving throughout, so a limit on idle time alone would not end this call.
    const QByteArray body = "<footer>" + QByteArray(300, 's') + "</footer>";
    HttpTestClient client(m_httpPort);
    client.send(head("POST", "/__api__/update-block-code?blockId=" + QByteArray::number(blockId))
                + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n");
    // A byte every 10 ms: the whole body would take more than three seconds.
    for (int i = 0; i < body.size() && !client.isClosed(); ++i) {
        client.send(body.mid(i, 1));
        QTest::qWait(10);
    }
    // Put back before the first check that can leave the function, because the tests share one
    // server.
    server->setLimits(defaults);
    QVERIFY(client.waitClosed());
    const QList<RawResponse> responses = HttpTestClient::parseStream(client.received(), true);
    QCOMPARE(responses.size(), 1);
    QCOMPARE(responses[0].status, 408);
    QCOMPARE(blockCode(blockId), codeBefore);
    QVERIFY(databaseBytes() == before);
}

void TstSiteServerRequests::connectionsPastTheCapAreRefused()
{
    // The arithmetic below needs to start from zero open connections; earlier tests may still have
    // some closing.
    QVERIFY(waitAllClosed());
    const QtHttpServer *server = m_runner->httpService()->server();
    const int cap = server->limits().maxConnections;
    // The crowd of 200 must be larger than the cap, or nobody would be refused.
    QVERIFY(cap > 0 && cap < 200);
    HttpTestClient normal(m_httpPort);
    // Waiting until the server has counted this connection makes sure it holds its place before
    // the crowd arrives.
    QVERIFY(QTest::qWaitFor([server]() { return server->openConnections() == 1; }, 5000));

    std::vector<std::unique_ptr<HttpTestClient>> idle;
    for (int i = 0; i < 200; ++i)
        idle.push_back(std::make_unique<HttpTestClient>(m_httpPort));
    const auto refused = [&idle]() {
        int count = 0;
        for (const auto &client : idle)
            count += client->isClosed() ? 1 : 0;
        return count;
    };
    // One place is taken, so cap - 1 of the crowd get in. With a cap of 100, 99 stay open and 101
    // are closed.
    QVERIFY(QTest::qWaitFor([&]() { return refused() == 200 - (cap - 1); }, 10000));
    QCOMPARE(server->openConnections(), cap);
    // Relies on connections being admitted in the order they were opened: the first cap - 1 hold
    // the free places, and the rest each got a single 503 before being closed.
    for (int i = cap - 1; i < 200; ++i) {
        const QList<RawResponse> responses = HttpTestClient::parseStream(idle[i]->received(), true);
        QCOMPARE(responses.size(), 1);
        QCOMPARE(responses[0].status, 503);
    }

    // The connection opened before the crowd is still answered.
    const int blockId = makeFooterBlock(QStringLiteral("crowded"));
    normal.send(head("GET", "/__api__/get-block-code?blockId=" + QByteArray::number(blockId)) + "\r\n");
    const RawResponse answer = normal.responses(1, 10000).value(0);
    QCOMPARE(answer.status, 200);
    QCOMPARE(QString::fromUtf8(answer.body), blockCode(blockId));
}

QUILLORY_TEST_MAIN_CORE(TstSiteServerRequests)
#include "tst_siteserverrequests.moc"
