#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Asks git itself which of the files gone from a project became which of the
// files added to it, where a file was renamed and edited in one step: the
// same similarity git uses for its own rename detection. The gone files are
// known by the object ids of the bytes they last held (see FileIdentity);
// only those git still has can be compared.
//
// A project folder is data, never instructions: git never runs inside the
// project's repository and reads none of its configuration, hooks, attributes
// or remotes. The repository's object folder is found here, from its ".git"
// entry alone; git runs in an empty temporary folder, on a scratch repository
// of its own that borrows those objects (read only), with no system or user
// configuration, no promisor (so no lazy fetch) and none of the caller's
// GIT_* variables. The added files' bytes are written into the scratch
// repository, never into the project's.
class GitRenameDetection
{
public:
    // The object folder of the git repository whose work tree holds the
    // path: that of the nearest ".git" folder, or of the folder a ".git"
    // file names ("gitdir:", then its "commondir"), at the path or above it.
    // Empty when there is none. Only objects are read from it.
    static QString objectFolderOf(const QString &path);

    // A file gone from the project: its path relative to the project, and
    // the object ids of the bytes it last held: those on disk and, where it
    // differs, that of the bytes as git stores a text file whose CRLF line
    // ends it makes LF. The one git holds is compared.
    struct Gone
    {
        QString name;
        QStringList objectIds;
    };
    // A file added: its path relative to the project, and its absolute path.
    struct Added
    {
        QString name;
        QString path;
    };
    // Pairs (index into gone, index into added) that git calls renames;
    // empty when git is not at hand, fails or finds none. The added files
    // are compared as git would store them (CRLF made LF in text), each
    // under its own path, as in git's own reading. git's rename limit is
    // sized to the lists; a warning git gives is logged and put into
    // *warning (when given).
    static QList<QPair<int, int>> pairs(const QString &objectFolder, const QList<Gone> &gone,
                                        const QList<Added> &added, QString *warning = nullptr);

    // The bytes as git stores a text file that a checkout wrote with CRLF
    // line ends (core.autocrlf, eol=crlf): each CRLF made LF. Bytes holding
    // a NUL are binary to git and kept as they are.
    static QByteArray asStored(const QByteArray &bytes);

    // The git program, by an absolute path: the first executable "git" in an
    // absolute entry of PATH, else /usr/bin/git; empty when none is found.
    static QString gitProgram();
};
