#include "app/editing/DocumentEditPanel.h"

#include "app/editing/OpenFileItem.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/find/FindReplacePanel.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/editing/panel/BackgroundFileRead.h"
#include "app/editing/panel/PiecewiseTextLoad.h"
#include "app/widgets/NoticeLabel.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/fsmonitor/FileSystemMonitor.h"
#include "utils/text/TextDocumentText.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTextDocument>
#include <QVBoxLayout>

void DocumentEditPanel::setFileItem(const OpenFileItem &item)
{
    const QString path = item.itemValue();
    m_closing = false;
    m_pendingSelectionStart = item.selectionStart();
    m_pendingSelectionEnd = item.selectionEnd();
    m_pendingScrollValue = item.scrollContentY();
    adjustEditorGeometry();
    QtLog::debug() << "DocumentEditPanel::setFilePath: filePath=" << path;
    if (path == m_filePath && !m_loadStopped) {
        // Opened again while it holds text not written yet (a save that
        // failed as its tab closed): the pause in typing writes it.
        if (hasUnsavedChanges() && !m_saveTimer.isActive())
            m_saveTimer.start(int(m_saveInterval));
        return;
    }

    // A document still loading was not edited: the rest of it is dropped.
    stopLoading();
    if (!m_filePath.isEmpty()) {
        // The text typed since the last pause belongs to the old document.
        if (hasUnsavedChanges())
            save();
        FileSystemMonitor::removeWatchPath(m_filePath, false);
    }
    // The answers to the old document's writes name its path and are not
    // taken: left here, they would be taken for the new document's.
    m_textsBeingWritten.clear();
    m_saveTimer.stop();
    m_changeNotifyTimer.stop();
    m_steadyFileTimer.stop();
    m_lastSaveFailed = false;
    // Questions and failures told about the old document end with it.
    dropQuestion();
    forgetSaveFailure();
    m_readOnlyDeclined = false;
    m_filePath = path;
    m_editor->setFilePath(path);
    m_contentLoaded = false;
    m_editor->changeHistory()->clear();
    FileSystemMonitor::addWatchPath(path, false, QString());

    // A write in place that did not end left its backup copy: the writer
    // chooses its text or the file's before the file is read.
    offerLeftBackups(path);

    // TAB characters stay in the text; the editor shows them four blanks wide.
    // The file is read once: its text, its form (with a byte-order mark or
    // without) and what it was, for the check before each write.
    forgetDiskState();
    m_seedHistoryOnLoad = true;
    if (QFileInfo(path).size() >= m_backgroundReadMinBytes) {
        // Read on a thread of the pool. Meanwhile the editor shows no text
        // (not the previous document's) and takes none.
        showNotUtf8Notice(false);
        if (!m_editor->document()->isEmpty())
            setTextInEditor(QString(), false);
        m_editor->setReadOnly(true);
        m_scrollAwaitsText = false;
        m_fileRead->start(path);
        return;
    }
    takeFileContent(path, DocumentFileContent::read(path));
}

void DocumentEditPanel::takeFileContent(const QString &path, const DocumentFileContent &content)
{
    if (path != m_filePath)
        return;
    m_diskState = content.state;
    if (!content.exists())
        QtLog::warning() << "DocumentEditPanel::setFileItem - cannot read the file, it loads empty: " << path;
    m_byteOrderMark = content.byteOrderMark;
    m_lineEndings = content.lineEndings;
    m_endingsBase = content.text;
    // Bytes that are no UTF-8 characters would be written back as
    // replacement characters: such a file is left as it is.
    m_notUtf8 = !content.utf8;
    showNotUtf8Notice(m_notUtf8);
    m_seedHistoryOnLoad = true;
    onFileContentLoaded(path, content.text);
    // Shown while the file was read: the scroll value waited for the text.
    if (m_scrollAwaitsText) {
        m_scrollAwaitsText = false;
        if (m_pendingScrollValue >= 0 && isVisible()) {
            setScrollBarValue(m_pendingScrollValue);
            m_pendingScrollValue = -1;
        }
    }
}

void DocumentEditPanel::showNotUtf8Notice(bool notUtf8)
{
    m_editor->setReadOnly(notUtf8);
    if (!notUtf8) {
        if (m_notUtf8Notice)
            m_notUtf8Notice->hide();
        return;
    }
    QtLog::warning() << "DocumentEditPanel::setFileItem - not UTF-8 text, shown read-only: " << m_filePath;
    if (!m_notUtf8Notice) {
        m_notUtf8Notice = NoticeLabel::create(this, QStringLiteral("notUtf8Notice"));
        m_mainLayout->insertWidget(0, m_notUtf8Notice, 0);
    }
    m_notUtf8Notice->setText(tr("The file \"<em>%1</em>\" is not UTF-8 text: some of its bytes are not UTF-8 "
                                "characters, and saving would replace them. It is shown read-only and left as it "
                                "is on disk.")
                                 .arg(FileUtils::shortenHomeDir(m_filePath).toHtmlEscaped()));
    m_notUtf8Notice->show();
}

bool DocumentEditPanel::loadingInPieces() const
{
    return m_pieceLoad->isRunning();
}

bool DocumentEditPanel::readingFile() const
{
    return m_fileRead->isRunning();
}

void DocumentEditPanel::setLoadPieceChars(int chars)
{
    m_pieceLoad->setPieceChars(chars);
}

void DocumentEditPanel::onFileContentLoaded(const QString &filePath, const QString &fileContent)
{
    if (filePath != m_filePath)
        return;
    // A text that comes while the file is read follows the file's own.
    m_fileRead->finish();
    // A newer text of the file replaces the one still being loaded.
    stopLoading();
    m_loadStopped = false;
    m_loadedContent = fileContent;
    beforeSetTextInEditor();
    // A long plain text goes in piece by piece, unless the caret goes
    // beyond the first piece.
    const int firstPieceEnd =
        m_richText ? fileContent.size() : PiecewiseTextLoad::pieceEnd(fileContent, 0, m_pieceLoad->pieceChars());
    const bool inPieces =
        firstPieceEnd < fileContent.size() && qMax(m_pendingSelectionStart, m_pendingSelectionEnd) < firstPieceEnd;
    QtLog::debug() << "DocumentEditPanel::onFileContentLoaded - setting text in editor, inPieces="
                   << (inPieces ? "true" : "false");
    QElapsedTimer timer;
    timer.start();
    setTextInEditor(inPieces ? fileContent.left(firstPieceEnd) : fileContent, false);
    QtLog::debug() << "DocumentEditPanel::onFileContentLoaded - set text in editor spent: " << timer.elapsed()
                   << " msecs";
    // The editor is placed by the panel alone, once now and once the new
    // text's height is known: sized to its own hint first, it would show
    // narrow for a moment and lay every line out for that width.
    adjustEditorGeometry();
    QTimer::singleShot(GEOMETRY_DELAY_MS, this, [this]() { adjustEditorGeometry(); });
    setSelection(m_pendingSelectionStart, m_pendingSelectionEnd);
    if (!inPieces) {
        completeLoad();
        return;
    }
    // Any edit that gets past the event filter (a command of a menu, a click
    // on a task) lands in the part already loaded; the rest follows it at
    // once and the edit is then handled as typing.
    afterFirstPieceLoaded();
    m_editedWhileLoading = false;
    m_editWhileLoadingConnection = connect(m_editor->document(), &QTextDocument::undoCommandAdded, this, [this]() {
        if (m_pieceLoad->isAppending() || !m_pieceLoad->isRunning())
            return;
        m_editedWhileLoading = true;
        QMetaObject::invokeMethod(this, &DocumentEditPanel::finishLoading, Qt::QueuedConnection);
    });
    m_pieceLoad->start(m_editor, fileContent, firstPieceEnd);
}

void DocumentEditPanel::onDocumentRead(const QString &filePath, const DocumentFileContent &content)
{
    if (filePath != m_filePath)
        return;
    if (!m_contentLoaded) {
        // Still loading, nothing edited yet: loaded anew from this read.
        m_fileRead->finish();
        takeFileContent(filePath, content);
        return;
    }
    // A file read while another program writes it is no text to take.
    if (isPartOfAWrite(content))
        return;
    // The caret stays at its place in the text (the writer may have moved
    // it since the change was seen).
    m_pendingSelectionStart = getSelectionStart();
    m_pendingSelectionEnd = getSelectionEnd();
    takeDiskText(content);
    // The file is known from now on as this read found it while it holds
    // the text the editor takes it to hold (so that a move of it is
    // recognised); else the next write reads it first.
    if (content.exists() && content.text == m_loadedContent)
        m_diskState = content.state;
    else
        forgetDiskState();
}

void DocumentEditPanel::takeDiskText(const DocumentFileContent &content)
{
    // The file's form is the one it has now, whichever text the writer
    // keeps: the next write puts the lines of either in that form.
    m_byteOrderMark = content.byteOrderMark;
    m_lineEndings = content.lineEndings;
    m_endingsBase = content.text;
    const bool notUtf8 = !content.utf8;
    if (notUtf8 || m_notUtf8) {
        m_notUtf8 = notUtf8;
        showNotUtf8Notice(notUtf8);
    }
    takeChangedText(content.text, "outside");
}

void DocumentEditPanel::completeLoad()
{
    disconnect(m_editWhileLoadingConnection);
    // Outline, word count, preview and change history all start from the
    // text just loaded. Where the editor holds the file's text unchanged they
    // share the loaded string; else it is read from the editor once.
    if (!m_richText) {
        if (!m_editedWhileLoading && TextDocumentText::keptAsPlainText(m_loadedContent)) {
            m_textSnapshot = m_loadedContent;
        } else {
            m_textSnapshot = TextDocumentText::fileText(m_editor->document());
            if (m_textSnapshot == m_loadedContent)
                m_textSnapshot = m_loadedContent;
        }
    }
    m_contentLoaded = true;
    refreshOutline();
    afterFileContentLoaded();
    requestPreviewAndCountsIfCurrent();
    if (m_seedHistoryOnLoad) {
        m_seedHistoryOnLoad = false;
        // A null text makes the history read the editor.
        m_editor->changeHistory()->createFirstItem(m_textSnapshot);
    }
    m_textSnapshot = QString();
    if (m_editedWhileLoading) {
        m_editedWhileLoading = false;
        onTextChanged();
    }
}

void DocumentEditPanel::finishLoading()
{
    m_fileRead->finish();
    m_pieceLoad->finish();
}

void DocumentEditPanel::stopLoading()
{
    if (m_fileRead->isRunning()) {
        QtLog::debug() << "DocumentEditPanel::stopLoading - not read yet, filePath=" << m_filePath;
        m_fileRead->stop();
        m_loadStopped = true;
    }
    if (!m_pieceLoad->isRunning())
        return;
    QtLog::debug() << "DocumentEditPanel::stopLoading - loaded=" << m_pieceLoad->loadedChars()
                   << ", filePath=" << m_filePath;
    m_pieceLoad->stop();
    disconnect(m_editWhileLoadingConnection);
    m_editedWhileLoading = false;
    m_loadStopped = true;
}

QString DocumentEditPanel::documentFileText() const
{
    m_fileRead->finish();
    m_pieceLoad->finish();
    m_editor->finishTyping();
    return m_textSnapshot.isNull() ? TextDocumentText::fileText(m_editor->document()) : m_textSnapshot;
}

void DocumentEditPanel::setTextInEditor(const QString &text, bool keepUndo)
{
    TextChangeHistory *history = m_editor->changeHistory();
    // With keepUndo the text before and the text after are steps of the
    // change history of their own, so undo brings the replaced text back.
    if (keepUndo)
        history->recordPendingStep();
    disconnectTextChangedSignal();
    if (m_richText)
        m_editor->setFileHtml(text);
    else
        m_editor->setPlainText(text);
    connectTextChangedSignal();
    if (keepUndo)
        history->recordPendingStep();
}

void DocumentEditPanel::finishLoadingBeforeInput(const QObject *watched, const QEvent *event)
{
    if (!isLoading())
        return;
    if (watched == m_editor->viewport() && event->type() == QEvent::Paint) {
        if (m_pieceLoad->isRunning())
            m_pieceLoad->hurry();
        return;
    }
    // The find bar searches and replaces in the whole text.
    const bool findBar =
        watched->isWidgetType() && m_findReplacePanel->isAncestorOf(static_cast<const QWidget *>(watched));
    if (!findBar && watched != m_editor && watched != m_editor->viewport())
        return;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (findBar)
            finishLoading();
        break;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::Drop:
        // The input is handled once the whole text is in, where it was aimed.
        finishLoading();
        break;
    default:
        break;
    }
}
