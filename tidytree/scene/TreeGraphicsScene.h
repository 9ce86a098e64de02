#pragma once

#include "tidytree/scene/BranchLineCover.h"
#include "tidytree/theme/TreeCanvasTheme.h"
#include "tidytree/tree/LayoutType.h"
#include "tidytree/tree/VisibleTree.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QTextDocument>
#include <QHash>
#include <QSet>
#include <QSizeF>
#include <QTransform>
#include <QVariant>

#include <array>
#include <memory>
#include <vector>

namespace tidytree {

class TreeGraphicsItem;
class TreeGraphicsLine;

// The mind map of one topic tree: one topic item per node, one branch line
// per parent and child, laid out by the layout engine in a pass of its own,
// with the selection kept by node path across rebuilds. It never changes its
// tree for the user: keys, edits and drops leave as request signals, and the
// owner hands in a new tree with setVisibleTree().
//
// Node paths list the child indices from the root, whose path is [0]; their
// text writes each index followed by a comma ("0,2,1,").
class TreeGraphicsScene : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit TreeGraphicsScene(TreeCanvasTheme theme, QObject *parent = nullptr);
    ~TreeGraphicsScene() override;

    void setDebugEnabled(bool enabled) { m_debugEnabled = enabled; }

    TreeGraphicsItem *centralItem() const { return m_centralItem; }
    TreeGraphicsItem *selectedItem() const;
    std::shared_ptr<VisibleTree> visibleTree() const { return m_visibleTree; }

    TreeCanvasTheme theme() const { return m_theme; }
    const TreeCanvasTheme &themeRef() const { return m_theme; }
    void setTheme(const TreeCanvasTheme &theme, bool relayout);

    LayoutType layoutType() const { return m_layoutType; }
    void setLayoutType(LayoutType type, bool relayout);

    std::vector<int> selectedPath() const { return m_selectedPath; }
    void setSelectedPath(std::vector<int> path) { m_selectedPath = std::move(path); }

    void setVisibleTree(std::shared_ptr<VisibleTree> tree);
    std::shared_ptr<VisibleTree> rebuildVisibleTree(std::shared_ptr<VisibleTree> tree);
    std::shared_ptr<VisibleTree> createNode(const QString &text, int depth);
    QSizeF nodeSizeByText(const QString &text, int depth);

    // Whether a filled line from the central topic, about to be painted
    // with painter in the paint pass under way, is painted over by the
    // lines from the central topic painted after it and by that topic (a
    // big map's lines from the centre run over each other by the
    // thousand), so that leaving it out changes the picture only along the
    // antialiased edges of those lines. False outside a pass of a view or
    // of render(), or with another painter or transform.
    bool branchLineCovered(const TreeGraphicsLine *line, const QPainter *painter);
    // How many lines the last paint pass that painted any left out so.
    int coveredLineCount() const { return m_coveredLineCount; }
    // How many paint passes over the scene began so far.
    quint64 paintPassCount() const { return m_paintPassCount; }

    double nodeMarginLeft(int depth) const;
    double nodeMarginRight(int depth) const;
    double nodeMarginTop(int depth) const;
    double nodeMarginBottom(int depth) const;
    double nodePaddingLeft(int depth) const;
    double nodePaddingRight(int depth) const;
    double nodePaddingTop(int depth) const;
    double nodePaddingBottom(int depth) const;

    QString toNodePathStr(std::vector<int> path) const;
    std::vector<int> toNodePath(const QString &pathStr) const;
    std::vector<int> pathOfItem(TreeGraphicsItem *item) const;
    TreeGraphicsItem *itemOfPath(std::vector<int> path) const;

    bool selectByNewPath(std::vector<int> path);
    void restoreSelection();

    void setDragModeEnabled(bool enabled);
    bool dragModeEnabled() const { return m_dragModeEnabled; }

    void addChildTopic() { handleTabKeyPressEvent(); }
    void addSiblingTopic() { handleEnterKeyPressEvent(); }
    void deleteSelectedTopic() { handleDeleteKeyPressEvent(); }

    TreeGraphicsItem *draggedOverItem() const { return m_draggedOverItem; }
    void setDraggedOverItem(TreeGraphicsItem *item);
    TreeGraphicsItem *draggedClosestSiblingItem() const { return m_draggedClosestSiblingItem; }
    void setDraggedClosestSiblingItem(TreeGraphicsItem *item) { m_draggedClosestSiblingItem = item; }
    TreeGraphicsItem *draggedClosestParentItem() const { return m_draggedClosestParentItem; }
    void setDraggedClosestParentItem(TreeGraphicsItem *item) { m_draggedClosestParentItem = item; }

    bool selectPrevSibling(TreeGraphicsItem *item);
    bool selectNextSibling(TreeGraphicsItem *item);
    bool selectFirstSibling(TreeGraphicsItem *item);
    bool selectLastSibling(TreeGraphicsItem *item);
    bool selectParent(TreeGraphicsItem *item);
    bool selectFirstChild(TreeGraphicsItem *item);
    bool selectLastChild(TreeGraphicsItem *item);
    bool selectParentNextSibling(TreeGraphicsItem *item);
    bool selectParentPrevSibling(TreeGraphicsItem *item);
    int siblingCount(TreeGraphicsItem *item);

    void insertNode(const QString &parentPathStr, int index, const QString &text);
    void deleteNode(const QString &pathStr);

    static bool isVerticalLayout(LayoutType type) { return type == Downward || type == Upward; }

signals:
    void tabKeyPressEvent();
    void mousePressed();
    void ctrlShiftReturnTriggered();
    void draggingModeEnabling();
    void draggingModeDisabling();
    void mouseHoveredOnItem(QRectF itemRect, QString nodePathStr);
    void mouseDraggingItem();
    void mouseDroppedItem();
    void nodeEditingStarted();
    // A topic's edit is over, whatever became of its text (reported by
    // nodeTextEdited first, when there is any).
    void nodeEditingFinished();
    void nodeInsertingRequested(QString parentPathStr, QVariant parentNodeData, int rowToInsert, QString nodeText);
    void nodeTextEdited(QVariant nodeData, QString newHeadingText);
    void nodeDeletingRequested(QString nodePathStr, QVariant nodeData);

protected slots:
    void doLayout();
    void handleEditingUserEvent(QString inputText = QString());
    void handleEnterKeyPressEvent();
    void handleTabKeyPressEvent();
    void handleDeleteKeyPressEvent();
    bool handleLeftKeyPressEvent();
    bool handleRightKeyPressEvent();
    bool handleUpKeyPressEvent();
    bool handleDownKeyPressEvent();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    // A paint pass starts with the background and ends with the foreground.
    void drawBackground(QPainter *painter, const QRectF &rect) override;
    void drawForeground(QPainter *painter, const QRectF &rect) override;

    TreeGraphicsItem *createTreeItem(std::shared_ptr<VisibleTree> node, std::vector<int> path, int branchIndex);
    TreeGraphicsLine *createLine(TreeGraphicsItem *parent, TreeGraphicsItem *child);
    std::shared_ptr<VisibleTree> applyBranchSpacing(std::shared_ptr<VisibleTree> tree);
    std::shared_ptr<VisibleTree> addAlignmentOffsets(std::shared_ptr<VisibleTree> tree, double offset);
    double calculateChildrenAlignmentOffset(std::shared_ptr<VisibleTree> node,
                                            std::shared_ptr<std::vector<std::shared_ptr<VisibleTree>>> children);
    void updateTreeItemPosition(std::shared_ptr<VisibleTree> node, std::vector<int> path);
    std::shared_ptr<VisibleTree> rebuildVisibleNode(std::shared_ptr<VisibleTree> node,
                                                    std::shared_ptr<VisibleTree> parent);

private:
    // The side of a Standard map a topic lies on: main topics split in two
    // halves once there are more than three.
    bool onLeftSideOfStandard(const std::vector<int> &path) const;
    QString newTopicText(const std::vector<int> &parentPath, int count) const;
    void requestInsert(const std::vector<int> &parentPath, TreeGraphicsItem *parentItem, int row);
    bool selectByArrow(TreeGraphicsItem *item, int key);
    bool handleArrow(int key, const char *name);
    void clearDragTargets();
    bool reuseItems(const std::shared_ptr<VisibleTree> &tree);
    // After a move of topics (the shown tree with subtrees taken elsewhere):
    // the items and lines of the topics that keep their order are kept.
    bool reuseMovedItems(const std::shared_ptr<VisibleTree> &shown, const std::shared_ptr<VisibleTree> &tree);
    void findCoveredLines();
    void refreshCoverStore(const QList<TreeGraphicsLine *> &lines);

    bool m_debugEnabled = false;
    TreeCanvasTheme m_theme;
    TreeGraphicsItem *m_centralItem = nullptr;
    TreeGraphicsItem *m_draggedOverItem = nullptr;
    TreeGraphicsItem *m_draggedClosestSiblingItem = nullptr;
    TreeGraphicsItem *m_draggedClosestParentItem = nullptr;
    std::shared_ptr<VisibleTree> m_visibleTree;
    LayoutType m_layoutType = Standard;
    QHash<QString, TreeGraphicsItem *> m_itemsByPath;
    // The same the other way round: an item's path without a walk of all.
    QHash<TreeGraphicsItem *, QString> m_pathsByItem;
    std::vector<int> m_selectedPath;
    bool m_dragModeEnabled = false;
    bool m_mouseDragging = false;
    QGraphicsRectItem *m_debugRect = nullptr;
    // Items are kept for a new tree of the same shape only when they were
    // made with the current theme.
    int m_themeGeneration = 0;
    int m_itemsThemeGeneration = -1;
    // The next layout pass places every line, not only those of topics
    // that moved: the items were just made.
    bool m_linesToPlace = false;
    // Topics given a node of another size since the last layout pass.
    QSet<TreeGraphicsItem *> m_resizedItems;
    // The paint pass under way: its transform to the device and the area
    // it paints (in scene coordinates); the lines from the central topic it
    // can leave out, found on the first line painted, are marked with its
    // number.
    struct PaintPass
    {
        bool open = false;
        bool measured = false;
        quint64 id = 0;
        const QPainter *painter = nullptr;
        QTransform toDevice;
        QRectF area;
    };
    PaintPass m_paintPass;
    quint64 m_paintPassCount = 0;
    // The outlines of the lines from the central topic, in their order,
    // for the check of which of them are covered: made from the paths the
    // lines had then.
    BranchLineCover::Store m_coverStore;
    std::vector<const TreeGraphicsLine *> m_coverLines;
    std::vector<QPainterPath> m_coverPaths;
    int m_coveredLineCount = 0;
};

} // namespace tidytree
