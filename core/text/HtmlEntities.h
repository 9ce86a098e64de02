#pragma once

#include <QString>

// Turns named HTML character references ("&amp;", "&Omega;", "&nbsp;") back
// into their characters. Numeric references, unknown names and names without
// their ';' are left as they are; names are case-sensitive.
class HtmlEntities
{
public:
    HtmlEntities() = default;

    // One left-to-right pass; a decoded character is never scanned again, so
    // "&amp;lt;" becomes "&lt;". Safe to call from any thread.
    static QString decode(const QString &text);
};
