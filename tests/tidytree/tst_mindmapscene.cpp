#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "TidyTreeTestTypes.h"
#include "tests/tidytree/SceneTestUtils.h"

#include "tidytree/layout/LayoutEngine.h"
#include "tidytree/scene/BranchLineComposition.h"
#include "tidytree/scene/TreeGraphicsLine.h"
#include "tidytree/scene/TreeGraphicsView.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QPaintEngine>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>
#include <QtTest>

using namespace tidytree;
using namespace SceneTestUtils;

namespace {

using Path = std::vector<int>;

QString pathText(const Path &path)
{
    QStringList parts;
    for (int i : path)
        parts << QString::number(i);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Opens the scene's layout steps to the tests.
class SpacingScene : public TreeGraphicsScene
{
public:
    using TreeGraphicsScene::TreeGraphicsScene;
    VisibleTreePtr spaced(const VisibleTreePtr &tree) { return applyBranchSpacing(tree); }
};

// A mouse move with the given buttons held, at a point of the widget.
void moveMouse(QWidget *widget, const QPoint &pos, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, pos, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The scene shown in an active view, so that keys reach it as a user's would.
struct ShownMap
{
    explicit ShownMap(const TreeCanvasTheme &theme = plainTheme())
        : scene(theme)
    {
        view.setScene(&scene);
        view.resize(800, 600);
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        ok = QTest::qWaitForWindowActive(&view);
    }
    TreeGraphicsScene scene;
    TreeGraphicsView view;
    bool ok = false;
};

// The regions a widget is asked to paint.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    QList<QRegion> regions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

// The whole scene painted into a picture of its size.
QImage scenePicture(QGraphicsScene *scene)
{
    QImage image(scene->sceneRect().size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    scene->render(&painter, QRectF(image.rect()), scene->sceneRect());
    return image;
}

// How far a pixel is from another, in the colour channel that differs most.
int colourDistance(QRgb p, QRgb q)
{
    return qMax(qMax(qAbs(qRed(p) - qRed(q)), qAbs(qGreen(p) - qGreen(q))), qAbs(qBlue(p) - qBlue(q)));
}

// The first pixel of a picture that differs from the reference picture
// inside an area of one of the given colours there (all the pixels around
// it of its colour): the background, or a line where no other crosses it.
// Elsewhere the reference shows an edge, or a blend of lines closer to each
// other than a pixel, which a line left out may change. A null point when
// there is none.
QPoint differenceInside(const QImage &picture, const QImage &reference, const QList<QColor> &colours)
{
    for (int y = 1; y + 1 < reference.height(); ++y) {
        for (int x = 1; x + 1 < reference.width(); ++x) {
            const QRgb expected = reference.pixel(x, y);
            if (colourDistance(picture.pixel(x, y), expected) <= 8)
                continue;
            bool plain = false;
            for (const QColor &colour : colours)
                plain = plain || colourDistance(colour.rgb(), expected) <= 8;
            for (int dy = -1; dy <= 1 && plain; ++dy) {
                for (int dx = -1; dx <= 1 && plain; ++dx)
                    plain = colourDistance(reference.pixel(x + dx, y + dy), expected) <= 8;
            }
            if (plain)
                return QPoint(x, y);
        }
    }
    return QPoint();
}

// A drawing that keeps no pixels, only counts the outlines filled into it.
class PathCountingEngine : public QPaintEngine
{
public:
    PathCountingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPath(const QPainterPath &) override { ++paths; }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    Type type() const override { return QPaintEngine::User; }
    int paths = 0;
};

class PathCountingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &m_engine; }
    int paths() const { return m_engine.paths; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        default:
            return 0;
        }
    }

private:
    mutable PathCountingEngine m_engine;
};

// Notes the areas of the scene that the paint passes of each paint event of
// its view are asked for.
class PassRecordingScene : public TreeGraphicsScene
{
public:
    using TreeGraphicsScene::TreeGraphicsScene;
    // The passes of each paint event, in order.
    QList<QList<QRectF>> paints;

    // Starts noting the passes of each paint event of the view.
    void watch(QGraphicsView *view) { view->viewport()->installEventFilter(&m_starts); }

protected:
    void drawBackground(QPainter *painter, const QRectF &rect) override
    {
        if (paints.isEmpty())
            paints << QList<QRectF>();
        paints.last() << rect;
        TreeGraphicsScene::drawBackground(painter, rect);
    }

private:
    class PaintStarts : public QObject
    {
    public:
        explicit PaintStarts(PassRecordingScene *scene)
            : m_scene(scene)
        {
        }

    protected:
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                m_scene->paints << QList<QRectF>();
            return false;
        }

    private:
        PassRecordingScene *m_scene;
    };
    PaintStarts m_starts{this};
};

// Handles the events that the paints so far caused until none causes
// another paint: a topic painted for the first time asks to be painted
// again (its text colour set).
void paintUntilQuiet(PassRecordingScene *scene)
{
    do {
        scene->paints.clear();
        QCoreApplication::processEvents();
    } while (!scene->paints.isEmpty());
}

// A see-through panel laid over a corner of a view.
class SeeThroughPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(0.9);
        painter.fillRect(rect(), QColor(40, 40, 40));
    }
};

// What a window shows: the pixels it painted last, as they are (a grab of
// the widget would paint it anew).
QImage shownPixels(QWidget *window)
{
    return window->windowHandle()->screen()->grabWindow(window->winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

// The first pixel where two pictures of one size differ; a null point when
// none does.
QPoint firstDifference(const QImage &a, const QImage &b)
{
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QPoint(x, y);
        }
    }
    return QPoint();
}

qint64 areaOf(const QRect &rect)
{
    return qint64(rect.width()) * rect.height();
}


// The texts of a topic tree, to build it again with another shape.
struct TopicTexts
{
    QString text;
    std::vector<std::shared_ptr<TopicTexts>> children;
};
using TopicTextsPtr = std::shared_ptr<TopicTexts>;

TopicTextsPtr textsOf(const VisibleTreePtr &node)
{
    auto texts = std::make_shared<TopicTexts>();
    texts->text = node->text;
    for (int k = 0; k < node->childrenCount; ++k)
        texts->children.push_back(textsOf(node->children->at(std::size_t(k))));
    return texts;
}

TopicTextsPtr textsAt(const TopicTextsPtr &root, const Path &path)
{
    TopicTextsPtr node = root;
    for (std::size_t i = 1; i < path.size() && node; ++i)
        node = int(node->children.size()) > path[i] ? node->children[std::size_t(path[i])] : nullptr;
    return node;
}

Path pathOfTexts(const TopicTextsPtr &root, const TopicTexts *wanted)
{
    std::vector<std::pair<TopicTextsPtr, Path>> pending{{root, Path{0}}};
    while (!pending.empty()) {
        auto [node, path] = pending.back();
        pending.pop_back();
        if (node.get() == wanted)
            return path;
        for (std::size_t k = 0; k < node->children.size(); ++k) {
            Path child = path;
            child.push_back(int(k));
            pending.emplace_back(node->children[k], child);
        }
    }
    return {};
}

// A tree sized by the scene, as the map's owner builds one: each topic
// sized for its depth.
VisibleTreePtr sizedTree(TreeGraphicsScene *scene, const TopicTextsPtr &texts, int depth = 0)
{
    VisibleTreePtr node = scene->createNode(texts->text, depth);
    node->data = texts->text;
    for (const TopicTextsPtr &child : texts->children)
        node->addChild(sizedTree(scene, child, depth + 1));
    return node;
}

// What an item of a map is, by the paths of its topics: a topic "T0,1,"
// or a line "L0,>0,1,".
QString itemKey(TreeGraphicsScene *scene, QGraphicsItem *item)
{
    if (auto *topic = dynamic_cast<TreeGraphicsItem *>(item))
        return QStringLiteral("T") + scene->toNodePathStr(scene->pathOfItem(topic));
    if (auto *line = dynamic_cast<TreeGraphicsLine *>(item))
        return QStringLiteral("L%1>%2")
            .arg(scene->toNodePathStr(scene->pathOfItem(line->parentItem())),
                 scene->toNodePathStr(scene->pathOfItem(line->childItem())));
    return QStringLiteral("other");
}

} // namespace

class TstMindMapScene : public QObject
{
    Q_OBJECT

private slots:
    void pathTexts_data();
    void pathTexts();
    void sceneRectangleOfEveryLayout_data();
    void sceneRectangleOfEveryLayout();
    void alignmentOfMainTopics_data();
    void alignmentOfMainTopics();
    void branchSpacingAndMargins_data();
    void branchSpacingAndMargins();
    void itemsAndLinesPerNode();
    void selectionSurvivesRebuild();
    void newTreeOfTheSameShapeKeepsTheItems_data();
    void newTreeOfTheSameShapeKeepsTheItems();
    void measuredSizesMatchAFreshTopic_data();
    void measuredSizesMatchAFreshTopic();
    void arrowKeys_data();
    void arrowKeys();
    void insertAndDeleteRequests_data();
    void insertAndDeleteRequests();
    void inlineEditingKeys();
    void spaceSwitchesCanvasDragMode();
    void controlKeysDoNotReplaceTheText();
    void dragWithoutTargetPutsTheTopicBack();
    void dropWithTargetIsReported();
    void mapAfterAMoveIsTheOneANewSceneShows_data();
    void mapAfterAMoveIsTheOneANewSceneShows();
    void editRepaintsOnlyWhatChanged_data();
    void editRepaintsOnlyWhatChanged();
    void coveredLinesLeaveThePictureAsItWas_data();
    void coveredLinesLeaveThePictureAsItWas();
    void coveredLinesAtEveryScrollPosition_data();
    void coveredLinesAtEveryScrollPosition();
    void sketchedLinesLeaveOutCoveredLines();
    void aDrawingKeepsEveryLine();
    void linesLookAlikeInEveryKindOfPicture_data();
    void linesLookAlikeInEveryKindOfPicture();
    void pixelsBelowALineAreOpaque_data();
    void pixelsBelowALineAreOpaque();
    void separatePartsOfARegion_data();
    void separatePartsOfARegion();
    void scrollUnderAPanelPaintsItsPartsApart_data();
    void scrollUnderAPanelPaintsItsPartsApart();
    void linesAreNeverUnderTheMouse_data();
    void linesAreNeverUnderTheMouse();
    void hoverRepaintsWhereTheLookChanges_data();
    void hoverRepaintsWhereTheLookChanges();
};

void TstMindMapScene::pathTexts_data()
{
    QTest::addColumn<Path>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Path>("readBack");
    QTest::newRow("nested") << Path{0, 2, 1} << "0,2,1," << Path{0, 2, 1};
    QTest::newRow("root") << Path{0} << "0," << Path{0};
    QTest::newRow("empty") << Path{} << "" << Path{};
    QTest::newRow("two digits") << Path{0, 12, 105} << "0,12,105," << Path{0, 12, 105};
}

void TstMindMapScene::pathTexts()
{
    QFETCH(Path, path);
    QFETCH(QString, text);
    QFETCH(Path, readBack);
    TreeGraphicsScene scene(plainTheme());
    QCOMPARE(scene.toNodePathStr(path), text);
    QCOMPARE(scene.toNodePath(text), readBack);
    // Reading is lenient: doubled commas are skipped, a part that is no
    // number reads as 0, a missing trailing comma changes nothing.
    QCOMPARE(scene.toNodePath("0,,2,"), (Path{0, 2}));
    QCOMPARE(scene.toNodePath("0,x,3,"), (Path{0, 0, 3}));
    QCOMPARE(scene.toNodePath("0,4"), (Path{0, 4}));
}

void TstMindMapScene::sceneRectangleOfEveryLayout_data()
{
    QTest::addColumn<LayoutType>("layout");
    QTest::addColumn<QString>("theme");
    const QStringList themes{"Business Blue", "Colorful Fancy"};
    for (const QString &theme : themes) {
        for (LayoutType layout : {Standard, Downward, Upward, Leftward, Rightward})
            QTest::addRow("%s %s", qPrintable(LayoutEngine::layoutToName(layout)), qPrintable(theme)) << layout << theme;
    }
}

void TstMindMapScene::sceneRectangleOfEveryLayout()
{
    QFETCH(LayoutType, layout);
    QFETCH(QString, theme);
    TreeGraphicsScene scene(builtInTheme(theme));
    scene.setLayoutType(layout, false);
    scene.setDebugEnabled(true);
    scene.setVisibleTree(sampleTree(&scene));

    const QRectF rect = scene.sceneRect();
    QCOMPARE(rect.topLeft(), QPointF(0, 0));
    QVERIFY(rect.width() > 0 && rect.height() > 0);

    // The laid-out nodes fill the rectangle: it is their united margin box.
    const QList<TreeGraphicsItem *> topics = topicItems(&scene);
    QCOMPARE(topics.size(), 1 + 6 + 12);
    QRectF nodes;
    for (TreeGraphicsItem *topic : topics) {
        const VisibleTree &node = *topic->node();
        const QRectF box(node.x, node.y, node.width, node.height);
        QVERIFY2(rect.contains(box), qPrintable(node.text));
        nodes = nodes.united(box);
        // The item's bounding rectangle starts at the node's corner, up to the
        // fraction its padding drops.
        const QPointF corner = topic->mapToScene(topic->boundingRect().topLeft());
        QVERIFY2(qAbs(corner.x() - node.x) < 1 && qAbs(corner.y() - node.y) < 1, qPrintable(node.text));
    }
    QVERIFY(nodes.left() >= 0 && nodes.top() >= 0);
    QVERIFY(nodes.right() <= rect.right() + 1e-9 && nodes.bottom() <= rect.bottom() + 1e-9);

    // No two topics overlap.
    for (int i = 0; i < topics.size(); ++i) {
        for (int j = i + 1; j < topics.size(); ++j) {
            const QRectF a = topics[i]->mapRectToScene(topics[i]->boundingRect());
            const QRectF b = topics[j]->mapRectToScene(topics[j]->boundingRect());
            QVERIFY2(!a.adjusted(1, 1, -1, -1).intersects(b), qPrintable(topics[i]->toPlainText() + " / " + topics[j]->toPlainText()));
        }
    }

    // The debug rectangle is exactly the scene rectangle, drawn once.
    QList<QGraphicsRectItem *> debugRects;
    for (QGraphicsItem *item : scene.items()) {
        if (auto *r = dynamic_cast<QGraphicsRectItem *>(item))
            debugRects << r;
    }
    QCOMPARE(debugRects.size(), 1);
    QCOMPARE(debugRects.first()->rect(), rect);
    QCOMPARE(debugRects.first()->pen().color(), QColor(Qt::red));
    scene.setSelectedPath({0, 1});
    QMetaObject::invokeMethod(&scene, "doLayout");
    debugRects.clear();
    for (QGraphicsItem *item : scene.items()) {
        if (auto *r = dynamic_cast<QGraphicsRectItem *>(item))
            debugRects << r;
    }
    QCOMPARE(debugRects.size(), 1);
    QCOMPARE(scene.selectedItem(), scene.itemOfPath({0, 1}));
}

void TstMindMapScene::alignmentOfMainTopics_data()
{
    QTest::addColumn<int>("mainTopics");
    QTest::addColumn<double>("underline");
    QTest::addColumn<LayoutType>("layout");
    QTest::newRow("3 together") << 3 << 0.0 << Standard;
    QTest::newRow("4 in two groups") << 4 << 0.0 << Standard;
    QTest::newRow("5 in groups of 2 and 3") << 5 << 0.0 << Standard;
    QTest::newRow("2 even") << 2 << 0.0 << Rightward;
    QTest::newRow("4 leftward") << 4 << 0.0 << Leftward;
    QTest::newRow("underline 1 attaches at the bottom") << 3 << 1.0 << Standard;
    QTest::newRow("underline 0.9 counts as none") << 3 << 0.9 << Standard;
}

void TstMindMapScene::alignmentOfMainTopics()
{
    QFETCH(int, mainTopics);
    QFETCH(double, underline);
    QFETCH(LayoutType, layout);
    TreeGraphicsScene scene(plainTheme({{"mainTopic.underlineWidth", underline}}));
    scene.setLayoutType(layout, false);
    // Branches of different heights, so the middle is not level by chance.
    VisibleTreePtr root = shapedTree(&scene, {mainTopics});
    for (int k = 0; k < mainTopics; ++k) {
        for (int s = 0; s <= k; ++s)
            root->children->at(std::size_t(k))->addChild(scene.createNode(QStringLiteral("Sub %1.%2").arg(k).arg(s), 2));
    }
    scene.setVisibleTree(root);

    const VisibleTree &central = *scene.centralItem()->node();
    const double centre = central.y + central.height / 2;
    const bool bottom = std::trunc(underline) > 0;
    auto attach = [&](int k) {
        const VisibleTree &n = *scene.itemOfPath({0, k})->node();
        return bottom ? n.y + n.height : n.y + n.height / 2;
    };
    auto middle = [&](int from, int to) {
        const int n = to - from;
        const int m = from + n / 2;
        return n % 2 ? attach(m) : (attach(m - 1) + attach(m)) / 2;
    };
    if (layout == Standard && mainTopics >= 4) {
        QCOMPARE(middle(0, mainTopics / 2), centre);
        QCOMPARE(middle(mainTopics / 2, mainTopics), centre);
    } else {
        QCOMPARE(middle(0, mainTopics), centre);
    }
}

void TstMindMapScene::branchSpacingAndMargins_data()
{
    QTest::addColumn<LayoutType>("layout");
    QTest::newRow("Rightward") << Rightward;
    QTest::newRow("Downward") << Downward;
}

void TstMindMapScene::branchSpacingAndMargins()
{
    QFETCH(LayoutType, layout);
    TreeGraphicsScene scene(plainTheme({{"branchSpacing", 30}, {"mainTopic.marginParental", 20},
                                        {"mainTopic.marginSibling", 6}}));
    scene.setLayoutType(layout, false);
    const bool vertical = layout == Downward;
    QCOMPARE(scene.nodeMarginLeft(1), vertical ? 6.0 : 20.0);
    QCOMPARE(scene.nodeMarginTop(1), vertical ? 20.0 : 6.0);
    QCOMPARE(scene.nodePaddingLeft(1), 13.0);
    QCOMPARE(scene.nodePaddingTop(1), 8.0);

    // Every group of siblings gets half the branch spacing on its outer
    // sides; an only child on both. The given tree is not changed.
    SpacingScene spacing(plainTheme({{"branchSpacing", 30}}));
    spacing.setLayoutType(layout, false);
    VisibleTreePtr root = shapedTree(&spacing, {3, 1});
    const VisibleTreePtr spaced = spacing.spaced(root);
    auto before = [&](const Path &p) { return VisibleTree::findNodeByPath(root, p); };
    auto after = [&](const Path &p) { return VisibleTree::findNodeByPath(spaced, p); };
    auto leading = [&](const VisibleTreePtr &n) { return vertical ? n->leftMargin : n->topMargin; };
    auto trailing = [&](const VisibleTreePtr &n) { return vertical ? n->rightMargin : n->bottomMargin; };
    auto across = [&](const VisibleTreePtr &n) { return vertical ? n->topMargin + n->bottomMargin : n->leftMargin + n->rightMargin; };
    QCOMPARE(leading(after({0, 0})), leading(before({0, 0})) + 15);
    QCOMPARE(trailing(after({0, 0})), trailing(before({0, 0})));
    QCOMPARE(leading(after({0, 1})), leading(before({0, 1})));
    QCOMPARE(trailing(after({0, 1})), trailing(before({0, 1})));
    QCOMPARE(trailing(after({0, 2})), trailing(before({0, 2})) + 15);
    QCOMPARE(leading(after({0, 2, 0})), leading(before({0, 2, 0})) + 15);
    QCOMPARE(trailing(after({0, 2, 0})), trailing(before({0, 2, 0})) + 15);
    QCOMPARE(across(after({0, 2, 0})), across(before({0, 2, 0})));
    QCOMPARE(leading(after({0})), leading(before({0})));
    QCOMPARE(leading(root->children->at(0)), 6.0);
}

void TstMindMapScene::itemsAndLinesPerNode()
{
    TreeGraphicsScene scene(plainTheme());
    VisibleTreePtr root = shapedTree(&scene, {4, 2});
    scene.setVisibleTree(root);
    int lines = 0;
    for (QGraphicsItem *item : scene.items()) {
        if (auto *line = dynamic_cast<TreeGraphicsLine *>(item)) {
            ++lines;
            // Topics lie above their lines.
            QVERIFY(line->parentItem()->zValue() > line->zValue());
            QVERIFY(line->childItem()->zValue() > line->zValue());
            QVERIFY(!line->path().isEmpty());
        }
    }
    QCOMPARE(lines, 4 + 8);
    QCOMPARE(topicItems(&scene).size(), 1 + 4 + 8);
    // Branch indexes: main topic k starts branch k, its subtree inherits it.
    QCOMPARE(scene.centralItem()->branchIndex(), -1);
    QCOMPARE(scene.itemOfPath({0, 2})->branchIndex(), 2);
    QCOMPARE(scene.itemOfPath({0, 2, 1})->branchIndex(), 2);
    QCOMPARE(scene.pathOfItem(scene.itemOfPath({0, 3, 1})), (Path{0, 3, 1}));
    QCOMPARE(scene.itemOfPath({0, 4}), nullptr);
    QCOMPARE(scene.pathOfItem(nullptr), Path{});
    // Node data and texts pass through untouched.
    QCOMPARE(scene.itemOfPath({0, 3, 1})->node()->data.toString(), QStringLiteral("4.2"));
    // The stored tree is never the laid-out one.
    QCOMPARE(scene.visibleTree(), root);
    QVERIFY(scene.centralItem()->node() != root);
}

void TstMindMapScene::selectionSurvivesRebuild()
{
    TreeGraphicsScene scene(plainTheme());
    scene.setVisibleTree(shapedTree(&scene, {3, 2}));
    QVERIFY(scene.selectByNewPath({0, 2, 1}));
    QCOMPARE(scene.selectedItem(), scene.itemOfPath({0, 2, 1}));
    QVERIFY(!scene.selectByNewPath({0, 7}));
    QCOMPARE(scene.selectedItem(), scene.itemOfPath({0, 2, 1}));
    // A new tree selects the stored path again.
    scene.setVisibleTree(shapedTree(&scene, {3, 2}));
    QCOMPARE(scene.selectedItem(), scene.itemOfPath({0, 2, 1}));
    QCOMPARE(scene.selectedItems().size(), 1);
    // ... and nothing when that path is gone.
    scene.setVisibleTree(shapedTree(&scene, {2}));
    QCOMPARE(scene.selectedItem(), nullptr);
    // Theme and layout changes without the flag touch no item.
    TreeGraphicsItem *before = scene.centralItem();
    scene.setLayoutType(Downward, false);
    scene.setTheme(builtInTheme("Business Blue"), false);
    QCOMPARE(scene.centralItem(), before);
    QCOMPARE(scene.backgroundBrush().color(), QColor("#F5FAFE"));
    scene.setLayoutType(Downward, true);
    QVERIFY(scene.centralItem() != before);
    QCOMPARE(scene.centralItem()->itemTheme().fontPixelSize, 24);
}

void TstMindMapScene::newTreeOfTheSameShapeKeepsTheItems_data()
{
    QTest::addColumn<QString>("change"); // what differs in the second tree
    QTest::addColumn<bool>("kept");
    QTest::newRow("one text longer") << "text" << true;
    QTest::newRow("one text wraps") << "wrap" << true;
    QTest::newRow("same texts") << "none" << true;
    QTest::newRow("a topic more") << "insert" << false;
    QTest::newRow("a topic less") << "delete" << false;
    QTest::newRow("another theme") << "theme" << false;
    // The map's owner sets its theme before every new tree.
    QTest::newRow("the same theme set again") << "sametheme" << true;
}

void TstMindMapScene::newTreeOfTheSameShapeKeepsTheItems()
{
    QFETCH(QString, change);
    QFETCH(bool, kept);
    auto build = [&](TreeGraphicsScene *scene, const QString &what) {
        VisibleTreePtr root = shapedTree(scene, {4, 2});
        VisibleTreePtr node = VisibleTree::findNodeByPath(root, {0, 2, 1});
        if (what == "text")
            *node = *scene->createNode(QStringLiteral("A longer text than before"), 2)->withChildren(node->children);
        else if (what == "wrap")
            *node = *scene->createNode(QString(60, QLatin1Char('w')), 2)->withChildren(node->children);
        else if (what == "insert")
            node->addChild(scene->createNode(QStringLiteral("New"), 3));
        else if (what == "delete")
            VisibleTree::deleteNodeFromUI(root, {0, 3, 0});
        return root;
    };
    ShownMap map;
    QVERIFY(map.ok);
    TreeGraphicsScene &scene = map.scene;
    scene.setVisibleTree(build(&scene, "none"));
    QVERIFY(scene.selectByNewPath({0, 2, 1}));
    // Watched, not compared by address: a new item may take a freed one's.
    const QPointer<TreeGraphicsItem> item = scene.itemOfPath({0, 2, 1});
    TreeGraphicsItem *dragged = scene.itemOfPath({0, 1});
    dragged->setZValue(100);
    scene.setDraggedOverItem(scene.itemOfPath({0, 3}));
    if (change == "theme")
        scene.setTheme(plainTheme({{"subtopic.fontPixelSize", 20}}), false);
    else if (change == "sametheme")
        scene.setTheme(TreeCanvasTheme::fromJsonStr(scene.theme().jsonStr()), false);
    scene.setVisibleTree(build(&scene, change));
    QCOMPARE(!item.isNull() && scene.itemOfPath({0, 2, 1}) == item, kept);

    // Whether kept or made anew, the map is the one a new scene shows.
    TreeGraphicsScene fresh(scene.theme());
    fresh.setVisibleTree(build(&fresh, change));
    QCOMPARE(scene.sceneRect(), fresh.sceneRect());
    QCOMPARE(topicItems(&scene).size(), topicItems(&fresh).size());
    for (TreeGraphicsItem *other : topicItems(&fresh)) {
        const Path path = fresh.pathOfItem(other);
        TreeGraphicsItem *mine = scene.itemOfPath(path);
        QVERIFY(mine);
        QCOMPARE(mine->toPlainText(), other->toPlainText());
        QCOMPARE(mine->pos(), other->pos());
        QCOMPARE(mine->boundingRect(), other->boundingRect());
        QCOMPARE(mine->textWidth(), other->textWidth());
        QCOMPARE(mine->zValue(), other->zValue());
        QCOMPARE(mine->draggedOver(), false);
        QCOMPARE(mine->font(), other->font());
        QVERIFY(mine->isVisible());
        for (TreeGraphicsLine *line : mine->lines()) {
            QCOMPARE(line->parentItem() == mine || line->childItem() == mine, true);
            QVERIFY(line->isVisible());
        }
    }
    QList<QPainterPath> mineLines, freshLines;
    for (QGraphicsItem *i : scene.items())
        if (auto *line = dynamic_cast<TreeGraphicsLine *>(i))
            mineLines << line->path();
    for (QGraphicsItem *i : fresh.items())
        if (auto *line = dynamic_cast<TreeGraphicsLine *>(i))
            freshLines << line->path();
    QCOMPARE(mineLines.size(), freshLines.size());
    // The selection comes back by path; the drop target is forgotten.
    QCOMPARE(scene.pathOfItem(scene.selectedItem()), (Path{0, 2, 1}));
    QCOMPARE(scene.draggedOverItem(), nullptr);

    // A kept topic edits like a new one: typing replaces its text, and undo
    // in it never takes the whole text away.
    TreeGraphicsItem *topic = scene.itemOfPath({0, 2, 1});
    const QString before = topic->toPlainText();
    QTest::keyClick(&map.view, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(topic->isEditing());
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&map.view, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(topic->toPlainText(), before);
}

void TstMindMapScene::measuredSizesMatchAFreshTopic_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("depth");
    QTest::newRow("short central") << "Central" << 0;
    QTest::newRow("short main") << "Main" << 1;
    QTest::newRow("deep") << "Deep" << 7;
    QTest::newRow("wraps") << QString("A heading long enough to wrap at the widest content of its style, and a bit") << 2;
    QTest::newRow("empty") << QString() << 1;
}

void TstMindMapScene::measuredSizesMatchAFreshTopic()
{
    QFETCH(QString, text);
    QFETCH(int, depth);
    for (const QString &themeName : {QStringLiteral("Business Blue"), QStringLiteral("Robotic")}) {
        TreeGraphicsScene scene(builtInTheme("Fresh"));
        // A measurement under another theme must not leak into this one.
        scene.nodeSizeByText(text, depth);
        scene.setTheme(builtInTheme(themeName), false);
        const QSizeF measured = scene.nodeSizeByText(text, depth);
        auto node = std::make_shared<VisibleTree>(text, 0, 0, 0, 0, 0, 0);
        node->depth = depth;
        TreeGraphicsItem fresh(node, scene.theme(), -1);
        QCOMPARE(measured, fresh.boundingRect().size());
        // Again, from what is remembered; and after a text measured between.
        scene.nodeSizeByText(QStringLiteral("x"), depth);
        QCOMPARE(scene.nodeSizeByText(text, depth), measured);
        const VisibleTreePtr created = scene.createNode(text, depth);
        QCOMPARE(QSizeF(created->width, created->height), measured);
        QCOMPARE(created->depth, depth);
    }
}

void TstMindMapScene::arrowKeys_data()
{
    QTest::addColumn<LayoutType>("layout");
    QTest::addColumn<Path>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<Path>("to");
    // Tree: 6 main topics, each with 3 subtopics, each with 1 leaf.
    // Standard: main topics 0-2 on the right, 3-5 on the left.
    QTest::newRow("std central Left -> last") << Standard << Path{0} << int(Qt::Key_Left) << Path{0, 5};
    QTest::newRow("std central Up -> last") << Standard << Path{0} << int(Qt::Key_Up) << Path{0, 5};
    QTest::newRow("std central Right -> first") << Standard << Path{0} << int(Qt::Key_Right) << Path{0, 0};
    QTest::newRow("std right Left -> parent") << Standard << Path{0, 1, 2} << int(Qt::Key_Left) << Path{0, 1};
    QTest::newRow("std right Right -> child") << Standard << Path{0, 1} << int(Qt::Key_Right) << Path{0, 1, 0};
    QTest::newRow("std right Up -> prev") << Standard << Path{0, 1, 2} << int(Qt::Key_Up) << Path{0, 1, 1};
    QTest::newRow("std right Up first -> parent") << Standard << Path{0, 1, 0} << int(Qt::Key_Up) << Path{0, 1};
    QTest::newRow("std right Down leaf -> parent's next") << Standard << Path{0, 1, 1, 0} << int(Qt::Key_Down) << Path{0, 1, 2};
    QTest::newRow("std right Down last leaf stays") << Standard << Path{0, 1, 2, 0} << int(Qt::Key_Down) << Path{0, 1, 2, 0};
    QTest::newRow("std right Down -> next") << Standard << Path{0, 1, 0} << int(Qt::Key_Down) << Path{0, 1, 1};
    QTest::newRow("std right Down last -> child") << Standard << Path{0, 1, 2} << int(Qt::Key_Down) << Path{0, 1, 2, 0};
    QTest::newRow("std left Left -> child") << Standard << Path{0, 4} << int(Qt::Key_Left) << Path{0, 4, 0};
    QTest::newRow("std left Left leaf -> prev") << Standard << Path{0, 4, 1, 0} << int(Qt::Key_Left) << Path{0, 4, 1, 0};
    QTest::newRow("std left Right -> parent") << Standard << Path{0, 4, 1} << int(Qt::Key_Right) << Path{0, 4};
    QTest::newRow("std left Up -> next") << Standard << Path{0, 4, 1} << int(Qt::Key_Up) << Path{0, 4, 2};
    QTest::newRow("std left Down -> prev") << Standard << Path{0, 4, 1} << int(Qt::Key_Down) << Path{0, 4, 0};
    QTest::newRow("std left Down first -> parent") << Standard << Path{0, 4, 0} << int(Qt::Key_Down) << Path{0, 4};
    QTest::newRow("down Left -> prev") << Downward << Path{0, 2} << int(Qt::Key_Left) << Path{0, 1};
    QTest::newRow("down Left first -> parent") << Downward << Path{0, 0} << int(Qt::Key_Left) << Path{0};
    QTest::newRow("down Right last -> child") << Downward << Path{0, 5} << int(Qt::Key_Right) << Path{0, 5, 0};
    QTest::newRow("down Up -> parent") << Downward << Path{0, 2, 1} << int(Qt::Key_Up) << Path{0, 2};
    QTest::newRow("down Down -> child") << Downward << Path{0, 2} << int(Qt::Key_Down) << Path{0, 2, 0};
    QTest::newRow("down Down leaf -> next") << Downward << Path{0, 2, 1, 0} << int(Qt::Key_Down) << Path{0, 2, 1, 0};
    QTest::newRow("up Up -> child") << Upward << Path{0, 2} << int(Qt::Key_Up) << Path{0, 2, 0};
    QTest::newRow("up Down -> parent") << Upward << Path{0, 2} << int(Qt::Key_Down) << Path{0};
    QTest::newRow("leftward Left -> child") << Leftward << Path{0, 2} << int(Qt::Key_Left) << Path{0, 2, 0};
    QTest::newRow("leftward Right -> parent") << Leftward << Path{0, 2} << int(Qt::Key_Right) << Path{0};
    QTest::newRow("leftward Up -> prev") << Leftward << Path{0, 2} << int(Qt::Key_Up) << Path{0, 1};
    QTest::newRow("leftward Down -> next") << Leftward << Path{0, 2} << int(Qt::Key_Down) << Path{0, 3};
    QTest::newRow("rightward Left -> parent") << Rightward << Path{0, 2, 1} << int(Qt::Key_Left) << Path{0, 2};
    QTest::newRow("rightward Right -> child") << Rightward << Path{0, 2, 1} << int(Qt::Key_Right) << Path{0, 2, 1, 0};
    QTest::newRow("rightward Down last -> child") << Rightward << Path{0, 2, 2} << int(Qt::Key_Down) << Path{0, 2, 2, 0};
    QTest::newRow("rightward Up central stays") << Rightward << Path{0} << int(Qt::Key_Up) << Path{0};
}

void TstMindMapScene::arrowKeys()
{
    QFETCH(LayoutType, layout);
    QFETCH(Path, from);
    QFETCH(int, key);
    QFETCH(Path, to);
    ShownMap map;
    QVERIFY(map.ok);
    map.scene.setLayoutType(layout, false);
    map.scene.setVisibleTree(shapedTree(&map.scene, {6, 3, 1}));
    QVERIFY(map.scene.selectByNewPath(from));
    QTest::keyClick(&map.view, Qt::Key(key));
    QCOMPARE(pathText(map.scene.pathOfItem(map.scene.selectedItem())), pathText(to));
    QCOMPARE(map.scene.selectedItems().size(), 1);
}

void TstMindMapScene::insertAndDeleteRequests_data()
{
    QTest::addColumn<QList<int>>("shape");
    QTest::addColumn<Path>("selected");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("signal"); // "insert", "delete" or "" for none
    QTest::addColumn<QString>("parentPath");
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    const QList<int> tree{3, 5};
    const int none = Qt::NoModifier;
    QTest::newRow("Tab on central") << tree << Path{0} << int(Qt::Key_Tab) << none << "insert" << "0," << QVariant() << 3 << "Main Topic 4";
    QTest::newRow("Shift+Tab on central") << tree << Path{0} << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "insert" << "0," << QVariant() << 3 << "Main Topic 4";
    QTest::newRow("Tab on main topic") << tree << Path{0, 1} << int(Qt::Key_Tab) << none << "insert" << "0,1," << QVariant("2") << 5 << "Subtopic 6";
    QTest::newRow("Return on 2nd of 5") << tree << Path{0, 1, 1} << int(Qt::Key_Return) << none << "insert" << "0,1," << QVariant("2") << 2 << "Subtopic 6";
    QTest::newRow("Enter on main topic") << tree << Path{0, 2} << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "insert" << "0," << QVariant() << 3 << "Main Topic 4";
    QTest::newRow("Return on central") << tree << Path{0} << int(Qt::Key_Return) << none << "insert" << "0," << QVariant() << 3 << "Main Topic 4";
    QTest::newRow("Delete on subtopic") << tree << Path{0, 2, 4} << int(Qt::Key_Delete) << none << "delete" << "0,2,4," << QVariant("3.5") << 0 << "";
    QTest::newRow("Backspace on main") << tree << Path{0, 0} << int(Qt::Key_Backspace) << none << "delete" << "0,0," << QVariant("1") << 0 << "";
    QTest::newRow("Delete on central") << tree << Path{0} << int(Qt::Key_Delete) << none << "" << "" << QVariant() << 0 << "";
    QTest::newRow("Tab with nothing selected") << tree << Path{} << int(Qt::Key_Tab) << none << "" << "" << QVariant() << 0 << "";
}

void TstMindMapScene::insertAndDeleteRequests()
{
    QFETCH(QList<int>, shape);
    QFETCH(Path, selected);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, signal);
    QFETCH(QString, parentPath);
    QFETCH(QVariant, data);
    QFETCH(int, row);
    QFETCH(QString, text);
    ShownMap map;
    QVERIFY(map.ok);
    map.scene.setVisibleTree(shapedTree(&map.scene, shape));
    if (!selected.empty())
        QVERIFY(map.scene.selectByNewPath(selected));
    QSignalSpy inserts(&map.scene, &TreeGraphicsScene::nodeInsertingRequested);
    QSignalSpy deletes(&map.scene, &TreeGraphicsScene::nodeDeletingRequested);
    QSignalSpy edits(&map.scene, &TreeGraphicsScene::nodeEditingStarted);
    QTest::keyClick(&map.view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(inserts.size(), signal == "insert" ? 1 : 0);
    QCOMPARE(deletes.size(), signal == "delete" ? 1 : 0);
    QCOMPARE(edits.size(), 0);
    if (signal == "insert") {
        QCOMPARE(inserts[0][0].toString(), parentPath);
        QCOMPARE(inserts[0][1], data);
        QCOMPARE(inserts[0][2].toInt(), row);
        QCOMPARE(inserts[0][3].toString(), text);
    } else if (signal == "delete") {
        QCOMPARE(deletes[0][0].toString(), parentPath);
        QCOMPARE(deletes[0][1], data);
    }
    // The scene never changes its own tree: the topic count is unchanged.
    QCOMPARE(topicItems(&map.scene).size(), 1 + shape[0] + shape[0] * shape[1]);
    // The key never moves the focus away from the map.
    QVERIFY(map.view.hasFocus());
}

void TstMindMapScene::inlineEditingKeys()
{
    ShownMap map;
    QVERIFY(map.ok);
    map.scene.setVisibleTree(shapedTree(&map.scene, {2, 2}));
    QVERIFY(map.scene.selectByNewPath({0, 1, 0}));
    TreeGraphicsItem *topic = map.scene.selectedItem();
    QSignalSpy started(&map.scene, &TreeGraphicsScene::nodeEditingStarted);
    QSignalSpy edited(&map.scene, &TreeGraphicsScene::nodeTextEdited);
    QSignalSpy inserts(&map.scene, &TreeGraphicsScene::nodeInsertingRequested);
    QSignalSpy ctrlShift(&map.scene, &TreeGraphicsScene::ctrlShiftReturnTriggered);

    // Typing on a selected topic starts a new text.
    QTest::keyClick(&map.view, Qt::Key_X, Qt::NoModifier);
    QVERIFY(topic->isEditing());
    QCOMPARE(topic->toPlainText(), QStringLiteral("x"));
    QCOMPARE(started.size(), 1);
    QTest::keyClicks(&map.view, "yz w");
    QCOMPARE(topic->toPlainText(), QStringLiteral("xyz w"));
    // Delete in an edited topic removes a character and refreshes the size.
    QTest::keyClick(&map.view, Qt::Key_Backspace);
    QCOMPARE(topic->toPlainText(), QStringLiteral("xyz "));
    QCOMPARE(topic->node()->text, QStringLiteral("xyz "));
    QCOMPARE(topic->node()->width, topic->boundingRect().width());
    // Return ends the edit, reports the text once and requests nothing.
    QTest::keyClick(&map.view, Qt::Key_Return);
    QVERIFY(!topic->isEditing());
    QCOMPARE(edited.size(), 1);
    QCOMPARE(edited[0][0].toString(), QStringLiteral("2.1"));
    QCOMPARE(edited[0][1].toString(), QStringLiteral("xyz "));
    QCOMPARE(inserts.size(), 0);
    QVERIFY(!topic->toPlainText().contains(QLatin1Char('\n')));

    // Control+Return edits the topic keeping its text; Escape ends and reports.
    QTest::keyClick(&map.view, Qt::Key_Return, Qt::ControlModifier);
    QVERIFY(topic->isEditing());
    QCOMPARE(topic->toPlainText(), QStringLiteral("xyz "));
    QTest::keyClick(&map.view, Qt::Key_Escape);
    QVERIFY(!topic->isEditing());
    QCOMPARE(edited.size(), 2);
    QCOMPARE(edited[1][1].toString(), QStringLiteral("xyz "));

    // Control+Shift+Return only reports itself.
    QTest::keyClick(&map.view, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(ctrlShift.size(), 1);
    QVERIFY(!topic->isEditing());
    QCOMPARE(inserts.size(), 0);

    // An edit ended with an empty text reports nothing.
    QTest::keyClick(&map.view, Qt::Key_Return, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(&map.view, Qt::Key_Backspace);
    QCOMPARE(topic->toPlainText(), QString());
    QTest::keyClick(&map.view, Qt::Key_Enter, Qt::KeypadModifier);
    QVERIFY(!topic->isEditing());
    QCOMPARE(edited.size(), 2);
}

void TstMindMapScene::spaceSwitchesCanvasDragMode()
{
    ShownMap map;
    QVERIFY(map.ok);
    map.scene.setVisibleTree(shapedTree(&map.scene, {2}));
    QSignalSpy enabling(&map.scene, &TreeGraphicsScene::draggingModeEnabling);
    QSignalSpy disabling(&map.scene, &TreeGraphicsScene::draggingModeDisabling);
    connect(&map.scene, &TreeGraphicsScene::draggingModeEnabling, &map.scene, [&] { map.scene.setDragModeEnabled(true); });
    connect(&map.scene, &TreeGraphicsScene::draggingModeDisabling, &map.scene, [&] { map.scene.setDragModeEnabled(false); });
    QVERIFY(map.scene.selectByNewPath({0, 1}));
    TreeGraphicsItem *topic = map.scene.selectedItem();

    QTest::keyPress(&map.view, Qt::Key_Space);
    QCOMPARE(enabling.size(), 1);
    QVERIFY(map.scene.dragModeEnabled());
    QVERIFY(!(topic->flags() & QGraphicsItem::ItemIsSelectable));
    QVERIFY(!(topic->flags() & QGraphicsItem::ItemIsMovable));
    // Pressed again while on: passed on, no second request.
    QTest::keyPress(&map.view, Qt::Key_Space);
    QCOMPARE(enabling.size(), 1);
    QTest::keyRelease(&map.view, Qt::Key_Space);
    QCOMPARE(disabling.size(), 1);
    QVERIFY(!map.scene.dragModeEnabled());
    QVERIFY(topic->flags() & QGraphicsItem::ItemIsSelectable);

    // While editing, Space types a space.
    QVERIFY(map.scene.selectByNewPath({0, 1}));
    QTest::keyClick(&map.view, Qt::Key_A);
    QTest::keyClick(&map.view, Qt::Key_Space);
    QTest::keyClick(&map.view, Qt::Key_B);
    QCOMPARE(topic->toPlainText(), QStringLiteral("a b"));
    QCOMPARE(enabling.size(), 1);
}

void TstMindMapScene::controlKeysDoNotReplaceTheText()
{
    ShownMap map;
    QVERIFY(map.ok);
    map.scene.setVisibleTree(shapedTree(&map.scene, {2}));
    QVERIFY(map.scene.selectByNewPath({0, 1}));
    TreeGraphicsItem *topic = map.scene.selectedItem();
    const QString before = topic->toPlainText();
    QSignalSpy started(&map.scene, &TreeGraphicsScene::nodeEditingStarted);
    // Control+C carries the text "\x03": a shortcut, not typing.
    QTest::keyClick(&map.view, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&map.view, Qt::Key_F5);
    QCOMPARE(topic->toPlainText(), before);
    QVERIFY(!topic->isEditing());
    QCOMPARE(started.size(), 0);
}

void TstMindMapScene::dragWithoutTargetPutsTheTopicBack()
{
    ShownMap map;
    QVERIFY(map.ok);
    map.scene.setVisibleTree(shapedTree(&map.scene, {3, 2}));
    TreeGraphicsItem *topic = map.scene.itemOfPath({0, 1});
    const QPointF home = topic->pos();
    QSignalSpy dragging(&map.scene, &TreeGraphicsScene::mouseDraggingItem);
    QSignalSpy dropped(&map.scene, &TreeGraphicsScene::mouseDroppedItem);
    QSignalSpy pressed(&map.scene, &TreeGraphicsScene::mousePressed);
    // The listener updates the dragged topic's lines, as the map view does.
    connect(&map.scene, &TreeGraphicsScene::mouseDraggingItem, &map.scene, [&] { topic->updateLinesPos(); });
    const QPoint start = map.view.mapFromScene(topic->mapToScene(topic->boundingRect().center()));

    // A right-button drag is no topic drag.
    QTest::mousePress(map.view.viewport(), Qt::RightButton, Qt::NoModifier, start);
    moveMouse(map.view.viewport(), start + QPoint(40, 30), Qt::RightButton);
    QVERIFY(!topic->dragging());
    QTest::mouseRelease(map.view.viewport(), Qt::RightButton, Qt::NoModifier, start + QPoint(40, 30));
    QCOMPARE(dragging.size(), 0);
    QCOMPARE(topic->pos(), home);

    QTest::mousePress(map.view.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    QCOMPARE(pressed.size(), 2);
    QCOMPARE(map.scene.selectedPath(), (Path{0, 1}));
    for (int step = 1; step <= 4; ++step) {
        moveMouse(map.view.viewport(), start + QPoint(15 * step, 12 * step), Qt::LeftButton);
    }
    QVERIFY(dragging.size() >= 1);
    QVERIFY(topic->dragging());
    QVERIFY(topic->pos() != home);
    // The dragged topic's own lines and subtree are out of sight.
    QVERIFY(!map.scene.itemOfPath({0, 1, 0})->isVisible());
    QTest::mouseRelease(map.view.viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(60, 48));
    QCOMPARE(dropped.size(), 0);
    QVERIFY(!topic->dragging());
    QCOMPARE(topic->pos(), home);
    QVERIFY(map.scene.itemOfPath({0, 1, 0})->isVisible());
}

void TstMindMapScene::dropWithTargetIsReported()
{
    ShownMap map;
    QVERIFY(map.ok);
    map.scene.setVisibleTree(shapedTree(&map.scene, {3, 2}));
    TreeGraphicsItem *topic = map.scene.itemOfPath({0, 1});
    TreeGraphicsItem *target = map.scene.itemOfPath({0, 2});
    QSignalSpy dropped(&map.scene, &TreeGraphicsScene::mouseDroppedItem);
    // The listener picks the drop targets while the topic moves.
    connect(&map.scene, &TreeGraphicsScene::mouseDraggingItem, &map.scene, [&] {
        map.scene.setDraggedOverItem(target);
        map.scene.setDraggedClosestParentItem(target);
        topic->setDroppableNearby(true);
    });
    const QPoint start = map.view.mapFromScene(topic->mapToScene(topic->boundingRect().center()));
    QTest::mousePress(map.view.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    moveMouse(map.view.viewport(), start + QPoint(30, 30), Qt::LeftButton);
    QVERIFY(target->draggedOver());
    // The preview line runs from the prospective parent to the dragged
    // topic; its own lines and subtree are out of sight.
    TreeGraphicsLine *preview = topic->previewLine();
    QVERIFY(preview);
    QCOMPARE(preview->parentItem(), target);
    QCOMPARE(preview->childItem(), topic);
    QVERIFY(preview->isDragging());
    QVERIFY(preview->isVisible());
    QVERIFY(!preview->path().isEmpty());
    QVERIFY(!map.scene.itemOfPath({0, 1, 1})->isVisible());
    QVERIFY(!topic->lines().first()->isVisible());
    // No longer near: the preview stays until the next line update.
    topic->setDroppableNearby(false);
    QVERIFY(preview->isVisible());
    topic->updateLinesPos();
    QVERIFY(!preview->isVisible());
    topic->setDroppableNearby(true);
    QTest::mouseRelease(map.view.viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(30, 30));
    QCOMPARE(dropped.size(), 1);
    // The targets stay for the listener.
    QCOMPARE(map.scene.draggedOverItem(), target);
    QCOMPARE(map.scene.draggedClosestParentItem(), target);
    map.scene.setDraggedOverItem(nullptr);
    QVERIFY(!target->draggedOver());
    // The owner's next tree shows everything again.
    map.scene.setVisibleTree(shapedTree(&map.scene, {3, 2}));
    QVERIFY(map.scene.itemOfPath({0, 1, 1})->isVisible());
    QCOMPARE(map.scene.draggedClosestParentItem(), nullptr);
}

void TstMindMapScene::mapAfterAMoveIsTheOneANewSceneShows_data()
{
    QTest::addColumn<LayoutType>("layout");
    QTest::addColumn<Path>("moved");  // the topic dragged, in the map before
    QTest::addColumn<Path>("target"); // its new parent, in the map before
    QTest::addColumn<int>("row");     // its place there, counted without it
    QTest::addColumn<Path>("still");  // a topic that stays where it is

    // Four main topics, each with three subtopics, each with two below.
    QTest::newRow("a leaf onto a topic of another branch") << Standard << Path{0, 1, 2, 1} << Path{0, 3, 0} << 2
                                                           << Path{0, 2, 1};
    QTest::newRow("a subtopic before its first sibling") << Standard << Path{0, 2, 2} << Path{0, 2} << 0
                                                         << Path{0, 2, 0};
    QTest::newRow("the first main topic after the last: the branches change colour")
        << Standard << Path{0, 0} << Path{0} << 3 << Path{0, 2, 0};
    QTest::newRow("a main topic into another one: a subtopic now")
        << Standard << Path{0, 1} << Path{0, 2} << 1 << Path{0, 3, 2};
    QTest::newRow("a subtopic up to the main topics") << Rightward << Path{0, 3, 1} << Path{0} << 1 << Path{0, 0, 2, 0};
    QTest::newRow("the last topic to the front, downwards") << Downward << Path{0, 3, 2, 1} << Path{0, 0, 0} << 0
                                                            << Path{0, 1, 1};
}

// A topic dragged and dropped: the owner hands in the tree with the topic
// at its new place. The topics that stay keep their items, and the map is
// the one a new scene shows for that tree: the same topics and lines at the
// same places, stacked in the same order, painted alike.
void TstMindMapScene::mapAfterAMoveIsTheOneANewSceneShows()
{
    QFETCH(LayoutType, layout);
    QFETCH(Path, moved);
    QFETCH(Path, target);
    QFETCH(int, row);
    QFETCH(Path, still);

    ShownMap map(builtInTheme(QStringLiteral("Business Blue")));
    QVERIFY(map.ok);
    TreeGraphicsScene &scene = map.scene;
    scene.setLayoutType(layout, false);
    scene.setVisibleTree(shapedTree(&scene, {4, 3, 2}));
    TreeGraphicsItem *topic = scene.itemOfPath(moved);
    TreeGraphicsItem *targetItem = scene.itemOfPath(target);
    QVERIFY(topic && targetItem);
    const QPointer<TreeGraphicsItem> central = scene.centralItem();
    const QPointer<TreeGraphicsItem> staying = scene.itemOfPath(still);
    QVERIFY(staying);
    const QString stayingText = staying->toPlainText();

    // Dragged with the mouse onto its target, as the map view marks it.
    connect(&scene, &TreeGraphicsScene::mouseDraggingItem, &scene, [&] {
        scene.setDraggedOverItem(targetItem);
        scene.setDraggedClosestParentItem(targetItem);
        topic->setDroppableNearby(true);
    });
    QSignalSpy dropped(&scene, &TreeGraphicsScene::mouseDroppedItem);
    map.view.ensureVisible(topic);
    const QPoint start = map.view.mapFromScene(topic->mapToScene(topic->boundingRect().center()));
    QTest::mousePress(map.view.viewport(), Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 3; ++step)
        moveMouse(map.view.viewport(), start + QPoint(12 * step, 10 * step), Qt::LeftButton);
    QVERIFY(topic->previewLine());
    QTest::mouseRelease(map.view.viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(36, 30));
    QCOMPARE(dropped.size(), 1);

    // The owner's tree after the move, and the topic's new place selected.
    const TopicTextsPtr texts = textsOf(scene.visibleTree());
    const TopicTextsPtr movedTexts = textsAt(texts, moved);
    const TopicTextsPtr targetTexts = textsAt(texts, target);
    const TopicTextsPtr stillTexts = textsAt(texts, still);
    TopicTextsPtr oldParent = textsAt(texts, Path(moved.begin(), moved.end() - 1));
    oldParent->children.erase(oldParent->children.begin() + moved.back());
    targetTexts->children.insert(targetTexts->children.begin() + row, movedTexts);
    const Path movedTo = pathOfTexts(texts, movedTexts.get());
    const Path stillAt = pathOfTexts(texts, stillTexts.get());
    scene.setSelectedPath(movedTo);
    scene.setVisibleTree(sizedTree(&scene, texts));

    QVERIFY(!central.isNull() && scene.centralItem() == central);
    QVERIFY(!staying.isNull() && scene.itemOfPath(stillAt) == staying);
    QCOMPARE(staying->toPlainText(), stayingText);
    QCOMPARE(scene.pathOfItem(scene.selectedItem()), movedTo);
    QCOMPARE(scene.draggedOverItem(), nullptr);
    QCOMPARE(scene.draggedClosestParentItem(), nullptr);

    TreeGraphicsScene fresh(scene.theme());
    fresh.setLayoutType(layout, false);
    fresh.setSelectedPath(movedTo);
    fresh.setVisibleTree(sizedTree(&fresh, texts));
    QCOMPARE(scene.sceneRect(), fresh.sceneRect());
    QStringList mine, theirs;
    QHash<QString, QGraphicsItem *> mineByKey;
    for (QGraphicsItem *item : scene.items(Qt::AscendingOrder)) {
        mine << itemKey(&scene, item);
        mineByKey.insert(mine.last(), item);
    }
    for (QGraphicsItem *item : fresh.items(Qt::AscendingOrder))
        theirs << itemKey(&fresh, item);
    QCOMPARE(mine, theirs);
    for (QGraphicsItem *item : fresh.items()) {
        const QString key = itemKey(&fresh, item);
        QGraphicsItem *other = mineByKey.value(key);
        QVERIFY2(other, qPrintable(key));
        QCOMPARE(other->isVisible(), item->isVisible());
        QCOMPARE(other->zValue(), item->zValue());
        QCOMPARE(other->pos(), item->pos());
        if (auto *line = dynamic_cast<TreeGraphicsLine *>(item)) {
            QCOMPARE(static_cast<TreeGraphicsLine *>(other)->path(), line->path());
            QCOMPARE(static_cast<TreeGraphicsLine *>(other)->pen(), line->pen());
            continue;
        }
        auto *topicThere = static_cast<TreeGraphicsItem *>(item);
        auto *topicHere = static_cast<TreeGraphicsItem *>(other);
        QCOMPARE(topicHere->toPlainText(), topicThere->toPlainText());
        QCOMPARE(topicHere->node()->data, topicThere->node()->data);
        QCOMPARE(topicHere->boundingRect(), topicThere->boundingRect());
        QCOMPARE(topicHere->branchIndex(), topicThere->branchIndex());
        QCOMPARE(topicHere->branchColor(), topicThere->branchColor());
        QCOMPARE(topicHere->font(), topicThere->font());
        QCOMPARE(topicHere->isSelected(), topicThere->isSelected());
        QCOMPARE(topicHere->dragging() || topicHere->draggedOver() || topicHere->droppableNearby(), false);
        QCOMPARE(topicHere->previewLine(), nullptr);
        QStringList linesHere, linesThere;
        for (TreeGraphicsLine *line : topicHere->lines())
            linesHere << itemKey(&scene, line);
        for (TreeGraphicsLine *line : topicThere->lines())
            linesThere << itemKey(&fresh, line);
        QCOMPARE(linesHere, linesThere);
    }
    QCOMPARE(scenePicture(&scene), scenePicture(&fresh));
}

void TstMindMapScene::editRepaintsOnlyWhatChanged_data()
{
    QTest::addColumn<Path>("edited");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");
    // A leaf below the part shown gets a shorter text: nothing else moves,
    // the map keeps its size, and no line in sight is painted again.
    QTest::newRow("leaf out of sight") << Path{0, 7, 2} << "Leaf" << false;
    // A topic in sight wraps: it grows taller, what lies below it moves.
    QTest::newRow("topic in sight wraps") << Path{0, 0, 1} << QString(60, QLatin1Char('w')) << true;
}

void TstMindMapScene::editRepaintsOnlyWhatChanged()
{
    QFETCH(Path, edited);
    QFETCH(QString, text);
    QFETCH(bool, shown);
    auto build = [&](TreeGraphicsScene *scene, bool edit) {
        VisibleTreePtr root = shapedTree(scene, {8, 3});
        if (edit) {
            VisibleTreePtr node = VisibleTree::findNodeByPath(root, edited);
            *node = *scene->createNode(text, int(edited.size()) - 1)->withChildren(node->children);
        }
        return root;
    };
    ShownMap map;
    QVERIFY(map.ok);
    TreeGraphicsScene &scene = map.scene;
    scene.setLayoutType(Rightward, false);
    scene.setVisibleTree(build(&scene, false));
    // The whole map painted once, then its top shown.
    QWidget *viewport = map.view.viewport();
    PaintWatch watch(viewport);
    map.view.ensureVisible(scene.itemOfPath(edited));
    viewport->update();
    QTRY_VERIFY(!watch.regions.isEmpty());
    map.view.verticalScrollBar()->setValue(map.view.verticalScrollBar()->minimum());
    map.view.horizontalScrollBar()->setValue(map.view.horizontalScrollBar()->minimum());
    const QRectF inSight = map.view.mapToScene(map.view.viewport()->rect()).boundingRect();
    QCOMPARE(inSight.intersects(scene.itemOfPath(edited)->sceneBoundingRect()), shown);
    const QRectF sceneRect = scene.sceneRect();
    watch.regions.clear();
    viewport->update();
    QTRY_VERIFY(!watch.regions.isEmpty());
    watch.regions.clear();

    // The same map with the one text changed; then a pixel of the view
    // marked dirty, so that the next paint shows everything the change left
    // to repaint beside it.
    scene.setVisibleTree(build(&scene, true));
    QApplication::processEvents();
    viewport->update(QRect(0, 0, 1, 1));
    QTRY_VERIFY(!watch.regions.isEmpty());
    QRegion painted;
    for (const QRegion &region : qAsConst(watch.regions))
        painted += region;
    if (shown) {
        QVERIFY(painted.boundingRect().height() > 100);
    } else {
        // No line in sight was painted again: none of them moved.
        QCOMPARE(scene.sceneRect(), sceneRect);
        int linesInSight = 0;
        for (QGraphicsItem *item : scene.items()) {
            auto *line = dynamic_cast<TreeGraphicsLine *>(item);
            if (!line)
                continue;
            const QPoint middle = map.view.mapFromScene(line->path().pointAtPercent(0.5));
            if (!viewport->rect().contains(middle))
                continue;
            ++linesInSight;
            QVERIFY2(!painted.contains(middle), qPrintable(QStringLiteral("line painted at %1,%2").arg(middle.x()).arg(middle.y())));
        }
        QVERIFY(linesInSight > 5);
    }

    // Whatever was painted again, the map is the one a new scene shows.
    TreeGraphicsScene fresh(scene.theme());
    fresh.setLayoutType(Rightward, false);
    fresh.setVisibleTree(build(&fresh, true));
    QCOMPARE(scene.sceneRect(), fresh.sceneRect());
    QCOMPARE(scenePicture(&scene), scenePicture(&fresh));
}

void TstMindMapScene::coveredLinesLeaveThePictureAsItWas_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("as first shown") << QString();
    // The lines that covered others lie elsewhere now.
    QTest::newRow("lines moved") << QStringLiteral("moved");
    // The lines turn translucent: those below show through them.
    QTest::newRow("lines translucent") << QStringLiteral("translucent");
}

void TstMindMapScene::coveredLinesLeaveThePictureAsItWas()
{
    QFETCH(QString, change);
    // Many main topics: their tapered lines from the central topic run over
    // each other near it.
    QVariantMap tapered{{"taperedLine", true}, {"taperStartWidth", 8}, {"centralTopic.lineStyle", "CurveLine"}};
    const TreeCanvasTheme theme = plainTheme(tapered);
    tapered.insert("branchLineColors", QVariantList{"#80ff0000", "#8000aa00", "#800000ff"});
    const TreeCanvasTheme translucent = plainTheme(tapered);
    QVERIFY(theme.taperedLine);
    QCOMPARE(translucent.branchColor(0).alpha(), 128);
    ShownMap map(theme);
    QVERIFY(map.ok);
    TreeGraphicsScene &scene = map.scene;
    scene.setVisibleTree(shapedTree(&scene, {400}));
    // The same scene in a view that paints its own background: the scene
    // sees no paint pass begin there and leaves no line out.
    TreeGraphicsView plain;
    plain.setScene(&scene);
    plain.setBackgroundBrush(theme.backgroundColor);
    plain.resize(map.view.size());
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    // The lines left out of the last paint, and where the two views paint
    // differently inside a line or the background.
    auto paintBoth = [&](int *covered, QPoint *differs) {
        const QPointF above = scene.centralItem()->sceneBoundingRect().center() - QPointF(0, 200);
        map.view.centerOn(above);
        plain.centerOn(above);
        const QImage shown = map.view.viewport()->grab().toImage();
        *covered = scene.coveredLineCount();
        const QImage whole = plain.viewport()->grab().toImage();
        QList<QColor> colours = scene.theme().branchLineColors;
        colours << scene.theme().backgroundColor;
        *differs = shown.size() == whole.size() ? differenceInside(shown, whole, colours) : QPoint(-1, -1);
    };
    // Lines are left out, and the picture is the same but along the edges
    // of what it shows: never inside a line or the background.
    int covered = 0;
    QPoint differs;
    paintBoth(&covered, &differs);
    QVERIFY2(covered > 10, qPrintable(QString::number(covered)));
    QVERIFY2(differs.isNull(), qPrintable(QStringLiteral("differs at %1,%2").arg(differs.x()).arg(differs.y())));
    if (change == QLatin1String("moved")) {
        // The same topics and lines, all on one side now: every line moves.
        const QList<tidytree::TreeGraphicsItem *> before = topicItems(&scene);
        scene.setLayoutType(Rightward, true);
        QCOMPARE(topicItems(&scene), before);
        paintBoth(&covered, &differs);
        QVERIFY2(covered > 10, qPrintable(QString::number(covered)));
    } else if (change == QLatin1String("translucent")) {
        scene.setTheme(translucent, true);
        // Only the central topic covers lines now: most are painted.
        paintBoth(&covered, &differs);
        QVERIFY2(covered < 10, qPrintable(QString::number(covered)));
    }
    QVERIFY2(differs.isNull(), qPrintable(QStringLiteral("differs at %1,%2").arg(differs.x()).arg(differs.y())));
}

void TstMindMapScene::coveredLinesAtEveryScrollPosition_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("shift");
    // Every row of a band of the check once: the lines all start in the
    // row through the central topic's centre, wherever the picture begins.
    for (const double scale : {1.0, 0.5, 0.25}) {
        for (int shift = 0; shift < 16; ++shift)
            QTest::addRow("scale %g, %d rows down", scale, shift) << scale << shift;
    }
}

void TstMindMapScene::coveredLinesAtEveryScrollPosition()
{
    QFETCH(double, scale);
    QFETCH(int, shift);
    TreeGraphicsScene scene(plainTheme({{"taperedLine", true}, {"taperStartWidth", 8},
                                        {"centralTopic.lineStyle", "CurveLine"}}));
    scene.setVisibleTree(shapedTree(&scene, {400}));
    // A picture of 600 by 600 pixels round the central topic, begun shift
    // rows further down each time.
    const double side = 600 / scale;
    const QPointF centre = scene.centralItem()->sceneBoundingRect().center();
    const QRectF source(centre - QPointF(side / 2, side / 2 - shift / scale), QSizeF(side, side));
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter pixels(&image);
    scene.render(&pixels, QRectF(image.rect()), source);
    pixels.end();
    const int covered = scene.coveredLineCount();
    QVERIFY2(covered > 10, qPrintable(QString::number(covered)));
}

void TstMindMapScene::sketchedLinesLeaveOutCoveredLines()
{
    const TreeCanvasTheme theme = plainTheme({{"taperedLine", true}, {"taperStartWidth", 8},
                                              {"centralTopic.lineStyle", "CurveLine"}});
    ShownMap map(theme);
    QVERIFY(map.ok);
    TreeGraphicsScene &scene = map.scene;
    scene.setVisibleTree(shapedTree(&scene, {400}));
    // Zoomed out so far that the lines are sketched, in a view that leaves
    // covered lines out and in one that paints its own background, where
    // the scene sees no paint pass begin and leaves no line out.
    TreeGraphicsView plain;
    plain.setScene(&scene);
    plain.setBackgroundBrush(theme.backgroundColor);
    plain.resize(map.view.size());
    plain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plain));
    const double scale = TreeGraphicsLine::SKETCHED_SCALE / 2;
    for (TreeGraphicsView *view : {&map.view, &plain}) {
        view->setTransform(QTransform::fromScale(scale, scale));
        view->centerOn(scene.centralItem());
    }
    const QImage shown = map.view.viewport()->grab().toImage();
    const int covered = scene.coveredLineCount();
    const QImage whole = plain.viewport()->grab().toImage();
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        QVERIFY(shown.save(pictures + QStringLiteral("/mindmap-sketched-lines-left-out.png")));
        QVERIFY(whole.save(pictures + QStringLiteral("/mindmap-sketched-lines-all.png")));
    }
    QVERIFY2(covered > 10, qPrintable(QString::number(covered)));
    // Without antialiasing a line left out changes the pixels its slivers
    // along the lines over it took: where the picture of all lines shows a
    // line. The background and the topics stay as they were.
    const QList<QColor> colours = scene.theme().branchLineColors;
    QCOMPARE(shown.size(), whole.size());
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb expected = whole.pixel(x, y);
            if (colourDistance(shown.pixel(x, y), expected) <= 8)
                continue;
            bool onALine = false;
            for (const QColor &colour : colours)
                onALine = onALine || colourDistance(colour.rgb(), expected) <= 8;
            QVERIFY2(onALine, qPrintable(QStringLiteral("differs at %1,%2").arg(x).arg(y)));
        }
    }
}

void TstMindMapScene::aDrawingKeepsEveryLine()
{
    // Lines the ones after them cover are left out of a picture of pixels,
    // never out of a drawing (an export to a vector format, a print), which
    // can be looked at closer.
    TreeGraphicsScene scene(plainTheme({{"taperedLine", true}, {"taperStartWidth", 8},
                                        {"centralTopic.lineStyle", "CurveLine"}}));
    scene.setVisibleTree(shapedTree(&scene, {400}));
    const QRectF centre(scene.centralItem()->sceneBoundingRect().center() - QPointF(300, 300), QSizeF(600, 600));
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    QPainter pixels(&image);
    scene.render(&pixels, QRectF(image.rect()), centre);
    pixels.end();
    const int covered = scene.coveredLineCount();
    QVERIFY2(covered > 10, qPrintable(QString::number(covered)));

    PathCountingDevice drawing;
    QPainter painter(&drawing);
    scene.render(&painter, QRectF(0, 0, 600, 600), centre);
    painter.end();
    // Every line from the central topic is drawn, as an outline each.
    QVERIFY2(drawing.paths() >= 400, qPrintable(QString::number(drawing.paths())));
}

void TstMindMapScene::linesLookAlikeInEveryKindOfPicture_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("transparent");
    QTest::newRow("picture without alpha") << int(QImage::Format_RGB32) << false;
    QTest::newRow("opaque picture with alpha") << int(QImage::Format_ARGB32_Premultiplied) << false;
    QTest::newRow("transparent picture") << int(QImage::Format_ARGB32_Premultiplied) << true;
}

void TstMindMapScene::linesLookAlikeInEveryKindOfPicture()
{
    QFETCH(int, format);
    QFETCH(bool, transparent);
    // Tapered lines from the central topic and stroked lines below the
    // main topics, none of them covered: an empty canvas shows them all.
    QVariantMap changes{{"taperedLine", true}, {"taperStartWidth", 8}, {"centralTopic.lineStyle", "CurveLine"},
                        {"mainTopic.lineStyle", "CurveLine"}, {"backgroundColor", "#00000000"}};
    TreeGraphicsScene scene(plainTheme(changes));
    scene.setVisibleTree(shapedTree(&scene, {12, 3}));
    const QRectF shown = scene.itemsBoundingRect();
    const QSize size = shown.size().toSize();
    auto render = [&](QImage::Format pictureFormat, const QColor &start) {
        QImage picture(size, pictureFormat);
        picture.fill(start);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, QRectF(picture.rect()), shown);
        // The painter is left as the lines found it.
        const bool leftAlone = painter.compositionMode() == QPainter::CompositionMode_SourceOver;
        painter.end();
        return leftAlone ? picture : QImage();
    };
    // Each line put over what lies below it, exactly as the painter does.
    const QImage reference = render(QImage::Format_ARGB32_Premultiplied, Qt::white);
    QImage picture = render(QImage::Format(format), transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    QVERIFY(!reference.isNull());
    QVERIFY(!picture.isNull());
    if (transparent) {
        // What shows of a transparent picture laid on white.
        QImage onWhite(size, QImage::Format_ARGB32_Premultiplied);
        onWhite.fill(Qt::white);
        QPainter(&onWhite).drawImage(0, 0, picture);
        picture = onWhite;
    }
    // A channel may round one step apart (two where a transparent picture
    // is laid on white after); a pixel left out, or a line missing from a
    // transparent picture, is far more.
    const int tolerance = transparent ? 2 : 1;
    QPoint differs(-1, -1);
    int paintedRows = 0;
    for (int y = 0; y < size.height(); ++y) {
        bool paintedRow = false;
        for (int x = 0; x < size.width(); ++x) {
            const QRgb expected = reference.pixel(x, y);
            if (differs.x() < 0 && colourDistance(picture.pixel(x, y), expected) > tolerance)
                differs = QPoint(x, y);
            paintedRow = paintedRow || expected != qRgb(255, 255, 255);
        }
        paintedRows += paintedRow ? 1 : 0;
    }
    QVERIFY2(differs.x() < 0, qPrintable(QStringLiteral("differs at %1,%2").arg(differs.x()).arg(differs.y())));
    QVERIFY2(paintedRows > size.height() / 2, qPrintable(QString::number(paintedRows)));
}

void TstMindMapScene::pixelsBelowALineAreOpaque_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("opaque");
    const int rgb = QImage::Format_RGB32;
    const int argb = QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("image without alpha") << "image" << rgb << true;
    QTest::newRow("image with alpha") << "image" << argb << false;
    QTest::newRow("opaque window, backing store without alpha") << "window" << rgb << true;
    QTest::newRow("opaque window, backing store with alpha") << "window" << argb << true;
    QTest::newRow("translucent window, backing store with alpha") << "translucent window" << argb << false;
    QTest::newRow("unpremultiplied backing store") << "window" << int(QImage::Format_ARGB32) << false;
    QTest::newRow("picture") << "pixmap" << argb << false;
}

void TstMindMapScene::pixelsBelowALineAreOpaque()
{
    QFETCH(QString, device);
    QFETCH(int, format);
    QFETCH(bool, opaque);
    // A line's colour may go atop the pixels below it instead of over them
    // only where all of them are opaque: atop a transparent pixel it would
    // leave nothing.
    QImage pixels(8, 8, QImage::Format(format));
    QWidget window;
    window.setAttribute(Qt::WA_TranslucentBackground, device == QLatin1String("translucent window"));
    QWidget viewport(&window);
    QPixmap picture(8, 8);
    const QPaintDevice *paintedOn = &pixels;
    if (device.endsWith(QLatin1String("window")))
        paintedOn = &viewport;
    else if (device == QLatin1String("pixmap"))
        paintedOn = &picture;
    QCOMPARE(BranchLineComposition::opaqueBelow(paintedOn, &pixels), opaque);
}

void TstMindMapScene::separatePartsOfARegion_data()
{
    QTest::addColumn<QList<QRect>>("rects");
    QTest::addColumn<int>("parts");
    const QRect strip(0, 0, 1500, 150);
    QTest::newRow("one rectangle") << QList<QRect>{strip} << 1;
    QTest::newRow("a strip and a panel far below") << QList<QRect>{strip, QRect(10, 780, 330, 200)} << 2;
    QTest::newRow("a strip and a panel touching it") << QList<QRect>{strip, QRect(10, 150, 330, 200)} << 2;
    QTest::newRow("two strips side by side") << QList<QRect>{QRect(0, 0, 700, 150), QRect(700, 0, 800, 150)} << 1;
    QTest::newRow("small rectangles near each other")
        << QList<QRect>{QRect(0, 0, 20, 20), QRect(100, 100, 20, 20), QRect(40, 200, 20, 20)} << 1;
    QTest::newRow("the outline of a frame") << QList<QRect>{QRect(100, 100, 60, 2), QRect(100, 102, 2, 36),
                                                            QRect(158, 102, 2, 36), QRect(100, 138, 60, 2)}
                                            << 1;
    QTest::newRow("three corners") << QList<QRect>{QRect(0, 0, 100, 100), QRect(1400, 0, 100, 100),
                                                   QRect(0, 900, 100, 100)}
                                   << 3;
}

void TstMindMapScene::separatePartsOfARegion()
{
    QFETCH(QList<QRect>, rects);
    QFETCH(int, parts);
    QRegion region;
    for (const QRect &rect : rects)
        region += rect;
    const std::vector<QRegion> separated = TreeGraphicsView::separateParts(region);
    QCOMPARE(int(separated.size()), parts);
    // Together the parts are the region, each pixel in one part.
    QRegion joined;
    int pixels = 0;
    for (const QRegion &part : separated) {
        QVERIFY(!part.isEmpty());
        QVERIFY((joined & part).isEmpty());
        joined += part;
        for (const QRect &rect : part)
            pixels += rect.width() * rect.height();
    }
    QCOMPARE(joined, region);
    int regionPixels = 0;
    for (const QRect &rect : region)
        regionPixels += rect.width() * rect.height();
    QCOMPARE(pixels, regionPixels);
}

void TstMindMapScene::scrollUnderAPanelPaintsItsPartsApart_data()
{
    QTest::addColumn<Qt::Corner>("corner");
    QTest::addColumn<int>("steps");
    QTest::newRow("panel at the bottom, scrolled up") << Qt::BottomLeftCorner << -3;
    QTest::newRow("panel at the bottom, scrolled down") << Qt::BottomLeftCorner << 3;
    QTest::newRow("panel at the top, scrolled down") << Qt::TopRightCorner << 3;
    QTest::newRow("panel at the top, scrolled up") << Qt::TopRightCorner << -3;
}

void TstMindMapScene::scrollUnderAPanelPaintsItsPartsApart()
{
    QFETCH(Qt::Corner, corner);
    QFETCH(int, steps);
    // A tall map with tapered lines from its central topic across the view,
    // and a see-through panel over a corner of the view.
    QWidget window;
    window.resize(1000, 600);
    PassRecordingScene scene(builtInTheme(QStringLiteral("Business Blue")));
    QVERIFY(scene.themeRef().taperedLine);
    TreeGraphicsView view(&window);
    view.setScene(&scene);
    view.setRenderHint(QPainter::Antialiasing);
    view.setGeometry(window.rect());
    scene.setVisibleTree(shapedTree(&scene, {40, 4}));
    SeeThroughPanel panel(&window);
    const QSize panelSize(330, 190);
    const int panelX = corner == Qt::BottomLeftCorner ? 10 : window.width() - panelSize.width() - 30;
    const int panelY = corner == Qt::BottomLeftCorner ? window.height() - panelSize.height() - 30 : 10;
    panel.setGeometry(QRect(QPoint(panelX, panelY), panelSize));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar *bar = view.verticalScrollBar();
    QVERIFY(bar->maximum() > 2 * view.viewport()->height());
    // Under the panel, a see-through band from the map's top to its bottom:
    // painted twice over a pixel in one paint, it would show darker there.
    const QRectF map = scene.sceneRect();
    const double bandLeft = view.mapToScene(view.viewport()->mapFrom(&window, panel.pos())).x();
    auto *band = new QGraphicsRectItem(QRectF(bandLeft + 20, map.top(), 250, map.height()));
    band->setBrush(QColor(0, 0, 255, 100));
    band->setPen(Qt::NoPen);
    band->setZValue(1000);
    scene.addItem(band);
    scene.watch(&view);
    scene.paints.clear();
    bar->setValue(bar->maximum() / 2);
    QTRY_VERIFY(!scene.paints.isEmpty());
    paintUntilQuiet(&scene);

    const int dy = steps * bar->singleStep();
    bar->setValue(bar->value() + dy);
    QTRY_VERIFY(!scene.paints.isEmpty());
    // The paint of the scroll.
    const QList<QRectF> passes = scene.paints.first();
    QVERIFY(!passes.isEmpty());
    paintUntilQuiet(&scene);

    // The strip that came into view, and the panel's area where the scrolled
    // pixels of the view moved the panel's own: the pixels to paint again.
    const QRect shown = view.viewport()->rect();
    const QRect strip = dy > 0 ? QRect(0, shown.height() - dy, shown.width(), dy) : QRect(0, 0, shown.width(), -dy);
    const QRect under(view.viewport()->mapFrom(&window, panel.pos()), panel.size());
    const QRect around = (strip | under | under.translated(0, dy) | under.translated(0, -dy)) & shown;
    qint64 painted = 0;
    for (const QRectF &pass : passes)
        painted += areaOf(view.mapFromScene(pass).boundingRect() & shown);
    // Painting the rectangle around the two would paint all of it; each
    // painted alone leaves much of it out.
    QVERIFY2(3 * painted <= 2 * areaOf(around),
             qPrintable(QStringLiteral("%1 of %2 pixels").arg(painted).arg(areaOf(around))));

    // Under the band, the window shows what a repaint of the whole view
    // shows: each part painted its own pixels only.
    const QRect bandShown = view.mapFromScene(band->sceneBoundingRect()).boundingRect() & shown;
    QVERIFY(bandShown.width() > 100);
    QVERIFY(bandShown.intersects(strip) && bandShown.intersects(under));
    const QRect bandInWindow(view.viewport()->mapTo(&window, bandShown.topLeft()), bandShown.size());
    const QImage scrolledWindow = shownPixels(&window);
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        QString name = QStringLiteral("/mindmap-scrolled-under-panel-%1.png").arg(QTest::currentDataTag());
        QVERIFY(scrolledWindow.save(pictures + name.replace(QLatin1Char(' '), QLatin1Char('-'))));
    }
    const QImage scrolled = scrolledWindow.copy(bandInWindow);
    view.viewport()->repaint();
    const QImage whole = shownPixels(&window).copy(bandInWindow);
    QCOMPARE(scrolled.size(), whole.size());
    const QPoint differs = firstDifference(scrolled, whole);
    QVERIFY2(differs.isNull(), qPrintable(QStringLiteral("differs at %1,%2").arg(differs.x()).arg(differs.y())));
}

void TstMindMapScene::linesAreNeverUnderTheMouse_data()
{
    // The line to the topic at path, and where on it the point lies: on
    // its outline (a filled line's edge, a stroked line's course) or
    // inside a filled line.
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("inside");
    QTest::newRow("filled line from the central topic, on its edge") << Path{0, 2} << false;
    QTest::newRow("filled line from the central topic, inside it") << Path{0, 2} << true;
    QTest::newRow("stroked line to a subtopic") << Path{0, 2, 1} << false;
}

void TstMindMapScene::linesAreNeverUnderTheMouse()
{
    QFETCH(Path, path);
    QFETCH(bool, inside);
    const TreeCanvasTheme theme =
        plainTheme({{"taperedLine", true}, {"taperStartWidth", 12}, {"centralTopic.lineStyle", "CurveLine"}});
    ShownMap map(theme);
    QVERIFY(map.ok);
    TreeGraphicsScene &scene = map.scene;
    scene.setVisibleTree(shapedTree(&scene, {4, 2}));
    TreeGraphicsItem *child = scene.itemOfPath(path);
    QVERIFY(child);
    TreeGraphicsLine *line = nullptr;
    for (QGraphicsItem *item : scene.items()) {
        auto *candidate = dynamic_cast<TreeGraphicsLine *>(item);
        if (candidate && candidate->childItem() == child)
            line = candidate;
    }
    QVERIFY(line);
    // A point of the line away from both topics: on its outline a third of
    // the way along, or halfway between its two edges there.
    const QPainterPath outline = line->path();
    const bool filled = path.size() == 2;
    QPointF point = outline.pointAtPercent(filled ? 0.2 : 0.5);
    if (inside)
        point = (point + outline.pointAtPercent(0.8)) / 2;
    QVERIFY2(!filled || !inside || outline.contains(point), "the point lies inside the filled line");
    for (TreeGraphicsItem *topic : {line->parentItem(), line->childItem()})
        QVERIFY(!topic->sceneBoundingRect().contains(point));
    const QRectF around(point - QPointF(1, 1), QSizeF(2, 2));
    map.view.centerOn(point);
    const QPoint inView = map.view.mapFromScene(point);
    QVERIFY(map.view.viewport()->rect().contains(inView));
    // Looked for as the mouse, a click or a drop looks for what lies under
    // a point: never the line.
    const QList<QList<QGraphicsItem *>> found{
        scene.items(point), scene.items(around, Qt::IntersectsItemShape), map.view.items(inView),
        scene.items(QPainterPath(outline), Qt::IntersectsItemShape)};
    for (const QList<QGraphicsItem *> &items : found) {
        for (QGraphicsItem *item : items)
            QVERIFY2(!dynamic_cast<TreeGraphicsLine *>(item), "a line lies under the point");
    }
    QVERIFY(!line->contains(line->mapFromScene(point)));
    // The line ends at its child: it meets it, yet collides with nothing.
    QVERIFY(line->sceneBoundingRect().intersects(child->sceneBoundingRect()));
    QVERIFY(!line->collidesWithItem(child, Qt::IntersectsItemBoundingRect));
    // The topics still are found where the mouse looks: the one under the
    // centre of its box.
    const QPointF topicCentre = child->sceneBoundingRect().center();
    QVERIFY(map.view.items(map.view.mapFromScene(topicCentre)).contains(child));
}

void TstMindMapScene::hoverRepaintsWhereTheLookChanges_data()
{
    // Whether the topic the pointer enters and then leaves is selected:
    // a topic not selected shows the hover frame while the pointer is over
    // it; a selected one keeps the frame of the selection all along.
    QTest::addColumn<bool>("selected");
    QTest::newRow("topic not selected") << false;
    QTest::newRow("selected topic") << true;
}

void TstMindMapScene::hoverRepaintsWhereTheLookChanges()
{
    QFETCH(bool, selected);
    ShownMap map;
    QVERIFY(map.ok);
    TreeGraphicsScene &scene = map.scene;
    scene.setVisibleTree(shapedTree(&scene, {4, 2}));
    TreeGraphicsItem *topic = scene.itemOfPath({0, 1});
    QVERIFY(topic);
    topic->setSelected(selected);
    QWidget *viewport = map.view.viewport();
    const QRect topicArea = map.view.mapFromScene(topic->sceneBoundingRect()).boundingRect();
    QVERIFY(viewport->rect().contains(topicArea));
    // The same in the pixels the window shows.
    const QRect shownArea = topicArea.translated(viewport->mapTo(&map.view, QPoint(0, 0)));
    // A place of the view over nothing.
    QPoint away;
    for (int y = 0; y < viewport->height() && away.isNull(); y += 5) {
        for (int x = 0; x < viewport->width() && away.isNull(); x += 5) {
            if (!map.view.itemAt(x, y) && !topicArea.adjusted(-20, -20, 20, 20).contains(x, y))
                away = QPoint(x, y);
        }
    }
    QVERIFY(!away.isNull());
    PaintWatch watch(viewport);
    // What the view paints after a move of the pointer, up to a pixel in a
    // corner marked dirty after it.
    QRegion painted;
    auto paintedNow = [&] {
        for (const QRegion &region : qAsConst(watch.regions))
            painted += region;
        watch.regions.clear();
        return painted;
    };
    auto moveTo = [&](const QPoint &pos) {
        paintedNow();
        painted = QRegion();
        moveMouse(viewport, pos, Qt::NoButton);
        viewport->update(QRect(0, 0, 1, 1));
    };
    moveTo(away);
    // Until the view has nothing left to paint but the marked pixel (the
    // first paint of a topic makes its text, which has it painted again).
    const QRegion marked(0, 0, 1, 1);
    bool quiet = false;
    auto settled = [&] {
        if (!quiet) {
            quiet = paintedNow() == marked;
            painted = QRegion();
            if (!quiet)
                viewport->update(marked.boundingRect());
        }
        return quiet;
    };
    QTRY_VERIFY(settled());
    const QImage before = shownPixels(&map.view).copy(shownArea);

    // The pointer enters the topic, then leaves it.
    for (const bool over : {true, false}) {
        moveTo(over ? topicArea.center() : away);
        QTRY_VERIFY(paintedNow().contains(QPoint(0, 0)));
        const QImage shown = shownPixels(&map.view).copy(shownArea);
        if (selected) {
            // The look stays: nothing of the topic is painted again.
            QVERIFY(!painted.intersects(topicArea));
        } else {
            // The topic shows the change at once.
            QVERIFY(painted.contains(topicArea));
        }
        QCOMPARE(shown == before, selected || !over);
        // As painting the whole view anew shows it.
        viewport->repaint();
        QCOMPARE(firstDifference(shown, shownPixels(&map.view).copy(shownArea)), QPoint());
    }
}

QUILLORY_TEST_MAIN_GUI(TstMindMapScene)

#include "tst_mindmapscene.moc"
