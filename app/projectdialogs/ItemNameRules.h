#pragma once

#include <QString>

// What a name typed into an item dialog must be so that the item stays in the
// folder it is made in and stays visible in the tree: no folder separators,
// not "." or "..", no leading "." (dot-entries are never listed).
class ItemNameRules
{
public:
    // The message to show for a name that breaks the rules, else "".
    static QString problem(const QString &name);

    ItemNameRules() = delete;
};
