#pragma once

#include <QString>

class QTextDocument;

// The text of a plain-text document as it is stored in its file: paragraph
// and line separators become line feeds, every other character is kept.
// QTextDocument::toPlainText() also turns no-break spaces into plain spaces,
// which would change a document's text on every save.
namespace TextDocumentText {
QString fileText(const QTextDocument *document);
// Whether a document given text as plain text gives it back unchanged by
// fileText(): true unless the text holds a carriage return or a character the
// document takes for a line, paragraph or frame boundary.
bool keptAsPlainText(const QString &text);
} // namespace TextDocumentText
