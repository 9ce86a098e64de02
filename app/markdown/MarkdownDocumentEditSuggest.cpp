// The edit-suggestion popup of the Markdown editor: finding the image or the
// table under the caret a moment after the caret moves, and placing the
// popup just below the caret's line.
#include "app/markdown/MarkdownDocumentEdit.h"

#include "app/markdown/image/ImageSettingsDialog.h"
#include "app/markdown/suggest/EditSuggestPopup.h"
#include "app/markdown/suggest/TableUnderCaretFinder.h"
#include "core/markdown/MarkdownParser.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <cmark-gfm.h>

void MarkdownDocumentEdit::initSuggestPopup()
{
    // The popup floats over the editor in the parent's coordinates.
    m_suggestPopup = new EditSuggestPopup(this, parentWidget());
    m_suggestPopup->hide();
    m_suggestTimer = new QTimer(this);
    m_suggestTimer->setSingleShot(true);
    m_suggestTimer->setInterval(SUGGEST_ACTIONS_DELAY_MS);
    connect(m_suggestTimer, &QTimer::timeout, this, &MarkdownDocumentEdit::showSuggestActions);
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
    m_suggestTimer->start();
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
    // Only where the table lies: its rows are read when the grid opens.
    const QPair<int, int> table = tableFinder()->find(textCursor().position());
    if (table.first >= 0 && table.second >= 0) {
        m_suggestPopup->setTargetTableAt(filePath(), table.first, table.second);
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

TableUnderCaretFinder *MarkdownDocumentEdit::tableFinder() const
{
    if (!m_tableFinder || m_tableFinder->document() != document()) {
        delete m_tableFinder;
        m_tableFinder = new TableUnderCaretFinder(document(), const_cast<MarkdownDocumentEdit *>(this));
    }
    return m_tableFinder;
}

MarkdownTable MarkdownDocumentEdit::detectTableUnderCursor() const
{
    // Only the run of lines holding a "|" around the caret is read, and
    // nothing when the caret's line holds none.
    const int caret = textCursor().position();
    const QPair<int, int> found = tableFinder()->find(caret);
    return TableUnderCaretFinder::readTable(document(), found.first, found.second, caret);
}
