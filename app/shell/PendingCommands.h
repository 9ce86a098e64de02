#pragma once

#include <QString>
#include <QStringList>

class QAction;
class QWidget;

// The commands whose target is not part of the application yet. Their menu,
// tray and top-bar entries (named by object name) stay disabled, so that no
// entry can be chosen and then do nothing. When the target of a command is
// built, remove its line from the list in PendingCommands.cpp.
namespace PendingCommands {

QStringList entryNames();
bool isPending(const QString &entryName);
// Disables the action or widget when its object name is on the list.
void disableIfPending(QAction *action);
void disableIfPending(QWidget *widget);
// enabled, unless the object name is on the list.
bool allowedEnabled(const QString &entryName, bool enabled);

// For tests that stand in for a pending target (scripted dialogs): another
// list while they run, then the built-in one again.
void setEntryNames(const QStringList &names);
void restoreEntryNames();

} // namespace PendingCommands
