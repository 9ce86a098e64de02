#pragma once

#include "tidytree/tree/VisibleTree.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>

#include <utility>
#include <vector>

// Random trees for the tidy-tree layout, and the bridge to d3-flextree, the
// independent implementation of the same algorithm that the cross-check test
// and the benchmark compare against.
namespace RandomTrees {

using tidytree::VisibleTree;
using tidytree::VisibleTreePtr;

// A tree of exactly count nodes with sizes from 1 to 100 and margins from 0 to
// 20 (fractions included). Node i hangs below one of the window nodes made
// just before it: a window of 1 gives a chain, a window of count a bushy tree.
inline VisibleTreePtr randomTree(QRandomGenerator &random, int count, int window)
{
    std::vector<VisibleTree *> nodes;
    nodes.reserve(std::size_t(count));
    VisibleTreePtr root;
    for (int i = 0; i < count; ++i) {
        auto node = std::make_shared<VisibleTree>(QString(), 1 + random.bounded(99.0), 1 + random.bounded(99.0),
                                                  random.bounded(20.0), random.bounded(20.0), random.bounded(20.0),
                                                  random.bounded(20.0));
        if (i == 0) {
            root = node;
        } else {
            const int from = qMax(0, i - window);
            VisibleTree *parent = nodes[std::size_t(from + int(random.bounded(i - from)))];
            node->depth = parent->depth + 1;
            parent->addChild(node);
        }
        nodes.push_back(node.get());
    }
    return root;
}

// The trees as d3-flextree input: [{"w": …, "h": …, "c": […]}, …] with the
// margin boxes' extents, in full precision; written without recursion.
inline QByteArray flextreeJson(const std::vector<VisibleTreePtr> &roots, bool horizontal = false)
{
    QByteArray out = "[";
    for (std::size_t r = 0; r < roots.size(); ++r) {
        if (r > 0)
            out += ',';
        std::vector<std::pair<const VisibleTree *, int>> stack{{roots[r].get(), -1}};
        while (!stack.empty()) {
            auto &top = stack.back();
            const VisibleTree *n = top.first;
            if (top.second < 0) {
                const double w = n->width + n->leftMargin + n->rightMargin;
                const double h = n->height + n->topMargin + n->bottomMargin;
                out += "{\"w\":" + QByteArray::number(horizontal ? h : w, 'g', 17)
                       + ",\"h\":" + QByteArray::number(horizontal ? w : h, 'g', 17);
                if (n->childrenCount > 0)
                    out += ",\"c\":[";
                top.second = 0;
            }
            if (top.second < n->childrenCount) {
                if (top.second > 0)
                    out += ',';
                const VisibleTree *child = n->children->at(std::size_t(top.second)).get();
                ++top.second;
                stack.push_back({child, -1});
            } else {
                out += n->childrenCount > 0 ? "]}" : "}";
                stack.pop_back();
            }
        }
    }
    out += ']';
    return out;
}

struct Flextree
{
    QString node;       // the node executable, empty when missing
    QString modulesDir; // holds d3-flextree, empty when missing
    QString script;
    bool available() const { return !node.isEmpty() && !modulesDir.isEmpty(); }
};

// node and the d3-flextree that scripts/install-flextree.sh put into the build folder.
inline Flextree findFlextree(const QString &sourceDir, const QString &binaryDir)
{
    Flextree f;
    f.node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString modules = binaryDir + QStringLiteral("/flextree-check/node_modules");
    if (QFile::exists(modules + QStringLiteral("/d3-flextree/package.json")))
        f.modulesDir = modules;
    f.script = sourceDir + QStringLiteral("/tools/flextree-check/flextree-layout.cjs");
    return f;
}

// Runs the script on a trees file; its standard output, or empty with *error set.
inline QByteArray runFlextree(const Flextree &f, const QString &treesFile, const QStringList &extra, QString *error,
                              int timeoutMs = 120000)
{
    QProcess process;
    process.start(f.node, QStringList{f.script, f.modulesDir, treesFile} + extra);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error = QStringLiteral("node failed: ") + QString::fromUtf8(process.readAllStandardError());
        process.kill();
        process.waitForFinished();
        return QByteArray();
    }
    return process.readAllStandardOutput();
}

} // namespace RandomTrees
