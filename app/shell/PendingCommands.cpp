#include "app/shell/PendingCommands.h"

#include "utils/widgets/SvgWidget.h"

#include <QAction>
#include <QWidget>

namespace PendingCommands {

namespace {
QStringList builtInPendingEntryNames()
{
    // One line per entry, grouped by what they wait for.
    return {
        // The format commands of the editors.
        QStringLiteral("actionHeading_1"),
        QStringLiteral("actionHeading_2"),
        QStringLiteral("actionHeading_3"),
        QStringLiteral("actionHeading_4"),
        QStringLiteral("actionHeading_5"),
        QStringLiteral("actionHeading_6"),
        QStringLiteral("actionCancel_Heading"),
        QStringLiteral("actionIncrease_Heading_Level"),
        QStringLiteral("actionDecrease_Heading_Level"),
        QStringLiteral("actionBold_Text"),
        QStringLiteral("actionItalic_Text"),
        QStringLiteral("actionStrikethrough_Text"),
        QStringLiteral("actionHyperlink"),
        QStringLiteral("actionBlockquote"),
        QStringLiteral("actionInline_Code"),
        QStringLiteral("actionUnderline_Text"),
        QStringLiteral("actionMark_Text"),
        QStringLiteral("actionBig_Size_Text"),
        QStringLiteral("actionSmall_Size_Text"),
        QStringLiteral("actionSuperscript_Text"),
        QStringLiteral("actionSubscript_Text"),
        QStringLiteral("actionOrdered_List"),
        QStringLiteral("actionUnordered_List"),
        QStringLiteral("actionTask_List"),
    };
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
