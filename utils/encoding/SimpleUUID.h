#pragma once

#include <QString>

// Random symbols drawn from the 62 digits and letters, for filler and short
// identifiers. Uses the application's global random generator, so it may be
// called from any thread.
class SimpleUUID
{
public:
    // "0"–"9", then "A"–"Z", then "a"–"z".
    static const QString CHARS;

    static int maxRadix();
    // length symbols, each chosen uniformly from the first radix symbols of
    // CHARS (radix at most 62).
    static QString uuid(int length, int radix);
    static QString uuid(int length);
    // 36 symbols laid out as a version-4 UUID (hyphens, "4", one of 8, 9, A, B).
    static QString uuid();

    SimpleUUID() = delete;
};
