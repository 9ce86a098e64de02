// Cost of the tidy-tree layout on random trees of growing size, side by side
// with d3-flextree (an independent implementation of the same algorithm) run
// by node on the very same trees in the same run. Prints the median time per
// layout, the time per node and the ratio; the time per node should stay
// flat as the trees grow. Every size lays out as many trees as make up the
// largest size (100 trees of 10,000 nodes beside one of 1,000,000), so that
// all sizes work on the same amount of memory and the time per node shows the
// algorithm's growth rather than which size fits in the processor's cache.
//
//   tidytree_bench [--rounds N] [sizes...]      (default: 10000 100000 1000000)
//
// d3-flextree is taken from <build>/flextree-check (bash
// scripts/install-flextree.sh); without it, or without node, only our side runs.
//
// The medians are of warm rounds: memory freed by one round is kept for the
// next (as node's garbage-collected heap keeps it), so that the figures show
// the layout and not how fast the system hands out fresh pages, which on
// some virtual machines costs more than the layout itself. The first, cold
// round of ours is printed beside them.

#include "tests/tidytree/RandomTrees.h"
#include "tidytree/layout/LayoutEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <malloc.h>

using namespace tidytree;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Median milliseconds of laying every tree out Downward once, the results
// dropped outside the timing; *cold is the first round's.
double timeOurs(const std::vector<VisibleTreePtr> &trees, int rounds, double *cold)
{
    std::vector<double> ms;
    std::vector<VisibleTreePtr> results(trees.size());
    for (int r = 0; r <= rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        for (std::size_t t = 0; t < trees.size(); ++t)
            results[t] = LayoutEngine::layout(trees[t], Downward);
        const double elapsed = double(timer.nsecsElapsed()) / 1e6;
        std::fill(results.begin(), results.end(), nullptr);
        if (r == 0)
            *cold = elapsed;
        else
            ms.push_back(elapsed);
    }
    return median(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Keep freed memory in the process for the next round (see above).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    int rounds = 5;
    std::vector<int> sizes;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = qMax(1, args[++i].toInt());
        else if (args[i].toInt() > 0)
            sizes.push_back(args[i].toInt());
    }
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};

    const RandomTrees::Flextree flextree = RandomTrees::findFlextree(QStringLiteral(QUILLORY_SOURCE_DIR),
                                                                     QStringLiteral(QUILLORY_BINARY_DIR));
    if (!flextree.available())
        std::printf("d3-flextree or node not found: only our side runs (bash scripts/install-flextree.sh)\n");
    QTemporaryDir work;

    std::printf("%10s %6s %10s %12s %10s %14s %10s %8s\n", "nodes", "trees", "cold ms", "ours ms", "ns/node",
                "d3-flextree ms", "ns/node", "ratio");
    const int total = *std::max_element(sizes.begin(), sizes.end());
    std::vector<double> perNode;
    QRandomGenerator random(1214);
    for (int size : sizes) {
        // Random recursive trees: every node below a uniformly chosen earlier one.
        const int count = qMax(1, total / size);
        std::vector<VisibleTreePtr> trees;
        for (int t = 0; t < count; ++t)
            trees.push_back(RandomTrees::randomTree(random, size, size));
        const double nodes = double(size) * count;
        double cold = 0;
        const double ours = timeOurs(trees, rounds, &cold);
        perNode.push_back(ours * 1e6 / nodes);

        double theirs = 0;
        if (flextree.available()) {
            const QString file = QDir(work.path()).filePath(QStringLiteral("trees-%1.json").arg(size));
            QFile out(file);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(RandomTrees::flextreeJson(trees));
                out.close();
            }
            QString error;
            const QByteArray output = RandomTrees::runFlextree(
                flextree, file, {QStringLiteral("--time"), QString::number(rounds + 1)}, &error, 60 * 60 * 1000);
            // One line per tree; the first round is node's cold one, as ours
            // is left out above. The sum of the trees' medians.
            for (const QByteArray &text : output.split('\n')) {
                const QJsonArray times = QJsonDocument::fromJson(text).object().value(QStringLiteral("ms")).toArray();
                std::vector<double> ms;
                for (int i = 1; i < times.size(); ++i)
                    ms.push_back(times.at(i).toDouble());
                if (!ms.empty())
                    theirs += median(ms);
            }
            if (theirs <= 0)
                std::printf("d3-flextree failed: %s\n", qPrintable(error));
        }
        if (theirs > 0)
            std::printf("%10d %6d %10.2f %12.2f %10.1f %14.2f %10.1f %7.1fx\n", size, count, cold, ours,
                        ours * 1e6 / nodes, theirs, theirs * 1e6 / nodes, theirs / ours);
        else
            std::printf("%10d %6d %10.2f %12.2f %10.1f %14s %10s %8s\n", size, count, cold, ours, ours * 1e6 / nodes,
                        "-", "-", "-");
        std::fflush(stdout);
    }
    if (perNode.size() > 1)
        std::printf("time per node, largest against smallest tree: %.2fx\n", perNode.back() / perNode.front());
    return 0;
}
