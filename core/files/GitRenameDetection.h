#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Asks git itself which of the files gone from a work tree became which of
// the files added to it, where a file was renamed and edited in one step: the
// same similarity git uses for its own rename detection. The gone files are
// known by the object ids of the bytes they last held (see FileIdentity);
// only those git still has can be compared. Nothing is written into the
// repository: the added files' bytes go into a temporary object folder that
// borrows the repository's objects.
class GitRenameDetection
{
public:
    // The folder of the git work tree holding the path, empty when none does
    // (or git cannot be run).
    static QString workTreeOf(const QString &path);

    // Pairs (index into goneObjectIds, index into addedPaths) that git calls
    // renames; empty when git is not at hand, fails or finds none.
    static QList<QPair<int, int>> pairs(const QString &workTree, const QStringList &goneObjectIds,
                                        const QStringList &addedPaths);
};
