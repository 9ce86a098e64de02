// The editor's own look: the line-number margin, the current-line and
// selection bands under the text, the tall blinking caret and the focus-mode
// dimming over it, and the scrolling that keeps the caret line in the middle.
#include "app/editing/editor/DocumentEdit.h"

#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/editor/DocumentEditChildren.h"
#include "app/editing/editor/FocusModeRange.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>
#include <QTimer>

#include <algorithm>

namespace {

// An image sits in the text as a fragment whose format carries the image object type, so the
// fragments are searched. A block without fragments gives false.
bool docEditPaintBlockHoldsImage(const QTextBlock &block)
{
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.isValid()
            && fragment.charFormat().intProperty(QTextFormat::ObjectType) == QTextFormat::ImageObject)
            return true;
    }
    return false;
}

// Where the table row of a line in a table's cell begins (the top of its
// cell's first line), or the line's own top outside tables.
qreal docEditPaintRowTop(const QAbstractTextDocumentLayout *layout, const QTextBlock &block)
{
    QTextCursor at(block);
    if (const QTextTable *table = at.currentTable()) {
        const QTextTableCell cell = table->cellAt(at);
        if (cell.isValid())
            return layout->blockBoundingRect(cell.firstCursorPosition().block()).top();
    }
    return layout->blockBoundingRect(block).top();
}

} // namespace

// Stretches Qt's caret rectangle evenly up and down, two pixels wide, in the coordinates of
// cursorRect. If the percentage were 120, a caret 20 high at y 50 would give tall 24, top 47 and
// height 25. A line holding an image is already as tall as the image, so its rectangle isn't
// stretched.
QRect DocumentEdit::customCursorRect(const QTextCursor &cursor) const
{
    const QRect r = cursorRect(cursor);
    if (docEditPaintBlockHoldsImage(cursor.block()))
        return QRect(QPoint(r.x(), r.y()), QPoint(r.x() + 1, r.bottom()));
    const qreal h = r.height();
    const qreal tall = h * CARET_HEIGHT_PERCENT / 100;
    const int top = static_cast<int>(r.y() - (tall - h) / 2 - 1);
    const int height = static_cast<int>(tall + 1);
    return QRect(r.x() - 1, top, 2, height);
}

QRect DocumentEdit::currentCursorRect() const
{
    return customCursorRect(textCursor());
}

qreal DocumentEdit::cursorLineHeight(const QTextCursor &cursor) const
{
    return qreal(cursorRect(cursor).height()) * CARET_HEIGHT_PERCENT / 100;
}

QWidget *DocumentEdit::lineNumberArea() const
{
    return m_lineNumberArea;
}

QWidget *DocumentEdit::editorCanvas() const
{
    return m_canvas;
}

QWidget *DocumentEdit::editorCover() const
{
    return m_cover;
}

// Counts the decimal digits of the block count and reserves that many nines plus 10 pixels. For
// 120 blocks the loop goes 120, 12, 1 and gives three digits, so the margin widens only when the
// count gains a digit.
int DocumentEdit::lineNumberAreaWidth() const
{
    int digits = 1;
    for (int count = qMax(1, document()->blockCount()); count >= 10; count /= 10)
        ++digits;
    return digits * QFontMetrics(m_lineNumberFont).horizontalAdvance(QLatin1Char('9')) + 10;
}

void DocumentEdit::setLineNumberVisible(bool visible)
{
    m_lineNumberArea->setVisible(visible);
    // The viewport margin must follow, since it is reserved only while the area is visible.
    updateLineNumberAreaWidth(document()->blockCount());
}

void DocumentEdit::setLineNumberPosition(LineNumberPosition position)
{
    m_lineNumberPosition = position;
    updateLineNumberAreaGeometry();
}

void DocumentEdit::setHighlightCurrentLineEnabled(bool enabled)
{
    m_highlightCurrentLineEnabled = enabled;
    m_canvas->update();
    if (enabled && parentWidget())
        parentWidget()->update();
}

// True only when the block lies wholly inside the viewport; one that is cut, or that touches an
// edge, fails the strict contains test.
bool DocumentEdit::isBlockInViewport(const QTextBlock &block) const
{
    const QRectF bounds = document()->documentLayout()->blockBoundingRect(block);
    // From document to widget coordinates: with the slider at 90, a block from 100 to 120 lands 10
    // to 30 below the viewport's top. The corners of a QRect are inclusive, hence the 1 taken off
    // below.
    const QRectF moved = bounds.translated(viewport()->x(), viewport()->y() - verticalScrollBar()->sliderPosition());
    const QRect rect(QPoint(qRound(moved.left()), qRound(moved.top())),
                     QPoint(qRound(moved.right()) - 1, qRound(moved.bottom()) - 1));
    return viewport()->geometry().contains(rect, true);
}

int DocumentEdit::getFirstVisibleBlockId() const
{
    // The layout finds the line at the top of the view by a search over the
    // line positions; only the few lines from there down are looked at, so
    // this costs the same at the end of a long document as at its start.
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    // The slider position is the document's y coordinate at the top edge of the view.
    const qreal top = verticalScrollBar()->sliderPosition();
    const int hit = layout->hitTest(QPointF(0, top), Qt::FuzzyHit);
    const QTextBlock atTop = hit >= 0 ? document()->findBlock(hit) : document()->firstBlock();
    // The line before may end exactly at the top edge.
    QTextBlock block = atTop.previous().isValid() ? atTop.previous() : atTop;
    const qreal bottom = top + viewport()->height();
    for (; block.isValid(); block = block.next()) {
        if (isBlockInViewport(block))
            return block.blockNumber();
        // Blocks starting below the view can't fit either, so the walk ends here and not at the
        // end of the document.
        if (layout->blockBoundingRect(block).top() > bottom)
            break;
    }
    // No line fits whole in the view (one line taller than the view).
    return atTop.isValid() ? atTop.blockNumber() : 0;
}

void DocumentEdit::updateLineNumberAreaWidth(int)
{
    // isVisibleTo asks whether the area would show once the editor does, so the margin comes out
    // right before the editor itself is on screen.
    if (m_lineNumberArea->isVisibleTo(this)) {
        const int width = lineNumberAreaWidth();
        if (m_lineNumberPosition == LineNumberOnLeft)
            setViewportMargins(width, 0, 0, 0);
        else
            setViewportMargins(0, 0, width, 0);
    } else {
        setViewportMargins(0, 0, 0, 0);
    }
}

void DocumentEdit::updateLineNumberArea(QRectF)
{
    updateLineNumberArea();
}

void DocumentEdit::updateLineNumberArea(int)
{
    updateLineNumberArea();
}

// Repaints the numbers and also works out the margin again, because the block count may have
// gained or lost a digit.
void DocumentEdit::updateLineNumberArea()
{
    const QRect cr = contentsRect();
    m_lineNumberArea->update(0, cr.top(), m_lineNumberArea->width(), cr.height());
    updateLineNumberAreaWidth(document()->blockCount());
}

// The connection belongs to the current layout object, so a document or layout put in its place
// needs another call. UniqueConnection keeps a repeated call for the same layout from connecting
// twice.
void DocumentEdit::followDocumentLayout()
{
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            &DocumentEdit::onDocumentLayoutUpdated, Qt::UniqueConnection);
}

void DocumentEdit::onDocumentLayoutUpdated()
{
    m_lineNumberArea->update();
    m_canvas->update();
}

void DocumentEdit::updateLineNumberAreaGeometry()
{
    const QRect cr = contentsRect();
    const int width = lineNumberAreaWidth();
    if (m_lineNumberPosition == LineNumberOnLeft) {
        m_lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), width, cr.height()));
    } else {
        // On the right the area stands beside a visible scroll bar, not under it.
        const int scrollBarWidth = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
        m_lineNumberArea->setGeometry(QRect(cr.width() - width - scrollBarWidth, cr.top(), width, cr.height()));
    }
}

void DocumentEdit::updateEditorCanvasGeometry()
{
    const QRect cr = contentsRect();
    const int width = m_lineNumberArea->isVisibleTo(this) ? lineNumberAreaWidth() : 0;
    const int scrollBarWidth = verticalScrollBar()->isVisible() ? verticalScrollBar()->width() : 0;
    const QRect rect = m_lineNumberPosition == LineNumberOnLeft
                           ? QRect(cr.left() + width, cr.top(), cr.width(), cr.height())
                           : QRect(cr.left(), cr.top(), cr.width() - width - scrollBarWidth, cr.height());
    m_canvas->setGeometry(rect);
}

void DocumentEdit::updateEditorCoverGeometry()
{
    // Copies the canvas, so updateEditorCanvasGeometry has to run first, as it does in
    // resizeEvent.
    m_cover->setGeometry(m_canvas->geometry());
}

void DocumentEdit::resizeEvent(QResizeEvent *event)
{
    // QTextEdit goes first because the geometry below reads whether the scroll bar is visible and
    // how wide it is.
    QTextEdit::resizeEvent(event);
    updateLineNumberAreaGeometry();
    updateEditorCanvasGeometry();
    updateEditorCoverGeometry();
}

void DocumentEdit::updateEditorCanvas(QRectF)
{
    updateEditorCanvas();
}

void DocumentEdit::updateEditorCanvas(int)
{
    updateEditorCanvas();
}

void DocumentEdit::updateEditorCanvas()
{
    m_canvas->update(contentsRect());
    if (m_highlightCurrentLineEnabled && parentWidget())
        parentWidget()->update();
}

// Works out which line numbers to draw and where, from the first visible block down. Where lines
// stand side by side, as in the cells of a table row, only one gets a number: the first met, or
// the caret's line if it is among them. The result is ordered from top to bottom.
QVector<DocumentEdit::LineNumberPlace> DocumentEdit::lineNumberPlaces() const
{
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const int currentBlock = textCursor().blockNumber();
    QVector<LineNumberPlace> places;
    QVector<QRectF> firstLines; // of each place, in document coordinates
    const qreal viewBottom = verticalScrollBar()->value() + viewport()->height();
    QTextBlock block = document()->findBlockByNumber(getFirstVisibleBlockId());
    for (; block.isValid(); block = block.next()) {
        const QRectF bounds = layout->blockBoundingRect(block);
        // A line below the view ends the walk, unless it stands in a table's
        // cell whose row begins in the view: the next cell of the row may
        // still hold a line there.
        if (bounds.top() >= viewBottom && docEditPaintRowTop(layout, block) >= viewBottom)
            break;
        // Hidden lines, the empty end of a table, and lines the view cuts
        // get no number.
        if (!block.isVisible() || bounds.isEmpty() || !isBlockInViewport(block))
            continue;
        // Each number is centred on its own line's first line: a heading's
        // line is taller than a paragraph's, wherever the caret stands.
        const QTextCursor atLine(block);
        const int lineHeight = cursorRect(atLine).height() * CARET_HEIGHT_PERCENT / 100;
        const QRect caret = customCursorRect(atLine);
        // Near zero for text, where the caret is already stretched. On an image line it isn't: at
        // 120 percent a caret 100 high gives (120 - 100) / 4 = 5, which moves the number down.
        const int shift = (lineHeight - caret.height()) / 4;
        // Shifting the full-width rectangle by -5 leaves a gap of five pixels to the right of the
        // right-aligned number.
        const LineNumberPlace place{block.blockNumber(),
                                    QRect(-5, caret.top() + shift + 1, m_lineNumberArea->width(), lineHeight)};

        const QTextLine line = block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineAt(0)
                                                                                 : QTextLine();
        // The line's y counts from the top of its block, so the block's top is added. A block
        // without laid-out lines uses its whole bounds.
        const QRectF firstLine = line.isValid() ? QRectF(bounds.left(), bounds.top() + line.y(), bounds.width(),
                                                         line.height())
                                                : bounds;
        // The lines whose first lines stand beside this one's.
        QVector<int> beside;
        for (int i = 0; i < firstLines.size(); ++i) {
            const QRectF &other = firstLines.at(i);
            // Strict comparisons, so lines that merely meet are not beside each other: 0 to 20 and
            // 20 to 40 both keep their numbers.
            if (other.top() < firstLine.bottom() && firstLine.top() < other.bottom())
                beside.append(i);
        }
        if (beside.isEmpty()) {
            places.append(place);
            firstLines.append(firstLine);
        } else if (place.blockNumber == currentBlock) {
            // Removal runs from the back so that the indices still to come stay valid. Both
            // vectors change together because they share their indices.
            for (int i = beside.size() - 1; i >= 0; --i) {
                places.remove(beside.at(i));
                firstLines.remove(beside.at(i));
            }
            places.append(place);
            firstLines.append(firstLine);
        }
    }
    // The walk goes through a table cell by cell, and the caret's line may have been appended
    // late, so the places can be out of order.
    std::sort(places.begin(), places.end(), [](const LineNumberPlace &a, const LineNumberPlace &b) {
        return a.rect.top() < b.rect.top();
    });
    return places;
}

void DocumentEdit::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    if (!m_lineNumberArea->isVisible())
        return;
    // No background of its own: what lies under the margin shows through.
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), Qt::transparent);
    painter.setFont(m_lineNumberFont);

    const Appearance *appearance = Appearance::current();
    QColor dimmed = appearance->foreground;
    // An alpha of 77 out of 255 draws the other numbers at about 30 percent; the caret's line
    // keeps the full colour.
    dimmed.setAlpha(77);
    const int currentBlock = textCursor().blockNumber();
    for (const LineNumberPlace &place : lineNumberPlaces()) {
        painter.setPen(place.blockNumber == currentBlock ? appearance->foreground : dimmed);
        // Block numbers start at 0, the shown ones at 1.
        painter.drawText(place.rect, Qt::AlignRight | Qt::AlignVCenter, QString::number(place.blockNumber + 1));
    }
}

// Takes two document positions, not block numbers, and unites the rectangles of the blocks from
// one to the other. The result is moved by the scroll value, from document to view coordinates.
QRect DocumentEdit::blocksBoundingRect(int from, int to) const
{
    QRectF united;
    const QTextBlock last = document()->findBlock(to);
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        united = united.united(document()->documentLayout()->blockBoundingRect(block));
        if (block == last)
            break;
    }
    return united.translated(0, -verticalScrollBar()->value()).toRect();
}

void DocumentEdit::editorCanvasPaintEvent(QPaintEvent *)
{
    QPainter painter(m_canvas);
    const Appearance *appearance = Appearance::current();
    const QTextCursor cursor = textCursor();
    const int s = cursor.selectionStart();
    const int e = cursor.selectionEnd();
    const QRect cr = contentsRect();
    const int lnW = m_lineNumberArea->isVisible() ? m_lineNumberArea->width() : 0;

    int left, bandWidth, right;
    // Without rich text the bands span the editor's width; with it they span only the blocks that
    // hold the selection.
    if (!acceptRichText()) {
        left = cr.left() + 4;
        bandWidth = cr.width();
        right = cr.width() - lnW - 4;
    } else {
        const QRect b = blocksBoundingRect(s, e);
        left = b.x() - 1;
        bandWidth = b.width();
        right = b.x() + b.width() - lnW + 4;
    }

    // Painted before the selection, so the selection colour lies on top where the two meet.
    if (m_highlightCurrentLineEnabled) {
        const QRect caret = currentCursorRect();
        painter.fillRect(QRect(left, caret.top(), bandWidth, caret.height()), appearance->background);
    }
    if (s == e)
        return;
    QTextCursor at(document());
    at.setPosition(s);
    const QRect a = customCursorRect(at);
    at.setPosition(e);
    const QRect z = customCursorRect(at);
    const QColor selected = appearance->workspaceBackgroundSelected;
    // Equal tops mean both ends stand on the same line, so one rectangle is enough.
    if (a.top() == z.top()) {
        painter.fillRect(QRect(a.left(), a.top(), z.left() - a.left(), a.height()), selected);
        return;
    }
    painter.fillRect(QRect(a.left(), a.top(), right - a.left(), a.height()), selected);
    painter.fillRect(QRect(left, z.top(), z.left() - left, z.height()), selected);
    // The lines between the first and the last are filled as one block. With the first caret at
    // 10, 25 high, and the last at 85, the gap is 50 and gets filled; up to five pixels are left
    // unpainted.
    const int gap = z.top() - (a.top() + a.height());
    if (gap > 5)
        painter.fillRect(QRect(left, a.top() + a.height(), right - left, gap), selected);
}

// Draws one phase of the blinking. In the hidden phase it fills the stretched caret area with the
// workspace background instead of leaving it out.
void DocumentEdit::paintCursor(QPainter *painter)
{
    const Appearance *appearance = Appearance::current();
    if (m_cursorVisible) {
        painter->fillRect(currentCursorRect(), hasFocus() ? appearance->workspaceTextCursorColorFocused
                                                          : appearance->workspaceTextCursorColorNoFocus);
        return;
    }
    const QRect r = cursorRect(textCursor());
    const qreal h = r.height();
    const qreal tall = h * CARET_HEIGHT_PERCENT / 100;
    painter->fillRect(QRectF(r.left(), r.top() - (tall - h) / 2, r.width(), tall), appearance->workspaceBackground);
}

void DocumentEdit::editorCoverPaintEvent(QPaintEvent *)
{
    QPainter painter(m_cover);
    paintCursor(&painter);
    // Dimming pauses while m_wheelScrolling is set; scrollOnCursorChanged clears the flag at the
    // next caret move.
    if (!m_wheelScrolling)
        paintFocusDimming(painter);
}

// Lays a 75 percent veil of the background colour over what is not in focus. Typewriter mode
// leaves the caret's line clear and frames it, paragraph mode the lines from the range's start to
// its end, and sentence mode also veils the rest of its first and last line. Other modes draw
// nothing.
void DocumentEdit::paintFocusDimming(QPainter &painter)
{
    const QString mode = m_preferences->editorFocusMode();
    const bool sentence = mode == PreferencesData::EDITOR_FOCUS_MODE_SENTENCE;
    const bool paragraph = mode == PreferencesData::EDITOR_FOCUS_MODE_PARAGRAPH;
    const bool typewriter = mode == PreferencesData::EDITOR_FOCUS_MODE_TYPEWRITER;
    if (!sentence && !paragraph && !typewriter)
        return;
    const Appearance *appearance = Appearance::current();
    QColor dim = appearance->workspaceBackground;
    dim.setAlphaF(0.75);
    const int w = width();
    const int hh = height();

    if (typewriter) {
        const QRect c = currentCursorRect();
        painter.fillRect(QRect(0, 0, w, c.top()), dim);
        // bottom() is the last row inside the rectangle, so the veil begins one row lower.
        painter.fillRect(QRect(0, c.bottom() + 1, w, hh - c.bottom() - 1), dim);
        painter.setPen(appearance->textBoxBorderColor);
        painter.drawRect(QRect(1, c.top(), w - 2, c.height()));
        return;
    }
    const QString text = toPlainText();
    const int pos = textCursor().position();
    const FocusModeRange range = sentence ? FocusModeRange::sentence(text, pos) : FocusModeRange::paragraph(text, pos);
    QTextCursor at(document());
    // The last position a cursor can take is characterCount() - 1; setPosition rejects anything
    // beyond it.
    at.setPosition(qBound(0, range.start, document()->characterCount() - 1));
    const QRect a = customCursorRect(at);
    at.setPosition(qBound(0, range.end, document()->characterCount() - 1));
    const QRect z = customCursorRect(at);
    painter.fillRect(QRect(0, 0, w, a.top()), dim);
    if (sentence) {
        painter.fillRect(QRect(0, a.top(), a.left(), a.height()), dim);
        painter.fillRect(QRect(z.right() + 1, z.top(), w - z.left(), z.height()), dim);
    }
    painter.fillRect(QRect(0, z.bottom() + 1, w, hh - z.bottom() - 1), dim);
}

// Flips the caret between its two phases. update() only schedules the repaint, so the cover is
// painted after the flip below. Without focus nothing changes and the caret keeps its last phase.
void DocumentEdit::updateCursorRect()
{
    if (!hasFocus())
        return;
    const QRect c = currentCursorRect();
    const QRect cr = contentsRect();
    if (c.top() + c.bottom() + 1 > cr.top() && c.top() < cr.bottom()) {
        m_cover->update();
        m_cursorVisible = !m_cursorVisible;
    }
}

void DocumentEdit::onTextChanged()
{
    // Passing this as the context drops the call if the editor is destroyed before the delay ends.
    QTimer::singleShot(DEFERRED_UPDATE_DELAY_MS, this, [this] {
        updateLineNumberArea();
        updateEditorCanvas();
    });
}

void DocumentEdit::onCursorPositionChanged()
{
    // Each move takes its own number into the delayed call, so runAfterCaretMove can tell when the
    // move was made, however late it runs.
    const quint64 moveNumber = ++m_caretMoves;
    QTimer::singleShot(DEFERRED_UPDATE_DELAY_MS, this, [this, moveNumber]() { runAfterCaretMove(moveNumber); });
}

void DocumentEdit::runAfterCaretMove(quint64 moveNumber)
{
    updateLineNumberArea();
    updateEditorCanvas();
    scrollOnCursorChanged();
    historyNoteCursorPosition();
    // A move made before the popup opened (its follow-up late on a busy
    // machine) leaves the popup the writer has just asked for.
    if (m_imageThumbnailsPopup && m_imageThumbnailsPopup->isVisible() && moveNumber > m_caretMovesAtPopupOpen)
        m_imageThumbnailsPopup->hide();
    showOrHideQuickInsertingToolbar();
}

// Brings the caret's line to the middle of the view in the focus modes. A selection is left alone,
// so the text doesn't move while one is being made.
void DocumentEdit::scrollOnCursorChanged()
{
    m_wheelScrolling = false;
    if (m_preferences->editorFocusMode() == PreferencesData::EDITOR_FOCUS_MODE_OFF || textCursor().hasSelection())
        return;
    QTimer::singleShot(TYPEWRITER_SCROLL_DELAY_MS, this, [this] {
        // Read when the timer fires, so it is the caret's place at that moment, not the one at
        // scheduling.
        const QRect r = cursorRect(textCursor());
        QScrollBar *scrollBar = verticalScrollBar();
        // Puts the lower end of the stretched caret at half height. With the bar at 200, the
        // caret's top at 350, a stretched height of 24 and 600 pixels of contents, the value
        // becomes 200 + 350 + 24 - 300 = 274. The scroll bar limits the value to its range, so
        // lines near either end of the document may stay off the middle.
        scrollBar->setValue(scrollBar->value() + r.top() + r.height() * CARET_HEIGHT_PERCENT / 100
                            - contentsRect().height() / 2);
    });
}
