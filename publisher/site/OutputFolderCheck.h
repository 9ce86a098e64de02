#pragma once

#include <QString>

// Decides whether a folder may serve as the website's output folder, which
// cleaning deletes and generation writes into. Symbolic links along both
// paths are resolved before they are compared, so a link cannot smuggle a
// protected folder past the check.
class OutputFolderCheck
{
public:
    // Empty when the output folder is safe; otherwise why it is refused: the
    // root folder, the home folder or a folder that contains it, the project
    // folder or a folder that contains it, the project's site folder, a folder
    // inside it or holding it, a folder of the project holding documents, or
    // one holding other files unless it is the output of an earlier export
    // (a website, or the project's PDF files); such a refusal names one of
    // those files.
    static QString unsafeReason(const QString &projectPath, const QString &outputPath, const QString &homePath);

    // The absolute path with every symbolic link along it resolved; for a
    // path that does not exist yet its nearest existing folder is resolved
    // and the rest appended.
    static QString resolvedPath(const QString &path);
};
