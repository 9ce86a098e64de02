/*
 * Checks a style name and finds an unused one. Neither function keeps state, and firstFree() does
 * not call problem(), so a base has to be checked separately.
 */
#include "app/preview/PreviewStyleNames.h"

#include <QCoreApplication>

namespace PreviewStyleNames {

QString problem(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QCoreApplication::translate("PreviewStyleNames", "The style name is empty.");
    if (trimmed.startsWith(QLatin1Char('.')))
        return QCoreApplication::translate("PreviewStyleNames", "A style name cannot start with a dot.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
        return QCoreApplication::translate("PreviewStyleNames",
                                           "A style name cannot contain \"/\", \"\\\" or \"..\".");
    // The untrimmed name is scanned, since trimming would hide a tab or line break at either end.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QCoreApplication::translate("PreviewStyleNames",
                                               "A style name cannot contain control characters.");
    }
    return QString();
}

QString firstFree(const QString &base, const std::function<bool(const QString &)> &taken)
{
    QString proposal = base;
    // With "Mine" and "Mine 1" taken the result is "Mine 2"; the loop ends only once taken()
    // returns false.
    for (int n = 1; taken(proposal); ++n)
        proposal = base + QLatin1Char(' ') + QString::number(n);
    return proposal;
}

} // namespace PreviewStyleNames
