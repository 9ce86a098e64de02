/*
 * Walks the fragments of the block being highlighted to choose its line height: one image fragment
 * is enough for the default height, while an empty block gets the other.
 */
#include "app/richtext/RichTextHighlighter.h"

#include <QTextBlock>

RichTextHighlighter::RichTextHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
}

void RichTextHighlighter::highlightBlock(const QString &text)
{
    Q_UNUSED(text)
    const QTextBlock block = currentBlock();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isImageFormat()) {
            resetDefaultLineHeight(block);
            return;
        }
    }
    setLineHeight(block);
}
