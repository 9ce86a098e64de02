#pragma once

#include "tidytree/theme/TreeCanvasTheme.h"
#include "tidytree/tree/VisibleTree.h"

#include <QFont>
#include <QGraphicsTextItem>
#include <QList>
#include <QTextCursor>

namespace tidytree {

class TreeGraphicsLine;

// One topic of the mind map: the node's text in the topic style of its depth,
// on its background shape with border, underline and the frames of selection,
// hovering and editing. Edits its text in place and reports the result to the
// scene's listeners; shows how it is dragged and where it would land.
// Holds no topic data of its own: the node is shared with the scene's
// laid-out tree, the themes are copies taken when the item is made.
// The text document is made when the topic is first painted, edited or
// asked for its text: until then the topic's size comes from the measured
// sizes of TopicTextMetrics, so that a big map shows without a document per
// topic. The text accessors below stand in for the inherited ones and make
// the document first.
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
    // Puts the topic on another main topic's branch (its colours follow).
    void setBranchIndex(int index);

    QList<TreeGraphicsLine *> lines() const { return m_lines; }
    void addLine(TreeGraphicsLine *line);
    // The line to the parent first, if any, then those to the children in
    // their order, as a newly made topic lists them.
    void setLines(const QList<TreeGraphicsLine *> &lines) { m_lines = lines; }
    TreeGraphicsLine *previewLine() const { return m_previewLine; }

    TreeCanvasTheme canvasTheme() const { return m_canvasTheme; }
    TreeItemTheme itemTheme() const { return m_itemTheme; }
    // Without copying: for the hot paths of the scene and the lines.
    const TreeItemTheme &itemThemeRef() const { return m_itemTheme; }
    const TreeCanvasTheme &canvasThemeRef() const { return m_canvasTheme; }

    // The colour of the main-topic branch this topic belongs to; invalid for
    // the central topic and for a theme without branch colours.
    QColor branchColor() const;
    // Whether painting the topic fills its shape with an opaque colour
    // that hides what lies below it.
    bool coversWhatIsBelow() const;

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

    QTextDocument *document() const;
    QString toPlainText() const;
    void setPlainText(const QString &text);
    QFont font() const;
    void setFont(const QFont &font);
    qreal textWidth() const;
    void setTextWidth(qreal width);
    QTextCursor textCursor() const;
    void setTextCursor(const QTextCursor &cursor);
    void setTextInteractionFlags(Qt::TextInteractionFlags flags);
    // Whether the text document has been made yet.
    bool hasTextDocument() const { return m_textReady; }

    // The font of a topic style's text.
    static QFont fontOf(const TreeItemTheme &itemTheme);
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
    // Every event reaches the text machinery, so it is made first.
    bool sceneEvent(QEvent *event) override;

    // Below this height of a line of text in device pixels a topic is
    // sketched rather than painted with its text.
    static constexpr double SKETCHED_TEXT_HEIGHT = 6.0;
    // Whether the topic is sketched at this scale of the painter.
    bool sketchedAt(double scale) const;

private:
    void paintTextBars(QPainter *painter, const QColor &textColor) const;
    // The height of a line of the text's font, measured once.
    double textLineHeight() const;
    // Shows the change of the hover on the screen, when it changes the look.
    void repaintHoverFrame();
    void setTopicText(const QString &text);
    // Makes the text document with the topic's font and text, once.
    void ensureTextDocument() const;
    QSizeF measuredTextSize() const;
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
    // The text's font, and its size while no document is made.
    QFont m_textFont;
    QSizeF m_pendingTextSize;
    mutable double m_textLineHeight = -1;
    bool m_textReady = false;
    // The text's width on one line, measured for this revision of this
    // document (a paint asks for it each time).
    const QTextDocument *m_widthDocument = nullptr;
    int m_widthRevision = -1;
    double m_lineWidth = 0;
};

} // namespace tidytree
