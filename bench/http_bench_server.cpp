// The local HTTP server core answering one fixed page, for the throughput
// benchmark (http_bench.sh). Usage: http_bench_server PORT FILE
// Prints "listening" once it accepts connections; runs until killed.

#include "utils/http/QtHttpRequest.h"
#include "utils/http/QtHttpResponse.h"
#include "utils/http/QtHttpServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The same event dispatcher as the command-line publisher that runs the server.
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    // Debug lines would measure the log, not the server.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    if (argc < 3) {
        std::fprintf(stderr, "usage: http_bench_server PORT FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 2;
    }
    const QByteArray page = file.readAll();
    const QString length = QString::number(page.size());

    QtHttpServer server;
    if (!server.listen(static_cast<quint16>(QString::fromLocal8Bit(argv[1]).toUInt()))) {
        std::fprintf(stderr, "cannot listen on %s\n", argv[1]);
        return 1;
    }
    QObject::connect(&server, &QtHttpServer::newRequest, [&](QtHttpRequest *request, QtHttpResponse *response) {
        QObject::connect(request, &QtHttpRequest::end, request, [=]() {
            response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("text/html"));
            response->setHeader(QStringLiteral("Content-Length"), length);
            response->writeHead(200);
            response->end(page);
            request->deleteLater();
        });
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}
