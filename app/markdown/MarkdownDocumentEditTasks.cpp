// Task items of the Markdown editor: toggling a box by a click, the areas of
// the visible task markers and the pointer over them.
#include "app/markdown/MarkdownDocumentEdit.h"

#include "app/editing/editor/MarkdownPatterns.h"
#include "utils/QtLog.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

// A press turns into a toggle by way of the caret: the caret's line is matched as a task item and,
// if the caret lies close enough to the box, the one character between the brackets is replaced in
// the document. For the pointer, the markers' rectangles are gathered once and reused until
// markTaskMarkersMoved() is called, so that call must follow whatever shifts the text.
void MarkdownDocumentEdit::onMousePressed()
{
    // Only "-" bullets, with at least one blank after the box.
    static const QRegularExpression clickableTask(QStringLiteral("^\\s*\\-\\s+\\[([ xX])\\]\\s+.*$"),
                                                  QRegularExpression::MultilineOption);
    const int cursorPos = textCursor().position();
    const QTextBlock block = textCursor().block();
    const QRegularExpressionMatch match = clickableTask.match(block.text());
    if (!match.hasMatch())
        return;
    const int statePos = block.position() + match.capturedStart(1);
    // The caret may stand anywhere from the line's start to just behind the "]". In "- [ ] buy"
    // the state is at column 3, so columns 0 to 5 toggle and column 6 does not.
    if (cursorPos < block.position() || cursorPos > statePos + 2)
        return;
    QtLog::debug() << "MarkdownDocumentEdit::onMousePressed - changing state of task list item: statePos=" << statePos
                   << ", cursorPos=" << cursorPos;
    // A capital "X" counts as ticked too, but ticking writes a small "x".
    const bool ticked = match.captured(1) != QLatin1String(" ");
    QTextCursor cursor(document());
    cursor.setPosition(statePos);
    cursor.setPosition(statePos + 1, QTextCursor::KeepAnchor);
    cursor.insertText(ticked ? QStringLiteral(" ") : QStringLiteral("x"));
    // A caret right before the box was pushed behind the new character.
    if (textCursor().position() != cursorPos) {
        QTextCursor caret = textCursor();
        caret.setPosition(cursorPos);
        setTextCursor(caret);
    }
}

void MarkdownDocumentEdit::markTaskMarkersMoved()
{
    m_taskMarkersMoved = true;
}

QList<QRect> MarkdownDocumentEdit::taskMarkerRects()
{
    if (!m_taskMarkersMoved)
        return m_taskMarkerRects;
    // Reset before the walk, so that a mark set during it still makes the next call measure again.
    m_taskMarkersMoved = false;
    m_taskMarkerRects.clear();
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    // Block rectangles are in document coordinates: a top of 1250 scrolled by 600 lies at 650 in
    // the view.
    const int scrollTop = verticalScrollBar()->value();
    const int viewBottom = viewport()->height();
    for (QTextBlock block = document()->findBlockByNumber(getFirstVisibleBlockId()); block.isValid();
         block = block.next()) {
        if (!block.isVisible())
            break;
        // Lines below the view have no visible markers; the walk ends there.
        if (layout->blockBoundingRect(block).top() - scrollTop > viewBottom)
            break;
        const QRegularExpressionMatch match = MarkdownPatterns::taskItem().match(block.text());
        if (!match.hasMatch())
            continue;
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + match.capturedStart(1));
        const QRect first = customCursorRect(cursor);
        cursor.setPosition(block.position() + match.capturedEnd(1));
        const QRect second = customCursorRect(cursor);
        // QRect includes both corners, hence the -1: edges at 40 and 58 give pixels 40 to 57.
        m_taskMarkerRects.append(QRect(QPoint(first.left(), first.top()), QPoint(second.left() - 1, first.bottom())));
    }
    return m_taskMarkerRects;
}

void MarkdownDocumentEdit::onMouseMoveInDocumentEditor(int x, int y)
{
    // The point must be in the same coordinates as the rectangles, since neither is converted
    // here.
    const QPoint point(x, y);
    for (const QRect &rect : taskMarkerRects()) {
        if (rect.contains(point)) {
            viewport()->setCursor(Qt::PointingHandCursor);
            return;
        }
    }
    viewport()->setCursor(Qt::IBeamCursor);
}
