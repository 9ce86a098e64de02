#pragma once

#include <QList>
#include <QString>

// Puts the changes two writers made to one text into one text, line by line
// (a three-way merge): the changes of "mine" since the common base are put
// into "theirs". Where both changed the same lines (or put different lines in
// at the same place) the two versions of that stretch conflict; the merged
// text then holds one side's version there, as asked.
//
// A line is its characters and the line feed that ends it. The differences
// come from the diff-match-patch port, comparing whole lines.
class TextMerge
{
public:
    // A stretch both sides changed: its text in the base, mine and theirs,
    // and where mine's version stands in the merged text that keeps mine.
    struct Conflict
    {
        QString base;
        QString mine;
        QString theirs;
        int mergedStart = 0;
    };

    struct Result
    {
        // Mine's version in every conflicting stretch.
        QString keepingMine;
        // Theirs' version in every conflicting stretch.
        QString keepingTheirs;
        QList<Conflict> conflicts;
        bool hasConflicts() const { return !conflicts.isEmpty(); }
    };

    static Result merge(const QString &base, const QString &mine, const QString &theirs);
};
