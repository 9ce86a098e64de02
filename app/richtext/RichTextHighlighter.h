#pragma once

#include "app/editing/editor/DocumentHighlighter.h"

#include <QSyntaxHighlighter>

// Colours nothing: gives every paragraph of a rich-text document its line
// height, the editor's 140 %, or 100 % for a paragraph holding a picture.
class RichTextHighlighter : public QSyntaxHighlighter, public DocumentHighlighter
{
    Q_OBJECT

public:
    explicit RichTextHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;
};
