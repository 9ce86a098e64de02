#pragma once

#include <QString>
#include <QVector>

// The blocks of a Markdown text as the preview reads them: what a structure
// edit must leave as it was outside the section it takes, moves or copies.
// Each block is known by its kind, its whole inline tree (emphasis, code,
// links and their addresses, references) and the chain of containers it
// stands in (block quotes, list items with their list's marker, footnotes).
// A footnote is one block, its own blocks read into it; a link definition
// is one block too.
class SectionBlocks
{
public:
    struct Container
    {
        // "quote", "item" with the list's marker ("item -", "item 1.",
        // "item 1)"), or "footnote" with its label.
        QString kind;
        // Where the container's first line starts in the text.
        int position = 0;
    };
    // An element of a heading's inline tree, placed in the words it shows.
    struct Inline
    {
        // The parser's name of the element ("emph", "code", "link",
        // "html_inline", "softbreak"...), "footnote reference", or "entity"
        // and "escape" for characters written as an entity or behind a
        // backslash.
        QString kind;
        // Its characters, its address and title, or its footnote's label.
        QString content;
        // The element it stands in (an index in the list), -1 for none.
        int parent = -1;
        // The words it shows, from start to end in the heading's words; an
        // element that shows none (an HTML tag, a comment, a footnote
        // reference) stands where it is read.
        int shownStart = 0;
        int shownEnd = 0;
    };
    struct Block
    {
        // "heading", "paragraph", "code", "html", "rule", "table",
        // "definition", "footnote" or "front matter" (FrontMatter).
        QString kind;
        // What the block shows: a heading's, a paragraph's or a table's
        // words, the code as it reads, the first line of HTML (a block left
        // open is closed when text comes after it), a definition's label,
        // a footnote's label, the front matter's lines as written.
        QString words;
        // The block's inline tree written out, every element with its kind,
        // its characters and its address; a code block's info string; a
        // definition's address and title; a footnote's blocks.
        QString tree;
        // A heading's level.
        int level = 0;
        // Where the block's first and last lines start in the text.
        int position = 0;
        int lastLine = 0;
        // Outermost first.
        QVector<Container> containers;
        // A heading's inline elements in the order of the text (plain runs
        // of text are its words).
        QVector<Inline> inlines;
    };

    static QVector<Block> of(const QString &text);
    // The containers a section put in at the position should stand in: those
    // around the heading whose lines hold the position that start before it
    // (none where no heading stands, or for a heading that opens them on its
    // own line).
    static QVector<Container> placeAt(const QString &text, int position);
    // Whether a heading renamed from was to is keeps every inline element
    // that lies wholly in the words the new name leaves as they were (those
    // before and after the words that changed): the same element with the
    // same characters and address, in the same place in the words and in
    // the same elements. Only elements that reach into the changed words
    // may change or go.
    static bool renameKeepsUnchangedParts(const Block &was, const Block &is);
    // Whether the block is a link definition or a footnote.
    static bool definesLabel(const Block &block);
    // The lines of the link and footnote definitions among the lines from
    // start to end that blocks outside those lines read (a reference
    // elsewhere that would show its brackets without them), in the order
    // of the text, each ending with a line break: what a delete of those
    // lines keeps.
    static QString definitionsUsedOutside(const QString &text, int start, int end);
    // The block as a writer knows it, for a message: its kind and its first
    // words.
    static QString described(const Block &block);
};
