#pragma once

#include "app/editing/editor/DocumentEdit.h"
// Completes the popup and toolbar types that DocumentEdit's inline getters return.
#include "app/editing/editor/DocumentEditAddOns.h"
#include "core/markdown/MarkdownTypes.h"

#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTextCursor>

class QCompleter;
class QTextBlock;
class QTextCursor;
struct MarkdownOpenFence;
class QRegularExpression;
class EditSuggestPopup;
class QStringListModel;
class TableUnderCaretFinder;
class TextFormatToolbar;

// The editor in which the user writes Markdown: a plain-text DocumentEdit
// that continues list, quote and task prefixes on Enter, wraps a selection in
// backticks, toggles a task box by a click, shows a pointing hand over task
// markers and completes the language name after a code fence.
class LongLineTyping;
class QTimer;

class MarkdownDocumentEdit : public DocumentEdit
{
    Q_OBJECT

public:
    explicit MarkdownDocumentEdit(QWidget *parent = nullptr);
    ~MarkdownDocumentEdit() override;

    // The areas of the task markers inside the viewport, in viewport
    // coordinates. Found when first asked for after a text change, a scroll
    // or a resize: finding them lays out the lines in view, which a load or
    // a resize would otherwise do once more for each of its steps.
    QList<QRect> taskMarkerRects();
    void finishTyping() override;
    QCompleter *completer() const { return m_completer; }
    // The floating bar of format buttons shown over a selection.
    TextFormatToolbar *formatToolbar() const;
    // The popup under the caret that offers editing the image or the table
    // the caret stands in.
    EditSuggestPopup *suggestPopup() const;

    // The image or table under the caret is looked for this long after the
    // caret moves.
    static constexpr int SUGGEST_ACTIONS_DELAY_MS = 10;
    // The popup's position for the current caret, in the parent's
    // coordinates: just below the caret's line.
    QPoint findSuggestPopupPosition() const;
    // The markup of the image the caret stands in (invalid when none).
    ImageTextSnippet detectImageUnderCursor() const;
    // The pipe table of the caret's paragraph that holds the caret, in
    // document positions (start and end -1 when none).
    MarkdownTable detectTableUnderCursor() const;

signals:
    // The image settings of the markup under the caret are to be edited.
    void imageSettingsRequested(QString docFilePath, ImageTextSnippet snippet);

public slots:
    // Hides the format toolbar without a selection; otherwise resets it,
    // enables its buttons for the selection and centres it above it.
    void showFormatToolbarIfNeeded();
    void onFormatBoldClicked();
    void onFormatItalicClicked();
    void onFormatStrikeoutClicked();
    void onFormatLinkEntered(const QString &link);
    void onFormatHeadingOnClicked();
    void onFormatHeadingOffClicked();
    void onFormatQuoteClicked();
    void onRequestingImageThumbnails();
    // Looks for an image or a table under the caret a moment later.
    void suggestActionsOnCursorChanged();
    // Re-places the suggestion popup while it shows.
    void positionSuggestActionsIfNeeded();

    // The prefix that Enter repeats on the next line: a task item's marker
    // with its box as written, else the run of blanks, quote markers, bullets
    // and numbers at the line start that ends in a blank; empty otherwise.
    static QString determineNewLinePrefix(const QString &line);
    // The language names offered after a code fence for the typed fragment.
    static QStringList findCompletions(const QString &prefix);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    int headingLevel() override;
    void switchHeading(int level) override;
    void switchBoldOrItalic(bool bold) override;
    void switchStrikeout() override;
    void requestInsertingLink() override;
    void insertImage(const QString &imageAlt, const QString &imagePath) override;
    void insertFileLinks(const QStringList &fileNames) override;
    void insertTable() override;
    void insertHorizontalRule() override;
    void insertCodeBlock() override;
    void handleUnderlineText() override;
    void handleMarkedText() override;
    void handleBigSizeText() override;
    void handleSmallSizeText() override;
    void handleSubscriptText() override;
    void handleSuperscriptText() override;
    void handleInlineCode() override;
    void handleBlockQuote() override;
    void handleOrderedList() override;
    void handleUnorderedList() override;
    void handleTaskList() override;
    void handleEnterKeyPress() override;
    bool handleUnprocessedKeyEvent(QKeyEvent *event) override;

private slots:
    void onMousePressed();
    void markTaskMarkersMoved();
    void onMouseMoveInDocumentEditor(int x, int y);
    void onCompleterRequested();
    void insertCompletion(const QString &completion);
    void showSuggestActions();

private:
    void initCompleter();
    // The language that Return puts after the fence while the completer
    // shows: the row the writer chose, or "javascript" for a typed "js";
    // empty when the typed word is to stay as it is.
    QString completionForReturn() const;
    void handleQuoteLeftKeyPress();
    // A line of only fence characters, typed at its end inside a fenced code
    // block on the line Enter opened, and indented by exactly what Enter put
    // there (the indent of the code line above) otherwise than the block's
    // opening fence, takes the opening fence's indent: a fence indented four
    // columns would close nothing. A fence the writer indented by hand stays
    // where it was typed, as content. Returns whether the line changed; the
    // cursor stays at its end.
    bool alignClosingFence(QTextCursor &cursor);
    // Whether the indent of a line is the one Enter put there when it opened
    // the line, neither added to nor taken from since.
    bool indentIsEnters(const QTextBlock &block, const QString &indent) const;
    // The fenced code block that the lines above the block leave open, and
    // the leading blanks of its opening line.
    static MarkdownOpenFence openFenceBefore(const QTextBlock &block, QString *openingIndent);
    void initFormatToolbar();
    // Shows the format toolbar centred over the selection, or over the caret
    // without one.
    void placeFormatToolbar();
    // Hides it; a link box that had the keyboard gives it back to the text.
    void hideFormatToolbar();
    // Moves it sideways so that it lies within the editor's width.
    void keepFormatToolbarOverTheEditor();
    // Where the toolbar stands at its present size.
    QPoint formatToolbarPlace() const;
    void initSuggestPopup();
    // Format command helpers.
    QPair<int, int> currentWordLocation() const;
    void selectRange(int start, int end);
    // The selection, or the word around the caret (then selected) without one.
    void selectCommandTarget(int &a, int &b);
    void switchEmphasis(const QList<int> &kinds, int requestedKind, const QString &marker,
                        const QRegularExpression &leadPattern, const QRegularExpression &trailPattern);
    // Removes the leading and trailing markers of the span [spanStart, spanEnd)
    // and moves the target [a, b) with the text; returns the removed length.
    int removeSpanMarkers(int spanStart, int spanEnd, const QRegularExpression &leadPattern,
                           const QRegularExpression &trailPattern, int &a, int &b);
    void switchInlineMark(const QString &open, const QString &close);
    void switchLineMarker(const QRegularExpression &lineRegEx, const QString &marker);
    void insertBlockTemplate(const QString &body, int caretOffsetInBody);

    // Belongs to the editor's parent widget once the editor has one.
    QPointer<TextFormatToolbar> m_formatToolbar;
    QList<QRect> m_taskMarkerRects;
    bool m_taskMarkersMoved = true;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_completionModel = nullptr;
    // The writer moved through the completer's rows since it was last filled.
    bool m_completionRowChosen = false;
    // The indent Enter put at the start of the line it opened last, selected
    // (and kept in place on insertion, so that what the writer types before
    // or after it stays outside), and its text: the only indent a closing
    // fence may lose.
    QTextCursor m_enterIndentSpan;
    QString m_enterIndent;
    // Belongs to the editor's parent widget once the editor has one.
    QPointer<EditSuggestPopup> m_suggestPopup;
    // Made for the document the editor shows, when first asked.
    TableUnderCaretFinder *tableFinder() const;
    mutable QPointer<TableUnderCaretFinder> m_tableFinder;
    // Started again at each move of the caret: the popup's target is looked
    // for once the caret rests.
    QTimer *m_suggestTimer = nullptr;
    LongLineTyping *m_longLineTyping = nullptr;
};
