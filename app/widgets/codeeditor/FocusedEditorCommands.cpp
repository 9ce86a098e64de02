/*
 * Logs the command and the focus state, then calls the editor's own slot; the log comes first, so
 * an ignored command leaves a trace too.
 */
#include "app/widgets/codeeditor/FocusedEditorCommands.h"

#include "utils/QtLog.h"

#include <QPlainTextEdit>

namespace FocusedEditorCommands {

void run(const char *owner, Command command, QPlainTextEdit *editor)
{
    // Indexed by Command, so the order is the enum's: Paste is 4 and reads names[4]. A new command
    // needs an entry here.
    static const char *const names[] = {"undo", "redo", "cut", "copy", "paste"};
    QtLog::debug() << owner << "::runInFocusedEditor - command=" << names[command]
                   << ", hasFocus=" << editor->hasFocus();
    if (!editor->hasFocus())
        return;
    switch (command) {
    case Undo:
        editor->undo();
        break;
    case Redo:
        editor->redo();
        break;
    case Cut:
        editor->cut();
        break;
    case Copy:
        editor->copy();
        break;
    case Paste:
        if (editor->canPaste())
            editor->paste();
        break;
    }
}

} // namespace FocusedEditorCommands
