// Cost of showing a mind map of a big document: building the topic tree (the
// text of every topic measured), showing it in the scene (items, branch lines,
// the layout pass), painting one window-sized frame at 1:1, and showing the
// map again after one topic's text changed, which is what every edit of a
// heading costs. Runs offscreen; prints the median of a few rounds per size.
//
//   mindmap_bench [--rounds N] [--theme NAME] [sizes...]     (default: 2000 20000)
//
// Goals: 2,000 topics built, shown and painted under 150 ms, 20,000 under
// 1.5 s; showing again after one text changed under 30 ms at 2,000 topics; a
// frame of the 2,000-topic map under 16 ms. The figures are processor time
// of the benchmark's thread; the wall time of the whole first showing is
// printed beside them.

#include "BenchMarkdown.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/scene/TreeGraphicsView.h"
#include "tidytree/scene/TopicTextMetrics.h"
#include "tidytree/theme/TreeCanvasTheme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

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

// A document's headings: a few top-level chapters, sections below them and
// so on down to level 6, with texts of varied lengths; `changed` gives one
// topic in the middle another text.
struct HeadingShape
{
    QString text;
    int depth;
};

std::vector<HeadingShape> benchHeadings(int count, int changed)
{
    static const char *words[] = {"design", "notes", "on", "the", "layout", "of", "chapters", "and", "their",
                                  "sections", "with", "some", "longer", "headings", "that", "wrap"};
    std::vector<HeadingShape> headings;
    headings.reserve(std::size_t(count));
    headings.push_back({QStringLiteral("A big document"), 0});
    unsigned seed = 12345;
    int depth = 0;
    for (int i = 1; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = (seed >> 16) & 0x7fff;
        // Walk: mostly stay or go one deeper, sometimes climb back.
        if (depth == 0 || (r % 3 == 0 && depth < 6))
            ++depth;
        else if (r % 5 == 0 && depth > 1)
            depth = 1 + int(r % unsigned(depth));
        QString text = QStringLiteral("%1 %2").arg(i);
        const int wordsInText = 1 + int(r % 9);
        QStringList parts;
        for (int w = 0; w < wordsInText; ++w)
            parts << QString::fromLatin1(words[(r + unsigned(w) * 7) % 16]);
        text = text.arg(parts.join(QLatin1Char(' ')));
        if (i == changed)
            text += QStringLiteral(" (edited)");
        headings.push_back({text, depth});
    }
    return headings;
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 5;
    QString themeName = QStringLiteral("Business Blue");
    std::vector<int> sizes;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args[++i].toInt();
        else if (args[i] == QLatin1String("--theme") && i + 1 < args.size())
            themeName = args[++i];
        else
            sizes.push_back(args[i].toInt());
    }
    if (sizes.empty())
        sizes = {2000, 20000};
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
    return 0;
}
