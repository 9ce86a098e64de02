#pragma once

#include "tidytree/theme/TreeCanvasTheme.h"
#include "tidytree/tree/VisibleTree.h"

#include <QGraphicsTextItem>
#include <QList>

namespace tidytree {

class TreeGraphicsLine;

// One topic of the mind map: the node's text in the topic style of its depth,
// on its background shape with border, underline and the frames of selection,
// hovering and editing. Edits its text in place and reports the result to the
// scene's listeners; shows how it is dragged and where it would land.
// Holds no topic data of its own: the node is shared with the scene's
// laid-out tree, the themes are copies taken when the item is made.
class TreeGraphicsItem : public QGraphicsTextItem
{
    Q_OBJECT

public:
    TreeGraphicsItem(std::shared_ptr<VisibleTree> node, const TreeCanvasTheme &theme, int branchIndex,
                     QGraphicsItem *parent = nullptr);
    ~TreeGraphicsItem() override;

    std::shared_ptr<VisibleTree> node() const { return m_node; }
    void setNode(std::shared_ptr<VisibleTree> node);
    // Shows another node of the same place and style as a newly made item
    // would: its text, no marks, no preview line, selectable and movable.
    void reuseFor(std::shared_ptr<VisibleTree> node);

    int branchIndex() const { return m_branchIndex; }

    QList<TreeGraphicsLine *> lines() const { return m_lines; }
    void addLine(TreeGraphicsLine *line);
    TreeGraphicsLine *previewLine() const { return m_previewLine; }

    TreeCanvasTheme canvasTheme() const { return m_canvasTheme; }
    TreeItemTheme itemTheme() const { return m_itemTheme; }
    // Without copying: for the hot paths of the scene and the lines.
    const TreeItemTheme &itemThemeRef() const { return m_itemTheme; }
    const TreeCanvasTheme &canvasThemeRef() const { return m_canvasTheme; }

    // The colour of the main-topic branch this topic belongs to; invalid for
    // the central topic and for a theme without branch colours.
    QColor branchColor() const;

    bool isEditing() const;
    void startEditing();
    void endEditing();

    // In the canvas-drag mode topics can be neither moved nor selected.
    void setDragModeEnabled(bool enabled);

    // Wraps the text at the style's widest content when it is wider, and
    // unwraps it once it fits again.
    void adjustWidth();

    void updateLinesPos();
    void hideSubTree(TreeGraphicsItem *item);
    void showSubTree(TreeGraphicsItem *item);

    bool dragging() const { return m_dragging; }
    bool droppableNearby() const { return m_droppableNearby; }
    bool draggedOver() const { return m_draggedOver; }
    void setDraggedOver(bool draggedOver);
    void setDroppableNearby(bool nearby);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The outline of a background shape on the content rectangle.
    static QPainterPath shapePath(int backgroundShape, const QRectF &content, double borderRadius);
    // The padding on each side of the text: the style's own plus the
    // selection padding, as whole numbers.
    static QMarginsF paddingOf(const TreeItemTheme &itemTheme, double selectionPadding);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void setTopicText(const QString &text);
    static void setSubTreeVisible(TreeGraphicsItem *item, bool visible);
    void alignText(Qt::Alignment alignment, bool keepCursorAtEnd);

    std::shared_ptr<VisibleTree> m_node;
    int m_branchIndex = -1;
    QList<TreeGraphicsLine *> m_lines;
    TreeGraphicsLine *m_previewLine = nullptr;
    TreeCanvasTheme m_canvasTheme;
    TreeItemTheme m_itemTheme;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_droppableNearby = false;
    bool m_draggedOver = false;
};

} // namespace tidytree
