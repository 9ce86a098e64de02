// The floating format toolbar of the Markdown editor: its creation, when it
// shows, which of its buttons are enabled and where it stands.
#include "app/markdown/MarkdownDocumentEdit.h"

#include "app/editing/editor/MarkdownPatterns.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/TextFormatToolbar.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextBlock>

void MarkdownDocumentEdit::initFormatToolbar()
{
    // The toolbar floats over the editor in the parent's coordinates.
    m_formatToolbar = new TextFormatToolbar(this, parentWidget());
    m_formatToolbar->hide();
    connect(this, &QTextEdit::selectionChanged, this, &MarkdownDocumentEdit::showFormatToolbarIfNeeded);
    connect(m_formatToolbar, &TextFormatToolbar::formatBoldClicked, this, &MarkdownDocumentEdit::onFormatBoldClicked);
    connect(m_formatToolbar, &TextFormatToolbar::formatItalicClicked, this,
            &MarkdownDocumentEdit::onFormatItalicClicked);
    connect(m_formatToolbar, &TextFormatToolbar::formatStrikeoutClicked, this,
            &MarkdownDocumentEdit::onFormatStrikeoutClicked);
    connect(m_formatToolbar, &TextFormatToolbar::formatLinkEntered, this, &MarkdownDocumentEdit::onFormatLinkEntered);
    connect(m_formatToolbar, &TextFormatToolbar::formatHeadingOnClicked, this,
            &MarkdownDocumentEdit::onFormatHeadingOnClicked);
    connect(m_formatToolbar, &TextFormatToolbar::formatHeadingOffClicked, this,
            &MarkdownDocumentEdit::onFormatHeadingOffClicked);
    connect(m_formatToolbar, &TextFormatToolbar::formatQuoteClicked, this, &MarkdownDocumentEdit::onFormatQuoteClicked);
    connect(SignalBus::get(), &SignalBus::requestingImageThumbnails, this,
            &MarkdownDocumentEdit::onRequestingImageThumbnails);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MarkdownDocumentEdit::showFormatToolbarIfNeeded);
}

TextFormatToolbar *MarkdownDocumentEdit::formatToolbar() const
{
    return m_formatToolbar;
}

void MarkdownDocumentEdit::showFormatToolbarIfNeeded()
{
    if (!parentWidget()) {
        hideFormatToolbar();
        return;
    }
    // An open link box keeps what is being typed into it (and the keys): a
    // new layout or a scroll only moves it along with the text.
    if (m_formatToolbar->isVisible() && m_formatToolbar->linkInputBoxShown()) {
        m_formatToolbar->move(formatToolbarPlace());
        return;
    }
    if (!textCursor().hasSelection()) {
        hideFormatToolbar();
        return;
    }
    placeFormatToolbar();
}

void MarkdownDocumentEdit::hideFormatToolbar()
{
    // Keys typed into a hidden link box would be lost: they go back to the text.
    const bool hadFocus = m_formatToolbar->isAncestorOf(QApplication::focusWidget());
    m_formatToolbar->hide();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

void MarkdownDocumentEdit::placeFormatToolbar()
{
    const QTextCursor cursor = textCursor();
    // The editor is often placed into its container after construction.
    if (m_formatToolbar->parentWidget() != parentWidget())
        m_formatToolbar->setParent(parentWidget());
    m_formatToolbar->resetToolbar();
    // Enabled through the icon too, so that a disabled button looks dimmed.
    const bool oneLine = !selectionContainsMultipleLines();
    for (SvgButton *button : {m_formatToolbar->btnBold(), m_formatToolbar->btnItalic(), m_formatToolbar->btnStrikeout(),
                              m_formatToolbar->btnLink(), m_formatToolbar->btnHeadingOn()})
        button->setIconEnabled(oneLine);
    m_formatToolbar->btnHeadingOff()->setIconEnabled(
        oneLine && MarkdownPatterns::heading().match(cursor.block().text()).hasMatch());
    m_formatToolbar->btnQuote()->setIconEnabled(true);

    m_formatToolbar->move(formatToolbarPlace());
    m_formatToolbar->raise();
    m_formatToolbar->show();
}

QPoint MarkdownDocumentEdit::formatToolbarPlace() const
{
    // Centred over the selection, or over the caret when nothing is
    // selected, its bottom edge on the top of the selection's first line.
    const QTextCursor cursor = textCursor();
    QTextCursor startCursor(document());
    startCursor.setPosition(cursor.selectionStart());
    QTextCursor endCursor(document());
    endCursor.setPosition(cursor.selectionEnd());
    const QRect r1 = customCursorRect(startCursor);
    const QRect r2 = customCursorRect(endCursor);
    const int w = m_formatToolbar->width();
    const int h = m_formatToolbar->height();
    int offset = r1.left() + (r2.left() - r1.left() - w) / 2;
    if (offset < 0)
        offset = 0;
    if (offset + w > width())
        offset = width() - w;
    return QPoint(x() + offset, y() + r1.top() - h);
}

void MarkdownDocumentEdit::keepFormatToolbarOverTheEditor()
{
    // The link box is wider than the buttons it replaces: near the editor's
    // edges it is moved in, so that none of it is cut off.
    const int w = m_formatToolbar->width();
    const int left = qMax(x(), qMin(m_formatToolbar->x(), x() + width() - w));
    if (left != m_formatToolbar->x())
        m_formatToolbar->move(left, m_formatToolbar->y());
}

void MarkdownDocumentEdit::onRequestingImageThumbnails()
{
    m_formatToolbar->hide();
}
