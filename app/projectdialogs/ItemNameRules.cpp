/*
 * Tests a name against the rules in order and returns the message of the first one broken.
 */
#include "app/projectdialogs/ItemNameRules.h"

#include <QCoreApplication>

QString ItemNameRules::problem(const QString &name)
{
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return QCoreApplication::translate("ItemNameRules", "A name cannot contain \"/\" or \"\\\"");
    // Tested before the leading dot, which would match these two names as well and hide their own
    // message.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QCoreApplication::translate("ItemNameRules", "A name cannot be \".\" or \"..\"");
    if (name.startsWith(QLatin1Char('.')))
        return QCoreApplication::translate("ItemNameRules", "A name cannot start with \".\"");
    // An empty name passes too, so callers test for a blank one first.
    return QString();
}
