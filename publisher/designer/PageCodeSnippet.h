#pragma once

#include <QString>

// The code snippets of the site settings ("codeAfterHeadStart",
// "codeBeforeHeadEnd", "codeAfterBodyStart", "codeBeforeBodyEnd") go into
// every page as they are. A snippet that leaves a raw-text element (script,
// style, textarea, title, xmp, iframe, noembed, noframes, noscript,
// plaintext), a comment, a tag, an attribute value, an svg or math element or
// a template open swallows what the page holds after it, the designer's own
// scripts with it: the owner could not reach the settings again.
class PageCodeSnippet
{
public:
    // Whether an HTML parser still reads the element written right after the
    // code as a script element of the page. The code is read as a browser
    // with scripts on reads it, in a page's body (the elements that hold raw
    // text in the head do so in the body too).
    static bool leavesNothingOpen(const QString &code);

    // Why the designer's scripts would not run in a page holding the four
    // snippets in their places, with the program's scripts put in as the
    // server puts them (just before the head's end); empty when they run.
    // The page is judged as the parser reads it: a snippet that holds the
    // text "</head>" in a comment, a script or an attribute is no harm, one
    // that leaves the head inside something open, or that sends the page's
    // addresses elsewhere (a base address), is.
    static QString whyDesignerWouldNotRun(const QString &afterHeadStart, const QString &beforeHeadEnd,
                                          const QString &afterBodyStart, const QString &beforeBodyEnd);

    // The data names of the snippets, as the settings store them.
    static bool isSnippetName(const QString &dataName);
};
