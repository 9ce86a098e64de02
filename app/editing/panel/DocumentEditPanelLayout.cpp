/*
 * Places the text editor inside its container, mirrors its scroll state to an outer scroll bar,
 * and carries menu commands and dropped pictures or files between the signal bus, the editor and
 * the document's folder. Scrolling and layout feed each other through m_topMargin: a scroll step
 * lays the editor out again only when the top margin it gives differs from the stored one.
 * Commands that need the whole text call finishLoading first, since the document may still be
 * partly loaded. Saved pictures and files are announced on the bus, and the editor then gets their
 * names or relative paths by its own signals.
 */
#include "app/editing/DocumentEditPanel.h"

#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/editor/EditorContainer.h"
#include "app/editing/editor/PastedImageFile.h"
#include "app/editing/find/FindReplacePanel.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/editing/panel/BarAnswerKeys.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QShortcut>

namespace {

const char *panelBoolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// ---- Geometry ----

void DocumentEditPanel::adjustEditorGeometry()
{
    // The text column is centred and no wider than the maximum. With a container of 1000, a margin
    // of 50 and a maximum of 700, 900 is available, so the column is 700 wide and starts at 150.
    // In a narrow container the minimum size wins over the margins.
    const int width = m_editorContainer->width();
    const int height = m_editorContainer->height();
    const int available = width - 2 * m_editorMargin;
    const int maximum = calculateEditorMaxWidth();
    const int editorWidth = available > maximum ? maximum : qMax(available, int(MIN_EDITOR_SIZE));
    m_topMargin = calculateTopMargin();
    const int scrollMaximum = m_editor->verticalScrollBar()->maximum();
    // With a long scroll range the editor takes the height the shrinking margin frees, so its
    // bottom edge stays at the container's. With a short range the height stays that of the full
    // margin: a taller view would shorten the range itself, and could move the scroll value that
    // the margin is computed from.
    int editorHeight = scrollMaximum > TOP_MARGIN_FOLLOW_RANGE ? height - m_topMargin : height - FULL_TOP_MARGIN;
    editorHeight = qMax(editorHeight, int(MIN_EDITOR_SIZE));
    const QRect geometry((width - editorWidth) / 2, m_topMargin, editorWidth, editorHeight);
    m_editor->setGeometry(geometry);
    QtLog::debug() << "DocumentEditPanel::adjustEditorGeometry " << "- scrollBarMaximum=" << scrollMaximum
                   << ", editorGeometry=" << geometry.x() << "," << geometry.y() << " " << geometry.width() << "x"
                   << geometry.height();
    m_editor->positionImageThumbnailsPopup();
    // The panel is the timer's context, so a panel destroyed before the delay ends gets no call.
    QTimer::singleShot(TOOLBAR_PLACING_DELAY_MS, this, [this]() { m_editor->positionQuickInsertingToolbar(); });
}

// The margin scrolls away with the text, pixel for pixel: value 0 gives the full margin, value 10
// gives 10 less, and from FULL_TOP_MARGIN on it is 0. A text that does not scroll keeps the full
// margin.
int DocumentEditPanel::calculateTopMargin() const
{
    const QScrollBar *bar = m_editor->verticalScrollBar();
    const int value = bar->value();
    if (value < 0 || bar->maximum() <= 0)
        return FULL_TOP_MARGIN;
    if (value > FULL_TOP_MARGIN)
        return 0;
    return FULL_TOP_MARGIN - value;
}

void DocumentEditPanel::syncOuterScrollBarFromEditor()
{
    const QScrollBar *bar = m_editor->verticalScrollBar();
    if (bar->maximum() >= 1) {
        // The blocker keeps these changes from going out as the outer bar's own signals, as if the
        // user had moved it. The range is set before the position, because a slider clamps its
        // position to the range it has at that time.
        const QSignalBlocker blocker(m_outerScrollBar);
        m_outerScrollBar->setRange(bar->minimum(), bar->maximum());
        m_outerScrollBar->setSliderPosition(bar->value());
        m_outerScrollBar->setPageStep(bar->pageStep());
        m_outerScrollBar->show();
    } else {
        m_outerScrollBar->hide();
    }
}

void DocumentEditPanel::onEditorScrollValueChanged(int value)
{
    // adjustEditorGeometry stores the new margin before it resizes the editor. If the resize moves
    // the scroll value and this slot runs again, the comparison is already made with the new
    // margin, and the layout is repeated only for a real difference.
    if (calculateTopMargin() != m_topMargin)
        adjustEditorGeometry();
    {
        const QSignalBlocker blocker(m_outerScrollBar);
        m_outerScrollBar->setSliderPosition(value);
    }
    m_findReplacePanel->findText();
    // The ratio runs from 0 to 1: value 50 of 200 is sent as 0.25. A text without a scroll range
    // sends nothing, which also avoids dividing by zero.
    const int maximum = m_editor->verticalScrollBar()->maximum();
    if (maximum > 0)
        emit SignalBus::get()->scrollRatioChanged(m_projectPath, m_filePath, double(value) / maximum);
}

void DocumentEditPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    adjustEditorGeometry();
}

void DocumentEditPanel::wheelEvent(QWheelEvent *event)
{
    // A wheel turn that arrives at the panel, not at the editor, still goes to the editor.
    m_editor->handleWheelEvent(event);
}

void DocumentEditPanel::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    QPalette panelPalette = palette();
    panelPalette.setBrush(QPalette::All, QPalette::Window, appearance->workspaceBackground);
    setPalette(panelPalette);
    setAutoFillBackground(false);
    QPalette editorPalette = m_editor->palette();
    editorPalette.setBrush(QPalette::All, QPalette::Text, appearance->workspaceForeground);
    m_editor->setPalette(editorPalette);
    m_editor->update();
}

void DocumentEditPanel::onEditorSettingsChanged()
{
    QtLog::debug() << "DocumentEditPanel::onEditorSettingsChanged " << "- lineLength="
                   << PreferencesData::get()->editorLineLength();
    applyTabStops();
    adjustEditorGeometry();
}

// Returning true ends the event here; whatever falls through to the base class goes on to its
// widget. The answer keys are tested before finishLoadingBeforeInput, so a swallowed key does not
// count as input to the text.
bool DocumentEditPanel::eventFilter(QObject *watched, QEvent *event)
{
    // A bar's key that no bar up takes: it types nothing either.
    if (watched == m_editor && event->type() == QEvent::KeyPress &&
        BarAnswerKeys::isAnswerKey(*static_cast<QKeyEvent *>(event)))
        return true;
    finishLoadingBeforeInput(watched, event);
    if (watched == m_editor && event->type() == QEvent::FontChange) {
        applyTabStops();
    } else if (watched == m_editorContainer && event->type() == QEvent::Paint &&
               m_editor->highlightCurrentLineEnabled()) {
        // The current line's band is painted on the container, behind the editor, so that it spans
        // the panel's width and not just the text column. The caret's rectangle is relative to the
        // editor, hence the editor's y is added: an editor at 40 with the caret at 100 puts the
        // band at 140. The paint event is then taken as handled, and the container's own painting
        // is skipped.
        const QRect caret = m_editor->currentCursorRect();
        const int y = m_editor->y();
        QPainter painter(m_editorContainer);
        painter.fillRect(QRect(0, y + caret.top(), width(), caret.height()), Appearance::current()->background);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void DocumentEditPanel::scrollToHeading(int position)
{
    // The character count includes the closing paragraph separator: "abc" counts 4, and 3 is its
    // last cursor position. A position at or past the end may lie in text not loaded yet, so
    // loading is finished before the cursor is made and the position is bounded by the new count.
    if (position >= m_editor->document()->characterCount() - 1)
        finishLoading();
    QTextCursor cursor(m_editor->document());
    cursor.setPosition(qBound(0, position, m_editor->document()->characterCount() - 1));
    QtLog::debug() << "DocumentEditPanel::scrollToHeading - cursorRect=" << m_editor->cursorRect(cursor).y();
    QScrollBar *bar = m_editor->verticalScrollBar();
    // Starting from the bottom makes ensureCursorVisible scroll upwards, which stops with the
    // heading near the top of the view. From above, it would stop with the heading at the lower
    // edge.
    bar->setValue(bar->maximum());
    m_editor->setTextCursor(cursor);
    m_editor->ensureCursorVisible();
    // Leaves a gap above the heading. A bar still at its maximum means the heading was visible
    // without scrolling up, and a value below the gap has no room for it; both stay as they are.
    if (bar->value() < bar->maximum() && bar->value() >= HEADING_TOP_GAP)
        bar->setValue(bar->value() - HEADING_TOP_GAP);
}

void DocumentEditPanel::setFocusInEditor()
{
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editor->ensureCursorVisible();
}

void DocumentEditPanel::onMouseMoveInDocumentEditor(int x, int y)
{
    // The position arrives in the editor's coordinates, while the icons bar is placed by the
    // container's.
    m_editorContainer->showOrHideIconsBar(m_editor->mapTo(m_editorContainer, QPoint(x, y)));
}

void DocumentEditPanel::onMouseLeaveDocumentEditor()
{
    m_editorContainer->iconsBar()->hide();
}

// ---- Commands ----

void DocumentEditPanel::createShortcuts()
{
    // Find and Replace are the Edit menu's keys (one binding per key: a
    // second one on the same key makes both silent); the menu's commands
    // reach the panel whose editor or find bar has the focus. Find Next and
    // Find Previous are the panel's own.
    auto *next = new QShortcut(QKeySequence::FindNext, this);
    connect(next, &QShortcut::activated, m_findReplacePanel, &FindReplacePanel::nextOccurrence);
    auto *previous = new QShortcut(QKeySequence::FindPrevious, this);
    connect(previous, &QShortcut::activated, m_findReplacePanel, &FindReplacePanel::prevOccurrence);
}

// The bus signals name no target panel, except for the mind map's, which carry a file path. Each
// slot therefore decides for itself whether it is meant: by focus, by path or, for Escape, by
// visibility.
void DocumentEditPanel::connectCommands()
{
    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::undoMenuSelected, this, &DocumentEditPanel::onUndoMenuSelected);
    connect(bus, &SignalBus::redoMenuSelected, this, &DocumentEditPanel::onRedoMenuSelected);
    connect(bus, &SignalBus::cutMenuSelected, this, &DocumentEditPanel::onCutMenuSelected);
    connect(bus, &SignalBus::copyMenuSelected, this, &DocumentEditPanel::onCopyMenuSelected);
    connect(bus, &SignalBus::pasteMenuSelected, this, &DocumentEditPanel::onPasteMenuSelected);
    connect(bus, &SignalBus::findMenuSelected, this, &DocumentEditPanel::onFindMenuSelected);
    connect(bus, &SignalBus::replaceMenuSelected, this, &DocumentEditPanel::onReplaceMenuSelected);
    connect(bus, &SignalBus::insertImageMenuSelected, this, &DocumentEditPanel::onInsertImageMenuSelected);
    connect(bus, &SignalBus::mindMapUndoTriggered, this, &DocumentEditPanel::onMindMapUndoTriggered);
    connect(bus, &SignalBus::mindMapRedoTriggered, this, &DocumentEditPanel::onMindMapRedoTriggered);
    connect(bus, &SignalBus::escKeyPressed, this, &DocumentEditPanel::onEscKeyPressed);
}

// Defines a slot that acts only while this panel's editor has the focus. Loading is finished
// before the action, so that undo, paste and the others work on the complete text. The action is
// pasted in as an expression and evaluated only in the focused case.
#define QY_PANEL_FOCUS_COMMAND(slotName, action)                                                      \
    void DocumentEditPanel::slotName()                                                                \
    {                                                                                                 \
        const bool focused = m_editor->hasFocus();                                                    \
        QtLog::debug() << "DocumentEditPanel::" #slotName " - hasFocus=" << panelBoolText(focused);   \
        if (focused) {                                                                                \
            finishLoading();                                                                          \
            action;                                                                                   \
        }                                                                                             \
    }

QY_PANEL_FOCUS_COMMAND(onUndoMenuSelected, m_editor->changeHistory()->undo())
QY_PANEL_FOCUS_COMMAND(onRedoMenuSelected, m_editor->changeHistory()->redo())
QY_PANEL_FOCUS_COMMAND(onCutMenuSelected, m_editor->handleCut())
QY_PANEL_FOCUS_COMMAND(onCopyMenuSelected, m_editor->handleCopy())
QY_PANEL_FOCUS_COMMAND(onPasteMenuSelected, m_editor->handlePaste())
QY_PANEL_FOCUS_COMMAND(onInsertImageMenuSelected, m_editor->requestInsertingImage())

#undef QY_PANEL_FOCUS_COMMAND

bool DocumentEditPanel::editorOrFindFieldsFocused(const char *context) const
{
    // The find bar's two fields count as well, so the command also works while the writer is
    // typing in the bar.
    const bool editor = m_editor->hasFocus();
    const bool find = m_findReplacePanel->lineEditFind()->hasFocus();
    const bool replace = m_findReplacePanel->lineEditReplace()->hasFocus();
    QtLog::debug() << "DocumentEditPanel::" << context << " - documentEditFocused=" << panelBoolText(editor)
                   << ", lineEditFindFocused=" << panelBoolText(find)
                   << ", lineEditReplaceFocused=" << panelBoolText(replace);
    return editor || find || replace;
}

void DocumentEditPanel::onFindMenuSelected()
{
    if (editorOrFindFieldsFocused("onFindMenuSelected"))
        showFindBar(false);
}

void DocumentEditPanel::onReplaceMenuSelected()
{
    if (editorOrFindFieldsFocused("onReplaceMenuSelected"))
        showFindBar(true);
}

void DocumentEditPanel::showFindBar(bool withReplace)
{
    // The find bar searches and replaces in the whole text.
    finishLoading();
    // Qt separates the paragraphs of a selection with U+2029, not with a line feed. Trimming comes
    // first, so leading blank lines cannot become the first line: a blank line, "one" and "two"
    // give "one". Without a selection the text is empty.
    QString text = m_editor->textCursor().selectedText().trimmed();
    // A selection over several lines offers its first line.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const int lineFeed = text.indexOf(QLatin1Char('\n'));
    if (lineFeed > 0)
        text = text.left(lineFeed);
    m_findReplacePanel->findText();
    if (withReplace)
        m_findReplacePanel->showFindAndReplace(text);
    else
        m_findReplacePanel->showFind(text);
    adjustEditorGeometry();
}

void DocumentEditPanel::onMindMapUndoTriggered(const QString &filePath)
{
    // The mind map edits by the headings' positions: they are current at once.
    if (filePath == m_filePath && m_editor->changeHistory()->undo())
        refreshOutlineNow();
}

// Chosen by file path, not by focus, since the command comes from outside the editor. The outline
// is rebuilt only when the history reports that something was redone.
void DocumentEditPanel::onMindMapRedoTriggered(const QString &filePath)
{
    if (filePath == m_filePath && m_editor->changeHistory()->redo())
        refreshOutlineNow();
}

void DocumentEditPanel::onEscKeyPressed()
{
    // The signal reaches hidden panels too; they must neither close their bar nor pull the focus.
    if (!isVisible())
        return;
    m_findReplacePanel->hide();
    m_findReplacePanel->findText();
    m_editor->setFocus(Qt::OtherFocusReason);
}

// ---- Pictures and files saved beside the document ----

QString DocumentEditPanel::imageDirOrWarn(const char *context) const
{
    // An empty file path is tested separately, because it would resolve to the current directory,
    // which does exist. Callers take an empty result as a refusal.
    const QDir dir = QFileInfo(m_filePath).dir();
    if (m_filePath.isEmpty() || !dir.exists()) {
        QtLog::warning() << "DocumentEditPanel::" << context << " - dir not exists: " << dir.path();
        return QString();
    }
    return dir.path();
}

// Returns the name reported by the save, which callers must link to instead of the one they asked
// for. An empty name means that nothing was saved, and callers then send the editor no signal.
QString DocumentEditPanel::saveImageBesideDocument(const char *context, const QString &fileName,
                                                  const QImage &image)
{
    const QString dir = imageDirOrWarn(context);
    if (dir.isEmpty())
        return QString();
    const QString name = PastedImageFile::save(dir, fileName, image);
    if (name.isEmpty()) {
        // Nothing is linked to a picture that is not there.
        ModalCallProvider::get()->warning(
            this, QString(),
            tr("The picture cannot be saved into \"<em>%1</em>\".").arg(FileUtils::shortenHomeDir(dir)));
        return QString();
    }
    emit SignalBus::get()->fileAddedInternally(QDir(dir).filePath(name));
    return name;
}

void DocumentEditPanel::onSavePastingImage(QString fileName, QImage imageData, QString imageAlt)
{
    const QString name = saveImageBesideDocument("onSavePastingImage", fileName, imageData);
    if (!name.isEmpty())
        emit m_editor->pastingImageSaved(name, imageAlt);
}

void DocumentEditPanel::onSaveDroppingImage(QPoint cursorPos, QString fileName, QImage imageData)
{
    const QString name = saveImageBesideDocument("onSaveDroppingImage", fileName, imageData);
    if (!name.isEmpty())
        emit m_editor->droppingImageSaved(cursorPos, name);
}

// Each file is linked where it is, linked to an equal copy, or copied, tried in that order. Links
// are relative to the document's folder.
void DocumentEditPanel::onSaveDroppingFiles(QPoint cursorPos, QList<QUrl> urls)
{
    const QString dirPath = imageDirOrWarn("onSaveDroppingFiles");
    if (dirPath.isEmpty())
        return;
    const QDir dir(dirPath);
    QStringList links;
    for (const QUrl &url : urls) {
        const QString local = url.toLocalFile();
        const QFileInfo source(local);
        // Web addresses have no local path, and folders are not files: both are passed over
        // without stopping the rest of the drop.
        if (local.isEmpty() || !source.isFile())
            continue;
        // A file inside the project is not duplicated. For a document in notes, a picture in the
        // neighbouring folder img is linked as ../img/b.png.
        if (!m_projectPath.isEmpty() && FileUtils::isParent(m_projectPath, local)) {
            links << dir.relativeFilePath(local);
            continue;
        }
        const QString target = dir.filePath(source.fileName());
        // Dropping the same file twice reuses the first copy. The checksums are computed only when
        // the name is already taken, as both files must be read for them.
        if (QFileInfo::exists(target) && FileUtils::fileChecksum(target, QCryptographicHash::Md5) ==
                                             FileUtils::fileChecksum(local, QCryptographicHash::Md5)) {
            links << dir.relativeFilePath(target);
            continue;
        }
        const QString copyPath = dir.filePath(FileUtils::determineNewFileName(source.fileName(), dir));
        // QFile::copy does not overwrite an existing file. A failed copy gets no link and no
        // signal, and the loop goes on with the next file.
        if (QFile::copy(local, copyPath)) {
            links << dir.relativeFilePath(copyPath);
            emit SignalBus::get()->fileAddedInternally(copyPath);
        } else {
            QtLog::warning() << "DocumentEditPanel::onSaveDroppingFiles " << "- failed to copy file: " << local
                             << " => " << copyPath;
        }
    }
    // Sent once for the whole drop, with the links in the order of the dropped files; the list may
    // be empty when none could be used.
    emit m_editor->droppingFilesSaved(cursorPos, links);
}
