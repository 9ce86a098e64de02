/*
 * Builds the Markdown and rich-text editors' common widget and handles its preferences, undo entry
 * points, wheel, mouse and focus. The constructor creates the painted helpers, applies the font
 * and connects the signals; from then on slots react to preferences, the signal bus, the scroll
 * bar and the document. Undo and redo go to a separate history object instead of QTextEdit's
 * stack. The caret is painted by the editor: a timer drives its blinking, while the focus handlers
 * switch Qt's application-wide blink off and back on.
 */
#include "app/editing/editor/DocumentEdit.h"

#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/editor/DocumentEditChildren.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/shell/SignalBus.h"
#include "app/shell/SoundEffects.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/fonts/EditorFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTimer>
#include <QWheelEvent>

// The cursor's hot spot of -1, -1 tells Qt to use the middle of the pixmap. The system's flash
// time is read here because focusInEvent() overwrites it and focusOutEvent() needs the value to
// put back. The quick-inserting toolbar is made with the editor's parent instead of the editor,
// which is why the destructor has to look at who owns it.
DocumentEdit::DocumentEdit(QWidget *parent)
    : QTextEdit(parent)
    , m_ibeamCursor(QPixmap(QStringLiteral(":/icons/cursor_ibeam.png")), -1, -1)
    , m_preferences(PreferencesData::get())
    , m_soundEffects(SoundEffects::get())
    , m_lineNumberArea(new DocumentLineNumberArea(this))
    , m_canvas(new DocumentEditCanvas(this))
    , m_cover(new DocumentEditCover(this))
    , m_systemCursorFlashTime(QGuiApplication::styleHints()->cursorFlashTime())
    , m_cursorTimer(new QTimer(this))
    , m_imageThumbnailsPopup(DocumentEditAddOns::makeImageThumbnailsPopup(this))
    , m_quickInsertingToolbar(DocumentEditAddOns::makeQuickInsertingToolbar(parent))
{
    setupChangeHistory();
    m_lineNumberFont.setFamily(QStringLiteral("Monospace"));
    m_lineNumberFont.setStyleHint(QFont::SansSerif);

    // Either setting is enough: typewriter focus mode turns the current-line band on even when the
    // highlight preference is off.
    m_highlightCurrentLineEnabled = m_preferences->editorHighlightCurrentLine() || focusModeShowsCurrentLine();

    setAttribute(Qt::WA_MouseTracking);
    setObjectName(QStringLiteral("documentEdit"));
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(m_ibeamCursor);
    if (m_imageThumbnailsPopup)
        m_imageThumbnailsPopup->hide();
    if (m_quickInsertingToolbar)
        m_quickInsertingToolbar->hide();
    setCursorWidth(1);
    // Stacked below the viewport, the canvas paints its bands behind the text; above it they would
    // cover the letters.
    m_canvas->stackUnder(viewport());

    installCustomFonts();
    initContextMenu();
    applyEditorFont();

    connect(m_preferences, &PreferencesData::editorFontChanged, this, &DocumentEdit::onEditorFontOrTextSizeChanged);
    connect(m_preferences, &PreferencesData::editorTextSizeChanged, this,
            &DocumentEdit::onEditorFontOrTextSizeChanged);
    connect(m_preferences, &PreferencesData::editorShowLineNumberChanged, this,
            &DocumentEdit::onEditorShowLineNumberChanged);
    connect(m_preferences, &PreferencesData::editorFocusModeChanged, this, &DocumentEdit::onEditorFocusModeChanged);
    // These three are the editor's own signals, emitted from outside as the answer to
    // savePastingImage, saveDroppingImage and saveDroppingFiles. The reference is inserted only
    // then, once there is a file name to refer to.
    connect(this, &DocumentEdit::pastingImageSaved, this, &DocumentEdit::onPastingImageSaved);
    connect(this, &DocumentEdit::droppingImageSaved, this, &DocumentEdit::onDroppingImageSaved);
    connect(this, &DocumentEdit::droppingFilesSaved, this, &DocumentEdit::onDroppingFilesSaved);
    // The bus is shared, so these slots run in each live editor; the signals carry an editor id or
    // document path to tell which one is meant.
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::takingScreenshotFinished, this, &DocumentEdit::onTakingScreenshotFinished);
    connect(bus, &SignalBus::imageThumbnailsGenerated, this, &DocumentEdit::onImageThumbnailsGenerated);
    connectMenuCommands();
    connect(document(), &QTextDocument::blockCountChanged, this,
            QOverload<int>::of(&DocumentEdit::updateLineNumberAreaWidth));
    // Called once for the layout the document has now, then again whenever that layout object is
    // replaced, since connections to the old one would bring no more updates.
    followDocumentLayout();
    connect(document(), &QTextDocument::documentLayoutChanged, this, &DocumentEdit::followDocumentLayout);
    QScrollBar *scrollBar = verticalScrollBar();
    connect(scrollBar, &QScrollBar::valueChanged, this, QOverload<int>::of(&DocumentEdit::updateLineNumberArea));
    connect(scrollBar, &QScrollBar::valueChanged, this, &DocumentEdit::positionImageThumbnailsPopup);
    connect(scrollBar, &QScrollBar::valueChanged, this, &DocumentEdit::positionQuickInsertingToolbar);
    connect(this, &QTextEdit::textChanged, this, &DocumentEdit::onTextChanged);
    connect(this, &QTextEdit::cursorPositionChanged, this, &DocumentEdit::onCursorPositionChanged);

    // The connections above report only later changes, so the margin's first width and visibility
    // are set by hand.
    updateLineNumberAreaWidth(document()->blockCount());
    m_lineNumberArea->setVisible(m_preferences->editorShowLineNumber());
    updateLineNumberAreaWidth(document()->blockCount());

    if (m_quickInsertingToolbar) {
        connect(m_quickInsertingToolbar, &AbstractQuickInsertingToolbar::btnInsertImageClicked, this,
                &DocumentEdit::onQuickInsertImageClicked);
        connect(m_quickInsertingToolbar, &AbstractQuickInsertingToolbar::btnInsertScreenshotClicked, this,
                &DocumentEdit::onQuickInsertScreenshotClicked);
        connect(m_quickInsertingToolbar, &AbstractQuickInsertingToolbar::btnInsertTableClicked, this,
                &DocumentEdit::onQuickInsertTableClicked);
    }

    connect(scrollBar, &QScrollBar::valueChanged, this, QOverload<int>::of(&DocumentEdit::updateEditorCanvas));
    connect(this, &QTextEdit::selectionChanged, this, QOverload<>::of(&DocumentEdit::updateEditorCanvas));
    connect(m_cursorTimer, &QTimer::timeout, this, &DocumentEdit::updateCursorRect);
    m_cursorTimer->setInterval(CURSOR_BLINK_INTERVAL_MS);
    m_cursorTimer->start();
}

// Both members are QPointers and turn null when their widget is destroyed elsewhere, for instance
// a toolbar deleted first by its parent. Deleting a null popup does nothing, and a toolbar that
// has a parent is left to it.
DocumentEdit::~DocumentEdit()
{
    // The popup is a top-level window of its own: it goes with its editor.
    delete m_imageThumbnailsPopup.data();
    // The toolbar of an editor made without a parent never found one.
    if (m_quickInsertingToolbar && !m_quickInsertingToolbar->parentWidget())
        delete m_quickInsertingToolbar.data();
}

// The old path must still be in place for the comparison: setting the same path again leaves an
// open popup alone.
void DocumentEdit::setFilePath(const QString &filePath)
{
    // The pictures offered were chosen for the document shown before.
    if (filePath != m_filePath && m_imageThumbnailsPopup && m_imageThumbnailsPopup->isVisible())
        m_imageThumbnailsPopup->hide();
    m_filePath = filePath;
}

bool DocumentEdit::cursorTimerActive() const
{
    return m_cursorTimer->isActive();
}

void DocumentEdit::installCustomFonts()
{
    // The compiled-in files are registered once per process; the duospaced
    // family, which has no files here, resolves to IBM Plex Mono.
    EditorFonts::install();
    // The size lists are queried for the debug log alone; nothing here chooses a font by them.
    QFontDatabase database;
    QtLog::debug() << "[IBM Plex Mono] font sizes: "
                   << database.smoothSizes(EditorFonts::IBM_PLEX_MONO, QStringLiteral("Regular"));
    QtLog::debug() << "[iAWriterDuospace] font sizes: "
                   << database.smoothSizes(EditorFonts::IA_WRITER_DUOSPACE, QStringLiteral("Regular"));
}

// Reads family and size afresh on each call, so one slot can serve both preference signals. The
// size is in points and must be above zero, or QFont ignores it.
void DocumentEdit::applyEditorFont()
{
    QFont font(m_preferences->editorFont());
    font.setPointSize(m_preferences->editorTextSize());
    setFont(font);
}

bool DocumentEdit::focusModeShowsCurrentLine() const
{
    return m_preferences->editorFocusMode() == PreferencesData::EDITOR_FOCUS_MODE_TYPEWRITER;
}

void DocumentEdit::onEditorFontOrTextSizeChanged()
{
    QtLog::debug() << "DocumentEdit::onEditorFontOrTextSizeChanged - font=" << m_preferences->editorFont()
                   << ", textSize=" << m_preferences->editorTextSize();
    applyEditorFont();
}

void DocumentEdit::onEditorShowLineNumberChanged()
{
    m_lineNumberArea->setVisible(m_preferences->editorShowLineNumber());
    updateLineNumberAreaWidth(document()->blockCount());
}

void DocumentEdit::onEditorFocusModeChanged()
{
    // Worked out from both preferences again, so leaving typewriter mode falls back to the
    // highlight preference instead of simply switching the band off.
    m_highlightCurrentLineEnabled = m_preferences->editorHighlightCurrentLine() || focusModeShowsCurrentLine();
    m_cover->update();
}

// Compares the blocks holding the two ends, whichever way the selection was dragged. With the
// lines "ab" and "cd", selecting 0 to 2 stays in one block and gives false; 0 to 3 takes in the
// line break, ends at the start of "cd" and gives true.
bool DocumentEdit::selectionContainsMultipleLines() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return false;
    const QTextDocument *doc = document();
    return doc->findBlock(cursor.selectionStart()).blockNumber() != doc->findBlock(cursor.selectionEnd()).blockNumber();
}

void DocumentEdit::handleWheelEvent(QWheelEvent *event)
{
    // Set before the scroll bar moves, because the slots on valueChanged run inside setValue() and
    // should already find it true.
    m_wheelScrolling = true;
    // Pixel deltas, where the device supplies them, are used as they are. Otherwise a wheel notch
    // of 120 becomes 10 scroll units: a notch down gives -120, a step of -10, and a bar at 50 goes
    // to 60, or to its maximum if that is lower.
    int step = event->pixelDelta().y();
    if (step == 0)
        step = event->angleDelta().y() / 120 * 10;
    QScrollBar *scrollBar = verticalScrollBar();
    scrollBar->setValue(qBound(scrollBar->minimum(), scrollBar->value() - step, scrollBar->maximum()));
    event->accept();
}

// The two lambdas call virtual methods when they are run, not now, so a finished editor's own
// toFileHtml() and setFileHtml() are used although this is set up in the base constructor.
void DocumentEdit::setupChangeHistory()
{
    setUndoRedoEnabled(true);
    m_changeHistory = new TextChangeHistory(this);
    // Steps of a rich-text document are read and put back in the shape its
    // file is written in: an undo gives back the document as it was saved.
    m_changeHistory->setRichTextContent([this]() { return toFileHtml(); },
                                        [this](const QString &html) { setFileHtml(html); });
}

void DocumentEdit::historyUndo()
{
    // The history edits the document from code, which QTextEdit's read-only mode does not prevent,
    // so the check has to be made here.
    if (!isReadOnly())
        m_changeHistory->undo();
}

void DocumentEdit::historyRedo()
{
    if (!isReadOnly())
        m_changeHistory->redo();
}

void DocumentEdit::historyNoteCursorPosition()
{
    // Emits the history object's signal from outside, which works because Qt's signals are public
    // methods. Unlike undo and redo, the notice is also sent in a read-only editor.
    emit m_changeHistory->requestCursorPositionChange();
}

void DocumentEdit::handleUndo()
{
    historyUndo();
}

void DocumentEdit::handleRedo()
{
    historyRedo();
}

void DocumentEdit::mousePressEvent(QMouseEvent *event)
{
    // QTextEdit goes first, so that listeners to mousePressed() find the caret and selection as
    // the click left them.
    QTextEdit::mousePressEvent(event);
    emit mousePressed();
}

void DocumentEdit::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->localPos().toPoint();
    emit SignalBus::get()->mouseMoveInDocumentEditor(pos.x(), pos.y());
    QTextEdit::mouseMoveEvent(event);
}

void DocumentEdit::leaveEvent(QEvent *event)
{
    emit SignalBus::get()->mouseLeaveEditorContainer();
    QWidget::leaveEvent(event);
}

void DocumentEdit::wheelEvent(QWheelEvent *event)
{
    QTextEdit::wheelEvent(event);
    m_wheelScrolling = true;
}

void DocumentEdit::focusInEvent(QFocusEvent *)
{
    QtLog::debug() << "DocumentEdit::focusInEvent...";
    // Zero stops Qt's blinking, leaving the blink to the editor's timer. The hint holds for the
    // whole application, so focusOutEvent() must restore it for other text fields.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    if (m_imageThumbnailsPopup)
        m_imageThumbnailsPopup->hide();
}

void DocumentEdit::hideEvent(QHideEvent *event)
{
    // The insert-image popup is a window of its own: it does not go with the
    // editor when another tab or page takes the editor's place.
    if (m_imageThumbnailsPopup && m_imageThumbnailsPopup->isVisible())
        m_imageThumbnailsPopup->hide();
    QTextEdit::hideEvent(event);
}

void DocumentEdit::focusOutEvent(QFocusEvent *)
{
    QtLog::debug() << "DocumentEdit::focusOutEvent...";
    QGuiApplication::styleHints()->setCursorFlashTime(m_systemCursorFlashTime);
    // Focus may leave during the hidden half of a blink; this makes the repaint below start from a
    // visible caret.
    m_cursorVisible = true;
    m_cover->update();
}

QVariant DocumentEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Just the rectangle is replaced; other queries, such as the surrounding text, are still
    // answered by QTextEdit.
    if (query == Qt::ImCursorRectangle)
        return currentCursorRect();
    return QTextEdit::inputMethodQuery(query);
}
