/*
 * Drives the rich text editor's image resize layer and its table and link popups with simulated
 * mouse and key input. The resize tests put a picture of known size under the layer, check its
 * handles and mask, then press, move and release through the host's window so that Qt itself
 * decides which widget gets the event. The popup tests hover or click grid cells, or type and
 * close the link field, and compare labels, signals and focus with what was done. Several tests
 * also grab a picture and fail if the grab helper returns a fault text.
 */
#include "app/richtext/RichTextImageResizeLayer.h"
#include "app/richtext/RichTextLinkPopup.h"
#include "app/richtext/RichTextTablePopup.h"
#include "app/richtext/SampleTableCell.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

namespace {

// A plain host that counts the presses reaching it, to see which presses
// the resize layer lets through.
class RichPopupsPressHost : public QWidget
{
public:
    // Presses that a child widget ignores count here too, because Qt passes an ignored mouse event
    // on to the parent. A count that stays unchanged therefore shows that the layer accepted the
    // press.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

// The host owns the layer through Qt's parent link, so the raw pointer stays valid as long as the
// fixture does. Call setUp() before using the layer or the host's window handle, since the layer
// is null before that; a false result means the window was not exposed in time.
struct RichPopupsLayerFixture
{
    RichPopupsPressHost host;
    RichTextImageResizeLayer *layer = nullptr;

    // A 100 x 50 picture at (20, 30) of a shown 600 x 400 host.
    bool setUp()
    {
        host.resize(600, 400);
        layer = new RichTextImageResizeLayer(&host);
        layer->updateGeometry(QRect(20, 30, 100, 50));
        layer->show();
        host.show();
        return QTest::qWaitForWindowExposed(&host);
    }

    // Events are sent to the host's window, so positions taken from the layer need this mapping
    // first. With the layer at (16, 26), its point (54, 29) becomes (70, 55).
    QPoint inHost(const QPoint &layerPos) const { return layer->mapTo(&host, layerPos); }
};

// Maps a handle number from a data row to the matching rectangle. A number outside the eight
// handles gives a null rectangle, which cannot equal an expected 6 x 6 one.
QRect richPopupsHandle(const RichTextImageResizeLayer &layer, int handle)
{
    switch (handle) {
    case RichTextImageResizeLayer::Left: return layer.resizeHandleLeft();
    case RichTextImageResizeLayer::Right: return layer.resizeHandleRight();
    case RichTextImageResizeLayer::Top: return layer.resizeHandleTop();
    case RichTextImageResizeLayer::Bottom: return layer.resizeHandleBottom();
    case RichTextImageResizeLayer::TopLeft: return layer.resizeHandleTopLeft();
    case RichTextImageResizeLayer::TopRight: return layer.resizeHandleTopRight();
    case RichTextImageResizeLayer::BottomLeft: return layer.resizeHandleBottomLeft();
    case RichTextImageResizeLayer::BottomRight: return layer.resizeHandleBottomRight();
    default: return QRect();
    }
}

// Moves the pointer onto a point coming from the host's empty corner: the
// window hands out enter and leave events only once it knows where the
// pointer was.
void richPopupsHover(QWindow *window, const QWidget &host, const QPoint &point)
{
    // Two pixels inside the bottom right corner is still within the host, and the callers' popups
    // must leave that spot free for the following move to count as an entry.
    QTest::mouseMove(window, QPoint(host.width() - 2, host.height() - 2));
    QTest::mouseMove(window, point);
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows for a test from the slot of the same
// name ending in _data. Renaming one of such a pair without the other leaves QFETCH with no data.
class TestRichTextPopups : public QObject
{
    Q_OBJECT

private slots:
    void resizeLayerGeometry_data();
    void resizeLayerGeometry();
    void resizeLayerDrag_data();
    void resizeLayerDrag();
    void resizeLayerPressesInsideThePictureReachTheEditor();
    void resizeLayerCursorFollowsHandles();
    void tablePopupRequestsTheHoveredSize_data();
    void tablePopupRequestsTheHoveredSize();
    void tablePopupLeavingClearsTheGrid();
    void tablePopupTriangleSide();
    void linkPopupSizeAndPicture();
    void linkPopupReturnEmitsEvenEmpty();
    void linkPopupClosesWithoutEmitting_data();
    void linkPopupClosesWithoutEmitting();
};

void TestRichTextPopups::resizeLayerGeometry_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<QRect>("expected");
    // Layer 108 x 58: the handles are 6 x 6, one pixel in from the edges
    // except the two bottom corners, which sit on them.
    QTest::newRow("left") << int(RichTextImageResizeLayer::Left) << QRect(1, 26, 6, 6);
    // Right is 108 - 6 - 1 = 101, and the vertical middle is 58 / 2 - 3 = 26. Top and bottom use
    // 108 / 2 - 3 = 51 in the same way.
    QTest::newRow("right") << int(RichTextImageResizeLayer::Right) << QRect(101, 26, 6, 6);
    QTest::newRow("top") << int(RichTextImageResizeLayer::Top) << QRect(51, 1, 6, 6);
    QTest::newRow("bottom") << int(RichTextImageResizeLayer::Bottom) << QRect(51, 51, 6, 6);
    QTest::newRow("top-left") << int(RichTextImageResizeLayer::TopLeft) << QRect(1, 1, 6, 6);
    QTest::newRow("top-right") << int(RichTextImageResizeLayer::TopRight) << QRect(101, 1, 6, 6);
    // Without the one pixel inset, y is 58 - 6 = 52 here, against 51 for the plain bottom handle.
    QTest::newRow("bottom-left") << int(RichTextImageResizeLayer::BottomLeft) << QRect(0, 52, 6, 6);
    QTest::newRow("bottom-right") << int(RichTextImageResizeLayer::BottomRight) << QRect(102, 52, 6, 6);
}

void TestRichTextPopups::resizeLayerGeometry()
{
    QFETCH(int, handle);
    QFETCH(QRect, expected);
    QWidget host;
    host.resize(600, 400);
    RichTextImageResizeLayer layer(&host);
    layer.updateGeometry(QRect(20, 30, 100, 50));
    // The layer is the picture grown by 4 pixels on all four sides, so (20, 30, 100, 50) becomes
    // (16, 26, 108, 58) and the picture starts at (4, 4) within it.
    QCOMPARE(layer.geometry(), QRect(16, 26, 108, 58));
    QCOMPARE(layer.imageRect(), QRect(4, 4, 100, 50));
    QCOMPARE(richPopupsHandle(layer, handle), expected);
    // The mask holds the border bands, not the picture's middle.
    QVERIFY(layer.mask().contains(expected.center()));
    QVERIFY(!layer.mask().contains(QPoint(54, 29)));
}

void TestRichTextPopups::resizeLayerDrag_data()
{
    QTest::addColumn<int>("handle");
    QTest::addColumn<QPoint>("to"); // pointer in the host at the release
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("maxWidth");
    QTest::addColumn<QRect>("layerGeometry");
    // The reported size leaves out the two 4 pixel borders that the layer geometry includes: a
    // layer 150 wide reports a picture 142 wide.
    QTest::addColumn<QSize>("reported");

    // The layer starts at (16, 26), 108 x 58: L = 16, T = 26, R = 123, B = 83.
    QTest::newRow("right edge follows the pointer")
        << int(RichTextImageResizeLayer::Right) << QPoint(16 + 150, 50) << false << 0 << QRect(16, 26, 150, 58)
        << QSize(142, 50);
    QTest::newRow("bottom edge follows the pointer")
        << int(RichTextImageResizeLayer::Bottom) << QPoint(60, 26 + 100) << false << 0 << QRect(16, 26, 108, 100)
        << QSize(100, 92);
    // R = 123 is an inclusive edge, so with the left edge at 4 the width is 123 - 4 + 1 = 120.
    QTest::newRow("left edge, right edge stays")
        << int(RichTextImageResizeLayer::Left) << QPoint(4, 50) << false << 0 << QRect(4, 26, 120, 58)
        << QSize(112, 50);
    // The anchor is the left edge at 16. With the pointer at 6, ten pixels on its other side, the
    // layer spans 6 to 15 and the picture keeps 10 - 8 = 2 pixels.
    QTest::newRow("past the anchor flips over")
        << int(RichTextImageResizeLayer::Right) << QPoint(6, 50) << false << 0 << QRect(6, 26, 10, 58)
        << QSize(2, 50);
    // The height decides here: 100 x 108 / 58 gives a width of 186, although the pointer at x =
    // 300 would ask for 284. The ratio is that of the layer, borders included.
    QTest::newRow("bottom-right corner with shift keeps the ratio")
        << int(RichTextImageResizeLayer::BottomRight) << QPoint(300, 26 + 100) << true << 0
        << QRect(16, 26, 186, 100) << QSize(178, 92);
    // The height follows the width: 200 x 58 / 108 gives 107. The bottom stays at 83, so the top
    // moves up to 83 - 107 + 1 = -23, above the host's edge.
    QTest::newRow("right edge with shift, bottom stays")
        << int(RichTextImageResizeLayer::Right) << QPoint(16 + 200, 50) << true << 0 << QRect(16, -23, 200, 107)
        << QSize(192, 99);
    // The smallest layer is one picture pixel plus the borders, 1 + 8 = 9, even when the pointer
    // sits right on the anchor.
    QTest::newRow("dragged to nothing keeps one pixel")
        << int(RichTextImageResizeLayer::Right) << QPoint(16, 50) << false << 0 << QRect(16, 26, 9, 58)
        << QSize(1, 50);
    // The bottom stays at 83, so a height of 9 puts the top at 83 - 9 + 1 = 75.
    QTest::newRow("top edge to nothing keeps one pixel")
        << int(RichTextImageResizeLayer::Top) << QPoint(60, 84) << false << 0 << QRect(16, 75, 108, 9)
        << QSize(100, 1);
    // The maximum limits the picture and not the layer: 200 + 8 = 208. The other rows pass 0,
    // which sets no limit.
    QTest::newRow("no wider than the maximum")
        << int(RichTextImageResizeLayer::Right) << QPoint(560, 50) << false << 200 << QRect(16, 26, 208, 58)
        << QSize(200, 50);
    // When the left edge is dragged, the limit must hold that edge back and keep the right one:
    // 105 + 8 = 113 wide, so the left stops at 123 - 113 + 1 = 11.
    QTest::newRow("left edge no wider than the maximum")
        << int(RichTextImageResizeLayer::Left) << QPoint(1, 50) << false << 105 << QRect(11, 26, 113, 58)
        << QSize(105, 50);
}

void TestRichTextPopups::resizeLayerDrag()
{
    QFETCH(int, handle);
    QFETCH(QPoint, to);
    QFETCH(bool, shift);
    QFETCH(int, maxWidth);
    QFETCH(QRect, layerGeometry);
    QFETCH(QSize, reported);

    RichPopupsLayerFixture fixture;
    QVERIFY(fixture.setUp());
    fixture.layer->setMaxWidth(maxWidth);
    QSignalSpy resized(fixture.layer, &RichTextImageResizeLayer::imageResized);
    QWindow *window = fixture.host.windowHandle();
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;

    const QPoint press = fixture.inHost(richPopupsHandle(*fixture.layer, handle).center());
    QTest::mousePress(window, Qt::LeftButton, modifiers, press);
    QCOMPARE(fixture.layer->activeHandle(), handle);
    // QTest::mouseMove takes no modifiers, so mouseEvent is used to keep Shift held during the
    // moves. The halfway stop makes the drag two moves long, and the result must depend on the
    // last position alone.
    QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, modifiers, (press + to) / 2);
    QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, modifiers, to);
    // Checked before the release, because the layer has to follow the pointer while the button is
    // still down.
    QCOMPARE(fixture.layer->geometry(), layerGeometry);
    const QString fault = WidgetGrab::grabAndCheck(&fixture.host, WidgetGrab::folder(QStringLiteral("richtext")),
                                                   QStringLiteral("resize-drag-%1").arg(QTest::currentDataTag()));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QTest::mouseRelease(window, Qt::LeftButton, modifiers, to);

    // One signal for the whole drag, although the pointer moved twice. Its two arguments are width
    // and height.
    QCOMPARE(resized.count(), 1);
    QCOMPARE(QSize(resized.at(0).at(0).toInt(), resized.at(0).at(1).toInt()), reported);
    QCOMPARE(fixture.layer->activeHandle(), int(RichTextImageResizeLayer::NoHandle));
    QCOMPARE(fixture.host.presses, 0);
}

void TestRichTextPopups::resizeLayerPressesInsideThePictureReachTheEditor()
{
    RichPopupsLayerFixture fixture;
    QVERIFY(fixture.setUp());
    QSignalSpy resized(fixture.layer, &RichTextImageResizeLayer::imageResized);
    QWindow *window = fixture.host.windowHandle();

    // Inside the picture, away from the bands: the host gets it.
    const QPoint middle = fixture.inHost(QPoint(54, 29));
    // The mask cuts the middle out of the layer, so Qt finds no child at this point and hands the
    // press to the host.
    QCOMPARE(fixture.host.childAt(middle), nullptr);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(fixture.host.presses, 1);

    // On the band, between two handles: the layer gets it, and no drag starts.
    const QPoint band = fixture.inHost(QPoint(25, 2));
    // The point (25, 2) lies in the top border, right of the top-left handle (x 1 to 6) and left
    // of the top handle (x 51 to 56).
    QCOMPARE(fixture.host.childAt(band), fixture.layer);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, band);
    QCOMPARE(fixture.layer->activeHandle(), int(RichTextImageResizeLayer::NoHandle));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, band);
    // Still the one press from the middle of the picture: the band keeps its press from the host
    // even though it starts nothing.
    QCOMPARE(fixture.host.presses, 1);
    QCOMPARE(resized.count(), 0);
}

void TestRichTextPopups::resizeLayerCursorFollowsHandles()
{
    RichPopupsLayerFixture fixture;
    QVERIFY(fixture.setUp());
    QWindow *window = fixture.host.windowHandle();
    const struct
    {
        int handle;
        Qt::CursorShape shape;
    } cases[] = {{RichTextImageResizeLayer::TopLeft, Qt::SizeFDiagCursor},
                 {RichTextImageResizeLayer::BottomLeft, Qt::SizeBDiagCursor},
                 {RichTextImageResizeLayer::Left, Qt::SizeHorCursor},
                 {RichTextImageResizeLayer::Bottom, Qt::SizeVerCursor}};
    for (const auto &item : cases) {
        QTest::mouseMove(window, fixture.inHost(richPopupsHandle(*fixture.layer, item.handle).center()));
        QCOMPARE(fixture.layer->cursor().shape(), item.shape);
    }
    // The pointer comes here straight from the bottom handle, so the arrow shows that the layer
    // takes a resize cursor back when the handle is left.
    QTest::mouseMove(window, fixture.inHost(QPoint(25, 2)));
    QCOMPARE(fixture.layer->cursor().shape(), Qt::ArrowCursor);
}

void TestRichTextPopups::tablePopupRequestsTheHoveredSize_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("third row, fourth column") << 3 << 4;
    QTest::newRow("top-left cell") << 1 << 1;
    QTest::newRow("bottom-right cell") << 6 << 6;
}

void TestRichTextPopups::tablePopupRequestsTheHoveredSize()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QWidget host;
    host.resize(400, 300);
    // The popup is declared after its parent so that it is destroyed first and detaches itself. In
    // the other order the host would try to delete an object on the stack. Being made before
    // host.show(), it also appears together with the host.
    RichTextTablePopup popup(&host);
    QCOMPARE(popup.labelText(), QStringLiteral("1x1 Table"));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy requested(&popup, &RichTextTablePopup::requestInsertingTable);

    // Cells are stored row by row. Row 3, column 4 gives 2 x 6 + 3 = 15.
    const int index = (row - 1) * RichTextTablePopup::COLUMN_COUNT + (column - 1);
    SampleTableCell *cell = popup.cells().at(index);
    QWindow *window = host.windowHandle();
    const QPoint centre = cell->mapTo(&host, cell->rect().center());
    richPopupsHover(window, host, centre);
    // The hovered position counts from zero, while the label and the signal count from one.
    QCOMPARE(popup.hoveredRow(), row - 1);
    QCOMPARE(popup.hoveredColumn(), column - 1);
    QCOMPARE(popup.labelText(), QStringLiteral("%1x%2 Table").arg(row).arg(column));
    for (int k = 0; k < popup.cells().size(); ++k) {
        // The selection is the whole rectangle from the top-left cell to the hovered one. For 3 x
        // 4, cell 15 (row 2, column 3) is inside and cell 16 (column 4) is not.
        const bool inside = k / 6 < row && k % 6 < column;
        QCOMPARE(popup.isCellSelected(k), inside);
    }
    const QString fault = WidgetGrab::grabAndCheck(&popup, WidgetGrab::folder(QStringLiteral("richtext")),
                                                   QStringLiteral("table-popup-%1x%2").arg(row).arg(column));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toInt(), row);
    QCOMPARE(requested.at(0).at(1).toInt(), column);
    QVERIFY(popup.isHidden());
}

void TestRichTextPopups::tablePopupLeavingClearsTheGrid()
{
    QWidget host;
    host.resize(400, 300);
    RichTextTablePopup popup(&host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QWindow *window = host.windowHandle();
    // Cell 8 is the second row, third column, so the hover selects a 2 x 3 block that includes
    // cell 0.
    SampleTableCell *cell = popup.cells().at(8);
    richPopupsHover(window, host, cell->mapTo(&host, cell->rect().center()));
    QVERIFY(popup.isCellSelected(0));
    QTest::mouseMove(window, QPoint(390, 290));
    // An emptied grid reads 0x0, unlike the 1x1 of a popup that was never hovered.
    QCOMPARE(popup.labelText(), QStringLiteral("0x0 Table"));
    for (int k = 0; k < popup.cells().size(); ++k)
        QVERIFY(!popup.isCellSelected(k));
}

void TestRichTextPopups::tablePopupTriangleSide()
{
    QWidget host;
    RichTextTablePopup popup(&host);
    const QColor bubble = Appearance::current()->workspacePopupBackground;
    const int w = popup.width();
    // The same popup is switched from one side to the other, so a tip left over from the previous
    // side would fail the second round.
    for (bool towardsLeft : {false, true}) {
        popup.setTowardsLeft(towardsLeft);
        const QImage picture = popup.grab().toImage();
        // Two pixels under the tip, on each side.
        const QRgb left = picture.pixel(16, 3);
        const QRgb right = picture.pixel(w - 16, 3);
        QCOMPARE(left == bubble.rgba(), !towardsLeft);
        QCOMPARE(right == bubble.rgba(), towardsLeft);
    }
}

void TestRichTextPopups::linkPopupSizeAndPicture()
{
    QWidget host;
    host.resize(400, 200);
    QTextEdit edit(&host);
    RichTextLinkPopup popup(&edit, &host);
    // The pixel checks below depend on this size: x = 116 is half of 232, and y = 39 and 40 lie in
    // the bottom rows of the 43.
    QCOMPARE(popup.size(), QSize(232, 43));
    popup.showWithLink(QStringLiteral("https://example.org"));
    QCOMPARE(popup.findChild<QLineEdit *>(QStringLiteral("lineEditLink"))->text(), QStringLiteral("https://example.org"));
    const QImage picture = popup.grab().toImage();
    const QColor bubble = Appearance::current()->workspacePopupBackground;
    // The arrow: centred under the bubble, nothing beside it.
    QCOMPARE(picture.pixel(116, 39), bubble.rgba());
    QVERIFY(picture.pixel(20, 40) != bubble.rgba());
    const QString fault = WidgetGrab::grabAndCheck(&popup, WidgetGrab::folder(QStringLiteral("richtext")),
                                                   QStringLiteral("link-popup"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

void TestRichTextPopups::linkPopupReturnEmitsEvenEmpty()
{
    QWidget host;
    host.resize(400, 200);
    QTextEdit edit(&host);
    RichTextLinkPopup popup(&edit, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy entered(&popup, &RichTextLinkPopup::linkEntered);
    QLineEdit *field = popup.findChild<QLineEdit *>(QStringLiteral("lineEditLink"));
    // The space in the first text must come through unchanged, and the empty text must still send
    // a signal.
    for (const QString &text : {QStringLiteral("my page.html"), QString()}) {
        popup.showWithLink(text);
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(popup.isHidden());
        // Taking the entry out leaves the spy empty for the next round. It needs one emission per
        // Return, as takeFirst() must not be called on an empty list.
        QCOMPARE(entered.takeFirst().at(0).toString(), text);
    }
}

void TestRichTextPopups::linkPopupClosesWithoutEmitting_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("escape") << true;
    QTest::newRow("close button") << false;
}

void TestRichTextPopups::linkPopupClosesWithoutEmitting()
{
    QFETCH(bool, byEscape);
    QWidget host;
    host.resize(400, 200);
    QTextEdit edit(&host);
    edit.setGeometry(0, 60, 400, 140);
    RichTextLinkPopup popup(&edit, &host);
    host.show();
    // Focus is given only within the active window, so hasFocus() below would be false without
    // this step and the wait after it.
    QApplication::setActiveWindow(&host);
    QVERIFY(QTest::qWaitForWindowActive(&host));
    QSignalSpy entered(&popup, &RichTextLinkPopup::linkEntered);
    popup.showWithLink(QStringLiteral("x.html"));
    // Focus is set on the popup but expected in its line edit, so the popup has to pass it on.
    popup.setFocus();
    QLineEdit *field = popup.findChild<QLineEdit *>(QStringLiteral("lineEditLink"));
    QVERIFY(field->hasFocus());
    if (byEscape) {
        QTest::keyClick(field, Qt::Key_Escape);
    } else {
        SvgButton *button = popup.closeButton();
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    QVERIFY(popup.isHidden());
    QCOMPARE(entered.count(), 0);
    // Closing must return the focus to the editor that was given to the popup's constructor,
    // whichever way it was closed.
    QVERIFY(edit.hasFocus());
}

// The Q_OBJECT class is defined in a .cpp file, so the generated .moc has to be included here,
// after the class definition.
QUILLORY_TEST_MAIN_GUI(TestRichTextPopups)
#include "tst_richtextpopups.moc"
