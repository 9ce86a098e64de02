/*
 * Checks the tree nodes that the layouts work on: how they are built, copied with one field
 * changed, looked up, inserted, deleted and released. Small trees come from bracket text through
 * parseTree, and a node's place is a path of child indexes that begins with 0 for the root. Much
 * here turns on one rule: a node holds its child vector and its child count separately, and copies
 * share the vector but keep a count of their own.
 */
#include "support/TestEnvironment.h"
#include "TidyTreeTestTypes.h"

#include "TreeTestUtils.h"
#include "tidytree/layout/LayoutEngine.h"
#include "tidytree/tree/VisibleTree.h"

#include <QCoreApplication>
#include <QtTest>

using namespace tidytree;
using namespace TreeTestUtils;

// Qt Test runs the private slots as tests; a slot ending in _data supplies the rows for the slot
// it is named after, which runs once per row.
class TstVisibleTree : public QObject
{
    Q_OBJECT

private slots:
    void sizeConstructor();
    void withOperationsCopyOneField();
    void withSharesTheChildVector();
    void expand();
    void layoutNames_data();
    void layoutNames();
    void findNodeByPath_data();
    void findNodeByPath();
    void insertNode();
    void deleteNode_data();
    void deleteNode();
    void deepChainIsDropped();
};

void TstVisibleTree::sizeConstructor()
{
    const VisibleTree node(QStringLiteral("A"), 30, 20, 1, 2, 3, 4);
    QCOMPARE(node.text, QStringLiteral("A"));
    QCOMPARE(node.x, 0.0);
    QCOMPARE(node.y, 0.0);
    QCOMPARE(node.width, 30.0);
    QCOMPARE(node.height, 20.0);
    QCOMPARE(node.leftMargin, 1.0);
    QCOMPARE(node.rightMargin, 2.0);
    QCOMPARE(node.topMargin, 3.0);
    QCOMPARE(node.bottomMargin, 4.0);
    QVERIFY(!node.boundingBox);
    QCOMPARE(node.depth, 0);
    QVERIFY(node.children);
    QVERIFY(node.children->empty());
    QCOMPARE(node.childrenCount, 0);
    QVERIFY(!node.data.isValid());

    auto list = std::make_shared<ChildList>(ChildList{std::make_shared<VisibleTree>(QString(), 1, 1, 0, 0, 0, 0),
                                                      std::make_shared<VisibleTree>(QString(), 1, 1, 0, 0, 0, 0)});
    const VisibleTree parent(QStringLiteral("P"), 1, 1, 0, 0, 0, 0, list);
    QCOMPARE(parent.childrenCount, 2);
    // Comparing the shared pointers checks identity: the node must hold this very vector, not an
    // equal copy.
    QCOMPARE(parent.children, list);
    // A null list is never installed.
    const VisibleTree full(QStringLiteral("F"), 1, 2, 3, 4, 0, 0, 0, 0, nullptr, 3, nullptr);
    QVERIFY(full.children);
    QCOMPARE(full.depth, 3);
}

// Each with-call must return a new node that differs in one field and leave its source alone. The
// snapshot shows the fields side by side, so one lost in copying fails the case too. In "m1,2,3,4"
// the margins stand as left, right, top, bottom.
void TstVisibleTree::withOperationsCopyOneField()
{
    auto node = std::make_shared<VisibleTree>(QStringLiteral("A"), 30, 20, 1, 2, 3, 4);
    node->data = QStringLiteral("key");
    // The box covers the node with its margins: 1 + 30 + 2 = 33 wide and 3 + 20 + 4 = 27 high.
    node->boundingBox = std::make_shared<BoundingBox>(0, 0, 33, 27);
    const QString before = snapshot(node);

    struct Case
    {
        VisibleTreePtr result;
        QString expected;
    };
    const auto box = std::make_shared<BoundingBox>(1, 2, 3, 4);
    const QList<Case> cases = {
        {node->withText(QStringLiteral("B")), QStringLiteral("B d0 c0 @0,0 30x20 m1,2,3,4 box 0,0,33,27 data key")},
        {node->withX(5), QStringLiteral("A d0 c0 @5,0 30x20 m1,2,3,4 box 0,0,33,27 data key")},
        {node->withY(6), QStringLiteral("A d0 c0 @0,6 30x20 m1,2,3,4 box 0,0,33,27 data key")},
        {node->withWidth(7), QStringLiteral("A d0 c0 @0,0 7x20 m1,2,3,4 box 0,0,33,27 data key")},
        {node->withHeight(8), QStringLiteral("A d0 c0 @0,0 30x8 m1,2,3,4 box 0,0,33,27 data key")},
        {node->withLeftMargin(9), QStringLiteral("A d0 c0 @0,0 30x20 m9,2,3,4 box 0,0,33,27 data key")},
        {node->withRightMargin(9), QStringLiteral("A d0 c0 @0,0 30x20 m1,9,3,4 box 0,0,33,27 data key")},
        {node->withTopMargin(9), QStringLiteral("A d0 c0 @0,0 30x20 m1,2,9,4 box 0,0,33,27 data key")},
        {node->withBottomMargin(9), QStringLiteral("A d0 c0 @0,0 30x20 m1,2,3,9 box 0,0,33,27 data key")},
        {node->withBoundingBox(box), QStringLiteral("A d0 c0 @0,0 30x20 m1,2,3,4 box 1,2,3,4 data key")},
        {node->withDepth(2), QStringLiteral("A d2 c0 @0,0 30x20 m1,2,3,4 box 0,0,33,27 data key")},
    };
    for (const Case &c : cases) {
        QVERIFY(c.result != node);
        QCOMPARE(snapshot(c.result), c.expected);
    }
    // All the copies above exist by now, so a with-call that wrote to its own node would show
    // here.
    QCOMPARE(snapshot(node), before);

    auto list = std::make_shared<ChildList>(ChildList{std::make_shared<VisibleTree>(QStringLiteral("c"), 1, 1, 0, 0, 0, 0)});
    // The given list itself is installed and the count follows from its size, while other fields
    // such as data carry over.
    const VisibleTreePtr withChildren = node->withChildren(list);
    QCOMPARE(withChildren->children, list);
    QCOMPARE(withChildren->childrenCount, 1);
    QCOMPARE(withChildren->data, QVariant(QStringLiteral("key")));
    QCOMPARE(node->childrenCount, 0);
}

// A copy points to the same child vector as its source, but its childrenCount stays as it was when
// copied. After one addChild on the source the shared vector has size 1, the source counts 1 and
// the copy still counts 0.
void TstVisibleTree::withSharesTheChildVector()
{
    auto node = std::make_shared<VisibleTree>(QStringLiteral("A"), 30, 20, 0, 0, 0, 0);
    const VisibleTreePtr moved = node->withX(5);
    QCOMPARE(moved->children, node->children);
    node->addChild(std::make_shared<VisibleTree>(QStringLiteral("c"), 1, 1, 0, 0, 0, 0));
    QCOMPARE(node->childrenCount, 1);
    QCOMPARE(moved->children->size(), std::size_t(1));
    QCOMPARE(moved->childrenCount, 0);
    // A layout goes by the count, so the copy still lays out as a leaf.
    QCOMPARE(LayoutEngine::layoutDownward(moved)->childrenCount, 0);
}

// The result is the smallest box around both: minX is min(0, -5) = -5, minY min(0, 2) = 0, maxX
// max(10, 8) = 10 and maxY max(10, 20) = 20.
void TstVisibleTree::expand()
{
    const BoundingBox a(0, 0, 10, 10);
    const BoundingBox b(-5, 2, 8, 20);
    const BoundingBoxPtr c = a.expand(b);
    QCOMPARE(c->minX, -5.0);
    QCOMPARE(c->minY, 0.0);
    QCOMPARE(c->maxX, 10.0);
    QCOMPARE(c->maxY, 20.0);
    // The operands must not change: a.minX would read -5 if expand wrote its result into a.
    QCOMPARE(a.minX, 0.0);
    QCOMPARE(b.maxY, 20.0);
}

void TstVisibleTree::layoutNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<LayoutType>("type");
    QTest::addColumn<QString>("nameBack");
    QTest::newRow("Standard") << "Standard" << Standard << "Standard";
    QTest::newRow("Downward") << "Downward" << Downward << "Downward";
    QTest::newRow("Upward") << "Upward" << Upward << "Upward";
    QTest::newRow("Leftward") << "Leftward" << Leftward << "Leftward";
    QTest::newRow("Rightward") << "Rightward" << Rightward << "Rightward";
    // Names match by exact case, and an unknown name gives Standard instead of an error, so the
    // name to expect back needs its own column.
    QTest::newRow("lower case") << "downward" << Standard << "Standard";
    QTest::newRow("empty") << "" << Standard << "Standard";
}

void TstVisibleTree::layoutNames()
{
    QFETCH(QString, name);
    QFETCH(LayoutType, type);
    QFETCH(QString, nameBack);
    QCOMPARE(LayoutEngine::layoutFromName(name), type);
    QCOMPARE(LayoutEngine::layoutToName(type), nameBack);
    // Numbers outside the enum, on either side, fall back to Standard as well.
    QCOMPARE(LayoutEngine::layoutToName(LayoutType(7)), QStringLiteral("Standard"));
    QCOMPARE(LayoutEngine::layoutToName(LayoutType(-1)), QStringLiteral("Standard"));
}

// The test's tree is 1[1[1,1],1], its texts numbered parent first: n0 is the root, n1 its first
// child with n2 and n3 below, n4 its second child. So {0, 1} leads to n4 and {0, 0, 1} to n3.
void TstVisibleTree::findNodeByPath_data()
{
    QTest::addColumn<NodePath>("path");
    QTest::addColumn<QString>("text"); // empty: no node
    QTest::newRow("root") << NodePath{0} << "n0";
    QTest::newRow("child") << NodePath{0, 1} << "n4";
    QTest::newRow("grandchild") << NodePath{0, 0, 1} << "n3";
    QTest::newRow("empty path") << NodePath{} << "";
    QTest::newRow("beyond the root list") << NodePath{1} << "";
    QTest::newRow("beyond the children") << NodePath{0, 2} << "";
    QTest::newRow("negative") << NodePath{0, -1} << "";
    QTest::newRow("below a leaf") << NodePath{0, 1, 0} << "";
}

void TstVisibleTree::findNodeByPath()
{
    QFETCH(NodePath, path);
    QFETCH(QString, text);
    const VisibleTreePtr root = parseTree(QStringLiteral("1[1[1,1],1]"));
    const VisibleTreePtr found = VisibleTree::findNodeByPath(root, path);
    // A null QString equals an empty one, so a missing node matches the rows with empty text.
    QCOMPARE(found ? found->text : QString(), text);
    QVERIFY(!VisibleTree::findNodeByPath(nullptr, NodePath{0}));
}

void TstVisibleTree::insertNode()
{
    const VisibleTreePtr root = parseTree(QStringLiteral("1[1[1,1],1]"));
    auto node = std::make_shared<VisibleTree>(QStringLiteral("new"), 1, 1, 0, 0, 0, 0);
    // Row 1 below n1 lies between n2 and n3. The call returns the new node's path and sets its
    // depth from its place: {0, 0, 1} is two levels below the root, so 2.
    QCOMPARE(VisibleTree::insertNodeFromUI(root, NodePath{0, 0}, 1, node), (NodePath{0, 0, 1}));
    QCOMPARE(node->depth, 2);
    const VisibleTreePtr parent = VisibleTree::findNodeByPath(root, NodePath{0, 0});
    QCOMPARE(parent->childrenCount, 3);
    QCOMPARE(VisibleTree::findNodeByPath(root, NodePath{0, 0, 1})->text, QStringLiteral("new"));
    QCOMPARE(VisibleTree::findNodeByPath(root, NodePath{0, 0, 2})->text, QStringLiteral("n3"));

    // A parent or row that does not exist changes nothing.
    const QString before = snapshot(root);
    auto other = std::make_shared<VisibleTree>(QStringLiteral("other"), 1, 1, 0, 0, 0, 0);
    QVERIFY(VisibleTree::insertNodeFromUI(root, NodePath{0, 5}, 0, other).empty());
    // The root has two children, so row 3 would leave a gap. The empty path returned tells the
    // caller that nothing was inserted.
    QVERIFY(VisibleTree::insertNodeFromUI(root, NodePath{0}, 3, other).empty());
    QVERIFY(VisibleTree::insertNodeFromUI(root, NodePath{0}, -1, other).empty());
    QCOMPARE(snapshot(root), before);
}

// The next column is the path the call returns: the same path when a following sibling moves up,
// the previous sibling when the last one goes, the parent when no child is left. For the root or a
// missing node the path comes back unchanged and nothing is removed.
void TstVisibleTree::deleteNode_data()
{
    QTest::addColumn<QString>("tree");
    QTest::addColumn<NodePath>("path");
    QTest::addColumn<NodePath>("next");
    QTest::addColumn<QString>("remaining"); // the texts of the root's children

    QTest::newRow("last of three") << "1[1,1,1]" << NodePath{0, 2} << NodePath{0, 1} << "n1,n2";
    QTest::newRow("first of three") << "1[1,1,1]" << NodePath{0, 0} << NodePath{0, 0} << "n2,n3";
    QTest::newRow("only child") << "1[1]" << NodePath{0, 0} << NodePath{0} << "";
    QTest::newRow("root") << "1[1]" << NodePath{0} << NodePath{0} << "n1";
    QTest::newRow("no such node") << "1[1]" << NodePath{0, 4} << NodePath{0, 4} << "n1";
}

void TstVisibleTree::deleteNode()
{
    QFETCH(QString, tree);
    QFETCH(NodePath, path);
    QFETCH(NodePath, next);
    QFETCH(QString, remaining);
    const VisibleTreePtr root = parseTree(tree);
    QCOMPARE(VisibleTree::deleteNodeFromUI(root, path), next);
    QStringList texts;
    for (int k = 0; k < root->childrenCount; ++k)
        texts << root->children->at(std::size_t(k))->text;
    QCOMPARE(texts.join(QLatin1Char(',')), remaining);
    // Deletion has to update the vector and the count together, since the loop above goes by the
    // count.
    QCOMPARE(root->childrenCount, int(root->children->size()));
}

void TstVisibleTree::deepChainIsDropped()
{
    // Headings nested one under another, 100,000 deep: dropping the tree must
    // not take one stack frame per level.
    VisibleTreePtr root = chain(100000);
    const VisibleTreePtr copy = root->withText(QStringLiteral("copy")); // shares the child list
    // The copy still owns the child list, so this must free the top node alone and leave the list
    // intact. The chain itself goes when copy leaves scope at the end of the test.
    root.reset();
    QCOMPARE(copy->childrenCount, 1);
    QCOMPARE(copy->children->front()->text, QStringLiteral("n1"));
}

QUILLORY_TEST_MAIN_CORE(TstVisibleTree)
#include "tst_visibletree.moc"
