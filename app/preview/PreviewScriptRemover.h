#pragma once

#include <QString>

// Takes out of a document's HTML what would run as a script of the document
// in the preview: script elements, noscript elements (a browser that runs
// scripts reads their content as text, which may hide a script element from
// a reader that does not), event handler attributes ("onclick=", …) and
// attributes whose value is a "javascript:" address. Elements whose content
// two parsers read apart or that bring in a document or plugin of their own
// (noembed, noframes, iframe, frame, object, embed, applet), base elements
// and "srcdoc" attributes go too. The HTML is read as a browser reads it
// (Gumbo, an HTML5 parser), and only those pieces of the text are cut: the
// rest keeps its bytes. Cutting may join what is left into new ones
// ("<scr<script></script>ipt>"): the text is read again until none is left.
// The parser's tree is walked without recursion.
//
// The document is read inside the page around it (PreviewHtmlParse), its
// head and its tail, so that a tag left open at its end is read as the engine
// reads it there. This is a second layer only: the preview page's content
// security policy lets the engine run no script but the page's own, whatever
// the markup. Markup whose parse nests deeper than the preview shows, or
// costs more than its budget, is not read as markup: it is given back
// escaped, as text. The parser's own tree decides this, on every reading.
class PreviewScriptRemover
{
public:
    // The HTML with nothing that runs; HTML that still held some after
    // MAX_ROUNDS readings, or that may not be shown as markup, is given back
    // escaped, as text, and asMarkup (when given) set to false.
    static QString withoutScripts(const QString &html, bool *asMarkup = nullptr);
    // False only when the HTML surely holds nothing that runs; true does
    // not say that it does.
    static bool mayHoldScripts(const QString &html);

    static const int MAX_ROUNDS = 16;
};
