// Feedback with a large log: the time from pressing Send until the service's
// answer closes the dialog, the longest stall of the GUI thread meanwhile, and
// the peak memory above the start, for a log of a given size.
//
//   feedback_bench MODE KIND MEGABYTES
//
// MODE  "dialog"    the feedback dialog as it ships: the report is built on a
//                   worker thread and posted to a local service;
//       "gui"       the same request, the report built on the GUI thread;
//       "percell"   only the two scrambling passes, with one object per
//                   matrix cell and per position (a matrix of shared rows of
//                   shared cells), for comparison with the flat arrays.
//       "flat"      only the two scrambling passes as they ship.
// KIND  "text" (log lines, compressing as real logs do) or "random" (does not
//       compress: the worst case for the body's size).
//
// One mode per process, so each peak is its own; bench/feedback_bench.sh runs
// them side by side.

#include "app/feedback/FeedbackDialog.h"
#include "app/feedback/FeedbackReport.h"
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "utils/encoding/MatrixEncoding.h"
#include "utils/encoding/SimpleUUID.h"
#include "utils/encoding/SquareMatrix.h"
#include "utils/http/HttpClient.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Resident and peak resident memory of this process, in kB.
qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(static_cast<int>(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QByteArray makeLog(const QString &kind, qint64 bytes)
{
    QByteArray log;
    log.reserve(static_cast<int>(bytes));
    QRandomGenerator random(42);
    if (kind == QLatin1String("random")) {
        log.resize(static_cast<int>(bytes));
        random.fillRange(reinterpret_cast<quint32 *>(log.data()), static_cast<qsizetype>(bytes / 4));
        return log;
    }
    static const char *const words[] = {"MainWindow::onTick", "DocumentEditPanel::save", "HttpClient::send",
                                        "ProjectsTreeModel::refresh", "BackgroundTask::doLoad"};
    qint64 line = 0;
    while (log.size() < bytes) {
        log += "2026-12-15 08:" + QByteArray::number(10 + line % 50) + ":" + QByteArray::number(10 + line % 49)
               + ".";
        log += QByteArray::number(100 + random.bounded(900)) + " [debug] " + words[random.bounded(5)];
        log += " - path=/home/writer/Projects/Garden/notes-" + QByteArray::number(random.bounded(5000))
               + ".md, size=" + QByteArray::number(random.bounded(1000000)) + "\n";
        ++line;
    }
    log.truncate(static_cast<int>(bytes));
    return log;
}

// The scrambler with an object per cell: rows and cells behind shared
// pointers, positions as shared objects in a shared list.
struct CellPosition
{
    int row = -1;
    int column = -1;
};
using CellRow = std::shared_ptr<std::vector<QChar>>;
using CellRows = std::shared_ptr<std::vector<CellRow>>;
using PositionList = std::shared_ptr<std::vector<std::shared_ptr<CellPosition>>>;

PositionList perCellSequence(const AbstractMatrix &matrix)
{
    auto list = std::make_shared<std::vector<std::shared_ptr<CellPosition>>>();
    const int n = matrix.squareLength();
    matrix.visitPositions([&](qint64 cell) {
        auto position = std::make_shared<CellPosition>();
        position->row = static_cast<int>(cell / n);
        position->column = static_cast<int>(cell % n);
        list->push_back(position);
    });
    return list;
}

QString perCellEncode(const QString &text, MatrixEncoding::MatrixType type)
{
    const int n = AbstractMatrix::calculateSquareLength(text.size());
    std::unique_ptr<AbstractMatrix> matrix;
    if (type == MatrixEncoding::Spiral)
        matrix = std::make_unique<SpiralMatrix>(n);
    else
        matrix = std::make_unique<DiagonalMatrix>(n);
    auto rows = std::make_shared<std::vector<CellRow>>();
    for (int r = 0; r < n; ++r)
        rows->push_back(std::make_shared<std::vector<QChar>>(static_cast<size_t>(n), AbstractMatrix::EMPTY));
    const QString padded = AbstractMatrix::appendPadding(text, n, SimpleUUID::maxRadix());
    const PositionList sequence = perCellSequence(*matrix);
    for (size_t i = 0; i < sequence->size(); ++i)
        (*(*rows)[static_cast<size_t>((*sequence)[i]->row)])[static_cast<size_t>((*sequence)[i]->column)] =
            padded.at(static_cast<int>(i));
    QString out;
    for (const CellRow &row : *rows)
        for (QChar c : *row)
            out.append(c);
    return out;
}

// A service that reads each request whole and answers 200.
class SinkServer : public QTcpServer
{
public:
    SinkServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The head is read once; the body is only counted.
                auto head = std::make_shared<QByteArray>();
                auto remaining = std::make_shared<qint64>(-1);
                connect(socket, &QTcpSocket::readyRead, socket, [socket, head, remaining]() {
                    if (*remaining < 0) {
                        *head += socket->readAll();
                        const int end = head->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        const QByteArray fields = head->left(end).toLower();
                        const int at = fields.indexOf("content-length:");
                        const qint64 length =
                            at < 0 ? 0 : fields.mid(at + 15).split('\r').first().trimmed().toLongLong();
                        *remaining = length - (head->size() - end - 4);
                        head->clear();
                    } else {
                        *remaining -= socket->readAll().size();
                    }
                    if (*remaining > 0)
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
};

// Starts the peak resident memory afresh at the current resident size.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char *argv[])
{
    // Large blocks always straight from the system and back to it when freed,
    // so the resident size follows what is alive.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("QuilloryBench"));
    app.setApplicationName(QStringLiteral("QuilloryBench"));
    if (argc < 4) {
        std::fprintf(stderr, "usage: feedback_bench dialog|gui|percell|flat text|random MEGABYTES\n");
        return 2;
    }
    const QString mode = QString::fromLatin1(argv[1]);
    const QString kind = QString::fromLatin1(argv[2]);
    const qint64 bytes = static_cast<qint64>(QByteArray(argv[3]).toDouble() * 1024 * 1024);

    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("QuilloryGui.log"));
    {
        QFile file(logPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeLog(kind, bytes)) != bytes)
            return 1;
    }
    FeedbackReport probe(QStringLiteral("A comment."));
    probe.setLogFilePath(logPath);

    QElapsedTimer clock;
    qint64 longestStallMs = 0;

    if (mode == QLatin1String("percell") || mode == QLatin1String("flat")) {
        const QByteArray base64 = probe.toJson().toBase64();
        resetPeak();
        const qint64 startKb = statusKb("VmRSS:");
        clock.start();
        qint64 size = 0;
        if (mode == QLatin1String("percell")) {
            const QString text = QString::fromLatin1(base64);
            size = perCellEncode(perCellEncode(text, MatrixEncoding::Spiral), MatrixEncoding::Diagonal).size();
        } else {
            size = MatrixEncoding::encode(MatrixEncoding::encode(base64, MatrixEncoding::Spiral),
                                          MatrixEncoding::Diagonal)
                       .size();
        }
        const qint64 ms = clock.elapsed();
        const qint64 peakKb = statusKb("VmHWM:");
        std::printf("mode=%s kind=%s log_bytes=%lld body_bytes=%lld time_ms=%lld peak_above_start_mb=%.1f "
                    "peak_over_log=%.2f\n",
                    qPrintable(mode), qPrintable(kind), static_cast<long long>(bytes),
                    static_cast<long long>(size), static_cast<long long>(ms),
                    (peakKb - startKb) / 1024.0, (peakKb - startKb) * 1024.0 / bytes);
        return 0;
    }

    SinkServer sink;
    if (!sink.listen(QHostAddress::LocalHost))
        return 1;
    QSettings().setValue(HostingSettings::WEBSITE_BASE_URL_KEY,
                         QStringLiteral("http://127.0.0.1:%1").arg(sink.serverPort()));

    // The GUI thread's pulse: the longest gap between two 5 ms ticks.
    QElapsedTimer pulseClock;
    QTimer pulse;
    pulse.setInterval(5);
    QObject::connect(&pulse, &QTimer::timeout, [&]() {
        longestStallMs = qMax(longestStallMs, pulseClock.restart());
    });

    // The account (and its credential store) exists from the program's start.
    AccountInfo::get();
    bool finished = false;
    std::unique_ptr<HttpClient> client;
    QPointer<FeedbackDialog> dialog;
    if (mode == QLatin1String("dialog")) {
        // Shown and painted before the measurement starts.
        dialog = new FeedbackDialog(nullptr);
        dialog->setLogFilePath(logPath);
        dialog->show();
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    resetPeak();
    const qint64 baseKb = statusKb("VmRSS:");
    clock.start();
    pulseClock.start();
    pulse.start();
    if (mode == QLatin1String("dialog")) {
        QObject::connect(dialog.data(), &QDialog::finished, [&]() { finished = true; });
        QTimer::singleShot(0, [&]() {
            dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        });
    } else {
        client = std::make_unique<HttpClient>();
        QObject::connect(client.get(), &HttpClient::httpResponseReceived, [&]() { finished = true; });
        QObject::connect(client.get(), &HttpClient::httpResponseError, [&]() { finished = true; });
        QTimer::singleShot(0, [&]() {
            FeedbackReport report(QStringLiteral("A comment."));
            report.setLogFilePath(logPath);
            client->sendPostData(QUrl(HostingSettings::websiteBaseUrl() + QStringLiteral("/__api__/v1/feedback")),
                                 {}, report.requestBody());
        });
    }
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const qint64 ms = clock.elapsed();
    pulse.stop();
    const qint64 peakKb = statusKb("VmHWM:");
    const qint64 bodyBytes = probe.requestBody().size();
    std::printf("mode=%s kind=%s log_bytes=%lld body_bytes=%lld time_ms=%lld longest_gui_stall_ms=%lld "
                "peak_above_start_mb=%.1f peak_over_log=%.2f\n",
                qPrintable(mode), qPrintable(kind), static_cast<long long>(bytes),
                static_cast<long long>(bodyBytes), static_cast<long long>(ms),
                static_cast<long long>(longestStallMs), (peakKb - baseKb) / 1024.0, (peakKb - baseKb) * 1024.0 / bytes);
    return 0;
}
