/*
 * Sets up the Markdown editor and handles its typing. A pressed key goes first to the long-line
 * typing helper, which may hold it back; otherwise the held text goes in, an open completer popup
 * is considered, and the base editor takes the key. Enter and the backtick have overrides that
 * each edit the text as one undo step. Enter also records the indent it inserted, and the
 * alignment of a closing fence relies on that record. Scrolling, resizing and text changes mark
 * the task marker areas as outdated, so that they are found again on demand.
 */
#include "app/markdown/MarkdownDocumentEdit.h"

#include "app/editing/editor/MarkdownPatterns.h"
#include "app/markdown/LongLineTyping.h"
#include "app/markdown/layout/MarkdownDocumentLayout.h"
#include "app/markdown/suggest/EditSuggestPopup.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/TextFormatToolbar.h"
#include "utils/QtLog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>

MarkdownDocumentEdit::MarkdownDocumentEdit(QWidget *parent)
    : DocumentEdit(parent)
    , m_completionModel(new QStringListModel(this))
{
    setAcceptRichText(false);
    // Lines are laid out where they change, not from there to the end.
    if (MarkdownDocumentLayout::usedByEditors())
        MarkdownDocumentLayout::install(this);
    initFormatToolbar();
    initCompleter();
    initSuggestPopup();
    // The held text comes back through keyPressEvent() as a single key event, so take() has to
    // refuse it on that second pass or it would never reach the document.
    m_longLineTyping = new LongLineTyping(this, MarkdownDocumentLayout::LONG_LINE_CHARS,
                                          [this](QKeyEvent *typed) { keyPressEvent(typed); });

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &MarkdownDocumentEdit::markTaskMarkersMoved);
    connect(this, &DocumentEdit::mousePressed, this, &MarkdownDocumentEdit::onMousePressed);
    connect(this, &DocumentEdit::completerRequested, this, &MarkdownDocumentEdit::onCompleterRequested);
    connect(this, &QTextEdit::textChanged, this, &MarkdownDocumentEdit::markTaskMarkersMoved);
    connect(SignalBus::get(), &SignalBus::mouseMoveInDocumentEditor, this,
            &MarkdownDocumentEdit::onMouseMoveInDocumentEditor);
    connect(this, &QTextEdit::cursorPositionChanged, this, &MarkdownDocumentEdit::suggestActionsOnCursorChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &MarkdownDocumentEdit::positionSuggestActionsIfNeeded);
}

// Both widgets may belong to the editor's parent, so they would outlive an editor deleted alone.
// If the parent has already deleted them, the QPointers are null and the deletes do nothing.
MarkdownDocumentEdit::~MarkdownDocumentEdit()
{
    delete m_formatToolbar;
    delete m_suggestPopup;
}

void MarkdownDocumentEdit::finishTyping()
{
    m_longLineTyping->finish();
}

void MarkdownDocumentEdit::keyPressEvent(QKeyEvent *event)
{
    if (m_longLineTyping->take(event))
        return;
    // Keys held earlier were typed before this one, so they must be in the text before it is
    // handled.
    m_longLineTyping->finish();
    if (m_completer && m_completer->popup()->isVisible()) {
        switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The completer's popup takes these.
            event->ignore();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Enter takes the language chosen and starts the next line, as
            // it would without the popup. A word the writer typed to its end
            // stays as typed unless the writer chose a row.
            const QString completion = completionForReturn();
            m_completer->popup()->hide();
            if (!completion.isEmpty())
                insertCompletion(completion);
            break;
        }
        default:
            break;
        }
    }
    DocumentEdit::keyPressEvent(event);
    // The base editor has already inserted the tilde by now. Joining its edit block makes the
    // tilde and the changed indent one undo step. Backticks are aligned in
    // handleQuoteLeftKeyPress() instead.
    if (event->text() == QLatin1String("~")) {
        QTextCursor cursor = textCursor();
        cursor.joinPreviousEditBlock();
        const bool aligned = alignClosingFence(cursor);
        cursor.endEditBlock();
        if (aligned)
            setTextCursor(cursor);
    }
}

void MarkdownDocumentEdit::resizeEvent(QResizeEvent *event)
{
    DocumentEdit::resizeEvent(event);
    // A taller or shorter view shows other task markers.
    markTaskMarkersMoved();
    positionSuggestActionsIfNeeded();
}

int MarkdownDocumentEdit::headingLevel()
{
    const QRegularExpressionMatch match = MarkdownPatterns::heading().match(textCursor().block().text());
    return match.hasMatch() ? match.capturedLength(1) : 0;
}

// The task pattern goes first because the list pattern stops at the bracket: for "- [x] buy" it
// would give "- " and lose the box, where the task pattern gives "- [x] ".
QString MarkdownDocumentEdit::determineNewLinePrefix(const QString &line)
{
    static const QRegularExpression taskPrefix(QStringLiteral("^(\\s*\\-\\s+\\[[ xX]\\]\\s+).*$"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression listPrefix(QStringLiteral("^([\\s>0-9\\)\\*\\.\\+\\-]+\\s)(.*)$"),
                                               QRegularExpression::MultilineOption);
    for (const QRegularExpression *pattern : {&taskPrefix, &listPrefix}) {
        const QRegularExpressionMatch match = pattern->match(line);
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

void MarkdownDocumentEdit::handleEnterKeyPress()
{
    // Matches a prefix with exactly one number: "> 9. " splits into "> ", "9" and ". " and goes on
    // as "> 10. ". A prefix with two numbers, such as "1. 2. ", is repeated unchanged.
    static const QRegularExpression numbered(QStringLiteral("^([^\\d]*)(\\d+)([^\\d]+)$"));

    QTextCursor cursor = textCursor();
    const QTextBlock block = cursor.block();
    const QString line = block.text();
    const QString prefix = determineNewLinePrefix(line);
    const int column = cursor.position() - block.position();

    QString inserted;
    cursor.beginEditBlock();
    if (prefix.length() == line.length()) {
        // A line holding only its prefix (or nothing but blanks) ends the list.
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + line.length(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.insertText(QStringLiteral("\r\n"));
    } else if (!prefix.isEmpty() && column >= prefix.length()) {
        // Reached only with the caret at or behind the prefix. Further left, the rest of the
        // marker moves down with the text, so a plain break is enough.
        QString newPrefix = prefix;
        const QRegularExpressionMatch match = numbered.match(prefix);
        if (match.hasMatch()) {
            // A number beyond the integer range reads as 0 and goes on as 1.
            const int next = match.captured(2).toInt() + 1;
            newPrefix = match.captured(1) + QString::number(next) + match.captured(3);
        }
        cursor.insertText(QStringLiteral("\r\n") + newPrefix);
        inserted = newPrefix;
    } else {
        cursor.insertText(QStringLiteral("\r\n"));
    }
    cursor.endEditBlock();
    // What Enter itself put before the caret, told apart from what the
    // writer types on the line afterwards.
    m_enterIndentSpan = QTextCursor(cursor.block());
    m_enterIndentSpan.setKeepPositionOnInsert(true);
    // After a plain break the span is empty, which also replaces the record of an earlier Enter.
    m_enterIndentSpan.setPosition(cursor.block().position() + inserted.length(), QTextCursor::KeepAnchor);
    m_enterIndent = inserted;
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool MarkdownDocumentEdit::handleUnprocessedKeyEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_QuoteLeft)
        return false;
    QtLog::debug() << "MarkdownDocumentEdit::keyPressEvent - QuoteLeft";
    if (selectionContainsMultipleLines())
        return false;
    // The backtick goes in before the completer is asked for, so the request finds it in the text.
    handleQuoteLeftKeyPress();
    emit completerRequested();
    return true;
}

void MarkdownDocumentEdit::handleQuoteLeftKeyPress()
{
    QTextCursor cursor = textCursor();
    const QString selected = cursor.selectedText();
    cursor.beginEditBlock();
    // Qt's selectedText() gives a paragraph break as U+2029, not as a newline, so that character
    // has to be tested too.
    const bool oneLine = !selected.contains(QChar::ParagraphSeparator) && !selected.contains(QLatin1Char('\r'))
                         && !selected.contains(QLatin1Char('\n'));
    if (!selected.isEmpty() && oneLine) {
        cursor.insertText(QLatin1Char('`') + selected + QLatin1Char('`'));
        cursor.setPosition(cursor.position() - 1);
    } else {
        cursor.insertText(QStringLiteral("`"));
        // Runs inside the open edit block, so one undo takes back both the backtick and the indent
        // change.
        alignClosingFence(cursor);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}
