// The main window's Format and Insert commands, reaching every editor
// through the signal hub; only the editors on screen act.
#include "app/editing/editor/DocumentEdit.h"

#include "app/shell/SignalBus.h"
#include "utils/QtLog.h"

// Call it once per editor. These connections are not unique ones, so a second call would run each
// command twice for one menu choice, and a command that switches a format on and off could cancel
// itself. Qt drops the connections when the editor is destroyed. A new command needs a connection
// here, a slot declared in the class and a body below.
void DocumentEdit::connectMenuCommands()
{
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::insertTableMenuSelected, this, &DocumentEdit::onInsertTableMenuSelected);
    connect(bus, &SignalBus::insertHorizontalLineMenuSelected, this, &DocumentEdit::onInsertHorizontalLineMenuSelected);
    connect(bus, &SignalBus::insertCodeBlockMenuSelected, this, &DocumentEdit::onInsertCodeBlockMenuSelected);
    connect(bus, &SignalBus::heading1MenuSelected, this, &DocumentEdit::onHeading1MenuSelected);
    connect(bus, &SignalBus::heading2MenuSelected, this, &DocumentEdit::onHeading2MenuSelected);
    connect(bus, &SignalBus::heading3MenuSelected, this, &DocumentEdit::onHeading3MenuSelected);
    connect(bus, &SignalBus::heading4MenuSelected, this, &DocumentEdit::onHeading4MenuSelected);
    connect(bus, &SignalBus::heading5MenuSelected, this, &DocumentEdit::onHeading5MenuSelected);
    connect(bus, &SignalBus::heading6MenuSelected, this, &DocumentEdit::onHeading6MenuSelected);
    connect(bus, &SignalBus::cancelHeadingMenuSelected, this, &DocumentEdit::onCancelHeadingMenuSelected);
    connect(bus, &SignalBus::increaseHeadingLevelMenuSelected, this, &DocumentEdit::onIncreaseHeadingLevelMenuSelected);
    connect(bus, &SignalBus::decreaseHeadingLevelMenuSelected, this, &DocumentEdit::onDecreaseHeadingLevelMenuSelected);
    connect(bus, &SignalBus::boldTextMenuSelected, this, &DocumentEdit::onBoldTextMenuSelected);
    connect(bus, &SignalBus::italicTextMenuSelected, this, &DocumentEdit::onItalicTextMenuSelected);
    connect(bus, &SignalBus::strikethroughTextMenuSelected, this, &DocumentEdit::onStrikethroughTextMenuSelected);
    connect(bus, &SignalBus::underlineTextMenuSelected, this, &DocumentEdit::onUnderlineTextMenuSelected);
    connect(bus, &SignalBus::markTextMenuSelected, this, &DocumentEdit::onMarkTextMenuSelected);
    connect(bus, &SignalBus::bigSizeTextMenuSelected, this, &DocumentEdit::onBigSizeTextMenuSelected);
    connect(bus, &SignalBus::smallSizeTextMenuSelected, this, &DocumentEdit::onSmallSizeTextMenuSelected);
    connect(bus, &SignalBus::subscriptTextMenuSelected, this, &DocumentEdit::onSubscriptTextMenuSelected);
    connect(bus, &SignalBus::superscriptTextMenuSelected, this, &DocumentEdit::onSuperscriptTextMenuSelected);
    connect(bus, &SignalBus::hyperlinkMenuSelected, this, &DocumentEdit::onHyperlinkMenuSelected);
    // This slot's name does not follow the MenuSelected pattern of the others; its body comes from
    // the same macro as the neighbouring list commands.
    connect(bus, &SignalBus::blockquoteMenuSelected, this, &DocumentEdit::onBlockQuoteClicked);
    connect(bus, &SignalBus::orderedListMenuSelected, this, &DocumentEdit::onOrderedListMenuSelected);
    connect(bus, &SignalBus::unorderedListMenuSelected, this, &DocumentEdit::onUnorderedListMenuSelected);
    connect(bus, &SignalBus::taskListMenuSelected, this, &DocumentEdit::onTaskListMenuSelected);
    connect(bus, &SignalBus::inlineCodeMenuSelected, this, &DocumentEdit::onInlineCodeMenuSelected);
}

// The gate for commands that work within one line: true only if the editor is shown and the
// selection does not span several lines. On false the caller does nothing, and the user gets no
// message; the log line tells why.
bool DocumentEdit::oneBlockCommand(const char *context) const
{
    // Tested before logging, since each connected editor receives the command and the hidden ones
    // would otherwise fill the log.
    if (!isVisible())
        return false;
    const bool withinLine = !selectionContainsMultipleLines();
    QtLog::debug() << context << "- selectionWithinLine=" << (withinLine ? "true" : "false");
    return withinLine;
}

// Defines a whole slot. The slot's name is turned into a string and joined to the neighbouring
// literals, so onInsertTableMenuSelected logs "DocumentEdit::onInsertTableMenuSelected... ". The
// call is pasted in as text after the visibility test, so neither it nor its arguments are
// evaluated in a hidden editor.
#define DOCUMENT_EDIT_LOGGED_COMMAND(slot, call)                                                           \
    void DocumentEdit::slot()                                                                               \
    {                                                                                                       \
        if (!isVisible())                                                                                   \
            return;                                                                                         \
        QtLog::debug() << "DocumentEdit::" #slot "... ";                                                    \
        call;                                                                                               \
    }

// Like the macro above, but oneBlockCommand() decides and does the logging. The pasted call
// becomes the body of the if: for onHeading1MenuSelected, switchHeading(1) runs only when the
// selection stays within a line. Pass a single expression as the call, because a second statement
// would fall outside the if.
#define DOCUMENT_EDIT_ONE_BLOCK_COMMAND(slot, call)                                                        \
    void DocumentEdit::slot()                                                                               \
    {                                                                                                       \
        if (oneBlockCommand("DocumentEdit::" #slot " "))                                                    \
            call;                                                                                           \
    }

// The commands of this first group also run when several lines are selected; those of the second
// group are refused then. Moving a line from one group to the other changes that behaviour, not
// just the logging. Each line expands to a complete function definition and therefore takes no
// semicolon.
DOCUMENT_EDIT_LOGGED_COMMAND(onInsertTableMenuSelected, insertTable())
DOCUMENT_EDIT_LOGGED_COMMAND(onInsertHorizontalLineMenuSelected, insertHorizontalRule())
DOCUMENT_EDIT_LOGGED_COMMAND(onInsertCodeBlockMenuSelected, insertCodeBlock())
DOCUMENT_EDIT_LOGGED_COMMAND(onHyperlinkMenuSelected, requestInsertingLink())
DOCUMENT_EDIT_LOGGED_COMMAND(onBlockQuoteClicked, handleBlockQuote())
DOCUMENT_EDIT_LOGGED_COMMAND(onOrderedListMenuSelected, handleOrderedList())
DOCUMENT_EDIT_LOGGED_COMMAND(onUnorderedListMenuSelected, handleUnorderedList())
DOCUMENT_EDIT_LOGGED_COMMAND(onTaskListMenuSelected, handleTaskList())
DOCUMENT_EDIT_LOGGED_COMMAND(onInlineCodeMenuSelected, handleInlineCode())

DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onHeading1MenuSelected, switchHeading(1))
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onHeading2MenuSelected, switchHeading(2))
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onHeading3MenuSelected, switchHeading(3))
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onHeading4MenuSelected, switchHeading(4))
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onHeading5MenuSelected, switchHeading(5))
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onHeading6MenuSelected, switchHeading(6))
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onBoldTextMenuSelected, switchBoldOrItalic(true))
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onItalicTextMenuSelected, switchBoldOrItalic(false))
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onStrikethroughTextMenuSelected, switchStrikeout())
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onUnderlineTextMenuSelected, handleUnderlineText())
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onMarkTextMenuSelected, handleMarkedText())
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onBigSizeTextMenuSelected, handleBigSizeText())
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onSmallSizeTextMenuSelected, handleSmallSizeText())
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onSubscriptTextMenuSelected, handleSubscriptText())
DOCUMENT_EDIT_ONE_BLOCK_COMMAND(onSuperscriptTextMenuSelected, handleSuperscriptText())

#undef DOCUMENT_EDIT_LOGGED_COMMAND
#undef DOCUMENT_EDIT_ONE_BLOCK_COMMAND

void DocumentEdit::onCancelHeadingMenuSelected()
{
    // Level 0 stands for no heading. Unlike the commands for levels 1 to 6, this one is not
    // refused when the selection covers several lines, and it writes no log line here.
    if (isVisible())
        switchHeading(0);
}

void DocumentEdit::onIncreaseHeadingLevelMenuSelected()
{
    if (!isVisible())
        return;
    const int level = headingLevel();
    // Goes round through the levels 1 to 6: no heading (0) becomes 1, 5 becomes 6, and 6 starts
    // again at 1. The result is never 0, so repeating the command does not remove the heading.
    switchHeading(level > 5 ? 1 : level + 1);
}

void DocumentEdit::onDecreaseHeadingLevelMenuSelected()
{
    if (!isVisible())
        return;
    const int level = headingLevel();
    // The same round in the other direction: 6 becomes 5, 2 becomes 1, and both 1 and 0 lead to 6.
    // A heading of level 1 is thus not removed by going one lower; only
    // onCancelHeadingMenuSelected() passes 0.
    switchHeading(level < 2 ? 6 : level - 1);
}
