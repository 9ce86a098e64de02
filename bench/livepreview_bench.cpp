// Time from the end of a typing pause to the preview showing the new text:
// the preview request, the page's quiet wait, the worker's rendering and the
// web view bringing the written page on screen (loaded or updated in place,
// laid out and painted). The quiet wait itself is left out: the page waits
// for no quiet time here (its timer, coarse, may fire some milliseconds early
// or late, which would blur a subtraction).
//
//   livepreview_bench [rounds]
//
// Side by side in one run: 10 KB, 100 KB and 1 MB Markdown documents with an
// idle worker, each edit shown in turn by replacing the changed run of blocks
// in place (as the preview does), by letting the page compare the whole new
// page with the shown one, and by loading the whole page anew (a long page
// in parts, as the preview loads it: until its last part is in).
// Then the 100 KB document while a project PDF export keeps the worker busy:
// requests made during the export wait, and once it ends the preview must
// show the newest text after one rendering. Run under a virtual display or
// with QT_QPA_PLATFORM=offscreen.

#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/PreviewPageUpdater.h"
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

    // The worker's share ends when its page is announced, before the preview
    // page takes it up: connected ahead of the page.
    QElapsedTimer timer;
    double renderedAt = 0;
    QObject::connect(BackgroundTask::get(), &BackgroundTask::previewHtml5FileCreated,
                     [&]() { renderedAt = timer.nsecsElapsed() / 1e6; });
    ProjectsTreeModel model;
    model.openProject(Project(projectDir.path()));
    PreviewHtml5Page page(&model);
    page.setPreviewCreatingDelay(0);
    page.resize(700, 900);
    page.show();
    QCoreApplication::processEvents();

    int variant = 0;
    QString shownFile;
    QObject::connect(&page, &PreviewHtml5Page::previewShown,
                     [&](const QString &file, bool) { shownFile = file; });
    // Shown: the page is loaded or updated, holds the new text, and has been
    // laid out and painted.
    auto waitShown = [&](int wanted) {
        const bool shown = qyWaitFor([&]() { return !shownFile.isEmpty() && qyShows(page, wanted); }, 60000);
        page.webView()->repaint();
        return shown;
    };
    // The ways an edit comes on screen, compared side by side.
    enum Mode { LoadAnew, CompareWholePage, ReplaceChangedRun, ModeCount };
    auto measureOnce = [&](int bytes, Mode mode, double *ms, double *renderMs) {
        page.pageUpdater()->setInPlaceUpdates(mode != LoadAnew);
        page.pageUpdater()->setChangedRunUpdates(mode == ReplaceChangedRun);
        const int wanted = ++variant;
        const QString text = qyBenchText(bytes, wanted);
        shownFile.clear();
        timer.start();
        emit SignalBus::get()->markdownHtmlPreviewRequested(document, text, 0.0);
        const bool shown = waitShown(wanted);
        *ms = timer.nsecsElapsed() / 1e6;
        *renderMs = renderedAt;
        using Way = PreviewPageUpdater::Way;
        const Way way = page.pageUpdater()->lastWay();
        // A page loaded anew that is long comes in parts: measured until it
        // is whole. Above its size limit the whole page is not compared but
        // loaded, so in parts too.
        const bool loaded = way == Way::Loaded || way == Way::LoadedInParts;
        const bool wayMatches = mode == LoadAnew ? loaded
            : mode == CompareWholePage           ? way == Way::ComparedWholePage || (loaded && bytes > 400 * 1024)
                                                 : way == Way::ReplacedChangedRun;
        if (shown && !wayMatches)
            std::fprintf(stderr, "the page was not shown the way measured (%d)\n", int(mode));
        return shown && wayMatches;
    };

    std::printf("rounds: %d each; the page's %d ms quiet wait is left out\n", rounds,
                PreviewHtml5Page::PREVIEW_CREATING_DELAY_MS);
    for (int bytes : {10 * 1024, 100 * 1024, 1024 * 1024}) {
        std::vector<double> times[ModeCount];
        std::vector<double> renderTimes;
        for (int round = 0; round < rounds; ++round) {
            for (int mode = 0; mode < ModeCount; ++mode) {
                double ms = 0;
                double renderMs = 0;
                if (!measureOnce(bytes, Mode(mode), &ms, &renderMs)) {
                    std::fprintf(stderr, "the preview did not show the text of %d bytes\n", bytes);
                    return 1;
                }
                times[mode].push_back(ms);
                renderTimes.push_back(renderMs);
            }
        }
        const double runMs = BenchMarkdown::median(times[ReplaceChangedRun]);
        const double wholeMs = BenchMarkdown::median(times[CompareWholePage]);
        const double loadMs = BenchMarkdown::median(times[LoadAnew]);
        std::printf("idle worker, %5d KB: changed run replaced %8.1f ms, whole page compared %8.1f ms, "
                    "whole page loaded %8.1f ms (medians), ratios %.2f / %.2f; of which the worker's page %8.1f ms%s\n",
                    bytes / 1024, runMs, wholeMs, loadMs, runMs / wholeMs, runMs / loadMs,
                    BenchMarkdown::median(renderTimes), bytes == 100 * 1024 ? "  (goal below 150 ms)" : "");
    }
    page.pageUpdater()->setInPlaceUpdates(true);
    page.pageUpdater()->setChangedRunUpdates(true);

    // The same measure while a project PDF export runs in the worker.
    std::vector<double> busyTimes;
    std::vector<int> rendersAfterExport;
    std::vector<double> exportMs;
    int requestsDuringExport = 0;
    int shownDuringExport = 0;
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
        // The user types on during the export: a pause, a request, the
        // preview, again.
        int wanted = 0;
        for (int typing = 0; typing < 20 && !exported; ++typing) {
            wanted = ++variant;
            QElapsedTimer requestTimer;
            requestTimer.start();
            shownFile.clear();
            emit SignalBus::get()->markdownHtmlPreviewRequested(document, qyBenchText(100 * 1024, wanted), 0.0);
            const bool shown = waitShown(wanted);
            const double ms = requestTimer.nsecsElapsed() / 1e6;
            ++requestsDuringExport;
            if (shown && !exported) {
                ++shownDuringExport;
                busyTimes.push_back(ms);
            }
        }
        qyWaitFor([&]() { return exported; }, 600000);
        exportEnded = true;
        exportMs.push_back(exportTimer.nsecsElapsed() / 1e6);
        const bool shown = waitShown(wanted);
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
    std::printf("during a project PDF export (%.0f ms median), 100 KB: %d of %d requests shown while the export "
                "ran, in %8.1f ms (median); renders after the export ended: at most %d (goal: at most 1)\n",
                BenchMarkdown::median(exportMs), shownDuringExport, requestsDuringExport,
                busyTimes.empty() ? 0.0 : BenchMarkdown::median(busyTimes), worstRenders);
    return 0;
}
