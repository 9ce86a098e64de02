// PDF export of a whole project through the background worker: time and the
// peak of memory, in single-PDF mode and with one PDF per document, against
// the size of the project's text (the goal: the memory an export adds stays
// under three times the text in single-PDF mode).
//
//   pdfexport_bench [documents] [kilobytes per document]
//
// Defaults: 200 documents of about 8 KB of generated Markdown each (headings,
// emphasis, lists, quotes, tables, code blocks, CJK text). Memory is the
// process's peak resident size during the export (VmHWM, reset before each
// run through /proc/self/clear_refs) minus its resident size just before.

#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "bench/BenchMarkdown.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// A field of /proc/self/status in kilobytes, or -1.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

struct Run
{
    double ms = 0;
    long addedKb = -1;
    qint64 outputBytes = 0;
    bool success = false;
};

Run exportProject(const QString &project, const QString &out, bool singlePdf)
{
    Run run;
    QEventLoop loop;
    QObject context;
    QObject::connect(BackgroundTask::get(), &BackgroundTask::projectPdfFilesExported, &context,
                     [&](const QString &, bool, const QString &, bool, bool success) {
                         run.success = success;
                         loop.quit();
                     });
    const bool peakReset = resetPeak();
    const long before = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    BackgroundTask::get()->exportProjectToPdfFiles(out, singlePdf, project, false);
    loop.exec();
    run.ms = timer.elapsed();
    if (peakReset && before >= 0)
        run.addedKb = statusKb("VmHWM") - before;
    for (const QFileInfo &file : QDir(out).entryInfoList(QDir::Files))
        run.outputBytes += file.size();
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int documents = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int kilobytes = argc > 2 ? std::max(1, atoi(argv[2])) : 8;

    QTemporaryDir tempDir;
    const QString project = tempDir.filePath(QStringLiteral("Bench Project"));
    qint64 textBytes = 0;
    int chunk = 0;
    for (int i = 0; i < documents; ++i) {
        const QString folder = QDir(project).filePath(QStringLiteral("part-%1").arg(i / 20));
        QDir().mkpath(folder);
        QByteArray markdown;
        while (markdown.size() < kilobytes * 1024)
            markdown += BenchMarkdown::sampleChunk(chunk++);
        QFile file(QDir(folder).filePath(QStringLiteral("document-%1.md").arg(i, 3, 10, QLatin1Char('0'))));
        if (!file.open(QIODevice::WriteOnly) || file.write(markdown) != markdown.size()) {
            std::fprintf(stderr, "cannot write the project\n");
            return 1;
        }
        textBytes += markdown.size();
    }

    SignalBus::get();
    Appearance::current();
    // Fonts, image plugins and the worker's first steps, outside the figures.
    const QString warmProject = tempDir.filePath(QStringLiteral("warm"));
    QDir().mkpath(warmProject);
    QFile warm(QDir(warmProject).filePath(QStringLiteral("warm.md")));
    warm.open(QIODevice::WriteOnly);
    warm.write(BenchMarkdown::sampleChunk(0));
    warm.close();
    exportProject(warmProject, tempDir.filePath(QStringLiteral("warm-out")), true);

    const Run single = exportProject(project, tempDir.filePath(QStringLiteral("single")), true);
    const Run perDocument = exportProject(project, tempDir.filePath(QStringLiteral("each")), false);

    const double textKb = textBytes / 1024.0;
    std::printf("project: %d documents, %.0f KB of Markdown\n", documents, textKb);
    const auto print = [&](const char *name, const Run &run) {
        std::printf("%-14s %8.0f ms  %6.1f documents/s  output %7.0f KB  ", name, run.ms, documents * 1000.0 / run.ms,
                    run.outputBytes / 1024.0);
        if (run.addedKb >= 0)
            std::printf("memory added %7ld KB  ratio to text %.2f", run.addedKb, run.addedKb / textKb);
        else
            std::printf("memory added: not measurable here");
        std::printf("%s\n", run.success ? "" : "  (FAILED)");
    };
    print("single PDF", single);
    print("PDF per doc", perDocument);
    std::printf("goal: single-PDF memory under 3x the text: %s\n",
                single.addedKb >= 0 && single.addedKb < 3 * textKb ? "met" : "not met");
    return single.success && perDocument.success ? 0 : 1;
}
