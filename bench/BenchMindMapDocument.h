#pragma once

// The document of the mind-map benchmarks: headings whose levels wander
// between 1 and 6, with texts of varied lengths, as a big outline has.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

// A document's headings: a few top-level chapters, sections below them and
// so on down to level 6, with texts of varied lengths; `changed` gives one
// topic in the middle another text.
struct HeadingShape
{
    QString text;
    int depth;
};

inline std::vector<HeadingShape> benchHeadings(int count, int changed)
{
    static const char *words[] = {"design", "notes", "on", "the", "layout", "of", "chapters", "and", "their",
                                  "sections", "with", "some", "longer", "headings", "that", "wrap"};
    std::vector<HeadingShape> headings;
    headings.reserve(std::size_t(count));
    headings.push_back({QStringLiteral("A big document"), 0});
    unsigned seed = 12345;
    int depth = 0;
    for (int i = 1; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        const unsigned r = (seed >> 16) & 0x7fff;
        // Walk: mostly stay or go one deeper, sometimes climb back.
        if (depth == 0 || (r % 3 == 0 && depth < 6))
            ++depth;
        else if (r % 5 == 0 && depth > 1)
            depth = 1 + int(r % unsigned(depth));
        QString text = QStringLiteral("%1 %2").arg(i);
        const int wordsInText = 1 + int(r % 9);
        QStringList parts;
        for (int w = 0; w < wordsInText; ++w)
            parts << QString::fromLatin1(words[(r + unsigned(w) * 7) % 16]);
        text = text.arg(parts.join(QLatin1Char(' ')));
        if (i == changed)
            text += QStringLiteral(" (edited)");
        headings.push_back({text, depth});
    }
    return headings;
}

// The document of the headings: one heading line per shape at the level of
// its depth, the first shape (the whole document's) left out, so that the
// map has an artificial root over several level-1 headings.
inline QString benchMarkdown(const std::vector<HeadingShape> &headings)
{
    QString text;
    for (std::size_t i = 1; i < headings.size(); ++i)
        text += QString(headings[i].depth, QLatin1Char('#')) + QLatin1Char(' ') + headings[i].text
                + QStringLiteral("\n\ntext\n\n");
    return text;
}

