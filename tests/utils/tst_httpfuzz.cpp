// Feeds the request parser of the local HTTP server with the seed requests of
// data/http-corpus and a fixed number of inputs derived from them (mutated,
// spliced, cut, split at random points), each on a fresh connection. The
// server must not crash, hang or trip the sanitizers, and whatever it writes
// back must be a sequence of well-formed HTTP/1.1 responses.

#include "support/HttpTestClient.h"
#include "support/TestEnvironment.h"
#include "utils/http/QtHttpConnection.h"
#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/http/QtHttpServer.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
constexpr int kGeneratedInputs = 2500;
// Fixed, so that each run makes the same inputs and the same cuts. One generator serves both, so
// another draw anywhere changes everything after it.
constexpr quint32 kSeed = 20261214;

// Takes a random seed from the corpus, which must not be empty, and applies one to six edits in
// turn, each working on the result of the one before. The input may become empty on the way; later
// edits then work at position 0.
QByteArray mutate(QRandomGenerator &random, const QList<QByteArray> &corpus)
{
    QByteArray input = corpus.at(random.bounded(corpus.size()));
    const int steps = 1 + random.bounded(6);
    static const QList<QByteArray> tokens = {"\r\n", "\r\n\r\n", ":", " ", "%", "%00", "%2e%2e/", "..", "\n",
                                             "Content-Length: 99999999999999999999\r\n",
                                             "Transfer-Encoding: chunked\r\n", "Connection: close\r\n",
                                             "HTTP/1.0", "HTTP/1.1", "ffffffff\r\n", "\x00", "\xff\xfe"};
    for (int i = 0; i < steps; ++i) {
        // The position may equal the size, meaning the end: fine for inserting, but one too far
        // for overwriting, hence the qMin() below. With 10 bytes, position 10 becomes index 9.
        const int pos = input.isEmpty() ? 0 : random.bounded(input.size() + 1);
        switch (random.bounded(7)) {
        case 0: // flip a byte
            if (!input.isEmpty())
                input[qMin(pos, input.size() - 1)] = char(random.bounded(256));
            break;
        case 1: // insert random bytes
            // Counts down to 0 inclusive, so it inserts one to eight bytes.
            for (int n = random.bounded(8); n >= 0; --n)
                input.insert(pos, char(random.bounded(256)));
            break;
        case 2: // insert a token that matters to the grammar
            input.insert(pos, tokens.at(random.bounded(tokens.size())));
            break;
        case 3: // cut
            input.truncate(pos);
            break;
        case 4: // remove a stretch
            input.remove(pos, random.bounded(16));
            break;
        case 5: // splice another seed
            input.insert(pos, corpus.at(random.bounded(corpus.size())));
            break;
        default: // repeat a stretch
            // Copies up to 63 bytes and inserts them one to four times, so one step adds at most
            // 252 bytes.
            input.insert(pos, input.mid(pos, random.bounded(64)).repeated(1 + random.bounded(4)));
            break;
        }
    }
    return input;
}
} // namespace

class TstHttpFuzz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void corpusAndMutations();

private:
    void runOne(const QByteArray &input, QRandomGenerator &random);

    QTcpServer m_listener;
    QList<QByteArray> m_corpus;
    // Counts requests over all connections, not for one input.
    int m_requestsSeen = 0;
};

void TstHttpFuzz::initTestCase()
{
    QVERIFY(m_listener.listen(QHostAddress::LocalHost, 0));
    const QDir dir(QStringLiteral(QUILLORY_TESTS_SOURCE_DIR "/utils/data/http-corpus"));
    // Sorted by name because mutate() picks seeds by index; in another order the same random
    // numbers would give other inputs.
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_corpus.append(file.readAll());
    }
    QVERIFY(m_corpus.size() >= 10);
}

// Serves one input on a connection of its own and checks whatever comes back. A failed check
// returns only from this method, so the caller has to ask currentTestFailed() after each call.
void TstHttpFuzz::runOne(const QByteArray &input, QRandomGenerator &random)
{
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, m_listener.serverPort());
    // Client and server share this thread. The system completes the connection while the listener
    // still holds it in its queue, so the client can wait first and the listener can accept
    // afterwards.
    QVERIFY(client.waitForConnected(5000));
    QVERIFY(m_listener.waitForNewConnection(5000));
    QTcpSocket *serverSide = m_listener.nextPendingConnection();
    QVERIFY(serverSide);

    QtHttpLimits limits;
    // Kept small, so that inputs of a few kilobytes can already go over the limits.
    limits.maxHeaderBytes = 2048;
    limits.maxBodyBytes = 4096;
    auto *connection = new QtHttpConnection(serverSide, nullptr, limits);
    connect(connection, &QtHttpConnection::newRequest, this, [this](QtHttpRequest *request, QtHttpResponse *response) {
        ++m_requestsSeen;
        request->storeBody();
        connect(request, &QtHttpRequest::end, request, [request, response]() {
            const QByteArray body = request->methodString().toUtf8() + ' ' + request->path().toUtf8() + ' '
                + QByteArray::number(request->body().size());
            // Has to match the body exactly, or parsing the answers would lose its place: "GET /
            // 0" gives 7.
            response->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
            response->writeHead(200);
            response->end(body);
            request->deleteLater();
        });
    });

    // Feed the input in pieces cut at random points.
    int pos = 0;
    while (pos < input.size()) {
        // Gives one up to all of the remaining bytes, so the loop always moves on and ends exactly
        // at the input's size. An empty input feeds nothing.
        const int piece = 1 + random.bounded(qMax(1, input.size() - pos));
        connection->feed(input.constData() + pos, qMin(piece, input.size() - pos));
        pos += piece;
    }
    serverSide->flush();
    QCoreApplication::processEvents();
    // The result is ignored, since an input may rightly draw no answer. At 5 ms each, the 2500
    // generated inputs wait 12.5 seconds at most here.
    client.waitForReadyRead(5);
    QCoreApplication::processEvents();
    const QByteArray answer = client.readAll();
    delete connection;
    // Runs pending deletions now, so that requests released with deleteLater() don't pile up from
    // one input to the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    int consumed = 0;
    const QList<RawResponse> responses = HttpTestClient::parseStream(answer, false, &consumed);
    for (const RawResponse &response : responses) {
        QVERIFY2(response.statusLine.startsWith("HTTP/1.1 "), response.statusLine.constData());
        QVERIFY2(response.status >= 200 && response.status < 600, response.statusLine.constData());
        QVERIFY(response.headers.contains("connection"));
        QVERIFY(response.headers.contains("date"));
    }
    // Anything after the complete responses is the start of one more.
    const QByteArray rest = answer.mid(consumed);
    // A cut-off "HTT" or "HTTP/1.1 200 O" passes, as its first nine bytes or fewer begin "HTTP/1.1
    // "; any other leftover fails.
    QVERIFY2(rest.isEmpty() || QByteArray("HTTP/1.1 ").startsWith(rest.left(9)), rest.left(40).constData());
}

void TstHttpFuzz::corpusAndMutations()
{
    QRandomGenerator random(kSeed);
    for (const QByteArray &seed : qAsConst(m_corpus)) {
        runOne(seed, random);
        if (QTest::currentTestFailed())
            return;
    }
    // Checked after the unchanged seeds: without a single request reaching the handler, the run
    // would prove little about the answers.
    QVERIFY(m_requestsSeen > 0);
    for (int i = 0; i < kGeneratedInputs; ++i) {
        const QByteArray input = mutate(random, m_corpus);
        runOne(input, random);
        if (QTest::currentTestFailed()) {
            // Percent-encoded so that control and binary bytes can be read in the output. The cut
            // points aren't part of the message; they depend on the generator's state.
            qWarning("failing input %d: %s", i, input.toPercentEncoding().constData());
            return;
        }
    }
}

QUILLORY_TEST_MAIN_CORE(TstHttpFuzz)
#include "tst_httpfuzz.moc"
