#pragma once

#include <QString>
#include <QStringList>

// Tells, by its name alone, whether a file is one that a tool left beside
// another file of the folder, and which file that is: the backups, autosaves,
// swap and lock files of editors, the partial files of downloads and
// transfers, what merges and patches leave behind, the sides a merge tool is
// given and the copies a sync tool makes when a file changed in two places.
// Such a file holds the text of the file it comes from, or a piece of it.
//
// Suffixes match on the whole name, ignoring case ("Beta.md.SWP"); the
// patterns of merge tools and sync tools are matched as the tools write them.
// The tables are built on first use and only read afterwards, so any thread
// may ask.
class FileDerivatives
{
public:
    enum Kind {
        NotDerived = 0,
        // An editor's backup, autosave, swap or lock file: "Beta.md~",
        // "#Beta.md#", ".#Beta.md", ".Beta.md.swp", "Beta.md.kate-swp",
        // "Beta.md.save", "~$Beta.docx".
        EditorFile,
        // A download or copy still under way: "Beta.md.part", "Beta.md.crdownload".
        PartialFile,
        // What a merge or a patch leaves behind: "Beta.md.orig", "Beta.md.rej".
        MergeLeftover,
        // One side of a merge as git's merge tool writes it for the tool it
        // runs: "Beta_LOCAL_1234.md", "_REMOTE_", "_BASE_", "_BACKUP_".
        MergeSide,
        // A sync tool's copy of a file changed in two places:
        // "Beta.sync-conflict-20261225-120000-ABCDEFG.md",
        // "Beta (conflicted copy 2026-12-25 182400).md".
        ConflictCopy
    };

    struct Derivation
    {
        Kind kind = NotDerived;
        // The name of the file it comes from, in the same folder; empty when
        // the name does not tell it.
        QString sourceName;
    };

    static Derivation of(const QString &fileName);

    // A tool's file of any kind above: never part of a website as a file of
    // its own.
    static bool isDerived(const QString &fileName);
    // A merge side or a conflict copy: a whole version of its source, which
    // stands as a document of its own when its name is a document's.
    static bool isStandaloneCopy(const QString &fileName);
    // What a tool leaves that is never a document, whatever its suffix
    // ("~$Beta.md", an owner file): every kind but the standalone copies.
    static bool isLeftover(const QString &fileName);

    // The names of the files the file comes from, nearest first: "Beta.md"
    // for "Beta (conflicted copy 2026-12-25 182400).md"; for a copy of a
    // copy, the copy and then its source. Empty for a name not derived.
    static QStringList sourceNames(const QString &fileName);
};
