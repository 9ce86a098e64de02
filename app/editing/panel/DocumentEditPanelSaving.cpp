#include "app/editing/DocumentEditPanel.h"

#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/editing/panel/BackgroundFileRead.h"
#include "app/editing/panel/BarAnswerKeys.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/NoticeLabel.h"
#include "app/widgets/QuestionBar.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/diff/QtDiffMatchPatch.h"
#include "utils/diff/TextMerge.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QDateTime>
#include <QTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Whether the file lies on a file system mounted read-only.
bool onReadOnlyFileSystem(const QString &path)
{
    struct statvfs info {};
    return ::statvfs(QFile::encodeName(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

} // namespace

void DocumentEditPanel::onFileSaveTimerEvent()
{
    if (QDateTime::currentMSecsSinceEpoch() - m_lastSaveTime >= m_saveInterval) {
        save();
        return;
    }
    QtLog::debug() << "DocumentEditPanel::onFileSaveTimerEvent " << "- wait for saving because too frequent";
    m_saveTimer.start(int(m_saveInterval));
}

void DocumentEditPanel::save()
{
    if (m_filePath.trimmed().isEmpty()) {
        QtLog::debug() << "DocumentEditPanel::save - no file path specified";
        return;
    }
    if (!m_contentLoaded)
        return;
    if (m_notUtf8) {
        QtLog::warning() << "DocumentEditPanel::save - not UTF-8 text, never written: " << m_filePath;
        return;
    }
    const QString text = editorText();
    // While another text is on its way to the file, the loaded text is not
    // what the file will hold: an undo back to it is written all the same.
    if (text == m_loadedContent && !m_lastSaveFailed && m_textsBeingWritten.isEmpty()) {
        QtLog::debug() << "DocumentEditPanel::save - no changes: " << m_filePath;
        return;
    }
    if (isOnItsWay(text))
        return;
    // Nothing is written while the writer is asked which text to keep: the
    // answer decides what the file holds.
    if (m_asking) {
        QtLog::info() << "DocumentEditPanel::save - waiting for the answer: " << m_filePath;
        return;
    }
    const QFileInfo info(m_filePath);
    // A file known to exist that is gone now (deleted, or renamed with the
    // notice still to come) is not written: the projects tree follows the
    // file, the panel with it. Told at once, so that the notice that comes
    // is not taken for this panel's own write.
    if (!info.exists() && !(m_diskState.isKnown() && !m_diskState.exists())) {
        m_saveTimer.stop();
        QtLog::warning() << "DocumentEditPanel::save - the file is gone, the text is not written: " << m_filePath;
        return;
    }
    // While closing, a file that cannot be written is not written, as with a
    // full disk: the closing code asks whether to keep the document open
    // with its text, which is never dropped here.
    if (info.exists() && !info.isWritable() && !m_writingBeforeClosing) {
        // Only the file's own mode can be changed here: on a file system
        // mounted read-only, or for a file of another user, the question
        // could not help.
        const FileWriteAccess::Obstacle obstacle = FileWriteAccess::obstacle(m_filePath);
        if (obstacle != FileWriteAccess::ReadOnlyFile || onReadOnlyFileSystem(m_filePath)) {
            showCannotWriteNotice(obstacle);
            return;
        }
        // Asked once, above the text: the writer types on meanwhile, and a
        // no is not asked again while the file stays read-only.
        if (m_readOnlyDeclined) {
            m_saveTimer.stop();
            return;
        }
        m_saveTimer.stop();
        m_asking = true;
        m_question = Question::ReadOnly;
        ensureQuestionBar()->ask(
            tr("The file \"<em>%1</em>\" is read-only. <br><br>Do you want to make it writable?")
                .arg(FileUtils::shortenHomeDir(m_filePath).toHtmlEscaped()),
            {tr("OK"), tr("Cancel")}, [this](int answer) { answerReadOnlyFile(answer == 0); },
            {BarAnswerKeys::makeWritable(), BarAnswerKeys::leaveReadOnly()});
        return;
    }
    writeNow(text);
}

void DocumentEditPanel::answerReadOnlyFile(bool makeWritable)
{
    if (m_question != Question::ReadOnly)
        return;
    dropQuestion();
    QtLog::info() << "DocumentEditPanel::answerReadOnlyFile - makeWritable=" << (makeWritable ? "true" : "false")
                  << ", filePath=" << m_filePath;
    if (!makeWritable) {
        m_readOnlyDeclined = true;
        showCannotWriteNotice(FileWriteAccess::ReadOnlyFile);
        return;
    }
    QFile::setPermissions(m_filePath, QFile::permissions(m_filePath) | QFileDevice::ReadOwner |
                                          QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    if (hasUnsavedChanges())
        writeNow(editorText());
}

DocumentSaveRequest DocumentEditPanel::saveRequest(const QString &text) const
{
    DocumentSaveRequest request;
    request.requester = qlonglong(reinterpret_cast<quintptr>(this));
    request.path = m_filePath;
    request.projectPath = m_projectPath;
    request.text = text;
    request.knownText = m_loadedContent;
    request.expected = m_diskState;
    request.byteOrderMark = m_byteOrderMark;
    request.lineEndings = m_lineEndings;
    request.endingsBase = m_endingsBase;
    // A write still under way lands first; this one is checked against the
    // file that one leaves.
    request.followsPrevious = !m_textsBeingWritten.isEmpty();
    return request;
}

void DocumentEditPanel::writeNow(const QString &text)
{
    if (m_notUtf8)
        return;
    m_saveTimer.stop();
    m_lastSaveTime = QDateTime::currentMSecsSinceEpoch();
    const DocumentSaveRequest request = saveRequest(text);
    m_textsBeingWritten.append(text);
    if (m_fileTask)
        m_fileTask->saveDocument(request);
    else
        onDocumentSaved(DocumentSave::carryOut(request));
    QtLog::debug() << "DocumentEditPanel::save - save requested: " << m_filePath;
}

QString DocumentEditPanel::saveFailureReason() const
{
    if (m_notUtf8)
        return tr("The file is not UTF-8 text, and is left as it is on disk.");
    switch (m_saveObstacle) {
    case FileWriteAccess::ReadOnlyFile:
        return tr("The file is read-only.");
    case FileWriteAccess::ReadOnlyFolder:
        return tr("Its folder is read-only: no file can be written there.");
    case FileWriteAccess::NoPermission:
        return tr("You have no permission to write it.");
    case FileWriteAccess::NoPermissionInFolder:
        return tr("You have no permission to make files in its folder, where its new version is written beside "
                  "the old one.");
    case FileWriteAccess::NotAFile:
        return QFileInfo(m_filePath).isDir()
                   ? tr("A folder stands at its path now: no file can be written there.")
                   : tr("Something other than a file stands at its path now: no file can be written there.");
    case FileWriteAccess::None:
        break;
    }
    if (m_foundChangedOnDisk)
        return tr("Another program changed the file since it was last saved here, and your text is not written "
                  "over that change without your word.");
    if (!m_filePath.isEmpty() && !QFileInfo::exists(m_filePath))
        return tr("Another program deleted the file, and your text is not written again at its place without your "
                  "word.");
    return tr("Please check if there is enough space on the disk.");
}

void DocumentEditPanel::showCannotWriteNotice(FileWriteAccess::Obstacle obstacle)
{
    keepEditsOfReadOnlyFile();
    m_saveObstacle = obstacle == FileWriteAccess::None ? FileWriteAccess::ReadOnlyFile : obstacle;
    const QString reason = onReadOnlyFileSystem(m_filePath)
                               ? tr("It is on a file system mounted read-only, where it cannot be made writable.")
                               : saveFailureReason();
    if (!m_cannotWriteNotice) {
        m_cannotWriteNotice = NoticeLabel::create(this, QStringLiteral("cannotWriteNotice"));
        m_mainLayout->insertWidget(0, m_cannotWriteNotice, 0);
    }
    m_cannotWriteNotice->setText(tr("The file \"<em>%1</em>\" cannot be written. %2 Your text stays here, "
                                    "unsaved.")
                                     .arg(FileUtils::shortenHomeDir(m_filePath).toHtmlEscaped(), reason));
    m_cannotWriteNotice->show();
}

void DocumentEditPanel::keepEditsOfReadOnlyFile()
{
    // The writer keeps the file read-only; the text stays in the editor,
    // unsaved, and the closing guard asks before it could go.
    m_saveTimer.stop();
    m_lastSaveFailed = true;
    m_saveObstacle = FileWriteAccess::ReadOnlyFile;
    QtLog::info() << "DocumentEditPanel::save - the file stays read-only, its text unsaved: " << m_filePath;
}

void DocumentEditPanel::onDocumentSaved(const DocumentSaveResult &result)
{
    // Only answers to this panel's own saves of its current file: a file
    // task is shared.
    if (result.requester != qlonglong(reinterpret_cast<quintptr>(this)) || result.path != m_filePath ||
        m_textsBeingWritten.isEmpty())
        return;
    const QString written = m_textsBeingWritten.takeFirst();
    const QString filePath = result.path;
    m_lastSaveTime = QDateTime::currentMSecsSinceEpoch();
    switch (result.outcome) {
    case DocumentSaveResult::Written:
        if (m_cannotWriteNotice)
            m_cannotWriteNotice->hide();
        forgetSaveFailure();
        m_readOnlyDeclined = false;
        m_lastSaveFailed = false;
        m_foundChangedOnDisk = false;
        m_saveObstacle = FileWriteAccess::None;
        m_loadedContent = written;
        m_diskState = result.state;
        m_byteOrderMark = result.byteOrderMark;
        m_lineEndings = result.lineEndings;
        m_endingsBase = result.endingsBase;
        QtLog::debug() << "DocumentEditPanel::onDocumentSaved - file saved: " << filePath;
        emit SignalBus::get()->fileModifiedInternally(qlonglong(reinterpret_cast<quintptr>(this)), filePath,
                                                      written);
        return;
    case DocumentSaveResult::Held:
        // An earlier save found the file changed or gone; its answer decides.
        return;
    case DocumentSaveResult::Missing:
        // Deleted, or renamed with the notice still to come: the projects
        // tree follows the file, the panel with it.
        m_saveTimer.stop();
        return;
    case DocumentSaveResult::Changed: {
        // Another program's write may still be under way: its text is read
        // once the file has stopped changing, as after a notice of it.
        m_foundChangedOnDisk = true;
        forgetDiskState();
        m_saveTimer.stop();
        awaitSteadyFile();
        return;
    }
    case DocumentSaveResult::Failed:
        break;
    }
    // The file is known as it was before the write (or as found on disk).
    m_foundChangedOnDisk = false;
    m_diskState = result.state;
    m_byteOrderMark = result.byteOrderMark;
    m_lineEndings = result.lineEndings;
    m_endingsBase = result.endingsBase;
    m_saveObstacle = result.obstacle;
    // The file keeps its earlier text; the editor keeps the new one, still
    // unsaved, and the next pause or save tries again.
    m_lastSaveFailed = true;
    if (m_writingBeforeClosing) {
        QtLog::warning() << "DocumentEditPanel::onDocumentSaved - cannot save file before closing: "
                         << filePath;
        return;
    }
    // Told above the text, once: the next pauses try again without a word,
    // and the writer types on meanwhile.
    tellSaveFailure(tr("The file \"<em>%1</em>\" cannot be saved. <br><br>")
                        .arg(FileUtils::shortenHomeDir(filePath).toHtmlEscaped()) +
                    saveFailureReason() +
                    tr("<br><br>Your text stays in the editor and is saved again at the next pause in "
                       "typing."));
}

QuestionBar *DocumentEditPanel::ensureQuestionBar()
{
    if (!m_questionBar) {
        m_questionBar = new QuestionBar(this, QStringLiteral("fileQuestionBar"));
        m_mainLayout->insertWidget(0, m_questionBar, 0);
    }
    return m_questionBar;
}

void DocumentEditPanel::tellSaveFailure(const QString &text)
{
    // Once for each reason: a save that fails again for it, whichever way
    // it came, tells nothing new.
    const QString reason = saveFailureReason();
    if (reason == m_toldFailure)
        return;
    m_toldFailure = reason;
    QtLog::warning() << "DocumentEditPanel::tellSaveFailure - cannot save file: " << m_filePath;
    if (!m_failureBar) {
        m_failureBar = new QuestionBar(this, QStringLiteral("saveFailureBar"));
        m_mainLayout->insertWidget(0, m_failureBar, 0);
    }
    m_failureBar->ask(text, {tr("OK")}, nullptr, {BarAnswerKeys::dismissFailure()});
}

void DocumentEditPanel::forgetSaveFailure()
{
    m_toldFailure = QString();
    if (m_failureBar)
        m_failureBar->dismiss();
}

// ---- Changes made elsewhere ----

void DocumentEditPanel::onFileModifiedExternally(const QString &filePath)
{
    // A document still being loaded is read again and loaded anew (nothing
    // was edited yet); the load under way goes on until the new text comes.
    if (filePath != m_filePath || (!m_contentLoaded && !isLoading()))
        return;
    // Changed while it was being read: read again, as it is now.
    if (readingFile()) {
        m_fileRead->start(filePath);
        return;
    }
    // The monitor reports this panel's own writes too: told from another
    // program's change by what the panel last read or wrote there.
    if (m_contentLoaded && m_diskState.isKnown()) {
        QByteArray bytes;
        switch (m_diskState.check(filePath, &bytes)) {
        case DiskFileState::Unchanged:
            return;
        case DiskFileState::Missing:
            // Deleted: the notice of the deletion decides.
            return;
        case DiskFileState::Changed:
            // A write of this panel whose answer is still to come.
            if (m_textsBeingWritten.contains(FileUtils::decodeUtf8FileText(bytes, nullptr)))
                return;
            break;
        }
    }
    // Whatever the file holds now, the next write reads it first.
    forgetDiskState();
    if (!m_contentLoaded) {
        readChangedFile();
        return;
    }
    // Another program may be writing it still (emptied first, the text to
    // come): it is read once it has stopped changing.
    awaitSteadyFile();
}

namespace {

// What tells a file that changes from one that does not: its size, its
// modification time and its inode.
QByteArray fileStamp(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QByteArray("missing");
    return QByteArray::number(qlonglong(status.st_size)) + ' ' + QByteArray::number(qlonglong(status.st_mtim.tv_sec)) +
           '.' + QByteArray::number(qlonglong(status.st_mtim.tv_nsec)) + ' ' +
           QByteArray::number(qulonglong(status.st_ino));
}

} // namespace

void DocumentEditPanel::awaitSteadyFile()
{
    m_steadyFileStamp = fileStamp(m_filePath);
    m_steadyFileTimer.start(m_steadyFileInterval);
}

void DocumentEditPanel::onSteadyFileTimerEvent()
{
    const QByteArray stamp = fileStamp(m_filePath);
    if (stamp != m_steadyFileStamp) {
        // Still changing: another look after the same while.
        awaitSteadyFile();
        return;
    }
    readChangedFile();
}

void DocumentEditPanel::readChangedFile()
{
    m_pendingScrollValue = getScrollBarValue();
    if (m_fileTask)
        m_fileTask->readDocument(m_filePath);
    else
        onDocumentRead(m_filePath, DocumentFileContent::read(m_filePath));
}

bool DocumentEditPanel::isPartOfAWrite(const DocumentFileContent &content)
{
    // Changed again since it was found steady: looked at again later.
    if (fileStamp(m_filePath) != m_steadyFileStamp) {
        QtLog::info() << "DocumentEditPanel::isPartOfAWrite - the file changed while it was read: " << m_filePath;
        awaitSteadyFile();
        return true;
    }
    // An empty file where the editor holds text is a write under way (a
    // file emptied first, its text to come), or a text the writer has to
    // choose against their own when they type next: it is never put in
    // place of the text shown. The next change of the file is read again.
    // Once the writer typed over it, the writer is asked, as for any other
    // change.
    if (content.exists() && content.text.isEmpty() && !editorText().isEmpty() && !hasUnsavedChanges()) {
        QtLog::info() << "DocumentEditPanel::isPartOfAWrite - the file is empty, the text shown stays: "
                      << m_filePath;
        return true;
    }
    return false;
}

void DocumentEditPanel::onFileModifiedInternally(qlonglong editPanelId, const QString &filePath,
                                                 const QString &fileContent)
{
    if (editPanelId == qlonglong(reinterpret_cast<quintptr>(this)) || filePath != m_filePath)
        return;
    // The other editor's text follows the file's as it was read.
    m_fileRead->finish();
    if (loadingInPieces()) {
        // Nothing was edited yet: the other editor's text is loaded instead.
        onFileContentLoaded(filePath, fileContent);
        forgetDiskState();
        return;
    }
    if (!m_contentLoaded)
        return;
    m_pendingSelectionStart = getSelectionStart();
    m_pendingSelectionEnd = getSelectionEnd();
    m_pendingScrollValue = getScrollBarValue();
    takeChangedText(fileContent, "another editor");
    // The other panel's write is on disk now; this panel reads it again
    // before its own next write.
    forgetDiskState();
}

namespace {

// Where a position of the old text stands in the new one: moved by what
// was put in or taken out before it; in text taken out, where it was.
int positionAfterEdit(const QList<QtDiff> &diffs, int position)
{
    int oldAt = 0;
    int newAt = 0;
    for (const QtDiff &diff : diffs) {
        const int size = diff.text().size();
        switch (diff.operation()) {
        case QtDiff::EQUAL:
            if (position <= oldAt + size)
                return newAt + position - oldAt;
            oldAt += size;
            newAt += size;
            break;
        case QtDiff::DELETE:
            if (position < oldAt + size)
                return newAt;
            oldAt += size;
            break;
        case QtDiff::INSERT:
            newAt += size;
            break;
        }
    }
    return newAt;
}

} // namespace

void DocumentEditPanel::takeChangedText(const QString &incoming, const char *source)
{
    if (m_question == Question::Changed) {
        // The answer applies to the newest text.
        m_textWhileAsking = incoming;
        return;
    }
    // Back at its path: the question about its deletion no longer holds.
    if (m_question == Question::Deleted)
        dropQuestion();
    if (incoming == m_loadedContent || m_textsBeingWritten.contains(incoming))
        return;
    const QString mine = editorText();
    if (mine == incoming) {
        m_loadedContent = incoming;
        m_lastSaveFailed = false;
        return;
    }
    // The writer's changes since the text last read go into the file's
    // newest text; nothing of either is lost without the writer's word.
    TextMerge::Result merged;
    if (hasUnsavedChanges())
        merged = TextMerge::merge(m_loadedContent, mine, incoming);
    else
        merged.keepingMine = merged.keepingTheirs = incoming;
    m_loadedContent = incoming;
    putTextInEditor(merged.keepingMine, mine);
    if (!merged.hasConflicts()) {
        if (editorText() == m_loadedContent) {
            m_saveTimer.stop();
            m_lastSaveFailed = false;
        } else {
            QtLog::info() << "DocumentEditPanel::takeChangedText - the writer's changes put into the new text, "
                             "source="
                          << source << ", filePath=" << m_filePath;
            m_saveTimer.start(int(m_saveInterval));
        }
        return;
    }
    // Both changed the same lines: the editor keeps the writer's version
    // there, the file the other one, until the writer chooses. The writer
    // types on meanwhile; nothing is written.
    QtLog::info() << "DocumentEditPanel::takeChangedText - both changed the same lines, asked, source=" << source
                  << ", places=" << merged.conflicts.size() << ", filePath=" << m_filePath;
    m_saveTimer.stop();
    m_asking = true;
    m_question = Question::Changed;
    m_textWhileAsking = QString();
    m_textAskedAbout = incoming;
    m_shownWhenAsked = merged.keepingMine;
    m_mergedTheirs = merged.keepingTheirs;
    ensureQuestionBar()->ask(changeQuestionText(merged, incoming, source), {tr("Keep Mine"), tr("Take the File's")},
                             [this](int answer) { answerChange(answer == 1); },
                             {BarAnswerKeys::keepMine(), BarAnswerKeys::takeTheFiles()});
}

namespace {

// A few lines of a text for the question, as HTML.
QString excerptOf(const QString &text)
{
    const int MAX_LINES = 4;
    const int MAX_CHARS = 240;
    if (text.isEmpty())
        return DocumentEditPanel::tr("(nothing)");
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    const bool cut = lines.size() > MAX_LINES;
    QString shown = lines.mid(0, MAX_LINES).join(QLatin1Char('\n'));
    const bool cutShort = shown.size() > MAX_CHARS;
    if (cutShort)
        shown = shown.left(MAX_CHARS);
    QString html = shown.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    if (cut || cutShort)
        html += QStringLiteral(" …");
    return html;
}

} // namespace

QString DocumentEditPanel::changeQuestionText(const TextMerge::Result &merged, const QString &theirs,
                                              const char *source) const
{
    QString text = tr("The file \"<em>%1</em>\" was changed by %2 while it holds unsaved changes here. "
                      "%3<br><br>Which text do you want to keep?")
                       .arg(FileUtils::shortenHomeDir(m_filePath).toHtmlEscaped(),
                            QString::fromLatin1(source) == QLatin1String("outside") ? tr("another program")
                                                                                    : tr("another editor"),
                            theirs.isEmpty() ? tr("It holds no text now.") : QString());
    const TextMerge::Conflict &first = merged.conflicts.first();
    // A rich-text document's lines are HTML: its words are shown.
    const auto shown = [this](const QString &lines) {
        return m_richText ? QTextDocumentFragment::fromHtml(lines).toPlainText() : lines;
    };
    text += QStringLiteral("<table cellspacing=\"4\"><tr><td><b>%1</b></td><td><tt>%2</tt></td></tr>"
                           "<tr><td><b>%3</b></td><td><tt>%4</tt></td></tr></table>")
                .arg(tr("Yours:"), excerptOf(shown(first.mine)), tr("The file's:"), excerptOf(shown(first.theirs)));
    if (merged.conflicts.size() > 1)
        text += tr("Both changed the same lines at %n more places.", "", merged.conflicts.size() - 1);
    return text;
}

void DocumentEditPanel::putTextInEditor(const QString &text, const QString &mine)
{
    if (text == mine)
        return;
    int start = getSelectionStart();
    int end = getSelectionEnd();
    // The caret and the selection keep their place in the text.
    if (!m_richText) {
        QtDiffMatchPatch differ;
        const QList<QtDiff> diffs = differ.diffMain(mine, text, true);
        start = positionAfterEdit(diffs, start);
        end = positionAfterEdit(diffs, end);
    }
    beforeSetTextInEditor();
    // The replaced text stays reachable through undo.
    setTextInEditor(text, true);
    setSelection(start, end);
    if (m_pendingScrollValue >= 0 && isVisible()) {
        setScrollBarValue(m_pendingScrollValue);
        m_pendingScrollValue = -1;
    }
    refreshOutline();
    afterFileContentLoaded();
    requestPreviewAndCountsIfCurrent();
}

void DocumentEditPanel::answerChange(bool takeTheirs)
{
    if (m_question != Question::Changed)
        return;
    m_question = Question::None;
    m_asking = false;
    if (m_questionBar)
        m_questionBar->dismiss();
    const QString newest = m_textWhileAsking;
    m_textWhileAsking = QString();
    QtLog::info() << "DocumentEditPanel::answerChange - takeFile=" << (takeTheirs ? "true" : "false")
                  << ", filePath=" << m_filePath;
    if (takeTheirs) {
        // The lines both changed take the file's version; what the writer
        // typed since the question came stays.
        const QString mine = editorText();
        putTextInEditor(TextMerge::merge(m_shownWhenAsked, mine, m_mergedTheirs).keepingTheirs, mine);
    }
    m_shownWhenAsked = QString();
    m_mergedTheirs = QString();
    m_loadedContent = m_textAskedAbout;
    // Changed again while the writer was asked: the writer's text goes into
    // the newest one.
    if (!newest.isNull())
        takeChangedText(newest, "outside");
    if (m_asking)
        return;
    if (editorText() == m_loadedContent) {
        m_saveTimer.stop();
        m_lastSaveFailed = false;
    } else {
        m_saveTimer.start(int(m_saveInterval));
    }
}

void DocumentEditPanel::answerChangeInBox()
{
    if (m_question != Question::Changed || !m_questionBar)
        return;
    QMessageBox box(QMessageBox::Question, QString(), m_questionBar->text(), QMessageBox::NoButton, this);
    QPushButton *keepMine = box.addButton(tr("Keep Mine"), QMessageBox::AcceptRole);
    QPushButton *takeFile = box.addButton(tr("Take the File's"), QMessageBox::DestructiveRole);
    box.setDefaultButton(keepMine);
    box.setEscapeButton(keepMine);
    m_answeringInBox = true;
    ModalCallProvider::get()->execMessageBox(box);
    m_answeringInBox = false;
    if (m_answeredWithoutAsking) {
        // Told to stop meanwhile: the writer's text was kept and written.
        m_answeredWithoutAsking = false;
        return;
    }
    answerChange(box.clickedButton() == takeFile);
}

void DocumentEditPanel::dropQuestion()
{
    const bool asked = m_question != Question::None;
    m_question = Question::None;
    m_asking = false;
    m_textWhileAsking = QString();
    m_shownWhenAsked = QString();
    m_mergedTheirs = QString();
    m_closeTab = nullptr;
    if (m_questionBar)
        m_questionBar->dismiss();
    // Nothing was written while the question stood: the typing meanwhile is
    // written at the next pause, whatever made the question go.
    if (asked && m_contentLoaded && hasUnsavedChanges())
        m_saveTimer.start(int(m_saveInterval));
}

// ---- Moves and closing ----

void DocumentEditPanel::followMovedFile(const QString &newPath)
{
    if (m_filePath.isEmpty() || newPath.isEmpty() || newPath == m_filePath)
        return;
    QtLog::info() << "DocumentEditPanel::followMovedFile - from " << m_filePath << " to " << newPath;
    FileSystemMonitor::removeWatchPath(m_filePath, false);
    // Answers to writes under way name the old path and are not taken: the
    // file at the new path is read before the next write.
    if (!m_textsBeingWritten.isEmpty()) {
        m_textsBeingWritten.clear();
        forgetDiskState();
    }
    m_filePath = newPath;
    m_editor->setFilePath(newPath);
    FileSystemMonitor::addWatchPath(newPath, false, QString());
    // Still being read: read again where the file is now.
    if (readingFile()) {
        m_fileRead->start(newPath);
        return;
    }
    if (m_notUtf8)
        showNotUtf8Notice(true);
    // A move may have rewritten the file on its way (picture paths relative
    // to its new folder): without typing of its own, the panel shows that
    // text; with typing, the next write finds the change and asks.
    if (!hasUnsavedChanges() && m_textsBeingWritten.isEmpty()) {
        QByteArray bytes;
        DiskFileState now;
        if (m_diskState.check(newPath, &bytes, &now) == DiskFileState::Changed) {
            m_diskState = now;
            m_pendingSelectionStart = getSelectionStart();
            m_pendingSelectionEnd = getSelectionEnd();
            m_pendingScrollValue = getScrollBarValue();
            takeDiskText(DocumentFileContent::fromBytes(bytes, now));
        }
    }
    // Typing that found the file gone before the notice came is written at
    // the new path.
    if (hasUnsavedChanges())
        m_saveTimer.start(int(m_saveInterval));
}

bool DocumentEditPanel::writeBeforeClosing(bool mayAsk)
{
    if (!m_contentLoaded)
        return true;
    if (m_question == Question::ReadOnly) {
        // Not made writable: the closing code says why the text stays.
        dropQuestion();
    } else if (m_question == Question::Deleted) {
        // Told to stop, the text is written again at its place, as the
        // question's first answer does; a close the writer asked for asks
        // whether to keep the document open.
        dropQuestion();
        if (!mayAsk)
            saveAgain();
    } else if (m_asking && !mayAsk) {
        // Nobody answers the open question any more: the writer's text is
        // kept, as the question's default does, over the file's.
        QtLog::info() << "DocumentEditPanel::writeBeforeClosing - told to stop while asked, the text shown is kept: "
                      << m_filePath;
        m_loadedContent = m_textWhileAsking.isNull() ? m_textAskedAbout : m_textWhileAsking;
        dropQuestion();
        m_answeredWithoutAsking = m_answeringInBox;
    } else if (m_asking) {
        // The writer closes the document: the question is answered now.
        answerChangeInBox();
    }
    m_writingBeforeClosing = true;
    if (hasUnsavedChanges())
        save();
    waitForWrites();
    if (takeEmptiedFile()) {
        save();
        waitForWrites();
    }
    // Another program changed the file: the writer chooses now, before the
    // document closes, which text it keeps.
    if (mayAsk && m_foundChangedOnDisk && hasUnsavedChanges() && !m_asking) {
        m_steadyFileTimer.stop();
        const DocumentFileContent content = DocumentFileContent::read(m_filePath);
        if (content.exists()) {
            m_pendingSelectionStart = getSelectionStart();
            m_pendingSelectionEnd = getSelectionEnd();
            m_pendingScrollValue = getScrollBarValue();
            takeDiskText(content);
            if (m_asking)
                answerChangeInBox();
            m_saveTimer.stop();
            if (hasUnsavedChanges() && !m_asking)
                save();
            waitForWrites();
        }
    }
    m_writingBeforeClosing = false;
    const bool written = !hasUnsavedChanges();
    if (!written)
        QtLog::warning() << "DocumentEditPanel::writeBeforeClosing - the text could not be written: " << m_filePath;
    return written;
}

void DocumentEditPanel::waitForWrites()
{
    // The file task answers in order: the last answer is the last write's.
    if (!m_fileTask || m_textsBeingWritten.isEmpty())
        return;
    QEventLoop loop;
    const auto quitWhenAnswered = [this, &loop]() {
        if (m_textsBeingWritten.isEmpty())
            loop.quit();
    };
    // After the panel's own handler, connected first.
    connect(m_fileTask, &FileTask::documentSaved, &loop, quitWhenAnswered);
    connect(m_fileTask, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool DocumentEditPanel::takeEmptiedFile()
{
    if (m_notUtf8 || m_loadedContent.isEmpty() || !m_textsBeingWritten.isEmpty())
        return false;
    // More than a byte-order mark is text.
    const QFileInfo info(m_filePath);
    if (!info.isFile() || info.size() > 3 || m_editor->document()->isEmpty())
        return false;
    const DocumentFileContent content = DocumentFileContent::read(m_filePath);
    if (!content.exists() || !content.text.isEmpty())
        return false;
    QtLog::info() << "DocumentEditPanel::takeEmptiedFile - emptied by another program, the text shown is written "
                     "back: "
                  << m_filePath;
    // The file's form stays the one the text was read with.
    m_loadedContent = content.text;
    m_diskState = content.state;
    return true;
}

void DocumentEditPanel::discardUnsavedText()
{
    if (!m_contentLoaded)
        return;
    QtLog::warning() << "DocumentEditPanel::discardUnsavedText - closed without the text not written: "
                     << m_filePath;
    m_saveTimer.stop();
    m_lastSaveFailed = false;
    setTextInEditor(m_loadedContent, false);
}
