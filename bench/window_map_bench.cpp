// A mind map of 20,000 topics in the real window, as the program builds it
// (main window, workspace, the map's page with its toolbar and the mini-map
// shown), on an X display, with a probe that pings the window as a window
// manager does (WmPingProbe): the longest time the window leaves a ping
// unanswered is the longest stall its user sees.
//
//   xvfb-run -n NUM -s "-screen 0 1600x1000x24" build-release/bin/window_map_bench [--topics N] [--rounds N]
//                                                                              [--drop-only] [--grab DIR]
//                                                                              [--zoom PERCENT]... [--trace]
//
// It prints, each beside its goal:
// - at the zooms 10 % (below the map's lowest scale, set directly), 12.5 %,
//   25 %, 50 % and 100 %: the longest stall of a Ctrl+wheel notch in and of
//   one out (each animation frame under 33 ms) with the notch's wall time
//   (350 ms when nothing holds it up), and the longest stall of scrolling by
//   wheel notches (each step under 16 ms), and the time of one frame painted
//   at once;
// - five notches out and five back in from 100 %: the factor each notch's
//   animation went by (the same for every notch, out the inverse of in),
//   and the scale the window shows after them (after each notch the zoom
//   slider moves to the stop of the reported percent and, when it moves to
//   another stop, the zoom settles on that stop's percent);
// - dropping a dragged topic: the longest stall from the release until the
//   map shows the moved topic and a second after (under 500 ms), and the
//   longest stall of the drag's mouse moves.
// With --grab DIR, the view as painted at each zoom is saved to
// DIR/zoom-PERCENT.png (to compare the pictures of two builds). With --zoom
// PERCENT (given once or more), only those zooms are measured, and neither
// the notches from 100 % nor the drop (to profile one zoom). With --trace,
// each scroll step is printed with its stall, the longest event the window
// handled in it (its type, the receiver's class and the library that class
// lives in) and, for each ping answered late, when the window got the ping
// and how long its answer then took to reach the probe: a stall of our own
// code shows as a long event, one of the display server (or of the probe)
// as a ping the window answered at once.
// Release builds only give figures worth comparing.

#include "BenchPrivateHome.h"
#include "BenchEventLoop.h"
#include "BenchMindMapDocument.h"
#include "BenchWindowApplication.h"
#include "WmPingProbe.h"
#include "app/mainwindow/MainWindow.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/mindmap/MindMapView.h"
#include "app/mindmap/panel/MindMapThumbnailPanel.h"
#include "app/mindmap/panel/MindMapViewPanel.h"
#include "app/mindmap/toolbar/MindMapToolbar.h"
#include "app/richtext/RichTextPanels.h"
#include "app/shell/SignalBus.h"
#include "app/startup/Startup.h"
#include "app/widgets/SvgButton.h"
#include "app/workspace/CentralWorkspace.h"
#include "appearance/style/CustomProxyStyle.h"
#include "core/markdown/OutlineHeading.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineF>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimeLine>
#include <QWheelEvent>

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>
#include <cstdio>
#include <memory>
#include <vector>

using tidytree::TreeGraphicsItem;

namespace {

// The application, timing the events it hands out while tracing: the
// longest one handled at the outermost level (a paint sent inside a repaint
// counts as part of that repaint).
class TracingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Event
    {
        double ms = 0;
        int type = 0;
        const char *className = "";
        QString library;
    };

    void setTracing(bool tracing) { m_tracing = tracing; }
    void restart() { m_longest = Event(); }
    Event longest() const { return m_longest; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_tracing || m_depth > 0)
            return QApplication::notify(receiver, event);
        // What the receiver is, read while it surely lives.
        Event seen;
        seen.type = int(event->type());
        seen.className = receiver->metaObject()->className();
        const void *vtable = *reinterpret_cast<void *const *>(receiver);
        QElapsedTimer clock;
        clock.start();
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        seen.ms = double(clock.nsecsElapsed()) / 1e6;
        if (seen.ms > m_longest.ms) {
            Dl_info info;
            if (dladdr(vtable, &info) && info.dli_fname)
                seen.library = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
            m_longest = seen;
        }
        return result;
    }

private:
    bool m_tracing = false;
    int m_depth = 0;
    Event m_longest;
};

// When each ping of the probe reached the window's thread (by the ping's
// id), while tracing.
class PingArrivals : public QAbstractNativeEventFilter
{
public:
    explicit PingArrivals(uint32_t window)
        : m_window(window)
    {
    }
    bool nativeEventFilter(const QByteArray &, void *message, long *) override
    {
        const auto *generic = static_cast<const xcb_generic_event_t *>(message);
        if ((generic->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *ping = static_cast<const xcb_client_message_event_t *>(message);
        if (ping->format == 32 && ping->window == m_window && ping->data.data32[2] == m_window)
            arrivals.emplace(ping->data.data32[3], WmPingProbe::steadyMs());
        return false;
    }
    std::map<uint32_t, double> arrivals;

private:
    uint32_t m_window;
};

struct Tracing
{
    TracingApplication *app = nullptr;
    PingArrivals *pings = nullptr;
};

const char *eventName(int type)
{
    switch (type) {
    case QEvent::Timer:
        return "a timer";
    case QEvent::UpdateRequest:
        return "a repaint";
    case QEvent::Paint:
        return "a paint";
    case QEvent::MetaCall:
        return "a queued call";
    default:
        return "an event";
    }
}

void sendWheel(QWidget *viewport, int deltaY, Qt::KeyboardModifiers modifiers)
{
    const QPoint centre = viewport->rect().center();
    QWheelEvent wheel(QPointF(centre), QPointF(viewport->mapToGlobal(centre)), QPoint(), QPoint(0, deltaY),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
}

void sendMouse(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

bool wheelAnimating(const MindMapView *view)
{
    for (const QTimeLine *animation : view->findChildren<QTimeLine *>()) {
        if (animation->state() == QTimeLine::Running)
            return true;
    }
    return false;
}

// The scale where the view's latest wheel animation ended: noted as the
// animation stops, before the window reacts to the percent it reports.
class NotchEnd : public QObject
{
public:
    explicit NotchEnd(MindMapView *view)
        : m_view(view)
    {
    }
    // Watches the animation the last wheel event started.
    void watchLatest()
    {
        const QList<QTimeLine *> animations = m_view->findChildren<QTimeLine *>();
        for (QTimeLine *animation : animations) {
            if (animation->state() != QTimeLine::Running || animation->property("qyWatched").toBool())
                continue;
            animation->setProperty("qyWatched", true);
            connect(animation, &QTimeLine::stateChanged, this, [this](QTimeLine::State state) {
                if (state == QTimeLine::NotRunning)
                    scale = m_view->currScale();
            });
        }
    }
    double scale = 0;

private:
    MindMapView *m_view;
};

struct Figure
{
    double stall = 0;
    double wall = 0;
};

// One Ctrl+wheel notch, waited for to its end and a little after (the
// window's reaction to the reported percent).
Figure notch(WmPingProbe &probe, MindMapView *view, int deltaY, NotchEnd *end = nullptr)
{
    probe.start();
    QElapsedTimer clock;
    clock.start();
    sendWheel(view->viewport(), deltaY, Qt::ControlModifier);
    if (end)
        end->watchLatest();
    waitFor([&] { return !wheelAnimating(view); }, 30000);
    Figure figure;
    figure.wall = double(clock.nsecsElapsed()) / 1e6;
    settle(100);
    figure.stall = probe.current().longestMs;
    return figure;
}

// Wheel notches of scrolling, down then back up, each given time to paint.
double scrolling(WmPingProbe &probe, MindMapView *view, int notches, const Tracing &tracing = Tracing())
{
    if (!tracing.app) {
        probe.start();
        for (int i = 0; i < notches; ++i) {
            sendWheel(view->viewport(), i < notches / 2 ? -120 : 120, Qt::NoModifier);
            settle(60);
        }
        settle(100);
        return probe.current().longestMs;
    }
    // The same, each step a span of its own.
    double longest = 0;
    for (int i = 0; i <= notches; ++i) {
        probe.start();
        tracing.app->restart();
        tracing.pings->arrivals.clear();
        if (i < notches) {
            sendWheel(view->viewport(), i < notches / 2 ? -120 : 120, Qt::NoModifier);
            settle(60);
        } else {
            settle(100);
        }
        const double stall = probe.current().longestMs;
        longest = std::max(longest, stall);
        const TracingApplication::Event event = tracing.app->longest();
        const QByteArray step = i < notches ? QByteArray("scroll step ") + QByteArray::number(i + 1)
                                            : QByteArray("after the steps");
        std::printf("    %s: %.1f ms; the longest event handled: %s of %s (%s), %.1f ms\n", step.constData(), stall,
                    eventName(event.type), event.className, qPrintable(event.library), event.ms);
        for (const WmPingProbe::LatePing &ping : probe.latePings()) {
            const auto arrival = tracing.pings->arrivals.find(ping.id);
            if (arrival == tracing.pings->arrivals.end()) {
                std::printf("      a ping answered after %.1f ms (not seen arriving)\n", ping.answeredMs - ping.sentMs);
                continue;
            }
            // The time of sending on the monotonic clock, to find the moment
            // in a system trace (perf record -k CLOCK_MONOTONIC).
            std::printf("      a ping answered after %.1f ms: it reached the window after %.1f ms, its answer "
                        "reached the probe %.1f ms after that (sent at %.3f s)\n",
                        ping.answeredMs - ping.sentMs, arrival->second - ping.sentMs,
                        ping.answeredMs - arrival->second, ping.sentMs / 1000);
        }
    }
    return longest;
}

void setScale(MindMapView *view, double scale)
{
    view->setTransform(QTransform::fromScale(scale, scale));
    if (TreeGraphicsItem *central = view->treeScene()->centralItem())
        view->centerOn(central);
    settle(400);
}

const char *verdict(double value, double goal)
{
    return value < goal ? "ok" : "OVER";
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "window_map_bench needs an X display (run it under xvfb-run)\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/window-map-bench-XXXXXX"));
    benchUsePrivateHome(home.path());

    // As the program starts its window.
    benchPrepareLikeTheProgram();
    TracingApplication app(argc, argv);
    benchSetUpLikeTheProgram();

    int topics = 20000;
    int rounds = 2;
    // --drop-only: only the drag and the drop (to profile them).
    bool dropOnly = false;
    QString grabFolder;
    std::vector<double> zooms = {0.10, 0.125, 0.25, 0.5, 1.0};
    bool zoomsGiven = false;
    bool trace = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--topics") && i + 1 < args.size())
            topics = args[++i].toInt();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args[++i].toInt();
        else if (args[i] == QLatin1String("--drop-only"))
            dropOnly = true;
        else if (args[i] == QLatin1String("--trace"))
            trace = true;
        else if (args[i] == QLatin1String("--grab") && i + 1 < args.size())
            grabFolder = args[++i];
        else if (args[i] == QLatin1String("--zoom") && i + 1 < args.size()) {
            if (!zoomsGiven)
                zooms.clear();
            zoomsGiven = true;
            zooms.push_back(args[++i].toDouble() / 100);
        }
    }

    const QString projectFolder = home.path() + QStringLiteral("/project");
    QDir().mkpath(projectFolder);
    const QString file = projectFolder + QStringLiteral("/big.md");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        out.write(benchMarkdown(benchHeadings(topics, -1)).toUtf8());
    }

    registerMarkdownPanels();
    registerRichTextPanels();
    MainWindow window(nullptr);
    MainWindow::set(&window);
    window.setGeometry(0, 0, 1600, 1000);
    window.show();
    settle(300);
    window.openProjectFolder(projectFolder);
    waitFor([&] { return window.openProjectsLoaded() || true; }, 100);
    settle(500);
    window.openFileTab(file);
    CentralWorkspace *workspace = window.centralWorkspace();
    if (!waitFor([&] { return workspace->currentFilePath() == file; }, 30000)) {
        std::fprintf(stderr, "the document did not open\n");
        return 1;
    }
    settle(1000);
    auto *mapPanel = workspace->mindMapPanel()->findChild<MindMapViewPanel *>();
    MindMapView *view = mapPanel->view();
    tidytree::TreeGraphicsScene *scene = view->treeScene();
    emit SignalBus::get()->mindMapViewToggled(true);
    const bool shown = waitFor([&] { return scene->items().size() > topics; }, 60000);
    settle(1000);
    if (!shown || !workspace->isMindMapView()) {
        std::fprintf(stderr, "the map did not show (%d items)\n", int(scene->items().size()));
        return 1;
    }
    // The mini-map shown, as the user shows it: a click on its button.
    SvgButton *miniMapButton = mapPanel->toolbar()->btnThumbnail();
    const QPoint buttonCentre = miniMapButton->rect().center();
    sendMouse(miniMapButton, QEvent::MouseButtonPress, buttonCentre, Qt::LeftButton);
    sendMouse(miniMapButton, QEvent::MouseButtonRelease, buttonCentre, Qt::NoButton);
    settle(500);
    if (!mapPanel->thumbnailPanel()->isVisible())
        std::fprintf(stderr, "the mini-map could not be shown\n");

    // The probe waits for the window's first answer as it starts: made on a
    // thread of its own while this one answers.
    std::unique_ptr<WmPingProbe> made;
    std::atomic<bool> madeDone{false};
    const uint32_t windowId = uint32_t(window.winId());
    std::thread maker([&made, &madeDone, windowId] {
        made = std::make_unique<WmPingProbe>(windowId);
        madeDone = true;
    });
    while (!madeDone)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    maker.join();
    WmPingProbe &probe = *made;
    if (!probe.isValid()) {
        std::fprintf(stderr, "the probe found no answering window (another window manager on the display?)\n");
        return 1;
    }
    PingArrivals pingArrivals(windowId);
    Tracing tracing;
    if (trace) {
        // Pings answered later than a step may stall are noted.
        probe.setNoteLaterThan(16);
        app.installNativeEventFilter(&pingArrivals);
        app.setTracing(true);
        tracing.app = &app;
        tracing.pings = &pingArrivals;
    }
    std::printf("window_map_bench: %d topics, %d rounds, mini-map %s; longest stall in ms (largest of the rounds)\n",
                topics, rounds, mapPanel->thumbnailPanel()->isVisible() ? "shown" : "hidden");
    std::printf("  %-7s %14s %14s %14s %14s %14s\n", "zoom", "notch in", "notch out", "notch wall", "scroll steps",
                "full repaint");
    for (const double zoom : zooms) {
        if (dropOnly)
            break;
        Figure in, out;
        double scroll = 0;
        double repaint = 0;
        for (int r = 0; r < rounds; ++r) {
            // One frame of the view at this zoom, painted at once.
            setScale(view, zoom);
            QElapsedTimer clock;
            clock.start();
            view->viewport()->repaint();
            repaint = std::max(repaint, double(clock.nsecsElapsed()) / 1e6);
            if (!grabFolder.isEmpty() && r == 0) {
                QDir().mkpath(grabFolder);
                view->viewport()->grab().save(
                    QStringLiteral("%1/zoom-%2.png").arg(grabFolder).arg(zoom * 100, 0, 'f', 1));
            }
            setScale(view, zoom);
            const Figure notchIn = notch(probe, view, 120);
            setScale(view, zoom);
            const Figure notchOut = notch(probe, view, -120);
            setScale(view, zoom);
            if (trace)
                std::printf("  %.1f %%, round %d:\n", zoom * 100, r + 1);
            scroll = std::max(scroll, scrolling(probe, view, 8, tracing));
            in.stall = std::max(in.stall, notchIn.stall);
            in.wall = std::max(in.wall, notchIn.wall);
            out.stall = std::max(out.stall, notchOut.stall);
            out.wall = std::max(out.wall, notchOut.wall);
        }
        std::printf("  %5.1f %%  %9.1f %-4s %9.1f %-4s %9.0f/%-4.0f %9.1f %-4s %9.1f\n", zoom * 100, in.stall,
                    verdict(in.stall, 33), out.stall, verdict(out.stall, 33), in.wall, out.wall, scroll,
                    verdict(scroll, 16), repaint);
    }
    std::printf("  goals: a notch's frames under 33 ms, its wall time 350 ms; a scroll step under 16 ms (a full "
                "repaint: the time of one frame painted at once, no goal)\n");
    if (zoomsGiven) {
        window.close();
        MainWindow::set(nullptr);
        return 0;
    }

    // Five notches out and five in, each after the last one ended: the
    // factor each notch's animation went by (from the scale at its start to
    // the one at its end), and where the ten ended.
    setScale(view, 1.0);
    if (!dropOnly) {
        mapPanel->toolbar()->setZoomPercent(100);
        settle(300);
        const double before = view->currScale();
        NotchEnd end(view);
        double leastOut = 10, mostOut = 0, leastIn = 10, mostIn = 0;
        for (int i = 0; i < 10; ++i) {
            const double at = view->currScale();
            notch(probe, view, i < 5 ? -120 : 120, &end);
            const double factor = end.scale / at;
            if (i < 5) {
                leastOut = std::min(leastOut, factor);
                mostOut = std::max(mostOut, factor);
            } else {
                leastIn = std::min(leastIn, factor);
                mostIn = std::max(mostIn, factor);
            }
        }
        std::printf("  five notches out and five in from %.4f: each notch out went by %.5f-%.5f, each in by "
                    "%.5f-%.5f (goal: the same factor for every notch, out its inverse); the window shows %.4f\n",
                    before, leastOut, mostOut, leastIn, mostIn, view->currScale());
        std::printf("    (after each notch the zoom slider moves to the stop of the reported percent and, when it "
                    "moves, the zoom settles on that stop)\n");
    }

    // A topic near the middle of the map dragged onto another and dropped:
    // the document moves its section, and the map shows the result.
    setScale(view, 1.0);
    TreeGraphicsItem *dragged = nullptr;
    double closest = 0;
    for (QGraphicsItem *item : scene->items()) {
        auto *topic = dynamic_cast<TreeGraphicsItem *>(item);
        if (!topic || !topic->node() || topic->node()->depth != 3 || topic->node()->childrenCount != 0)
            continue;
        const double distance = QLineF(topic->sceneBoundingRect().center(), scene->sceneRect().center()).length();
        if (!dragged || distance < closest) {
            dragged = topic;
            closest = distance;
        }
    }
    if (!dragged) {
        std::fprintf(stderr, "no topic to drag\n");
        return 1;
    }
    view->centerOn(dragged);
    settle(300);
    // The target: the topic of depth 2 nearest below the dragged one that is
    // not its parent.
    TreeGraphicsItem *target = nullptr;
    const QPointF from = dragged->sceneBoundingRect().center();
    for (QGraphicsItem *item : scene->items(view->mapToScene(view->viewport()->rect()))) {
        auto *topic = dynamic_cast<TreeGraphicsItem *>(item);
        if (!topic || topic == dragged || !topic->node() || topic->node()->depth != 2)
            continue;
        const auto &children = topic->node()->children;
        if (children && std::find(children->begin(), children->end(), dragged->node()) != children->end())
            continue;
        const QPointF at = topic->sceneBoundingRect().center();
        if (at.y() <= from.y() + 40)
            continue;
        if (!target || at.y() < target->sceneBoundingRect().center().y())
            target = topic;
    }
    if (!target) {
        std::fprintf(stderr, "no topic to drop on\n");
        return 1;
    }
    QWidget *viewport = view->viewport();
    QPoint at = view->mapFromScene(from);
    const QPoint to = view->mapFromScene(target->sceneBoundingRect().center());
    int rebuilt = 0;
    QObject::connect(view, &MindMapView::canvasSceneContentUpdated, &app, [&rebuilt] { ++rebuilt; });
    probe.start();
    sendMouse(viewport, QEvent::MouseButtonPress, at, Qt::LeftButton);
    settle(50);
    const int moves = 30;
    const QPoint start = at;
    for (int i = 1; i <= moves; ++i) {
        at = start + (to - start) * i / moves;
        sendMouse(viewport, QEvent::MouseMove, at, Qt::LeftButton);
        settle(20);
    }
    settle(100);
    const double dragStall = probe.current().longestMs;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    sendMouse(viewport, QEvent::MouseButtonRelease, at, Qt::NoButton);
    const bool moved = waitFor([&] { return rebuilt > 0; }, 30000);
    const double shownAfter = double(clock.nsecsElapsed()) / 1e6;
    settle(1000);
    const double dropStall = probe.current().longestMs;
    std::printf("  drag (%d mouse moves): %.1f %s (goal under 16)\n", moves, dragStall, verdict(dragStall, 16));
    std::printf("  drop: %.1f %s (goal under 500); the map showed the move %.0f ms after the release%s\n",
                dropStall, verdict(dropStall, 500), shownAfter, moved ? "" : " (NOT SEEN)");
    window.close();
    MainWindow::set(nullptr);
    return 0;
}
