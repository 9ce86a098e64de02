#pragma once

#include "core/markdown/OutlineHeading.h"
#include "tidytree/scene/TreeGraphicsView.h"
#include "tidytree/theme/TreeCanvasTheme.h"
#include "tidytree/tree/LayoutType.h"

#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class CustomCornerWidget;
class OpenFilesModel;
class ProjectsTreeModel;
class QAction;
class QCommonStyle;
class QLabel;
class QMenu;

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

signals:
    void canvasSceneMousePressed();
    void canvasZoomPercentChanged(int zoomPercent);
    void canvasSceneContentUpdated();
    void showProgressLayer();
    void hideProgressLayer();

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
    void onMindMapThemeContentChanged(const QString &themeName);
    void onOutlineHeadingsBuilt(const QString &filePath, OutlineHeadingListPtr outlineHeadings,
                                bool dueToOutlineRefactoring);
    void onMousePressed();
    void onCtrlShiftReturnTriggered();
    void onNodeInsertingRequested(QString parentPathStr, QVariant parentNodeData, int rowToInsert,
                                  QString nodeText);
    void onNodeTextEdited(QVariant nodeData, QString newHeadingText);
    void onNodeDeletingRequested(QString nodePathStr, QVariant nodeData);

private:
    void initContextMenu();
    void rebuild();
    // The heading a node's data names; null for invalid data or an unknown key.
    std::shared_ptr<OutlineHeading> headingOf(const QVariant &nodeData) const;
    // Shows the progress layer and lets the request leave after the delay,
    // from the event loop; the closure must not refer to the view.
    void sendDeferred(std::function<void()> request);
    static bool debugEnabledSetting();

    QCommonStyle *m_scrollBarStyle;
    CustomCornerWidget *m_cornerWidget;
    ProjectsTreeModel *m_projectsTreeModel;
    OpenFilesModel *m_openFilesModel;
    QString m_themeName;
    tidytree::TreeGraphicsScene *m_scene;
    QLabel *m_debugLabel;
    bool m_showingMenuOnShare = false;
    QMenu *m_contextMenu;
    QList<QAction *> m_actions;
    QString m_filePath;
    OutlineHeadingListPtr m_outlineHeadings;
    std::map<int, std::shared_ptr<OutlineHeading>> m_headingsBySectionStart;
    qint32 m_rootChildCount = 0;
    int m_requestDelay = 5;
};
