#include "app/shell/PendingCommands.h"

#include "utils/widgets/SvgWidget.h"

#include <QAction>
#include <QWidget>

namespace PendingCommands {

namespace {
QStringList builtInPendingEntryNames()
{
    // One line per entry, grouped by what they wait for; none is waiting now.
    return {};
}

QStringList &pendingEntryNames()
{
    static QStringList names = builtInPendingEntryNames();
    return names;
}
} // namespace

QStringList entryNames()
{
    return pendingEntryNames();
}

void setEntryNames(const QStringList &names)
{
    pendingEntryNames() = names;
}

void restoreEntryNames()
{
    pendingEntryNames() = builtInPendingEntryNames();
}

bool isPending(const QString &entryName)
{
    return !entryName.isEmpty() && entryNames().contains(entryName);
}

void disableIfPending(QAction *action)
{
    if (action && isPending(action->objectName()))
        action->setEnabled(false);
}

void disableIfPending(QWidget *widget)
{
    if (!widget || !isPending(widget->objectName()))
        return;
    // An icon button shows its disabled colours only through its own setter.
    if (auto *icon = qobject_cast<SvgWidget *>(widget))
        icon->setIconEnabled(false);
    else
        widget->setEnabled(false);
}

bool allowedEnabled(const QString &entryName, bool enabled)
{
    return enabled && !isPending(entryName);
}

} // namespace PendingCommands
