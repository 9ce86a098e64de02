#include "support/TestEnvironment.h"
#include "TidyTreeTestTypes.h"

#include "TreeTestUtils.h"
#include "tidytree/layout/LayoutEngine.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QtTest>

using namespace tidytree;
using namespace TreeTestUtils;

namespace {

VisibleTreePtr childAt(const VisibleTreePtr &node, int k)
{
    return node->children->at(std::size_t(k));
}

// A random tree of at most maxNodes nodes with sizes from 1 to 60 and random
// margins, each node hung below a random earlier one.
VisibleTreePtr randomTree(QRandomGenerator &random, int maxNodes)
{
    const int count = 1 + int(random.bounded(maxNodes));
    std::vector<VisibleTreePtr> nodes;
    for (int i = 0; i < count; ++i) {
        auto node = std::make_shared<VisibleTree>(QStringLiteral("n%1").arg(i), 1 + random.bounded(60.0),
                                                  1 + random.bounded(60.0), random.bounded(10.0),
                                                  random.bounded(10.0), random.bounded(10.0), random.bounded(10.0));
        if (i > 0) {
            const VisibleTreePtr &parent = nodes[std::size_t(random.bounded(i))];
            node->depth = parent->depth + 1;
            parent->addChild(node);
        }
        nodes.push_back(node);
    }
    return nodes.front();
}

struct MarginBox
{
    double left, top, right, bottom;
};

// The margin box of a laid-out node. Horizontal results carry their margins
// transposed: the left and right margin are the ones above and below.
MarginBox marginBox(const VisibleTree &n, bool transposed = false)
{
    if (transposed)
        return {n.x - n.topMargin, n.y - n.leftMargin, n.x + n.width + n.bottomMargin, n.y + n.height + n.rightMargin};
    return {n.x - n.leftMargin, n.y - n.topMargin, n.x + n.width + n.rightMargin, n.y + n.height + n.bottomMargin};
}

const double kEpsilon = 1e-9;

} // namespace

class TstLayoutEngine : public QObject
{
    Q_OBJECT

private slots:
    void algorithmPositions_data();
    void algorithmPositions();
    void leafRoot_data();
    void leafRoot();
    void gapsBetweenParentAndChild_data();
    void gapsBetweenParentAndChild();
    void rightwardCarriesTransposedMargins();
    void siblingOrder();
    void standardWithThreeChildrenIsRightward();
    void standardSplitsClockwise_data();
    void standardSplitsClockwise();
    void inputTreeUnchanged_data();
    void inputTreeUnchanged();
    void randomTreesDoNotOverlap_data();
    void randomTreesDoNotOverlap();
    void deepChain_data();
    void deepChain();
    void nullTree();
};

// x of every node in pre-order, margins 0, every height 10 unless given.
void TstLayoutEngine::algorithmPositions_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("expected");

    QTest::newRow("single node") << "10" << "0";
    QTest::newRow("wide parent over a narrow child") << "100[10]" << "-45,0";
    QTest::newRow("two leaves under a parent") << "30[10,20]" << "0,0,10";
    // A1 and C1 touch; B, first pushed against A, ends halfway between A and C.
    QTest::newRow("six nodes") << "10[10[40],10,10[40]]" << "35,15,0,35,55,40";
    // C's subtree is kept clear of A's deeper nodes through B's thread, and
    // B is spread between A and C.
    QTest::newRow("threads past a shallow sibling") << "10[10[10[50]],10,10[40]]" << "32.5,20,20,0,32.5,45,30";
    // B touches A although B11 reaches beneath A; A is threaded on to B1.
    QTest::newRow("deeper later sibling") << "10[10,10[10[50]]]" << "5,0,10,10,-10";
    // B1 lies beside the tall A, not below it: pushed clear of A's box.
    QTest::newRow("unequal heights") << "10[10x30[20],10x5[20]]" << "12.5,5,0,20,15";
}

void TstLayoutEngine::algorithmPositions()
{
    QFETCH(QString, tree);
    QFETCH(QString, expected);
    QCOMPARE(xs(LayoutEngine::doLayout(parseTree(tree), false)), expected);
}

void TstLayoutEngine::leafRoot_data()
{
    QTest::addColumn<LayoutType>("type");
    QTest::newRow("Downward") << Downward;
    QTest::newRow("Rightward") << Rightward;
    QTest::newRow("Standard") << Standard;
}

void TstLayoutEngine::leafRoot()
{
    QFETCH(LayoutType, type);
    const auto root = std::make_shared<VisibleTree>(QStringLiteral("A"), 30, 20, 1, 2, 3, 4);
    const VisibleTreePtr result = LayoutEngine::layout(root, type);
    QCOMPARE(result->x, 1.0);
    QCOMPARE(result->y, 3.0);
    QCOMPARE(result->width, 30.0);
    QCOMPARE(result->height, 20.0);
    QCOMPARE(result->boundingBox->minX, 0.0);
    QCOMPARE(result->boundingBox->minY, 0.0);
    QCOMPARE(result->boundingBox->maxX, 33.0);
    QCOMPARE(result->boundingBox->maxY, 27.0);
}

// One parent with one child, margins l 1, r 2, t 3, b 4 on the parent and
// l 5, r 6, t 7, b 8 on the child: the gap along the depth axis is the sum of
// the two margins that face each other.
void TstLayoutEngine::gapsBetweenParentAndChild_data()
{
    QTest::addColumn<LayoutType>("type");
    QTest::addColumn<double>("gap");
    QTest::newRow("Downward: parent bottom + child top") << Downward << 4.0 + 7.0;
    QTest::newRow("Upward: parent bottom + child top") << Upward << 4.0 + 7.0;
    QTest::newRow("Rightward: parent right + child left") << Rightward << 2.0 + 5.0;
    QTest::newRow("Leftward: parent right + child left") << Leftward << 2.0 + 5.0;
}

void TstLayoutEngine::gapsBetweenParentAndChild()
{
    QFETCH(LayoutType, type);
    QFETCH(double, gap);
    auto root = std::make_shared<VisibleTree>(QStringLiteral("P"), 100, 40, 1, 2, 3, 4);
    auto child = std::make_shared<VisibleTree>(QStringLiteral("C"), 30, 20, 5, 6, 7, 8);
    child->depth = 1;
    root->addChild(child);
    const VisibleTreePtr p = LayoutEngine::layout(root, type);
    const VisibleTreePtr c = childAt(p, 0);
    double actual = 0;
    switch (type) {
    case Downward:
        actual = c->y - (p->y + p->height);
        QCOMPARE(c->x + c->width / 2, p->x + p->width / 2 - (1 - 2) / 2.0 + (5 - 6) / 2.0);
        break;
    case Upward:
        actual = p->y - (c->y + c->height);
        break;
    case Rightward:
        actual = c->x - (p->x + p->width);
        break;
    case Leftward:
        actual = p->x - (c->x + c->width);
        break;
    default:
        break;
    }
    QCOMPARE(actual, gap);
    QCOMPARE(p->width, 100.0);
    QCOMPARE(c->height, 20.0);
}

void TstLayoutEngine::rightwardCarriesTransposedMargins()
{
    auto root = std::make_shared<VisibleTree>(QStringLiteral("P"), 50, 30, 20, 20, 10, 10);
    root->addChild(std::make_shared<VisibleTree>(QStringLiteral("A"), 40, 20, 20, 20, 10, 10));
    root->addChild(std::make_shared<VisibleTree>(QStringLiteral("B"), 40, 20, 20, 20, 10, 10));
    const VisibleTreePtr result = LayoutEngine::layoutRightward(root);
    for (const VisibleTreePtr &n : preorder(result)) {
        QCOMPARE(n->leftMargin, 10.0);
        QCOMPARE(n->rightMargin, 10.0);
        QCOMPARE(n->topMargin, 20.0);
        QCOMPARE(n->bottomMargin, 20.0);
    }
    const VisibleTreePtr a = childAt(result, 0);
    const VisibleTreePtr b = childAt(result, 1);
    // Parent's right margin (20) + child's left margin (20); between siblings
    // the bottom margin of the upper (10) + the top margin of the lower (10).
    QCOMPARE(a->x - (result->x + result->width), 40.0);
    QCOMPARE(b->y - (a->y + a->height), 20.0);
    QCOMPARE(result->y + result->height / 2, (a->y - 10 + b->y + b->height + 10) / 2);
    // Downward keeps the input's margins.
    QCOMPARE(LayoutEngine::layoutDownward(root)->leftMargin, 20.0);
}

// Siblings run left to right (vertical layouts) or top to bottom (horizontal).
void TstLayoutEngine::siblingOrder()
{
    const VisibleTreePtr tree = parseTree(QStringLiteral("20[10,10,10]"), 5);
    for (LayoutType type : {Downward, Upward}) {
        const VisibleTreePtr r = LayoutEngine::layout(tree, type);
        QVERIFY(childAt(r, 0)->x < childAt(r, 1)->x);
        QVERIFY(childAt(r, 1)->x < childAt(r, 2)->x);
    }
    for (LayoutType type : {Rightward, Leftward}) {
        const VisibleTreePtr r = LayoutEngine::layout(tree, type);
        QVERIFY(childAt(r, 0)->y < childAt(r, 1)->y);
        QVERIFY(childAt(r, 1)->y < childAt(r, 2)->y);
    }
    QVERIFY(childAt(LayoutEngine::layout(tree, Upward), 0)->y < LayoutEngine::layout(tree, Upward)->y);
    QVERIFY(childAt(LayoutEngine::layout(tree, Leftward), 0)->x < LayoutEngine::layout(tree, Leftward)->x);
}

void TstLayoutEngine::standardWithThreeChildrenIsRightward()
{
    const VisibleTreePtr tree = parseTree(QStringLiteral("40x20[30[10,10],20,30]"), 5);
    QCOMPARE(snapshot(LayoutEngine::layoutStandard(tree)), snapshot(LayoutEngine::layoutRightward(tree)));
}

void TstLayoutEngine::standardSplitsClockwise_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("right"); // children on the right, top to bottom
    QTest::addColumn<QString>("left");  // children on the left, top to bottom
    QTest::newRow("four children") << "40x20[30,20,30,10]" << "n1,n2" << "n4,n3";
    QTest::newRow("five children") << "40x20[30,20[10,10],30,10,20]" << "n1,n2" << "n7,n6,n5";
    QTest::newRow("six children, deep") << "40x20[30[10[10]],20,30,10[20,20,20],20,20]" << "n1,n4,n5"
                                        << "n11,n10,n6";
}

void TstLayoutEngine::standardSplitsClockwise()
{
    QFETCH(QString, tree);
    QFETCH(QString, right);
    QFETCH(QString, left);
    const VisibleTreePtr input = parseTree(tree, 5);
    input->data = QStringLiteral("root key");
    const VisibleTreePtr result = LayoutEngine::layoutStandard(input);

    QCOMPARE(result->childrenCount, input->childrenCount);
    QCOMPARE(result->data, QVariant(QStringLiteral("root key")));
    std::vector<VisibleTreePtr> rightSide, leftSide;
    for (int k = 0; k < result->childrenCount; ++k) {
        const VisibleTreePtr c = childAt(result, k);
        QCOMPARE(c->text, childAt(input, k)->text); // children keep the input's order
        (c->x > result->x ? rightSide : leftSide).push_back(c);
    }
    auto topToBottom = [](std::vector<VisibleTreePtr> side) {
        std::sort(side.begin(), side.end(), [](const VisibleTreePtr &a, const VisibleTreePtr &b) { return a->y < b->y; });
        QStringList texts;
        for (const auto &n : side)
            texts << n->text;
        return texts.join(QLatin1Char(','));
    };
    QCOMPARE(topToBottom(rightSide), right);
    QCOMPARE(topToBottom(leftSide), left);

    // Everything lies inside the joined box, which starts at y 0.
    const BoundingBox &box = *result->boundingBox;
    QVERIFY(box.minY >= 0);
    for (const VisibleTreePtr &n : preorder(result)) {
        const MarginBox m = marginBox(*n);
        QVERIFY(m.left >= box.minX - kEpsilon && m.right <= box.maxX + kEpsilon);
        QVERIFY(m.top >= box.minY - kEpsilon && m.bottom <= box.maxY + kEpsilon);
    }
    // Both halves hang from the one root: each side's nodes keep their
    // distance to it as laid out alone.
    const auto halves = LayoutEngine::splitTree(input);
    const VisibleTreePtr leftAlone = LayoutEngine::layoutLeftward(halves.first, true);
    const VisibleTreePtr rightAlone = LayoutEngine::layoutRightward(halves.second);
    const VisibleTreePtr firstRight = childAt(result, 0);
    QCOMPARE(firstRight->x - result->x, childAt(rightAlone, 0)->x - rightAlone->x);
    QCOMPARE(firstRight->y - result->y, childAt(rightAlone, 0)->y - rightAlone->y);
    const VisibleTreePtr lastLeft = childAt(result, result->childrenCount - 1);
    const VisibleTreePtr lastLeftAlone = childAt(leftAlone, leftAlone->childrenCount - 1);
    QCOMPARE(lastLeft->x - result->x, lastLeftAlone->x - leftAlone->x);
    QCOMPARE(lastLeft->y - result->y, lastLeftAlone->y - leftAlone->y);
}

void TstLayoutEngine::inputTreeUnchanged_data()
{
    QTest::addColumn<LayoutType>("type");
    QTest::newRow("Standard") << Standard;
    QTest::newRow("Downward") << Downward;
    QTest::newRow("Upward") << Upward;
    QTest::newRow("Leftward") << Leftward;
    QTest::newRow("Rightward") << Rightward;
}

void TstLayoutEngine::inputTreeUnchanged()
{
    QFETCH(LayoutType, type);
    const VisibleTreePtr tree = parseTree(QStringLiteral("40x20[30[10,10],20,30[5],10,20]"), 4);
    tree->children->at(1)->data = 42;
    const QString before = snapshot(tree);
    const std::vector<VisibleTreePtr> nodesBefore = preorder(tree);
    const VisibleTreePtr result = LayoutEngine::layout(tree, type);
    QCOMPARE(snapshot(tree), before);
    // Every node of the result is new; texts, depths and data carry over.
    const std::vector<VisibleTreePtr> resultNodes = preorder(result);
    QCOMPARE(resultNodes.size(), nodesBefore.size());
    for (std::size_t i = 0; i < resultNodes.size(); ++i) {
        QVERIFY(std::find(nodesBefore.begin(), nodesBefore.end(), resultNodes[i]) == nodesBefore.end());
        QVERIFY(resultNodes[i]->boundingBox);
    }
    QCOMPARE(childAt(result, 1)->data, QVariant(42));
    QCOMPARE(childAt(childAt(result, 0), 1)->depth, 2);
}

void TstLayoutEngine::randomTreesDoNotOverlap_data()
{
    QTest::addColumn<LayoutType>("type");
    QTest::newRow("Downward") << Downward;
    QTest::newRow("Rightward") << Rightward;
}

// No two margin boxes overlap, every child starts where its parent's margin
// box ends, and every parent is centred over its first and last child.
void TstLayoutEngine::randomTreesDoNotOverlap()
{
    QFETCH(LayoutType, type);
    QRandomGenerator random(20261214);
    const bool vertical = type == Downward;
    for (int round = 0; round < 60; ++round) {
        const VisibleTreePtr result = LayoutEngine::layout(randomTree(random, 60), type);
        const std::vector<VisibleTreePtr> nodes = preorder(result);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const MarginBox a = marginBox(*nodes[i], !vertical);
            for (std::size_t j = i + 1; j < nodes.size(); ++j) {
                const MarginBox b = marginBox(*nodes[j], !vertical);
                const bool apart = a.right <= b.left + kEpsilon || b.right <= a.left + kEpsilon
                                   || a.bottom <= b.top + kEpsilon || b.bottom <= a.top + kEpsilon;
                QVERIFY2(apart, qPrintable(QStringLiteral("round %1: %2 overlaps %3")
                                               .arg(round).arg(nodes[i]->text, nodes[j]->text)));
            }
            const VisibleTree &p = *nodes[i];
            if (p.childrenCount == 0)
                continue;
            const MarginBox first = marginBox(*p.children->front(), !vertical);
            const MarginBox last = marginBox(*p.children->at(std::size_t(p.childrenCount - 1)), !vertical);
            for (int k = 0; k < p.childrenCount; ++k) {
                const MarginBox c = marginBox(*childAt(nodes[i], k), !vertical);
                QVERIFY(qAbs((vertical ? c.top - a.bottom : c.left - a.right)) < 1e-6);
            }
            if (vertical)
                QVERIFY(qAbs((a.left + a.right) / 2 - (first.left + last.right) / 2) < 1e-6);
            else
                QVERIFY(qAbs((a.top + a.bottom) / 2 - (first.top + last.bottom) / 2) < 1e-6);
        }
    }
}

void TstLayoutEngine::deepChain_data()
{
    inputTreeUnchanged_data();
}

// Headings nested one under another, 100,000 deep, lay out in every layout.
void TstLayoutEngine::deepChain()
{
    QFETCH(LayoutType, type);
    const int count = 100000;
    const VisibleTreePtr tree = chain(count);
    const VisibleTreePtr result = LayoutEngine::layout(tree, type);
    const VisibleTree *node = result.get();
    int levels = 1;
    while (node->childrenCount > 0) {
        node = node->children->front().get();
        ++levels;
    }
    QCOMPARE(levels, count);
    QCOMPARE(node->text, QStringLiteral("n%1").arg(count - 1));
    // Each level takes 10 plus the margins facing along the depth axis.
    switch (type) {
    case Downward:
        QCOMPARE(node->y, (count - 1) * 17.0 + 3);
        break;
    case Upward:
        QCOMPARE(node->y, 4.0);
        break;
    case Rightward:
    case Standard:
        QCOMPARE(node->x, (count - 1) * 13.0 + 1);
        break;
    case Leftward:
        QCOMPARE(node->x, 2.0);
        break;
    }
}

void TstLayoutEngine::nullTree()
{
    for (LayoutType type : {Standard, Downward, Upward, Leftward, Rightward})
        QVERIFY(!LayoutEngine::layout(nullptr, type));
}

QUILLORY_TEST_MAIN_CORE(TstLayoutEngine)
#include "tst_layoutengine.moc"
