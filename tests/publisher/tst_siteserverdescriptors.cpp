#include "support/HttpTestClient.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

#include <csignal>
#include <sys/resource.h>

// The site server of the real program, out of descriptors: both listeners
// wait without spinning, and serve again once descriptors are free.
namespace {
QByteArray descriptorsGet(quint16 port, const QByteArray &target)
{
    HttpTestClient client(port);
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
    const QList<RawResponse> responses = client.responses(1, 10000);
    return responses.isEmpty() ? QByteArray() : QByteArray::number(responses[0].status) + '\n' + responses[0].body;
}

// The system calls a traced child made, counted in the trace file: the lines
// of failed accepts, whatever the thread.
int failedAccepts(const QString &traceFile)
{
    QFile file(traceFile);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int failed = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.contains("accept") && line.contains("= -1 EMFILE"))
            ++failed;
    }
    return failed;
}

qint64 childOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().split(' ').value(0).toLongLong();
}
} // namespace

class TstSiteServerDescriptors : public QObject
{
    Q_OBJECT

private slots:
    void listenersWaitOutOfDescriptors();
};

void TstSiteServerDescriptors::listenersWaitOutOfDescriptors()
{
    // Every system call is counted by the tracer, not by the program.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed: the accept calls cannot be counted");
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("project"));
    const QString output = TestEnvironment::makeTempDir(QStringLiteral("output"));
    QFile document(project + QStringLiteral("/a.md"));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("# Alpha\n\nA page.\n");
    document.close();
    const QString traceFile = TestEnvironment::makeTempDir(QStringLiteral("trace")) + QStringLiteral("/accepts");
    const quint16 base = freeBasePort(43000);
    QVERIFY(base != 0);

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLORY_RUN_HTTP_PORT"), QString::number(base));
    environment.insert(QStringLiteral("QUILLORY_RUN_WS_PORT"), QString::number(base + 10));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray said;
    connect(&process, &QProcess::readyRead, [&process, &said]() { said += process.readAll(); });
    process.start(strace, {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                           QStringLiteral("trace=accept,accept4"), QStringLiteral("-o"), traceFile,
                           QStringLiteral(QUILLORY_BINARY_DIR "/bin/quillory"), QStringLiteral("--publisher-cli"),
                           QStringLiteral("run"), QStringLiteral("-p"), project, QStringLiteral("-o"), output});
    QVERIFY(process.waitForStarted(10000));
    const auto stopChild = qScopeGuard([&process]() {
        if (const qint64 child = childOf(process.processId()))
            ::kill(static_cast<pid_t>(child), SIGKILL);
        process.waitForFinished(10000);
    });
    QTRY_VERIFY_WITH_TIMEOUT(said.contains("\"done\":true") || process.state() == QProcess::NotRunning, 60000);
    if (process.state() == QProcess::NotRunning && said.contains("PTRACE"))
        QSKIP("the tracer may not trace here");
    QVERIFY2(said.contains(QStringLiteral("http://127.0.0.1:%1").arg(base).toUtf8()), said.constData());
    const qint64 server = childOf(process.processId());
    QVERIFY(server > 0);

    // The listeners have accepted before.
    QVERIFY(descriptorsGet(base, "/a.html").startsWith("200\n"));
    QVERIFY(descriptorsGet(base, "/a.html").startsWith("200\n"));

    // A few descriptors are left to the server, then taken by connections
    // that send nothing; more wait on both ports.
    // A limit caps the numbers of new descriptors: it is put just above the
    // fourth number free.
    QSet<int> open;
    for (const QString &entry : QDir(QStringLiteral("/proc/%1/fd").arg(server)).entryList(QDir::Files | QDir::System))
        open.insert(entry.toInt());
    int limit = 0;
    for (int free = 0; free < 4; ++limit)
        free += open.contains(limit) ? 0 : 1;
    rlimit lowered{};
    lowered.rlim_cur = lowered.rlim_max = static_cast<rlim_t>(limit);
    QCOMPARE(::prlimit(static_cast<pid_t>(server), RLIMIT_NOFILE, &lowered, nullptr), 0);
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 12; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, i < 9 ? base : base + 10);
    }
    QTRY_VERIFY_WITH_TIMEOUT(failedAccepts(traceFile) > 0, 20000);
    // Both listeners have met the want by now, or do within a pause.
    QTest::qWait(1500);

    // While descriptors are wanting: a few tries a second, not a spin.
    const int before = failedAccepts(traceFile);
    QVERIFY(before > 0);
    QElapsedTimer window;
    window.start();
    QTest::qWait(3000);
    const int during = failedAccepts(traceFile) - before;
    const double seconds = window.elapsed() / 1000.0;
    QVERIFY2(during <= qRound(2 * 3 * seconds) + 4,
             qPrintable(QStringLiteral("%1 failed accepts in %2 s").arg(during).arg(seconds)));
    // Said once per listener, not once per try.
    QVERIFY2(said.count("could not be accepted") >= 1, said.right(800).constData());
    QVERIFY2(said.count("could not be accepted") <= 2, said.right(800).constData());

    // Descriptors are free again: pages are answered.
    idle.clear();
    QElapsedTimer again;
    again.start();
    QByteArray answer;
    while (!answer.startsWith("200\n") && again.elapsed() < 30000)
        answer = descriptorsGet(base, "/a.html");
    if (!answer.startsWith("200\n"))
        qWarning().noquote() << "--- the program said ---\n" << QString::fromUtf8(said);
    QVERIFY2(answer.startsWith("200\n"), answer.constData());
}

QUILLORY_TEST_MAIN_CORE(TstSiteServerDescriptors)
#include "tst_siteserverdescriptors.moc"
