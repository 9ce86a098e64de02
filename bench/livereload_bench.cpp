// Live-reload latency of the "run" task: the real program serves a project;
// this program edits one document 50 times and measures, for each edit, the
// time from writing the file to the update message on the live-reload socket,
// and to the new page being served. Prints median and 95th percentile.
//
//   livereload_bench QUILLORY_BINARY PROJECT_DIR DOCUMENT [EDITS]
//
// DOCUMENT is relative to PROJECT_DIR; its page is the document's page name.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
// Polls rather than sleeps: each pass tests the condition first and then handles pending events
// for up to 5 ms. The program never calls exec(), so output from the server process, network
// replies and socket messages are delivered while this loop turns. Returns false once the time is
// up.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Picks a measured value by nearest rank, without interpolation, sorting its own copy so the
// caller's order stays. With 50 values, p = 0.95 gives 0.95 * 49 + 0.5 = 47.05, so index 47, the
// 48th smallest.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
    return values[index];
}

// Lower-cases the whole relative path and swaps whatever follows the last dot: "Guide/Intro.md"
// becomes "guide/intro.html".
QString pageOf(const QString &document)
{
    QString name = document.toLower();
    name.chop(name.size() - name.lastIndexOf(QLatin1Char('.')));
    return name + QStringLiteral(".html");
}
} // namespace

// Exits with 2 for missing arguments or an unreadable document, and with 1 when the server, the
// socket or an edit fails.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: livereload_bench QUILLORY_BINARY PROJECT_DIR DOCUMENT [EDITS]\n");
        return 2;
    }
    const QString binary = QString::fromLocal8Bit(argv[1]);
    const QString project = QString::fromLocal8Bit(argv[2]);
    const QString document = QString::fromLocal8Bit(argv[3]);
    const int edits = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 50;
    const QString documentPath = QDir(project).filePath(document);
    QFile original(documentPath);
    if (!original.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(documentPath));
        return 2;
    }
    // These bytes are the base of every edit and are written back after the last one.
    const QByteArray text = original.readAll();
    original.close();

    // Declared before the process, so it is destroyed after it: the output directory is removed
    // only once the server is gone.
    QTemporaryDir output;
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLORY_RUN_TOKEN"), QStringLiteral("bench-token"));
    server.setProcessEnvironment(environment);
    QByteArray printed;
    // Output may arrive in pieces, so it is gathered here and the wait below parses the whole of
    // it again on each pass.
    QObject::connect(&server, &QProcess::readyReadStandardOutput, [&]() { printed += server.readAllStandardOutput(); });
    QElapsedTimer startup;
    startup.start();
    server.start(binary, {"--publisher-cli", "clean", "run", "-p", project, "-o", output.path()});
    QString base;
    // A line cut short or not JSON yields an empty object and is passed over. The wait also ends
    // when the process stops, so a failed start is reported without using up the ten minutes; the
    // empty base then tells it from success.
    if (!waitFor(
            [&]() {
                for (const QByteArray &line : printed.split('\n')) {
                    const QJsonObject object = QJsonDocument::fromJson(line).object();
                    if (object.value(QStringLiteral("done")).toBool())
                        base = object.value(QStringLiteral("message")).toString();
                }
                return !base.isEmpty() || server.state() == QProcess::NotRunning;
            },
            600000)
        || base.isEmpty()) {
        std::fprintf(stderr, "the server did not start:\n%s\n", printed.constData());
        return 1;
    }
    std::printf("generated and serving after %.2f s at %s\n", startup.elapsed() / 1000.0, qPrintable(base));

    QNetworkAccessManager network;
    // Makes the asynchronous request blocking. After 60 seconds it returns whatever has arrived,
    // possibly nothing.
    auto fetch = [&](const QString &path) {
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(base + QLatin1Char('/') + path)));
        waitFor([reply]() { return reply->isFinished(); }, 60000);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    };
    const QString page = pageOf(document);
    const QByteArray wsAnswer = fetch(QStringLiteral("__api__/ws"));
    const int port = QJsonDocument::fromJson(wsAnswer).object().value(QStringLiteral("port")).toInt();
    QWebSocket socket;
    QList<QString> messages;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &message) { messages.append(message); });
    QUrl wsUrl(QStringLiteral("ws://127.0.0.1:%1/updates").arg(port));
    // Percent-encoding keeps characters such as & or # in the name from splitting the query. The
    // name keeps its case here, unlike the page name.
    wsUrl.setQuery(QStringLiteral("sourceFile=") + QString::fromUtf8(QUrl::toPercentEncoding(document)));
    socket.open(wsUrl);
    if (!waitFor([&]() { return socket.state() == QAbstractSocket::ConnectedState; }, 10000)) {
        std::fprintf(stderr, "no live-reload socket\n");
        return 1;
    }
    fetch(page);

    std::vector<double> toMessage;
    std::vector<double> toPage;
    for (int i = 0; i < edits; ++i) {
        // A page left from an earlier edit cannot match: "edit-marker-1" is part of
        // "edit-marker-10", but the longer number comes later.
        const QByteArray marker = "edit-marker-" + QByteArray::number(i);
        // A message left from the previous edit would end the wait below at once.
        messages.clear();
        QElapsedTimer timer;
        // Both figures count from here, so they include writing the file, and the page figure
        // includes the wait for the message.
        timer.start();
        QFile file(documentPath);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text + "\n\n" + marker + "\n");
        file.close();
        if (!waitFor([&]() { return !messages.isEmpty(); }, 60000)) {
            std::fprintf(stderr, "no update message for edit %d\n", i);
            return 1;
        }
        toMessage.push_back(timer.nsecsElapsed() / 1e6);
        // Requests follow one another without a pause, so the figure is only as fine as one fetch
        // takes.
        while (!fetch(page).contains(marker)) {
            if (timer.elapsed() > 60000) {
                std::fprintf(stderr, "the page never showed edit %d\n", i);
                return 1;
            }
        }
        toPage.push_back(timer.nsecsElapsed() / 1e6);
        // Let the watcher settle so that edits do not merge.
        waitFor([]() { return false; }, 100);
    }
    QFile restore(documentPath);
    restore.open(QIODevice::WriteOnly | QIODevice::Truncate);
    restore.write(text);
    restore.close();

    QNetworkRequest quit(QUrl(base + QStringLiteral("/__api__/quit")));
    // Must equal the token put in the server's environment above.
    quit.setRawHeader("X-Quillory-Token", "bench-token");
    QNetworkReply *reply = network.get(quit);
    waitFor([reply]() { return reply->isFinished(); }, 10000);
    server.waitForFinished(10000);

    std::printf("%-34s %10s %10s\n", ("edits: " + QByteArray::number(edits)).constData(), "median ms", "p95 ms");
    std::printf("%-34s %10.1f %10.1f\n", "write -> update message", percentile(toMessage, 0.5),
                percentile(toMessage, 0.95));
    std::printf("%-34s %10.1f %10.1f\n", "write -> new page served", percentile(toPage, 0.5), percentile(toPage, 0.95));
    return 0;
}
