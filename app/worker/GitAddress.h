#pragma once

#include <QString>

// What the worker needs to know of a repository address before handing it to
// git: whether git may be given it at all, how it is shown in progress texts
// and logs (without the user information, which may hold a password or a
// token), and the folder that a clone of it makes.
class GitAddress
{
public:
    // False for an empty address, one that git would read as an option
    // (starting with "-") and one holding line breaks or other control characters.
    static bool isAcceptable(const QString &url);

    // The address with the user information of "scheme://user:password@host/..."
    // replaced by "***"; any other address unchanged.
    static QString masked(const QString &url);

    // The text with every appearance of the address, and of its user
    // information, masked as above.
    static QString maskIn(const QString &text, const QString &url);

    // The folder name that git gives a clone of the address: its last path
    // segment (after "/" or ":") without a trailing "/", "/.git" or ".git".
    // Empty when the address has none, or when it is "." or "..".
    static QString cloneFolderName(const QString &url);
};
