/*
 * Sets a block's proportional line height and leaves the document alone when the block already has
 * it.
 */
#include "app/editing/editor/DocumentHighlighter.h"

#include <QTextBlock>
#include <QTextCursor>

void DocumentHighlighter::setLineHeight(const QTextBlock &block)
{
    setLineHeight(block, 140.0);
}

void DocumentHighlighter::resetDefaultLineHeight(const QTextBlock &block)
{
    setLineHeight(block, 100.0);
}

void DocumentHighlighter::setLineHeight(const QTextBlock &block, double height)
{
    QTextBlockFormat format = block.blockFormat();
    // The type is compared too, because 140 under another height type is not 140 %.
    if (qFuzzyCompare(format.lineHeight(), height)
        && format.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        return;
    format.setProperty(QTextFormat::LineHeight, height);
    format.setProperty(QTextFormat::LineHeightType, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(block);
    // A block outside a document gives a null cursor, and there is nothing to write.
    if (cursor.isNull())
        return;
    if (cursor.blockFormat() != format)
        cursor.mergeBlockFormat(format);
}
