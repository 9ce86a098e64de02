#pragma once

#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/helpers/AppHelper.h"

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTextEdit>
#include <QUrl>
#include <QVector>

class DocumentEditCanvas;
class DocumentEditCover;
class DocumentLineNumberArea;
class PreferencesData;
class QAction;
class QMenu;
class QMimeData;
class QTimer;
class TextChangeHistory;
class SoundEffects;

// The text-editing widget under the Markdown and the rich-text editor. It
// builds the editor and its painted helpers (line numbers, the current-line
// band under the text, the tall caret and the focus dimming over it), applies
// the font preferences, turns keys and the main window's format commands into
// calls of the format-specific operations below, and does copy, cut, paste
// and drops. Writing pasted or dropped images and files is its panel's job:
// the editor asks with a signal and inserts the reference when answered.
class DocumentEdit : public QTextEdit
{
    Q_OBJECT

public:
    enum LineNumberPosition { LineNumberOnLeft = 0, LineNumberOnRight = 1 };

    explicit DocumentEdit(QWidget *parent = nullptr);
    ~DocumentEdit() override;

    void setFilePath(const QString &filePath);
    // The editor's undo history; the panel seeds it with a loaded text.
    TextChangeHistory *changeHistory() const { return m_changeHistory; }
    QString filePath() const { return m_filePath; }
    // The HTML a rich-text document's file holds, and its reading; an editor
    // may keep the file's own shape.
    virtual QString toFileHtml() const { return toHtml(); }
    virtual void setFileHtml(const QString &html) { setHtml(html); }
    // Lets in the typing an editor holds back for a moment (see
    // LongLineTyping); called before the text is read to be written.
    virtual void finishTyping() {}

    void handleCopy();
    void handleCut();
    void handlePaste();
    void handleWheelEvent(QWheelEvent *event);
    void requestInsertingImage();
    // Inserts a picture chosen in the insert-image popup, in the editor's own
    // markup. An editor that is not shown takes nothing (its popup hides):
    // the writer cannot see the document it would land in. True when inserted.
    bool insertChosenImage(const QString &imageAlt, const QString &imagePath);

    // True when the selection starts and ends in different text blocks.
    bool selectionContainsMultipleLines() const;

    bool highlightCurrentLineEnabled() const { return m_highlightCurrentLineEnabled; }
    void setHighlightCurrentLineEnabled(bool enabled);

    // The painted caret: 2 pixels wide, 140 % of the line's height (as tall as
    // the line in a block holding an image), in viewport coordinates.
    QRect customCursorRect(const QTextCursor &cursor) const;
    QRect currentCursorRect() const;
    qreal cursorLineHeight(const QTextCursor &cursor) const;

    void setLineNumberVisible(bool visible);
    void setLineNumberPosition(LineNumberPosition position);
    LineNumberPosition lineNumberPosition() const { return m_lineNumberPosition; }
    int getFirstVisibleBlockId() const;
    bool isBlockInViewport(const QTextBlock &block) const;
    int lineNumberAreaWidth() const;
    QWidget *lineNumberArea() const;
    QWidget *editorCanvas() const;
    QWidget *editorCover() const;
    QMenu *contextMenu() const { return m_contextMenu; }
    AbstractImageThumbnailsPopup *imageThumbnailsPopup() const { return m_imageThumbnailsPopup; }
    AbstractQuickInsertingToolbar *quickInsertingToolbar() const { return m_quickInsertingToolbar; }
    bool cursorVisible() const { return m_cursorVisible; }
    bool cursorTimerActive() const;

    // A line number as the margin paints it: the line's number (from 0) and
    // the rectangle it is drawn in, in the margin's coordinates.
    struct LineNumberPlace
    {
        int blockNumber;
        QRect rect;
    };
    // The numbers of the lines in the view, where the layout puts the lines,
    // from the top down. Lines side by side (the cells of one table row)
    // share one place: the caret's line takes it when it is among them, else
    // the first of them.
    QVector<LineNumberPlace> lineNumberPlaces() const;

    // Painting entry points of the helper widgets.
    void lineNumberAreaPaintEvent(QPaintEvent *event);
    void editorCanvasPaintEvent(QPaintEvent *event);
    void editorCoverPaintEvent(QPaintEvent *event);
    void paintCursor(QPainter *painter);

    // The caret rectangle is the painted one, so input-method windows open
    // at the visible caret.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    static const int CARET_HEIGHT_PERCENT = 140;
    static const int CURSOR_BLINK_INTERVAL_MS = 600;
    static const int DEFERRED_UPDATE_DELAY_MS = 10;
    static const int TYPEWRITER_SCROLL_DELAY_MS = 80;

signals:
    void mousePressed();
    void savePastingImage(QString fileName, QImage imageData, QString imageAlt);
    void saveDroppingImage(QPoint cursorPos, QString fileName, QImage imageData);
    void saveDroppingFiles(QPoint cursorPos, QList<QUrl> urls);
    void pastingImageSaved(QString fileName, QString imageAlt);
    void droppingImageSaved(QPoint cursorPos, QString fileName);
    void droppingFilesSaved(QPoint cursorPos, QStringList fileNames);
    void completerRequested();

public slots:
    void handleUndo();
    void handleRedo();
    void positionImageThumbnailsPopup();
    void positionQuickInsertingToolbar();

protected:
    // Format-specific operations; the base bodies of the non-pure ones do
    // nothing (or the plain default described at the definition).
    virtual void insertTable() {}
    virtual void insertHorizontalRule() {}
    virtual void insertCodeBlock() {}
    virtual int headingLevel() = 0;
    virtual void switchHeading(int level) = 0;
    virtual void switchBoldOrItalic(bool bold) = 0;
    virtual void switchStrikeout() = 0;
    virtual void requestInsertingLink() = 0;
    virtual void handleUnderlineText() {}
    virtual void handleMarkedText() {}
    virtual void handleBigSizeText() {}
    virtual void handleSmallSizeText() {}
    virtual void handleSubscriptText() {}
    virtual void handleSuperscriptText() {}
    virtual void handleBlockQuote() {}
    virtual void handleOrderedList() {}
    virtual void handleUnorderedList() {}
    virtual void handleTaskList() {}
    virtual void handleInlineCode() {}
    virtual void insertImage(const QString &imageAlt, const QString &imagePath) = 0;
    virtual void insertFileLinks(const QStringList &fileNames) = 0;
    virtual void handleEnterKeyPress();
    virtual void handleTabKeyPress();
    virtual void handleBacktabKeyPress();
    virtual bool handleUnprocessedKeyEvent(QKeyEvent *event);

    void handleDeletePrevious();
    void handleDeleteNext();
    void handleDeleteWord();
    void handleDeleteLine();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

protected slots:
    void onTextChanged();
    void onCursorPositionChanged();
    void onPastingImageSaved(QString fileName, QString imageAlt);
    void onDroppingImageSaved(QPoint cursorPos, QString fileName);
    void onDroppingFilesSaved(QPoint cursorPos, QStringList fileNames);
    void onTakingScreenshotFinished(qlonglong editorId, QString docFilePath, QString screenshotPath);
    void onUndoContextMenuSelected();
    void onRedoContextMenuSelected();
    void onCutContextMenuSelected();
    void onCopyContextMenuSelected();
    void onPasteContextMenuSelected();
    void onDeleteContextMenuSelected();
    void onInsertImageContextMenuSelected();
    void onSelectAllContextMenuSelected();
    void onInsertTableMenuSelected();
    void onInsertHorizontalLineMenuSelected();
    void onInsertCodeBlockMenuSelected();
    void onHeading1MenuSelected();
    void onHeading2MenuSelected();
    void onHeading3MenuSelected();
    void onHeading4MenuSelected();
    void onHeading5MenuSelected();
    void onHeading6MenuSelected();
    void onCancelHeadingMenuSelected();
    void onIncreaseHeadingLevelMenuSelected();
    void onDecreaseHeadingLevelMenuSelected();
    void onBoldTextMenuSelected();
    void onItalicTextMenuSelected();
    void onStrikethroughTextMenuSelected();
    void onUnderlineTextMenuSelected();
    void onMarkTextMenuSelected();
    void onBigSizeTextMenuSelected();
    void onSmallSizeTextMenuSelected();
    void onSubscriptTextMenuSelected();
    void onSuperscriptTextMenuSelected();
    void onHyperlinkMenuSelected();
    void onBlockQuoteClicked();
    void onOrderedListMenuSelected();
    void onUnorderedListMenuSelected();
    void onTaskListMenuSelected();
    void onInlineCodeMenuSelected();
    void onImageThumbnailsGenerated(QString projectPath, QString currentDocPath, QStringList imagePaths);
    void onQuickInsertImageClicked();
    void onQuickInsertScreenshotClicked();
    void onQuickInsertTableClicked();
    void highlightCurrentLine() {}
    void scrollOnCursorChanged();
    void onEditorFontOrTextSizeChanged();
    void onEditorShowLineNumberChanged();
    void onEditorFocusModeChanged();
    void updateLineNumberAreaWidth(int newBlockCount);
    void updateLineNumberArea(QRectF rect);
    void updateLineNumberArea(int value);
    void updateLineNumberArea();
    void updateLineNumberAreaGeometry();
    // Repaints the margin and the bands under the text whenever the layout
    // of the text changes, whatever changed it (an undo puts its text back
    // with the editor's own signals blocked).
    void followDocumentLayout();
    void onDocumentLayoutUpdated();
    void updateEditorCanvas(QRectF rect);
    void updateEditorCanvas(int value);
    void updateEditorCanvas();
    void updateEditorCanvasGeometry();
    void updateCursorRect();
    void updateEditorCoverGeometry();
    void showOrHideQuickInsertingToolbar();

private:
    static void installCustomFonts();
    void applyEditorFont();
    bool focusModeShowsCurrentLine() const;
    void connectMenuCommands();
    void initContextMenu();
    void prepareContextMenu();
    void logMimeData(const char *context, const QMimeData *mimeData) const;
    void insertPlainTextAtCaret(const QString &text);
    void moveCaretTo(const QPoint &viewportPos);
    // Acts only while shown, and only when the selection stays in one block.
    bool oneBlockCommand(const char *context) const;
    void paintFocusDimming(QPainter &painter);
    QRect blocksBoundingRect(int from, int to) const;
    // The caret's move number moveNumber is followed up (a little later, so
    // that a run of moves is handled once); the insert-image popup goes only
    // for a move made after it opened.
    void runAfterCaretMove(quint64 moveNumber);

    // The undo history by text deltas: every undo, redo and caret-move notice
    // of the editor goes through these three. QTextEdit's own stack stays on
    // for its undo/redo availability signals (the context menu's entries).
    void setupChangeHistory();
    void historyUndo();
    void historyRedo();
    void historyNoteCursorPosition();

    AppHelper m_appHelper;
    TextChangeHistory *m_changeHistory = nullptr;
    QString m_filePath;
    QCursor m_ibeamCursor;
    PreferencesData *m_preferences;
    SoundEffects *m_soundEffects;
    QMenu *m_contextMenu = nullptr;
    QAction *m_actionUndo = nullptr;
    QAction *m_actionRedo = nullptr;
    QAction *m_actionCut = nullptr;
    QAction *m_actionCopy = nullptr;
    QAction *m_actionPaste = nullptr;
    QAction *m_actionDelete = nullptr;
    QList<QAction *> m_inlineGroup;
    QList<QAction *> m_listGroup;
    bool m_highlightCurrentLineEnabled = false;
    DocumentLineNumberArea *m_lineNumberArea;
    LineNumberPosition m_lineNumberPosition = LineNumberOnLeft;
    QFont m_lineNumberFont;
    DocumentEditCanvas *m_canvas;
    DocumentEditCover *m_cover;
    int m_systemCursorFlashTime;
    bool m_cursorVisible = true;
    QTimer *m_cursorTimer;
    QPointer<AbstractImageThumbnailsPopup> m_imageThumbnailsPopup;
    // Caret moves so far, and how many there were when the popup opened.
    quint64 m_caretMoves = 0;
    quint64 m_caretMovesAtPopupOpen = 0;
    bool m_wheelScrolling = false;
    QPointer<AbstractQuickInsertingToolbar> m_quickInsertingToolbar;
};
