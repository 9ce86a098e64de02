#pragma once

#include "tidytree/tree/LayoutType.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

class MindMapLayoutSelectionPanel;
class MindMapProgressLayer;
class MindMapThemeCustomiseDialog;
class MindMapThemeSelectionPanel;
class MindMapThumbnailPanel;
class MindMapToolbar;
class MindMapView;
class OpenFilesModel;
class ProjectsTreeModel;
class QMouseEvent;
class QRubberBand;

// The page the workspace shows in place of the document when the user
// switches to the mind map: the map view, its floating or docked toolbar, the
// layout and theme popups, the mini-map and the progress layer shown while an
// edit is applied. It lays them out and wires the toolbar to the view. The
// theme popup is built the first time it opens, so showing a document pays
// nothing for theme pictures.
class MindMapViewPanel : public QWidget
{
    Q_OBJECT

public:
    // Width of the strip that previews where a dropped toolbar docks.
    static constexpr int DOCK_PREVIEW_WIDTH = 40;
    // From a zoom-slider change to the mini-map's frame moving.
    static constexpr int THUMBNAIL_REFRESH_DELAY_MS = 200;

    MindMapViewPanel(ProjectsTreeModel *projectsTreeModel, OpenFilesModel *openFilesModel, QWidget *parent = nullptr);
    ~MindMapViewPanel() override;

    MindMapView *view() const { return m_view; }
    MindMapToolbar *toolbar() const { return m_toolbar; }
    MindMapProgressLayer *progressLayer() const { return m_progressLayer; }
    MindMapLayoutSelectionPanel *layoutSelectionPanel() const { return m_layoutSelectionPanel; }
    // Null until the theme button is first checked.
    MindMapThemeSelectionPanel *themeSelectionPanel() const { return m_themeSelectionPanel; }
    MindMapThumbnailPanel *thumbnailPanel() const { return m_thumbnailPanel; }
    QRubberBand *dockRubberBand() const { return m_dockRubberBand; }
    // Floating, whether the toolbar is on the panel's left half; docked,
    // whether it is docked on the left.
    bool toolbarOnLeftHalf() const;
    void setThumbnailRefreshDelay(int milliseconds) { m_thumbnailRefreshDelay = milliseconds; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    // Opens (made on first use) the theme dialog at the named theme.
    void showThemeCustomiseDialog(const QString &themeName);
    void onToolbarDragStarted();
    void onToolbarDragStopped();
    void onToolbarFloatingChanged(bool floating);
    void onToolbarDockingChanged(bool docking);
    void onToolbarPositionChanged(QPoint pos);
    void onToolbarSliderZoomChanged(int zoomPercent);
    void onToolbarBtnThemeCheckedChanged(bool checked);
    void onToolbarBtnLayoutCheckedChanged(bool checked);
    void onToolbarBtnAddSiblingTopicClicked(QMouseEvent *event);
    void onToolbarBtnAddChildTopicClicked(QMouseEvent *event);
    void onToolbarBtnGoToDocumentClicked(QMouseEvent *event);
    void onToolbarBtnShareClicked(QMouseEvent *event);
    void onToolbarBtnZoomInClicked();
    void onToolbarBtnZoomOutClicked();
    void onToolbarBtnZoomResetClicked();
    void onToolbarBtnSelectionCheckedChanged(bool checked);
    void onToolbarBtnDraggingCheckedChanged(bool checked);
    void onToolbarBtnThumbnailCheckedChanged(bool checked);
    void onMindMapThemeThumbnailSelected(const QString &themeName);
    void onMindMapThemeDuplicateClicked(const QString &themeName);
    void onMindMapThemeEditClicked(const QString &themeName);
    void onLayoutClicked(tidytree::LayoutType layoutType);
    void onCanvasSceneMousePressed();
    void onCanvasZoomPercentChanged(int zoomPercent);
    void onCanvasSceneContentUpdated();
    void onShowProgressLayer();
    void onHideProgressLayer();
    void onDraggingModeEnabling();
    void onDraggingModeDisabling();

private:
    QPointer<MindMapThemeCustomiseDialog> m_themeCustomiseDialog;
    // Where a docked toolbar goes: to the side it was last docked on (when
    // the panel is resized), or to the side it now is on (after the user
    // moved it).
    enum class DockSide { Kept, FromPosition };
    void doLayout(DockSide side = DockSide::FromPosition);
    void dockToolbar(DockSide side = DockSide::FromPosition);
    MindMapThemeSelectionPanel *ensureThemeSelectionPanel();
    void positionThemeSelectionPanel();
    void positionLayoutSelectionPanel();
    void positionThumbnailPanel();
    void positionVisiblePopups();
    void hideThemeSelectionPanel();
    void hideLayoutSelectionPanel();
    // The scene changed: the mini-map's picture is drawn anew (when shown).
    void refreshAndPositionThumbnailPanel();
    // The view scrolled or zoomed: only the mini-map's frame moves.
    void moveFrameAndPositionThumbnailPanel();

    MindMapProgressLayer *m_progressLayer;
    MindMapView *m_view;
    QRubberBand *m_dockRubberBand = nullptr;
    MindMapToolbar *m_toolbar;
    MindMapThemeSelectionPanel *m_themeSelectionPanel = nullptr;
    MindMapLayoutSelectionPanel *m_layoutSelectionPanel;
    MindMapThumbnailPanel *m_thumbnailPanel;
    int m_thumbnailRefreshDelay = THUMBNAIL_REFRESH_DELAY_MS;
    bool m_dockedRight = false;
};
