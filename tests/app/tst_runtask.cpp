// The "run" task of the real program: it serves a fixture project until the
// "quit" call with the run token, SIGINT or SIGTERM, then exits with 0.

#include "support/HttpTestClient.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <signal.h>

namespace {
// The same value goes into the child's environment and into the request header, and the server
// compares the two.
const QByteArray kToken = "run-task-token-42";

// Creates missing parent folders first. QVERIFY needs a void function, and on failure it leaves
// only this helper, not the calling test.
void runtaskWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// One running publisher and what it printed.
class RunningSite
{
public:
    // Starts the program without waiting for it. The environment and the output handler are set up
    // before the start, so the child sees the ports and token and no output is missed.
    RunningSite(const QString &project, const QString &outputDir, quint16 httpPort, quint16 wsPort)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLORY_RUN_TOKEN"), QString::fromLatin1(kToken));
        environment.insert(QStringLiteral("QUILLORY_RUN_HTTP_PORT"), QString::number(httpPort));
        environment.insert(QStringLiteral("QUILLORY_RUN_WS_PORT"), QString::number(wsPort));
        process.setProcessEnvironment(environment);
        // Keeps error output out of the collected text, which is searched for progress lines.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this]() { output += process.readAllStandardOutput(); });
        process.start(QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"),
                      {"--publisher-cli", "clean", "run", "-p", project, "-o", outputDir});
    }
    ~RunningSite()
    {
        // Ends a child left over from a failed check. Waiting here, while the output buffer still
        // exists, matters because the read handler appends to it.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The progress lines printed so far.
    QList<QJsonObject> messages() const
    {
        QList<QJsonObject> result;
        // The whole output is parsed anew on each call. Plain log lines and a line that has only
        // half arrived are not JSON objects and are skipped.
        for (const QByteArray &line : output.split('\n')) {
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject() && doc.object().contains(QStringLiteral("progressPercent")))
                result.append(doc.object());
        }
        return result;
    }
    // Also returns true when the process has ended early, which saves the two minutes of waiting.
    // Callers must therefore still check the messages or the served page.
    bool waitServing()
    {
        return QTest::qWaitFor(
            [this]() {
                const auto all = messages();
                return (!all.isEmpty() && all.last().value(QStringLiteral("done")).toBool())
                    || process.state() == QProcess::NotRunning;
            },
            120000);
    }
    bool waitFinished() { return QTest::qWaitFor([this]() { return process.state() == QProcess::NotRunning; }, 30000); }

    QProcess process;
    QByteArray output;
};

// Returns a port that is free together with the next one, or 0 if none is found. The process id
// spreads parallel runs: id 1234 gives 34 * 20, so the search starts at 30680 and goes on to
// 30777. The probes close on return, which frees the ports for the child.
quint16 freeBasePort()
{
    for (quint16 base = 30000 + quint16(QCoreApplication::applicationPid() % 300) * 20; base < 60000; base += 97) {
        QTcpServer a;
        QTcpServer b;
        if (a.listen(QHostAddress::LocalHost, base) && b.listen(QHostAddress::LocalHost, base + 1))
            return base;
    }
    return 0;
}

// Extra headers must each end with CRLF, as the blank line closing the request is added here.
// Without a response the result is a default one, so the caller's status check fails instead of
// reading past the list.
RawResponse call(quint16 port, const QByteArray &target, const QByteArray &headers = QByteArray())
{
    HttpTestClient client(port);
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + headers
                + "\r\n");
    return client.responses(1).value(0);
}
} // namespace

class TstRunTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void servesUntilQuitWithToken();
    void stopsOnSignal_data();
    void stopsOnSignal();

private:
    QString m_project;
};

void TstRunTask::initTestCase()
{
    m_project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    runtaskWriteFile(m_project + "/Welcome.md", "# Welcome\n\nServed by the run task.\n");
    runtaskWriteFile(m_project + "/notes/second.md", "# Second\n\nMore.\n");
}

void TstRunTask::servesUntilQuitWithToken()
{
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    // The first port is taken by another listener: the next one is used.
    QTcpServer blocker;
    QVERIFY(blocker.listen(QHostAddress::LocalHost, base));
    // With the base 30680 held by the blocker, the site has to move to 30681, and its second port
    // is asked for at 30690.
    RunningSite site(m_project, TestEnvironment::makeTempDir(QStringLiteral("out")), base, base + 10);
    QVERIFY(site.waitServing());
    const QList<QJsonObject> messages = site.messages();
    QVERIFY2(!messages.isEmpty(), site.output.constData());
    const QJsonObject last = messages.last();
    QCOMPARE(last.value(QStringLiteral("done")).toBool(), true);
    const quint16 port = base + 1;
    QCOMPARE(last.value(QStringLiteral("message")).toString(), QStringLiteral("http://127.0.0.1:%1").arg(port));
    QVERIFY(site.output.contains("Executing 'run' task..."));
    QVERIFY(site.output.contains("Launching website..."));

    const RawResponse page = call(port, "/welcome.html");
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("Served by the run task."));
    // The server's own pages need the token to make calls that it would otherwise refuse.
    QVERIFY(page.body.contains(kToken)); // handed to the server's own pages

    const RawResponse refused = call(port, "/__api__/quit");
    QCOMPARE(refused.status, 403);
    // Gives a quit that was wrongly obeyed time to take effect. The wait handles events, so the
    // process state is up to date afterwards.
    QTest::qWait(200);
    QCOMPARE(site.process.state(), QProcess::Running);
    QCOMPARE(call(port, "/welcome.html").status, 200);

    // The same call as before, now with the token; the header alone makes the difference.
    const RawResponse accepted = call(port, "/__api__/quit", "X-Quillory-Token: " + kToken + "\r\n");
    QCOMPARE(accepted.status, 200);
    QCOMPARE(accepted.body, QByteArray("{}"));
    QVERIFY(site.waitFinished());
    QCOMPARE(site.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(site.process.exitCode(), 0);
}

void TstRunTask::stopsOnSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TstRunTask::stopsOnSignal()
{
    QFETCH(int, signalNumber);
    const quint16 base = freeBasePort();
    QVERIFY(base != 0);
    RunningSite site(m_project, TestEnvironment::makeTempDir(QStringLiteral("out")), base, base + 10);
    QVERIFY(site.waitServing());
    QCOMPARE(call(base, "/welcome.html").status, 200);
    // A result of 0 means that the signal was sent, not that the child has reacted.
    QCOMPARE(::kill(static_cast<pid_t>(site.process.processId()), signalNumber), 0);
    QVERIFY(site.waitFinished());
    // The default action of either signal would show up as a crash exit. A normal exit with 0
    // proves that the program catches it and shuts down in order.
    QCOMPARE(site.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(site.process.exitCode(), 0);
    // The sockets are closed: nothing listens any more.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, base));
}

QUILLORY_TEST_MAIN_CORE(TstRunTask)
#include "tst_runtask.moc"
