/*
 * Drives the mind-map panel, its toolbar and its mini-map through simulated clicks, emitted
 * signals and direct calls, then compares geometry, zoom, signals and pixels with expected values.
 * The table tests of the toolbar and of the picture size work on bare objects. The others build a
 * ShownMindMapPanel, which writes a document to a temporary project, shows the panel and announces
 * the headings over SignalBus, so the map arrives the way an edit's does. Toolbar, view and
 * mini-map act on one another by signals, so a test pokes one of them and reads the result off
 * another. Where a result needs the event loop the QTRY macros wait for it; plain comparisons
 * demand it at once.
 */
#include "OutlineTestSupport.h"
#include "app/mindmap/MindMapView.h"
#include "app/mindmap/panel/MindMapProgressLayer.h"
#include "app/mindmap/panel/MindMapThumbnailPanel.h"
#include "app/mindmap/panel/MindMapThumbnailPicture.h"
#include "app/mindmap/panel/MindMapViewPanel.h"
#include "app/mindmap/themes/MindMapLayoutSelectionPanel.h"
#include "app/mindmap/themes/MindMapThemeSelectionPanel.h"
#include "app/mindmap/themes/MindMapThemeThumbnailsScrollArea.h"
#include "app/mindmap/toolbar/MindMapToolbar.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/Project.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "tidytree/scene/TreeGraphicsItem.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "utils/widgets/SvgWidget.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLayout>
#include <QPainter>
#include <QRubberBand>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QWindow>
#include <QtTest>

namespace {

// A document of many headings: at a high zoom the map is larger than the view.
QString mindMapPanelFixture()
{
    // The loops give 6 chapters with 3 sections each, 24 headings on two levels. The edit test
    // relies on the 6: it appends one more chapter and expects 7 children at the centre.
    QString text;
    for (int i = 1; i <= 6; ++i) {
        text += QStringLiteral("# Chapter %1\n").arg(i);
        for (int j = 1; j <= 3; ++j)
            text += QStringLiteral("## Section %1.%2\n").arg(i).arg(j);
    }
    return text;
}

// The panel in a holder widget (its progress layer's parent), shown, with the
// map of a project's document.
struct ShownMindMapPanel
{
    // The order matters: the file is on disk before the project is opened, the panel exists before
    // the window is shown, and the headings are announced last, when the panel is there to receive
    // them.
    explicit ShownMindMapPanel(const QString &text = mindMapPanelFixture())
    {
        folder = TestEnvironment::makeTempDir(QStringLiteral("mindmappanel")) + QStringLiteral("/Plans");
        QDir().mkpath(folder);
        file = folder + QStringLiteral("/notes.md");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(text.toUtf8());
        out.close();
        projects.openProject(Project(folder));
        holder.resize(900, 600);
        panel = new MindMapViewPanel(&projects, nullptr, &holder);
        panel->setGeometry(0, 0, 900, 600);
        // Both delays are zero because the tests read topic counts and mini-map pictures straight
        // after a signal, without waiting.
        panel->setThumbnailRefreshDelay(0);
        panel->view()->setRequestDelay(0);
        holder.show();
        // A window that never gets exposed is only warned about here, since a constructor cannot
        // fail the test; the geometry and pixel checks of the test would then show it.
        if (!QTest::qWaitForWindowExposed(&holder))
            qWarning("the panel did not show");
        // The signal carries the file path and the parsed headings. Tests that edit the document
        // emit it again with the same path and a longer text, so `file` has to stay as it was set
        // here.
        emit SignalBus::get()->outlineHeadingsBuilt(file, OutlineHeading::fromMarkdown(text), false);
    }
    MindMapView *view() const { return panel->view(); }
    MindMapToolbar *toolbar() const { return panel->toolbar(); }

    // Members are destroyed in reverse order, so `holder` goes first and takes its child panel
    // with it while `projects`, to which the panel was given a pointer, is still alive. Moving
    // `projects` below `holder` would break that.
    ProjectsTreeModel projects;
    QString folder;
    QString file;
    QWidget holder;
    // Owned by `holder` as its parent; the tests must not delete it.
    MindMapViewPanel *panel = nullptr;
};

void clickWidget(QWidget *widget)
{
    // Press and release both land on the centre and are delivered before the call returns, so the
    // effects can be checked on the next line. The share test depends on the centre being the
    // release point.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

// A document of 480 headings: a map far taller than the mini-map, whose
// topics shrink there to well under a pixel.
QString bigMindMapFixture()
{
    // 30 chapters of 15 sections each make 30 + 450 = 480 headings. The tests wait for the 30
    // chapters as children of the central topic, so the outer count has to match theirs.
    QString text;
    for (int i = 1; i <= 30; ++i) {
        text += QStringLiteral("# Chapter %1 of the long story\n").arg(i);
        for (int j = 1; j <= 15; ++j)
            text += QStringLiteral("## Section %1.%2 with a few words\n").arg(i).arg(j);
    }
    return text;
}

// The mean difference of two pictures of one size, over all pixels and
// colour channels, from 0 (the same) to 255.
double meanDifference(const QImage &a, const QImage &b)
{
    // Both pictures are brought to one 32-bit format so that the channels are read alike whatever
    // the source was. The loops run over the size of the first picture, so the caller must pass
    // two of equal size, and not empty ones, as the sum is divided by the pixel count.
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    // Dividing by 3 as well as by the pixel count spreads the difference over the channels: two
    // pictures that differ by 30 in red everywhere and nowhere else give 30 / 3 = 10.
    return sum / (3.0 * first.width() * first.height());
}

// The whole scene drawn at the mini-map's picture size on the theme's
// background: what the mini-map shows of the map as it is now.
QImage miniMapPictureOfTheMap(MindMapView *view)
{
    tidytree::TreeGraphicsScene *scene = view->treeScene();
    // The size comes from the same static function that the picture size tests check, so this
    // picture and the mini-map's can be compared pixel by pixel.
    const QSize size = MindMapThumbnailPanel::pixmapSizeOfScene(scene->sceneRect().size());
    QPixmap picture(size);
    // The background has to be filled in first: a new pixmap has undefined contents, and the scene
    // may leave areas of it unpainted.
    picture.fill(view->theme().backgroundColor);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    scene->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), scene->sceneRect());
    // Ended explicitly so that no painter is active on the pixmap when it is read.
    painter.end();
    return picture.toImage();
}

// Counts the paint events of a widget.
class PaintWatch : public QObject
{
public:
    // The filter sees the widget's events before the widget does. The watch must be created after
    // any painting that should not count, as the scroll test does.
    explicit PaintWatch(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // This counts events, not painted areas: one paint event whose region has two separate
        // rectangles still adds 1.
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the widget still paints as usual.
        return false;
    }
};

// What a window shows: the pixels it painted last, as they are (a grab of
// the widget would paint it anew).
QImage shownPixels(QWidget *window)
{
    // The widget must be a top-level window that has been shown, because windowHandle() is null
    // before the native window exists. The fixed format lets two grabs be compared with QCOMPARE.
    return window->windowHandle()->screen()->grabWindow(window->winId()).toImage().convertToFormat(
        QImage::Format_RGB32);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data is not
// a test itself: it fills the table for the slot of the same name, which then runs once per row.
// Widgets are built anew inside each run, so rows do not inherit zoom, docking or open popups from
// one another.
class TestMindMapPanel : public QObject
{
    Q_OBJECT

private slots:
    void sliderPercentTable_data();
    void sliderPercentTable();
    void percentToSliderPosition_data();
    void percentToSliderPosition();
    void toolbarButtons_data();
    void toolbarButtons();
    void toolbarPositionReports_data();
    void toolbarPositionReports();
    void zoomBoundsAndButtons();
    void wheelZoomPercentMovesTheSlider();
    void droppingTheToolbarNearTheRightEdgeDocksIt();
    void floatingToolbarLetsTheViewCoverThePanel();
    void selectionAndDraggingAreAnEitherOrPair();
    void shareClosesTheThemePopup();
    void themePopupIsBuiltOnFirstUse();
    void layoutPopupSetsTheLayout();
    void addButtonsFollowTheSelection();
    void goToDocumentLeavesTheMap();
    void progressLayerCoversThePanel();
    void miniMapPictureSize_data();
    void miniMapPictureSize();
    void miniMapFrameDragScrollsTheView();
    void miniMapOfVeryTallOrWideMaps_data();
    void miniMapOfVeryTallOrWideMaps();
    void miniMapDrawsItsPictureOnlyForAChangedMap_data();
    void miniMapDrawsItsPictureOnlyForAChangedMap();
    void miniMapOfABigMapIsSketchedAndFollowsEdits();
    void scrollingUnderTheMiniMapPaintsItsPartsApart_data();
    void scrollingUnderTheMiniMapPaintsItsPartsApart();
    void dockedSideSurvivesResizes_data();
    void dockedSideSurvivesResizes();
    void screenshots();
};

void TestMindMapPanel::sliderPercentTable_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("percent");
    // Index is slider position. Up to position 7 the percents are eighths cut to whole numbers, (v
    // + 1) * 12.5: position 0 gives 12.5, so 12, and position 6 gives 87.5, so 87. From 7 on they
    // rise by 50: position 14 gives 100 + 7 * 50 = 450.
    const int percents[] = {12, 25, 37, 50, 62, 75, 87, 100, 150, 200, 250, 300, 350, 400, 450};
    for (int v = 0; v <= 14; ++v)
        QTest::addRow("slider %d", v) << v << percents[v];
}

void TestMindMapPanel::sliderPercentTable()
{
    QFETCH(int, value);
    QFETCH(int, percent);
    MindMapToolbar toolbar;
    // Every new toolbar starts at position 7, which is 100 %. The check guards the special case
    // below.
    QCOMPARE(toolbar.sliderZoom()->value(), 7);
    QSignalSpy zoom(&toolbar, &MindMapToolbar::sliderZoomChanged);
    toolbar.sliderZoom()->setValue(value);
    QCOMPARE(toolbar.zoomPercentFromSlider(), percent);
    // Setting the slider to the position it already has changes nothing, so the row for 7 has no
    // signal to look at. For the other rows one change must give one signal, carrying the percent
    // and not the position.
    if (value != 7) {
        QCOMPARE(zoom.count(), 1);
        QCOMPARE(zoom.first().first().toInt(), percent);
    }
}

// The expected position is the highest one whose percent is not above the given value: 149 stays
// at 7 (100 %) and 150 reaches 8. Values outside the table end at its ends, 10 at position 0 and
// 1000 at 14.
void TestMindMapPanel::percentToSliderPosition_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("position");
    QTest::newRow("100") << 100 << 7;
    QTest::newRow("12") << 12 << 0;
    QTest::newRow("10") << 10 << 0;
    QTest::newRow("101") << 101 << 7;
    QTest::newRow("149") << 149 << 7;
    QTest::newRow("150") << 150 << 8;
    QTest::newRow("450") << 450 << 14;
    QTest::newRow("1000 clamped") << 1000 << 14;
}

void TestMindMapPanel::percentToSliderPosition()
{
    QFETCH(int, percent);
    QFETCH(int, position);
    MindMapToolbar toolbar;
    QSignalSpy zoom(&toolbar, &MindMapToolbar::sliderZoomChanged);
    // Moving the slider this way emits sliderZoomChanged as a user's move would. That is how a
    // percent between two positions ends up snapped to one, as the wheel test shows on the whole
    // panel.
    toolbar.setZoomPercent(percent);
    QCOMPARE(toolbar.sliderZoom()->value(), position);
    // A position the slider already has emits nothing.
    QCOMPARE(zoom.count(), position == 7 ? 0 : 1);
}

void TestMindMapPanel::toolbarButtons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");

    // Shortcuts are spelled differently on each platform, so the expected tooltip is put together
    // at run time with the same native format.
    const auto native = [](const QKeySequence &keys) { return keys.toString(QKeySequence::NativeText); };
    // The rows use plain literals: Qt Test stores a char literal as a QString, which matches the
    // declared column type. Row numbers count every item of the layout, spacers and slider
    // included.
    QTest::newRow("theme") << "btnTheme" << 0 << ":/icons/palette.svg" << "Mind Map Theme" << true << false << true;
    QTest::newRow("layout") << "btnLayout" << 1 << ":/icons/mindmap_layout.svg" << "Mind Map Layout" << true << false
                            << true;
    // The two add buttons are expected to be disabled because a bare toolbar has no map and so no
    // selected topic.
    QTest::newRow("add sibling") << "btnAddSiblingTopic" << 2 << ":/icons/mindmap_add_sibling.svg"
                                 << "Add Sibling Topic (RETURN " + native(QKeySequence(Qt::Key_Return)) + ")" << false
                                 << false << false;
    QTest::newRow("add child") << "btnAddChildTopic" << 3 << ":/icons/mindmap_add_child.svg"
                               << "Add Child Topic (TAB " + native(QKeySequence(Qt::Key_Tab)) + ")" << false << false
                               << false;
    QTest::newRow("go to document") << "btnGoToDocument" << 4 << ":/icons/mindmap_go_to_doc.svg"
                                    << "Go to Document (" + native(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return))
                                           + ")"
                                    << false << false << true;
    QTest::newRow("share") << "btnShare" << 5 << ":/icons/toolbar_export.svg" << "Share Mind Map" << false << false
                           << true;
    // Row 6 is the stretching spacer, row 8 the zoom slider, row 11 a fixed spacer.
    QTest::newRow("zoom in") << "btnZoomIn" << 7 << ":/icons/zoom_in.svg" << "Zoom In" << false << false << true;
    QTest::newRow("zoom out") << "btnZoomOut" << 9 << ":/icons/zoom_out.svg" << "Zoom Out" << false << false << true;
    QTest::newRow("zoom reset") << "btnZoomReset" << 10 << ":/icons/zoom_reset.svg" << "Reset Zoom" << false << false
                                << true;
    // The selection tool is the one button checked from the start; it forms an either-or pair with
    // the dragging button below.
    QTest::newRow("selection") << "btnSelection" << 12 << ":/icons/mouse_pointer.svg" << "Selection Tool" << true
                               << true << true;
    QTest::newRow("dragging") << "btnDragging" << 13 << ":/icons/canvas_dragging.svg"
                              << "Drag the Canvas Around (SPACE)" << true << false << true;
    QTest::newRow("mini-map") << "btnThumbnail" << 14 << ":/icons/preview.svg" << "Mind Map Thumbnail" << true
                              << false << true;
}

void TestMindMapPanel::toolbarButtons()
{
    QFETCH(QString, name);
    QFETCH(int, row);
    QFETCH(QString, icon);
    QFETCH(QString, toolTip);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);

    MindMapToolbar toolbar;
    // Found by object name, so renaming a button in the toolbar breaks its row here.
    auto *button = toolbar.findChild<SvgButton *>(name);
    QVERIFY(button);
    // The buttons lie in the layout of an inner widget named "toolbar", not in a layout of the
    // MindMapToolbar itself.
    auto *layout = toolbar.findChild<QWidget *>(QStringLiteral("toolbar"))->layout();
    QCOMPARE(layout->indexOf(button), row);
    QCOMPARE(layout->indexOf(toolbar.sliderZoom()), 8);
    QCOMPARE(layout->itemAt(row)->alignment(), Qt::AlignHCenter);
    QCOMPARE(button->size(), QSize(22, 22));
    QCOMPARE(button->iconSize(), QSize(22, 22));
    QCOMPARE(button->svgFilename(), icon);
    QCOMPARE(button->toolTip(), toolTip);
    QCOMPARE(button->checkable(), checkable);
    QCOMPARE(button->checked(), checked);
    const Appearance *appearance = Appearance::current();
    // A checked button shows its checked colour; only disabled ones are greyed.
    QCOMPARE(button->currentIconColor() == appearance->foregroundDisabled, !enabled);
    // Checked buttons are left out because their colour is neither of these two.
    if (!checked)
        QCOMPARE(button->currentIconColor(), enabled ? appearance->foreground : appearance->foregroundDisabled);
    QVERIFY(toolbar.sliderZoom()->toolTip().isEmpty());
}

void TestMindMapPanel::toolbarPositionReports_data()
{
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("floating");
    QTest::addColumn<bool>("docking");
    QTest::addColumn<int>("floatingChanges");
    QTest::addColumn<int>("dockingChanges");
    // The parent is 600 wide; the toolbar's width comes from its size hint.
    QTest::newRow("corner clears floating") << QPoint(200, 0) << QPoint(0, 0) << false << false << 1 << 0;
    QTest::newRow("beyond the corner clears") << QPoint(200, 0) << QPoint(-3, -8) << false << false << 1 << 0;
    // At (0, 40) the toolbar is off the corner, so it floats, and still at the left edge, so it
    // docks. Starting from (0, 0), where both flags are clear, each flag changes once.
    QTest::newRow("left edge floats and docks") << QPoint(0, 0) << QPoint(0, 40) << true << true << 1 << 1;
    QTest::newRow("middle floats only") << QPoint(0, 0) << QPoint(200, 0) << true << false << 1 << 0;
    // At x = 590 the toolbar reaches past the parent's right edge at 600. It was floating at (200,
    // 0) already, so the docking signal alone is due.
    QTest::newRow("right edge docks") << QPoint(200, 0) << QPoint(590, 30) << true << true << 0 << 1;
    QTest::newRow("still floating: no change signal") << QPoint(200, 0) << QPoint(300, 10) << true << false << 0 << 0;
}

void TestMindMapPanel::toolbarPositionReports()
{
    QFETCH(QPoint, start);
    QFETCH(QPoint, pos);
    QFETCH(bool, floating);
    QFETCH(bool, docking);
    QFETCH(int, floatingChanges);
    QFETCH(int, dockingChanges);
    QWidget parent;
    parent.resize(600, 500);
    // The parent owns the toolbar and deletes it at the end of the function.
    auto *toolbar = new MindMapToolbar(&parent);
    // The start position is reported before the spies exist, so the signals it causes are not
    // counted.
    toolbar->onPositionChanged(start);
    QSignalSpy floatingSpy(toolbar, &MindMapToolbar::floatingChanged);
    QSignalSpy dockingSpy(toolbar, &MindMapToolbar::dockingChanged);
    QSignalSpy positionSpy(toolbar, &MindMapToolbar::positionChanged);
    toolbar->onPositionChanged(pos);
    QCOMPARE(toolbar->floating(), floating);
    QCOMPARE(toolbar->docking(), docking);
    QCOMPARE(floatingSpy.count(), floatingChanges);
    QCOMPARE(dockingSpy.count(), dockingChanges);
    // The position itself is reported each time, even when neither flag changes.
    QCOMPARE(positionSpy.count(), 1);
    QCOMPARE(positionSpy.first().first().toPoint(), pos);
}

// The scale of the view is held between 0.125 and 4.5. The slider's own range is a little wider at
// the low end, so both limits are tried from the slider, from the buttons and from scaleBy().
void TestMindMapPanel::zoomBoundsAndButtons()
{
    ShownMindMapPanel shown;
    MindMapView *view = shown.view();
    MindMapToolbar *toolbar = shown.toolbar();
    // QCOMPARE allows for rounding between doubles, so the scales here and below may be compared
    // with plain decimals.
    QCOMPARE(view->currScale(), 1.0);

    // The button moves the slider by one position, and the view follows the slider: 7 to 8 is 100
    // % to 150 %.
    clickWidget(toolbar->btnZoomIn());
    QCOMPARE(toolbar->sliderZoom()->value(), 8);
    QCOMPARE(view->currScale(), 1.5);
    toolbar->sliderZoom()->setValue(14);
    QCOMPARE(view->currScale(), 4.5);
    // The slider is at its last position, so the click has nowhere to go and must not wrap or
    // overshoot.
    clickWidget(toolbar->btnZoomIn());
    QCOMPARE(toolbar->sliderZoom()->value(), 14);
    // The upper bound holds: a further step does nothing.
    view->scaleBy(1.1);
    QCOMPARE(view->currScale(), 4.5);

    clickWidget(toolbar->btnZoomReset());
    QCOMPARE(toolbar->sliderZoom()->value(), 7);
    QCOMPARE(view->currScale(), 1.0);
    // 12 % lies below the lower bound: the scale stops at it.
    toolbar->sliderZoom()->setValue(0);
    // Position 0 stands for 12 %, which would be 0.12; the view stops at 0.125. Slider and view
    // therefore differ slightly at this end.
    QCOMPARE(view->currScale(), 0.125);
    clickWidget(toolbar->btnZoomOut());
    QCOMPARE(toolbar->sliderZoom()->value(), 0);
    // Halving would give 0.0625, well below the bound, so the scale stays where it is.
    view->scaleBy(0.5);
    QCOMPARE(view->currScale(), 0.125);

    // From 4.4, a step of 1.1 ends at exactly the bound.
    view->setZoom(440);
    view->scaleBy(1.1);
    // 4.4 * 1.1 is 4.84, past the bound. The step is cut to end at 4.5, not refused, which would
    // have left 4.4.
    QCOMPARE(view->currScale(), 4.5);
}

void TestMindMapPanel::wheelZoomPercentMovesTheSlider()
{
    ShownMindMapPanel shown;
    // After a wheel animation the view reports its percent; the slider
    // follows and the zoom settles on the slider position's percent.
    emit shown.view()->canvasZoomPercentChanged(260);
    // 260 lies between position 10 (250 %) and 11 (300 %), so the slider takes 10. Its change then
    // sets the view to 2.5, not 2.6.
    QCOMPARE(shown.toolbar()->sliderZoom()->value(), 10);
    QCOMPARE(shown.view()->currScale(), 2.5);
    emit shown.view()->canvasZoomPercentChanged(99);
    // 99 is just below 100 and still falls to position 6, which is 87 %: the value is rounded
    // down, not to the nearest position.
    QCOMPARE(shown.toolbar()->sliderZoom()->value(), 6);
    QCOMPARE(shown.view()->currScale(), 0.87);
}

void TestMindMapPanel::droppingTheToolbarNearTheRightEdgeDocksIt()
{
    ShownMindMapPanel shown;
    MindMapViewPanel *panel = shown.panel;
    MindMapToolbar *toolbar = shown.toolbar();
    // Taken from the widget and not written as a number, because it follows from the size hint.
    const int toolbarWidth = toolbar->width();
    // At start the toolbar is docked on the left.
    QCOMPARE(toolbar->geometry(), QRect(0, 0, toolbarWidth, 600));
    // Docked, the toolbar and the view share the panel's width without overlapping.
    QCOMPARE(shown.view()->geometry(), QRect(toolbarWidth, 0, 900 - toolbarWidth, 600));

    // A drag is played by hand in its four steps: started, moved, position reported, stopped. The
    // report updates floating and docking, and the stop acts on them, so the order cannot be
    // changed.
    emit toolbar->dragStarted();
    // The toolbar's right edge ends 5 px short of the panel's, at 895, close enough to count as
    // docking.
    const QPoint dropAt(900 - toolbarWidth - 5, 50);
    toolbar->move(dropAt);
    toolbar->onPositionChanged(dropAt);
    QVERIFY(toolbar->floating());
    QVERIFY(toolbar->docking());
    QVERIFY(panel->dockRubberBand());
    QVERIFY(panel->dockRubberBand()->isVisible());
    // While the toolbar is near the edge, a 40 px strip over the panel's full height shows where
    // it would dock.
    QCOMPARE(panel->dockRubberBand()->geometry(), QRect(900 - 40, 0, 40, 600));
    emit toolbar->dragStopped();

    QVERIFY(!panel->dockRubberBand()->isVisible());
    // The drop ends the floating: the toolbar is stretched along the right edge and the view moves
    // to x = 0.
    QVERIFY(!toolbar->floating());
    QCOMPARE(toolbar->geometry(), QRect(900 - toolbarWidth, 0, toolbarWidth, 600));
    QCOMPARE(shown.view()->geometry(), QRect(0, 0, 900 - toolbarWidth, 600));

    // The mini-map sits left of the toolbar, further left by the vertical
    // scroll bar when that shows.
    shown.view()->setZoom(450);
    QTRY_VERIFY(shown.view()->verticalScrollBar()->isVisible());
    clickWidget(toolbar->btnThumbnail());
    MindMapThumbnailPanel *miniMap = panel->thumbnailPanel();
    QVERIFY(miniMap->isVisible());
    // Counted from the right: toolbar, scroll bar, a 10 px margin, then the mini-map's own width.
    QCOMPARE(miniMap->x(),
             900 - toolbarWidth - miniMap->width() - 10 - shown.view()->verticalScrollBar()->width());
    QCOMPARE(miniMap->y(), 600 - miniMap->height() - 10);

    // A popup opens left of a right-docked toolbar, its arrow on its right.
    clickWidget(toolbar->btnLayout());
    MindMapLayoutSelectionPanel *layoutPopup = panel->layoutSelectionPanel();
    QVERIFY(layoutPopup->isVisible());
    QVERIFY(!layoutPopup->arrowLeft());
    // The button sits in nested widgets, so its corner is mapped to the panel, which is the
    // popup's coordinate system.
    const QPoint button = toolbar->btnLayout()->mapTo(panel, QPoint(0, 0));
    // The popup's right edge ends 6 px before the button and its top lies 6 px above the button's.
    QCOMPARE(layoutPopup->pos(), QPoint(button.x() - layoutPopup->width() - 6, button.y() - 6));
    // With the variable unset no picture is written, and the checks of the test are the same
    // either way.
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty())
        QVERIFY(shown.holder.grab().save(pictures + QStringLiteral("/mindmap-panel-docked-right.png")));
}

void TestMindMapPanel::floatingToolbarLetsTheViewCoverThePanel()
{
    ShownMindMapPanel shown;
    MindMapToolbar *toolbar = shown.toolbar();
    emit toolbar->dragStarted();
    // x = 300 is far from both sides of the 900 px panel, so the drop leaves the toolbar floating
    // where it is.
    toolbar->move(300, 100);
    toolbar->onPositionChanged(QPoint(300, 100));
    emit toolbar->dragStopped();
    QVERIFY(toolbar->floating());
    QVERIFY(!toolbar->docking());
    // A floating toolbar takes no space from the view; it lies over it.
    QCOMPARE(shown.view()->geometry(), QRect(0, 0, 900, 600));
    QCOMPARE(toolbar->pos(), QPoint(300, 100));

    // The theme popup opened beside it stays 20 px above the panel's bottom.
    clickWidget(toolbar->btnTheme());
    MindMapThemeSelectionPanel *popup = shown.panel->themeSelectionPanel();
    // The popup does not exist before its first use, so the pointer is tested before it is
    // followed.
    QVERIFY(popup && popup->isVisible());
    const QPoint button = toolbar->btnTheme()->mapTo(shown.panel, QPoint(0, 0));
    QCOMPARE(popup->y(), button.y() - 6);
    // QRect::bottom() is the last row inside the rectangle, one less than y + height, hence the +
    // 1. The popup ends at 580.
    QCOMPARE(popup->geometry().bottom() + 1, 600 - 20);
}

void TestMindMapPanel::selectionAndDraggingAreAnEitherOrPair()
{
    ShownMindMapPanel shown;
    MindMapToolbar *toolbar = shown.toolbar();
    QVERIFY(toolbar->btnSelection()->checked());
    QVERIFY(!toolbar->btnDragging()->checked());

    // The spy is on the partner of the button that is clicked. The partner loses its check without
    // emitting checkedChanged, so one click does not count as two changes.
    QSignalSpy selectionChanges(toolbar->btnSelection(), &SvgWidget::checkedChanged);
    clickWidget(toolbar->btnDragging());
    QVERIFY(toolbar->btnDragging()->checked());
    QVERIFY(!toolbar->btnSelection()->checked());
    QCOMPARE(selectionChanges.count(), 0);
    // The mode has to reach both the view, which then scrolls by hand, and the scene, which keeps
    // a flag of its own.
    QCOMPARE(shown.view()->dragMode(), QGraphicsView::ScrollHandDrag);
    QVERIFY(shown.view()->treeScene()->dragModeEnabled());

    QSignalSpy draggingChanges(toolbar->btnDragging(), &SvgWidget::checkedChanged);
    clickWidget(toolbar->btnSelection());
    QVERIFY(toolbar->btnSelection()->checked());
    QVERIFY(!toolbar->btnDragging()->checked());
    QCOMPARE(draggingChanges.count(), 0);
    QCOMPARE(shown.view()->dragMode(), QGraphicsView::NoDrag);

    // The scene's space-bar drag mode shows on the buttons.
    emit shown.view()->treeScene()->draggingModeEnabling();
    // The scene's signals stand in for the key press and release; the buttons must follow without
    // any click.
    QVERIFY(toolbar->btnDragging()->checked());
    QVERIFY(!toolbar->btnSelection()->checked());
    emit shown.view()->treeScene()->draggingModeDisabling();
    QVERIFY(!toolbar->btnDragging()->checked());
    QVERIFY(toolbar->btnSelection()->checked());
}

void TestMindMapPanel::shareClosesTheThemePopup()
{
    ShownMindMapPanel shown;
    MindMapToolbar *toolbar = shown.toolbar();
    clickWidget(toolbar->btnTheme());
    QVERIFY(shown.panel->themeSelectionPanel()->isVisible());
    QVERIFY(toolbar->btnTheme()->checked());

    // Must exist before the click: it records the menu call in place of a real menu, which would
    // wait for a user and hold up the test.
    ScriptedModalCalls modal;
    clickWidget(toolbar->btnShare());
    // The share button closes an open popup as well as opening its menu, and the theme button
    // loses its check along with the popup.
    QVERIFY(!shown.panel->themeSelectionPanel()->isVisible());
    QVERIFY(!toolbar->btnTheme()->checked());
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("menu"));
    // The menu opens at the release point on the share button.
    QCOMPARE(modal.menuPositions.first(), toolbar->btnShare()->mapToGlobal(toolbar->btnShare()->rect().center()));
}

void TestMindMapPanel::themePopupIsBuiltOnFirstUse()
{
    ShownMindMapPanel shown;
    // Null until the theme button is first clicked, so callers of themeSelectionPanel() have to
    // allow for that.
    QVERIFY(!shown.panel->themeSelectionPanel());
    // Showing a document's map builds no theme list at all.
    QVERIFY(shown.holder.findChildren<MindMapThemeThumbnailsScrollArea *>().isEmpty());
    MindMapToolbar *toolbar = shown.toolbar();
    clickWidget(toolbar->btnTheme());
    MindMapThemeSelectionPanel *popup = shown.panel->themeSelectionPanel();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QVERIFY(popup->arrowLeft());
    // The list opens with the theme of the current map already selected.
    QCOMPARE(popup->thumbnailList()->selectedThemeName(), shown.view()->themeName());
    // Beside the theme button, 6 px right of it.
    const QPoint button = toolbar->btnTheme()->mapTo(shown.panel, QPoint(0, 0));
    QCOMPARE(popup->pos(), QPoint(button.x() + toolbar->btnTheme()->width() + 6, button.y() - 6));

    // Opening again renders nothing new: the built-in pictures are cached and
    // no user theme changed.
    clickWidget(toolbar->btnTheme());
    QVERIFY(!popup->isVisible());
    // The counter is static and covers every list in the process, so what matters is that it does
    // not grow between closing and reopening, not its value.
    const int rendered = MindMapThemeThumbnailsScrollArea::renderedPixmapCount();
    clickWidget(toolbar->btnTheme());
    QVERIFY(popup->isVisible());
    QCOMPARE(MindMapThemeThumbnailsScrollArea::renderedPixmapCount(), rendered);

    // Picking a theme applies it and closes the popup; the layout popup
    // closes the theme popup too.
    emit SignalBus::get()->mindMapThemeThumbnailSelected(QStringLiteral("Navigator"));
    // The choice travels over SignalBus and not through the popup, so emitting the signal is
    // enough to apply a theme. The mini-map tests change the theme the same way.
    QCOMPARE(shown.view()->themeName(), QStringLiteral("Navigator"));
    QVERIFY(!popup->isVisible());
    QVERIFY(!toolbar->btnTheme()->checked());
}

void TestMindMapPanel::layoutPopupSetsTheLayout()
{
    ShownMindMapPanel shown;
    MindMapToolbar *toolbar = shown.toolbar();
    clickWidget(toolbar->btnLayout());
    MindMapLayoutSelectionPanel *popup = shown.panel->layoutSelectionPanel();
    QVERIFY(popup->isVisible());
    QList<int> clicked;
    connect(popup, &MindMapLayoutSelectionPanel::layoutClicked, this,
            [&clicked](tidytree::LayoutType type) { clicked << int(type); });
    // The fourth picture is Downward (1), not the fourth value.
    QTest::mousePress(popup->layoutPictures().at(3), Qt::LeftButton);
    // The press alone picks the layout, with no release needed. Comparing the whole list also
    // proves that layoutClicked came exactly once.
    QCOMPARE(clicked, QList<int>({int(tidytree::Downward)}));
    QCOMPARE(shown.view()->layoutType(), tidytree::Downward);
    QVERIFY(!popup->isVisible());
    QVERIFY(!toolbar->btnLayout()->checked());
}

void TestMindMapPanel::addButtonsFollowTheSelection()
{
    ShownMindMapPanel shown;
    MindMapToolbar *toolbar = shown.toolbar();
    tidytree::TreeGraphicsScene *scene = shown.view()->treeScene();
    QVERIFY(scene->selectByNewPath({0, 1}));
    // Selecting in code does not by itself bring the toolbar up to date; the signal that a mouse
    // press on the scene causes does. The same holds for clearing the selection below.
    emit shown.view()->canvasSceneMousePressed();
    QCOMPARE(toolbar->btnAddChildTopic()->currentIconColor(), Appearance::current()->foreground);
    scene->clearSelection();
    emit shown.view()->canvasSceneMousePressed();
    QCOMPARE(toolbar->btnAddChildTopic()->currentIconColor(), Appearance::current()->foregroundDisabled);

    // Without a selected topic the add buttons request nothing.
    OutlineTest::RequestRecorder requests;
    // The buttons still receive clicks while they look disabled, so it is the handling of the
    // click that has to find no topic and stop.
    clickWidget(toolbar->btnAddSiblingTopic());
    clickWidget(toolbar->btnAddChildTopic());
    QVERIFY(requests.requests.isEmpty());
}

void TestMindMapPanel::goToDocumentLeavesTheMap()
{
    ShownMindMapPanel shown;
    QSignalSpy toggled(SignalBus::get(), &SignalBus::mindMapViewToggled);
    // Leaving the map is just a request on the bus: the signal carries false, and the panel itself
    // is not checked to close.
    clickWidget(shown.toolbar()->btnGoToDocument());
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.first().first().toBool(), false);
}

void TestMindMapPanel::progressLayerCoversThePanel()
{
    ShownMindMapPanel shown;
    MindMapProgressLayer *layer = shown.panel->progressLayer();
    // The layer is a child of the holder and so a sibling of the panel. That is why its geometry
    // can be compared with the panel's directly: both are in the holder's coordinates.
    QCOMPARE(layer->parentWidget(), &shown.holder);
    QVERIFY(!layer->isVisible());
    emit shown.view()->showProgressLayer();
    QVERIFY(layer->isVisible());
    QCOMPARE(layer->geometry(), shown.panel->geometry());
    QCOMPARE(MindMapProgressLayer::message(), QStringLiteral("Updating mind map..."));
    QFont font = layer->font();
    // The expected box is measured with a 16 px font, so the layer must use that size for its
    // message too; a different size there makes the width check fail.
    font.setPixelSize(16);
    const int textWidth = QFontMetrics(font).horizontalAdvance(MindMapProgressLayer::message());
    const QRect box = layer->messageBoxRect(900);
    QCOMPARE(box.width(), textWidth + 60);
    QCOMPARE(box.top(), 20);
    // One pixel of play for whole-number rounding: a box 301 px wide starts at 299 and ends at
    // 599, and its centre comes out as 449.
    QVERIFY(qAbs(box.center().x() - 450) <= 1);
    emit shown.view()->hideProgressLayer();
    QVERIFY(!layer->isVisible());
}

void TestMindMapPanel::miniMapPictureSize_data()
{
    QTest::addColumn<QSizeF>("scene");
    QTest::addColumn<QSize>("picture");
    // The scene is scaled by the smallest of 320 / width, 180 / height and 1. Here 0.32 beats 0.45
    // and gives 320 x 128. The small scene below is not enlarged, and its fractions are cut off.
    QTest::newRow("wide") << QSizeF(1000, 400) << QSize(320, 128);
    QTest::newRow("tall") << QSizeF(300, 900) << QSize(60, 180);
    QTest::newRow("small") << QSizeF(200.7, 100.2) << QSize(200, 100);
    // Both limits apply: 320 / 2000 is 0.16 but 180 / 1600 is 0.1125, so the height decides and
    // the width becomes 225.
    QTest::newRow("wide and tall") << QSizeF(2000, 1600) << QSize(225, 180);
    // Far taller than wide, or far wider than tall: a picture still.
    QTest::newRow("very tall") << QSizeF(100, 20000) << QSize(20, 180);
    // The scale 320 / 40000 leaves 0.8 px of height, which is raised to the minimum side of 20.
    // The tiny scene below is raised on both sides.
    QTest::newRow("very wide") << QSizeF(40000, 100) << QSize(320, 20);
    QTest::newRow("tiny") << QSizeF(3, 2) << QSize(20, 20);
    // A side of zero is not raised to the minimum, so a scene without area yields a size with no
    // pixels in it.
    QTest::newRow("no area") << QSizeF(0, 500) << QSize(0, 180);
}

void TestMindMapPanel::miniMapPictureSize()
{
    QFETCH(QSizeF, scene);
    QFETCH(QSize, picture);
    QCOMPARE(MindMapThumbnailPanel::pixmapSizeOfScene(scene), picture);
}

void TestMindMapPanel::miniMapFrameDragScrollsTheView()
{
    ShownMindMapPanel shown;
    MindMapView *view = shown.view();
    // At 450 % the map is wider than the view, so the frame is narrower than the picture and has
    // room to move.
    shown.toolbar()->sliderZoom()->setValue(14);
    MindMapThumbnailPanel *miniMap = shown.panel->thumbnailPanel();
    clickWidget(shown.toolbar()->btnThumbnail());
    QVERIFY(miniMap->isVisible());
    miniMap->refreshThumbnail();
    const QRect frame = miniMap->visibleRect();
    QVERIFY(frame.isValid());
    QVERIFY(frame.width() < miniMap->pixmap().width());

    QSignalSpy moved(miniMap, &MindMapThumbnailPanel::visibleRectMoved);
    // A press inside the frame neither moves it nor emits.
    const QPoint grab = frame.center();
    QTest::mousePress(miniMap, Qt::LeftButton, Qt::NoModifier, grab);
    // A press inside starts a drag from that point. The frame must not jump to centre itself on
    // the mouse.
    QCOMPARE(moved.count(), 0);
    QCOMPARE(miniMap->visibleRect(), frame);
    // Dragging moves the frame with the mouse, clamped to the picture, and
    // scrolls the view; refreshes meanwhile change nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(grab + QPoint(400, 400)), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    // The target is 400 px away in both directions, beyond any picture of at most 320 x 180, so
    // the frame has to be stopped at the picture's edge.
    QApplication::sendEvent(miniMap, &move);
    QCOMPARE(moved.count(), 1);
    const QRect moved1 = miniMap->visibleRect();
    // The picture is centred in the panel, so these are the margins around it. They may end in .5,
    // which is why the whole-number frame positions are cut with int().
    const double left = (miniMap->width() - miniMap->pixmap().width()) * 0.5;
    const double top = (miniMap->height() - miniMap->pixmap().height()) * 0.5;
    QCOMPARE(moved1.x(), int(left + miniMap->pixmap().width() - frame.width()));
    // The signal carries the share of the free way covered, 0 to 1. With a margin of 10, a picture
    // of 320 and a frame of 80, the frame stops at 250 and the value is (250 - 10) / (320 - 80) =
    // 1.
    QCOMPARE(moved.first().at(0).toDouble(), (moved1.x() - left) / (miniMap->pixmap().width() - moved1.width()));
    QCOMPARE(view->horizontalScrollBar()->value(),
             int(view->horizontalScrollBar()->maximum() * moved.first().at(0).toDouble()));
    // Not compared with the maximum itself: a margin ending in .5 loses half a pixel in int() and
    // leaves the share slightly under 1.
    QVERIFY(view->horizontalScrollBar()->value() > view->horizontalScrollBar()->maximum() * 0.9);
    // The scrolling that the drag caused reports back to the mini-map. If that moved the frame
    // again, it would slip away from under the mouse.
    QCOMPARE(miniMap->visibleRect(), moved1);
    QTest::mouseRelease(miniMap, Qt::LeftButton, Qt::NoModifier, grab + QPoint(400, 400));

    // A press outside the frame centres it there at once.
    moved.clear();
    QTest::mousePress(miniMap, Qt::LeftButton, Qt::NoModifier, QPoint(int(left) + 2, int(top) + 2));
    QCOMPARE(moved.count(), 1);
    // Centred on a point 2 px inside the corner, the frame would stick out of the picture, so it
    // is held at the left edge, which means scroll position 0.
    QCOMPARE(miniMap->visibleRect().x(), int(left));
    QCOMPARE(view->horizontalScrollBar()->value(), 0);
    QTest::mouseRelease(miniMap, Qt::LeftButton);
}

void TestMindMapPanel::miniMapOfVeryTallOrWideMaps_data()
{
    QTest::addColumn<QSizeF>("scene");
    QTest::addColumn<bool>("tall");
    // Scaled down, the narrow side comes to 0.9 px, so the picture takes the minimum side and no
    // longer has the proportions of the scene.
    QTest::newRow("200 times taller than wide") << QSizeF(60, 12000) << true;
    QTest::newRow("400 times wider than tall") << QSizeF(24000, 60) << false;
    // A map of thousands of headings one below the other, narrower than the
    // view: the part the view shows is under a pixel high on the picture.
    QTest::newRow("300 times taller than wide") << QSizeF(600, 180000) << true;
    // The view is at most 900 wide, and 900 * 320 / 600000 is about 0.5 px. The frame must still
    // come out as a valid rectangle.
    QTest::newRow("300 times wider than tall") << QSizeF(600000, 2000) << false;
}

void TestMindMapPanel::miniMapOfVeryTallOrWideMaps()
{
    QFETCH(QSizeF, scene);
    QFETCH(bool, tall);
    ShownMindMapPanel shown;
    MindMapView *view = shown.view();
    // Setting the scene's rectangle gives the extreme proportions without building thousands of
    // topics.
    view->treeScene()->setSceneRect(QRectF(QPointF(0, 0), scene));
    clickWidget(shown.toolbar()->btnThumbnail());
    MindMapThumbnailPanel *miniMap = shown.panel->thumbnailPanel();
    QVERIFY(miniMap->isVisible());
    miniMap->refreshThumbnail();
    // A picture at least 20 px on each side, and a frame on it that shows.
    const QPixmap picture = miniMap->pixmap();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.width() >= MindMapThumbnailPanel::MIN_PIXMAP_SIDE);
    QVERIFY(picture.height() >= MindMapThumbnailPanel::MIN_PIXMAP_SIDE);
    const QRect frame = miniMap->visibleRect();
    QVERIFY2(frame.isValid(), qPrintable(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height())));
    const QRect pictureRect(QPoint(int((miniMap->width() - picture.width()) * 0.5),
                                   int((miniMap->height() - picture.height()) * 0.5)),
                            picture.size());
    // One pixel of play on every side, since frame and picture corner are each rounded to whole
    // pixels.
    QVERIFY(pictureRect.adjusted(-1, -1, 1, 1).contains(frame));
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty())
        QVERIFY(shown.holder.grab().save(pictures + QStringLiteral("/mindmap-minimap-%1.png").arg(tall ? "tall" : "wide")));

    // Pressing the far end of the picture scrolls the view there.
    QScrollBar *bar = tall ? view->verticalScrollBar() : view->horizontalScrollBar();
    // Without a scroll range the checks below would pass with the view not moving at all.
    QVERIFY(bar->maximum() > 0);
    QSignalSpy moved(miniMap, &MindMapThumbnailPanel::visibleRectMoved);
    // right() and bottom() are the last pixels inside the rectangle, so the press still hits the
    // picture.
    const QPoint end = tall ? QPoint(pictureRect.center().x(), pictureRect.bottom())
                            : QPoint(pictureRect.right(), pictureRect.center().y());
    QTest::mousePress(miniMap, Qt::LeftButton, Qt::NoModifier, end);
    QCOMPARE(moved.count(), 1);
    // The first argument is the horizontal share and the second the vertical one. At the far end
    // it has to be exactly 1, so that the last part of a very long map can be reached.
    QCOMPARE(moved.first().at(tall ? 1 : 0).toDouble(), 1.0);
    QCOMPARE(bar->value(), bar->maximum());
    // Released before the next press, so that the press in the middle is a new one and not part of
    // a drag.
    QTest::mouseRelease(miniMap, Qt::LeftButton, Qt::NoModifier, end);
    // And its middle, to the middle.
    QTest::mousePress(miniMap, Qt::LeftButton, Qt::NoModifier, pictureRect.center());
    QCOMPARE(moved.count(), 2);
    QVERIFY(qAbs(moved.last().at(tall ? 1 : 0).toDouble() - 0.5) < 0.05);
    // The same 5 % tolerance as for the share, now in scroll bar units: a twentieth of the range.
    QVERIFY(qAbs(bar->value() - bar->maximum() / 2) < bar->maximum() / 20);
    QTest::mouseRelease(miniMap, Qt::LeftButton, Qt::NoModifier, pictureRect.center());
}

void TestMindMapPanel::miniMapDrawsItsPictureOnlyForAChangedMap_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("shownDuringChange");
    // Three kinds of change, each with the mini-map shown and hidden, make six rows. The strings
    // are compared again in the test, where whatever is neither edit nor theme is taken as layout.
    for (const char *change : {"edit", "theme", "layout"}) {
        QTest::addRow("%s while shown", change) << QString::fromLatin1(change) << true;
        QTest::addRow("%s while hidden", change) << QString::fromLatin1(change) << false;
    }
}

void TestMindMapPanel::miniMapDrawsItsPictureOnlyForAChangedMap()
{
    QFETCH(QString, change);
    QFETCH(bool, shownDuringChange);
    ShownMindMapPanel shown;
    MindMapView *view = shown.view();
    MindMapToolbar *toolbar = shown.toolbar();
    MindMapThumbnailPanel *miniMap = shown.panel->thumbnailPanel();
    QScrollBar *bar = view->verticalScrollBar();

    // Hidden, the mini-map draws nothing: not for the map, not for zooming
    // or scrolling.
    toolbar->sliderZoom()->setValue(14);
    // The scroll range follows the zoom through the event loop, so it has to be waited for before
    // half of it means anything.
    QTRY_VERIFY(bar->maximum() > 0);
    bar->setValue(bar->maximum() / 2);
    QVERIFY(miniMap->pixmap().isNull());

    // Shown, it draws the map once; scrolling and zooming move its frame
    // over the same picture.
    clickWidget(toolbar->btnThumbnail());
    QVERIFY(miniMap->isVisible());
    // A map of this size is drawn in full, so the two pictures must agree in every pixel. The big
    // map's sketch further below is compared by mean difference instead.
    QCOMPARE(miniMap->pixmap().toImage(), miniMapPictureOfTheMap(view));
    // The cache key changes when a pixmap is replaced or painted on. An equal key proves that
    // nothing was redrawn, which equal pixels would not.
    const qint64 drawn = miniMap->pixmap().cacheKey();
    const QRect frame = miniMap->visibleRect();
    bar->setValue(0);
    QVERIFY(miniMap->visibleRect().y() < frame.y());
    QCOMPARE(miniMap->visibleRect().size(), frame.size());
    // From 450 % down to 350 % the view shows more of the map, so the frame grows by about 4.5 /
    // 3.5, or 1.3 times.
    toolbar->sliderZoom()->setValue(12);
    QTRY_VERIFY(miniMap->visibleRect().width() > frame.width());
    QCOMPARE(miniMap->pixmap().cacheKey(), drawn);

    // The map changes: the picture follows, drawn at once when shown, else
    // when shown again.
    if (!shownDuringChange)
        clickWidget(toolbar->btnThumbnail());
    QCOMPARE(miniMap->isVisible(), shownDuringChange);
    if (change == QLatin1String("edit")) {
        const QString text = mindMapPanelFixture() + QStringLiteral("# Epilogue\n## Thanks\n");
        emit SignalBus::get()->outlineHeadingsBuilt(shown.file, OutlineHeading::fromMarkdown(text), false);
        // Six chapters and the epilogue. The count is read right after the signal, so the map must
        // be rebuilt before emit returns.
        QCOMPARE(view->treeScene()->centralItem()->node()->childrenCount, 7);
    } else if (change == QLatin1String("theme")) {
        emit SignalBus::get()->mindMapThemeThumbnailSelected(QStringLiteral("Navigator"));
        QCOMPARE(view->themeName(), QStringLiteral("Navigator"));
    } else {
        clickWidget(toolbar->btnLayout());
        QTest::mousePress(shown.panel->layoutSelectionPanel()->layoutPictures().at(3), Qt::LeftButton);
        QCOMPARE(view->layoutType(), tidytree::Downward);
    }
    if (!shownDuringChange) {
        // While hidden, the old picture stays untouched although the map is now different; the
        // drawing is left until the next click shows the mini-map.
        QCOMPARE(miniMap->pixmap().cacheKey(), drawn);
        clickWidget(toolbar->btnThumbnail());
        QVERIFY(miniMap->isVisible());
    }
    // Checked without waiting in both cases: the new picture must be there as soon as the change
    // or the showing is done.
    QVERIFY(miniMap->pixmap().cacheKey() != drawn);
    QCOMPARE(miniMap->pixmap().toImage(), miniMapPictureOfTheMap(view));
}

void TestMindMapPanel::miniMapOfABigMapIsSketchedAndFollowsEdits()
{
    const QString text = bigMindMapFixture();
    ShownMindMapPanel shown(text);
    MindMapView *view = shown.view();
    tidytree::TreeGraphicsScene *scene = view->treeScene();
    // centralItem() is tested first because it may still be null while the map is being built.
    QTRY_VERIFY(scene->centralItem() && scene->centralItem()->node()->childrenCount == 30);
    const QSizeF sceneSize = scene->sceneRect().size();
    const QSize size = MindMapThumbnailPanel::pixmapSizeOfScene(sceneSize);
    // A precondition of the test: at this scale the map must count as one that is sketched.
    // Otherwise the checks below would look at an ordinary full drawing.
    QVERIFY(MindMapThumbnailPicture::sketchedAt(scene, MindMapThumbnailPicture::scaleOf(sceneSize, size)));

    clickWidget(shown.toolbar()->btnThumbnail());
    MindMapThumbnailPanel *miniMap = shown.panel->thumbnailPanel();
    QVERIFY(miniMap->isVisible());
    QCOMPARE(miniMap->pixmap().size(), size);
    // Showing the map's picture laid out no text of the topics out of view.
    const QRectF inView = view->mapToScene(view->viewport()->rect()).boundingRect();
    int outOfView = 0;
    int withText = 0;
    // The scene holds items other than topics too; the cast drops those. Topics in the view are
    // skipped because the view itself has painted their text.
    for (QGraphicsItem *item : scene->items()) {
        auto *topic = dynamic_cast<tidytree::TreeGraphicsItem *>(item);
        if (!topic || topic->sceneBoundingRect().intersects(inView))
            continue;
        ++outOfView;
        if (topic->hasTextDocument())
            ++withText;
    }
    // Guards the next check: with few topics out of view, finding none with text would prove
    // little. The count is taken before miniMapPictureOfTheMap() paints the whole scene, so it
    // reflects the mini-map's drawing.
    QVERIFY(outOfView > 300);
    QCOMPARE(withText, 0);

    // It looks as the whole scene drawn at that size does: far closer to it
    // than an empty picture is.
    const QImage sketch = miniMap->pixmap().toImage();
    const QImage full = miniMapPictureOfTheMap(view);
    // The empty picture gives the scale for judging the sketch: how far off a mini-map would be
    // that shows just the background.
    QImage empty(size, QImage::Format_RGB32);
    empty.fill(view->theme().backgroundColor);
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        QVERIFY(sketch.scaled(size * 3).save(pictures + QStringLiteral("/mindmap-minimap-big-sketch.png")));
        QVERIFY(full.scaled(size * 3).save(pictures + QStringLiteral("/mindmap-minimap-big-full.png")));
    }
    const double off = meanDifference(sketch, full);
    const double blank = meanDifference(empty, full);
    // Both conditions are needed. On a mostly empty map a blank picture could also be under 4, so
    // the sketch must be three times closer as well: with a difference of 2 the blank one has to
    // be above 6.
    QVERIFY2(off < 4.0 && off * 3 < blank, qPrintable(QStringLiteral("%1 against %2").arg(off).arg(blank)));

    // An edit: the picture shows the new map.
    const qint64 before = miniMap->pixmap().cacheKey();
    const QString edited = text + QStringLiteral("# Epilogue\n## Thanks\n## Sources\n");
    emit SignalBus::get()->outlineHeadingsBuilt(shown.file, OutlineHeading::fromMarkdown(edited), false);
    QTRY_COMPARE(scene->centralItem()->node()->childrenCount, 31);
    QTRY_VERIFY(miniMap->pixmap().cacheKey() != before);
    const QSize editedSize = MindMapThumbnailPanel::pixmapSizeOfScene(scene->sceneRect().size());
    // Compared with a picture made by the sketching code itself, not with the full drawing, so
    // here the pixels must match exactly.
    QCOMPARE(miniMap->pixmap().toImage(),
             MindMapThumbnailPicture::render(scene, editedSize, view->theme().backgroundColor).toImage());
}

void TestMindMapPanel::scrollingUnderTheMiniMapPaintsItsPartsApart_data()
{
    QTest::addColumn<QString>("change");
    // The strings select the change in the test, and those beginning with "zoom" are treated as
    // zooming, so a new row needs a branch there too.
    QTest::newRow("scrolled up by a pixel") << "pixel";
    QTest::newRow("scrolled up by a step") << "step";
    QTest::newRow("scrolled down far") << "far";
    QTest::newRow("scrolled sideways") << "sideways";
    QTest::newRow("zoomed out") << "zoom out";
    QTest::newRow("zoomed in") << "zoom in";
}

void TestMindMapPanel::scrollingUnderTheMiniMapPaintsItsPartsApart()
{
    QFETCH(QString, change);
    const bool zoom = change.startsWith(QLatin1String("zoom"));
    ShownMindMapPanel shown(bigMindMapFixture());
    MindMapView *view = shown.view();
    tidytree::TreeGraphicsScene *scene = view->treeScene();
    MindMapToolbar *toolbar = shown.toolbar();
    QTRY_VERIFY(scene->centralItem() && scene->centralItem()->node()->childrenCount == 30);
    MindMapThumbnailPanel *miniMap = shown.panel->thumbnailPanel();
    clickWidget(toolbar->btnThumbnail());
    QVERIFY(miniMap->isVisible());
    QSlider *slider = toolbar->sliderZoom();
    // Two positions below the end, at 12, so that zooming in can go up to 14 and zooming out down
    // to 10.
    slider->setValue(slider->maximum() - 2);
    QScrollBar *bar = view->verticalScrollBar();
    QScrollBar *sideways = view->horizontalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0 && sideways->maximum() > 0);
    // A third of the way leaves room to scroll up by a step and down to two thirds.
    bar->setValue(bar->maximum() / 3);
    sideways->setValue(sideways->maximum() / 3);
    // A mini-map made afresh, in a window of its own: where the frame must be.
    MindMapThumbnailPanel fresh(view);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.refreshThumbnail();
    QTRY_VERIFY(!miniMap->pictureStale());
    // Both panels must agree before the change; otherwise a difference afterwards could be left
    // over from the setup.
    QTRY_COMPARE(miniMap->visibleRect(), fresh.visibleRect());
    // The mini-map sits above the view's horizontal scroll bar, now shown.
    auto placed = [&] {
        const QRect side = toolbar->geometry();
        return QPoint(side.right() + 1 + 10,
                      side.bottom() + 1 - miniMap->height() - 10 - (sideways->isVisible() ? sideways->height() : 0));
    };
    QTRY_COMPARE(miniMap->pos(), placed());
    // All that this asked for is painted now.
    shown.holder.repaint();

    const QRect before = miniMap->visibleRect();
    const qint64 picture = miniMap->pixmap().cacheKey();
    // Watches the viewport, since that is the widget a graphics view paints on. It starts after
    // the repaint above, as does the pass count, so both see just the effect of the change.
    PaintWatch viewPaints(view->viewport());
    const quint64 passesBefore = scene->paintPassCount();
    if (change == QLatin1String("pixel"))
        bar->setValue(bar->value() - 1);
    else if (change == QLatin1String("step"))
        bar->setValue(bar->value() - bar->singleStep());
    else if (change == QLatin1String("far"))
        bar->setValue(bar->maximum() * 2 / 3);
    else if (change == QLatin1String("sideways"))
        sideways->setValue(sideways->value() + 3 * sideways->singleStep());
    else
        slider->setValue(slider->value() + (change == QLatin1String("zoom in") ? 2 : -2));
    // The view paints what scrolled or zoomed into view.
    QTRY_VERIFY(viewPaints.paints > 0);
    // Jumps and zooms are left out: they replace so much of the view that separate areas are not
    // expected.
    if (change == QLatin1String("pixel") || change == QLatin1String("step") || change == QLatin1String("sideways")) {
        // The strip that scrolled into view and the area under the
        // see-through mini-map, far from it, are painted each on its own.
        QCOMPARE(viewPaints.paints, 1);
        // One paint event but two passes over the scene, one for each area. A single pass would
        // cover the rectangle around both and paint nearly the whole view for a scroll of one
        // pixel.
        QCOMPARE(scene->paintPassCount() - passesBefore, quint64(2));
    }

    // The frame is where a mini-map made now places it, over the same
    // picture as one made now.
    fresh.refreshThumbnail();
    QTRY_COMPARE(miniMap->visibleRect(), fresh.visibleRect());
    // Scrolling and zooming do not change the map, so the picture must be the same object and not
    // one drawn again.
    QCOMPARE(miniMap->pixmap().cacheKey(), picture);
    QCOMPARE(miniMap->pixmap().toImage(), fresh.pixmap().toImage());
    // Small scrolls are left out because on the mini-map they can come to less than a pixel and
    // leave the frame in place.
    if (change == QLatin1String("far") || zoom)
        QVERIFY(miniMap->visibleRect() != before);

    // The window shows in the mini-map what painting it all anew shows.
    const QRect miniMapArea(miniMap->mapTo(&shown.holder, QPoint(0, 0)), miniMap->size());
    // Grabbed before the repaint below. Stale pixels, such as an old frame scrolled along with the
    // view, are still in this picture and would differ from the fresh one.
    const QImage window = shownPixels(&shown.holder);
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        QString name = QStringLiteral("/mindmap-minimap-%1.png").arg(change);
        QVERIFY(window.save(pictures + name.replace(QLatin1Char(' '), QLatin1Char('-'))));
    }
    const QImage shownNow = window.copy(miniMapArea);
    shown.holder.repaint();
    QCOMPARE(shownNow, shownPixels(&shown.holder).copy(miniMapArea));
}

void TestMindMapPanel::dockedSideSurvivesResizes_data()
{
    QTest::addColumn<bool>("right");
    QTest::addColumn<QList<int>>("widths");
    // Docked right at 300 px, the toolbar lies left of the middle of a 1400 px panel. Its side
    // must therefore be remembered and not worked out from its old position after a resize.
    QTest::newRow("right: narrowed, then widened") << true << QList<int>{300, 1400};
    // 90 px leaves hardly any space beside the toolbar; coming back to 900 must still find it on
    // the right.
    QTest::newRow("right: very narrow, then back") << true << QList<int>{90, 900};
    QTest::newRow("right: widened, then narrowed") << true << QList<int>{1600, 400, 1200};
    QTest::newRow("left: narrowed, then widened") << false << QList<int>{300, 1400};
}

void TestMindMapPanel::dockedSideSurvivesResizes()
{
    QFETCH(bool, right);
    QFETCH(QList<int>, widths);
    ShownMindMapPanel shown;
    MindMapViewPanel *panel = shown.panel;
    MindMapToolbar *toolbar = shown.toolbar();
    const int toolbarWidth = toolbar->width();
    if (right) {
        // Dropped near the right edge, the toolbar docks there.
        emit toolbar->dragStarted();
        const QPoint dropAt(900 - toolbarWidth - 5, 50);
        toolbar->move(dropAt);
        toolbar->onPositionChanged(dropAt);
        emit toolbar->dragStopped();
        QCOMPARE(toolbar->geometry(), QRect(900 - toolbarWidth, 0, toolbarWidth, 600));
    }
    for (int width : widths) {
        // No layout ties the panel to the holder, so each is resized on its own.
        shown.holder.resize(width, 600);
        panel->resize(width, 600);
        QVERIFY(!toolbar->floating());
        // Every step is checked, not just the last, because a wrong side at one width would carry
        // over to the next.
        const int x = right ? width - toolbarWidth : 0;
        QCOMPARE(toolbar->geometry(), QRect(x, 0, toolbarWidth, 600));
        QCOMPARE(shown.view()->geometry(), QRect(right ? 0 : toolbarWidth, 0, width - toolbarWidth, 600));
        QCOMPARE(panel->toolbarOnLeftHalf(), !right);
    }
    // The popups open on the toolbar's side of the map.
    clickWidget(toolbar->btnLayout());
    MindMapLayoutSelectionPanel *layoutPopup = panel->layoutSelectionPanel();
    QVERIFY(layoutPopup->isVisible());
    // The arrow points at the toolbar, so a popup beside a left-docked one has it on its left.
    QCOMPARE(layoutPopup->arrowLeft(), !right);
    const QString pictures = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        QVERIFY(shown.holder.grab().save(
            pictures + QStringLiteral("/mindmap-panel-docked-after-resizes-%1.png").arg(right ? "right" : "left")));
    }
}

void TestMindMapPanel::screenshots()
{
    const QString dir = qEnvironmentVariable("QUILLORY_SCREENSHOT_DIR");
    // The test exists to make pictures for looking at; without a folder there is nothing to do,
    // and it is reported as skipped, not passed.
    if (dir.isEmpty())
        QSKIP("set QUILLORY_SCREENSHOT_DIR to save pictures of the panel");
    ShownMindMapPanel shown;
    QVERIFY(shown.holder.grab().save(dir + QStringLiteral("/mindmap-panel-docked.png")));
    MindMapToolbar *toolbar = shown.toolbar();
    // The same four steps as a real drag, ending in the middle of the panel, so the pictures that
    // follow show a floating toolbar.
    emit toolbar->dragStarted();
    toolbar->move(320, 60);
    toolbar->onPositionChanged(QPoint(320, 60));
    emit toolbar->dragStopped();
    shown.toolbar()->sliderZoom()->setValue(10);
    clickWidget(toolbar->btnThumbnail());
    QVERIFY(shown.holder.grab().save(dir + QStringLiteral("/mindmap-panel-floating-minimap.png")));
    clickWidget(toolbar->btnTheme());
    QVERIFY(shown.holder.grab().save(dir + QStringLiteral("/mindmap-theme-popup.png")));
    clickWidget(toolbar->btnLayout());
    QVERIFY(shown.holder.grab().save(dir + QStringLiteral("/mindmap-layout-popup.png")));
    emit shown.view()->showProgressLayer();
    QVERIFY(shown.holder.grab().save(dir + QStringLiteral("/mindmap-progress-layer.png")));
}

// The class with Q_OBJECT is defined in a source file and not in a header, so the moc output has
// to be included below it, after the full definition.
QUILLORY_TEST_MAIN_GUI(TestMindMapPanel)
#include "tst_mindmappanel.moc"
