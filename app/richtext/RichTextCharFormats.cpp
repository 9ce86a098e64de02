/*
 * Decides where link and heading formatting has to stop. Two fixed property lists say what belongs
 * to each, without strips such a list from a copy of a format, and clearFromBlocks applies that to
 * the paragraphs' own formats. continuesLinkAtEnd only reads the document and tells a caller when
 * typing needs a plain format.
 */
#include "app/richtext/RichTextCharFormats.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace RichTextCharFormats {

const QList<int> &linkProperties()
{
    static const QList<int> properties = {QTextFormat::IsAnchor,          QTextFormat::AnchorHref,
                                          QTextFormat::AnchorName,        QTextFormat::TextUnderlineStyle,
                                          QTextFormat::FontUnderline,     QTextFormat::ForegroundBrush};
    return properties;
}

const QList<int> &headingProperties()
{
    static const QList<int> properties = {QTextFormat::FontWeight, QTextFormat::FontSizeAdjustment};
    return properties;
}

QTextCharFormat without(QTextCharFormat format, const QList<int> &properties)
{
    for (int property : properties)
        format.clearProperty(property);
    return format;
}

bool continuesLinkAtEnd(const QTextCursor &cursor)
{
    // A selection has no single typing position, and at the block start no character of this
    // paragraph precedes the caret.
    if (cursor.hasSelection() || cursor.atBlockStart())
        return false;
    // The character before the caret is what typed text takes after.
    const QTextCharFormat before = cursor.charFormat();
    if (!before.isAnchor())
        return false;
    if (cursor.atBlockEnd())
        return true;
    // charFormat describes the character before a cursor, so a copy moved one step right gives the
    // one after the caret.
    QTextCursor next(cursor);
    next.movePosition(QTextCursor::NextCharacter);
    const QTextCharFormat after = next.charFormat();
    // Two adjoining links with different addresses also count as an end.
    return !after.isAnchor() || after.anchorHref() != before.anchorHref();
}

void clearFromBlocks(const QTextCursor &cursor, const QList<int> &properties)
{
    QTextDocument *document = cursor.document();
    if (!document)
        return;
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid(); block = block.next()) {
        const QTextCharFormat format = block.charFormat();
        const QTextCharFormat cleared = without(format, properties);
        // Unchanged blocks are not written, which keeps them out of the undo history.
        if (cleared != format)
            QTextCursor(block).setBlockCharFormat(cleared);
        if (block == last)
            break;
    }
}

} // namespace RichTextCharFormats
