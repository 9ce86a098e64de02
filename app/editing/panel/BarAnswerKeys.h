#pragma once

#include <QKeySequence>

class QKeyEvent;

// The keys that answer the bars above a document's text (another program's
// change or deletion of its file, a read-only file, a failed save): Alt and
// a letter, combinations no typing makes. While its bar is up a key is its
// bar's shortcut; while no bar takes it, it is no key for the text either
// and types nothing.
namespace BarAnswerKeys {

inline QKeySequence keepMine() { return QKeySequence(Qt::ALT + Qt::Key_K); }
inline QKeySequence takeTheFiles() { return QKeySequence(Qt::ALT + Qt::Key_T); }
inline QKeySequence saveAgain() { return QKeySequence(Qt::ALT + Qt::Key_S); }
inline QKeySequence makeWritable() { return QKeySequence(Qt::ALT + Qt::Key_W); }
inline QKeySequence leaveReadOnly() { return QKeySequence(Qt::ALT + Qt::Key_N); }
inline QKeySequence dismissFailure() { return QKeySequence(Qt::ALT + Qt::Key_O); }

// Whether the key press is one of the keys above.
bool isAnswerKey(const QKeyEvent &event);

} // namespace BarAnswerKeys
