#pragma once

class QPlainTextEdit;

// The Edit menu's commands reach every window through the signal hub; a
// dialog's source editor runs them only while it has the keyboard focus.
namespace FocusedEditorCommands {

enum Command { Undo, Redo, Cut, Copy, Paste };

// Runs the command on the editor when it has the focus (paste only when the
// editor can paste); logs under the owner's name either way.
void run(const char *owner, Command command, QPlainTextEdit *editor);

} // namespace FocusedEditorCommands
