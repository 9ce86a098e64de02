#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>

// What other programs do to the files of a project, step by step, for the
// tests of which row each file is. A step's words stand apart by "|":
// "write|P|TEXT", "rm|P", "mv|P|Q" (rename(2), over Q where it exists),
// "cp|P|Q" (a new file of the same bytes), "rmdir|P" (with all below it),
// "mkdir|P", "trash|P" and "untrash|P" (the desktop's trash). Paths are
// relative to the project folder.
namespace OtherProgramSteps {

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

inline QString trashFiles()
{
    return QDir::homePath() + QStringLiteral("/.local/share/Trash/files");
}

// Whether the step is one of these (*known), and then whether it was done.
inline bool run(const QString &projectPath, const QString &step, bool *known)
{
    const QStringList words = step.split(QLatin1Char('|'));
    const QDir project(projectPath);
    const QString verb = words.at(0);
    *known = true;
    if (verb == QLatin1String("write"))
        return writeFile(project.filePath(words.value(1)), words.value(2).toUtf8());
    if (verb == QLatin1String("rm"))
        return QFile::remove(project.filePath(words.value(1)));
    if (verb == QLatin1String("mv")) {
        QDir().mkpath(QFileInfo(project.filePath(words.value(2))).absolutePath());
        return ::rename(QFile::encodeName(project.filePath(words.value(1))).constData(),
                        QFile::encodeName(project.filePath(words.value(2))).constData())
            == 0;
    }
    if (verb == QLatin1String("cp")) {
        QFile source(project.filePath(words.value(1)));
        return source.open(QIODevice::ReadOnly) && writeFile(project.filePath(words.value(2)), source.readAll());
    }
    if (verb == QLatin1String("rmdir"))
        return QDir(project.filePath(words.value(1))).removeRecursively();
    if (verb == QLatin1String("mkdir"))
        return QDir().mkpath(project.filePath(words.value(1)));
    if (verb == QLatin1String("trash")) {
        QDir().mkpath(trashFiles());
        return QDir().rename(project.filePath(words.value(1)),
                             trashFiles() + QLatin1Char('/') + QFileInfo(words.value(1)).fileName());
    }
    if (verb == QLatin1String("untrash"))
        return QDir().rename(trashFiles() + QLatin1Char('/') + QFileInfo(words.value(1)).fileName(),
                             project.filePath(words.value(1)));
    *known = false;
    return false;
}

} // namespace OtherProgramSteps
