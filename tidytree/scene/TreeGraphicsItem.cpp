/*
 * Shows and edits one topic of the tree as a text item that puts off making its text document
 * until something needs it. The constructor only has the text measured, and bounds, shape and
 * sketched painting work from that size; the first full paint, text access or ordinary event goes
 * through ensureTextDocument(), after which the inherited document supplies text and size. An edit
 * runs from startEditing() to focusOutEvent(), which hands the new text to the scene by signal and
 * leaves the node as it is. Drag and hover state sits in flags that painting and the placing of
 * the lines read, so a change of flag needs a repaint or updateLinesPos() to show.
 */
#include "tidytree/scene/TreeGraphicsItem.h"

#include "tidytree/scene/TreeGraphicsLine.h"
#include "tidytree/scene/TreeGraphicsScene.h"
#include "tidytree/scene/TopicTextMetrics.h"
#include "utils/QtLog.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <vector>

namespace tidytree {

// Makes no text document. The order of the last steps matters: the depth picks the item theme, the
// theme gives the font, and the font and the theme's widest content give the measured size that
// boundingRect() uses until the document exists. A null node counts as depth 0 with empty text.
TreeGraphicsItem::TreeGraphicsItem(std::shared_ptr<VisibleTree> node, const TreeCanvasTheme &theme,
                                   int branchIndex, QGraphicsItem *parent)
    : QGraphicsTextItem(parent)
    , m_node(std::move(node))
    , m_branchIndex(branchIndex)
{
    setDragModeEnabled(false);
    m_canvasTheme = theme;
    m_itemTheme = m_canvasTheme.itemTheme(m_node ? m_node->depth : 0);
    m_textFont = fontOf(m_itemTheme);
    m_pendingTextSize = measuredTextSize();
}

// A pixel size of zero or less leaves the application's default font as it is; QFont would refuse
// such a size with a warning.
QFont TreeGraphicsItem::fontOf(const TreeItemTheme &itemTheme)
{
    QFont font;
    if (itemTheme.fontPixelSize > 0)
        font.setPixelSize(itemTheme.fontPixelSize);
    return font;
}

// Measures with the same font, text and width limit that ensureTextDocument() and adjustWidth()
// use later. They have to stay in step, or the topic would change size when its document is made.
QSizeF TreeGraphicsItem::measuredTextSize() const
{
    return TopicTextMetrics::documentSize(m_textFont, m_itemTheme.maxContentWidth, m_node ? m_node->text : QString());
}

// Turns the measured topic into one with a real document, once. It is const because const readers
// such as document() and font() set it off, hence the cast. QGraphicsTextItem's accessors are not
// virtual, so a call through a base pointer or a qualified call does not pass through here.
void TreeGraphicsItem::ensureTextDocument() const
{
    if (m_textReady)
        return;
    auto *self = const_cast<TreeGraphicsItem *>(this);
    // The bounds change from the measured size to the document's own: the
    // scene's index must hear of it, or it keeps the item under its old
    // bounds and paints it after it was deleted.
    self->prepareGeometryChange();
    // Set before the text goes in: setTopicText() calls document() and setTextWidth(), which come
    // back to this method and would recurse without end if the flag were still false.
    self->m_textReady = true;
    // Without a pixel size in the theme the document keeps the item's own default font, matching
    // what fontOf() returns for the measurement.
    if (m_itemTheme.fontPixelSize > 0) {
        self->m_widthDocument = nullptr;
        self->QGraphicsTextItem::setFont(m_textFont);
    }
    self->setTopicText(m_node ? m_node->text : QString());
}

QTextDocument *TreeGraphicsItem::document() const
{
    ensureTextDocument();
    return QGraphicsTextItem::document();
}

QString TreeGraphicsItem::toPlainText() const
{
    ensureTextDocument();
    return QGraphicsTextItem::toPlainText();
}

// The document is made first even though its text is replaced at once; otherwise a later
// ensureTextDocument() would overwrite the new text with the node's.
void TreeGraphicsItem::setPlainText(const QString &text)
{
    ensureTextDocument();
    QGraphicsTextItem::setPlainText(text);
}

QFont TreeGraphicsItem::font() const
{
    ensureTextDocument();
    return QGraphicsTextItem::font();
}

void TreeGraphicsItem::setFont(const QFont &font)
{
    ensureTextDocument();
    // The cached line width was measured in the old font. Dropping the document pointer forces
    // adjustWidth() to measure again, even if the document's revision number has not moved.
    m_widthDocument = nullptr;
    QGraphicsTextItem::setFont(font);
}

qreal TreeGraphicsItem::textWidth() const
{
    ensureTextDocument();
    return QGraphicsTextItem::textWidth();
}

void TreeGraphicsItem::setTextWidth(qreal width)
{
    ensureTextDocument();
    QGraphicsTextItem::setTextWidth(width);
}

QTextCursor TreeGraphicsItem::textCursor() const
{
    ensureTextDocument();
    return QGraphicsTextItem::textCursor();
}

void TreeGraphicsItem::setTextCursor(const QTextCursor &cursor)
{
    ensureTextDocument();
    QGraphicsTextItem::setTextCursor(cursor);
}

void TreeGraphicsItem::setTextInteractionFlags(Qt::TextInteractionFlags flags)
{
    ensureTextDocument();
    QGraphicsTextItem::setTextInteractionFlags(flags);
}

bool TreeGraphicsItem::sceneEvent(QEvent *event)
{
    // The scene tells every topic when the window is activated or not; that
    // needs no text, and making it for every topic of a big map would cost
    // seconds at each switch of windows.
    const QEvent::Type type = event->type();
    // For all other events the document is made beforehand, as the inherited handlers reach the
    // text directly and not through the accessors of this class.
    if (type != QEvent::WindowActivate && type != QEvent::WindowDeactivate)
        ensureTextDocument();
    return QGraphicsTextItem::sceneEvent(event);
}

void TreeGraphicsItem::setTopicText(const QString &text)
{
    // Font and alignment are in place before the text arrives, so that the
    // text is laid out once; the insertion leaves nothing to undo.
    QTextDocument *doc = document();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    // Drops the wrap of the former text, so that adjustWidth() below decides from an unwrapped
    // document whether the new text needs one.
    setTextWidth(-1);
    QTextCursor cursor(doc);
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cursor.mergeBlockFormat(format);
    cursor.insertText(text);
    doc->setUndoRedoEnabled(true);
    adjustWidth();
    cursor.clearSelection();
    setTextCursor(cursor);
}

// Gives an existing topic another node in place of building a new item. The item theme, font and
// branch index stay, so the new node must call for the same theme entry as the old one; the list
// of lines is left alone as well.
void TreeGraphicsItem::reuseFor(std::shared_ptr<VisibleTree> node)
{
    // Only what changes is done again: a topic whose text stays is neither
    // measured nor repainted (an edit of one heading of a big map keeps
    // thousands of topics as they are).
    const QString oldText = m_node ? m_node->text : QString();
    m_node = std::move(node);
    const QString text = m_node ? m_node->text : QString();
    // The flags are cleared further down, and each of them may have changed how the topic was
    // painted, so one that is set now calls for a repaint even if the text stays the same.
    bool repaint = m_hovered || m_dragging || m_droppableNearby || m_draggedOver;
    if (m_textReady) {
        // Compared with the document and not with the old node's text, because an edit may have
        // changed the document without changing the node.
        if (toPlainText() != text) {
            setTopicText(text);
            repaint = true;
        }
    } else if (text != oldText) {
        const QSizeF size = measuredTextSize();
        // Two texts can measure the same; then the scene's index need not hear of it, but the
        // topic is still repainted for its new words.
        if (size != m_pendingTextSize) {
            prepareGeometryChange();
            m_pendingTextSize = size;
        }
        repaint = true;
    }
    setDragModeEnabled(false);
    m_hovered = false;
    m_dragging = false;
    m_droppableNearby = false;
    m_draggedOver = false;
    if (m_previewLine) {
        delete m_previewLine;
        m_previewLine = nullptr;
    }
    setVisible(true);
    if (repaint)
        update();
}

TreeGraphicsItem::~TreeGraphicsItem() = default;

// Swaps the node and nothing else: neither the document nor the measured size follows. reuseFor()
// is the call that brings them up to date.
void TreeGraphicsItem::setNode(std::shared_ptr<VisibleTree> node)
{
    m_node = std::move(node);
}

// Takes lines at either end of the topic, those to its children as well as the one from its
// parent. Code that walks the list therefore checks parentItem() before going down. The topic's
// destructor does not delete them.
void TreeGraphicsItem::addLine(TreeGraphicsLine *line)
{
    m_lines.append(line);
}

void TreeGraphicsItem::setBranchIndex(int index)
{
    if (index == m_branchIndex)
        return;
    m_branchIndex = index;
    // The topic's underline and border and the lines it is painted with
    // take the branch's colour.
    update();
    for (TreeGraphicsLine *line : qAsConst(m_lines))
        line->update();
}

// Must stay in step with the order of fills in paint(): a true answer means the whole shape gets
// an opaque colour, so anything that can make the fill translucent, or replace it by another
// colour, has to give false here.
bool TreeGraphicsItem::coversWhatIsBelow() const
{
    // As paint() fills the shape: the theme's background, unless the topic
    // is dragged, dragged over or being edited.
    if (m_dragging || m_draggedOver || isEditing() || effectiveOpacity() < 1.0)
        return false;
    return m_itemTheme.backgroundColor.isValid() && m_itemTheme.backgroundColor.alpha() == 255;
}

QColor TreeGraphicsItem::branchColor() const
{
    return m_canvasTheme.branchColor(m_branchIndex);
}

// The interaction flags are the only record of an edit in progress; startEditing() sets them and
// endEditing() clears them, so there is no second flag to keep in step.
bool TreeGraphicsItem::isEditing() const
{
    return (textInteractionFlags() & Qt::TextEditorInteraction) != 0;
}

// Aligns every paragraph of the document. With keepCursorAtEnd the move to the end also drops the
// selection and leaves the caret behind the last character, ready for typing.
void TreeGraphicsItem::alignText(Qt::Alignment alignment, bool keepCursorAtEnd)
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.mergeBlockFormat(format);
    if (keepCursorAtEnd)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.clearSelection();
    setTextCursor(cursor);
}

// The interaction flags come before setFocus(), since a text item without interaction cannot take
// the focus. The scene's nodeEditingStarted is answered by nodeEditingFinished from
// focusOutEvent().
void TreeGraphicsItem::startEditing()
{
    alignText(Qt::AlignHCenter | Qt::AlignVCenter, true);
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setFocus(Qt::OtherFocusReason);
    if (auto *treeScene = qobject_cast<TreeGraphicsScene *>(scene()))
        emit treeScene->nodeEditingStarted();
}

void TreeGraphicsItem::endEditing()
{
    alignText(Qt::AlignHCenter | Qt::AlignVCenter, false);
    // Without interaction the item cannot keep the focus: the focus-out that
    // follows reports the text.
    setTextInteractionFlags(Qt::NoTextInteraction);
}

// The flags run opposite to the argument: true makes the topic neither movable nor selectable,
// false, as the constructor and reuseFor() pass it, allows both.
void TreeGraphicsItem::setDragModeEnabled(bool enabled)
{
    setFlag(QGraphicsItem::ItemIsMovable, !enabled);
    setFlag(QGraphicsItem::ItemIsSelectable, !enabled);
    setFlag(QGraphicsItem::ItemSendsScenePositionChanges, !enabled);
}

// Wraps the text at the widest content, or undoes the wrap once the text fits on one line; a text
// width of -1 means no wrap. With a limit of 300, a text 420 wide gets the width 300, and after an
// edit down to 250 it goes back to -1.
void TreeGraphicsItem::adjustWidth()
{
    const QTextDocument *doc = document();
    // Measuring the text is the costly part and paint() calls this each time, so the width is kept
    // until the document or its revision changes. setFont() resets the pointer for the same
    // reason.
    if (doc != m_widthDocument || doc->revision() != m_widthRevision) {
        m_lineWidth = QFontMetricsF(font()).horizontalAdvance(toPlainText());
        m_widthDocument = doc;
        m_widthRevision = doc->revision();
    }
    const double w = m_lineWidth;
    const double maxWidth = m_itemTheme.maxContentWidth;
    if (qFuzzyCompare(textWidth(), -1.0)) {
        if (w > maxWidth) {
            setTextWidth(maxWidth);
            QtLog::debug() << "TreeGraphicsItem::paint - currTextWidth=" << w;
        }
    } else if (w <= maxWidth) {
        setTextWidth(-1);
    }
}

// The padding and the room for the selection frame are added before the fraction is cut off: 5 and
// 2.5 give 7, not 7.5.
QMarginsF TreeGraphicsItem::paddingOf(const TreeItemTheme &itemTheme, double selectionPadding)
{
    return QMarginsF(std::trunc(itemTheme.paddingLeft + selectionPadding),
                     std::trunc(itemTheme.paddingTop + selectionPadding),
                     std::trunc(itemTheme.paddingRight + selectionPadding),
                     std::trunc(itemTheme.paddingBottom + selectionPadding));
}

// The text box starts at the item's origin in both cases, so the padding reaches into negative
// coordinates: with a left padding of 7 the bounds start at x = -7. Changes to the pending size or
// to the readiness flag need prepareGeometryChange() first.
QRectF TreeGraphicsItem::boundingRect() const
{
    const QRectF text = m_textReady ? QGraphicsTextItem::boundingRect() : QRectF(QPointF(0, 0), m_pendingTextSize);
    return text + paddingOf(m_itemTheme, m_canvasTheme.selectionPadding);
}

// Builds the outline within content, without regard to any item's state. An unknown shape number
// gives an empty path, so nothing is filled or outlined for it.
QPainterPath TreeGraphicsItem::shapePath(int backgroundShape, const QRectF &content, double borderRadius)
{
    const double x = content.x();
    const double y = content.y();
    const double w = content.width();
    const double h = content.height();
    QPainterPath path;
    switch (backgroundShape) {
    case TreeItemTheme::Rectangle:
        path.addRect(content);
        break;
    case TreeItemTheme::RoundedRectangle:
        path.addRoundedRect(content, borderRadius, borderRadius, Qt::AbsoluteSize);
        break;
    case TreeItemTheme::CurvedRectangle:
        // Runs from a quarter down the left side over the top to the right and back along the
        // bottom. Each corner is the control point of a curve to the middle of the top or bottom
        // edge, which leaves only the middle half of the sides straight.
        path.moveTo(x, y + h / 4);
        path.quadTo(x, y, x + w / 2, y);
        path.quadTo(x + w, y, x + w, y + h / 4);
        path.lineTo(x + w, y + 3 * h / 4);
        path.quadTo(x + w, y + h, x + w / 2, y + h);
        path.quadTo(x, y + h, x, y + 3 * h / 4);
        path.lineTo(x, y + h / 4);
        break;
    case TreeItemTheme::SemiCircleRectangle:
        // A radius of half the height turns the short ends into half circles: content 100 by 40
        // gets a radius of 20.
        path.addRoundedRect(content, h / 2, h / 2, Qt::AbsoluteSize);
        break;
    case TreeItemTheme::Ellipse:
        path.addEllipse(content);
        break;
    case TreeItemTheme::HexagonHorizontal: {
        // The slant depends on the height alone, so the points keep their angle however long the
        // text is: a height of 40 puts the upper and lower corners 12 in from the ends.
        const double inset = 0.3 * h;
        path.addPolygon(QPolygonF({QPointF(x, y + h / 2), QPointF(x + inset, y), QPointF(x + w - inset, y),
                                   QPointF(x + w, y + h / 2), QPointF(x + w - inset, y + h),
                                   QPointF(x + inset, y + h), QPointF(x, y + h / 2)}));
        break;
    }
    case TreeItemTheme::HexagonVertical:
        path.addPolygon(QPolygonF({QPointF(x, y + h / 6), QPointF(x + w / 2, y), QPointF(x + w, y + h / 6),
                                   QPointF(x + w, y + 5 * h / 6), QPointF(x + w / 2, y + h),
                                   QPointF(x, y + 5 * h / 6), QPointF(x, y + h / 6)}));
        break;
    default:
        break;
    }
    return path;
}

// Takes the room for the selection frame off the bounds again, leaving the text with its own
// padding. With a padding of 5 and a selection padding of 2.5 the bounds add 7, 2 comes off here,
// and 5 remain.
QPainterPath TreeGraphicsItem::shape() const
{
    const double p = std::trunc(m_canvasTheme.selectionPadding);
    const QRectF content = boundingRect().adjusted(p, p, -p, -p);
    return shapePath(m_itemTheme.backgroundShape, content, m_itemTheme.borderRadius);
}

void TreeGraphicsItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    auto *treeScene = qobject_cast<TreeGraphicsScene *>(scene());
    if (!treeScene) {
        QtLog::warning() << "TreeGraphicsItem::paint - no scene associated.";
        return;
    }
    // Zoomed out so far on the screen that the text would be a few pixels
    // high, the topic is sketched: its shape and marks without
    // antialiasing, its text as bars in the text's colour, and no text
    // document made for it. A picture made of the scene (no widget) is
    // always painted whole.
    const double scale = QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    const bool sketched = widget && sketchedAt(scale);
    // Set ahead of save(), so it still holds after restore(), when the inherited text painting
    // runs.
    painter->setRenderHint(QPainter::Antialiasing, !sketched);
    if (!sketched) {
        ensureTextDocument();
        adjustWidth();
    }

    // The inherited text painting must draw no selection or focus frame.
    QStyleOptionGraphicsItem textOption(*option);
    textOption.state = QStyle::State_None;
    const bool selected = option->state & QStyle::State_Selected;
    const bool editing = isEditing();

    QColor textColor = editing ? m_itemTheme.textColorEditing : m_itemTheme.textColor;
    if (!editing && m_dragging)
        textColor.setAlphaF(0.5);
    // The text's colour goes to the text machinery only when the text is
    // painted: setting it makes that machinery, text document and all.
    if (!sketched && QGraphicsTextItem::defaultTextColor() != textColor)
        setDefaultTextColor(textColor);

    const double sp = m_canvasTheme.selectionPadding;
    // Read only after adjustWidth(), which may wrap the text anew and so change the bounds and the
    // shape.
    const QRectF bounds = boundingRect();
    const QPainterPath path = shape();
    painter->save();
    bool insertionBarOnly = false;
    if (m_dragging && m_droppableNearby) {
        QColor color = m_canvasTheme.dragAndDropHighlightColor;
        color.setAlphaF(0.5);
        TreeGraphicsItem *sibling = treeScene->draggedClosestSiblingItem();
        // Close to a sibling the dragged topic shrinks to a bar 6 thick that marks the place
        // between siblings: upright for the vertical layouts, lying for the others. At a bounds
        // width of 100 the upright bar covers 47 to 53 from the left edge. Border, underline and
        // text bars are then left out.
        if (sibling && sibling != this && collidesWithItem(sibling, Qt::IntersectsItemShape)) {
            const LayoutType layout = treeScene->layoutType();
            const bool vertical = layout == Downward || layout == Upward;
            const QRectF bar = vertical
                ? QRectF(bounds.x() + bounds.width() / 2 - 3, bounds.y() + sp, 6, bounds.height() - 2 * sp)
                : QRectF(bounds.x() + sp, bounds.y() + bounds.height() / 2 - 3, bounds.width() - 2 * sp, 6);
            painter->fillRect(bar, color);
            insertionBarOnly = true;
        } else {
            painter->fillPath(path, color);
        }
    } else if (m_dragging) {
        QColor color = m_canvasTheme.selectionBorderColor;
        color.setAlphaF(0.5);
        painter->fillPath(path, color);
    } else if (m_draggedOver) {
        painter->fillPath(path, m_canvasTheme.dragAndDropHighlightColor);
    } else if (m_itemTheme.backgroundColor.isValid()) {
        // This comes before the test for editing, so the canvas background serves as a fill only
        // for an edited topic whose theme has no background of its own.
        painter->fillPath(path, m_itemTheme.backgroundColor);
    } else if (editing) {
        painter->fillPath(path, m_canvasTheme.backgroundColor);
    }

    if (!insertionBarOnly) {
        if (m_itemTheme.borderWidth > 0) {
            const QColor color = m_itemTheme.borderUsingBranchColor ? branchColor() : m_itemTheme.borderColor;
            if (color.isValid()) {
                painter->setPen(QPen(color, m_itemTheme.borderWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
                painter->setBrush(Qt::NoBrush);
                painter->drawPath(path);
            }
        }
        if (m_itemTheme.underlineWidth > 0) {
            painter->setPen(QPen(branchColor(), m_itemTheme.underlineWidth, Qt::SolidLine));
            const double lineY = bounds.y() + bounds.height() - sp;
            painter->drawLine(QPointF(bounds.x() + sp, lineY), QPointF(bounds.x() + bounds.width() - sp, lineY));
        }
        if (!m_dragging) {
            // Only one frame is drawn: editing goes before selection, and selection before hover.
            QPen framePen;
            if (editing)
                framePen = QPen(m_canvasTheme.selectionBorderColor, 2.0, Qt::DotLine);
            else if (selected)
                framePen = QPen(m_canvasTheme.selectionBorderColor, 2.0, Qt::SolidLine);
            else if (m_hovered)
                framePen = QPen(m_canvasTheme.hoveredBorderColor, 2.0, Qt::SolidLine);
            else
                framePen = QPen(Qt::NoPen);
            if (framePen.style() != Qt::NoPen) {
                painter->setPen(framePen);
                painter->setBrush(Qt::NoBrush);
                painter->drawRoundedRect(bounds, 2.0, 2.0);
            }
        }
    }
    if (sketched && !insertionBarOnly)
        paintTextBars(painter, textColor);
    painter->restore();
    if (!sketched)
        QGraphicsTextItem::paint(painter, &textOption, widget);
}

bool TreeGraphicsItem::sketchedAt(double scale) const
{
    if (isEditing())
        return false;
    return scale * textLineHeight() < SKETCHED_TEXT_HEIGHT;
}

double TreeGraphicsItem::textLineHeight() const
{
    // A negative value means not measured yet. It can be kept for good because the font it is
    // measured in is set only in the constructor.
    if (m_textLineHeight < 0)
        m_textLineHeight = QFontMetricsF(m_textFont).height();
    return m_textLineHeight;
}

void TreeGraphicsItem::paintTextBars(QPainter *painter, const QColor &textColor) const
{
    // One bar per line of the text, as wide as the text's box, a third of
    // a line high and about as light as the text's few pixels would show.
    const QSizeF size = m_textReady ? QGraphicsTextItem::boundingRect().size() : m_pendingTextSize;
    const double margin = TopicTextMetrics::documentMargin();
    const QRectF text = QRectF(QPointF(0, 0), size).adjusted(margin, margin, -margin, -margin);
    const double lineHeight = textLineHeight();
    if (text.width() <= 0 || text.height() <= 0 || lineHeight <= 0)
        return;
    QColor color = textColor;
    color.setAlphaF(color.alphaF() * 0.35);
    const int lines = qMax(1, int(std::lround(text.height() / lineHeight)));
    const double barHeight = lineHeight / 3;
    for (int i = 0; i < lines; ++i) {
        const double y = text.top() + (i + 0.5) * lineHeight - barHeight / 2;
        painter->fillRect(QRectF(text.left(), y, text.width(), barHeight), color);
    }
}

void TreeGraphicsItem::focusOutEvent(QFocusEvent *event)
{
    QtLog::debug() << "TreeGraphicsItem::focusOutEvent...";
    QString text;
    // Read before endEditing(), which clears the state; the rest of the method depends on whether
    // this loss of focus closed an edit. Without an edit no signal goes out.
    const bool edited = isEditing();
    if (edited) {
        endEditing();
        text = toPlainText();
    }
    QGraphicsTextItem::focusOutEvent(event);
    if (!edited)
        return;
    auto *treeScene = qobject_cast<TreeGraphicsScene *>(scene());
    if (!treeScene) {
        QtLog::warning() << "TreeGraphicsItem::focusOutEvent - no scene associated.";
        return;
    }
    // An emptied topic is not reported as edited, so its node keeps the old text, but
    // nodeEditingFinished below is still sent. The order is fixed: first the new text, then the
    // end of the edit.
    if (!text.isEmpty()) {
        const QVariant data = m_node ? m_node->data : QVariant();
        QtLog::debug() << "TreeGraphicsItem::focusOutEvent - node=" << (m_node ? m_node->text : QString())
                       << ", data=" << data;
        emit treeScene->nodeTextEdited(data, text);
    }
    emit treeScene->nodeEditingFinished();
}

void TreeGraphicsItem::keyPressEvent(QKeyEvent *event)
{
    // No line break ever goes into a topic: Return ends the edit instead.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEditing())
            endEditing();
        event->accept();
        return;
    }
    QGraphicsTextItem::keyPressEvent(event);
}

void TreeGraphicsItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    QtLog::debug() << "TreeGraphicsItem::mouseDoubleClickEvent...";
    // Editing starts first, so that the inherited handler already finds editable text for the
    // double click.
    startEditing();
    QGraphicsTextItem::mouseDoubleClickEvent(event);
}

void TreeGraphicsItem::focusInEvent(QFocusEvent *event)
{
    QtLog::debug() << "TreeGraphicsItem::focusInEvent...";
    QGraphicsTextItem::focusInEvent(event);
}

void TreeGraphicsItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    QtLog::debug() << "TreeGraphicsItem::mousePressEvent...";
    QGraphicsTextItem::mousePressEvent(event);
}

void TreeGraphicsItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    m_hovered = true;
    repaintHoverFrame();
    if (auto *treeScene = qobject_cast<TreeGraphicsScene *>(scene())) {
        emit treeScene->mouseHoveredOnItem(mapRectToScene(boundingRect()),
                                           treeScene->toNodePathStr(treeScene->pathOfItem(this)));
    }
    QGraphicsTextItem::hoverEnterEvent(event);
}

void TreeGraphicsItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    m_hovered = false;
    repaintHoverFrame();
    QGraphicsTextItem::hoverLeaveEvent(event);
}

void TreeGraphicsItem::repaintHoverFrame()
{
    // The hover frame gives way to the frame of the selection or the
    // editing, and no frame shows while the topic is dragged.
    if (m_dragging || isSelected() || isEditing() || !isVisible())
        return;
    // The scene repaints the area under the topic without marking the
    // topic itself for a repaint: marking an item has the scene look over
    // all of its items before the next paint, and a scroll of a big map
    // under a resting pointer hovers a topic at each step.
    if (QGraphicsScene *treeScene = scene())
        treeScene->update(sceneBoundingRect());
}

void TreeGraphicsItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    // Only the left button drags a topic.
    const QPoint moved = event->screenPos() - event->buttonDownScreenPos(Qt::LeftButton);
    // Judged anew at each move, in screen pixels and so independent of the zoom: with a start
    // distance of 10, a move of 6 across and 4 down counts as a drag, and going back closer to the
    // press point ends it.
    m_dragging = (event->buttons() & Qt::LeftButton) && moved.manhattanLength() >= QApplication::startDragDistance();
    setZValue(100);
    QGraphicsTextItem::mouseMoveEvent(event);
}

void TreeGraphicsItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QtLog::debug() << "TreeGraphicsItem::mouseReleaseEvent...";
    m_dragging = false;
    m_droppableNearby = false;
    update();
    QGraphicsTextItem::mouseReleaseEvent(event);
}

QVariant TreeGraphicsItem::itemChange(GraphicsItemChange change, const QVariant &value)
{
    return QGraphicsTextItem::itemChange(change, value);
}

void TreeGraphicsItem::setDraggedOver(bool draggedOver)
{
    m_draggedOver = draggedOver;
    update();
}

void TreeGraphicsItem::setDroppableNearby(bool nearby)
{
    m_droppableNearby = nearby;
    auto *treeScene = qobject_cast<TreeGraphicsScene *>(scene());
    // With false only the flag changes; the preview line is hidden by the next updateLinesPos().
    if (!nearby || !treeScene)
        return;
    TreeGraphicsItem *prospectiveParent = nullptr;
    if (TreeGraphicsItem *sibling = treeScene->draggedClosestSiblingItem()) {
        // A sibling's path without its last step leads to the parent both would share. The check
        // for an empty path keeps pop_back() from running on nothing.
        NodePath path = treeScene->pathOfItem(sibling);
        if (!path.empty())
            path.pop_back();
        prospectiveParent = treeScene->itemOfPath(path);
    } else {
        prospectiveParent = treeScene->draggedClosestParentItem();
    }
    if (prospectiveParent) {
        // One preview line serves the whole drag and is moved from parent to parent; reuseFor()
        // deletes it.
        if (m_previewLine) {
            m_previewLine->setParentItem(prospectiveParent);
        } else {
            m_previewLine = new TreeGraphicsLine(prospectiveParent, this, true, nullptr);
            treeScene->addItem(m_previewLine);
        }
    }
    update();
    updateLinesPos();
}

// While the topic is dragged its lines and everything below it are hidden, and afterwards they are
// shown and placed again. The parent check matters: on the line from the topic's own parent,
// childItem() is this topic, which would otherwise hide itself. The preview line shows only during
// a drag with a place to drop nearby.
void TreeGraphicsItem::updateLinesPos()
{
    for (TreeGraphicsLine *line : qAsConst(m_lines)) {
        if (m_dragging) {
            line->hide();
            if (line->parentItem() == this)
                hideSubTree(line->childItem());
        } else {
            line->show();
            if (line->parentItem() == this)
                showSubTree(line->childItem());
            line->updatePosition();
        }
    }
    if (m_previewLine) {
        if (m_dragging && m_droppableNearby) {
            m_previewLine->show();
            m_previewLine->updatePosition();
        } else {
            m_previewLine->hide();
        }
    }
}

void TreeGraphicsItem::hideSubTree(TreeGraphicsItem *item)
{
    setSubTreeVisible(item, false);
}

void TreeGraphicsItem::showSubTree(TreeGraphicsItem *item)
{
    setSubTreeVisible(item, true);
}

void TreeGraphicsItem::setSubTreeVisible(TreeGraphicsItem *item, bool visible)
{
    // The item and everything below it, through the lines it is the parent
    // of; walked without recursion, so that no depth is too deep.
    std::vector<TreeGraphicsItem *> pending{item};
    while (!pending.empty()) {
        TreeGraphicsItem *current = pending.back();
        pending.pop_back();
        if (!current)
            continue;
        current->setVisible(visible);
        for (TreeGraphicsLine *line : qAsConst(current->m_lines)) {
            // Lines leading up to the parent are in the list too, and their child is the current
            // topic itself. Without this check it would be pushed again each time and the loop
            // would never end.
            if (line->parentItem() == current) {
                line->setVisible(visible);
                pending.push_back(line->childItem());
            }
        }
    }
}

} // namespace tidytree
