// The editor's right-click menu: editing entries always, the inline formats
// for a selection inside one block, the list formats for one across blocks.
#include "app/editing/editor/DocumentEdit.h"

#include "app/helpers/ClipboardProxy.h"

#include <QAction>
#include <QMenu>

// Builds the menu and its actions and ties them to the editor. Entries whose state changes later
// are kept in members or in m_inlineGroup and m_listGroup, which prepareContextMenu walks before
// the menu is shown. The groups are only appended to here, so a second call would leave the old
// actions in them beside the new ones.
void DocumentEdit::initContextMenu()
{
    m_contextMenu = new QMenu(this);
    // Creates one entry, appends it to the menu and returns it, so the order of the calls below is
    // the order on screen. The editor is the parent of the action, not the menu. The slot takes no
    // argument, so the checked flag of triggered is dropped.
    const auto add = [this](const QString &text, const QKeySequence &shortcut, void (DocumentEdit::*slot)()) {
        auto *action = new QAction(text, this);
        action->setShortcut(shortcut);
        action->setShortcutVisibleInContextMenu(true);
        connect(action, &QAction::triggered, this, slot);
        m_contextMenu->addAction(action);
        return action;
    };
    const auto key = [](const char *text) { return QKeySequence(QString::fromLatin1(text)); };

    m_actionUndo = add(tr("Undo"), QKeySequence::Undo, &DocumentEdit::onUndoContextMenuSelected);
    m_actionRedo = add(tr("Redo"), QKeySequence::Redo, &DocumentEdit::onRedoContextMenuSelected);
    m_contextMenu->addSeparator();
    m_actionCut = add(tr("Cut"), QKeySequence::Cut, &DocumentEdit::onCutContextMenuSelected);
    m_actionCopy = add(tr("Copy"), QKeySequence::Copy, &DocumentEdit::onCopyContextMenuSelected);
    m_actionPaste = add(tr("Paste"), QKeySequence::Paste, &DocumentEdit::onPasteContextMenuSelected);
    m_contextMenu->addSeparator();
    m_actionDelete = add(tr("Delete"), key("Backspace"), &DocumentEdit::onDeleteContextMenuSelected);
    m_contextMenu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, &DocumentEdit::onSelectAllContextMenuSelected);

    // The separator joins the group as well, otherwise it would stay behind when the entries under
    // it are hidden.
    m_inlineGroup.append(m_contextMenu->addSeparator());
    m_inlineGroup.append(add(tr("Inline Code"), key("Ctrl+Alt+Shift+C"), &DocumentEdit::onInlineCodeMenuSelected));
    m_inlineGroup.append(add(tr("Underline"), key("Ctrl+U"), &DocumentEdit::onUnderlineTextMenuSelected));
    m_inlineGroup.append(add(tr("Mark"), key("Ctrl+M"), &DocumentEdit::onMarkTextMenuSelected));
    m_inlineGroup.append(add(tr("Big Size"), key("Ctrl+]"), &DocumentEdit::onBigSizeTextMenuSelected));
    m_inlineGroup.append(add(tr("Small Size"), key("Ctrl+["), &DocumentEdit::onSmallSizeTextMenuSelected));
    m_inlineGroup.append(add(tr("Superscript"), key("Ctrl+Shift+]"), &DocumentEdit::onSuperscriptTextMenuSelected));
    m_inlineGroup.append(add(tr("Subscript"), key("Ctrl+Shift+["), &DocumentEdit::onSubscriptTextMenuSelected));

    m_listGroup.append(m_contextMenu->addSeparator());
    m_listGroup.append(add(tr("Ordered List"), key("Ctrl+Alt+Shift+O"), &DocumentEdit::onOrderedListMenuSelected));
    m_listGroup.append(add(tr("Unordered List"), key("Ctrl+Alt+U"), &DocumentEdit::onUnorderedListMenuSelected));
    m_listGroup.append(add(tr("Task List"), key("Ctrl+Alt+X"), &DocumentEdit::onTaskListMenuSelected));

    // This separator belongs to no group because Insert Image below it stays visible for every
    // kind of selection.
    m_contextMenu->addSeparator();
    add(tr("Insert Image"), key("Ctrl+Shift+I"), &DocumentEdit::onInsertImageContextMenuSelected);
    // The three block insertions follow the inline formats: a selection across several blocks
    // hides them, although they stand apart in the menu.
    m_inlineGroup.append(add(tr("Insert Table"), key("Ctrl+Shift+T"), &DocumentEdit::onInsertTableMenuSelected));
    m_inlineGroup.append(
        add(tr("Insert Horizontal Rule"), key("Ctrl+Shift+H"), &DocumentEdit::onInsertHorizontalLineMenuSelected));
    m_inlineGroup.append(
        add(tr("Insert Code Block"), key("Ctrl+Shift+B"), &DocumentEdit::onInsertCodeBlockMenuSelected));

    // Undo and Redo follow these signals, which is why prepareContextMenu leaves them alone.
    connect(this, &QTextEdit::undoAvailable, m_actionUndo, &QAction::setEnabled);
    connect(this, &QTextEdit::redoAvailable, m_actionRedo, &QAction::setEnabled);
    connect(m_contextMenu, &QMenu::aboutToShow, this, &DocumentEdit::prepareContextMenu);
    // With this policy the widget emits customContextMenuRequested instead of opening the standard
    // menu of QTextEdit.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { m_contextMenu->exec(mapToGlobal(pos)); });
}

// Runs on aboutToShow, so the states are worked out afresh at each opening and need no upkeep
// while the selection or the clipboard changes.
void DocumentEdit::prepareContextMenu()
{
    const bool hasSelection = textCursor().hasSelection();
    m_actionCut->setEnabled(hasSelection);
    m_actionCopy->setEnabled(hasSelection);
    m_actionDelete->setEnabled(hasSelection);
    m_actionPaste->setEnabled(!ClipboardProxy::get()->text().isEmpty());

    // When rich text is accepted both groups are hidden. Otherwise exactly one shows: no selection
    // or one inside a line gives the inline group, one over three lines the list group.
    const bool richText = acceptRichText();
    const bool multi = selectionContainsMultipleLines();
    for (QAction *action : qAsConst(m_inlineGroup))
        action->setVisible(!richText && !multi);
    for (QAction *action : qAsConst(m_listGroup))
        action->setVisible(!richText && multi);
}

void DocumentEdit::onUndoContextMenuSelected()
{
    historyUndo();
}

void DocumentEdit::onRedoContextMenuSelected()
{
    historyRedo();
}

void DocumentEdit::onCutContextMenuSelected()
{
    handleCut();
}

void DocumentEdit::onCopyContextMenuSelected()
{
    handleCopy();
}

void DocumentEdit::onPasteContextMenuSelected()
{
    handlePaste();
}

void DocumentEdit::onDeleteContextMenuSelected()
{
    // textCursor() returns a copy, so it is set back after the removal. Without a selection
    // removeSelectedText changes nothing.
    QTextCursor cursor = textCursor();
    cursor.removeSelectedText();
    setTextCursor(cursor);
}

void DocumentEdit::onInsertImageContextMenuSelected()
{
    requestInsertingImage();
}

void DocumentEdit::onSelectAllContextMenuSelected()
{
    selectAll();
}
