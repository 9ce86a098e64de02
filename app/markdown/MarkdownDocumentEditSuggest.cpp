// The edit-suggestion popup of the Markdown editor: finding the image or the
// table under the caret a moment after the caret moves, and placing the
// popup just below the caret's line.
#include "app/markdown/MarkdownDocumentEdit.h"

#include "app/markdown/image/ImageSettingsDialog.h"
#include "app/markdown/suggest/EditSuggestPopup.h"
#include "core/markdown/MarkdownParser.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <cmark-gfm.h>

namespace {

bool suggestLineIsBlank(const QTextBlock &block)
{
    return block.text().trimmed().isEmpty();
}

MarkdownTable suggestNoTable()
{
    MarkdownTable table;
    table.start = -1;
    table.end = -1;
    return table;
}

} // namespace

void MarkdownDocumentEdit::initSuggestPopup()
{
    // The popup floats over the editor in the parent's coordinates.
    m_suggestPopup = new EditSuggestPopup(this, parentWidget());
    m_suggestPopup->hide();
    connect(m_suggestPopup, &EditSuggestPopup::imageSettingsRequested, this,
            &MarkdownDocumentEdit::imageSettingsRequested);
    connect(this, &MarkdownDocumentEdit::imageSettingsRequested, this,
            [this](const QString &docFilePath, const ImageTextSnippet &snippet) {
                // On OK the dialog rewrites the picture's markup as one edit.
                ImageSettingsDialog dialog(this, docFilePath, snippet, window());
                ModalCallProvider::get()->execDialog(dialog);
            });
}

EditSuggestPopup *MarkdownDocumentEdit::suggestPopup() const
{
    return m_suggestPopup;
}

void MarkdownDocumentEdit::suggestActionsOnCursorChanged()
{
    if (!isVisible())
        return;
    QTimer::singleShot(SUGGEST_ACTIONS_DELAY_MS, this, &MarkdownDocumentEdit::showSuggestActions);
}

void MarkdownDocumentEdit::showSuggestActions()
{
    if (!m_suggestPopup)
        return;
    // The popup floats in the editor's parent, which the editor often gets
    // only after construction; without one it would be a window of its own.
    if (!parentWidget()) {
        m_suggestPopup->hide();
        return;
    }
    if (m_suggestPopup->parentWidget() != parentWidget())
        m_suggestPopup->setParent(parentWidget());
    const MarkdownTable table = detectTableUnderCursor();
    if (table.start >= 0 && table.end >= 0) {
        m_suggestPopup->setTargetTable(filePath(), table);
    } else {
        const ImageTextSnippet image = detectImageUnderCursor();
        if (!image.isValid()) {
            m_suggestPopup->hide();
            return;
        }
        m_suggestPopup->setTargetImage(filePath(), image);
    }
    m_suggestPopup->move(findSuggestPopupPosition());
    m_suggestPopup->raise();
    m_suggestPopup->show();
}

void MarkdownDocumentEdit::positionSuggestActionsIfNeeded()
{
    if (m_suggestPopup && m_suggestPopup->isVisible())
        m_suggestPopup->move(findSuggestPopupPosition());
}

QPoint MarkdownDocumentEdit::findSuggestPopupPosition() const
{
    const QRect r = customCursorRect(textCursor());
    return QPoint(x() + qMax(r.left(), 0), y() + r.bottom() + 1);
}

ImageTextSnippet MarkdownDocumentEdit::detectImageUnderCursor() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    const int column = cursor.position() - block.position();
    for (const InlineFormatInfo &span : MarkdownParser::parseInlineFormatInfo(line)) {
        if (span.type != CMARK_NODE_IMAGE || column < span.start || column > span.end)
            continue;
        ImageTextSnippet snippet;
        snippet.start = block.position() + span.start;
        snippet.end = block.position() + span.end;
        snippet.text = line.mid(span.start, span.end - span.start + 1);
        return snippet;
    }
    return ImageTextSnippet();
}

MarkdownTable MarkdownDocumentEdit::detectTableUnderCursor() const
{
    const QTextCursor cursor = textCursor();
    const QTextBlock caretBlock = cursor.block();
    if (suggestLineIsBlank(caretBlock))
        return suggestNoTable();

    // Only the paragraph around the caret is parsed, with the blank lines
    // that bound it.
    int chunkStart = 0;
    for (QTextBlock block = caretBlock.previous(); block.isValid(); block = block.previous()) {
        if (suggestLineIsBlank(block)) {
            chunkStart = block.position();
            break;
        }
    }
    const int documentEnd = document()->characterCount() - 1;
    int chunkEnd = documentEnd;
    for (QTextBlock block = caretBlock.next(); block.isValid(); block = block.next()) {
        if (suggestLineIsBlank(block)) {
            chunkEnd = qMin(block.position() + block.length(), documentEnd);
            break;
        }
    }
    QTextCursor chunkCursor(document());
    chunkCursor.setPosition(chunkStart);
    chunkCursor.setPosition(chunkEnd, QTextCursor::KeepAnchor);
    QString chunk = chunkCursor.selectedText();
    chunk.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    chunk.replace(QChar::LineSeparator, QLatin1Char('\n'));

    const int caret = cursor.position();
    for (const MarkdownTable &found : MarkdownParser::parseTable(chunk)) {
        // A caret right after the table's last character still stands on
        // its last line.
        if (caret < chunkStart + found.start || caret > chunkStart + found.end + 1)
            continue;
        MarkdownTable table = found;
        table.start += chunkStart;
        table.end += chunkStart;
        for (MarkdownTableRow &row : table.rows) {
            row.start += chunkStart;
            row.end += chunkStart;
            for (MarkdownTableCell &cell : row.cells) {
                cell.start += chunkStart;
                cell.end += chunkStart;
            }
        }
        return table;
    }
    return suggestNoTable();
}
