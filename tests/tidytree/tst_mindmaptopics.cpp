/*
 * Checks how the topics of a mind map and the branch lines between them are measured, shaped,
 * painted and placed. The simpler tests build single items from a bare node and a theme, without a
 * scene; the others lay out a whole tree in a scene and read positions, paths or pixels back from
 * it. A slot ending in _data fills the table whose rows the slot of the same name then runs
 * through, so an expected value mostly stands in the table and not in the test body. Expected
 * branch lines are written as short step strings, turned into painter paths and compared element
 * by element. Several tests rest on the text document of a topic being made late, and ask for it
 * or look for its absence at a chosen moment.
 */
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "TidyTreeTestTypes.h"
#include "support/WidgetGrab.h"
#include "tests/tidytree/SceneTestUtils.h"

#include "tidytree/layout/LayoutEngine.h"
#include "tidytree/scene/BranchLinePath.h"
#include "tidytree/scene/TreeGraphicsLine.h"
#include "tidytree/scene/TreeGraphicsView.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPicture>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <cmath>

using namespace tidytree;
using namespace SceneTestUtils;

namespace {

// Makes a node of fixed size 100 by 30 that belongs to no scene, enough to construct an item or a
// line from. The depth is set afterwards because it decides which of the theme's topic styles the
// item takes.
VisibleTreePtr bareNode(const QString &text, int depth)
{
    auto node = std::make_shared<VisibleTree>(text, 100, 30, 0, 0, 0, 0);
    node->depth = depth;
    return node;
}

// A path from steps written "M x y; L x y; Q cx cy x y", built with the same
// painter-path calls as the lines (a quadratic step is stored as a cubic).
QPainterPath pathFromSteps(const QString &steps)
{
    // Each step is simplified before it is split, which removes the blank left after a semicolon.
    // So " L 125 50" yields the parts "L", "125" and "50", and v holds 125 and 50.
    QPainterPath path;
    for (const QString &step : steps.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = step.simplified().split(QLatin1Char(' '));
        QList<double> v;
        for (int i = 1; i < parts.size(); ++i)
            v << parts[i].toDouble();
        // Whatever is neither M nor L is taken as a quadratic step and must bring four numbers.
        // The numbers are read by index without a check, so a step written too short in a table
        // would read past the end of v.
        if (parts[0] == QLatin1String("M"))
            path.moveTo(v[0], v[1]);
        else if (parts[0] == QLatin1String("L"))
            path.lineTo(v[0], v[1]);
        else
            path.quadTo(v[0], v[1], v[2], v[3]);
    }
    return path;
}

// Writes a path as text for failure messages. The number before each bracket is Qt's element type:
// 0 for a move, 1 for a line, 2 for the first point of a cubic and 3 for its two further points.
QString describe(const QPainterPath &path)
{
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        parts << QStringLiteral("%1(%2,%3)").arg(int(e.type)).arg(e.x).arg(e.y);
    }
    return parts.join(QLatin1Char(' '));
}

// Compares element by element with an absolute tolerance of 1e-9, so that sums such as 100 + 0.3 *
// 100 may differ in their last bits. The order of the points counts: the same outline started at
// another corner is a different path.
bool samePath(const QPainterPath &a, const QPainterPath &b)
{
    // The counts have to agree before the loop, which indexes b with positions taken from a.
    if (a.elementCount() != b.elementCount())
        return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element x = a.elementAt(i);
        const QPainterPath::Element y = b.elementAt(i);
        if (x.type != y.type || std::abs(x.x - y.x) > 1e-9 || std::abs(x.y - y.y) > 1e-9)
            return false;
    }
    return true;
}

using Builder = void (TreeGraphicsLine::*)(QPainterPath *, double, double, double, double);

// Maps the names used in the test table to the member functions of the line, so that a row can
// pick its builder by text. The table is made at the first call and then shared by all rows.
const QHash<QString, Builder> &builders()
{
    static const QHash<QString, Builder> table{
        {"leftwardCurveLine", &TreeGraphicsLine::leftwardCurveLine},
        {"leftwardHalfCurveLine", &TreeGraphicsLine::leftwardHalfCurveLine},
        {"leftwardPolyline", &TreeGraphicsLine::leftwardPolyline},
        {"leftwardStraightLine", &TreeGraphicsLine::leftwardStraightLine},
        {"leftwardRightAngle", &TreeGraphicsLine::leftwardRightAngle},
        {"leftwardRoundedRightAngle", &TreeGraphicsLine::leftwardRoundedRightAngle},
        {"rightwardCurveLine", &TreeGraphicsLine::rightwardCurveLine},
        {"rightwardHalfCurveLine", &TreeGraphicsLine::rightwardHalfCurveLine},
        {"rightwardPolyline", &TreeGraphicsLine::rightwardPolyline},
        {"rightwardStraightLine", &TreeGraphicsLine::rightwardStraightLine},
        {"rightwardRightAngle", &TreeGraphicsLine::rightwardRightAngle},
        {"rightwardRoundedRightAngle", &TreeGraphicsLine::rightwardRoundedRightAngle},
        {"upwardCurveLine", &TreeGraphicsLine::upwardCurveLine},
        {"upwardHalfCurveLine", &TreeGraphicsLine::upwardHalfCurveLine},
        {"upwardPolyline", &TreeGraphicsLine::upwardPolyline},
        {"upwardStraightLine", &TreeGraphicsLine::upwardStraightLine},
        {"upwardRightAngle", &TreeGraphicsLine::upwardRightAngle},
        {"upwardRoundedRightAngle", &TreeGraphicsLine::upwardRoundedRightAngle},
        {"downwardCurveLine", &TreeGraphicsLine::downwardCurveLine},
        {"downwardHalfCurveLine", &TreeGraphicsLine::downwardHalfCurveLine},
        {"downwardPolyline", &TreeGraphicsLine::downwardPolyline},
        {"downwardStraightLine", &TreeGraphicsLine::downwardStraightLine},
        {"downwardRightAngle", &TreeGraphicsLine::downwardRightAngle},
        {"downwardRoundedRightAngle", &TreeGraphicsLine::downwardRoundedRightAngle},
    };
    return table;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and runs a test once for each row
// of its _data slot. Each test builds its own scene and items, so no state passes from one to the
// next through this class.
class TstMindMapTopics : public QObject
{
    Q_OBJECT

private slots:
    void wrapsAtTheWidestContent_data();
    void wrapsAtTheWidestContent();
    void paddingAroundTheText_data();
    void paddingAroundTheText();
    void backgroundShapes_data();
    void backgroundShapes();
    void styleAndColourOfADepth_data();
    void styleAndColourOfADepth();
    void paintingOutsideAMapDrawsNothing();
    void sizeWithoutAndWithTheTextDocument_data();
    void sizeWithoutAndWithTheTextDocument();
    void onlyPaintedTopicsMakeTheirText();
    void sketchedTopicsMakeNoTextMachinery();
    void windowSwitchMakesNoText();
    void eventsReachATopicNotYetPainted();
    void paintingSchedulesNoFurtherPaint();
    void branchLineBuilders_data();
    void branchLineBuilders();
    void linesFromTheCentralTopicFanOut_data();
    void linesFromTheCentralTopicFanOut();
    void lineEndsPerLayoutAndUnderline_data();
    void lineEndsPerLayoutAndUnderline();
    void sampleTreeInEveryLayout_data();
    void sampleTreeInEveryLayout();
    void longLinesPaintOnlyNearThePaintedArea_data();
    void longLinesPaintOnlyNearThePaintedArea();
};

void TstMindMapTopics::wrapsAtTheWidestContent_data()
{
    // The long text has to be wider than 150 pixels in the font at hand and the short one
    // narrower; the test checks this before it relies on the flag.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wraps");
    QTest::newRow("short") << "A short topic" << false;
    QTest::newRow("long") << "A topic whose one line is far wider than the widest content the style allows" << true;
    QTest::newRow("empty") << "" << false;
}

void TstMindMapTopics::wrapsAtTheWidestContent()
{
    QFETCH(QString, text);
    QFETCH(bool, wraps);
    const TreeCanvasTheme theme = plainTheme({{"mainTopic.maxContentWidth", 150}});
    TreeGraphicsItem item(bareNode(text, 1), theme, 0);
    // The font size is pinned first, since the widths measured below depend on it.
    QCOMPARE(item.font().pixelSize(), 14);
    const double oneLine = QFontMetricsF(item.font()).horizontalAdvance(text);
    // Guards the table itself: were the platform's font so narrow that the long text fitted in
    // 150, the row would fail here and not at the wrapping check.
    QCOMPARE(oneLine > 150, wraps);
    // A text width of -1 is how QGraphicsTextItem says that a text is not wrapped at all. A
    // wrapped topic takes the full 150, not the width of its longest line.
    QCOMPARE(item.textWidth(), wraps ? 150.0 : -1.0);
    // The qualified call goes past the topic's own override, which adds padding, and gives the
    // rectangle of the text alone.
    const QRectF text1 = item.QGraphicsTextItem::boundingRect();
    if (wraps) {
        QCOMPARE(text1.width(), 150.0);
        // More than one and a half line heights means that there are at least two lines, without
        // fixing how many a given font yields.
        QVERIFY(text1.height() > 1.5 * QFontMetricsF(item.font()).height());
    }
    // Shortening to the width or less unwraps; lengthening wraps again.
    item.setPlainText(QStringLiteral("Short"));
    // The width is adjusted by an explicit call after each change of text, and the check follows
    // that call.
    item.adjustWidth();
    QCOMPARE(item.textWidth(), -1.0);
    item.setPlainText(text + text);
    item.adjustWidth();
    // The doubled text may or may not pass 150, depending on the row and the font, so the
    // expectation is measured and not taken from the wraps flag. The empty row stays empty when
    // doubled and keeps -1.
    QCOMPARE(item.textWidth(), QFontMetricsF(item.font()).horizontalAdvance(text + text) > 150 ? 150.0 : -1.0);
}

void TstMindMapTopics::paddingAroundTheText_data()
{
    QTest::addColumn<double>("selectionPadding");
    QTest::addColumn<double>("paddingLeft");
    QTest::addColumn<double>("paddingBottom");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("bottom");
    // The expected distance is the sum of the two paddings cut down to a whole number. In the
    // second row 2.6 + 20 = 22.6 gives 22 and 2.6 + 5.2 = 7.8 gives 7, where rounding would have
    // given 23 and 8.
    QTest::newRow("whole") << 3.0 << 20.0 << 5.0 << 23.0 << 8.0;
    QTest::newRow("fraction dropped") << 2.6 << 20.0 << 5.2 << 22.0 << 7.0;
    QTest::newRow("none") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
}

void TstMindMapTopics::paddingAroundTheText()
{
    QFETCH(double, selectionPadding);
    QFETCH(double, paddingLeft);
    QFETCH(double, paddingBottom);
    QFETCH(double, left);
    QFETCH(double, bottom);
    const TreeCanvasTheme theme = plainTheme({{"selectionPadding", selectionPadding},
                                              {"subtopic.paddingLeft", paddingLeft},
                                              {"subtopic.paddingBottom", paddingBottom}});
    TreeGraphicsItem item(bareNode("Padded", 3), theme, 1);
    // The text is made on demand, so it is asked for before the base class's rectangle is read and
    // compared with the padded one.
    item.document();
    const QRectF text = item.QGraphicsTextItem::boundingRect();
    const QRectF bounds = item.boundingRect();
    QCOMPARE(text.left() - bounds.left(), left);
    QCOMPARE(bounds.bottom() - text.bottom(), bottom);
    // The top padding is not among the values set above; 5 is what the theme has for it. With a
    // selection padding of 2.6 the sum of 7.6 is cut to 7.
    QCOMPARE(bounds.top(), text.top() - std::trunc(5 + selectionPadding));
}

void TstMindMapTopics::backgroundShapes_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<bool>("cornerInside"); // a point 1 inside the content's top-left corner
    QTest::addColumn<QString>("outline");   // the polygon, in fractions of the content (x:w, y:h)
    // The plain rectangle is the one shape that reaches into its corners; the other shapes leave
    // out the point 1 inside. The row number doubles as the shape's number in the enum and as the
    // index into the list of names in the test.
    QTest::newRow("Rectangle") << 0 << true << "";
    QTest::newRow("RoundedRectangle") << 1 << false << "";
    QTest::newRow("CurvedRectangle") << 2 << false << "";
    QTest::newRow("SemiCircleRectangle") << 3 << false << "";
    QTest::newRow("Ellipse") << 4 << false << "";
    QTest::newRow("HexagonHorizontal") << 5 << false << "0:0 0.5 @0.3h:0 0 @-0.3h:1 0 1:0 0.5 @-0.3h:1 1 @0.3h:0 1 0:0 0.5";
    QTest::newRow("HexagonVertical") << 6 << false << "0 0.1666667 0.5 0 1 0.1666667 1 0.8333333 0.5 1 0 0.8333333 0 0.1666667";
    QTest::newRow("unknown") << 7 << false << "";
}

void TstMindMapTopics::backgroundShapes()
{
    QFETCH(int, shape);
    QFETCH(bool, cornerInside);
    QFETCH(QString, outline);
    const QStringList names{"Rectangle", "RoundedRectangle", "CurvedRectangle", "SemiCircleRectangle", "Ellipse",
                            "HexagonHorizontal", "HexagonVertical", "Unknown"};
    const TreeCanvasTheme theme = plainTheme({{"selectionPadding", 4}, {"mainTopic.borderRadius", 6},
                                              {"mainTopic.backgroundShape", names[shape]}});
    TreeGraphicsItem item(bareNode("A shaped topic", 1), theme, 0);
    // The selection padding of 4 lies outside the background shape, so taking it off all four
    // sides gives the rectangle which the shape should fill.
    const QRectF content = item.boundingRect().adjusted(4, 4, -4, -4);
    const QPainterPath path = item.shape();
    if (shape == 7) {
        // "Unknown" reads as Rectangle from a theme file; an out-of-range
        // number in the enum draws nothing.
        QVERIFY(TreeGraphicsItem::shapePath(7, content, 6).isEmpty());
        QVERIFY(TreeGraphicsItem::shapePath(-1, content, 6).isEmpty());
        return;
    }
    QVERIFY(!path.isEmpty());
    const QRectF bounds = path.boundingRect();
    // The outline has to touch all four sides of the content, whatever its form. The small
    // tolerance leaves room for the arithmetic of arcs and curves.
    QVERIFY2(std::abs(bounds.left() - content.left()) < 1e-6 && std::abs(bounds.top() - content.top()) < 1e-6
                 && std::abs(bounds.right() - content.right()) < 1e-6
                 && std::abs(bounds.bottom() - content.bottom()) < 1e-6,
             qPrintable(QStringLiteral("bounds %1,%2 %3x%4").arg(bounds.x()).arg(bounds.y()).arg(bounds.width()).arg(bounds.height())));
    // A corner rounded with radius 6 has its arc centred 6 in and 6 down. The point (1, 1) is
    // about 7.07 from there, more than 6, and so falls outside, while a square corner contains it.
    QCOMPARE(path.contains(content.topLeft() + QPointF(1, 1)), cornerInside);
    QVERIFY(path.contains(content.center()));
    if (shape == 6) {
        const QStringList v = outline.split(QLatin1Char(' '));
        // Two numbers make a point, so the 14 numbers of the vertical hexagon give 7 elements: six
        // corners, and the first one again to close the outline.
        QCOMPARE(path.elementCount(), v.size() / 2);
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPointF expected(content.x() + v[2 * i].toDouble() * content.width(),
                                   content.y() + v[2 * i + 1].toDouble() * content.height());
            // The fractions in the table have seven decimals, which is why this tolerance is wider
            // than that of the other hexagon. For a content 30 high the shoulder lies at 0.1666667
            // * 30, about 5 below the top.
            QVERIFY(std::abs(path.elementAt(i).x - expected.x()) < 1e-3);
            QVERIFY(std::abs(path.elementAt(i).y - expected.y()) < 1e-3);
        }
    }
    if (shape == 5) {
        // The slant inset is 0.3 times the height.
        const double h = content.height();
        // The points run from the middle of the left side over the top to the right and back along
        // the bottom, and end where they began. With a height of 40 the slanted sides reach 12
        // inwards.
        const QList<QPointF> expected{{content.left(), content.top() + h / 2},
                                      {content.left() + 0.3 * h, content.top()},
                                      {content.right() - 0.3 * h, content.top()},
                                      {content.right(), content.top() + h / 2},
                                      {content.right() - 0.3 * h, content.bottom()},
                                      {content.left() + 0.3 * h, content.bottom()},
                                      {content.left(), content.top() + h / 2}};
        QCOMPARE(path.elementCount(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY(std::abs(QPointF(path.elementAt(i)).x() - expected[i].x()) < 1e-9
                    && std::abs(QPointF(path.elementAt(i)).y() - expected[i].y()) < 1e-9);
    }
}

void TstMindMapTopics::styleAndColourOfADepth_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("branchIndex");
    QTest::addColumn<int>("colours");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("colourIndex"); // -1: invalid
    // Depth 0 and below take the central style, depth 1 the main style, and anything deeper the
    // subtopic style. A branch index beyond the list of colours starts again from its beginning: 7
    // with five colours gives 7 - 5 = 2.
    QTest::newRow("central") << 0 << -1 << 5 << 24 << -1;
    QTest::newRow("below zero is central") << -1 << -1 << 5 << 24 << -1;
    QTest::newRow("main") << 1 << 2 << 5 << 16 << 2;
    QTest::newRow("depth 7 is a subtopic") << 7 << 7 << 5 << 12 << 2;
    // With an empty list there is nothing to wrap the index around, so the colour must come out
    // invalid instead of a remainder by zero being taken.
    QTest::newRow("no colours") << 2 << 3 << 0 << 12 << -1;
}

void TstMindMapTopics::styleAndColourOfADepth()
{
    QFETCH(int, depth);
    QFETCH(int, branchIndex);
    QFETCH(int, colours);
    QFETCH(int, pixelSize);
    QFETCH(int, colourIndex);
    QJsonArray list;
    const QStringList names{"#110000", "#002200", "#000033", "#444400", "#550055"};
    for (int i = 0; i < colours; ++i)
        list.append(names[i]);
    // The three font sizes differ from one another, so the size found on the item tells which of
    // the three styles was chosen.
    const TreeCanvasTheme theme = plainTheme({{"branchLineColors", list.toVariantList()},
                                              {"centralTopic.fontPixelSize", 24},
                                              {"mainTopic.fontPixelSize", 16},
                                              {"subtopic.fontPixelSize", 12},
                                              {"subtopic.borderUsingBranchColor", true}});
    TreeGraphicsItem item(bareNode("Styled", depth), theme, branchIndex);
    // The size is checked both on the font that measures and draws the text and on the style the
    // item hands out, since the two could drift apart.
    QCOMPARE(item.font().pixelSize(), pixelSize);
    QCOMPARE(item.itemTheme().fontPixelSize, pixelSize);
    // The item keeps the index as it was given, even where it is negative or past the list; the
    // wrapping shows in the colour alone.
    QCOMPARE(item.branchIndex(), branchIndex);
    if (colourIndex < 0)
        QVERIFY(!item.branchColor().isValid());
    else
        QCOMPARE(item.branchColor(), QColor(names[colourIndex]));
    // Topics start movable and selectable; the canvas-drag mode takes both.
    QVERIFY(item.flags() & QGraphicsItem::ItemIsMovable);
    QVERIFY(item.flags() & QGraphicsItem::ItemIsSelectable);
    item.setDragModeEnabled(true);
    QVERIFY(!(item.flags() & (QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable)));
}

void TstMindMapTopics::paintingOutsideAMapDrawsNothing()
{
    TreeGraphicsItem item(bareNode("Alone", 1), plainTheme(), 0);
    QImage image(300, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // The capture has to exist before paint is called, or the warning would not be in it.
    LogCapture log;
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        QStyleOptionGraphicsItem option;
        item.paint(&painter, &option, nullptr);
    }
    QVERIFY(log.texts(QtWarningMsg).join('\n').contains("TreeGraphicsItem::paint - no scene associated."));
    // The image was filled with white, so a single colour means that not one pixel was touched.
    QCOMPARE(WidgetGrab::distinctColors(image), 1);
}

void TstMindMapTopics::sizeWithoutAndWithTheTextDocument_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("depth");
    // The rows cover what a measurement without a document could easily get differently from one
    // with it: wrapping, an empty text that still has a line's height, a hard line break, and
    // blanks at the ends and in runs.
    QTest::newRow("central") << "The central topic" << 0;
    QTest::newRow("main, wrapped") << "A main topic whose one line is far wider than the widest content it may take" << 1;
    QTest::newRow("sub, empty") << "" << 2;
    QTest::newRow("sub, two lines") << "First line\nsecond line" << 3;
    QTest::newRow("sub, spaces") << QString("  spaced   out  ") << 4;
}

void TstMindMapTopics::sizeWithoutAndWithTheTextDocument()
{
    QFETCH(QString, text);
    QFETCH(int, depth);
    TreeGraphicsScene scene(builtInTheme("Business Blue"));
    // The item takes the scene's theme but is not added to the scene, so that nothing paints it
    // and makes its text before the first check.
    TreeGraphicsItem item(bareNode(text, depth), scene.theme(), 0);
    QVERIFY(!item.hasTextDocument());
    // Size and outline are read while there is no document, and kept to be compared once it
    // exists.
    const QRectF measured = item.boundingRect();
    const QPainterPath outline = item.shape();
    // The scene sizes nodes from their text alone. If that size and the item's own differed,
    // topics would be laid out in boxes that do not fit them.
    QCOMPARE(measured.size(), scene.nodeSizeByText(text, depth));
    // Making the document changes nothing of the topic's geometry.
    item.document();
    QVERIFY(item.hasTextDocument());
    QCOMPARE(item.boundingRect(), measured);
    QVERIFY(samePath(item.shape(), outline));
    QCOMPARE(item.toPlainText(), text);
}

void TstMindMapTopics::windowSwitchMakesNoText()
{
    TreeGraphicsScene scene(builtInTheme("Business Blue"));
    scene.setTheme(builtInTheme("Business Blue"), false);
    // A tree of 6, 4 and 3 children per level has 1 + 6 + 24 + 72 = 103 topics, many more than the
    // small window can show.
    scene.setVisibleTree(shapedTree(&scene, {6, 4, 3}));
    const QList<TreeGraphicsItem *> topics = topicItems(&scene);
    QVERIFY(topics.size() > 90);
    TreeGraphicsView view;
    view.setScene(&scene);
    view.resize(300, 200);
    view.centerOn(scene.centralItem());
    view.show();
    // The window must really have been exposed, since the topics in it make their text when they
    // are painted.
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Counts the topics that still have no document. It is called before and after the windows
    // change, and the two counts are compared.
    auto withoutText = [&topics]() {
        int count = 0;
        for (TreeGraphicsItem *topic : topics)
            count += topic->hasTextDocument() ? 0 : 1;
        return count;
    };
    // Only the painted topics made their text.
    const int unpainted = withoutText();
    // Makes sure that enough topics are left unpainted for the check at the end to mean something.
    QVERIFY(unpainted > topics.size() / 2);
    // The window is activated and left: the scene tells every topic.
    QApplication::setActiveWindow(&view);
    // Activation arrives from the window system some time after the request, so it is waited for
    // and not tested at once. The same holds when the second window takes over.
    QTRY_VERIFY(view.isActiveWindow());
    QWidget other;
    other.resize(100, 100);
    other.show();
    QApplication::setActiveWindow(&other);
    QTRY_VERIFY(!view.isActiveWindow());
    // Were the text made in answer to the activation events, this count would have fallen, for the
    // whole tree at one stroke.
    QCOMPARE(withoutText(), unpainted);
}

void TstMindMapTopics::sketchedTopicsMakeNoTextMachinery()
{
    TreeGraphicsScene scene(builtInTheme("Business Blue"));
    scene.setVisibleTree(shapedTree(&scene, {6, 4, 3}));
    TreeGraphicsView view;
    view.setScene(&scene);
    view.resize(400, 300);
    // At a tenth of its size a view of 400 by 300 takes in roughly 4000 by 3000 scene units.
    view.setTransform(QTransform::fromScale(0.1, 0.1));
    view.centerOn(scene.centralItem());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Zoomed this far out every topic is sketched: none of them makes a
    // text document, nor the text machinery that would hold one.
    const QImage far = view.viewport()->grab().toImage();
    QVERIFY(!far.isNull());
    const QList<TreeGraphicsItem *> topics = topicItems(&scene);
    // The viewport maps to a polygon in the scene, whose bounding rectangle is enough to tell
    // which topics were in view.
    const QRectF shown = view.mapToScene(view.viewport()->rect()).boundingRect();
    int painted = 0;
    for (TreeGraphicsItem *topic : topics) {
        // A topic out of view would pass without having been painted, so it is left out of the
        // check and of the count.
        if (!shown.intersects(topic->sceneBoundingRect()))
            continue;
        ++painted;
        QVERIFY(!topic->hasTextDocument());
        QVERIFY2(topic->findChildren<QObject *>().isEmpty(), qPrintable(topic->node()->text));
    }
    // Without this the loop could skip every topic and the test would still pass.
    QVERIFY(painted > 0);
    // Close up the same topic paints its text, and its colour is the theme's.
    view.setTransform(QTransform());
    view.centerOn(scene.centralItem());
    QVERIFY(!view.viewport()->grab().isNull());
    QVERIFY(scene.centralItem()->hasTextDocument());
    // The colour is checked after the text was made by painting, so a document created late must
    // still end up with the theme's text colour.
    QCOMPARE(scene.centralItem()->defaultTextColor(), scene.centralItem()->itemTheme().textColor);
}

void TstMindMapTopics::onlyPaintedTopicsMakeTheirText()
{
    TreeGraphicsScene scene(builtInTheme("Business Blue"));
    scene.setTheme(builtInTheme("Business Blue"), false);
    scene.setVisibleTree(shapedTree(&scene, {6, 4, 3}));
    const QList<TreeGraphicsItem *> topics = topicItems(&scene);
    QVERIFY(topics.size() > 90);
    // Laying out the tree has to manage without documents; they may appear only once something is
    // painted or asked for.
    for (TreeGraphicsItem *topic : topics)
        QVERIFY(!topic->hasTextDocument());
    // A small window on the central topic paints a few topics only.
    const QRectF window(scene.centralItem()->sceneBoundingRect().center() - QPointF(150, 100), QSizeF(300, 200));
    QImage lazy(300, 200, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&lazy);
        // Rendering the scene straight into an image needs no view, which leaves the window given
        // here as the one thing that decides what is painted.
        scene.render(&painter, QRectF(0, 0, 300, 200), window);
    }
    int made = 0;
    for (TreeGraphicsItem *topic : topics)
        made += topic->hasTextDocument() ? 1 : 0;
    QVERIFY(scene.centralItem()->hasTextDocument());
    QVERIFY(made < topics.size() / 2);
    // The picture is the one of topics that all made their text beforehand.
    const QRectF all = scene.sceneRect();
    // The same scene, by now with some texts made and most not, is painted in full. This picture
    // is set against one from a second scene whose documents all existed first.
    QImage whole(all.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&whole);
        scene.render(&painter, QRectF(QPointF(0, 0), all.size()), all);
    }
    TreeGraphicsScene eager(builtInTheme("Business Blue"));
    eager.setTheme(builtInTheme("Business Blue"), false);
    eager.setVisibleTree(shapedTree(&eager, {6, 4, 3}));
    // Asking for the document is what makes it, so after this loop the painting of the second
    // scene finds them ready.
    for (TreeGraphicsItem *topic : topicItems(&eager))
        topic->document();
    QImage eagerWhole(all.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&eagerWhole);
        eager.render(&painter, QRectF(QPointF(0, 0), all.size()), all);
    }
    // Both pictures were taken over the rectangle of the first scene. They can be compared pixel
    // by pixel because the second scene has the same one.
    QCOMPARE(eager.sceneRect(), all);
    QVERIFY(whole == eagerWhole);
    // A tree of the same shape with one text changed keeps the unpainted
    // topics without text, sized for their new texts.
    VisibleTreePtr changed = shapedTree(&scene, {6, 4, 3});
    // The sixth main topic's fourth child is changed, which is the path 0, 5, 3 from the root and
    // lies at depth 2. Its longer text needs another size than before, so a size kept from the old
    // text would show.
    changed->children->at(5)->children->at(3)->text = QStringLiteral("A much longer text than the topic had before");
    scene.setVisibleTree(scene.rebuildVisibleTree(changed));
    TreeGraphicsItem *edited = scene.itemOfPath({0, 5, 3});
    QVERIFY(edited);
    // The size must follow from the new text at depth 2, as the scene itself computes it.
    QCOMPARE(edited->boundingRect().size(), scene.nodeSizeByText(edited->node()->text, 2));
    QCOMPARE(edited->toPlainText(), QStringLiteral("A much longer text than the topic had before"));
}

void TstMindMapTopics::eventsReachATopicNotYetPainted()
{
    TreeGraphicsScene scene(plainTheme());
    scene.setVisibleTree(shapedTree(&scene, {2}));
    // The path 0, 1 is the second child of the root, whose text is "Topic 2".
    TreeGraphicsItem *topic = scene.itemOfPath({0, 1});
    QVERIFY(topic && !topic->hasTextDocument());
    QSignalSpy started(&scene, &TreeGraphicsScene::nodeEditingStarted);
    const QPointF at = topic->sceneBoundingRect().center();
    // A double click reaches an item as a press, a release and then the double click itself, so
    // the events are sent in that order.
    for (QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease,
                              QEvent::GraphicsSceneMouseDoubleClick}) {
        QGraphicsSceneMouseEvent event(type);
        event.setButton(Qt::LeftButton);
        // While a button is being released it no longer counts as held, hence the empty set of
        // buttons for that event.
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
        event.setScenePos(at);
        event.setPos(topic->mapFromScene(at));
        // The event goes straight to the topic and does not depend on a view or on which item lies
        // under the point.
        scene.sendEvent(topic, &event);
    }
    QVERIFY(topic->isEditing());
    // Exactly one start of editing: the press and the release before the double click must not
    // begin one of their own. The text below must be whole although the events, not a paint, were
    // the first to need it.
    QCOMPARE(started.size(), 1);
    QCOMPARE(topic->toPlainText(), QStringLiteral("Topic 2"));
}

void TstMindMapTopics::paintingSchedulesNoFurtherPaint()
{
    TreeGraphicsScene scene(plainTheme());
    scene.setVisibleTree(shapedTree(&scene, {2}));
    TreeGraphicsView view;
    view.setScene(&scene);
    view.resize(500, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A first paint and a round of events use up the changes that laying out and showing the tree
    // had left pending. The spy is set after that, so it hears of nothing but the next paint.
    view.viewport()->repaint();
    QApplication::processEvents();
    QSignalSpy changed(&scene, &QGraphicsScene::changed);
    // Painting again must not ask for yet another paint (setting the text
    // colour from paint would, on and on).
    view.viewport()->repaint();
    // The scene reports its changes through the event loop and not during the paint, so several
    // rounds are run before the count is read.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    QCOMPARE(changed.size(), 0);
    // The colour must be right even though painting does not set it again.
    QCOMPARE(scene.centralItem()->defaultTextColor(), QColor("#202020"));
}

void TstMindMapTopics::branchLineBuilders_data()
{
    QTest::addColumn<QString>("builder");
    QTest::addColumn<int>("parentDepth");
    QTest::addColumn<QVariantMap>("theme");
    QTest::addColumn<QList<double>>("points"); // x1 y1 x2 y2
    QTest::addColumn<QString>("steps");
    const QVariantMap plain;
    const QList<double> right{100, 50, 200, 90};
    const QList<double> left{100, 50, 0, 20};
    const QList<double> down{100, 50, 160, 150};
    const QList<double> up{100, 150, 40, 50};
    // With a parent below the centre a polyline turns at quarters of the way along the layout's
    // direction. From x 100 to 200 that is 125, 150 and 175, with the middle point halfway across
    // at y 70, between 50 and 90. Leftward and upward are the same with negative distances.
    QTest::newRow("rightward polyline") << "rightwardPolyline" << 1 << plain << right << "M 100 50; L 125 50; L 150 70; L 175 90; L 200 90";
    QTest::newRow("leftward polyline") << "leftwardPolyline" << 1 << plain << left << "M 100 50; L 75 50; L 50 35; L 25 20; L 0 20";
    QTest::newRow("downward polyline") << "downwardPolyline" << 1 << plain << down << "M 100 50; L 100 75; L 130 100; L 160 125; L 160 150";
    QTest::newRow("upward polyline") << "upwardPolyline" << 1 << plain << up << "M 100 150; L 100 125; L 70 100; L 40 75; L 40 50";
    // The last corner is cut by the radius of 3: the line stops at y 87, three short of 90, and
    // bends with the corner itself as control point to x 153, three beyond the middle at 150.
    QTest::newRow("rightward rounded") << "rightwardRoundedRightAngle" << 2 << plain << right << "M 100 50; L 150 50; L 150 87; Q 150 90 153 90; L 200 90";
    QTest::newRow("leftward rounded") << "leftwardRoundedRightAngle" << 2 << plain << left << "M 100 50; L 50 50; L 50 23; Q 50 20 47 20; L 0 20";
    QTest::newRow("downward rounded") << "downwardRoundedRightAngle" << 2 << plain << down << "M 100 50; L 100 100; L 157 100; Q 160 100 160 103; L 160 150";
    QTest::newRow("upward rounded") << "upwardRoundedRightAngle" << 2 << plain << up << "M 100 150; L 100 100; L 43 100; Q 40 100 40 97; L 40 50";
    // The child is 2 lower than the parent, less than the radius of 3, so there is no room for the
    // arc and a square corner is drawn.
    QTest::newRow("rounded under the radius is a right angle") << "rightwardRoundedRightAngle" << 1 << plain << QList<double>{100, 50, 200, 52} << "M 100 50; L 150 50; L 150 52; L 200 52";
    // The two curves meet halfway, at (150, 70), and their control points lie 30 from either end,
    // which is 0.3 of the distance of 100. The half curve and the straight line likewise first run
    // 0.3 of the way in a straight piece.
    QTest::newRow("rightward curve") << "rightwardCurveLine" << 1 << plain << right << "M 100 50; Q 130 50 150 70; Q 170 90 200 90";
    QTest::newRow("downward half curve") << "downwardHalfCurveLine" << 1 << plain << down << "M 100 50; L 100 80; Q 160 100 160 150";
    QTest::newRow("leftward straight") << "leftwardStraightLine" << 1 << plain << left << "M 100 50; L 70 50; L 0 20";
    QTest::newRow("upward right angle") << "upwardRightAngle" << 1 << plain << up << "M 100 150; L 100 100; L 40 100; L 40 50";
    // From the central topic the shapes differ: there is no straight piece at the start, and the
    // curve is a single one whose control point lies a quarter of the way along at the height of
    // the child, here (125, 90).
    QTest::newRow("central rightward curve") << "rightwardCurveLine" << 0 << plain << right << "M 100 50; Q 125 90 200 90";
    QTest::newRow("central downward polyline") << "downwardPolyline" << 0 << plain << down << "M 100 50; L 160 100; L 160 150";
    QTest::newRow("central leftward right angle") << "leftwardRightAngle" << 0 << plain << left << "M 100 50; L 100 20; L 0 20";
    QTest::newRow("central rounded, level child") << "rightwardRoundedRightAngle" << 0 << plain << QList<double>{100, 50, 200, 50} << "M 100 50; L 100 53; Q 100 50 103 50; L 200 50";
    // A tapered line is a closed outline from 4 wide at the parent to 2 wide at the child, so its
    // points lie 2 to either side of the start and 1 to either side of the end.
    const QVariantMap tapered{{"taperedLine", true}, {"taperStartWidth", 4}, {"centralTopic.lineWidth", 2}};
    // The outline starts at x 98, runs along the outer edge to (200, 91), crosses to (200, 89) and
    // comes back to x 102. The control points shift as well, from 125 to 123 and 127, which lets
    // the width shrink evenly along the curve.
    QTest::newRow("tapered rightward half curve below") << "rightwardHalfCurveLine" << 0 << tapered << right
        << "M 98 50; Q 123 91 200 91; L 200 89; Q 127 89 102 50; L 98 50";
    QTest::newRow("tapered leftward right angle above") << "leftwardRightAngle" << 0 << tapered << left
        << "M 98 50; L 98 21; L 0 21; L 0 19; L 102 19; L 102 50; L 98 50";
    // Here the start is spread along y, from 48 to 52, while the end is spread along x, from 159
    // to 161. With the child on the other side, as in the next row, the two ends are joined the
    // other way about, so that the edges do not cross.
    QTest::newRow("tapered downward straight, child right") << "downwardStraightLine" << 0 << tapered << down
        << "M 100 48; L 161 150; L 159 150; L 100 52; L 100 48";
    QTest::newRow("tapered upward straight, child left") << "upwardStraightLine" << 0 << tapered << up
        << "M 100 152; L 39 50; L 41 50; L 100 148; L 100 152";
    // For a child just 2 lower the full curve is replaced by four straight sides, 48 to 52 at the
    // start and 51 to 53 at the end. The half curve in the row after it keeps its curved outline.
    QTest::newRow("tapered curve nearly level is a wedge") << "rightwardCurveLine" << 0 << tapered << QList<double>{100, 50, 200, 52}
        << "M 100 48; L 200 51; L 200 53; L 100 52; L 100 48";
    QTest::newRow("tapered half curve nearly level has no wedge") << "rightwardHalfCurveLine" << 0 << tapered << QList<double>{100, 50, 200, 52}
        << "M 98 50; Q 123 53 200 53; L 200 51; Q 127 51 102 50; L 98 50";
    QTest::newRow("tapering is for the central topic only") << "rightwardPolyline" << 1 << tapered << right << "M 100 50; L 125 50; L 150 70; L 175 90; L 200 90";
}

void TstMindMapTopics::branchLineBuilders()
{
    QFETCH(QString, builder);
    QFETCH(int, parentDepth);
    QFETCH(QVariantMap, theme);
    QFETCH(QList<double>, points);
    QFETCH(QString, steps);
    const TreeCanvasTheme canvas = plainTheme(theme);
    // A central topic belongs to no branch and gets the index -1; other parents take the first
    // branch, as the child does.
    TreeGraphicsItem parent(bareNode("Parent", parentDepth), canvas, parentDepth == 0 ? -1 : 0);
    TreeGraphicsItem child(bareNode("Child", parentDepth + 1), canvas, 0);
    TreeGraphicsLine line(&parent, &child, false);
    // The rounded rows of the table are worked out for a radius of 3 and would all be wrong with
    // another.
    QCOMPARE(line.cornerRadius(), 3.0);
    // A name missing from the table would give a null member pointer, and calling through it is
    // undefined, so the name is checked first.
    QVERIFY(builders().contains(builder));
    QPainterPath path;
    (line.*builders().value(builder))(&path, points[0], points[1], points[2], points[3]);
    const QPainterPath expected = pathFromSteps(steps);
    // Both paths are written out on failure, since a bare false would not tell which step is off.
    QVERIFY2(samePath(path, expected), qPrintable(describe(path) + "\nexpected " + describe(expected)));
}

void TstMindMapTopics::linesFromTheCentralTopicFanOut_data()
{
    QTest::addColumn<double>("distance"); // in child heights
    QTest::addColumn<bool>("leftSide");
    QTest::addColumn<bool>("narrow");     // a central topic narrower than 24
    QTest::addColumn<int>("steps");       // steps of 12 from the base; -1: the centre
    // Up to two child heights the line starts at the base near the topic's edge; beyond that it
    // moves 12 towards the centre for each band one height deep. The upper edge belongs to the
    // band: 2.5 and 3.0 both give one step, and 4.5 gives three. Exactly 2.0 falls in no band and
    // starts at the centre, as does a child beyond the last band.
    QTest::newRow("near") << 1.5 << false << false << 0;
    QTest::newRow("exactly two heights") << 2.0 << false << false << -1;
    QTest::newRow("first band") << 2.5 << false << false << 1;
    QTest::newRow("first band, upper edge") << 3.0 << false << false << 1;
    QTest::newRow("third band") << 4.5 << false << false << 3;
    QTest::newRow("third band, left side") << 4.5 << true << false << 3;
    QTest::newRow("beyond every band") << 40.0 << false << false << -1;
    QTest::newRow("narrow, near") << 1.0 << false << true << 0;
    QTest::newRow("narrow, far") << 3.5 << true << true << -1;
}

void TstMindMapTopics::linesFromTheCentralTopicFanOut()
{
    QFETCH(double, distance);
    QFETCH(bool, leftSide);
    QFETCH(bool, narrow);
    QFETCH(int, steps);
    // Without padding and with a font of 4 pixels the single letter makes a central topic narrower
    // than 24, so that not even one step of 12 fits in half its width.
    const double padding = narrow ? 0 : 10;
    TreeGraphicsScene scene(plainTheme({{"selectionPadding", narrow ? 0 : 3},
                                        {"centralTopic.paddingLeft", padding},
                                        {"centralTopic.paddingRight", padding},
                                        {"centralTopic.fontPixelSize", narrow ? 4 : 14},
                                        {"centralTopic.lineStyle", "StraightLine"}}));
    scene.setLayoutType(Rightward, false);
    VisibleTreePtr root = scene.createNode(narrow ? QStringLiteral("i") : QStringLiteral("The central topic of it all"), 0);
    root->addChild(scene.createNode(QStringLiteral("Child"), 1));
    scene.setVisibleTree(root);
    TreeGraphicsItem *central = scene.centralItem();
    TreeGraphicsItem *child = scene.itemOfPath({0, 0});
    TreeGraphicsLine *line = child->lines().first();
    const VisibleTree &p = *central->node();
    const VisibleTree &c = *child->node();
    // An item's position is that of its text, so the paddings are taken off to get the top-left
    // corner of the node's box.
    const double px = central->pos().x() - scene.nodePaddingLeft(0);
    const double py = central->pos().y() - scene.nodePaddingTop(0);
    // The number of bands is the number of steps of 12 that fit in half the width: a topic 120
    // wide has 60 / 12 = 5.
    const double n = std::trunc((p.width / 2) / 12);
    QCOMPARE(n < 1, narrow);
    // The rows of the wide topic go up to the third band, so at least four are asked for to keep
    // that row clear of the last one.
    QVERIFY(narrow || n >= 4);
    const double centreY = py + p.height / 2;
    // Places the child so that its centre lies the given number of child heights below that of the
    // central topic. For a child 30 high and a distance of 2.5 that is 75 below, and its top edge
    // is at 60.
    const double childTop = centreY + distance * c.height - c.height / 2;
    const double childLeft = leftSide ? px - 300 : px + p.width + 100;
    child->setPos(childLeft + scene.nodePaddingLeft(1), childTop + scene.nodePaddingTop(1));
    // The path is rebuilt for the new position before its start is read.
    line->updatePosition();

    const double sp = scene.theme().selectionPadding;
    // The base lies on the side facing the child, inside the edge by the selection padding and the
    // text padding.
    const double base = leftSide ? px + sp + padding : px + p.width - sp - padding;
    const double centreX = px + p.width / 2;
    // Steps lead from the base inwards, so they add on the left side and subtract on the right.
    // Three steps are 36.
    const double expected = steps < 0 ? centreX : (leftSide ? base + 12 * steps : base - 12 * steps);
    const QPointF start = line->path().elementAt(0);
    QCOMPARE(start.x(), expected);
    QCOMPARE(start.y(), centreY);
}

void TstMindMapTopics::lineEndsPerLayoutAndUnderline_data()
{
    QTest::addColumn<LayoutType>("layout");
    QTest::addColumn<bool>("underlines");
    // The underlined rows are horizontal layouts, in which lines run to the bottom edge of a topic
    // instead of its middle. The standard layout is there because it puts children on both sides.
    QTest::newRow("Downward") << Downward << false;
    QTest::newRow("Upward") << Upward << false;
    QTest::newRow("Rightward, underlined") << Rightward << true;
    QTest::newRow("Standard, underlined") << Standard << true;
    QTest::newRow("Leftward") << Leftward << false;
}

void TstMindMapTopics::lineEndsPerLayoutAndUnderline()
{
    QFETCH(LayoutType, layout);
    QFETCH(bool, underlines);
    const double underline = underlines ? 1 : 0;
    TreeGraphicsScene scene(plainTheme({{"mainTopic.underlineWidth", underline}, {"subtopic.underlineWidth", underline},
                                        {"mainTopic.lineWidth", 2.5}, {"mainTopic.lineStyle", "Polyline"}}));
    scene.setLayoutType(layout, false);
    scene.setVisibleTree(shapedTree(&scene, {5, 2}));
    const double sp = scene.theme().selectionPadding;
    int checked = 0;
    // The scene hands out topics and lines together, and the cast picks out the lines.
    for (QGraphicsItem *graphicsItem : scene.items()) {
        auto *line = dynamic_cast<TreeGraphicsLine *>(graphicsItem);
        if (!line)
            continue;
        const TreeGraphicsItem *parent = line->parentItem();
        const TreeGraphicsItem *child = line->childItem();
        const VisibleTree &pn = *parent->node();
        const VisibleTree &cn = *child->node();
        // The node's box is worked back from the item's position and the paddings of its depth. It
        // still includes the selection padding, which the expected line ends take off again.
        const QRectF pb(parent->pos().x() - scene.nodePaddingLeft(pn.depth), parent->pos().y() - scene.nodePaddingTop(pn.depth), pn.width, pn.height);
        const QRectF cb(child->pos().x() - scene.nodePaddingLeft(cn.depth), child->pos().y() - scene.nodePaddingTop(cn.depth), cn.width, cn.height);
        const QPainterPath path = line->path();
        const QPointF start = path.elementAt(0);
        const QPointF end = path.elementAt(path.elementCount() - 1);
        if (layout == Downward || layout == Upward) {
            const bool upward = layout == Upward;
            QCOMPARE(start.x(), pb.center().x());
            QCOMPARE(end.x(), cb.center().x());
            // Lines leave the central topic from its middle, hidden behind its box, but leave the
            // other topics at the edge facing the children.
            if (pn.depth == 0)
                QCOMPARE(start.y(), pb.center().y());
            else
                QCOMPARE(start.y(), upward ? pb.top() + sp : pb.bottom() - sp);
            QCOMPARE(end.y(), upward ? cb.bottom() - sp : cb.top() + sp);
        } else {
            // The side is decided for each line from the boxes, since one layout can have lines
            // going both ways.
            const bool left = pb.left() > cb.left();
            QCOMPARE(end.x(), left ? cb.right() - sp : cb.left() + sp);
            // With an underline the line joins it at the foot of the topic, so that the two read
            // as one stroke.
            QCOMPARE(end.y(), underlines ? cb.bottom() - sp : cb.center().y());
            if (pn.depth > 0) {
                QCOMPARE(start.x(), left ? pb.left() + sp : pb.right() - sp);
                QCOMPARE(start.y(), underlines ? pb.bottom() - sp : pb.center().y());
                // A width of 2.5 strokes 2 wide.
                QCOMPARE(line->pen().widthF(), 2.0);
            } else {
                QCOMPARE(start.y(), pb.center().y());
            }
        }
        ++checked;
    }
    // Five children with two each give 5 lines from the centre and 10 below them. The count also
    // proves that the loop found lines to check.
    QCOMPARE(checked, 5 + 10);
}

void TstMindMapTopics::sampleTreeInEveryLayout_data()
{
    QTest::addColumn<LayoutType>("layout");
    QTest::addColumn<QString>("theme");
    for (const QString &theme : {QStringLiteral("Business Blue"), QStringLiteral("Colorful Fancy")}) {
        // Two themes in five layouts make ten rows.
        for (LayoutType layout : {Standard, Downward, Upward, Leftward, Rightward})
            QTest::addRow("%s %s", qPrintable(LayoutEngine::layoutToName(layout)), qPrintable(theme)) << layout << theme;
    }
}

void TstMindMapTopics::sampleTreeInEveryLayout()
{
    QFETCH(LayoutType, layout);
    QFETCH(QString, theme);
    const TreeCanvasTheme canvas = builtInTheme(theme);
    QVERIFY(canvas.backgroundColor.isValid());
    TreeGraphicsScene scene(canvas);
    scene.setTheme(canvas, false);
    scene.setLayoutType(layout, false);
    scene.setVisibleTree(sampleTree(&scene));
    // A topic is selected so that the picture taken contains a selection too.
    scene.selectByNewPath({0, 1});
    TreeGraphicsView view;
    view.setScene(&scene);
    view.setRenderHint(QPainter::Antialiasing);
    // Without a frame or scroll bars the viewport is as large as the view, and the size set below
    // fits the whole scene with 40 to spare each way.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QSize size = scene.sceneRect().size().toSize() + QSize(40, 40);
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QString name = QStringLiteral("%1-%2").arg(theme, LayoutEngine::layoutToName(layout)).replace(' ', '_');
    QImage image;
    const QString fault = WidgetGrab::grabAndCheck(&view, WidgetGrab::folder("mindmap-shots"), name, &image);
    // The check answers with a description of what is wrong, and an empty one stands for a good
    // picture.
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QVERIFY(WidgetGrab::distinctColors(image, 4) >= 4);

    // The background, the central topic's fill and a main topic's fill show
    // where the topics lie.
    auto pixelAt = [&](const QPointF &scenePoint) {
        // On a screen with a scale factor the picture has more pixels than the view has points: at
        // a factor of 2 the view's (10, 20) is pixel (20, 40).
        const QPoint p = view.mapFromScene(scenePoint) * image.devicePixelRatio();
        return image.pixelColor(p);
    };
    QCOMPARE(pixelAt(QPointF(1, 1)), canvas.backgroundColor);
    TreeGraphicsItem *central = scene.centralItem();
    const QRectF centralBox = central->mapRectToScene(central->boundingRect());
    // The sample is taken just inside the left edge of the box, past the selection padding and any
    // border, and at mid-height, so that it hits the fill and not the text.
    const double inset = canvas.selectionPadding + 3;
    // A theme may leave the fill out, and then there is no colour to look for.
    if (canvas.centralTopic.backgroundColor.isValid())
        QCOMPARE(pixelAt(QPointF(centralBox.left() + inset + 2, centralBox.center().y())), canvas.centralTopic.backgroundColor);
    for (int k = 0; k < 6; ++k) {
        TreeGraphicsItem *main = scene.itemOfPath({0, k});
        // A topic reaching beyond the scene's rectangle could not be scrolled fully into view.
        QVERIFY(scene.sceneRect().contains(main->mapRectToScene(main->boundingRect())));
    }
}

void TstMindMapTopics::longLinesPaintOnlyNearThePaintedArea_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("tapered");
    // Each style is built from other path elements, and a tapered line is a filled outline instead
    // of a stroke, so cutting them into pieces can go wrong in different ways.
    QTest::newRow("curve") << "CurveLine" << false;
    QTest::newRow("right angle") << "RightAngle" << false;
    QTest::newRow("straight") << "StraightLine" << false;
    QTest::newRow("rounded right angle") << "RoundedRightAngle" << false;
    QTest::newRow("tapered curve") << "CurveLine" << true;
    QTest::newRow("tapered right angle") << "RightAngle" << true;
}

namespace {

// The line painted into a picture of its bounding rectangle, at 1:1, either
// whole (no painted area given) or tile by tile, each tile painted with
// itself as the painted area and clipped to it, as a view paints the strips
// a scroll uncovers.
QImage paintedLine(TreeGraphicsLine *line, int tile)
{
    // The rectangle is widened to whole pixels, so that one unit of the line is one pixel and the
    // edges are not lost.
    const QRect bounds = line->boundingRect().toAlignedRect();
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The line keeps its own coordinates, and the shift puts the top-left corner of its bounds on
    // the image's first pixel.
    painter.translate(-bounds.topLeft());
    QStyleOptionGraphicsItem option;
    // The option is passed on with its default, empty exposed rectangle, which stands for painting
    // the line whole.
    if (tile <= 0) {
        line->paint(&painter, &option, nullptr);
        return image;
    }
    for (int y = bounds.top(); y < bounds.bottom(); y += tile) {
        for (int x = bounds.left(); x < bounds.right(); x += tile) {
            const QRect piece(x, y, tile, tile);
            // Saving and restoring keeps one tile's clip from acting on the next. Tiles at the
            // right and bottom may reach past the image, which cuts them off.
            painter.save();
            painter.setClipRect(piece);
            option.exposedRect = piece;
            line->paint(&painter, &option, nullptr);
            painter.restore();
        }
    }
    return image;
}

// The largest difference of a colour channel between two pictures.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = qMax(largest, qMax(std::abs(qRed(p) - qRed(q)),
                                         qMax(std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)))));
        }
    }
    return largest;
}

} // namespace

void TstMindMapTopics::longLinesPaintOnlyNearThePaintedArea()
{
    QFETCH(QString, style);
    QFETCH(bool, tapered);
    // A central topic with many main topics far to its right: the line to
    // the first one runs a long way up and across.
    TreeGraphicsScene scene(plainTheme({{"centralTopic.lineStyle", style},
                                        {"centralTopic.lineWidth", 3},
                                        {"centralTopic.marginParental", 150},
                                        {"taperedLine", tapered},
                                        {"taperStartWidth", 12}}));
    scene.setLayoutType(Rightward, false);
    scene.setVisibleTree(shapedTree(&scene, {40}));
    TreeGraphicsLine *line = scene.itemOfPath({0, 0})->lines().first();
    const QPainterPath path = line->path();
    const QRectF bounds = line->boundingRect();
    // The test is worth something only for a long line, so its extent is checked before anything
    // is painted.
    QVERIFY2(bounds.height() > 1000 && bounds.width() > 150, qPrintable(QStringLiteral("%1 x %2").arg(bounds.width()).arg(bounds.height())));
    QPainterPathStroker wide;
    wide.setWidth(40);
    // Widening the path to 40 gives the zone within 20 of the line, used to prove that the area
    // chosen below is well clear of it.
    const QPainterPath near = wide.createStroke(path);

    // A painted area inside the line's bounds that the line itself does not
    // come near: nothing is painted.
    const QRectF away(bounds.right() - 40, bounds.bottom() - 40, 20, 20);
    QVERIFY(!near.intersects(away) && !path.intersects(away));
    QStyleOptionGraphicsItem option;
    option.exposedRect = away;
    {
        QPicture nothing;
        // A recording that was begun and ended at once gives the size of an empty picture. The
        // recording of the line is held against it, as an empty picture need not have size zero.
        QPainter(&nothing).end();
        QPicture picture;
        QPainter painter(&picture);
        line->paint(&painter, &option, nullptr);
        // The recording is complete only when the painter has ended, so this comes before its size
        // is read.
        painter.end();
        QVERIFY2(picture.size() == nothing.size(),
                 qPrintable(QStringLiteral("painted %1 bytes").arg(picture.size() - nothing.size())));
    }

    // A small area on the line: only the line's part near it is painted,
    // not the whole line.
    const QPointF middle = path.pointAtPercent(0.5);
    const QRectF onLine(middle - QPointF(10, 10), QSizeF(20, 20));
    option.exposedRect = onLine;
    {
        QPicture picture;
        QPainter painter(&picture);
        line->paint(&painter, &option, nullptr);
        painter.end();
        QVERIFY(!picture.isNull());
        // The piece size and the margin of the width and a few pixels.
        const QRectF reach = onLine.adjusted(-80, -80, 80, 80);
        QVERIFY2(reach.contains(picture.boundingRect()),
                 qPrintable(QStringLiteral("painted %1,%2 %3x%4").arg(picture.boundingRect().x()).arg(
                     picture.boundingRect().y()).arg(picture.boundingRect().width()).arg(picture.boundingRect().height())));
    }

    // Painted tile by tile, the line looks as painted whole: tiles join
    // without a seam (a step of rounding at most), and the cut pieces differ from the whole curve by no
    // more than its antialiased edge does between two flattenings.
    const QImage whole = paintedLine(line, 0);
    // Two very different tile sizes put the cuts in different places, so a seam in one picture
    // would not be at the same spot in the other.
    const QImage tiles = paintedLine(line, 97);
    const QImage bigTiles = paintedLine(line, 400);
    QVERIFY2(largestDifference(tiles, bigTiles) <= 2, qPrintable(QString::number(largestDifference(tiles, bigTiles))));
    QVERIFY2(largestDifference(tiles, whole) <= 80, qPrintable(QString::number(largestDifference(tiles, whole))));
    // The pictures are kept only if the environment names a folder for them. Blanks in the row's
    // name become dashes in the file name, and the folder's own path is left as it is.
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty())
        QVERIFY(tiles.save(pictures + QStringLiteral("/mindmap-line-tiles-%1.png").arg(QTest::currentDataTag()).replace(' ', '-')));
}

// The test class is declared in this source file and not in a header, so the moc output has to be
// included at the end for its signals and slots to be linked.
QUILLORY_TEST_MAIN_GUI(TstMindMapTopics)

#include "tst_mindmaptopics.moc"
