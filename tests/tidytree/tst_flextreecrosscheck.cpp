#include "support/TestEnvironment.h"
#include "TidyTreeTestTypes.h"

#include "RandomTrees.h"
#include "TreeTestUtils.h"
#include "tidytree/layout/LayoutEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace tidytree;

// Our tidy-tree layout against d3-flextree, an independent implementation of
// the same published algorithm, on random trees: every node must land where
// the other puts it. Skipped when node or the package is not installed
// (scripts/install-flextree.sh puts it into the build folder).
class TstFlextreeCrossCheck : public QObject
{
    Q_OBJECT

private slots:
    void randomTreesAgree_data();
    void randomTreesAgree();
};

void TstFlextreeCrossCheck::randomTreesAgree_data()
{
    QTest::addColumn<LayoutType>("type");
    QTest::addColumn<int>("treeCount");
    QTest::newRow("Downward") << Downward << 200;
    // The same algorithm on transposed sizes; fewer trees keep the test short.
    QTest::newRow("Rightward") << Rightward << 40;
}

void TstFlextreeCrossCheck::randomTreesAgree()
{
    QFETCH(LayoutType, type);
    QFETCH(int, treeCount);
    const RandomTrees::Flextree flextree = RandomTrees::findFlextree(QStringLiteral(QUILLORY_SOURCE_DIR),
                                                                     QStringLiteral(QUILLORY_BINARY_DIR));
    if (flextree.node.isEmpty())
        QSKIP("node is not installed");
    if (flextree.modulesDir.isEmpty())
        QSKIP("d3-flextree is not installed (bash scripts/install-flextree.sh)");

    QRandomGenerator random(type == Downward ? 24 : 4224);
    std::vector<VisibleTreePtr> trees;
    for (int i = 0; i < treeCount; ++i) {
        const int count = 1 + int(random.bounded(500));
        trees.push_back(RandomTrees::randomTree(random, count, 1 + int(random.bounded(count))));
    }
    const bool horizontal = type != Downward;
    const QString file = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("trees.json"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(RandomTrees::flextreeJson(trees, horizontal));
    }
    QString error;
    const QByteArray output = RandomTrees::runFlextree(flextree, file, {}, &error);
    QVERIFY2(!output.isEmpty(), qPrintable(error));
    const QJsonArray expected = QJsonDocument::fromJson(output).array();
    QCOMPARE(expected.size(), int(trees.size()));

    for (std::size_t t = 0; t < trees.size(); ++t) {
        const std::vector<VisibleTreePtr> nodes = TreeTestUtils::preorder(LayoutEngine::layout(trees[t], type));
        const QJsonArray positions = expected.at(int(t)).toArray();
        QCOMPARE(positions.size(), int(nodes.size()) * 2);
        // d3-flextree gives the centre along the breadth axis, relative to the
        // root's, and the top along the depth axis; ours are rectangles inside
        // margin boxes (with the margins transposed in a horizontal result).
        auto breadthCentre = [horizontal](const VisibleTree &n) {
            return horizontal ? n.y - n.leftMargin + (n.height + n.leftMargin + n.rightMargin) / 2
                              : n.x - n.leftMargin + (n.width + n.leftMargin + n.rightMargin) / 2;
        };
        auto depthTop = [horizontal](const VisibleTree &n) {
            return horizontal ? n.x - n.topMargin : n.y - n.topMargin;
        };
        const double rootCentre = breadthCentre(*nodes.front());
        const double flexRoot = positions.at(0).toDouble();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const double x = breadthCentre(*nodes[i]) - rootCentre;
            const double y = depthTop(*nodes[i]);
            const double fx = positions.at(int(2 * i)).toDouble() - flexRoot;
            const double fy = positions.at(int(2 * i + 1)).toDouble();
            if (qAbs(x - fx) > 1e-6 || qAbs(y - fy) > 1e-6)
                QFAIL(qPrintable(QStringLiteral("tree %1 of %2 nodes, node %3: ours (%4, %5), d3-flextree (%6, %7)")
                                     .arg(t).arg(nodes.size()).arg(i).arg(x, 0, 'g', 17).arg(y, 0, 'g', 17)
                                     .arg(fx, 0, 'g', 17).arg(fy, 0, 'g', 17)));
        }
    }
}

QUILLORY_TEST_MAIN_CORE(TstFlextreeCrossCheck)
#include "tst_flextreecrosscheck.moc"
