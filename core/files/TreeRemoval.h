#pragma once

#include <QString>
#include <QStringList>

// Removes a folder with everything in it by the bytes of the names, so that
// a name that is not UTF-8 (which Qt's own removal cannot reach) goes too.
// Links are removed as links, never followed. All or nothing: every entry is
// checked first (its folder can be read and written, a sticky folder lets
// this user remove it), and when one cannot be removed nothing is. Should a
// removal still fail part-way (the disk changed meanwhile), what stays is
// named.
class TreeRemoval
{
public:
    // True when the folder is gone. Otherwise *kept (when given) holds the
    // entries that cannot be removed or were not, as paths relative to the
    // folder shown as a person reads them (each byte that is not UTF-8 as
    // U+FFFD); "." stands for the folder itself.
    static bool removeFolder(const QString &folder, QStringList *kept = nullptr);

    TreeRemoval() = delete;
};
