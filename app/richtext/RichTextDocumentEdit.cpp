/*
 * Edits rich text on top of DocumentEdit: headings, bold, italic, strikeout and links, with a
 * floating link popup and a resize layer for images. Loading and saving run through m_fileFormat,
 * and the text as read is kept beside its first re-saved form so that an unedited document can be
 * given back unchanged. Format commands work on a copy of the text cursor and also set the current
 * typing format. Cursor moves and key presses lead to typePlainAfterLink, which keeps new text out
 * of a link that ends at the caret.
 */
#include "app/richtext/RichTextDocumentEdit.h"

#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/richtext/RichTextCharFormats.h"
#include "app/richtext/RichTextImageResizeLayer.h"
#include "app/richtext/RichTextLinkPopup.h"
#include "appearance/scheme/Appearance.h"
#include "utils/QtLog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>

namespace {

const int RICH_TEXT_WEIGHT_NORMAL = 50;
const int RICH_TEXT_WEIGHT_BOLD = 75;

} // namespace

RichTextDocumentEdit::RichTextDocumentEdit(QWidget *parent)
    : DocumentEdit(parent)
    , m_linkPopup(new RichTextLinkPopup(this, parent))
    , m_imageResizeLayer(new RichTextImageResizeLayer(viewport()))
{
    setObjectName(QStringLiteral("richTextDocumentEdit"));
    setAcceptRichText(true);
    m_linkPopup->hide();
    m_imageResizeLayer->hide();

    // The popup is no child of the viewport and does not scroll with the text, so it is placed
    // again at each scroll step.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this]() {
        if (m_linkPopup->isVisible())
            showLinkPopup();
    });
    connect(this, &QTextEdit::selectionChanged, this, &RichTextDocumentEdit::positionLinkPopupIfShown);
    connect(m_linkPopup, &RichTextLinkPopup::linkEntered, this, &RichTextDocumentEdit::onLinkEntered);
    // A click, a caret move, an edit or a format change can each select, move or remove an image,
    // so all four signals update the layer.
    connect(this, &DocumentEdit::mousePressed, this, &RichTextDocumentEdit::showOrHideResizingLayer);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichTextDocumentEdit::showOrHideResizingLayer);
    connect(this, &QTextEdit::textChanged, this, &RichTextDocumentEdit::showOrHideResizingLayer);
    connect(this, &QTextEdit::currentCharFormatChanged, this, &RichTextDocumentEdit::showOrHideResizingLayer);
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichTextDocumentEdit::typePlainAfterLink);
    connect(m_imageResizeLayer, &RichTextImageResizeLayer::imageResized, this,
            &RichTextDocumentEdit::onImageResized);
}

void RichTextDocumentEdit::setProjectPath(const QString &projectPath)
{
    m_projectPath = projectPath;
}

// 4,194,304 pixels, as in a picture of 2048 by 2048; the LL suffix makes the product 64-bit.
const qint64 RichTextDocumentEdit::LARGE_PICTURE_PIXELS = 4LL * 1024 * 1024;

void RichTextDocumentEdit::setFileHtml(const QString &html)
{
    m_fileFormat.load(document(), html);
    m_readHtml = html;
    // Saved right after loading, before any edit, as the baseline for toFileHtml. Saving may write
    // the same content differently from the file, so m_readHtml itself could not serve for the
    // comparison.
    m_readHtmlAsWritten = m_fileFormat.save(document());
}

QString RichTextDocumentEdit::editorHtml() const
{
    return m_fileFormat.save(document());
}

// Gives back the text exactly as read while the document still saves to the baseline, so opening
// and saving a file does not rewrite it. Edits that were undone can count as unedited too.
QString RichTextDocumentEdit::toFileHtml() const
{
    const QString html = editorHtml();
    return html == m_readHtmlAsWritten ? m_readHtml : html;
}

// Judges the text as read, not the document. A fragment that opens no page is never reported, and
// neither is empty text.
bool RichTextDocumentEdit::readHtmlCutShort() const
{
    // The editor's page ends with its closing html tag; a file that opens a
    // page and stops before that tag was cut off.
    static const QRegularExpression pageStart(QStringLiteral("^\\s*(<!DOCTYPE\\b|<html\\b)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression pageEnd(QStringLiteral("</html\\s*>\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pageStart.match(m_readHtml).hasMatch() && !pageEnd.match(m_readHtml).hasMatch();
}

bool RichTextDocumentEdit::event(QEvent *event)
{
    // The link popup floats over the editor in the editor's parent, which the
    // panel may give the editor after creating it.
    if (event->type() == QEvent::ParentChange && m_linkPopup && m_linkPopup->parentWidget() != parentWidget()) {
        // setParent hides a widget, so its visibility is noted first and restored after. Without a
        // parent the popup would become a window of its own, so it then stays hidden.
        const bool shown = m_linkPopup->isVisible();
        m_linkPopup->setParent(parentWidget());
        m_linkPopup->setVisible(shown && parentWidget());
    }
    return DocumentEdit::event(event);
}

void RichTextDocumentEdit::keyPressEvent(QKeyEvent *event)
{
    // A caret moved by a key keeps no format of its own: whatever is typed
    // next starts from the text before it again, also at the end of a link.
    if (!event->text().isEmpty())
        typePlainAfterLink();
    DocumentEdit::keyPressEvent(event);
}

int RichTextDocumentEdit::headingLevel()
{
    return textCursor().blockFormat().headingLevel();
}

void RichTextDocumentEdit::switchHeading(int level)
{
    QtLog::debug() << "RichTextDocumentEdit::switchHeading - level=" << level;
    QTextCursor cursor = textCursor();
    // Groups the block and character changes into a single undo step.
    cursor.beginEditBlock();
    QTextBlockFormat blockFormat = cursor.blockFormat();
    // List membership is held as the block's object index; -1 takes the paragraph out of its list.
    blockFormat.setObjectIndex(-1);
    blockFormat.setHeadingLevel(level);
    cursor.setBlockFormat(blockFormat);

    QTextCharFormat charFormat;
    charFormat.setFontWeight(level > 0 ? RICH_TEXT_WEIGHT_BOLD : RICH_TEXT_WEIGHT_NORMAL);
    // Level 1 gives a size step of 3, level 3 gives 1, level 4 gives 0 and level 6 gives -2; level
    // 0 returns to the normal size.
    charFormat.setProperty(QTextFormat::FontSizeAdjustment, level > 0 ? 4 - level : 0);
    // The paragraph's own format goes with it: an empty line types in it,
    // and without a heading it keeps nothing of one.
    if (level > 0)
        cursor.mergeBlockCharFormat(charFormat);
    else
        RichTextCharFormats::clearFromBlocks(cursor, RichTextCharFormats::headingProperties());
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.mergeCharFormat(charFormat);
    mergeCurrentCharFormat(charFormat);
    cursor.endEditBlock();
}

void RichTextDocumentEdit::switchBoldOrItalic(bool bold)
{
    QTextCharFormat format = textCursor().charFormat();
    if (bold) {
        // Only a weight of exactly 75 counts as bold, so any other weight becomes bold first.
        const bool isBold = format.hasProperty(QTextFormat::FontWeight)
            && format.fontWeight() == RICH_TEXT_WEIGHT_BOLD;
        format.setFontWeight(isBold ? RICH_TEXT_WEIGHT_NORMAL : RICH_TEXT_WEIGHT_BOLD);
    } else {
        format.setFontItalic(!format.fontItalic());
    }
    mergeFormatOnWordOrSelection(format);
}

void RichTextDocumentEdit::switchStrikeout()
{
    QTextCharFormat format = textCursor().charFormat();
    format.setFontStrikeOut(!format.fontStrikeOut());
    QtLog::debug() << "RichTextDocumentEdit::switchStrikeout - strikeOut=" << format.fontStrikeOut();
    mergeFormatOnWordOrSelection(format);
}

void RichTextDocumentEdit::mergeFormatOnWordOrSelection(const QTextCharFormat &format)
{
    // A copy of the cursor: selecting the word here does not change what the user sees selected.
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    // Also sets the typing format, so a caret with no word under it still switches what is typed
    // next.
    mergeCurrentCharFormat(format);
}

void RichTextDocumentEdit::requestInsertingLink()
{
    showLinkPopup();
}

void RichTextDocumentEdit::showLinkPopup()
{
    const QTextCursor cursor = textCursor();
    QTextCursor startCursor(document());
    startCursor.setPosition(cursor.selectionStart());
    QTextCursor endCursor(document());
    endCursor.setPosition(cursor.selectionEnd());
    const QRect start = customCursorRect(startCursor);
    const QRect end = customCursorRect(endCursor);

    const QTextCharFormat format = cursor.charFormat();
    const QString link = format.isAnchor() ? format.anchorHref() : QString();

    const int popupWidth = m_linkPopup->width();
    const int popupHeight = m_linkPopup->height();
    // Centres the popup over the selection without passing the left edge. With a selection from
    // 100 to 300 and a popup 120 wide this gives 100 + (200 - 120) / 2 = 140. In an editor 400
    // wide it stays at 140; in one 250 wide, 260 would overrun, so the next line takes 130.
    const int middle = qMax(0, start.left() + (end.left() - start.left() - popupWidth) / 2);
    const QRect editorRect = geometry();
    const int x = editorRect.x() + (middle + popupWidth <= editorRect.width() ? middle : editorRect.width() - popupWidth);
    // The editor's own offset is added because the popup is placed in the coordinates of the
    // editor's parent; it sits just above the first selected line.
    const int y = editorRect.y() + start.top() - popupHeight;
    m_linkPopup->move(x, y);
    m_linkPopup->raise();
    m_linkPopup->showWithLink(link);
    m_linkPopup->setFocus();
}

void RichTextDocumentEdit::positionLinkPopupIfShown()
{
    if (m_linkPopup->isVisible())
        showLinkPopup();
}

void RichTextDocumentEdit::onLinkEntered(const QString &link)
{
    QtLog::debug() << "RichTextDocumentEdit::onLinkEntered - link=" << link;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // An entered address sets or replaces the link; an empty one removes it.
    if (!link.isEmpty()) {
        QTextCharFormat format;
        format.setAnchor(true);
        // Tolerant parsing accepts hand-typed addresses, and full encoding stores a space as %20.
        format.setAnchorHref(QUrl(link, QUrl::TolerantMode).toString(QUrl::FullyEncoded));
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        format.setForeground(QBrush(Appearance::current()->colorBlue, Qt::SolidPattern));
        mergeFormatOnWordOrSelection(format);
    } else {
        QTextCharFormat plain = currentCharFormat();
        plain.clearForeground();
        if (!cursor.hasSelection())
            cursor.select(QTextCursor::WordUnderCursor);
        // Replaces the format instead of merging it: a merge only adds or overrides properties, so
        // the cleared link colour would survive one.
        cursor.setCharFormat(plain);
        QTextCharFormat noLink;
        noLink.setAnchor(false);
        noLink.setAnchorHref(QString());
        noLink.setUnderlineStyle(QTextCharFormat::NoUnderline);
        mergeFormatOnWordOrSelection(noLink);
        // Nor does the paragraph keep the link as its own format.
        RichTextCharFormats::clearFromBlocks(cursor, RichTextCharFormats::linkProperties());
    }
    cursor.endEditBlock();
    // With the caret at the end of the new link, typing would otherwise carry on inside it.
    typePlainAfterLink();
}

void RichTextDocumentEdit::typePlainAfterLink()
{
    // Text typed at the end of a link, or after Return there, is not more of
    // the link.
    const QTextCursor cursor = textCursor();
    if (!RichTextCharFormats::continuesLinkAtEnd(cursor))
        return;
    const QTextCharFormat plain =
        RichTextCharFormats::without(cursor.charFormat(), RichTextCharFormats::linkProperties());
    // Set only when it differs, which spares needless format signals, as this runs on every caret
    // move.
    if (currentCharFormat() != plain)
        setCurrentCharFormat(plain);
}
