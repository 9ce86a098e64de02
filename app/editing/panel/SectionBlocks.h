#pragma once

#include <QString>
#include <QVector>

// The blocks of a Markdown text other than its headings, as the preview
// reads them: what a structure edit must leave as it was outside the
// section it takes, moves or copies. Each block is known by its kind and
// the words it shows (a paragraph that turned into code, or a definition
// that turned into words, is another block), and by where it starts.
class SectionBlocks
{
public:
    struct Block
    {
        // "paragraph", "code", "html", "rule", "table" or "definition".
        QString kind;
        // What the block shows: a paragraph's or a table's words, the code
        // as it reads, the first line of HTML (a block left open is closed
        // when text comes after it), a definition's label, address and title.
        QString words;
        // Where the block's first line starts in the text.
        int position = 0;
        bool operator==(const Block &other) const { return kind == other.kind && words == other.words; }
    };

    static QVector<Block> of(const QString &text);
};
