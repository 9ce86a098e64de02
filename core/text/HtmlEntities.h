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
    // As decode, and numeric references ("&#39;", "&#x3C;") too: a text as it
    // was before it was HTML-escaped. A numeric reference to no character is
    // left as it is.
    static QString decodeAll(const QString &text);
};
