// Key handling of the editor: the key table, the typing sounds, and the
// default editing operations (Enter, Tab, Backtab and the deletions).
#include "app/editing/editor/DocumentEdit.h"

#include "app/editing/editor/DocumentEditChildren.h"
#include "app/editing/editor/DocumentWordScan.h"
#include "app/editing/editor/MarkdownPatterns.h"
#include "app/shell/SoundEffects.h"
#include "utils/QtLog.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

namespace {

void docEditKeysLog(const char *name)
{
    QtLog::debug() << "DocumentEdit::keyPressEvent - " << name;
}

} // namespace

// Composition updates that commit no text go straight to QTextEdit. Only a commit changes the
// document, so only then must earlier keys be brought in.
void DocumentEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        // A character made of several keys (dead keys, an input method's
        // commit) is handed over the moment its last key is read, while the
        // plain keys typed before it may still wait in the window system's
        // queue, or be held here for a long line: those go in first, in the
        // order they were typed.
        QWindowSystemInterface::flushWindowSystemEvents();
        // This has to follow the flush, since the flush may deliver further key presses to this
        // editor that are then held as well.
        finishTyping();
    }
    QTextEdit::inputMethodEvent(event);
}

// Runs the first branch that matches, so the order of the tests matters. The modifiers come from
// m_appHelper, not from the event. Whichever branch of an editable text runs, control reaches the
// sound and the caret reset at the end; a read-only text returns before both.
void DocumentEdit::keyPressEvent(QKeyEvent *event)
{
    if (isReadOnly()) {
        // A read-only text takes the keys that move, select and copy; none
        // of the keys that edit it here.
        if (m_appHelper.onlyCtrlDown() && event->key() == Qt::Key_C)
            handleCopy();
        else
            QTextEdit::keyPressEvent(event);
        return;
    }
    // Read before any branch runs, because an edit can change the selection. Headings, bold,
    // italic and strikeout do nothing when it is true.
    const bool multipleLines = selectionContainsMultipleLines();
    const int key = event->key();
    const bool onlyCtrl = m_appHelper.onlyCtrlDown();
    const bool onlyCtrlShift = m_appHelper.onlyCtrlShiftDown();

    if (onlyCtrlShift && key == Qt::Key_Z) {
        docEditKeysLog("Ctrl+Shift+Z");
        historyRedo();
    } else if (onlyCtrl && key == Qt::Key_Z) {
        docEditKeysLog("Ctrl+Z");
        historyUndo();
    } else if (onlyCtrl && key == Qt::Key_C) {
        docEditKeysLog("Ctrl+C");
        handleCopy();
    } else if (onlyCtrl && key == Qt::Key_X) {
        docEditKeysLog("Ctrl+X");
        handleCut();
    } else if (onlyCtrl && key == Qt::Key_V) {
        docEditKeysLog("Ctrl+V");
        handlePaste();
    } else if (onlyCtrl && key >= Qt::Key_1 && key <= Qt::Key_6) {
        // The digit keys have consecutive codes, so Ctrl+3 gives Key_3 - Key_0 = 3.
        const int level = key - Qt::Key_0;
        QtLog::debug() << "DocumentEdit::keyPressEvent - " << QStringLiteral("Ctrl+%1").arg(level);
        if (!multipleLines)
            switchHeading(level);
    } else if (onlyCtrl && key == Qt::Key_B) {
        docEditKeysLog("Ctrl+B");
        if (!multipleLines)
            switchBoldOrItalic(true);
    } else if (onlyCtrl && key == Qt::Key_D) {
        docEditKeysLog("Ctrl+D");
        if (!multipleLines)
            switchStrikeout();
    } else if (onlyCtrlShift && key == Qt::Key_I) {
        docEditKeysLog("Ctrl+Shift+I");
        requestInsertingImage();
    } else if (onlyCtrl && key == Qt::Key_I) {
        docEditKeysLog("Ctrl+I");
        if (!multipleLines)
            switchBoldOrItalic(false);
    } else if (onlyCtrl && key == Qt::Key_K) {
        docEditKeysLog("Ctrl+K");
        requestInsertingLink();
    } else if (key == Qt::Key_Tab) {
        docEditKeysLog("Tab");
        handleTabKeyPress();
    } else if (key == Qt::Key_Backtab) {
        docEditKeysLog("Backtab");
        handleBacktabKeyPress();
    } else if (key == Qt::Key_Backspace) {
        // Ctrl with Shift must be tested before Ctrl alone, or the word deletion would take both.
        // Alt+Backspace deletes a word too.
        docEditKeysLog("Backspace");
        // Word deletion is Ctrl+Backspace as in every Linux editor, and the
        // deletion of the whole line Ctrl+Shift+Backspace.
        if (m_appHelper.isCtrlKeyDown() && m_appHelper.isShiftKeyDown())
            handleDeleteLine();
        else if (m_appHelper.isCtrlKeyDown() || m_appHelper.isAltKeyDown())
            handleDeleteWord();
        else
            handleDeletePrevious();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        docEditKeysLog("Enter");
        // Alt+Enter only asks for the completer and inserts no line break.
        if (m_appHelper.isAltKeyDown())
            emit completerRequested();
        else
            handleEnterKeyPress();
    } else if (key == Qt::Key_Delete) {
        docEditKeysLog("Delete");
        handleDeleteNext();
    } else if (!handleUnprocessedKeyEvent(event)) {
        // QTextEdit inserts the character first, so listeners of completerRequested see the text
        // with it. Arrow keys carry no text and a space trims to nothing, so neither asks for
        // completions.
        QTextEdit::keyPressEvent(event);
        if (!event->text().trimmed().isEmpty())
            emit completerRequested();
    }

    m_soundEffects->playForKey(key);

    // A key press stops the blinking and leaves the caret shown, so it stays visible while typing.
    // keyReleaseEvent starts the timer again.
    if (m_cursorTimer->isActive()) {
        m_cursorTimer->stop();
        m_cursorVisible = true;
        m_cover->update();
    }
}

void DocumentEdit::keyReleaseEvent(QKeyEvent *)
{
    m_cursorTimer->start(CURSOR_BLINK_INTERVAL_MS);
}

// Hook for keys that no branch of keyPressEvent took. Returning true would keep the key from
// QTextEdit and skip the completer request; this one returns false, so those keys get the default
// handling.
bool DocumentEdit::handleUnprocessedKeyEvent(QKeyEvent *)
{
    return false;
}

// Removes the selection if there is one, otherwise the character before the caret; at the start of
// a line that is the line break. The completer is asked even when nothing was there to delete.
void DocumentEdit::handleDeletePrevious()
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.deletePreviousChar();
    cursor.endEditBlock();
    emit completerRequested();
}

void DocumentEdit::handleDeleteNext()
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.deleteChar();
    cursor.endEditBlock();
    emit completerRequested();
}

// Removes the caret's line together with one line break: the one before it, or for the first line
// the one after it. In "ab\ncd\nef" with the caret in "cd", p is 3 and length is 3, so positions 2
// to 5 go and "ab\nef" remains.
void DocumentEdit::handleDeleteLine()
{
    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const int p = block.position();
    const int length = block.length();
    // The length of a block counts its separator, but the last separator of the document can't be
    // passed by a cursor. For a document holding only "ab", length is 3 and last is 2, so the end
    // is cut to 2.
    const int last = document()->characterCount() - 1;
    const int from = p > 0 ? p - 1 : 0;
    const int to = qMin(p > 0 ? p - 1 + length : length, last);
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

// Deletes back from the caret to the start that DocumentWordScan reports. At the start of a line
// it deletes the break instead, joining the line to the one above.
void DocumentEdit::handleDeleteWord()
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    const int caret = cursor.position();
    const int blockStart = cursor.block().position();
    if (caret == blockStart) {
        cursor.deletePreviousChar();
    } else {
        const int start = DocumentWordScan::wordStartBefore(document(), caret, blockStart);
        // The scan found nothing to take, so a single character goes and the key still has an
        // effect.
        if (start == caret) {
            cursor.deletePreviousChar();
        } else {
            cursor.setPosition(start);
            cursor.setPosition(caret, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }
    cursor.endEditBlock();
    emit completerRequested();
}

void DocumentEdit::handleEnterKeyPress()
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // insertText turns the pair "\r\n" into one new block, not two, and replaces a selection if
    // there is one.
    cursor.insertText(QStringLiteral("\r\n"));
    cursor.endEditBlock();
    ensureCursorVisible();
}

// With a selection, indents each line it touches by two spaces. Without one, a list item is
// indented from its line start, and other text gets two spaces at the caret.
void DocumentEdit::handleTabKeyPress()
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        const int startBlock = document()->findBlock(start).blockNumber();
        const int endBlock = document()->findBlock(end).blockNumber();
        QtLog::debug() << "DocumentEdit::keyPressEvent - Tab Key" << ": startBlockNumber=" << startBlock
                       << ", endBlockNumber=" << endBlock;
        cursor.beginEditBlock();
        for (int number = startBlock; number <= endBlock; ++number) {
            // The block is looked up by number on each pass because the insertions before it have
            // shifted its position. Setting the position also drops the selection, which
            // insertText would otherwise replace.
            cursor.setPosition(document()->findBlockByNumber(number).position());
            cursor.insertText(QStringLiteral("  "));
        }
        cursor.endEditBlock();
        cursor.setPosition(start + 2);
        // The start moves by the spaces of its own line, the end by those of every line touched.
        // In "abc\ndef", a selection from 1 to 5 becomes 3 to 9, around the same characters.
        cursor.setPosition(end + 2 * (endBlock - startBlock) + 2, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        return;
    }
    const QString text = cursor.block().text();
    const int position = cursor.position();
    int indent = 0;
    if (MarkdownPatterns::unorderedItem().match(text).hasMatch())
        indent = 2;
    else if (MarkdownPatterns::orderedItem().match(text).hasMatch())
        indent = 4;
    if (indent == 0) {
        cursor.insertText(QStringLiteral("  "));
        setTextCursor(cursor);
        return;
    }
    cursor.beginEditBlock();
    // The spaces go to the line start wherever the caret is, and the caret then moves by the same
    // amount: in an unordered item, position 7 becomes 9.
    cursor.setPosition(cursor.block().position());
    cursor.insertText(QString(indent, QLatin1Char(' ')));
    cursor.endEditBlock();
    cursor.setPosition(position + indent);
    setTextCursor(cursor);
}

void DocumentEdit::handleBacktabKeyPress()
{
    QTextCursor cursor = textCursor();
    // Deletes up to "most" spaces from the start of a block and returns how many went, which the
    // callers need to move the caret. It stops at the first other character, so a line indented by
    // one space loses only that one.
    const auto removeLeadingBlanks = [this, &cursor](const QTextBlock &block, int most) {
        int removed = 0;
        while (removed < most && document()->characterAt(block.position()) == QLatin1Char(' ')
               && block.length() > 1) {
            cursor.setPosition(block.position());
            cursor.deleteChar();
            ++removed;
        }
        return removed;
    };
    if (cursor.hasSelection()) {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        const int startBlock = document()->findBlock(start).blockNumber();
        const int endBlock = document()->findBlock(end).blockNumber();
        int removedFirst = 0;
        int removedAll = 0;
        cursor.beginEditBlock();
        for (int number = startBlock; number <= endBlock; ++number) {
            const int removed = removeLeadingBlanks(document()->findBlockByNumber(number), 2);
            if (number == startBlock)
                removedFirst = removed;
            removedAll += removed;
        }
        cursor.endEditBlock();
        // The start moves back by what its own line lost, the end by the total. In "  ab\n  cd", a
        // selection from 2 to 9 becomes 0 to 5. The lower bound keeps a start inside the first
        // line's blanks from going negative.
        cursor.setPosition(qMax(0, start - removedFirst));
        cursor.setPosition(qMax(0, end - removedAll), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        return;
    }
    const QTextBlock block = cursor.block();
    const int position = cursor.position();
    // The same widths that Tab adds: four for an ordered item, two for an unordered one. Other
    // lines lose at most two.
    const int most = MarkdownPatterns::orderedItem().match(block.text()).hasMatch() ? 4 : 2;
    cursor.beginEditBlock();
    const int removed = removeLeadingBlanks(block, most);
    cursor.endEditBlock();
    cursor.setPosition(qMax(0, position - removed));
    setTextCursor(cursor);
}
