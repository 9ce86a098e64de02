#pragma once

#include <QString>

// How deep a document's HTML nests its elements, read in one pass over the
// text with memory for at most the limit's levels. The web engine keeps no
// more than 512 levels and our own readings of a document's markup (script
// removal, the blocks of the in-place update) are made for documents as
// people write them: a document nested deeper than LIMIT is shown as text.
//
// The count follows the HTML parser's rules where they close elements that
// are left open (paragraphs, list items, table cells, misnested formatting
// elements that come back in the next paragraph, a table's body and row
// that the parser makes up) and never counts fewer levels than a parser
// builds: markup written to look shallow is not.
class PreviewMarkupDepth
{
public:
    // The levels of nesting, counted up to a little more than stopAbove.
    static int levels(const QString &html, int stopAbove = LIMIT);
    static bool tooDeep(const QString &html) { return levels(html, LIMIT) > LIMIT; }

    // The end of the tag whose name ends at from: the index after its '>',
    // or -1 when the text ends first. selfClosing tells whether it ends
    // with "/>".
    static int tagEnd(QStringView html, int from, bool *selfClosing);

    static const int LIMIT = 400;
};
