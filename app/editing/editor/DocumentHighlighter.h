#pragma once

class QTextBlock;

// The second base of the two syntax highlighters: gives the block being
// highlighted its line height, writing the block only when the height really
// changes, so that highlighting passes do not change the document again and
// again.
class DocumentHighlighter
{
public:
    DocumentHighlighter() = default;

    // 140 %.
    void setLineHeight(const QTextBlock &block);
    // 100 %, for a block holding a picture.
    void resetDefaultLineHeight(const QTextBlock &block);
    void setLineHeight(const QTextBlock &block, double height);
};
