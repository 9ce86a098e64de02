#pragma once

#include <QString>

// A document's HTML without what would run as a script of the document in
// the preview: it is read as the preview's engine reads it, inside the page
// around it (PreviewHtmlParse, one parse), and written out from the
// parser's tree (PreviewTreeWriter), which leaves out script and noscript
// elements, the elements that bring in a document or plugin of their own,
// base elements, event handler attributes ("onclick=", ...), attributes
// whose value is a "javascript:" address, and "srcdoc" attributes. Written
// out from the tree, what is left cannot join into new tags. This is a
// second layer only: the preview page's content security policy lets the
// engine run no script but the page's own, whatever the markup. Markup
// whose parse nests deeper than the preview shows, or costs more than its
// budget, is not read as markup: it is given back escaped, as text.
class PreviewScriptRemover
{
public:
    // The HTML with nothing that runs; HTML that may not be shown as markup
    // is given back escaped, as text, and asMarkup (when given) set to
    // false.
    static QString withoutScripts(const QString &html, bool *asMarkup = nullptr);
};
