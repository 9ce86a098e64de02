// Time from the end of a typing pause to the preview showing the new text:
// the preview request, the page's quiet wait, the worker's rendering and the
// web view loading the written page. The quiet wait itself is subtracted.
//
//   livepreview_bench [rounds]
//
// Side by side in one run: 10 KB, 100 KB and 1 MB Markdown documents with an
// idle worker, then the 100 KB document while a project PDF export keeps the
// worker busy: requests made during the export wait, and once it ends the
// preview must show the newest text after one rendering. Run under a virtual
// display or with QT_QPA_PLATFORM=offscreen.

#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/preview/PreviewStyle.h"
#include "appearance/scheme/Appearance.h"
#include "bench/BenchMarkdown.h"
#include "core/db/Project.h"
#include "core/files/FileUtils.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

QString qyBenchText(int bytes, int variant)
{
    QString text = QStringLiteral("# Variant %1\n\n").arg(variant);
    for (int i = 0; text.size() < bytes; ++i)
        text += QString::fromUtf8(BenchMarkdown::sampleChunk(i));
    return text;
}

// Runs the event loop until the condition holds or the time is up.
bool qyWaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

bool qyShows(PreviewHtml5Page &page, int variant)
{
    const QString heading = page.webView()->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("(function(){var h=document.querySelector('h1');return h?h.textContent:'';})()")).toString();
    return heading == QStringLiteral("Variant %1").arg(variant);
}

} // namespace

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;

    QTemporaryDir projectDir;
    for (int i = 0; i < 12; ++i)
        FileUtils::writeStringToFile(projectDir.filePath(QStringLiteral("chapter%1.md").arg(i)),
                                     qyBenchText(60 * 1024, i), "UTF-8");
    const QString document = projectDir.filePath(QStringLiteral("typed.md"));
    FileUtils::writeStringToFile(document, QStringLiteral("# Typed\n"), "UTF-8");
    Appearance::current();
    PreviewStyle::get();

    ProjectsTreeModel model;
    model.openProject(Project(projectDir.path()));
    PreviewHtml5Page page(&model);
    page.resize(700, 900);
    page.show();
    QCoreApplication::processEvents();

    int variant = 0;
    QElapsedTimer timer;
    double renderedAt = 0;
    QObject::connect(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated,
                     [&]() { renderedAt = timer.nsecsElapsed() / 1e6; });
    auto measureOnce = [&](int bytes, double *ms, double *renderMs) {
        const int wanted = ++variant;
        const QString text = qyBenchText(bytes, wanted);
        timer.start();
        emit SignalBus::get()->markdownHtmlPreviewRequested(document, text, 0.0);
        const bool shown = qyWaitFor([&]() { return qyShows(page, wanted); }, 60000);
        *ms = timer.nsecsElapsed() / 1e6 - PreviewHtml5Page::PREVIEW_CREATING_DELAY_MS;
        *renderMs = renderedAt - PreviewHtml5Page::PREVIEW_CREATING_DELAY_MS;
        return shown;
    };

    std::printf("rounds: %d each; the %d ms quiet wait is subtracted\n", rounds,
                PreviewHtml5Page::PREVIEW_CREATING_DELAY_MS);
    for (int bytes : {10 * 1024, 100 * 1024, 1024 * 1024}) {
        std::vector<double> times;
        std::vector<double> renderTimes;
        for (int round = 0; round < rounds; ++round) {
            double ms = 0;
            double renderMs = 0;
            if (!measureOnce(bytes, &ms, &renderMs)) {
                std::fprintf(stderr, "the preview did not show the text of %d bytes\n", bytes);
                return 1;
            }
            times.push_back(ms);
            renderTimes.push_back(renderMs);
        }
        std::printf("idle worker, %5d KB: %8.1f ms (median), of which the worker's page %8.1f ms%s\n",
                    bytes / 1024, BenchMarkdown::median(times), BenchMarkdown::median(renderTimes),
                    bytes == 100 * 1024 ? "  (goal below 150 ms)" : "");
    }

    // The same measure while a project PDF export runs in the worker.
    std::vector<double> busyTimes;
    std::vector<int> rendersAfterExport;
    std::vector<double> exportMs;
    for (int round = 0; round < rounds; ++round) {
        QTemporaryDir pdfDir;
        bool exported = false;
        int renders = 0;
        bool exportEnded = false;
        const auto exportConnection = QObject::connect(BackgroundTask::get(), &BackgroundTask::projectPdfFilesExported,
                                                       [&]() { exported = true; });
        const auto renderConnection = QObject::connect(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated,
                                                       [&]() { renders += exportEnded ? 1 : 0; });
        QElapsedTimer exportTimer;
        exportTimer.start();
        BackgroundTask::get()->exportProjectToPdfFiles(pdfDir.path(), false, projectDir.path(), false);
        // The user types on during the export: a pause, a request, again.
        int wanted = 0;
        QElapsedTimer requestTimer;
        for (int typing = 0; typing < 20 && !exported; ++typing) {
            wanted = ++variant;
            requestTimer.start();
            emit SignalBus::get()->markdownHtmlPreviewRequested(document, qyBenchText(100 * 1024, wanted), 0.0);
            qyWaitFor([&]() { return exported; }, 300);
        }
        qyWaitFor([&]() { return exported; }, 600000);
        exportEnded = true;
        exportMs.push_back(exportTimer.nsecsElapsed() / 1e6);
        const bool shown = qyWaitFor([&]() { return qyShows(page, wanted); }, 60000);
        busyTimes.push_back(requestTimer.nsecsElapsed() / 1e6 - PreviewHtml5Page::PREVIEW_CREATING_DELAY_MS);
        QCoreApplication::processEvents();
        rendersAfterExport.push_back(renders);
        QObject::disconnect(exportConnection);
        QObject::disconnect(renderConnection);
        if (!shown) {
            std::fprintf(stderr, "the preview did not show the newest text after the export\n");
            return 1;
        }
    }
    int worstRenders = 0;
    for (int renders : rendersAfterExport)
        worstRenders = std::max(worstRenders, renders);
    std::printf("during a project PDF export (%.0f ms median): last request to newest text shown %8.1f ms "
                "(median, includes waiting for the export); renders after the export ended: at most %d "
                "(goal: 1)\n",
                BenchMarkdown::median(exportMs), BenchMarkdown::median(busyTimes), worstRenders);
    return 0;
}
