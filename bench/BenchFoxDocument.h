#pragma once

// The document the replace benches work on: lines of about 110 characters
// with one "fox" in each, a heading every 40 lines and a blank line every 5.
// 16,696 lines make about 1.77 MB.

#include <QByteArray>

inline QByteArray benchFoxDocument(int lines)
{
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        if (i % 40 == 0)
            text += "## Part " + QByteArray::number(i / 40) + "\n\n";
        text += "Line " + QByteArray::number(i)
            + ": the quick brown fox jumps over the lazy dog and runs on across the wide and quiet field.\n";
        if (i % 5 == 4)
            text += '\n';
    }
    return text;
}
