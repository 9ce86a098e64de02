// PDF export of a whole project through the background worker: time and the
// peak of memory, in single-PDF mode and with one PDF per document, against
// the size of the project's text (the goal: the memory an export adds stays
// under three times the text in single-PDF mode).
//
//   pdfexport_bench [documents] [kilobytes per document]
//
// Defaults: 200 documents of about 8 KB of generated Markdown each (headings,
// emphasis, lists, quotes, tables, code blocks, CJK text). Each mode runs in
// a process of its own (the benchmark starts itself once per mode), after a
// small warm-up export. Memory is the process's peak resident size during
// the export (VmHWM, reset before the run through /proc/self/clear_refs)
// minus its resident size just before.

#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "bench/BenchMarkdown.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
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
    QDirIterator files(out, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        run.outputBytes += files.fileInfo().size();
    }
    return run;
}

} // namespace

// One mode in this process: prints "ms addedKb outputBytes textBytes success".
int runMode(int documents, int kilobytes, bool singlePdf)
{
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
    exportProject(warmProject, tempDir.filePath(QStringLiteral("warm-out")), singlePdf);

    const Run run = exportProject(project, tempDir.filePath(QStringLiteral("out")), singlePdf);
    std::printf("%.0f %ld %lld %lld %d\n", run.ms, run.addedKb, static_cast<long long>(run.outputBytes),
                static_cast<long long>(textBytes), run.success ? 1 : 0);
    return run.success ? 0 : 1;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int documents = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int kilobytes = argc > 2 ? std::max(1, atoi(argv[2])) : 8;
    if (argc > 3)
        return runMode(documents, kilobytes, qstrcmp(argv[3], "single") == 0);

    bool allDone = true;
    double textKb = 0;
    long singleAddedKb = -1;
    for (const char *mode : {"single", "each"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::number(documents), QString::number(kilobytes), QString::fromLatin1(mode)});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
        if (child.exitCode() != 0 || fields.size() != 5) {
            std::printf("%-12s FAILED\n", mode);
            allDone = false;
            continue;
        }
        const double ms = fields.at(0).toDouble();
        const long addedKb = fields.at(1).toLong();
        const double outputKb = fields.at(2).toDouble() / 1024.0;
        textKb = fields.at(3).toDouble() / 1024.0;
        if (qstrcmp(mode, "single") == 0) {
            std::printf("project: %d documents, %.0f KB of Markdown\n", documents, textKb);
            singleAddedKb = addedKb;
        }
        std::printf("%-12s %8.0f ms  %6.1f documents/s  output %7.0f KB  ", mode, ms, documents * 1000.0 / ms,
                    outputKb);
        if (addedKb >= 0)
            std::printf("memory added %7ld KB  ratio to text %.2f\n", addedKb, addedKb / textKb);
        else
            std::printf("memory added: not measurable here\n");
    }
    std::printf("goal: single-PDF memory under 3x the text: %s\n",
                singleAddedKb >= 0 && singleAddedKb < 3 * textKb ? "met" : "not met");
    return allDone ? 0 : 1;
}
