#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Reads the log of a program run for what the tests of the whole program
// reject: a warning, critical or fatal line about a missing resource, icon or
// file of the program itself. A file is the program's when its path lies in
// one of `programFolders` (its build or installed tree, its resources, its
// home). Warnings about anything else that holds the same words (a helper
// program of the desktop that is not installed, a session bus that is not
// there) are the desktop's, not a missing part of the program.
namespace ProgramLogCheck {

inline bool isProblem(const QString &line)
{
    return line.contains(QLatin1String("[W]")) || line.contains(QLatin1String("[C]"))
           || line.contains(QLatin1String("[F]"));
}

inline QStringList missingResources(const QString &log, const QStringList &programFolders)
{
    // Resources and icons are named as such, or by their collection's path.
    static const QRegularExpression resource(QStringLiteral("(:/|qrc|\\.svg|icon|resource)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression missingFile(QStringLiteral("(no such file|cannot open|could not open|not found)"),
                                                QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (!isProblem(line))
            continue;
        bool ours = resource.match(line).hasMatch();
        if (!ours && missingFile.match(line).hasMatch()) {
            for (const QString &folder : programFolders) {
                if (!folder.isEmpty() && line.contains(folder))
                    ours = true;
            }
        }
        if (ours)
            found << line;
    }
    return found;
}

} // namespace ProgramLogCheck
