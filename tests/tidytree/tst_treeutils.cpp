/*
 * Checks reading a topic tree from JSON and writing it back, with stress on input that can't be
 * used. Failure shows in two ways: toVisualTree returns null and fills an error text, while
 * loadVisualTreeFromResource gives one empty node and puts the reason in the log. Tests of bad
 * files therefore start a log capture before loading and check both the tree and the captured
 * lines. Trees are compared by a snapshot text or node by node in preorder.
 */
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include "TreeTestUtils.h"
#include "tidytree/json/TreeUtils.h"
#include "tidytree/layout/LayoutEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace tidytree;
using namespace TreeTestUtils;

namespace {

// Returns an empty path if the file can't be opened. Otherwise the QFile destructor closes the
// file on return, which flushes the content before a caller reads it through the path.
QString writeFile(const QString &name, const QByteArray &content)
{
    const QString path = QDir(TestEnvironment::makeTempDir()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}

// The one empty node a tree file that cannot be used gives.
void verifyFallback(const VisibleTreePtr &root)
{
    QVERIFY(root);
    // The blank at the front follows the empty text. The margins of 40 are those of a root loaded
    // from a file; toVisualTree called directly gives 20.
    QCOMPARE(snapshot(root), QStringLiteral(" d0 c0 @0,0 0x0 m40,40,40,40 box 0,0,0,0 data "));
}

} // namespace

class TstTreeUtils : public QObject
{
    Q_OBJECT

private slots:
    void sampleTree();
    void defaultsOfMissingKeys_data();
    void defaultsOfMissingKeys();
    void refusedNodes_data();
    void refusedNodes();
    void nonFiniteNumbers();
    void missingFile();
    void malformedJson_data();
    void malformedJson();
    void writeAndReadBack();
    void deepTrees();
};

void TstTreeUtils::sampleTree()
{
    LogCapture log;
    const VisibleTreePtr root = TreeUtils::loadVisualTreeFromResource(QStringLiteral(":/mindmap/sample.json"));
    QVERIFY(log.messages().isEmpty());
    QCOMPARE(root->text, QStringLiteral("Central Topic"));
    QCOMPARE(root->depth, 0);
    QCOMPARE(root->childrenCount, 6);
    QCOMPARE(root->leftMargin, 40.0);
    QCOMPARE(root->rightMargin, 40.0);
    QCOMPARE(root->topMargin, 40.0);
    QCOMPARE(root->bottomMargin, 40.0);
    // Counts on across the main topics: Main Topic k + 1 holds Subtopic 2k + 1 and 2k + 2, so Main
    // Topic 6 ends with Subtopic 12. This also pins the order of the children.
    int subtopic = 1;
    for (int k = 0; k < 6; ++k) {
        const VisibleTreePtr main = root->children->at(std::size_t(k));
        QCOMPARE(main->text, QStringLiteral("Main Topic %1").arg(k + 1));
        QCOMPARE(main->depth, 1);
        QCOMPARE(main->childrenCount, 2);
        for (const VisibleTreePtr &sub : *main->children) {
            QCOMPARE(sub->text, QStringLiteral("Subtopic %1").arg(subtopic++));
            QCOMPARE(sub->depth, 2);
            QCOMPARE(sub->childrenCount, 0);
        }
    }
    // The sample carries text and structure but no layout, so sizes are zero, yet each node
    // already has a bounding box.
    for (const VisibleTreePtr &n : preorder(root)) {
        QCOMPARE(n->x, 0.0);
        QCOMPARE(n->width, 0.0);
        QCOMPARE(n->height, 0.0);
        QVERIFY(n->boundingBox);
        QCOMPARE(n->boundingBox->maxX, 0.0);
        if (n != root) {
            QCOMPARE(n->leftMargin, 20.0);
            QCOMPARE(n->bottomMargin, 20.0);
        }
    }
    // The file itself is indented by two blanks.
    QVERIFY(TreeUtils::loadJsonStringFromResource(QStringLiteral(":/mindmap/sample.json"))
                .startsWith(QLatin1String("{\n  \"text\": \"Central Topic\",\n  \"children\": [")));
}

// A node object and what its first child reads as.
void TstTreeUtils::defaultsOfMissingKeys_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no children key") << R"({"text": "A"})" << "A d0 c0 @0,0 0x0 m20,20,20,20 box 0,0,0,0 data ";
    QTest::newRow("empty children") << R"({"text": "A", "children": []})" << "A d0 c0 @0,0 0x0 m20,20,20,20 box 0,0,0,0 data ";
    QTest::newRow("children of another type") << R"({"children": 3})" << " d0 c0 @0,0 0x0 m20,20,20,20 box 0,0,0,0 data ";
    QTest::newRow("every key") << R"({"text": "A", "x": -5, "y": 2.5, "width": 30, "height": 20,
                                      "bbox": {"minX": -25, "minY": 0, "maxX": 45, "maxY": 60}})"
                               << "A d0 c0 @-5,2.5 30x20 m20,20,20,20 box -25,0,45,60 data ";
    // Sides missing from a bbox read as 0 one by one. The snapshot prints minX, minY, maxX, maxY,
    // so the 7 comes third.
    QTest::newRow("partial bbox") << R"({"bbox": {"maxX": 7}})" << " d0 c0 @0,0 0x0 m20,20,20,20 box 0,0,7,0 data ";
    // Text, position and box of the wrong type read as defaults, unlike width and height, which
    // refusedNodes expects to be rejected.
    QTest::newRow("text and position of another type") << R"({"text": 5, "x": "4", "bbox": 1})"
                                                         << " d0 c0 @0,0 0x0 m20,20,20,20 box 0,0,0,0 data ";
}

void TstTreeUtils::defaultsOfMissingKeys()
{
    QFETCH(QString, json);
    QFETCH(QString, expected);
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    QString error;
    const VisibleTreePtr node = TreeUtils::toVisualTree(object, nullptr, &error);
    QVERIFY2(node, qPrintable(error));
    QCOMPARE(snapshot(node), expected);

    // Below a parent, the depth follows the parent's.
    auto parent = std::make_shared<VisibleTree>(QStringLiteral("P"), 1, 1, 0, 0, 0, 0);
    // Set by hand to 4, so the expected 5 can come from the parent alone and not from counting
    // levels in the JSON.
    parent->depth = 4;
    QCOMPARE(TreeUtils::toVisualTree(object, parent)->depth, 5);
}

// The message names a node by its path of child indexes, starting with 0 for the root. So "0,0,2,"
// is the third child of the root's first child.
void TstTreeUtils::refusedNodes_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("message");
    QTest::newRow("child that is a number")
        << R"({"text": "A", "children": [{"text": "B"}, 3]})" << "The tree node at 0,1, is no JSON object.";
    QTest::newRow("grandchild that is an array")
        << R"({"children": [{"children": [{}, {}, []]}]})" << "The tree node at 0,0,2, is no JSON object.";
    QTest::newRow("width as text")
        << R"({"children": [{"width": "30"}]})" << R"(The tree node at 0,0, has a "width" that is not a number.)";
    // A key holding null is not treated like a missing key, which reads as 0.
    QTest::newRow("height as null")
        << R"({"height": null})" << R"(The tree node at 0, has a "height" that is not a number.)";
    QTest::newRow("negative width")
        << R"({"children": [{}, {"width": -1}]})" << R"(The tree node at 0,1, has a "width" that is negative.)";
}

void TstTreeUtils::refusedNodes()
{
    QFETCH(QString, json);
    QFETCH(QString, message);
    QString error;
    // One bad node at any level in these rows refuses the whole tree; no partial tree comes back.
    QVERIFY(!TreeUtils::toVisualTree(QJsonDocument::fromJson(json.toUtf8()).object(), nullptr, &error));
    QCOMPARE(error, message);

    // From a file: one empty node and the reason in the log.
    LogCapture log;
    const QString path = writeFile(QStringLiteral("tree.json"), json.toUtf8());
    verifyFallback(TreeUtils::loadVisualTreeFromResource(path));
    const QStringList warnings = log.texts(QtWarningMsg);
    // Exactly one line, however deep the bad node lies. It has to name the file and end with the
    // same text that toVisualTree gave.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains(path) && warnings.first().endsWith(message), qPrintable(warnings.first()));
}

// JSON text cannot hold them, but objects made in code can.
void TstTreeUtils::nonFiniteNumbers()
{
    const QJsonObject box{{QStringLiteral("maxY"), qInf()}};
    // Position and box sides are refused here as well, although a value of another type in their
    // place just reads as 0.
    const QList<QPair<QJsonObject, QString>> cases = {
        {QJsonObject{{QStringLiteral("height"), qInf()}}, R"(The tree node at 0, has a "height" that is not a finite number.)"},
        {QJsonObject{{QStringLiteral("x"), -qInf()}}, R"(The tree node at 0, has a "x" that is not a finite number.)"},
        {QJsonObject{{QStringLiteral("bbox"), box}}, R"(The tree node at 0, has a "maxY" that is not a finite number.)"},
        {QJsonObject{{QStringLiteral("children"), QJsonArray{QJsonObject{{QStringLiteral("width"), qQNaN()}}}}},
         R"(The tree node at 0,0, has a "width" that is not a finite number.)"},
    };
    for (const auto &c : cases) {
        QString error;
        QVERIFY(!TreeUtils::toVisualTree(c.first, nullptr, &error));
        QCOMPARE(error, c.second);
    }
}

void TstTreeUtils::missingFile()
{
    // A file that can't be opened is logged as critical, one with bad content as a warning. The
    // check for no warnings makes sure the empty result is not reported a second time as bad JSON.
    LogCapture log;
    const QString path = QDir(TestEnvironment::makeTempDir()).filePath(QStringLiteral("missing.json"));
    verifyFallback(TreeUtils::loadVisualTreeFromResource(path));
    QCOMPARE(log.texts(QtCriticalMsg), QStringList{QStringLiteral("Could not open the file for reading: ") + path});
    QVERIFY(log.texts(QtWarningMsg).isEmpty());
    QVERIFY(TreeUtils::loadJsonObjectFromResource(path).isEmpty());
    QCOMPARE(TreeUtils::loadJsonStringFromResource(path), QString());
}

void TstTreeUtils::malformedJson_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason"); // empty: no log line
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("truncated") << QByteArray("{\"text\": \"A\", \"children\": [") << "at offset";
    QTest::newRow("array") << QByteArray("[{\"text\": \"A\"}]") << "no JSON object";
    // 1e999 is above the largest double, about 1.8e308, so the number fails in parsing, before
    // width is looked at as a tree value.
    QTest::newRow("number beyond a double") << QByteArray("{\"width\": 1e999}") << "illegal number";
}

void TstTreeUtils::malformedJson()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    LogCapture log;
    verifyFallback(TreeUtils::loadVisualTreeFromResource(writeFile(QStringLiteral("bad.json"), content)));
    const QStringList warnings = log.texts(QtWarningMsg);
    if (reason.isEmpty()) {
        QVERIFY(warnings.isEmpty());
    } else {
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(reason), qPrintable(warnings.first()));
    }
    QVERIFY(log.texts(QtCriticalMsg).isEmpty());
}

void TstTreeUtils::writeAndReadBack()
{
    const VisibleTreePtr tree = parseTree(QStringLiteral("40x20[30[10,10.5],20,30[5],10,20]"), 7);
    const VisibleTreePtr laidOut = LayoutEngine::layoutStandard(tree);
    const QString json = TreeUtils::toJsonString(laidOut);
    QVERIFY(json.startsWith(QLatin1String("{\n    \""))); // indented
    const QString path = writeFile(QStringLiteral("laid-out.json"), json.toUtf8());
    const VisibleTreePtr back = TreeUtils::loadVisualTreeFromResource(path);

    // Preorder lists of equal trees match index by index. The sizes are compared first because the
    // loop uses one index on both lists.
    const std::vector<VisibleTreePtr> before = preorder(laidOut);
    const std::vector<VisibleTreePtr> after = preorder(back);
    QCOMPARE(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const VisibleTree &a = *before[i];
        const VisibleTree &b = *after[i];
        QCOMPARE(b.text, a.text);
        QCOMPARE(b.x, a.x);
        QCOMPARE(b.y, a.y);
        QCOMPARE(b.width, a.width);
        QCOMPARE(b.height, a.height);
        QCOMPARE(b.boundingBox->minX, a.boundingBox->minX);
        QCOMPARE(b.boundingBox->maxY, a.boundingBox->maxY);
        QCOMPARE(b.childrenCount, a.childrenCount);
        QCOMPARE(b.depth, a.depth);
        // Margins don't travel through the file: loading gives the root 40 and the other nodes 20,
        // whatever the laid-out tree had.
        QCOMPARE(b.leftMargin, i == 0 ? 40.0 : 20.0);
    }
    // A node without children writes no "children" key; one without a box no "bbox".
    const QJsonObject leaf = TreeUtils::toJsonObject(std::make_shared<VisibleTree>(QStringLiteral("L"), 1, 2, 0, 0, 0, 0));
    // QJsonObject returns its keys sorted, so the expected list is alphabetical.
    QCOMPARE(leaf.keys(), (QStringList{QStringLiteral("height"), QStringLiteral("text"), QStringLiteral("width"),
                                       QStringLiteral("x"), QStringLiteral("y")}));
}

void TstTreeUtils::deepTrees()
{
    // As deep as a JSON tree may be: written and read back whole.
    const VisibleTreePtr deepest = chain(TreeUtils::MaxJsonLevels);
    const QString path = writeFile(QStringLiteral("deep.json"), TreeUtils::toJsonString(deepest).toUtf8());
    const VisibleTreePtr back = TreeUtils::loadVisualTreeFromResource(path);
    const std::vector<VisibleTreePtr> nodes = preorder(back);
    // The chain has as many nodes as levels, and with the root at depth 0 the last node sits at
    // one less than that count.
    QCOMPARE(int(nodes.size()), TreeUtils::MaxJsonLevels);
    QCOMPARE(nodes.back()->depth, TreeUtils::MaxJsonLevels - 1);

    // Deeper: nothing is written, with a warning, rather than a document no
    // reader takes.
    {
        // The block ends this capture before the next one below starts, so the two counts of
        // warnings stay apart.
        LogCapture log;
        QVERIFY(TreeUtils::toJsonObject(chain(100000)).isEmpty());
        QCOMPARE(log.texts(QtWarningMsg).size(), 1);
    }

    // A file nested 100,000 levels deep is refused with the parser's reason.
    QByteArray text;
    // The brackets are balanced, so depth is what gets the text refused. Each level adds an object
    // and an array, which makes 200,000 nested containers around the innermost object.
    for (int i = 0; i < 100000; ++i)
        text += "{\"children\": [";
    text += "{}";
    for (int i = 0; i < 100000; ++i)
        text += "]}";
    LogCapture log;
    verifyFallback(TreeUtils::loadVisualTreeFromResource(writeFile(QStringLiteral("deeper.json"), text)));
    QCOMPARE(log.texts(QtWarningMsg).size(), 1);
}

QUILLORY_TEST_MAIN_CORE(TstTreeUtils)
#include "tst_treeutils.moc"
