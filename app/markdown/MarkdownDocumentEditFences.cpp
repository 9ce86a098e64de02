// Code fences of the Markdown editor: a closing fence typed on a line that
// Enter indented like the code above it moves to the opening fence's indent,
// where it closes the block. Only Enter's own indent moves: a fence the writer
// indented by hand is left where CommonMark reads it.
#include "app/markdown/MarkdownDocumentEdit.h"

#include "app/markdown/MarkdownHighlighterV2.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

MarkdownOpenFence MarkdownDocumentEdit::openFenceBefore(const QTextBlock &block, QString *openingIndent)
{
    // The same rules as the colouring: a fence opens where a run of three or
    // more backticks (with no backtick after it) or tildes starts a line, and
    // closes by CommonMark's rule.
    static const QRegularExpression opening(QStringLiteral("^([ \\t]*)(`{3,}(?=[^`]*$)|~{3,})"));
    MarkdownOpenFence fence;
    QString indent;
    for (QTextBlock line = block.document()->firstBlock(); line.isValid() && line != block; line = line.next()) {
        const QString text = line.text();
        if (fence.isOpen()) {
            if (MarkdownHighlighterV2::closesFence(text, fence))
                fence = MarkdownOpenFence();
            continue;
        }
        const QRegularExpressionMatch match = opening.match(text);
        if (match.hasMatch()) {
            fence = MarkdownHighlighterV2::openedFence(text);
            indent = match.captured(1);
        }
    }
    if (openingIndent)
        *openingIndent = fence.isOpen() ? indent : QString();
    return fence;
}

bool MarkdownDocumentEdit::alignClosingFence(QTextCursor &cursor)
{
    static const QRegularExpression typedFence(QStringLiteral("^([ \\t]+)(`{3,}|~{3,})$"));
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    if (cursor.hasSelection() || cursor.positionInBlock() != line.size())
        return false;
    const QRegularExpressionMatch match = typedFence.match(line);
    if (!match.hasMatch() || !indentIsEnters(block, match.captured(1)))
        return false;
    QString openingIndent;
    const MarkdownOpenFence fence = openFenceBefore(block, &openingIndent);
    if (!fence.isOpen() || match.captured(2).at(0) != fence.marker || match.capturedLength(2) < fence.length
        || match.captured(1) == openingIndent)
        return false;
    cursor.setPosition(block.position());
    cursor.setPosition(block.position() + match.capturedLength(1), QTextCursor::KeepAnchor);
    cursor.insertText(openingIndent);
    cursor.movePosition(QTextCursor::EndOfBlock);
    return true;
}

bool MarkdownDocumentEdit::indentIsEnters(const QTextBlock &block, const QString &indent) const
{
    return !m_enterIndent.isEmpty() && indent == m_enterIndent && !m_enterIndentSpan.isNull()
           && m_enterIndentSpan.document() == block.document()
           && m_enterIndentSpan.selectionStart() == block.position()
           && m_enterIndentSpan.selectedText() == m_enterIndent;
}
