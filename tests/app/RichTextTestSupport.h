#pragma once

#include <QString>
#include <QStringList>

// Compares a file's text before and after one edit, line by line: empty when
// exactly one line differs and it differs only by `from` having become `to`;
// otherwise a description of what else changed.
inline QString richTextOtherChanges(const QString &before, const QString &after, const QString &from,
                                    const QString &to)
{
    const QStringList oldLines = before.split(QLatin1Char('\n'));
    const QStringList newLines = after.split(QLatin1Char('\n'));
    if (oldLines.size() != newLines.size())
        return QStringLiteral("line count %1 became %2").arg(oldLines.size()).arg(newLines.size());
    int changed = 0;
    for (int i = 0; i < oldLines.size(); ++i) {
        if (oldLines.at(i) == newLines.at(i))
            continue;
        ++changed;
        if (newLines.at(i) != QString(oldLines.at(i)).replace(from, to))
            return QStringLiteral("line %1 became: %2").arg(i + 1).arg(newLines.at(i));
    }
    return changed == 1 ? QString() : QStringLiteral("%1 lines changed").arg(changed);
}
