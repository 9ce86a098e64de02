#pragma once

#include <QList>
#include <QTextCharFormat>

class QTextCursor;

// Character formats of the rich-text editor that outlive the text they were
// given to: the format typing continues with after a link, and the formats
// that paragraphs keep for themselves (a paragraph's own character format is
// what an empty line types with and what the file writes on the paragraph).
namespace RichTextCharFormats {

// The properties that make text a link, as the editor applies them.
const QList<int> &linkProperties();
// The properties a heading gives its text.
const QList<int> &headingProperties();

// The format without the given properties.
QTextCharFormat without(QTextCharFormat format, const QList<int> &properties);

// Whether text typed at the cursor would continue a link it stands at the
// end of (typing there is plain text, not more of the link).
bool continuesLinkAtEnd(const QTextCursor &cursor);

// Removes the properties from the paragraph formats of every block the
// cursor (or its selection) touches.
void clearFromBlocks(const QTextCursor &cursor, const QList<int> &properties);

} // namespace RichTextCharFormats
