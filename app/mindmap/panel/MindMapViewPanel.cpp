/*
 * Hosts the mind map page by placing the map view, toolbar, popups and mini-map by hand, with no
 * Qt layout, and by passing signals between them. Toolbar signals become calls on the view or its
 * scene, and the view's signals come back to update the toolbar, popups and mini-map. Where things
 * go depends on the toolbar's floating and docking flags and on m_dockedRight, so the toolbar is
 * placed first and the popups are then measured from its buttons. A popup and its toolbar button
 * share one state: closing the popup from elsewhere also unchecks the button.
 */
#include "app/mindmap/panel/MindMapViewPanel.h"
#include "app/mindmap/themes/MindMapThemeCustomiseDialog.h"

#include "app/mindmap/MindMapView.h"
#include "app/mindmap/panel/MindMapProgressLayer.h"
#include "app/mindmap/panel/MindMapThumbnailPanel.h"
#include "app/mindmap/themes/MindMapLayoutSelectionPanel.h"
#include "app/mindmap/themes/MindMapThemeSelectionPanel.h"
#include "app/mindmap/toolbar/MindMapToolbar.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>

namespace {
const char *qyBoolText(bool value)
{
    return value ? "true" : "false";
}
} // namespace

// Members are built in the order the header declares them, so m_view must stay declared above
// m_thumbnailPanel, which is handed it here. The progress layer becomes a child of the panel's own
// parent when there is one, a sibling that can cover the panel; onShowProgressLayer has to allow
// for both cases.
MindMapViewPanel::MindMapViewPanel(ProjectsTreeModel *projectsTreeModel, OpenFilesModel *openFilesModel,
                                   QWidget *parent)
    : QWidget(parent)
    , m_progressLayer(new MindMapProgressLayer(parent ? parent : this))
    , m_view(new MindMapView(projectsTreeModel, openFilesModel, this))
    , m_toolbar(new MindMapToolbar(this))
    , m_layoutSelectionPanel(new MindMapLayoutSelectionPanel(this))
    , m_thumbnailPanel(new MindMapThumbnailPanel(m_view, this))
{
    setObjectName(QStringLiteral("MindMapViewPanel"));
    m_progressLayer->hide();

    connect(m_toolbar, &MindMapToolbar::dragStarted, this, &MindMapViewPanel::onToolbarDragStarted);
    connect(m_toolbar, &MindMapToolbar::dragStopped, this, &MindMapViewPanel::onToolbarDragStopped);
    connect(m_toolbar, &MindMapToolbar::floatingChanged, this, &MindMapViewPanel::onToolbarFloatingChanged);
    connect(m_toolbar, &MindMapToolbar::dockingChanged, this, &MindMapViewPanel::onToolbarDockingChanged);
    connect(m_toolbar, &MindMapToolbar::positionChanged, this, &MindMapViewPanel::onToolbarPositionChanged);
    connect(m_toolbar, &MindMapToolbar::sliderZoomChanged, this, &MindMapViewPanel::onToolbarSliderZoomChanged);
    connect(m_toolbar->btnTheme(), &SvgWidget::checkedChanged, this,
            &MindMapViewPanel::onToolbarBtnThemeCheckedChanged);
    connect(m_toolbar->btnLayout(), &SvgWidget::checkedChanged, this,
            &MindMapViewPanel::onToolbarBtnLayoutCheckedChanged);
    connect(m_toolbar->btnAddSiblingTopic(), &SvgWidget::mouseReleased, this,
            &MindMapViewPanel::onToolbarBtnAddSiblingTopicClicked);
    connect(m_toolbar->btnAddChildTopic(), &SvgWidget::mouseReleased, this,
            &MindMapViewPanel::onToolbarBtnAddChildTopicClicked);
    connect(m_toolbar->btnGoToDocument(), &SvgWidget::mouseReleased, this,
            &MindMapViewPanel::onToolbarBtnGoToDocumentClicked);
    connect(m_toolbar->btnShare(), &SvgWidget::mouseReleased, this, &MindMapViewPanel::onToolbarBtnShareClicked);
    connect(m_toolbar->btnZoomIn(), &SvgWidget::mouseReleased, this, &MindMapViewPanel::onToolbarBtnZoomInClicked);
    connect(m_toolbar->btnZoomOut(), &SvgWidget::mouseReleased, this, &MindMapViewPanel::onToolbarBtnZoomOutClicked);
    connect(m_toolbar->btnZoomReset(), &SvgWidget::mouseReleased, this,
            &MindMapViewPanel::onToolbarBtnZoomResetClicked);
    connect(m_toolbar->btnSelection(), &SvgWidget::checkedChanged, this,
            &MindMapViewPanel::onToolbarBtnSelectionCheckedChanged);
    connect(m_toolbar->btnDragging(), &SvgWidget::checkedChanged, this,
            &MindMapViewPanel::onToolbarBtnDraggingCheckedChanged);
    connect(m_toolbar->btnThumbnail(), &SvgWidget::checkedChanged, this,
            &MindMapViewPanel::onToolbarBtnThumbnailCheckedChanged);
    // A floating toolbar overlaps the view, so it has to be on top of it. The popups and the
    // mini-map raise themselves above the toolbar when they open.
    m_toolbar->raise();

    connect(m_layoutSelectionPanel, &MindMapLayoutSelectionPanel::layoutClicked, this,
            &MindMapViewPanel::onLayoutClicked);
    connect(m_thumbnailPanel, &MindMapThumbnailPanel::visibleRectMoved, this,
            [this](double h, double v) { m_view->onVisibleRectMoved(h, v); });
    connect(m_view, &MindMapView::canvasSceneMousePressed, this, &MindMapViewPanel::onCanvasSceneMousePressed);
    connect(m_view, &MindMapView::canvasZoomPercentChanged, this, &MindMapViewPanel::onCanvasZoomPercentChanged);
    connect(m_view, &MindMapView::canvasSceneContentUpdated, this, &MindMapViewPanel::onCanvasSceneContentUpdated);
    connect(m_view, &MindMapView::showProgressLayer, this, &MindMapViewPanel::onShowProgressLayer);
    connect(m_view, &MindMapView::hideProgressLayer, this, &MindMapViewPanel::onHideProgressLayer);
    connect(m_view, &MindMapView::themeCustomiseDialogRequested, this,
            &MindMapViewPanel::showThemeCustomiseDialog);
    // These connections are tied to the scene the view has now; a view given another scene later
    // would need them made again.
    tidytree::TreeGraphicsScene *scene = m_view->treeScene();
    connect(scene, &tidytree::TreeGraphicsScene::draggingModeEnabling, this,
            &MindMapViewPanel::onDraggingModeEnabling);
    connect(scene, &tidytree::TreeGraphicsScene::draggingModeDisabling, this,
            &MindMapViewPanel::onDraggingModeDisabling);
    // Scrolling and zooming move the mini-map's frame; its picture stays.
    for (QScrollBar *bar : {m_view->horizontalScrollBar(), m_view->verticalScrollBar()}) {
        // This calls the mini-map directly rather than through moveFrameAndPositionThumbnailPanel,
        // as a scroll step moves the frame inside the mini-map but not the mini-map itself.
        connect(bar, &QScrollBar::valueChanged, bar, [this]() { m_thumbnailPanel->refreshVisibleRect(); });
        connect(bar, &QScrollBar::rangeChanged, bar, [this]() { m_thumbnailPanel->refreshVisibleRect(); });
    }
    // The bus is shared by the whole program, so these slots run whoever emits the signal, not
    // just for this panel's own theme popup.
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::mindMapThemeThumbnailSelected, this, &MindMapViewPanel::onMindMapThemeThumbnailSelected);
    connect(bus, &SignalBus::mindMapThemeThumbnailCopyIconClicked, this,
            &MindMapViewPanel::onMindMapThemeDuplicateClicked);
    connect(bus, &SignalBus::mindMapThemeThumbnailEditIconClicked, this,
            &MindMapViewPanel::onMindMapThemeEditClicked);

    m_layoutSelectionPanel->hide();
    m_thumbnailPanel->hide();
}

// Child widgets are deleted by their Qt parents. The theme dialog belongs to the window, and the
// progress layer to the panel's parent if it had one, so both can outlive the panel.
MindMapViewPanel::~MindMapViewPanel() = default;

bool MindMapViewPanel::toolbarOnLeftHalf() const
{
    // A docked toolbar is judged by the stored side, not by its position. In a panel 60 wide, a
    // toolbar 50 wide docked right sits at x = 10, which is under 30 and would read as left.
    if (!m_toolbar->floating() && !m_toolbar->docking())
        return !m_dockedRight;
    return m_toolbar->x() < width() / 2;
}

void MindMapViewPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A narrower panel puts a right-docked toolbar on its left half: it
    // stays on the side it was docked on.
    doLayout(DockSide::Kept);
    // The mini-map goes last because its place is worked out from the toolbar geometry that
    // doLayout has just set.
    positionThumbnailPanel();
}

void MindMapViewPanel::doLayout(DockSide side)
{
    // A floating toolbar takes no room, so the view gets the whole panel and the toolbar stays
    // where the user left it.
    if (m_toolbar->floating())
        m_view->setGeometry(0, 0, width(), height());
    else
        dockToolbar(side);
}

// Gives the toolbar a full-height column on one side and the view the rest. In a panel 1000 wide
// with a toolbar 50 wide, docking right puts the toolbar at x = 950 and gives the view 0 to 950.
void MindMapViewPanel::dockToolbar(DockSide side)
{
    // The middle counts as right: at width 1000, x = 499 docks left and x = 500 docks right. With
    // Kept the old side stands, which matters on a resize: a toolbar docked right at 950 is still
    // at 950 when the panel grows to 2000, where this test would send it left.
    if (side == DockSide::FromPosition)
        m_dockedRight = m_toolbar->x() >= width() / 2;
    const int toolbarWidth = m_toolbar->width();
    if (!m_dockedRight) {
        m_toolbar->setGeometry(0, 0, toolbarWidth, height());
        m_view->setGeometry(toolbarWidth, 0, width() - toolbarWidth, height());
    } else {
        m_toolbar->setGeometry(width() - toolbarWidth, 0, toolbarWidth, height());
        m_view->setGeometry(0, 0, width() - toolbarWidth, height());
    }
    // The flags are cleared after the geometry is set. Should these setters announce a change, the
    // slots run doLayout again, and it must find the toolbar already at its docked place.
    m_toolbar->setFloating(false);
    m_toolbar->setDocking(false);
}

void MindMapViewPanel::onToolbarDragStarted()
{
    QtLog::debug() << "MindMapViewPanel::onToolbarDragStarted...";
    doLayout();
}

void MindMapViewPanel::onToolbarDragStopped()
{
    QtLog::debug() << "MindMapViewPanel::onToolbarDragStopped...";
    // dockToolbar is called directly because doLayout, for a toolbar that still counts as
    // floating, would only stretch the view and leave the toolbar undocked.
    if (m_toolbar->docking())
        dockToolbar();
    if (m_dockRubberBand)
        m_dockRubberBand->hide();
    // Docking can have moved the toolbar's buttons, so open popups are placed again after it.
    positionVisiblePopups();
}

void MindMapViewPanel::onToolbarFloatingChanged(bool floating)
{
    QtLog::debug() << "MindMapViewPanel::onToolbarFloatingChanged - floating=" << qyBoolText(floating);
    doLayout();
}

void MindMapViewPanel::onToolbarDockingChanged(bool docking)
{
    QtLog::debug() << "MindMapViewPanel::onToolbarDockingChanged - docking=" << qyBoolText(docking);
    // Leaving the docking zone without a drop takes the preview away and lays the panel out for
    // the toolbar's present state.
    if (!docking) {
        doLayout();
        if (m_dockRubberBand)
            m_dockRubberBand->hide();
        return;
    }
    // The preview strip is made on the first docking and then reused, so other code must expect a
    // null pointer until then.
    if (!m_dockRubberBand)
        m_dockRubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    // While docking, the side comes from the toolbar's position, by the same halfway split that
    // dockToolbar uses, so the strip shows where a drop will land. At width 1000 the right-hand
    // strip covers 960 to 1000.
    if (toolbarOnLeftHalf())
        m_dockRubberBand->setGeometry(0, 0, DOCK_PREVIEW_WIDTH, height());
    else
        m_dockRubberBand->setGeometry(width() - DOCK_PREVIEW_WIDTH, 0, DOCK_PREVIEW_WIDTH, height());
    m_dockRubberBand->show();
}

void MindMapViewPanel::onToolbarPositionChanged(QPoint pos)
{
    QtLog::debug() << "MindMapViewPanel::onToolbarPositionChanged - pos=" << pos.x() << "," << pos.y();
    positionVisiblePopups();
}

// Hidden popups are skipped because each is positioned again when it opens.
void MindMapViewPanel::positionVisiblePopups()
{
    if (m_themeSelectionPanel && m_themeSelectionPanel->isVisible())
        positionThemeSelectionPanel();
    if (m_layoutSelectionPanel->isVisible())
        positionLayoutSelectionPanel();
    if (m_thumbnailPanel->isVisible())
        positionThumbnailPanel();
}

MindMapThemeSelectionPanel *MindMapViewPanel::ensureThemeSelectionPanel()
{
    if (!m_themeSelectionPanel) {
        m_themeSelectionPanel = new MindMapThemeSelectionPanel(m_view->themeName(), this);
        m_themeSelectionPanel->hide();
    }
    return m_themeSelectionPanel;
}

void MindMapViewPanel::positionThemeSelectionPanel()
{
    if (!m_themeSelectionPanel)
        return;
    SvgButton *button = m_toolbar->btnTheme();
    // A widget's pos() is relative to its parent, so it is mapped from the button's parent, not
    // from the button, into panel coordinates.
    const QPoint b = button->parentWidget()->mapTo(this, button->pos());
    QtLog::debug() << "MindMapViewPanel::positionThemeSelectionPanel " << "- btnThemePos=" << b.x() << "," << b.y();
    int x;
    // The popup opens towards the middle of the panel, with its arrow on the side facing the
    // toolbar. A button at x = 5 and 30 wide puts the popup at 41; on the right, a button at 955
    // and a popup 200 wide give 749.
    if (toolbarOnLeftHalf()) {
        m_themeSelectionPanel->setArrowLeft(true);
        x = b.x() + button->width() + 6;
    } else {
        m_themeSelectionPanel->setArrowLeft(false);
        x = b.x() - m_themeSelectionPanel->width() - 6;
    }
    m_themeSelectionPanel->move(x, b.y() - 6);
    m_themeSelectionPanel->adjustSizeAndMargins();
}

void MindMapViewPanel::positionLayoutSelectionPanel()
{
    SvgButton *button = m_toolbar->btnLayout();
    const QPoint b = button->parentWidget()->mapTo(this, button->pos());
    QtLog::debug() << "MindMapViewPanel::positionLayoutSelectionPanel " << "- btnLayoutPos=" << b.x() << ","
                   << b.y();
    int x;
    if (toolbarOnLeftHalf()) {
        m_layoutSelectionPanel->setArrowLeft(true);
        x = b.x() + button->width() + 6;
    } else {
        m_layoutSelectionPanel->setArrowLeft(false);
        x = b.x() - m_layoutSelectionPanel->width() - 6;
    }
    m_layoutSelectionPanel->move(x, b.y() - 6);
}

void MindMapViewPanel::positionThumbnailPanel()
{
    // A resize of the panel reaches the theme popup only through here, so its size is adjusted
    // even though this method places the mini-map.
    if (m_themeSelectionPanel)
        m_themeSelectionPanel->adjustSizeAndMargins();
    SvgButton *button = m_toolbar->btnThumbnail();
    const QPoint b = button->parentWidget()->mapTo(this, button->pos());
    QtLog::debug() << "MindMapViewPanel::positionThumbnailPanel " << "- btnThumbnailPos=" << b.x() << "," << b.y();
    const QRect toolbar = m_toolbar->geometry();
    const QSize size = m_thumbnailPanel->size();
    int x;
    // The mini-map's bottom edge ends 10 pixels above the toolbar's: a toolbar 600 high at y = 0
    // and a mini-map 150 high give y = 440.
    int y = toolbar.y() + toolbar.height() - size.height() - 10;
    if (toolbarOnLeftHalf()) {
        x = toolbar.x() + toolbar.width() + 10;
        // Beside a left-hand toolbar the mini-map lies over the view's lower left corner, so it is
        // lifted clear of the horizontal scroll bar. Beside a right-hand one it is shifted left,
        // clear of the vertical bar.
        if (m_view->horizontalScrollBar()->isVisible())
            y -= m_view->horizontalScrollBar()->height();
    } else {
        x = toolbar.x() - size.width() - 10;
        if (m_view->verticalScrollBar()->isVisible())
            x -= m_view->verticalScrollBar()->width();
    }
    m_thumbnailPanel->move(x, y);
}

// The popup is hidden before the button is unchecked. Unchecking can run the button's slot, which
// calls hideLayoutSelectionPanel and may lead back here; the visibility test then fails and the
// chain ends.
void MindMapViewPanel::hideThemeSelectionPanel()
{
    if (m_themeSelectionPanel && m_themeSelectionPanel->isVisible()) {
        m_themeSelectionPanel->hide();
        m_toolbar->btnTheme()->setChecked(false);
    }
}

void MindMapViewPanel::hideLayoutSelectionPanel()
{
    if (m_layoutSelectionPanel->isVisible()) {
        m_layoutSelectionPanel->hide();
        m_toolbar->btnLayout()->setChecked(false);
    }
}

// Placing comes after the refresh because it reads the mini-map's current size, which a new
// picture may change.
void MindMapViewPanel::refreshAndPositionThumbnailPanel()
{
    m_thumbnailPanel->refreshThumbnail();
    positionThumbnailPanel();
}

void MindMapViewPanel::moveFrameAndPositionThumbnailPanel()
{
    m_thumbnailPanel->refreshVisibleRect();
    positionThumbnailPanel();
}

void MindMapViewPanel::onToolbarBtnThemeCheckedChanged(bool checked)
{
    QtLog::debug() << "MindMapViewPanel::onToolbarBtnThemeCheckedChanged " << "- checked=" << qyBoolText(checked);
    // The other popup must be closed before this one is shown. Closing it unchecks its button,
    // whose slot in turn hides any visible theme popup, so in the reverse order this popup would
    // close as soon as it opened.
    hideLayoutSelectionPanel();
    if (!checked) {
        if (m_themeSelectionPanel)
            m_themeSelectionPanel->hide();
        return;
    }
    MindMapThemeSelectionPanel *popup = ensureThemeSelectionPanel();
    // The popup is kept between openings, so its pictures and the marked theme are brought up to
    // date each time.
    popup->refreshThumbnails();
    popup->selectTheme(m_view->themeName());
    positionThemeSelectionPanel();
    popup->raise();
    popup->show();
}

void MindMapViewPanel::onToolbarBtnLayoutCheckedChanged(bool checked)
{
    QtLog::debug() << "MindMapViewPanel::onToolbarBtnLayoutCheckedChanged " << "- checked=" << qyBoolText(checked);
    hideThemeSelectionPanel();
    if (!checked) {
        m_layoutSelectionPanel->hide();
        return;
    }
    positionLayoutSelectionPanel();
    m_layoutSelectionPanel->raise();
    m_layoutSelectionPanel->show();
}

void MindMapViewPanel::onToolbarBtnAddSiblingTopicClicked(QMouseEvent *)
{
    // The panel updates the button's enabled look only on a mouse press in the canvas, so a click
    // can still arrive when nothing is selected.
    if (m_view->treeScene()->selectedItem())
        m_view->treeScene()->addSiblingTopic();
}

void MindMapViewPanel::onToolbarBtnAddChildTopicClicked(QMouseEvent *)
{
    if (m_view->treeScene()->selectedItem())
        m_view->treeScene()->addChildTopic();
}

void MindMapViewPanel::onToolbarBtnGoToDocumentClicked(QMouseEvent *)
{
    emit SignalBus::get()->mindMapViewToggled(false);
}

void MindMapViewPanel::onToolbarBtnShareClicked(QMouseEvent *event)
{
    hideThemeSelectionPanel();
    hideLayoutSelectionPanel();
    // The view is told that the menu is for sharing before contextMenu() is asked for it.
    m_view->setShowingMenuOnShare();
    // Without a mouse event the menu opens at the share button's top left corner.
    const QPoint at = event ? event->localPos().toPoint() : QPoint();
    ModalCallProvider::get()->execMenu(*m_view->contextMenu(), m_toolbar->btnShare()->mapToGlobal(at));
}

void MindMapViewPanel::onToolbarBtnZoomInClicked()
{
    QSlider *slider = m_toolbar->sliderZoom();
    // Only the slider is moved; the view is scaled when the toolbar reports the change through
    // sliderZoomChanged. At the end of the range the value stays as it is.
    slider->setValue(qMin(slider->value() + 1, slider->maximum()));
}

void MindMapViewPanel::onToolbarBtnZoomOutClicked()
{
    QSlider *slider = m_toolbar->sliderZoom();
    slider->setValue(qMax(slider->value() - 1, slider->minimum()));
}

void MindMapViewPanel::onToolbarBtnZoomResetClicked()
{
    QSlider *slider = m_toolbar->sliderZoom();
    // Reset means the middle of the slider's range, so changing the slider's limits also changes
    // the zoom it resets to: limits of 50 and 150 would give 100.
    slider->setValue((slider->minimum() + slider->maximum()) / 2);
}

void MindMapViewPanel::onToolbarBtnSelectionCheckedChanged(bool checked)
{
    QtLog::debug() << "MindMapViewPanel::onToolbarBtnSelectionCheckedChanged - checked=" << qyBoolText(checked);
    // The selection and dragging buttons act as a pair in which one is on. Setting the other runs
    // its slot, which sets this button to the state it already has and asks the view for the same
    // mode. The exchange ends only because setChecked with an unchanged value emits nothing.
    m_toolbar->btnDragging()->setChecked(!checked);
    m_view->setDragModeEnabled(!checked);
}

void MindMapViewPanel::onToolbarBtnDraggingCheckedChanged(bool checked)
{
    QtLog::debug() << "MindMapViewPanel::onToolbarBtnDraggingCheckedChanged - checked=" << qyBoolText(checked);
    m_toolbar->btnSelection()->setChecked(!checked);
    m_view->setDragModeEnabled(checked);
}

void MindMapViewPanel::onDraggingModeEnabling()
{
    // Here the scene starts the change, so the view's mode is set first and both buttons then
    // follow. Their slots ask for the same mode again, which changes nothing.
    m_view->setDragModeEnabled(true);
    m_toolbar->btnDragging()->setChecked(true);
    m_toolbar->btnSelection()->setChecked(false);
}

void MindMapViewPanel::onDraggingModeDisabling()
{
    m_view->setDragModeEnabled(false);
    m_toolbar->btnDragging()->setChecked(false);
    m_toolbar->btnSelection()->setChecked(true);
}

void MindMapViewPanel::onToolbarBtnThumbnailCheckedChanged(bool checked)
{
    QtLog::debug() << "MindMapViewPanel::onToolbarBtnThumbnailCheckedChanged - checked=" << qyBoolText(checked);
    hideThemeSelectionPanel();
    hideLayoutSelectionPanel();
    if (!checked) {
        m_thumbnailPanel->hide();
        return;
    }
    refreshAndPositionThumbnailPanel();
    m_thumbnailPanel->raise();
    m_thumbnailPanel->show();
}

void MindMapViewPanel::onToolbarSliderZoomChanged(int zoomPercent)
{
    m_view->setZoom(zoomPercent);
    // Each slider step starts its own timer, so a drag over ten values moves the frame ten times,
    // each after the delay. With this as the context, a pending call is dropped if the panel is
    // deleted.
    QTimer::singleShot(m_thumbnailRefreshDelay, this, &MindMapViewPanel::moveFrameAndPositionThumbnailPanel);
}

void MindMapViewPanel::onCanvasZoomPercentChanged(int zoomPercent)
{
    // This carries a zoom made in the view back to the toolbar, and unlike a slider change it
    // moves the frame at once.
    m_toolbar->setZoomPercent(zoomPercent);
    moveFrameAndPositionThumbnailPanel();
}

void MindMapViewPanel::onCanvasSceneMousePressed()
{
    hideThemeSelectionPanel();
    hideLayoutSelectionPanel();
    const bool selected = m_view->treeScene()->selectedItem() != nullptr;
    // A press can select or clear a topic, and the two add buttons need a selected topic to work
    // on.
    m_toolbar->btnAddSiblingTopic()->setIconEnabled(selected);
    m_toolbar->btnAddChildTopic()->setIconEnabled(selected);
}

void MindMapViewPanel::onCanvasSceneContentUpdated()
{
    refreshAndPositionThumbnailPanel();
}

void MindMapViewPanel::onLayoutClicked(tidytree::LayoutType layoutType)
{
    // The view announces the new layout (canvasSceneContentUpdated), which
    // already drew the mini-map's picture anew.
    m_view->setLayoutType(layoutType);
    hideLayoutSelectionPanel();
    // A new layout can change the map's extent and make scroll bars appear or vanish, which shifts
    // where the mini-map belongs.
    if (m_thumbnailPanel->isVisible())
        positionThumbnailPanel();
}

void MindMapViewPanel::onMindMapThemeThumbnailSelected(const QString &themeName)
{
    // As for a layout: the view's announcement drew the picture anew.
    m_view->setThemeName(themeName);
    hideThemeSelectionPanel();
    if (m_thumbnailPanel->isVisible())
        positionThumbnailPanel();
}

void MindMapViewPanel::onMindMapThemeDuplicateClicked(const QString &)
{
    // The theme name is not needed: this slot only closes the popup and unchecks its button.
    hideThemeSelectionPanel();
}

void MindMapViewPanel::onMindMapThemeEditClicked(const QString &)
{
    hideThemeSelectionPanel();
}

void MindMapViewPanel::onShowProgressLayer()
{
    QtLog::debug() << "MindMapViewPanel::onShowProgressLayer...";
    // Geometry is relative to the layer's parent. For a panel 800 by 600 at x = 200, a layer
    // inside the panel starts at 0, while a sibling layer must start at 200 to cover the same
    // area.
    m_progressLayer->setGeometry(m_progressLayer->parentWidget() == this ? rect() : geometry());
    m_progressLayer->show();
    m_progressLayer->raise();
}

void MindMapViewPanel::onHideProgressLayer()
{
    QtLog::debug() << "MindMapViewPanel::onHideProgressLayer...";
    m_progressLayer->hide();
}

void MindMapViewPanel::showThemeCustomiseDialog(const QString &themeName)
{
    // The pointer turns null by itself if the window deletes the dialog, and the next request then
    // makes a new one.
    if (!m_themeCustomiseDialog) {
        // Made once; closing it only hides it, so that edits not applied
        // are still there when it is shown again.
        m_themeCustomiseDialog = new MindMapThemeCustomiseDialog(themeName, window());
    } else {
        m_themeCustomiseDialog->setThemeName(themeName);
    }
    m_themeCustomiseDialog->show();
    m_themeCustomiseDialog->raise();
    m_themeCustomiseDialog->activateWindow();
}
