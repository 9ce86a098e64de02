#pragma once

#include "app/mindmap/view/MindMapSceneExport.h"
#include "core/markdown/OutlineHeading.h"
#include "tidytree/scene/TreeGraphicsView.h"
#include "tidytree/theme/TreeCanvasTheme.h"
#include "tidytree/tree/LayoutType.h"

#include <QPointer>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class AppHelper;
class CustomCornerWidget;
class DocumentEditDialog;
class MindMapEditingPopup;
class OpenFilesModel;
class ProjectsTreeModel;
class QAction;
class UserRecentChoice;
class QCommonStyle;
class QLabel;
class QMenu;
class QTimeLine;

namespace tidytree {
class TreeGraphicsItem;
class TreeGraphicsScene;
class VisibleTree;
} // namespace tidytree

// The headings of the current document as a mind map. Each heading tree the
// document announces becomes the scene's tree (one topic per heading, under
// an artificial root unless the document has a single level-1 heading); each
// topic made from a heading carries the heading's section start. The map never
// changes the text: inserts, renames and deletes leave as outline requests on
// the signal hub, and the document's next heading tree rebuilds the map. The
// theme, layout and main topic are kept per document.
class MindMapView : public tidytree::TreeGraphicsView
{
    Q_OBJECT

public:
    static constexpr double MIN_SCALE = 0.125;
    static constexpr double MAX_SCALE = 4.5;
    // What one notch of the wheel with Control held multiplies the scale by
    // (a notch out divides by it), whatever the rate of its animation's
    // frames.
    static constexpr double WHEEL_NOTCH_FACTOR = 1.06;

    MindMapView(ProjectsTreeModel *projectsTreeModel, OpenFilesModel *openFilesModel, QWidget *parent = nullptr);
    ~MindMapView() override;

    tidytree::LayoutType layoutType() const;
    void setLayoutType(tidytree::LayoutType layout);
    TreeCanvasTheme theme() const;
    QString themeName() const { return m_themeName; }
    void setThemeName(const QString &name);
    tidytree::TreeGraphicsScene *treeScene() const { return m_scene; }
    QMenu *contextMenu() const { return m_contextMenu; }
    void setShowingMenuOnShare() { m_showingMenuOnShare = true; }
    QString filePath() const { return m_filePath; }
    int rootChildCount() const { return m_rootChildCount; }
    std::shared_ptr<tidytree::VisibleTree> createVisibleNode(std::shared_ptr<OutlineHeading> heading,
                                                             std::shared_ptr<tidytree::VisibleTree> parent);
    void ensureCurrentItemVisible();
    // The delay before a request leaves (5 ms unless changed).
    void setRequestDelay(int milliseconds) { m_requestDelay = milliseconds; }

    // Zoom: the scale applies to both axes alike, bounded to MIN_SCALE and
    // MAX_SCALE. scaleBy() and setZoom() emit nothing; a wheel zoom reports
    // its percent when its animation ends.
    //
    // A wheel notch moves the scale the wheel aims at by WHEEL_NOTCH_FACTOR
    // (within the bounds), and the animation goes there over its time: each
    // frame sets the scale its time has reached, so frames that come late,
    // or not at all, change only how smooth the way looks, never where it
    // ends. Turning the wheel the other way aims anew from the scale shown.
    double currScale() const;
    void setZoom(int percent);
    void scaleBy(double factor);
    void setDragModeEnabled(bool enabled);
    // Zoom steps of a vertical wheel angle (120 a notch, toward zero).
    static int wheelZoomSteps(int angleDeltaY);
    int scheduledScalings() const { return m_numScheduledScalings; }
    // The length of one wheel-zoom animation (350 ms unless changed).
    void setWheelAnimationDuration(int milliseconds) { m_wheelAnimationDuration = milliseconds; }

    // Drag and drop: the part of a topic that takes a drop inside it, and
    // whether the dragged topic may go into or next to a target.
    QRectF draggedOverRect(tidytree::TreeGraphicsItem *item) const;
    bool canMoveInsideTarget(tidytree::TreeGraphicsItem *dragged, tidytree::TreeGraphicsItem *target) const;
    bool canMoveBeforeOrAfterTarget(tidytree::TreeGraphicsItem *dragged, tidytree::TreeGraphicsItem *target) const;

    MindMapEditingPopup *editingPopup() const;
    // The dialog in which a topic's section is edited, made on first use.
    DocumentEditDialog *documentEditDialog();
    // The same, or null while it was never made.
    DocumentEditDialog *madeDocumentEditDialog() const;
    // Asks for the theme dialog (themeCustomiseDialogRequested).
    void openThemeCustomiseDialog();

public slots:
    void onVisibleRectMoved(double hScrollRatio, double vScrollRatio);

signals:
    void canvasSceneMousePressed();
    void canvasZoomPercentChanged(int zoomPercent);
    void canvasSceneContentUpdated();
    void showProgressLayer();
    void hideProgressLayer();
    // The theme dialog is wanted for the theme in use; the map's panel opens it.
    void themeCustomiseDialogRequested(const QString &themeName);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onContextMenuAboutToShow();
    void onContextMenuAboutToHide();
    void onUndoMenuSelected();
    void onRedoMenuSelected();
    void onAddSiblingTopicContextMenuSelected();
    void onAddChildTopicContextMenuSelected();
    void onDeleteTopicContextMenuSelected();
    void onGoToDocumentContextMenuSelected();
    void onSaveAsPngContextMenuSelected();
    void onSaveAsPdfContextMenuSelected();
    void onSaveAsSvgContextMenuSelected();
    void onCustomiseThemeContextMenuSelected();
    void onMindMapThemeThumbnailCopyIconClicked(const QString &themeName);
    void onMindMapThemeThumbnailEditIconClicked(const QString &themeName);
    void onMindMapThemeContentChanged(const QString &themeName);
    void onOutlineHeadingsBuilt(const QString &filePath, OutlineHeadingListPtr outlineHeadings,
                                bool dueToOutlineRefactoring);
    void onMousePressed();
    void onCtrlShiftReturnTriggered();
    void onMouseHoveredOnItem(QRectF itemRect, QString nodePathStr);
    void onMouseDraggingItem();
    void onMouseDroppedItem();
    void onNodeEditingStarted();
    void onBtnEditingClicked();
    void onNodeInsertingRequested(QString parentPathStr, QVariant parentNodeData, int rowToInsert,
                                  QString nodeText);
    void onNodeTextEdited(QVariant nodeData, QString newHeadingText);
    void onNodeDeletingRequested(QString nodePathStr, QVariant nodeData);
    void onNodeEditingFinished();
    void scalingTime(double x);
    void animFinished();

private:
    void initContextMenu();
    void rebuild();
    // Whether the writer is typing a topic's name, which a new tree would
    // take away with its topic.
    bool topicBeingEdited() const;
    // The heading of list that stands where heading stands in the tree
    // shown, with the same level and text; null when there is none.
    std::shared_ptr<OutlineHeading> sameHeadingIn(const OutlineHeadingListPtr &list,
                                                  const std::shared_ptr<OutlineHeading> &heading) const;
    // The heading a node's data names; null for invalid data or an unknown key.
    std::shared_ptr<OutlineHeading> headingOf(const QVariant &nodeData) const;
    // Shows the progress layer and lets the request leave after the delay,
    // from the event loop; the closure must not refer to the view.
    void sendDeferred(std::function<void()> request);
    static bool debugEnabledSetting();
    std::shared_ptr<OutlineHeading> headingOfItem(const tidytree::TreeGraphicsItem *item) const;
    bool isVerticalLayout() const;
    bool siblingDropGoesBefore(tidytree::TreeGraphicsItem *source, tidytree::TreeGraphicsItem *sibling) const;
    void putBackDraggedTopic();
    // Sets the scale, within the bounds, as it is (no factor that rounding
    // could make miss it).
    void setScaleExactly(double scale);
    // The file chosen, with the format's extension ("png") added when its
    // name has none; empty when cancelled.
    QString askExportFile(const QString &folder, const QString &title, const QString &filter,
                          const QString &extension);
    // False (after telling the user) when the export failed.
    bool reportExport(const MindMapSceneExport::Result &result, const QString &title, bool pdf);
    // One export: asks for the file, writes it and announces it (a PDF as a
    // PDF, else as a picture); slot names the menu slot in the log.
    void saveAs(const char *slot, const QString &folder, const QString &title, const QString &filter,
                const QString &extension, const QString &progress,
                const std::function<MindMapSceneExport::Result(const QString &)> &write, bool pdf);

    QCommonStyle *m_scrollBarStyle;
    CustomCornerWidget *m_cornerWidget;
    ProjectsTreeModel *m_projectsTreeModel;
    OpenFilesModel *m_openFilesModel;
    QString m_themeName;
    tidytree::TreeGraphicsScene *m_scene;
    MindMapEditingPopup *m_editingPopup;
    QPointer<tidytree::TreeGraphicsItem> m_hoveredItem;
    QPointer<DocumentEditDialog> m_documentEditDialog;
    QLabel *m_debugLabel;
    bool m_showingMenuOnShare = false;
    QMenu *m_contextMenu;
    QList<QAction *> m_actions;
    QString m_filePath;
    OutlineHeadingListPtr m_outlineHeadings;
    std::map<int, std::shared_ptr<OutlineHeading>> m_headingsBySectionStart;
    // Headings of the document announced while a topic was being named:
    // shown once the name is in.
    OutlineHeadingListPtr m_deferredHeadings;
    bool m_rebuildDeferred = false;
    qint32 m_rootChildCount = 0;
    UserRecentChoice *m_userRecentChoice;
    AppHelper *m_appHelper;
    qint32 m_numScheduledScalings = 0;
    // The wheel animation that moves the scale (the one of the latest
    // notch), the scale it started from and the one it ends on.
    QPointer<QTimeLine> m_wheelAnimation;
    double m_wheelStartScale = 1;
    double m_wheelTargetScale = 1;
    int m_requestDelay = 5;
    int m_wheelAnimationDuration = 350;
};
