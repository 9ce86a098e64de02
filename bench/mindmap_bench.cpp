// Cost of showing a mind map of a big document: building the topic tree (the
// text of every topic measured), showing it in the scene (items, branch lines,
// the layout pass), painting one window-sized frame at 1:1, and showing the
// map again after one topic's text changed, which is what every edit of a
// heading costs. Runs offscreen; prints the median of a few rounds per size.
//
// Then the map's page as the window shows it (view, toolbar, mini-map), fed
// the document's headings as the document panel does, with each step's
// figure beside its goal:
// - scroll step: one wheel notch of scrolling and the repaint after it,
//   and the share of the view it painted (a scroll moves the pixels already
//   painted and paints only the strip that came into view; a full repaint
//   would paint 100 %);
// - zoom step: one step of the zoom slider and the repaint after it, and
//   what follows in the event loop (the mini-map's frame, 200 ms later);
// - Ctrl+wheel notch: the wall time of one notch's zoom animation (350 ms
//   when nothing holds it up) and the longest stall of the event loop in it;
// - edit: the headings of the document with one text changed reach the map,
//   which lays itself out again and repaints;
// - drag step: one mouse move while a topic is dragged (its drop target
//   looked for) and the repaint after it.
// The page's figures are taken with the mini-map hidden (as it is unless the
// user shows it) and again with it shown, each time from the same place:
// the scale and the centre of the first showing, nothing selected, the
// pointer over the middle of the view, so that the two differ by the
// mini-map alone. --carry-over runs them as they once ran: the first with
// the pointer never moved over the view, the second from where the first
// left off (the view centred on the dragged topic, that topic selected, the
// scale the wheel notches left).
//
//   mindmap_bench [--rounds N] [--theme NAME] [--part scene|page|all]
//                 [--steps scroll,zoom,notch,edit,drag] [--minimap hidden|shown]
//                 [--grab FOLDER] [--carry-over] [sizes...]
//                                                     (default: all, 2000 20000)
// --steps and --minimap take a part of the page's figures, to profile one
// step alone; --grab saves pictures of the page (around the central topic,
// scrolled, zoomed out) to look at the map after a change of its drawing,
// and the mini-map's picture beside the scene's own drawing at its size.
//
// Goals: 2,000 topics built, shown and painted under 150 ms, 20,000 under
// 1.5 s; showing again after one text changed under 30 ms at 2,000 topics; a
// frame of the 2,000-topic map under 16 ms. On the page: a scroll or zoom
// step under 16 ms at 20,000 topics, a Ctrl+wheel notch in its 350 ms with
// no stall over 16 ms; one edit's relayout and repaint under 100 ms at 2,000
// topics and under 500 ms at 20,000; a drag step under 16 ms. The figures
// are processor time of the benchmark's thread; the wall time of the whole
// first showing is printed beside them.

#include "BenchPrivateHome.h"
#include "BenchEventLoop.h"
#include "BenchMarkdown.h"
#include "BenchMindMapDocument.h"
#include "app/mindmap/MindMapView.h"
#include "app/mindmap/panel/MindMapThumbnailPanel.h"
#include "app/mindmap/panel/MindMapViewPanel.h"
#include "app/mindmap/toolbar/MindMapToolbar.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "core/db/Project.h"
#include "core/markdown/OutlineHeading.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/scene/TreeGraphicsView.h"
#include "tidytree/scene/TopicTextMetrics.h"
#include "app/widgets/SvgButton.h"
#include "tidytree/theme/TreeCanvasTheme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimeLine>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace tidytree;

namespace {

double benchCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Milliseconds of the work: the processor time of this thread, which other
// programs running at the same time change far less than the wall time;
// the wall time goes to *wall.
double benchMs(const std::function<void()> &work, double *wall = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = benchCpuMs();
    work();
    const double cpu = benchCpuMs() - cpuStart;
    if (wall)
        *wall = double(timer.nsecsElapsed()) / 1e6;
    return cpu;
}

// The tree of the headings, every node made (and measured) by the scene.
VisibleTreePtr benchTree(TreeGraphicsScene *scene, const std::vector<HeadingShape> &headings)
{
    std::vector<VisibleTreePtr> stack;
    VisibleTreePtr root;
    for (const HeadingShape &heading : headings) {
        VisibleTreePtr node = scene->createNode(heading.text, heading.depth);
        while (int(stack.size()) > heading.depth)
            stack.pop_back();
        if (stack.empty())
            root = node;
        else
            stack.back()->addChild(node);
        stack.push_back(node);
    }
    return root;
}

TreeCanvasTheme benchTheme(const QString &name)
{
    QFile file(QStringLiteral(":/mindmap/themes/%1.json").arg(name));
    if (!file.open(QIODevice::ReadOnly))
        return TreeCanvasTheme();
    return TreeCanvasTheme::fromJsonStr(QString::fromUtf8(file.readAll()));
}

double benchMax(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The map's page in a window of its own, with a project holding the document.
struct BenchPage
{
    explicit BenchPage(const QString &folder)
    {
        QDir().mkpath(folder);
        file = folder + QStringLiteral("/big.md");
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.close();
        projects.openProject(Project(folder));
        holder.resize(1600, 1000);
        panel = new MindMapViewPanel(&projects, nullptr, &holder);
        panel->setGeometry(0, 0, 1600, 1000);
        holder.show();
        settle(50);
    }
    MindMapView *view() const { return panel->view(); }
    // What the window does after a change: the events it caused, the
    // repaint of what the change made dirty among them.
    void flush()
    {
        QApplication::processEvents();
        QApplication::processEvents();
    }
    void headingsBuilt(const OutlineHeadingListPtr &headings)
    {
        emit SignalBus::get()->outlineHeadingsBuilt(file, headings, false);
    }
    // Shows or hides the mini-map as the user does, with a click on its
    // toolbar button (setting the button's checked state alone tells no one).
    void setMiniMapShown(bool shown)
    {
        SvgButton *button = panel->toolbar()->btnThumbnail();
        if (panel->thumbnailPanel()->isVisible() != shown) {
            const QPoint centre = button->rect().center();
            for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QMouseEvent event(type, QPointF(centre), QPointF(button->mapToGlobal(centre)), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(button, &event);
            }
        }
        settle(20);
        if (panel->thumbnailPanel()->isVisible() != shown)
            std::fprintf(stderr, "the mini-map could not be %s\n", shown ? "shown" : "hidden");
    }

    ProjectsTreeModel projects;
    QString file;
    QWidget holder;
    MindMapViewPanel *panel = nullptr;
};

// The area a widget paints, in pixels, summed over its paint events.
class PaintedArea : public QObject
{
public:
    explicit PaintedArea(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintedArea() override { m_widget->removeEventFilter(this); }
    double pixels = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                pixels += double(rect.width()) * rect.height();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_widget;
};

void sendMouse(QWidget *target, QEvent::Type type, const QPoint &pos, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void printFigure(const char *what, const std::vector<double> &values, const char *goal)
{
    if (values.empty()) {
        std::printf("  %-38s %9s %9s   %s\n", what, "-", "-", goal);
        return;
    }
    std::printf("  %-38s %9.1f %9.1f   %s\n", what, BenchMarkdown::median(values), benchMax(values), goal);
}

// Which of the page's steps run, and with the mini-map in which states.
struct PageSteps
{
    QStringList steps{QStringLiteral("scroll"), QStringLiteral("zoom"), QStringLiteral("notch"),
                      QStringLiteral("edit"), QStringLiteral("drag")};
    std::vector<bool> miniMap{false, true};
    // Where the window's pictures of the map go (none when empty).
    QString grabFolder;
    // Whether a run with the mini-map in another state starts where the
    // last one left off rather than from the first showing's place.
    bool carryOver = false;
    bool has(const char *step) const { return steps.contains(QLatin1String(step)); }
};

// One size of the page: the figures with the mini-map hidden and shown.
void benchPage(int size, int rounds, const QString &home, const PageSteps &which)
{
    const std::vector<HeadingShape> shapes = benchHeadings(size, -1);
    const std::vector<HeadingShape> editedShapes = benchHeadings(size, size / 2);
    const QString text = benchMarkdown(shapes);
    const QString editedText = benchMarkdown(editedShapes);
    TopicTextMetrics::clear();
    BenchPage page(QStringLiteral("%1/page-%2").arg(home).arg(size));
    MindMapView *view = page.view();
    double firstWall = 0;
    const double first = benchMs([&] {
        page.headingsBuilt(OutlineHeading::fromMarkdown(text));
        page.flush();
    }, &firstWall);
    const bool big = size >= 10000;
    std::printf("page, %d topics: first showing %.1f ms (wall %.1f)\n", size, first, firstWall);
    if (!which.grabFolder.isEmpty()) {
        // The map as the window shows it: around the central topic, then
        // scrolled up by half a screen, then zoomed out to the smallest
        // scale.
        QDir().mkpath(which.grabFolder);
        auto grab = [&](const char *name) {
            page.flush();
            // What the window shows: its painted pixels as they are, after
            // all the strips a scroll painted (a grab of the widget would
            // paint it anew).
            QScreen *screen = page.holder.windowHandle()->screen();
            screen->grabWindow(page.holder.winId())
                .save(QStringLiteral("%1/map-%2-%3.png").arg(which.grabFolder).arg(size).arg(QLatin1String(name)));
        };
        grab("centre");
        QScrollBar *bar = view->verticalScrollBar();
        const int start = bar->value();
        bar->setValue(start - view->viewport()->height() / 2);
        grab("up");
        // Scrolled back in small steps: what the screen shows after many
        // scrolled strips.
        while (bar->value() < start) {
            bar->setValue(qMin(start, bar->value() + 3 * bar->singleStep()));
            page.flush();
        }
        grab("scrolled-back");
        const QTransform before = view->transform();
        view->setZoom(int(MindMapView::MIN_SCALE * 100));
        grab("far");
        view->setTransform(before);
        page.flush();
    }
    // The place every run starts from: the first showing's scale and
    // centre, nothing selected, the pointer resting over the middle of the
    // view (where it is when the user turns the wheel there; the view
    // replays its last mouse move after each scroll and zoom).
    QSlider *slider = page.panel->toolbar()->sliderZoom();
    const int startSlider = slider->value();
    const QTransform startTransform = view->transform();
    const QPointF startCentre = view->mapToScene(view->viewport()->rect().center());
    auto backToStart = [&] {
        tidytree::TreeGraphicsScene *scene = view->treeScene();
        scene->clearSelection();
        scene->setSelectedPath({});
        slider->setValue(startSlider);
        view->setTransform(startTransform);
        view->centerOn(startCentre);
        sendMouse(view->viewport(), QEvent::MouseMove, view->viewport()->rect().center(), Qt::NoButton);
        settle(MindMapViewPanel::THUMBNAIL_REFRESH_DELAY_MS + 50);
    };
    std::printf("  %-38s %9s %9s   %s\n", "ms", "median", "max", "goal");
    for (const bool shown : which.miniMap) {
        if (!which.carryOver)
            backToStart();
        page.setMiniMapShown(shown);
        std::printf(" mini-map %s%s\n", shown ? "shown" : "hidden",
                    which.carryOver ? ", from where the last run left off" : "");
        if (shown && !which.grabFolder.isEmpty()) {
            // The mini-map's picture, and the scene's own full drawing at the
            // same size beside it.
            MindMapThumbnailPanel *miniMap = page.panel->thumbnailPanel();
            miniMap->pixmap().save(QStringLiteral("%1/minimap-%2.png").arg(which.grabFolder).arg(size));
            tidytree::TreeGraphicsScene *scene = view->treeScene();
            QPixmap full(miniMap->pixmap().size());
            full.fill(view->theme().backgroundColor);
            QPainter painter(&full);
            painter.setRenderHint(QPainter::Antialiasing);
            scene->render(&painter, QRectF(QPointF(0, 0), QSizeF(full.size())), scene->sceneRect());
            painter.end();
            full.save(QStringLiteral("%1/minimap-%2-full-drawing.png").arg(which.grabFolder).arg(size));
        }
        std::vector<double> scroll, scrollPainted, zoom, zoomAfter, notchWall, notchStall, edit, drag;
        QScrollBar *bar = view->verticalScrollBar();
        for (int r = 0; which.has("scroll") && r < rounds * 4; ++r) {
            const int step = 3 * bar->singleStep() * (r % 2 ? -1 : 1);
            PaintedArea painted(view->viewport());
            scroll.push_back(benchMs([&] {
                bar->setValue(bar->value() + step);
                page.flush();
            }));
            const QSize shown = view->viewport()->size();
            scrollPainted.push_back(100.0 * painted.pixels / (double(shown.width()) * shown.height()));
        }
        if (which.has("scroll") && !which.grabFolder.isEmpty()) {
            // After the scroll steps under the resting pointer (the topic
            // there hovered, then left by one more step): what the screen
            // shows, then the same view painted anew at once, to be
            // compared pixel by pixel.
            QScreen *screen = page.holder.windowHandle()->screen();
            for (const char *state : {"entered", "left"}) {
                const QString name = QStringLiteral("%1/map-%2-%3-%4-%5.png")
                                         .arg(which.grabFolder)
                                         .arg(size)
                                         .arg(QLatin1String(shown ? "minimap" : "plain"))
                                         .arg(QLatin1String(state));
                page.flush();
                screen->grabWindow(page.holder.winId()).save(name.arg(QLatin1String("scrolled")));
                view->viewport()->update();
                page.flush();
                screen->grabWindow(page.holder.winId()).save(name.arg(QLatin1String("repainted")));
                bar->setValue(bar->value() + 3 * bar->singleStep());
            }
        }
        StallProbe probe;
        for (int r = 0; which.has("zoom") && r < rounds * 2; ++r) {
            const int to = slider->value() + (r % 2 ? -1 : 1);
            zoom.push_back(benchMs([&] {
                slider->setValue(to);
                page.flush();
            }));
            // The mini-map's frame follows 200 ms later.
            probe.start();
            settle(MindMapViewPanel::THUMBNAIL_REFRESH_DELAY_MS + 50);
            zoomAfter.push_back(probe.stop());
        }
        for (int r = 0; which.has("notch") && r < rounds; ++r) {
            const QPoint centre = view->viewport()->rect().center();
            QWheelEvent wheel(QPointF(centre), QPointF(view->viewport()->mapToGlobal(centre)), QPoint(),
                              QPoint(0, r % 2 ? -120 : 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                              false);
            QElapsedTimer clock;
            clock.start();
            probe.start();
            QApplication::sendEvent(view->viewport(), &wheel);
            waitFor([&] { return view->scheduledScalings() == 0 && !view->findChild<QTimeLine *>(); }, 20000);
            notchWall.push_back(double(clock.nsecsElapsed()) / 1e6);
            notchStall.push_back(probe.stop());
            settle(MindMapViewPanel::THUMBNAIL_REFRESH_DELAY_MS + 50);
        }
        for (int r = 0; which.has("edit") && r < rounds; ++r) {
            // Parsed beforehand: the document panel's part is not the map's.
            const OutlineHeadingListPtr headings = OutlineHeading::fromMarkdown(r % 2 ? text : editedText);
            edit.push_back(benchMs([&] {
                page.headingsBuilt(headings);
                page.flush();
            }));
            settle(20);
        }
        // A topic in the middle of the map, dragged down and up again.
        tidytree::TreeGraphicsScene *scene = view->treeScene();
        TreeGraphicsItem *dragged = nullptr;
        double closest = 0;
        for (QGraphicsItem *item : scene->items()) {
            auto *topic = dynamic_cast<TreeGraphicsItem *>(item);
            if (!topic || !topic->node() || topic->node()->depth != 3)
                continue;
            const double distance =
                QLineF(topic->sceneBoundingRect().center(), scene->sceneRect().center()).length();
            if (!dragged || distance < closest) {
                dragged = topic;
                closest = distance;
            }
        }
        if (dragged && which.has("drag")) {
            view->centerOn(dragged);
            page.flush();
            QPoint at = view->mapFromScene(dragged->mapToScene(dragged->boundingRect().center()));
            sendMouse(view->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
            page.flush();
            for (int r = 0; r < 40; ++r) {
                at += QPoint(0, r < 20 ? 6 : -6);
                drag.push_back(benchMs([&] {
                    sendMouse(view->viewport(), QEvent::MouseMove, at, Qt::LeftButton);
                    page.flush();
                }));
            }
            sendMouse(view->viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
            settle(50);
            // The drop asked the document for a move that never comes: the
            // map of the document again.
            page.headingsBuilt(OutlineHeading::fromMarkdown(text));
            page.flush();
            settle(20);
        }
        printFigure("scroll step (wheel notch + repaint)", scroll, "under 16 at 20,000");
        printFigure("  share of the view painted, %", scrollPainted, "the strip scrolled into view");
        printFigure("zoom step (slider step + repaint)", zoom, "under 16 at 20,000");
        printFigure("  longest stall in the 250 ms after", zoomAfter, "under 16 at 20,000");
        printFigure("Ctrl+wheel notch, wall", notchWall, "its 350 ms animation");
        printFigure("  longest stall in it", notchStall, "under 16 at 20,000");
        printFigure("edit: relayout + repaint", edit, big ? "under 500 at 20,000" : "under 100 at 2,000");
        printFigure("drag step (mouse move + repaint)", drag, "under 16");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's debug lines would drown the figures.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    // A home of its own: the page's project database and settings never
    // touch the user's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mindmap-bench-XXXXXX"));
    benchUsePrivateHome(home.path());
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Quillory"));
    app.setApplicationName(QStringLiteral("Quillory"));
    int rounds = 5;
    QString themeName = QStringLiteral("Business Blue");
    QString part = QStringLiteral("all");
    std::vector<int> sizes;
    PageSteps which;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args[++i].toInt();
        else if (args[i] == QLatin1String("--theme") && i + 1 < args.size())
            themeName = args[++i];
        else if (args[i] == QLatin1String("--part") && i + 1 < args.size())
            part = args[++i];
        else if (args[i] == QLatin1String("--steps") && i + 1 < args.size())
            which.steps = args[++i].split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args[i] == QLatin1String("--grab") && i + 1 < args.size())
            which.grabFolder = args[++i];
        else if (args[i] == QLatin1String("--carry-over"))
            which.carryOver = true;
        else if (args[i] == QLatin1String("--minimap") && i + 1 < args.size())
            which.miniMap = {args[++i] == QLatin1String("shown")};
        else
            sizes.push_back(args[i].toInt());
    }
    if (sizes.empty())
        sizes = {2000, 20000};
    if (part == QLatin1String("page")) {
        for (int size : sizes)
            benchPage(size, rounds, home.path(), which);
        return 0;
    }
    const TreeCanvasTheme theme = benchTheme(themeName);
    std::printf("theme %s, %d rounds, medians in ms\n", qPrintable(themeName), rounds);
    std::printf("%8s %10s %10s %10s %10s %12s %12s %12s\n", "topics", "tree", "show", "frame", "total", "edit+show",
                "frame again", "total wall");
    for (int size : sizes) {
        std::vector<double> tree, show, frame, total, edit, frameAgain, totalWall;
        const std::vector<HeadingShape> headings = benchHeadings(size, -1);
        const std::vector<HeadingShape> edited = benchHeadings(size, size / 2);
        for (int r = 0; r < rounds; ++r) {
            // Every round measures every text anew, as the first showing in
            // a fresh program does.
            TopicTextMetrics::clear();
            TreeGraphicsScene scene(theme);
            scene.setTheme(theme, false);
            TreeGraphicsView view;
            view.setScene(&scene);
            view.setRenderHint(QPainter::Antialiasing);
            view.resize(1600, 1000);
            QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            auto paintFrame = [&] {
                QPainter painter(&target);
                view.render(&painter, QRectF(), view.viewport()->rect());
            };
            VisibleTreePtr root;
            double w1 = 0, w2 = 0, w3 = 0;
            const double t1 = benchMs([&] { root = benchTree(&scene, headings); }, &w1);
            const double t2 = benchMs([&] { scene.setVisibleTree(root); }, &w2);
            view.centerOn(scene.centralItem());
            const double t3 = benchMs(paintFrame, &w3);
            totalWall.push_back(w1 + w2 + w3);
            tree.push_back(t1);
            show.push_back(t2);
            frame.push_back(t3);
            total.push_back(t1 + t2 + t3);
            // One heading's text changed: the owner builds the tree again
            // and shows it.
            edit.push_back(benchMs([&] { scene.setVisibleTree(benchTree(&scene, edited)); }));
            frameAgain.push_back(benchMs(paintFrame));
        }
        std::printf("%8d %10.1f %10.1f %10.1f %10.1f %12.1f %12.1f %12.1f\n", size, BenchMarkdown::median(tree),
                    BenchMarkdown::median(show), BenchMarkdown::median(frame), BenchMarkdown::median(total), BenchMarkdown::median(edit),
                    BenchMarkdown::median(frameAgain), BenchMarkdown::median(totalWall));
    }
    if (part == QLatin1String("all")) {
        for (int size : sizes)
            benchPage(size, rounds, home.path(), which);
    }
    return 0;
}
