/*
 * Exercises the small widget kit from outside, by sending events straight to a widget and then
 * reading its geometry, cursor, signals or the pixels of a grab. The helpers deliver events
 * synchronously, so results can be checked on the next line; only checks that depend on a timer, a
 * window being exposed or a parent layout reacting wait for the event loop. Each test builds its
 * own widgets and shares no state with the others. Expected numbers are literal coordinates, so
 * they depend on the margins, spacings and sizes set in the same test.
 */
#include "support/TestEnvironment.h"
#include "utils/widgets/BorderedPanel.h"
#include "utils/widgets/CustomFlowLayout.h"
#include "utils/widgets/FrameLess.h"
#include "utils/widgets/IconButton.h"
#include "utils/widgets/PopupPanel.h"
#include "utils/widgets/QtBusyIndicator.h"
#include "utils/widgets/ResizableElidedLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Lets a test turn the spinner one step at a time, so that the angles do not depend on when a
// timer fires.
class SteppedBusyIndicator : public QtBusyIndicator
{
public:
    void step() { advance(); }
};

// Grabbing renders the widget with its children even if it was never shown. The point is in image
// pixels, which equal widget coordinates at a device pixel ratio of 1.
QColor pixelOf(QWidget &widget, const QPoint &point)
{
    return widget.grab().toImage().pixelColor(point);
}

void sendEnter(QWidget &widget)
{
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&widget, &enter);
}

void sendLeave(QWidget &widget)
{
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
}

// A result of 1 means a uniform surface. Antialiased or faded drawing raises the count.
int distinctColors(const QImage &image)
{
    QSet<QRgb> colors;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colors.insert(image.pixel(x, y));
    return colors.size();
}

// Takes a global position and maps it to the widget at the moment of the call, so it stays right
// after the widget has moved. As in real events, a move names no changed button but reports the
// given one as held, and a release reports none held.
void sendMouse(QWidget &widget, QEvent::Type type, const QPoint &global,
               Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, widget.mapFromGlobal(global), global, type == QEvent::MouseMove ? Qt::NoButton : button,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The copy in the test's home directory is always attempted. The environment variable adds a
// second one in a directory of choice. Neither result is checked.
void saveGrab(QWidget &widget, const QString &name)
{
    widget.grab().save(TestEnvironment::homePath() + QLatin1Char('/') + name);
    if (!qEnvironmentVariableIsEmpty("QUILLORY_GRAB_DIR"))
        widget.grab().save(qEnvironmentVariable("QUILLORY_GRAB_DIR") + QLatin1Char('/') + name);
}

} // namespace

class TestKitWidgets : public QObject
{
    Q_OBJECT

private slots:
    void panelPaintsNothingAtFirst();
    void panelHoverOrder_data();
    void panelHoverOrder();
    void panelBorderColorShowsAtOnceWhileHovered();
    void iconButtonReportsMouse();
    void popupResizeZones_data();
    void popupResizeZones();
    void popupMovesByDrag();
    void popupDraggedThroughHeader();
    void frameLessCursorAndDrag();
    void frameLessKeepsMinimumWidth();
    void busyIndicatorAngles();
    void busyIndicatorPainting();
    void elidedLabel();
    void flowLayoutPlacesItems_data();
    void flowLayoutPlacesItems();
    void flowLayoutSpacingFromSurroundings();
    void flowLayoutItemsAndMinimumSize();
    void flowLayoutWrapsInsideWidget();
};

void TestKitWidgets::panelPaintsNothingAtFirst()
{
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::yellow);
    host.setPalette(palette);
    host.resize(40, 40);
    auto *panel = new BorderedPanel(&host);
    panel->resize(40, 40);
    QCOMPARE(pixelOf(host, QPoint(20, 20)), QColor(Qt::yellow));
    // A side with a width paints at once, in whatever colour it holds.
    panel->setLeftBorderWidth(4);
    panel->setLeftBorderColor(Qt::blue);
    panel->setBottomBorderWidth(2);
    panel->setBottomBorderColor(Qt::red);
    // The left border covers x from 0 to 3 and the bottom one y from 38 to 39. The centre stays
    // yellow because the panel lets its parent show through where it has no colour.
    QCOMPARE(pixelOf(host, QPoint(1, 20)), QColor(Qt::blue));
    QCOMPARE(pixelOf(host, QPoint(20, 39)), QColor(Qt::red));
    QCOMPARE(pixelOf(host, QPoint(20, 20)), QColor(Qt::yellow));
    QCOMPARE(panel->leftBorderWidth(), 4.0);
}

// Setting the normal colour also replaces the hovered one. Setting the hovered colour last
// therefore keeps blue on hover, while the other order leaves red in both states.
void TestKitWidgets::panelHoverOrder_data()
{
    QTest::addColumn<bool>("normalFirst");
    QTest::addColumn<QColor>("atRest");
    QTest::addColumn<QColor>("hovered");
    QTest::newRow("normal then hovered") << true << QColor(Qt::red) << QColor(Qt::blue);
    QTest::newRow("hovered then normal") << false << QColor(Qt::red) << QColor(Qt::red);
}

void TestKitWidgets::panelHoverOrder()
{
    QFETCH(bool, normalFirst);
    QFETCH(QColor, atRest);
    QFETCH(QColor, hovered);
    BorderedPanel panel;
    panel.resize(20, 20);
    if (normalFirst) {
        panel.setBackgroundColor(Qt::red);
        panel.setBackgroundColorHovered(Qt::blue);
    } else {
        panel.setBackgroundColorHovered(Qt::blue);
        panel.setBackgroundColor(Qt::red);
    }
    QCOMPARE(pixelOf(panel, QPoint(10, 10)), atRest);
    sendEnter(panel);
    QCOMPARE(pixelOf(panel, QPoint(10, 10)), hovered);
    // Leaving has to bring back the resting colour, not keep the last one painted.
    sendLeave(panel);
    QCOMPARE(pixelOf(panel, QPoint(10, 10)), atRest);
}

void TestKitWidgets::panelBorderColorShowsAtOnceWhileHovered()
{
    BorderedPanel panel;
    panel.resize(20, 20);
    panel.setTopBorderWidth(3);
    panel.setTopBorderColor(Qt::red);
    panel.setTopBorderColorHovered(Qt::green);
    sendEnter(panel);
    QCOMPARE(pixelOf(panel, QPoint(10, 1)), QColor(Qt::green));
    // The normal colour overwrites the hovered one here as well, which is why blue appears
    // although the pointer is still over the panel.
    panel.setTopBorderColor(Qt::blue);
    QCOMPARE(pixelOf(panel, QPoint(10, 1)), QColor(Qt::blue));
    QCOMPARE(panel.topBorderColorHovered(), QColor(Qt::blue));
}

void TestKitWidgets::iconButtonReportsMouse()
{
    IconButton button;
    button.setSvgFilename(QStringLiteral(":/icons/plus.svg"));
    button.setSvgColor(QColor("#2a7a2a"));
    button.setText(QStringLiteral("New project"));
    button.setTextColor(QColor("#204080"));
    button.resize(140, 20);
    QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(button.labelText()->styleSheet(), QStringLiteral("color: #204080;"));
    QSignalSpy pressed(&button, &IconButton::mousePressed);
    QSignalSpy released(&button, &IconButton::mouseReleased);
    QSignalSpy entered(&button, &IconButton::mouseEnter);
    QSignalSpy left(&button, &IconButton::mouseLeave);
    // Either mouse button is reported, so the two clicks give two presses and two releases.
    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(60, 10));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, 10)); // on the icon
    QCOMPARE(pressed.count(), 2);
    QCOMPARE(released.count(), 2);
    sendEnter(button);
    sendLeave(button);
    QCOMPARE(entered.count(), 1);
    QCOMPARE(left.count(), 1);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    saveGrab(button, QStringLiteral("iconbutton.png"));
    // The icon is drawn in its colour at the left (give or take antialiasing).
    const QImage image = button.grab().toImage();
    bool iconSeen = false;
    for (int x = 0; x < 16; ++x) {
        for (int y = 2; y < 18; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            // The icon colour has 80 more green than red or blue, so over a grey background a
            // pixel passes when the icon covers more than half of it. The text colour has more
            // blue than green and cannot be mistaken for the icon.
            iconSeen = iconSeen || (pixel.green() - pixel.red() > 40 && pixel.green() - pixel.blue() > 40);
        }
    }
    QVERIFY(iconSeen);
}

void TestKitWidgets::popupResizeZones_data()
{
    // The action is the number the panel reports after the press: 1 for moving, 2 to 9 for the
    // edges and corners. The rectangles are given by their inclusive corners, so the untouched
    // panel runs from (100, 100) to (399, 299).
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("action");
    QTest::addColumn<QPoint>("moveTo");
    QTest::addColumn<QRect>("geometry");
    // A 300 × 200 panel at (100, 100).
    QTest::newRow("left") << QPoint(102, 200) << 9 << QPoint(90, 200)
                          << QRect(QPoint(88, 100), QPoint(399, 299));
    // The edge keeps its distance from the pointer: pressed at 397, two pixels inside 399, and
    // moved to 407, it lands on 409. The 30 pixels of vertical movement are ignored for a side
    // edge.
    QTest::newRow("right") << QPoint(397, 200) << 5 << QPoint(407, 230)
                           << QRect(QPoint(100, 100), QPoint(409, 299));
    QTest::newRow("top") << QPoint(250, 101) << 3 << QPoint(240, 121)
                         << QRect(QPoint(100, 120), QPoint(399, 299));
    QTest::newRow("bottom") << QPoint(250, 298) << 7 << QPoint(250, 278)
                            << QRect(QPoint(100, 100), QPoint(399, 279));
    QTest::newRow("top-left") << QPoint(101, 101) << 2 << QPoint(111, 121)
                              << QRect(QPoint(110, 120), QPoint(399, 299));
    // A corner moves two edges at once: the right one from 399 to 419 and the top one from 100 to
    // 90, while the left and bottom stay.
    QTest::newRow("top-right") << QPoint(398, 102) << 4 << QPoint(418, 92)
                               << QRect(QPoint(100, 90), QPoint(419, 299));
    QTest::newRow("bottom-left") << QPoint(100, 299) << 8 << QPoint(95, 309)
                                 << QRect(QPoint(95, 100), QPoint(399, 309));
    QTest::newRow("bottom-right") << QPoint(399, 299) << 6 << QPoint(409, 319)
                                  << QRect(QPoint(100, 100), QPoint(409, 319));
    // Away from the edges the whole panel shifts by the pointer's movement of (20, 10) and keeps
    // its size.
    QTest::newRow("inside moves") << QPoint(250, 200) << 1 << QPoint(270, 210)
                                  << QRect(120, 110, 300, 200);
}

void TestKitWidgets::popupResizeZones()
{
    QFETCH(QPoint, press);
    QFETCH(int, action);
    QFETCH(QPoint, moveTo);
    QFETCH(QRect, geometry);
    PopupPanel panel;
    panel.setGeometry(100, 100, 300, 200);
    // The zones are six pixels deep and in global coordinates. The side strip runs from 106 to
    // 293, leaving a 6 x 6 square for the corner at each end.
    QCOMPARE(panel.resizeAreaLeft(), QRect(QPoint(100, 106), QPoint(105, 293)));
    QCOMPARE(panel.resizeAreaBottomRight(), QRect(QPoint(394, 294), QPoint(399, 299)));
    QVERIFY(!panel.beingDragged());
    sendMouse(panel, QEvent::MouseButtonPress, press);
    QCOMPARE(panel.mouseAction(), action);
    // A resize counts as being dragged too, not just a move.
    QVERIFY(panel.beingDragged());
    sendMouse(panel, QEvent::MouseMove, moveTo);
    QCOMPARE(panel.geometry(), geometry);
    sendMouse(panel, QEvent::MouseButtonRelease, moveTo);
    QVERIFY(!panel.beingDragged());
}

void TestKitWidgets::popupMovesByDrag()
{
    PopupPanel panel;
    panel.setBackgroundColor(QColor("#fafafa"));
    panel.setBorderColor(QColor("#909090"));
    panel.setGeometry(100, 100, 200, 120);
    // Hovering over a corner shows the diagonal cursor.
    sendMouse(panel, QEvent::MouseMove, QPoint(101, 101));
    // No press came before, so the cursor follows the position alone. Moving back to the middle
    // must restore the arrow.
    QCOMPARE(panel.cursor().shape(), Qt::SizeFDiagCursor);
    sendMouse(panel, QEvent::MouseMove, QPoint(200, 150));
    QCOMPARE(panel.cursor().shape(), Qt::ArrowCursor);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    saveGrab(panel, QStringLiteral("popuppanel.png"));
    const QImage image = panel.grab().toImage();
    QCOMPARE(image.pixelColor(100, 60).name(), QStringLiteral("#fafafa"));
    QCOMPARE(image.pixelColor(1, 60).alpha() < 10, true); // the edge zone is see-through
}

void TestKitWidgets::popupDraggedThroughHeader()
{
    PopupPanel panel;
    panel.setGeometry(50, 50, 200, 100);
    auto *header = new QLabel(QStringLiteral("Header"), &panel);
    header->setGeometry(10, 10, 180, 20);
    // With the panel as its event filter, the header's mouse events reach the panel first.
    header->installEventFilter(&panel);
    sendMouse(*header, QEvent::MouseButtonPress, QPoint(100, 70));
    sendMouse(*header, QEvent::MouseMove, QPoint(130, 90));
    sendMouse(*header, QEvent::MouseButtonRelease, QPoint(130, 90));
    // The pointer went by (30, 20), which takes the panel from (50, 50) to (80, 70). The header
    // sits at (10, 10) and moves along with the panel, so positions local to it would not give
    // this distance; the global ones do.
    QCOMPARE(panel.pos(), QPoint(80, 70));
}

void TestKitWidgets::frameLessCursorAndDrag()
{
    QWidget target;
    auto *frameLess = new FrameLess(&target);
    QCOMPARE(frameLess->borderWidth(), 5);
    QVERIFY(target.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(target.hasMouseTracking());
    target.setGeometry(0, 0, 200, 100);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    // Read after the window is exposed, when its final place on the screen is known.
    const QRect frame = target.frameGeometry();
    QCOMPARE(frameLess->calculateCursorPosition(frame.topLeft() + QPoint(3, 50), frame), FrameLess::Edges(FrameLess::Left));
    QCOMPARE(frameLess->calculateCursorPosition(frame.topLeft() + QPoint(50, 3), frame), FrameLess::Edges(FrameLess::Top));
    QCOMPARE(frameLess->calculateCursorPosition(frame.topLeft() + QPoint(2, 2), frame), FrameLess::Edges(FrameLess::TopLeft));
    // The band reaches outside the frame as well: four pixels left of it still counts as the left
    // edge.
    QCOMPARE(frameLess->calculateCursorPosition(frame.topLeft() + QPoint(-4, 50), frame), FrameLess::Edges(FrameLess::Left));
    QCOMPARE(frameLess->calculateCursorPosition(frame.topLeft() + QPoint(50, 50), frame), FrameLess::Edges(FrameLess::None));

    // Hover events carry no button, so these check the cursor feedback on its own, before any
    // press.
    QHoverEvent hover(QEvent::HoverMove, QPointF(3, 50), QPointF(3, 50));
    QApplication::sendEvent(&target, &hover);
    QCOMPARE(target.cursor().shape(), Qt::SizeHorCursor);
    QHoverEvent hoverTop(QEvent::HoverMove, QPointF(50, 3), QPointF(50, 3));
    QApplication::sendEvent(&target, &hoverTop);
    QCOMPARE(target.cursor().shape(), Qt::SizeVerCursor);
    QHoverEvent hoverCorner(QEvent::HoverMove, QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&target, &hoverCorner);
    QCOMPARE(target.cursor().shape(), Qt::SizeFDiagCursor);

    QSignalSpy started(frameLess, &FrameLess::dragStarted);
    QSignalSpy stopped(frameLess, &FrameLess::dragStopped);
    QSignalSpy moved(frameLess, &FrameLess::positionChanged);
    // The point (50, 50) lies clear of the border band, so this press starts a move and not a
    // resize.
    const QPoint start = target.mapToGlobal(QPoint(50, 50));
    const QPoint before = target.pos();
    sendMouse(target, QEvent::MouseButtonPress, start);
    QCOMPARE(started.count(), 1);
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 60), QPointF(start + QPoint(20, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &move);
    // The window follows the distance from the press, (20, 10), and does not jump its corner to
    // the pointer.
    QCOMPARE(target.pos(), before + QPoint(20, 10));
    QCOMPARE(moved.count(), 1);
    sendMouse(target, QEvent::MouseButtonRelease, start);
    QCOMPARE(stopped.count(), 1);
    // A release stops even without a drag.
    sendMouse(target, QEvent::MouseButtonPress, target.mapToGlobal(QPoint(1, 50)));
    sendMouse(target, QEvent::MouseButtonRelease, target.mapToGlobal(QPoint(1, 50)));
    // Pressing on an edge starts a resize, which does not emit dragStarted. The count stays at 1
    // while the release raises the other to 2.
    QCOMPARE(started.count(), 1);
    QCOMPARE(stopped.count(), 2);
}

void TestKitWidgets::frameLessKeepsMinimumWidth()
{
    QWidget target;
    new FrameLess(&target);
    target.setMinimumSize(100, 50);
    target.setGeometry(300, 300, 200, 100);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    const QRect frame = target.frameGeometry();
    // One pixel inside the left edge, so the press takes hold of that edge for resizing.
    const QPoint edge(frame.left() + 1, frame.center().y());
    sendMouse(target, QEvent::MouseButtonPress, edge);
    // The local position is worked out anew on each call because the target's origin shifts as its
    // left edge is dragged.
    auto dragTo = [&](int globalX) {
        const QPoint global(globalX, edge.y());
        QMouseEvent move(QEvent::MouseMove, target.mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
    };
    dragTo(frame.left() + 40);
    // The edge goes to the pointer itself: the one pixel between the press and the edge is not
    // kept, unlike in the popup panel. The right edge must stay put, so the width drops from 200
    // to 160.
    QCOMPARE(target.frameGeometry().left(), frame.left() + 40);
    QCOMPARE(target.frameGeometry().right(), frame.right());
    dragTo(frame.left() + 150); // would leave 50 px, below the minimum
    // A move that would go below the minimum is refused as a whole. The edge stays at +40 and is
    // not brought to +100, where the width would be exactly the minimum.
    QCOMPARE(target.frameGeometry().left(), frame.left() + 40);
    QCOMPARE(target.frameGeometry().right(), frame.right());
    sendMouse(target, QEvent::MouseButtonRelease, edge);
}

void TestKitWidgets::busyIndicatorAngles()
{
    SteppedBusyIndicator indicator;
    QCOMPARE(indicator.sizeHint(), QSize(20, 20));
    QCOMPARE(indicator.heightForWidth(33), 33);
    QCOMPARE(indicator.focusPolicy(), Qt::NoFocus);
    QList<int> angles;
    // Twelve steps of 30 degrees make a full turn, so the thirteenth reading is 0 again and not
    // 360.
    for (int i = 0; i < 13; ++i) {
        angles.append(indicator.angle());
        indicator.step();
    }
    QCOMPARE(angles, (QList<int>{0, 30, 60, 90, 120, 150, 180, 210, 240, 270, 300, 330, 0}));

    // The loop ended one step past 0, at 30, and these two steps bring the angle to 90. The 0 read
    // after starting is therefore a fresh start and not a leftover.
    indicator.step();
    indicator.step();
    // The delay is long enough that no timer step should disturb the angles checked below.
    indicator.setAnimationDelay(10000);
    QVERIFY(!indicator.isAnimated());
    indicator.startAnimation();
    QCOMPARE(indicator.angle(), 0);
    indicator.step();
    indicator.setAnimationDelay(20000); // a running spinner keeps its angle
    QVERIFY(indicator.isAnimated());
    QCOMPARE(indicator.angle(), 30);
    QCOMPARE(indicator.property("delay").toInt(), 20000);
    indicator.stopAnimation();
    QVERIFY(!indicator.isAnimated());
    // Stopping leaves the angle where it was.
    QCOMPARE(indicator.angle(), 30);

    // The real timer turns it.
    indicator.setAnimationDelay(1);
    indicator.startAnimation();
    // The timer can only fire while the event loop runs, which this macro does until the condition
    // holds or its time is up.
    QTRY_VERIFY(indicator.angle() != 0);
}

void TestKitWidgets::busyIndicatorPainting()
{
    QtBusyIndicator small;
    small.resize(20, 20);
    // Half of the size less one is the outer radius, 9.5 here, and the bars start at 38 % of it,
    // which leaves a length of 5.89. The bar width is a share of that length, and the share is
    // smaller for the larger spinner: 0.35 at 20 pixels, 0.23 at 40.
    const double smallLength = 9.5 - 0.38 * 9.5;
    QCOMPARE(small.barWidth(), smallLength * 0.35);
    QtBusyIndicator large;
    large.resize(40, 40);
    const double largeLength = 19.5 - 0.38 * 19.5;
    QCOMPARE(large.barWidth(), largeLength * 0.23);

    large.setColor(QColor("#c03030"));
    QCOMPARE(distinctColors(large.grab().toImage()), 1); // stopped: nothing but the background
    large.setDisplayedWhenStopped(true);
    // The bars fade in strength around the circle, so a drawn spinner has many shades even when it
    // stands still.
    QVERIFY(distinctColors(large.grab().toImage()) > 5);
    large.setDisplayedWhenStopped(false);
    large.startAnimation();
    // Taken straight after the start, with no event loop in between, so the spinner is still at
    // angle 0.
    const QImage spinning = large.grab().toImage();
    QVERIFY(distinctColors(spinning) > 5);
    // The first bar points up at angle 0 in the full colour.
    QCOMPARE(spinning.pixelColor(19, 3).name(), QStringLiteral("#c03030"));
    saveGrab(large, QStringLiteral("busyindicator.png"));
    large.stopAnimation();
}

void TestKitWidgets::elidedLabel()
{
    ResizableElidedLabel label;
    label.setText(QStringLiteral("A rather long document title.md"));
    label.setColor(QColor("#103070"));
    QCOMPARE(label.alignment(), Qt::Alignment(Qt::AlignCenter));
    QCOMPARE(label.elideMode(), Qt::ElideRight);
    label.resize(60, 20);
    QVERIFY(label.elidedText().endsWith(QChar(0x2026)));
    // The start of the text survives, so the cut was made at the right-hand end.
    QVERIFY(label.elidedText().startsWith(QStringLiteral("A ")));
    label.resize(400, 20);
    QCOMPARE(label.elidedText(), label.text());
    // Wider than the text: drawn whole and centred.
    const QImage image = label.grab().toImage();
    // The starting values are the wrong way round on purpose: if no pixel has the text colour, the
    // check that right exceeds left fails.
    int left = image.width(), right = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).name() == QStringLiteral("#103070")) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    QVERIFY(right > left);
    // Compares the empty space on both sides. The three pixels of slack allow for rounding and for
    // glyph edges that are blended and so do not match the exact colour.
    QVERIFY(qAbs((image.width() - 1 - right) - left) <= 3);
    saveGrab(label, QStringLiteral("elidedlabel.png"));
}

using SizeList = QList<QSize>;
using PointList = QList<QPoint>;

void TestKitWidgets::flowLayoutPlacesItems_data()
{
    QTest::addColumn<SizeList>("sizes");
    QTest::addColumn<int>("width");
    QTest::addColumn<PointList>("positions");
    QTest::addColumn<int>("height");
    const QSize button(22, 22);
    // Without items the height is just the two margins of 8, whatever the width.
    QTest::newRow("no items") << SizeList() << 100 << PointList() << 16;
    QTest::newRow("no items, other width") << SizeList() << 7 << PointList() << 16;
    // The usable right edge is 91: the fourth item would end at 114.
    QTest::newRow("fourth item wraps") << SizeList{button, button, button, button} << 100
                                       << PointList{{8, 8}, {36, 8}, {64, 8}, {8, 36}} << 66;
    // Three items end at 86: they fit up to a right edge of 86, not 85.
    QTest::newRow("third item just fits") << SizeList{button, button, button} << 95
                                          << PointList{{8, 8}, {36, 8}, {64, 8}} << 38;
    // With a width of 94 the usable right edge is 94 - 1 - 8 = 85, one short of the 86 that the
    // third item needs. The second row adds 6 of spacing and 22 of height: 38 becomes 66.
    QTest::newRow("third item just wraps") << SizeList{button, button, button} << 94
                                           << PointList{{8, 8}, {36, 8}, {8, 36}} << 66;
    // An item of no width adds no spacing either, so the third item lands at the same x of 36.
    QTest::newRow("zero width takes no room") << SizeList{button, QSize(0, 22), button} << 100
                                              << PointList{{8, 8}, {36, 8}, {36, 8}} << 38;
    // The first item of a row is placed even if it is too wide, so wrapping never leaves an empty
    // row above it.
    QTest::newRow("wide first item overflows") << SizeList{QSize(150, 22)} << 100 << PointList{{8, 8}} << 38;
    QTest::newRow("item after a wide one wraps") << SizeList{QSize(150, 22), button} << 100
                                                 << PointList{{8, 8}, {8, 36}} << 66;
    // The third item would start at 80 and end well past the edge. It wraps to y = 8 + 40 + 6 =
    // 54, below the tallest item, and the total is 54 + 5 + 8 = 67.
    QTest::newRow("row height is its tallest item") << SizeList{QSize(30, 10), QSize(30, 40), QSize(60, 5)} << 100
                                                    << PointList{{8, 8}, {44, 8}, {8, 54}} << 67;
}

void TestKitWidgets::flowLayoutPlacesItems()
{
    QFETCH(SizeList, sizes);
    QFETCH(int, width);
    QFETCH(PointList, positions);
    QFETCH(int, height);
    CustomFlowLayout layout(8, 6, 6);
    QList<QSpacerItem *> items;
    for (const QSize &size : sizes) {
        items.append(new QSpacerItem(size.width(), size.height(), QSizePolicy::Fixed, QSizePolicy::Fixed));
        layout.addItem(items.last());
    }
    QVERIFY(layout.hasHeightForWidth());
    // Asked before any geometry is set, so the check below can show that measuring leaves the
    // items' empty rectangles alone.
    QCOMPARE(layout.heightForWidth(width), height);
    // Measuring moves nothing.
    for (QSpacerItem *item : items)
        QCOMPARE(item->geometry(), QRect());
    // Uses the height just measured, as a parent layout would.
    layout.setGeometry(QRect(0, 0, width, height));
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(items.at(i)->geometry(), QRect(positions.at(i), sizes.at(i)));
    // An offset rectangle moves every item by the offset.
    layout.setGeometry(QRect(5, 3, width, height));
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(items.at(i)->geometry().topLeft(), positions.at(i) + QPoint(5, 3));
}

void TestKitWidgets::flowLayoutSpacingFromSurroundings()
{
    CustomFlowLayout loose(0);
    // With neither a parent nor a spacing of its own, the layout answers -1, meaning that it knows
    // none.
    QCOMPARE(loose.horizontalSpacing(), -1);
    QCOMPARE(loose.smartSpacing(QStyle::PM_LayoutVerticalSpacing), -1);

    QWidget widget;
    auto *onWidget = new CustomFlowLayout(&widget, 0);
    // Placed directly on a widget, it takes the spacing from that widget's style.
    QCOMPARE(onWidget->horizontalSpacing(),
             widget.style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &widget));
    QCOMPARE(onWidget->verticalSpacing(),
             widget.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, &widget));

    QWidget host;
    auto *outer = new QVBoxLayout(&host);
    outer->setSpacing(11);
    auto *nested = new CustomFlowLayout(0);
    outer->addLayout(nested);
    // Inside another layout, that layout's single spacing serves for both directions.
    QCOMPARE(nested->horizontalSpacing(), 11);
    QCOMPARE(nested->verticalSpacing(), 11);
    // A spacing of its own wins over the surroundings.
    auto *own = new CustomFlowLayout(0, 3, 4);
    outer->addLayout(own);
    QCOMPARE(own->horizontalSpacing(), 3);
    QCOMPARE(own->verticalSpacing(), 4);

    // Items placed by a layout that takes no spacing from anywhere use the
    // style's spacing between two push buttons.
    auto *item1 = new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *item2 = new QSpacerItem(20, 20, QSizePolicy::Fixed, QSizePolicy::Fixed);
    loose.addItem(item1);
    loose.addItem(item2);
    loose.setGeometry(QRect(0, 0, 400, 100));
    const int styleSpacing =
        QApplication::style()->layoutSpacing(QSizePolicy::PushButton, QSizePolicy::PushButton, Qt::Horizontal);
    // With no margin, the second item starts after the first one's 20 pixels and the style's
    // spacing. The layout must still have no parent here, or its spacing would come from there.
    QCOMPARE(item2->geometry().left(), 20 + styleSpacing);
}

void TestKitWidgets::flowLayoutItemsAndMinimumSize()
{
    QWidget host;
    auto *layout = new CustomFlowLayout(&host, 4, 2, 2);
    // An empty QSize is -1 x -1, and the margins of 4 on both sides are added to it, giving 7 x 7.
    QCOMPARE(layout->minimumSize(), QSize(-1 + 8, -1 + 8));
    auto *small = new QPushButton(QStringLiteral("a"));
    small->setMinimumSize(30, 50);
    auto *wide = new QPushButton(QStringLiteral("b"));
    wide->setMinimumSize(80, 10);
    layout->addWidget(small);
    layout->addWidget(wide);
    // The largest width and the largest height are taken separately: 80 from one button and 50
    // from the other. Widths are not summed, since items can wrap to one per row.
    QCOMPARE(layout->minimumSize(), QSize(80 + 8, 50 + 8));
    QCOMPARE(layout->sizeHint(), layout->minimumSize());

    QWidget loose;
    layout->insertWidget(1, &loose);
    QCOMPARE(layout->count(), 3);
    QCOMPARE(layout->itemAt(1)->widget(), &loose);
    // Inserting does not give the widget a parent, so it still belongs to this function.
    QCOMPARE(loose.parentWidget(), nullptr);
    QCOMPARE(layout->itemAt(-1), nullptr);
    QCOMPARE(layout->itemAt(3), nullptr);
    QCOMPARE(layout->takeAt(3), nullptr);
    // takeAt hands the item over to the caller, who deletes it. Deleting the item does not delete
    // the widget, which lives on the stack here.
    QLayoutItem *taken = layout->takeAt(1);
    QCOMPARE(taken->widget(), &loose);
    delete taken;
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(1)->widget(), wide);
}

void TestKitWidgets::flowLayoutWrapsInsideWidget()
{
    // A parent layout gives the flow layout the height its width needs.
    QWidget window;
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *container = new QWidget;
    // The layout may grow both ways; a container that must not grow gets its
    // height from the width alone.
    container->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *flow = new CustomFlowLayout(container, 8, 6, 6);
    QList<QWidget *> buttons;
    for (int i = 0; i < 6; ++i) {
        auto *button = new QWidget;
        button->setFixedSize(22, 22);
        flow->addWidget(button);
        buttons.append(button);
    }
    outer->addWidget(container);
    // The stretch takes up the spare height, so the container is not asked to fill the window.
    outer->addStretch();
    window.resize(400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // At a width of 400 six buttons fit in one row: 8 + 22 + 8.
    QCOMPARE(container->height(), 38);
    QCOMPARE(buttons.last()->pos(), QPoint(8 + 5 * 28, 8));
    window.resize(100, 200);
    // The parent layout reacts to the resize in the event loop, so the new height is waited for.
    // At a width of 100 three buttons fit per row, which makes two rows.
    QTRY_COMPARE(container->height(), 8 + 22 + 6 + 22 + 8);
    QCOMPARE(buttons.at(3)->pos(), QPoint(8, 36));
    QCOMPARE(buttons.last()->pos(), QPoint(64, 36));
}

QUILLORY_TEST_MAIN_GUI(TestKitWidgets)
#include "tst_kitwidgets.moc"
