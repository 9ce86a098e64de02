#include "app/editing/DocumentEditPanel.h"

#include "app/editing/OpenFileItem.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/editor/EditorContainer.h"
#include "app/editing/find/FindReplacePanel.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/editing/panel/BackgroundFileRead.h"
#include "app/editing/panel/PiecewiseTextLoad.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "app/worker/OwnFileChanges.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "core/markdown/OutlineHeading.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/diff/QtDiffMatchPatch.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/fsmonitor/FileSystemMonitor.h"
#include "utils/text/TextDocumentText.h"

#include <QCommonStyle>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtConcurrent>

DocumentEditPanel::DocumentEditPanel(bool richText, FileTask *fileTask, DocumentEdit *editor, QWidget *parent)
    : QWidget(parent)
    , m_richText(richText)
    , m_fileTask(fileTask)
    , m_editorMargin(richText ? 20 : 0)
    , m_editor(editor)
{
    Q_ASSERT(editor);
    m_pieceLoad = new PiecewiseTextLoad(this);
    connect(m_pieceLoad, &PiecewiseTextLoad::finished, this, &DocumentEditPanel::completeLoad);
    m_fileRead = new BackgroundFileRead(this);
    connect(m_fileRead, &BackgroundFileRead::read, this, &DocumentEditPanel::takeFileContent);
    setupForm();
    m_editorContainer->installEventFilter(this);
    setupEditor();
    createShortcuts();

    m_scrollSyncTimer.setSingleShot(true);
    m_scrollSyncTimer.setInterval(SCROLL_SYNC_DELAY_MS);
    m_changeNotifyTimer.setSingleShot(true);
    m_saveTimer.setSingleShot(true);
    m_steadyFileTimer.setSingleShot(true);

    QTimer::singleShot(GEOMETRY_DELAY_MS, this, [this]() { adjustEditorGeometry(); });
    syncOuterScrollBarFromEditor();
    connectSignals();
    connectCommands();
    applyCurrentAppearance();
}

DocumentEditPanel::~DocumentEditPanel()
{
    // Whatever the pause has not written yet is written now: through the
    // file task while it lives (it carries out its waiting requests, in
    // order, before it ends), else at once. A text already on its way is
    // not queued again: that second write would land after whatever
    // changes the file next.
    // The file is checked first, as before every write: one another program
    // changed, or one that is gone, is not written over or brought back.
    if (m_contentLoaded && hasUnsavedChanges() && !m_notUtf8) {
        const QString text = editorText();
        if (isOnItsWay(text)) {
            // Written by the file task before it ends.
        } else if (m_fileTask) {
            // Checked and written by the file task before it ends.
            writeNow(text);
        } else {
            const DocumentSaveResult result = DocumentSave::carryOut(saveRequest(text));
            if (result.outcome != DocumentSaveResult::Written)
                QtLog::warning() << "DocumentEditPanel::~DocumentEditPanel - not written, the file changed, is gone "
                                    "or cannot be written: "
                                 << m_filePath;
        }
    }
    delete m_scrollBarStyle;
}

void DocumentEditPanel::setupForm()
{
    setObjectName(QStringLiteral("DocumentEditPanel"));
    setWindowTitle(QStringLiteral("Form"));
    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setObjectName(QStringLiteral("mainLayout"));
    m_mainLayout->setSpacing(0);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_editorLayout = new QHBoxLayout();
    m_editorLayout->setObjectName(QStringLiteral("editorLayout"));
    m_editorLayout->setSpacing(0);
    m_editorContainer = new EditorContainer(this);
    m_editorContainer->setObjectName(QStringLiteral("editorContainer"));
    m_outerScrollBar = new QScrollBar(Qt::Vertical, this);
    m_outerScrollBar->setObjectName(QStringLiteral("outerScrollBar"));
    m_editorLayout->addWidget(m_editorContainer);
    m_editorLayout->addWidget(m_outerScrollBar);
    m_mainLayout->addLayout(m_editorLayout, 1);

    m_findReplacePanel = new FindReplacePanel(this);
    m_mainLayout->insertWidget(0, m_findReplacePanel, 0);
}

void DocumentEditPanel::setupEditor()
{
    m_editor->setParent(m_editorContainer);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setFrameStyle(QFrame::NoFrame);
    m_editor->setLineWidth(0);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBarStyle = new QCommonStyle();
    m_editor->verticalScrollBar()->setStyle(m_scrollBarStyle);
    m_outerScrollBar->setStyle(m_scrollBarStyle);
    m_outerScrollBar->setPageStep(m_editor->verticalScrollBar()->pageStep());
    m_editor->installEventFilter(this);
    // Typing and dropping wait for a document being loaded in pieces.
    m_editor->viewport()->installEventFilter(this);
    applyTabStops();
    m_editor->show();
    m_findReplacePanel->setTextEdit(m_editor);
    const QList<QWidget *> findWidgets = m_findReplacePanel->findChildren<QWidget *>();
    for (QWidget *widget : findWidgets)
        widget->installEventFilter(this);
}

void DocumentEditPanel::connectSignals()
{
    if (m_fileTask) {
        connect(m_fileTask, &FileTask::documentRead, this, &DocumentEditPanel::onDocumentRead);
        connect(m_fileTask, &FileTask::documentSaved, this, &DocumentEditPanel::onDocumentSaved);
    }
    connectTextChangedSignal();
    // Undo and redo replace the text with the editor's signals blocked: the
    // restored text is saved like typed text.
    connect(m_editor->changeHistory(), &TextChangeHistory::textRestored, this, &DocumentEditPanel::onTextRestored);
    connect(&m_changeNotifyTimer, &QTimer::timeout, this, &DocumentEditPanel::onChangeNotifyTimerEvent);
    connect(&m_saveTimer, &QTimer::timeout, this, &DocumentEditPanel::onFileSaveTimerEvent);
    connect(&m_steadyFileTimer, &QTimer::timeout, this, &DocumentEditPanel::onSteadyFileTimerEvent);
    connect(&m_scrollSyncTimer, &QTimer::timeout, this, &DocumentEditPanel::syncOuterScrollBarFromEditor);

    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::fileModifiedExternally, this, &DocumentEditPanel::onFileModifiedExternally);
    connect(bus, &SignalBus::fileAddedExternally, this, &DocumentEditPanel::onFileAddedExternally);
    connect(bus, &SignalBus::fileModifiedInternally, this, &DocumentEditPanel::onFileModifiedInternally);
    connect(bus, &SignalBus::beforeAppClosing, this, [this]() { setClosing(true); });
    connect(bus, &SignalBus::mouseMoveInDocumentEditor, this, &DocumentEditPanel::onMouseMoveInDocumentEditor);
    connect(bus, &SignalBus::mouseLeaveDocumentEditor, this, &DocumentEditPanel::onMouseLeaveDocumentEditor);

    PreferencesData *preferences = PreferencesData::get();
    connect(preferences, &PreferencesData::currentAppearanceChanged, this,
            &DocumentEditPanel::applyCurrentAppearance);
    for (auto signal : {&PreferencesData::editorFontChanged, &PreferencesData::editorTextSizeChanged,
                        &PreferencesData::editorLineLengthChanged, &PreferencesData::editorShowLineNumberChanged})
        connect(preferences, signal, this, &DocumentEditPanel::onEditorSettingsChanged);

    QScrollBar *editorBar = m_editor->verticalScrollBar();
    connect(editorBar, &QScrollBar::rangeChanged, this, &DocumentEditPanel::syncOuterScrollBarFromEditor);
    connect(editorBar, &QScrollBar::valueChanged, this, &DocumentEditPanel::onEditorScrollValueChanged);
    connect(m_outerScrollBar, &QScrollBar::valueChanged, editorBar, &QScrollBar::setValue);

    connect(m_editor, &DocumentEdit::savePastingImage, this, &DocumentEditPanel::onSavePastingImage);
    connect(m_editor, &DocumentEdit::saveDroppingImage, this, &DocumentEditPanel::onSaveDroppingImage);
    connect(m_editor, &DocumentEdit::saveDroppingFiles, this, &DocumentEditPanel::onSaveDroppingFiles);
}

void DocumentEditPanel::connectTextChangedSignal()
{
    if (!m_textChangedConnection)
        m_textChangedConnection =
            connect(m_editor, &QTextEdit::textChanged, this, &DocumentEditPanel::onTextChanged);
}

void DocumentEditPanel::disconnectTextChangedSignal()
{
    disconnect(m_textChangedConnection);
    m_textChangedConnection = QMetaObject::Connection();
}

// ---- Simple accessors ----

void DocumentEditPanel::setProjectPath(const QString &projectPath)
{
    m_projectPath = projectPath;
}

void DocumentEditPanel::setHighlightCurrentLine(bool enabled)
{
    m_editor->setHighlightCurrentLineEnabled(enabled);
}

// While the file is read, the caret and the scroll value to come are the
// document's: the empty editor's would be stored for it.

int DocumentEditPanel::getCursorPosition() const
{
    return readingFile() ? m_pendingSelectionEnd : m_editor->textCursor().position();
}

int DocumentEditPanel::getSelectionStart() const
{
    return readingFile() ? qMin(m_pendingSelectionStart, m_pendingSelectionEnd)
                         : m_editor->textCursor().selectionStart();
}

int DocumentEditPanel::getSelectionEnd() const
{
    return readingFile() ? qMax(m_pendingSelectionStart, m_pendingSelectionEnd)
                         : m_editor->textCursor().selectionEnd();
}

int DocumentEditPanel::getScrollBarValue() const
{
    return readingFile() ? qMax(0, m_pendingScrollValue) : m_editor->verticalScrollBar()->value();
}

QString DocumentEditPanel::editorText() const
{
    // Only the whole text is ever saved, previewed or counted.
    m_fileRead->finish();
    m_pieceLoad->finish();
    return m_richText ? m_editor->toFileHtml() : TextDocumentText::fileText(m_editor->document());
}

bool DocumentEditPanel::hasUnsavedChanges() const
{
    if (!m_contentLoaded)
        return false;
    if (m_lastSaveFailed)
        return true;
    if (!m_richText) {
        // Plain text: the file's text as the editor holds it, every line
        // ending and every separator of the editor's own a line feed.
        return editorText() != LineEndings::unified(m_loadedContent);
    }
    return editorText() != m_loadedContent;
}

void DocumentEditPanel::setClosing(bool closing)
{
    m_closing = closing;
    // Nothing was edited while the document was loading: the rest is dropped.
    if (closing)
        stopLoading();
    // A closing tab or application takes no keystroke with it.
    if (closing && hasUnsavedChanges())
        save();
}

void DocumentEditPanel::applyTabStops()
{
    // A TAB is shown four blanks wide; the text keeps the TAB.
    const QFontMetricsF metrics(m_editor->document()->defaultFont());
    m_editor->setTabStopDistance(4 * metrics.horizontalAdvance(QLatin1Char(' ')));
}

// ---- Typing ----

void DocumentEditPanel::onTextChanged()
{
    m_scrollSyncTimer.start(SCROLL_SYNC_DELAY_MS);
    if (!m_contentLoaded)
        return;
    // A plain text of another length than the loaded one differs from it;
    // only a text of the same length is copied out and compared.
    const bool lengthDiffers =
        !m_richText && m_editor->document()->characterCount() - 1 != m_loadedContent.length();
    if (!lengthDiffers && !m_lastSaveFailed && m_textsBeingWritten.isEmpty() && editorText() == m_loadedContent)
        return;
    // A text that fits the view has no place to report: the preview stays
    // where the writer put it.
    m_changeNotifyTimer.start(m_changeNotifyInterval);
    m_saveTimer.start(int(m_saveInterval));
}

void DocumentEditPanel::onTextRestored()
{
    onTextChanged();
    if (!m_contentLoaded)
        return;
    // An undo or redo may give back the very text last loaded or saved, which
    // the typing check above lets pass: the preview, the outline and the map
    // still show the text before it all the same. The outline and the map
    // follow at once, since their next edit acts on the headings they show;
    // a long text's outline is built on a pool thread, as after typing (an
    // edit asked for on headings it no longer holds is refused meanwhile).
    // The document shown follows while the map stands in its place, too.
    m_changeNotifyTimer.start(m_changeNotifyInterval);
    if (isVisible() || isCurrentPage())
        refreshOutline();
}

void DocumentEditPanel::setSelection(int start, int end)
{
    if (qMax(start, end) >= m_editor->document()->characterCount() - 1)
        finishLoading();
    QTextCursor cursor = m_editor->textCursor();
    const int length = m_editor->document()->characterCount() - 1;
    cursor.setPosition(qBound(0, start, qMax(0, length)));
    if (end != start)
        cursor.setPosition(qBound(0, end, qMax(0, length)), QTextCursor::KeepAnchor);
    m_editor->setTextCursor(cursor);
}

void DocumentEditPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QScrollBar *bar = m_editor->verticalScrollBar();
    QtLog::debug() << "DocumentEditPanel::showEvent " << "- minimumScrollValue=" << bar->minimum()
                   << ", maximumScrollValue=" << bar->maximum();
    if (m_fileRead->isRunning()) {
        // The text to scroll in is still being read.
        m_scrollAwaitsText = true;
    } else if (m_pendingScrollValue >= 0) {
        setScrollBarValue(m_pendingScrollValue);
        m_pendingScrollValue = -1;
    }
}

void DocumentEditPanel::setScrollBarValue(int value)
{
    // A position below the part loaded so far needs the whole text.
    if (value > m_outerScrollBar->maximum())
        finishLoading();
    QtLog::debug() << "DocumentEditPanel::setScrollBarValue " << "- minimum=" << m_outerScrollBar->minimum()
                   << ", maximum=" << m_outerScrollBar->maximum();
    m_outerScrollBar->setValue(qBound(m_outerScrollBar->minimum(), value, m_outerScrollBar->maximum()));
}

bool DocumentEditPanel::isCurrentPage() const
{
    if (m_closing)
        return false;
    const auto *stack = qobject_cast<const QStackedWidget *>(parentWidget());
    return !stack || stack->currentWidget() == this;
}

void DocumentEditPanel::requestPreviewAndCountsIfCurrent()
{
    // The word count and the preview are the current tab's: a document
    // loaded behind another tab (as at a start with several open) leaves them.
    if (!isCurrentPage())
        return;
    requestWordsCounting();
    requestHtmlPreview();
}

void DocumentEditPanel::onChangeNotifyTimerEvent()
{
    if (!isVisible())
        return;
    if (!m_richText)
        m_textSnapshot = TextDocumentText::fileText(m_editor->document());
    requestHtmlPreview();
    refreshOutline();
    requestWordsCounting();
    m_textSnapshot = QString();
}

void DocumentEditPanel::refreshOutline()
{
    if (m_richText || m_editor->document()->characterCount() < OUTLINE_IN_BACKGROUND_MIN_CHARS) {
        refreshOutlineNow();
        return;
    }
    // A section edit's outline is built in the background as well: the
    // outline and the map show the edit when it comes, announced as due to
    // the edit, whichever build brings it.
    if (m_outlineRefactoring) {
        m_outlineRefactoringPending = true;
        m_outlineRefactoring = false;
    }
    const quint64 generation = ++m_outlineGeneration;
    const QString filePath = m_filePath;
    // The copy shares its characters; the document may change meanwhile.
    const QString text = documentFileText();
    auto *watcher = new QFutureWatcher<OutlineHeadingListPtr>(this);
    ++m_outlineBuildsRunning;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, filePath, text]() {
        watcher->deleteLater();
        --m_outlineBuildsRunning;
        if (generation != m_outlineGeneration || filePath != m_filePath) {
            QtLog::debug() << "DocumentEditPanel::refreshOutline - dropped outdated outline, filePath=" << filePath;
            // A section edit's outline is announced by the newer build of
            // its document, or by none.
            if (filePath != m_filePath)
                m_outlineRefactoringPending = false;
            return;
        }
        announceOutline(text, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([text]() {
        // No heap trim here: trimming walks every arena, the GUI thread's
        // too, and would hold its lock for as long as it takes.
        return OutlineHeading::fromMarkdown(text, -1, -1);
    }));
}

void DocumentEditPanel::refreshOutlineNow()
{
    ++m_outlineGeneration;
    if (m_richText) {
        announceOutline(QString(), OutlineHeading::fromRichText(m_editor->document(), -1, -1));
        return;
    }
    const QString text = documentFileText();
    announceOutline(text, OutlineHeading::fromMarkdown(text, -1, -1));
}

void DocumentEditPanel::announceOutline(const QString &text, const HeadingList &headings)
{
    // Kept for the section edits of the outline and the map, which act on
    // these headings: while the text stays as it is, they need not be read
    // again to know that they still hold.
    m_announcedText = m_richText ? QString() : text;
    m_announcedHeadings = m_richText ? nullptr : headings;
    const bool dueToRefactoring = m_outlineRefactoring || m_outlineRefactoringPending;
    m_outlineRefactoring = false;
    m_outlineRefactoringPending = false;
    // The outline and the map are the current tab's: a document taken
    // again from disk behind another tab, or after its tab closed, leaves
    // them.
    if (isCurrentPage())
        emit SignalBus::get()->outlineHeadingsBuilt(m_filePath, headings, dueToRefactoring);
}

void DocumentEditPanel::requestWordsCounting()
{
    // Counted as the editor's plain text reads: no-break spaces are spaces.
    QString text = m_richText ? m_editor->toPlainText() : documentFileText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    BackgroundTask::get()->countWords(text, m_editor->document()->blockCount());
}
