/*
 * Converts a document's raw text to file text, and tells beforehand whether a text would survive
 * that round trip. Both switches must agree on the boundary characters.
 */
#include "utils/text/TextDocumentText.h"

#include <QTextDocument>

namespace TextDocumentText {

QString fileText(const QTextDocument *document)
{
    QString text = document->toRawText();
    // Each replacement is one unit for one, so the length and this pointer stay valid throughout.
    QChar *characters = text.data();
    for (int i = 0, size = text.size(); i < size; ++i) {
        switch (characters[i].unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0: // start of a frame
        case 0xfdd1: // end of a frame
            characters[i] = QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    return text;
}

bool keptAsPlainText(const QString &text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        // A line feed needs no case: the document turns it into a paragraph separator, which
        // fileText() turns back.
        case u'\r':
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0:
        case 0xfdd1:
            return false;
        default:
            break;
        }
    }
    return true;
}

} // namespace TextDocumentText
