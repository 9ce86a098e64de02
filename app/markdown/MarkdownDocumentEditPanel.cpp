#include "app/markdown/MarkdownDocumentEditPanel.h"
#include "app/editing/history/TextChangeHistory.h"

#include "app/markdown/MarkdownDocumentEdit.h"
#include "app/markdown/MarkdownHighlighterV2.h"
#include "app/markdown/layout/MarkdownDocumentLayout.h"
#include "app/shell/ClosingGuard.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "core/text/SyntaxRepo.h"
#include "utils/QtLog.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <limits>

#ifdef __GLIBC__
#include <malloc.h>
#endif

MarkdownDocumentEditPanel::MarkdownDocumentEditPanel(FileTask *fileTask, QWidget *parent)
    : DocumentEditPanel(false, fileTask, new MarkdownDocumentEdit(), parent)
    , m_repository(SyntaxRepo::get()->repo())
    , m_highlightTimer(new QTimer(this))
{
    QElapsedTimer elapsed;
    elapsed.start();
    m_highlighter = new MarkdownHighlighterV2(documentEdit()->document());
    QtLog::debug() << "MarkdownDocumentEditPanel::MarkdownDocumentEditPanel - highlighter enabled: "
                   << (m_highlighter->isEnabled() ? "true" : "false");
    m_highlighter->setDefinition(m_repository->definitionForName(QStringLiteral("Markdown")));
    // Lines far from the view let go of their layouts; the highlighter gives
    // them their colours back when they are needed again.
    if (auto *layout = qobject_cast<MarkdownDocumentLayout *>(documentEdit()->document()->documentLayout())) {
        layout->setLineColourer([highlighter = QPointer<MarkdownHighlighterV2>(m_highlighter)](const QTextBlock &block) {
            if (highlighter)
                highlighter->recolourBlock(block);
        });
    }
    applyCurrentAppearance();
    // A replace at thousands of places, and its undo and redo, would colour
    // every line they touch before the window answers again.
    TextChangeHistory *history = documentEdit()->changeHistory();
    connect(history, &TextChangeHistory::manyPlacesAboutToChange, this,
            [this] { m_highlighter->setFollowingChanges(false); });
    connect(history, &TextChangeHistory::manyPlacesChanged, this, &MarkdownDocumentEditPanel::rehighlightAfterManyPlaces);
    connect(m_highlightTimer, &QTimer::timeout, this, &MarkdownDocumentEditPanel::handleHighlightTimerEvent);
    m_highlightTimer->setInterval(HIGHLIGHT_TIMER_INTERVAL_MS);
    QtLog::debug() << "MarkdownDocumentEditPanel::MarkdownDocumentEditPanel - spent " << elapsed.elapsed()
                   << " milliseconds to initialise";
}

MarkdownDocumentEditPanel::~MarkdownDocumentEditPanel() = default;

MarkdownDocumentEdit *MarkdownDocumentEditPanel::markdownEdit() const
{
    return static_cast<MarkdownDocumentEdit *>(documentEdit());
}

bool MarkdownDocumentEditPanel::highlightTimerActive() const
{
    return m_highlightTimer->isActive();
}

void MarkdownDocumentEditPanel::requestHtmlPreview()
{
    // A long document still being read, or going in piece by piece, is
    // previewed once it is all in (completeLoad() asks again): its text now
    // would finish the load at once and freeze the window meanwhile.
    if (isLoading())
        return;
    const QScrollBar *scrollBar = documentEdit()->verticalScrollBar();
    // A document that needs no scrolling has no position: the ratio is not
    // a number, and the preview does not scroll for it.
    const double ratio = scrollBar->maximum() == 0 ? std::numeric_limits<double>::quiet_NaN()
                                                   : double(scrollBar->value()) / double(scrollBar->maximum());
    emit SignalBus::get()->markdownHtmlPreviewRequested(filePath(), documentFileText(), ratio);
}

int MarkdownDocumentEditPanel::calculateEditorMaxWidth()
{
    const PreferencesData *preferences = PreferencesData::get();
    int width = qRound(MarkdownHighlighterV2::hashWidth() * (preferences->editorLineLength() + 14));
    if (preferences->editorShowLineNumber())
        width += documentEdit()->lineNumberAreaWidth();
    QtLog::debug() << "MarkdownDocumentEditPanel::calculateEditorMaxWidth - editorMaxWidth=" << width;
    return width;
}

void MarkdownDocumentEditPanel::applyCurrentAppearance()
{
    if (m_highlighter) {
        const bool dark = Appearance::current()->isDark();
        m_highlighter->setTheme(m_repository->defaultTheme(dark ? KSyntaxHighlighting::Repository::DarkTheme
                                                                : KSyntaxHighlighting::Repository::LightTheme));
        if (m_highlightDone)
            rehighlightWholeDocument();
    }
    DocumentEditPanel::applyCurrentAppearance();
}

void MarkdownDocumentEditPanel::onEditorSettingsChanged()
{
    DocumentEditPanel::onEditorSettingsChanged();
    // The font decides the line margins and the heading indent.
    m_highlighter->applyBodyLineFormatToAll();
    rehighlightWholeDocument();
}

void MarkdownDocumentEditPanel::adjustEditorGeometry()
{
    DocumentEditPanel::adjustEditorGeometry();
    markdownEdit()->showFormatToolbarIfNeeded();
}

void MarkdownDocumentEditPanel::resizeEvent(QResizeEvent *event)
{
    DocumentEditPanel::resizeEvent(event);
    markdownEdit()->positionSuggestActionsIfNeeded();
}

void MarkdownDocumentEditPanel::beforeSetTextInEditor()
{
    const bool highlightWhileLoading = loadedContent().length() <= HIGHLIGHT_WHILE_LOADING_MAX_CHARS;
    QtLog::debug() << "MarkdownDocumentEditPanel::beforeSetTextInEditor - highlighterEnabled="
                   << (highlightWhileLoading ? "true" : "false");
    // A pass over the previous document stops; the next one starts at the top.
    m_highlightBlock = -1;
    m_bodyFormatApplied = false;
    m_highlighter->setEnabled(highlightWhileLoading);
    // A long text goes in without the highlighter looking at each line.
    m_highlighter->setFollowingChanges(highlightWhileLoading);
    m_highlightDone = highlightWhileLoading;
    m_highlightTimer->start(HIGHLIGHT_TIMER_START_MS);
    // A long line is laid out once, when it is first painted, not at each
    // step of the load.
    if (auto *layout = qobject_cast<MarkdownDocumentLayout *>(documentEdit()->document()->documentLayout())) {
        layout->holdLongLines(true);
        QTimer::singleShot(0, layout, [layout]() { layout->holdLongLines(false); });
    }
}

void MarkdownDocumentEditPanel::afterFileContentLoaded()
{
    QtLog::debug() << "MarkdownDocumentEditPanel::afterFileContentLoaded - highlighterEnabled="
                   << (m_highlighter->isEnabled() ? "true" : "false");
    m_highlighter->setFollowingChanges(true);
    if (!m_highlighter->isEnabled()) {
        // Text set as plain text: every line has the first line's format.
        if (!m_bodyFormatApplied)
            m_highlighter->applyBodyLineFormatToAll(MarkdownHighlighterV2::SameFormatOnEveryLine);
        m_bodyFormatApplied = false;
        m_highlighter->setEnabled(true);
        // The top of the document shows coloured at once, without letting any
        // event in during the load; the background pass does the rest.
        highlightFirstLinesQuietly(FIRST_HIGHLIGHT_LINES);
    }
}

void MarkdownDocumentEditPanel::afterFirstPieceLoaded()
{
    if (m_highlighter->isEnabled())
        return;
    // The first screen shows as it will once the whole text is in: the line
    // heights and margins (the pieces that follow take them over from the
    // last line) and the first lines coloured.
    m_highlighter->applyBodyLineFormatToAll(MarkdownHighlighterV2::SameFormatOnEveryLine);
    m_bodyFormatApplied = true;
    m_highlighter->setEnabled(true);
    // The empty last line keeps the body format to hand on.
    highlightFirstLinesQuietly(documentEdit()->document()->blockCount() - 1);
    m_highlighter->setEnabled(false);
}

void MarkdownDocumentEditPanel::highlightFirstLinesQuietly(int maxLines)
{
    QTextBlock block = documentEdit()->document()->firstBlock();
    const int lines = qMin(int(FIRST_HIGHLIGHT_LINES), maxLines);
    for (int i = 0; i < lines && block.isValid(); ++i, block = block.next())
        m_highlighter->rehighlightBlockQuietly(block);
}

void MarkdownDocumentEditPanel::handleHighlightTimerEvent()
{
    if (isClosing() || m_highlightDone || ClosingGuard::get()->quitRequested()) {
        m_highlightTimer->stop();
        return;
    }
    if (!contentLoaded() || !isVisible()) {
        m_highlightTimer->setInterval(HIGHLIGHT_TIMER_INTERVAL_MS);
        return;
    }
    if (m_highlightBlock < 0) {
        QtLog::debug() << "MarkdownDocumentEditPanel::handleHighlightTimerEvent - the pass starts, lines="
                       << documentEdit()->document()->blockCount();
        m_highlightNext = 0;
        restartLayoutFromTop();
    }
    highlightSlice();
    if (!m_highlightDone) {
        // The next slice as soon as the event loop has served what came in
        // meanwhile.
        m_highlightTimer->setInterval(0);
        return;
    }
    m_highlightTimer->stop();
    // The line heights are known now. The editor is placed by the panel
    // alone: sizing it to its own hint first would re-place every line
    // twice, once for the hint's width and once for the panel's.
    adjustEditorGeometry();
#ifdef __GLIBC__
    // The pass freed a temporary for every line it coloured and laid
    // out; the heap keeps such memory unless it is handed back.
    malloc_trim(0);
#endif
}

void MarkdownDocumentEditPanel::restartLayoutFromTop()
{
    // Qt's rich-text layout, once finished, re-places every line below a line whose colours
    // change, which makes a pass over a long document quadratic. A layout
    // restarted from the top goes only a little past the line being coloured
    // and catches up in the background. The restart shortens the scroll
    // range for a while: only done with the view at the top, where that
    // moves nothing.
    // The editor's own layout re-places only the lines that change: nothing
    // to restart there.
    QTextDocument *document = documentEdit()->document();
    if (documentEdit()->verticalScrollBar()->value() != 0
        || qobject_cast<MarkdownDocumentLayout *>(document->documentLayout()))
        return;
    document->setPageSize(document->pageSize());
}

void MarkdownDocumentEditPanel::rehighlightWholeDocument()
{
    const QTextDocument *document = documentEdit()->document();
    if (m_highlightDone && document->characterCount() <= HIGHLIGHT_WHILE_LOADING_MAX_CHARS) {
        // A text this short is coloured at once, as at its load.
        for (QTextBlock block = document->firstBlock(); block.isValid(); block = block.next())
            m_highlighter->rehighlightBlockQuietly(block);
        return;
    }
    // A longer one the background pass colours again from the top, the
    // lines in view at once where the whole text had its colours.
    if (m_highlightDone)
        rehighlightLinesInView();
    restartPass();
}

void MarkdownDocumentEditPanel::rehighlightAfterManyPlaces()
{
    m_highlighter->setFollowingChanges(true);
    if (!m_highlighter->isEnabled())
        return;
    rehighlightLinesInView();
    restartPass();
}

void MarkdownDocumentEditPanel::rehighlightLinesInView()
{
    QTextEdit *edit = documentEdit();
    const QTextBlock first = edit->cursorForPosition(QPoint(0, 0)).block();
    const QTextBlock last = edit->cursorForPosition(QPoint(0, edit->viewport()->height())).block();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        m_highlighter->rehighlightBlockQuietly(block);
        if (block == last)
            break;
    }
}

void MarkdownDocumentEditPanel::restartPass()
{
    m_highlightBlock = -1;
    m_highlightDone = false;
    m_highlightTimer->start(HIGHLIGHT_TIMER_START_MS);
}

void MarkdownDocumentEditPanel::highlightSlice()
{
    // One slice, then back to the event loop that runs the timer: a pass that
    // served events from inside itself would hold every event loop that
    // started it until the whole text had its colours (a closing write's
    // wait, a box, the main loop told to end).
    QElapsedTimer slice;
    slice.start();
    QTextBlock block = documentEdit()->document()->findBlockByNumber(m_highlightNext);
    while (block.isValid()) {
        m_highlighter->rehighlightBlockQuietly(block);
        m_highlightBlock = block.blockNumber();
        block = block.next();
        if (slice.elapsed() >= HIGHLIGHT_SLICE_MS)
            break;
    }
    // Lines are found by number again at the next slice: an edit meanwhile
    // may have removed this one.
    m_highlightNext = m_highlightBlock + 1;
    if (!block.isValid())
        m_highlightDone = true;
}
