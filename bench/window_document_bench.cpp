// The real window, built as the program builds it (preview column shown, as
// by default), under a display of its own, with a probe that plays the
// window manager and pings the window every 10 ms: how long the window keeps
// its user waiting while it opens a large document and while its outline
// follows the typing.
//
//   xvfb-run -n NUM -s "-screen 0 1600x1000x24" window_document_bench open [MEGABYTES]
//   xvfb-run -n NUM -s "-screen 0 1600x1000x24" window_document_bench outline [HEADINGS] [KEYS]
//   xvfb-run -n NUM -s "-screen 0 1600x1000x24" window_document_bench resize [MEGABYTES]
//
// "open" (default 5 MB): the first document opened in the session, as the
// projects page asks for it; the time from the request to the editor's first
// paint with the text, the longest stall until then, and the longest in the
// three seconds after (preview, outline, counts); then a second document of
// the same size, for the figures of a later open. Goal: first paint and its
// longest stall under 300 ms.
//
// "outline" (default 20,000 flat headings, 10 keys): the document open with
// the outline page shown and the preview filled; a key typed under the first
// heading (every heading below moves), then the pause in typing, after which
// the panel rebuilds the outline and updates the preview and the counts. For
// each key: the longest stall from the key until two seconds later (the next
// key), and the longest stall in the part of that span up to the outline
// shown rebuilt. Goal: under 100 ms.
//
// "resize" (default 5 MB): the document open and its page whole in the
// preview, the user drags the edge between the editor and the preview 200 px
// to the left in half a second (the pointer moves as the window system hands
// it over: one move per turn of the event loop at most, every 16 ms), and
// back. For each drag: the longest stall from the press until the release,
// and in the three seconds after it.
//
// Each run starts with a home folder of its own (settings, databases), so
// every run is a first session.

#include "WmPingProbe.h"
#include "app/editing/DocumentEditPanel.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/thumbnails/ImageThumbnailsPopup.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/mainwindow/MainWindow.h"
#include "app/markdown/MarkdownPanels.h"
// Built against older trees too, for figures side by side.
#if __has_include("app/markdown/MarkdownHighlightingWarmUp.h")
#include "app/markdown/MarkdownHighlightingWarmUp.h"
#define QUILLORY_HAS_HIGHLIGHTING_WARM_UP
#endif
#include "app/outline/OutlineTreeModel.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/preview/PreviewPageUpdater.h"
#include "app/richtext/RichTextPanels.h"
#include "app/shell/SignalBus.h"
#include "app/shell/SoundEffects.h"
#include "app/startup/Startup.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/style/CustomProxyStyle.h"
#include "bench/BenchPrivateHome.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchMarkdown.h"
#include "bench/BenchWindowApplication.h"
#include "core/markdown/OutlineHeading.h"
#include "core/text/SyntaxRepo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMap>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The first paint of a document editor showing text, anywhere in the window.
class EditorPaintWatch : public QObject
{
public:
    QElapsedTimer *clock = nullptr;
    double firstPaintMs = -1;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || firstPaintMs >= 0 || !clock || !clock->isValid())
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        auto *edit = widget ? qobject_cast<DocumentEdit *>(widget->parentWidget()) : nullptr;
        if (edit && edit->viewport() == widget && edit->document()->characterCount() > 1)
            firstPaintMs = clock->nsecsElapsed() / 1e6;
        return false;
    }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray flatHeadings(int headings)
{
    QByteArray text;
    text.reserve(headings * 24);
    for (int i = 0; i < headings; ++i)
        text += "# Heading " + QByteArray::number(i) + "\n\n";
    return text;
}

DocumentEditPanel *currentPanel(MainWindow &window)
{
    for (DocumentEditPanel *panel : window.findChildren<DocumentEditPanel *>()) {
        if (panel->isVisible())
            return panel;
    }
    return nullptr;
}

// QUILLORY_BENCH_STALLS set: the moment on the monotonic clock, for a profile.
void mark(const char *what)
{
    if (qEnvironmentVariableIsEmpty("QUILLORY_BENCH_STALLS"))
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "%s at %ld.%03ld s\n", what, long(now.tv_sec), now.tv_nsec / 1000000);
}

double stallNow(const WmPingProbe &probe)
{
    return probe.current().longestMs;
}

// The longest stall since the probe started, counting the answer to the
// ping under way now; in after, the longest in the three seconds that follow.
double stallUntilNow(WmPingProbe &probe, double *after)
{
    settle(20);
    const double until = stallNow(probe);
    probe.start();
    settle(3000);
    *after = stallNow(probe);
    return until;
}

// The documents are written before the window starts, as files already there.
bool writeOpenDocuments(const QString &project, double megabytes)
{
    const int bytes = int(megabytes * 1024 * 1024);
    return writeFile(project + QStringLiteral("/first.md"), BenchMarkdown::generated(bytes))
           && writeFile(project + QStringLiteral("/second.md"), BenchMarkdown::generated(bytes));
}

int runOpen(MainWindow &window, WmPingProbe &probe, const QString &project, double megabytes)
{
    Q_UNUSED(window)
    const QString first = project + QStringLiteral("/first.md");
    const QString second = project + QStringLiteral("/second.md");
    EditorPaintWatch watch;
    qApp->installEventFilter(&watch);
    std::printf("open a %.1f MB document (window, preview shown, ping every 10 ms)\n", megabytes);
    for (const QString &path : {first, second}) {
        settle(1500);
        QElapsedTimer clock;
        watch.clock = &clock;
        watch.firstPaintMs = -1;
        probe.start();
        clock.start();
        mark("open asked");
        emit SignalBus::get()->openingFileTab(path, true);
        waitFor([&watch] { return watch.firstPaintMs >= 0; }, 60000);
        mark("first paint seen");
        double after = 0;
        const double untilPaint = stallUntilNow(probe, &after);
        const bool firstOpen = path == first;
        std::printf("  %-6s open: first paint %7.1f ms, longest stall until then %7.1f ms, in the 3 s after %7.1f ms",
                    firstOpen ? "first" : "later", watch.firstPaintMs, untilPaint, after);
        if (firstOpen)
            std::printf("   goal under 300 ms: %s",
                        watch.firstPaintMs < 300 && untilPaint < 300 ? "met" : "missed");
        std::printf("\n");
        std::fflush(stdout);
    }
    qApp->removeEventFilter(&watch);
    return 0;
}

int runOutline(MainWindow &window, WmPingProbe &probe, const QString &project, int headings, int keys)
{
    const QString path = project + QStringLiteral("/headings.md");
    auto *toolbar = window.findChild<LeftColumnToolbar *>();
    auto *model = window.findChild<OutlineTreeModel *>();
    if (!toolbar || !model) {
        std::fprintf(stderr, "no outline in the window\n");
        return 1;
    }
    toolbar->showOutlineView();
    int rebuilds = 0;
    QObject::connect(model, &OutlineTreeModel::outlineTreeItemsRebuilt, model, [&rebuilds] { ++rebuilds; });
    emit SignalBus::get()->openingFileTab(path, true);
    if (!waitFor([model, headings] { return model->rowCount() == headings; }, 120000)) {
        std::fprintf(stderr, "the outline did not come: %d rows\n", model->rowCount());
        return 1;
    }
    settle(4000);
    DocumentEditPanel *panel = currentPanel(window);
    DocumentEdit *edit = panel ? panel->documentEdit() : nullptr;
    if (!edit) {
        std::fprintf(stderr, "no editor\n");
        return 1;
    }
    QTextCursor cursor(edit->document()->findBlockByNumber(1));
    edit->setTextCursor(cursor);
    edit->setFocus();
    settle(500);

    std::printf("outline of %d flat headings, a key under the first heading every 2 s "
                "(window, preview shown, ping every 10 ms)\n",
                headings);
    std::vector<double> spans;
    std::vector<double> rebuildSpans;
    for (int key = 0; key < keys; ++key) {
        const int before = rebuilds;
        probe.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        mark("key");
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(edit, &release);
        QElapsedTimer clock;
        clock.start();
        waitFor([&rebuilds, before] { return rebuilds > before; }, 10000);
        mark("outline rebuilt");
        // The answer to the ping under way at the rebuild is counted.
        settle(20);
        const double untilRebuilt = stallNow(probe);
        const qint64 rest = 2000 - clock.elapsed();
        if (rest > 0)
            settle(int(rest));
        const double span = stallNow(probe);
        rebuildSpans.push_back(untilRebuilt);
        spans.push_back(span);
        std::printf("  key %2d: longest stall until the outline was rebuilt %7.1f ms, until the next key %7.1f ms\n",
                    key + 1, untilRebuilt, span);
        std::fflush(stdout);
    }
    const double worstRebuild = *std::max_element(rebuildSpans.begin(), rebuildSpans.end());
    const double worst = *std::max_element(spans.begin(), spans.end());
    std::printf("  longest stall around the outline rebuild: median %.1f ms, max %.1f ms; whole pause max %.1f ms"
                "   goal under 100 ms: %s\n",
                BenchMarkdown::median(rebuildSpans), worstRebuild, worst, worst < 100 ? "met" : "missed");
    return 0;
}

// Drags the splitter's handle by the distance given over the time given, as
// a pointer would: each move is where the pointer is at the moment the event
// loop can take it (a busy window gets fewer, longer moves), then releases.
// Returns the number of moves the window took.
int dragHandle(QSplitterHandle *handle, int distance, int durationMs)
{
    // The pointer's places are on the screen: the handle moves under it.
    const QPoint start = handle->mapToGlobal(handle->rect().center());
    QWidget *window = handle->window();
    const auto post = [handle, window](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
        auto *event = new QMouseEvent(type, handle->mapFromGlobal(global), window->mapFromGlobal(global), global,
                                      Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::postEvent(handle, event);
    };
    post(QEvent::MouseButtonPress, start, Qt::LeftButton);
    QElapsedTimer clock;
    clock.start();
    int moves = 0;
    bool done = false;
    QTimer timer;
    timer.setInterval(16);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const double share = std::min(1.0, clock.elapsed() / double(durationMs));
        const QPoint at = start + QPoint(int(distance * share), 0);
        post(QEvent::MouseMove, at, Qt::LeftButton);
        ++moves;
        if (share >= 1.0) {
            post(QEvent::MouseButtonRelease, at, Qt::NoButton);
            timer.stop();
            done = true;
        }
    });
    timer.start();
    waitFor([&done] { return done; }, 120000);
    settle(1);
    return moves;
}

int runResize(MainWindow &window, WmPingProbe &probe, const QString &project, double megabytes)
{
    auto *preview = window.findChild<PreviewHtml5Page *>();
    auto *splitter = window.findChild<QSplitter *>(QStringLiteral("horizontalSplitter"));
    if (!preview || !splitter || splitter->count() < 3) {
        std::fprintf(stderr, "no preview column in the window\n");
        return 1;
    }
    int shown = 0;
    QObject::connect(preview, &PreviewHtml5Page::previewShown, preview, [&shown] { ++shown; });
    emit SignalBus::get()->openingFileTab(project + QStringLiteral("/first.md"), true);
    if (!waitFor([&] { return shown > 0 && !preview->pageUpdater()->loadingInParts(); }, 120000)) {
        std::fprintf(stderr, "the preview did not show the document\n");
        return 1;
    }
    settle(3000);
    std::printf("drag the preview's edge 200 px in 0.5 s and back, %.1f MB document shown "
                "(window, ping every 10 ms)\n",
                megabytes);
    // The handle between the editor and the preview column.
    QSplitterHandle *handle = splitter->handle(2);
    for (const int distance : {-200, 200, -200, 200}) {
        const int widthBefore = preview->width();
        probe.start();
        mark("drag pressed");
        const int moves = dragHandle(handle, distance, 500);
        mark("drag released");
        double after = 0;
        const double during = stallUntilNow(probe, &after);
        std::printf("  drag %+d px: preview %d -> %d px wide, %2d moves taken, longest stall during the drag %7.1f ms, "
                    "in the 3 s after %7.1f ms\n",
                    distance, widthBefore, preview->width(), moves, during, after);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode != QLatin1String("open") && mode != QLatin1String("outline") && mode != QLatin1String("resize")) {
        std::fprintf(stderr,
                     "usage: window_document_bench open [MEGABYTES] | outline [HEADINGS] [KEYS] | resize [MEGABYTES]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "window_document_bench needs a display of its own (xvfb-run)\n");
        return 2;
    }
    // A home of its own: every run is a first session, and nothing of the
    // user's is read or written.
    QTemporaryDir home;
    benchUsePrivateHome(home.path());
    const QString project = home.path() + QStringLiteral("/Documents/Bench");
    QDir().mkpath(project);
    const bool resize = mode == QLatin1String("resize");
    const bool open = mode == QLatin1String("open") || resize;
    const double megabytes = open && argc > 2 ? QByteArray(argv[2]).toDouble() : 5.0;
    const int headings = !open && argc > 2 ? QByteArray(argv[2]).toInt() : 20000;
    const int keys = !open && argc > 3 ? QByteArray(argv[3]).toInt() : 10;
    if (open ? !writeOpenDocuments(project, megabytes)
             : !writeFile(project + QStringLiteral("/headings.md"), flatHeadings(headings))) {
        std::fprintf(stderr, "cannot write the documents\n");
        return 1;
    }

    // As the graphical start-up does it.
    benchPrepareLikeTheProgram();
    QApplication app(argc, argv);
    benchSetUpLikeTheProgram();
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    SyntaxRepo::get();
    SoundEffects::get();
    registerMarkdownPanels();
    registerRichTextPanels();
    ImageThumbnailsPopup::registerForEditors();

    int result = 1;
    {
        MainWindow window(nullptr);
        MainWindow::set(&window);
        BackgroundTask::get()->loadOpenProjects(50);
        BackgroundTask::get()->loadOpenFiles();
        window.centerAndShow();
#ifdef QUILLORY_HAS_HIGHLIGHTING_WARM_UP
        warmUpMarkdownHighlighting();
#endif
        // The probe waits for the window's first answer, which the event
        // loop gives: it is made on a thread of its own meanwhile.
        std::unique_ptr<WmPingProbe> made;
        std::atomic<bool> ready{false};
        std::thread maker([&made, &ready, id = uint32_t(window.winId())] {
            made = std::make_unique<WmPingProbe>(id);
            ready = true;
        });
        waitFor([&ready] { return ready.load(); }, 30000);
        maker.join();
        WmPingProbe &probe = *made;
        if (!probe.isValid()) {
            std::fprintf(stderr, "the window does not answer pings (another window manager on the display?)\n");
            return 1;
        }
        settle(1000);
        emit SignalBus::get()->projectOpenedFromListView(project);
        settle(2000);
        result = resize ? runResize(window, probe, project, megabytes)
                 : open ? runOpen(window, probe, project, megabytes)
                        : runOutline(window, probe, project, headings, keys);
        // QUILLORY_BENCH_SHOT=<file.png>: the window as the run left it.
        if (!qEnvironmentVariableIsEmpty("QUILLORY_BENCH_SHOT"))
            window.grab().save(qEnvironmentVariable("QUILLORY_BENCH_SHOT"));
        MainWindow::set(nullptr);
    }
    return result;
}
