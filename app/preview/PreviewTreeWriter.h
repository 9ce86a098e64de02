#pragma once

#include "app/preview/PreviewHtmlParse.h"

#include <QString>

// Writes out the document of one parse of the page (PreviewHtmlParse) as the
// HTML the preview's engine is given, so that the tree the engine builds is
// the very tree that was parsed, measured and cleaned, not one of its own
// reading of the writer's markup:
// - every element closed by its own end tag (void elements aside), foreign
//   elements (SVG, MathML) under their own names, attribute values quoted
//   and escaped, text escaped: no tag is left for the engine to close, move
//   or reopen in its own way;
// - an element that no start tag gives again where it stands (an HTML
//   paragraph the parser left inside SVG, an HTML mglyph inside a MathML
//   text element, an SVG shape below HTML) is written as its content
//   alone; a comment that would not read back as itself is left out;
// - the page is a fixed point of the parser: every page is read again from
//   what was written, and written again from that reading, until the page
//   reads back as the tree it was written from, which is the tree the
//   engine builds; none is taken as written unread, however usual its tree
//   looks (a second form inside a first that the document's end tag left
//   open, an element moved out of a table, carry no mark of it). What is
//   read back is left out, cut and measured as the first, and raw text or
//   a comment read back as markup is markup of that tree, cleaned as any;
// - a page that never settles keeps what reads back: the parts that do not
//   (found each by the reading of its own page) are shown as the text of
//   their markup, under a notice that they cannot be previewed as written;
// - a form's last run of text, which the parser puts after the form, is
//   written inside it where the form's end tag stood after it in the
//   document;
// - the nodes the document put in the page are written from where the
//   parser placed them (the content element, and what the document's end
//   tags left after it), the page's own elements and their attributes not;
// - nothing of the document runs: script, noscript and the elements that
//   bring in a document or a plugin of their own (iframe, frame, frameset,
//   object, embed, applet, noembed, noframes) and base elements are left
//   out with all they hold, as are event handler attributes, attributes
//   whose value names a "javascript:" address anywhere in it (one address
//   or a list of them) and "srcdoc" attributes;
// - text is cut where the engine would lay out a line badly or slowly
//   (PreviewLineBreaks): the text of the tree, after the parser joined
//   its pieces and read its character references; text kept as written
//   that the engine cannot take in pieces is shown as preformatted text
//   (xmp, plaintext), or shortened (a text field's long runs);
// - a picture file's address names the file's version, so that a picture
//   changed on disk is read anew.
// The tree is walked without recursion.
class PreviewTreeWriter
{
public:
    // The document of a parse that was shown (PreviewHtmlParse::shown(), or
    // read at any depth); empty otherwise, or when a reading of its page
    // again is not shown or no page of it, its unsettled parts shown as
    // text, reads back as written. The outcome, when asked for, is that of
    // the last reading (OverBudget for a page that never settles).
    static QString write(const PreviewHtmlParse &parse, PreviewHtmlParse::Outcome *outcome = nullptr);
};
