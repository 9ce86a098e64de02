// Replace All, its undo and its redo on a long document in the real window,
// built as the program builds it with the preview column shown, on a virtual
// X display: how long the window leaves its user without an answer.
//
//   xvfb-run -n NUM -s "-screen 0 1600x1000x24" window_replace_bench [--rounds N] [--no-preview]
//
// Opens a generated document of 1,644 KB (16,696 lines, one "fox" in
// each) in a project, waits until the editor has coloured it and the preview
// shows it, then, in the find bar, replaces every "fox" by "wolf" with the
// "Replace All" button, undoes that with the Edit menu's Undo and redoes it
// with its Redo. For each step a probe on a thread of its own pings the
// window (_NET_WM_PING every 10 ms, answered on the GUI thread) and prints
// the longest wait for an answer during the step itself ("step") and from
// its end until the preview shows the changed text and the window has been
// quiet for a while ("after"), beside the goal; "preview" is the time from
// the step to the preview showing its text, "exact" whether the editor holds
// the expected text to the character; "step cpu" is the GUI thread's
// processor time for the step itself (what it stalls on a quiet machine
// when others load this one). --no-preview hides the preview column
// (what the editor's side costs alone). Goal: each step and what follows it
// under 200 ms.

#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/find/FindReplacePanel.h"
#include "app/editing/thumbnails/ImageThumbnailsPopup.h"
#include "app/mainwindow/MainWindow.h"
#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/richtext/RichTextPanels.h"
#include "app/shell/SignalBus.h"
#include "app/startup/Startup.h"
#include "appearance/style/CustomProxyStyle.h"
#include "bench/BenchPrivateHome.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchFoxDocument.h"
#include "bench/BenchWindowApplication.h"
#include "core/settings/PreferencesData.h"
#include "core/text/SyntaxRepo.h"
#include "WmPingProbe.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <memory>

namespace {

const double GOAL_MS = 200;
// How long the window must stay quiet (no stall past 50 ms) after the
// preview showed the text before a step counts as done.
const int QUIET_MS = 1500;

struct StepFigures
{
    double stepStallMs = 0;
    double stepCpuMs = 0;
    double afterStallMs = 0;
    double previewMs = -1;
    bool exact = false;
};

// Runs one step and measures it: the step's own stall, then the stalls until
// the preview has shown the changed text (when shown) and all is quiet.
StepFigures measureStep(WmPingProbe &probe, PreviewHtml5Page *preview, const std::function<void()> &step,
                        const std::function<bool()> &exact)
{
    StepFigures figures;
    int shown = 0;
    QMetaObject::Connection connection;
    if (preview)
        connection = QObject::connect(preview, &PreviewHtml5Page::previewShown, [&shown] { ++shown; });
    settle(200);
    // Prints each stall of the event loop past QUILLORY_BENCH_STALLS ms, with
    // its end, to find it in a profile.
    StallProbe loop;
    loop.startCountingNow();
    probe.start();
    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuMs();
    step();
    figures.stepCpuMs = threadCpuMs() - cpuStart;
    figures.stepStallMs = probe.current().longestMs;
    figures.exact = exact();
    probe.start();
    if (preview) {
        waitFor([&shown] { return shown > 0; }, 60000);
        if (shown > 0)
            figures.previewMs = clock.nsecsElapsed() / 1e6;
    }
    // Quiet for a while: the background colouring and the outline are done.
    QElapsedTimer quiet;
    quiet.start();
    double seen = probe.current().longestMs;
    while (quiet.elapsed() < QUIET_MS && clock.elapsed() < 120000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double now = probe.current().longestMs;
        if (now > seen) {
            seen = now;
            quiet.restart();
        }
    }
    figures.afterStallMs = probe.current().longestMs;
    QObject::disconnect(connection);
    return figures;
}

void printStep(const char *name, const StepFigures &figures)
{
    const double worst = std::max(figures.stepStallMs, figures.afterStallMs);
    std::printf("%-12s %10.1f %10.1f %10.1f %11.1f %8.0f %6s %6s\n", name, figures.stepStallMs, figures.stepCpuMs,
                figures.afterStallMs, figures.previewMs, GOAL_MS, worst < GOAL_MS ? "yes" : "NO",
                figures.exact ? "yes" : "NO");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    int rounds = 3;
    bool previewShown = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--no-preview") == 0)
            previewShown = false;
    }
    // A home of its own: the settings and databases the window makes go there.
    QTemporaryDir home;
    benchUsePrivateHome(home.path());

    // As the program's start builds its application and window.
    benchPrepareLikeTheProgram();
    QApplication app(argc, argv);
    benchSetUpLikeTheProgram();
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    SyntaxRepo::get();
    PreferencesData::get()->setViewShowRightPanel(previewShown, false);
    registerMarkdownPanels();
    registerRichTextPanels();
    ImageThumbnailsPopup::registerForEditors();

    const QString project = home.path() + QStringLiteral("/projects/Fox");
    QDir().mkpath(project);
    const QString path = project + QStringLiteral("/fox.md");
    const QByteArray original = benchFoxDocument(16696);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(original) != original.size())
            return 1;
    }

    auto window = std::make_unique<MainWindow>(nullptr);
    MainWindow::set(window.get());
    window->resize(1500, 950);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get(), 30000)) {
        std::fprintf(stderr, "window_replace_bench: the window did not show (is DISPLAY an Xvfb?)\n");
        return 1;
    }
    // The probe waits for the window's first answer as it starts, which the
    // GUI thread gives only while its event loop runs: made on another thread.
    const uint32_t windowId = uint32_t(window->winId());
    std::future<std::unique_ptr<WmPingProbe>> starting =
        std::async(std::launch::async, [windowId] { return std::make_unique<WmPingProbe>(windowId); });
    waitFor([&starting] { return starting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
    const std::unique_ptr<WmPingProbe> probePointer = starting.get();
    WmPingProbe &probe = *probePointer;
    if (!probe.isValid()) {
        std::fprintf(stderr, "window_replace_bench: the probe cannot ping the window (another window manager?)\n");
        return 1;
    }
    emit SignalBus::get()->projectOpenedFromListView(project);
    window->openFileTab(path);

    MarkdownDocumentEditPanel *panel = nullptr;
    waitFor([&] { return (panel = window->findChild<MarkdownDocumentEditPanel *>()) != nullptr; }, 30000);
    if (!panel)
        return 1;
    PreviewHtml5Page *preview = previewShown ? window->findChild<PreviewHtml5Page *>() : nullptr;
    bool previewLoaded = !preview;
    if (preview)
        QObject::connect(preview, &PreviewHtml5Page::previewShown, [&previewLoaded] { previewLoaded = true; });
    if (!waitFor([&] { return panel->contentLoaded() && panel->highlightDone() && previewLoaded; }, 600000)) {
        std::fprintf(stderr, "window_replace_bench: the document or its preview did not load\n");
        return 1;
    }
    settle(3000);

    DocumentEdit *edit = panel->documentEdit();
    auto *find = panel->findChild<FindReplacePanel *>();
    auto *replaceAll = find->findChild<QPushButton *>(QStringLiteral("btnReplaceAll"));
    QAction *undo = window->findChild<QAction *>(QStringLiteral("actionUndo"));
    QAction *redo = window->findChild<QAction *>(QStringLiteral("actionRedo"));
    if (!find || !replaceAll || !undo || !redo)
        return 1;
    const QString originalText = QString::fromUtf8(original);
    QString replacedText = originalText;
    replacedText.replace(QStringLiteral("fox"), QStringLiteral("wolf"));

    std::printf("window_replace_bench: %d KB, %d places of \"fox\" replaced by \"wolf\", preview %s; "
                "longest stall of the window in ms\n",
                int(original.size() / 1024), int(originalText.count(QStringLiteral("fox"))),
                previewShown ? "shown" : "hidden");
    std::printf("%-12s %10s %10s %10s %11s %8s %6s %6s\n", "step", "step ms", "step cpu", "after ms", "preview ms",
                "goal", "met", "exact");
    QApplication::setActiveWindow(window.get());
    for (int round = 0; round < rounds; ++round) {
        edit->setFocus();
        emit SignalBus::get()->replaceMenuSelected();
        find->lineEditFind()->setText(QStringLiteral("fox"));
        find->lineEditReplace()->setText(QStringLiteral("wolf"));
        settle(500);
        printStep("replace all", measureStep(probe, preview, [replaceAll] { QTest::mouseClick(replaceAll, Qt::LeftButton); },
                                            [&] { return edit->toPlainText() == replacedText; }));
        edit->setFocus();
        printStep("undo", measureStep(probe, preview, [undo] { undo->trigger(); },
                                     [&] { return edit->toPlainText() == originalText; }));
        edit->setFocus();
        printStep("redo", measureStep(probe, preview, [redo] { redo->trigger(); },
                                     [&] { return edit->toPlainText() == replacedText; }));
        // Back to the original for the next round.
        edit->setFocus();
        undo->trigger();
        settle(3000);
    }
    panel->setClosing(true);
    window.reset();
    return 0;
}
