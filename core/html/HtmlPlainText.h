#pragma once

#include <QString>

// The readable text of HTML, for descriptions, summaries and the search
// index: what a reader sees, as plain (unescaped) text that is escaped once
// where it is written.
namespace HtmlPlainText {

// The text of an HTML fragment: tags and comments dropped, script, style,
// title, template and noscript elements dropped with their content, character
// references decoded once (named and numeric), a blank where a line, a line
// break or a block element ended, white space folded into single blanks,
// trimmed.
QString fromHtml(const QString &html);

// The text of a whole page that belongs to its content: the inside of its
// <main> element when it has one, else of its body, from the end of its first
// heading on (the whole of it when nothing follows that heading); header,
// nav, footer and aside elements are left out. Then as fromHtml().
QString fromPage(const QString &html);

// At most maxLength characters of text, cut at the last blank before the
// limit (a single word longer than the limit is cut at the limit, never
// inside a surrogate pair), trimmed. A text within the limit is returned as
// it is.
QString cut(const QString &text, int maxLength);

// The position of the ">" that ends a tag whose name ends before `from`,
// quoted attribute values passed over; -1 when the tag never ends.
int tagEnd(const QString &html, int from);

} // namespace HtmlPlainText
