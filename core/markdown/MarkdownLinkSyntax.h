#pragma once

#include <QString>

// Link and picture markup written into a Markdown text for a file or an
// address: whatever the name holds, the Markdown reads back as one link or
// picture with that name as its text and that file as its target.
class MarkdownLinkSyntax
{
public:
    // "![text](target)" or "[text](target)".
    static QString picture(const QString &text, const QString &target);
    static QString link(const QString &text, const QString &target);

    // The text of a link or picture: brackets and the other characters that
    // would end or restructure it are backslash-escaped; line breaks become
    // spaces.
    static QString escapedText(const QString &text);
    // A file path as a relative link target: every character but letters,
    // digits, "-", ".", "_", "~" and "/" is percent-encoded, so that ":" can
    // never start a scheme and "#", "?" or "%" stay part of the name.
    static QString pathTarget(const QString &path);
    // A web address ("scheme://..."), kept an address, encoded as one.
    static QString addressTarget(const QString &address);
    // Whether a name is a web address rather than a file path.
    static bool isAddress(const QString &name);
};
