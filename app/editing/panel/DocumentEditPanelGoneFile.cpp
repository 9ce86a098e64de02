#include "app/editing/DocumentEditPanel.h"

#include "app/editing/panel/BarAnswerKeys.h"
#include "app/widgets/QuestionBar.h"
#include "app/worker/OwnFileChanges.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTimer>

namespace {
// Enough for any project a writer keeps; a larger folder is searched no
// further, and the file counts as deleted.
const int GONE_FILE_SEARCH_MAX_ENTRIES = 100000;
} // namespace

QString DocumentEditPanel::findMovedFile(const QString &folder) const
{
    if (folder.isEmpty() || !m_diskState.exists() || !QFileInfo(folder).isDir())
        return QString();
    QString found;
    int entries = 0;
    // Links to folders are not followed, hidden folders not searched.
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext() && entries++ < GONE_FILE_SEARCH_MAX_ENTRIES) {
        const QString path = it.next();
        if (path == m_filePath || OwnFileChanges::isSafeWriteTemporary(path) || !m_diskState.isSameFileAs(path))
            continue;
        if (!found.isEmpty()) {
            QtLog::info() << "DocumentEditPanel::findMovedFile - more than one file could be the document: " << found
                          << ", " << path;
            return QString();
        }
        found = path;
    }
    return found;
}

void DocumentEditPanel::askAboutDeletedFile(const std::function<void()> &closeTab)
{
    if (!m_contentLoaded || m_asking)
        return;
    // Back at its path meanwhile, or about to be, by a write on its way.
    if (QFileInfo(m_filePath).isFile()) {
        onFileAddedExternally(m_filePath);
        return;
    }
    if (!m_textsBeingWritten.isEmpty() || !hasUnsavedChanges())
        return;
    QtLog::info() << "DocumentEditPanel::askAboutDeletedFile - asked, filePath=" << m_filePath;
    // Nothing is written until the writer answers; the typing goes on and
    // stays in the editor whatever comes.
    m_saveTimer.stop();
    m_asking = true;
    m_question = Question::Deleted;
    m_textWhileAsking = QString();
    m_closeTab = closeTab;
    ensureQuestionBar()->ask(
        tr("The file \"<em>%1</em>\" was deleted by another program while it holds unsaved changes "
           "here. <br><br>Do you want to save your text again at its place, or close it without "
           "saving?")
            .arg(FileUtils::shortenHomeDir(m_filePath).toHtmlEscaped()),
        {tr("Save Again"), tr("Close Without Saving")}, [this](int answer) { answerDeletedFile(answer == 1); },
        // No key closes without saving: only a click does.
        {BarAnswerKeys::saveAgain()});
}

void DocumentEditPanel::answerDeletedFile(bool close)
{
    if (m_question != Question::Deleted)
        return;
    const std::function<void()> closeTab = m_closeTab;
    dropQuestion();
    QtLog::info() << "DocumentEditPanel::answerDeletedFile - close=" << (close ? "true" : "false")
                  << ", filePath=" << m_filePath;
    if (!close) {
        saveAgain();
        return;
    }
    discardUnsavedText();
    // Closed once the click is handled: the tab takes the panel with it.
    if (closeTab)
        QTimer::singleShot(0, this, closeTab);
}

void DocumentEditPanel::saveAgain()
{
    if (QFileInfo(m_filePath).isFile()) {
        // Written again by the other program while the writer was asked.
        onFileAddedExternally(m_filePath);
        return;
    }
    if (QFileInfo::exists(m_filePath)) {
        // A folder (or anything but a file) stands at the path now: the text
        // stays in the editor, unsaved, and the writer is told why.
        m_lastSaveFailed = true;
        m_saveObstacle = FileWriteAccess::NotAFile;
        QtLog::warning() << "DocumentEditPanel::saveAgain - no file can be written at the path: " << m_filePath;
        tellSaveFailure(tr("The file \"<em>%1</em>\" cannot be saved again. <br><br>")
                            .arg(FileUtils::shortenHomeDir(m_filePath).toHtmlEscaped()) +
                        saveFailureReason() +
                        tr("<br><br>Your text stays in the editor, and you can copy it from there."));
        return;
    }
    // The folder too may be gone.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // Known as missing: the write creates the file, unless another one
    // appears there first.
    QByteArray none;
    m_diskState = DiskFileState::read(m_filePath, &none);
    writeNow(editorText());
    if (QFileInfo::exists(m_filePath) && !FileSystemMonitor::watchedPaths().contains(m_filePath))
        FileSystemMonitor::addWatchPath(m_filePath, false, QString());
}

void DocumentEditPanel::onFileAddedExternally(const QString &filePath)
{
    if (filePath != m_filePath || !m_contentLoaded)
        return;
    // The watch ended with the file that was deleted.
    if (!FileSystemMonitor::watchedPaths().contains(m_filePath))
        FileSystemMonitor::addWatchPath(m_filePath, false, QString());
    onFileModifiedExternally(filePath);
}
