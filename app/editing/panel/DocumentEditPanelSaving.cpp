#include "app/editing/DocumentEditPanel.h"

#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/editor/DocumentEditAddOns.h"
#include "app/editing/history/TextChangeHistory.h"
#include "app/shell/SignalBus.h"
#include "app/worker/OwnFileChanges.h"
#include "core/files/FileTask.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/diff/QtDiffMatchPatch.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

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
    const QString text = editorText();
    if (text == m_loadedContent && !m_lastSaveFailed) {
        QtLog::debug() << "DocumentEditPanel::save - no changes: " << m_filePath;
        return;
    }
    if (isOnItsWay(text))
        return;
    const QFileInfo info(m_filePath);
    if (info.exists() && !info.isWritable()) {
        const QString question = tr("The file \"<em>%1</em>\" is read-only. <br><br>Do you want to make it writable?")
                                     .arg(FileUtils::shortenHomeDir(m_filePath));
        const QMessageBox::StandardButton answer = ModalCallProvider::get()->messageBox(
            QMessageBox::Question, this, QString(), question, QMessageBox::Ok | QMessageBox::Cancel,
            QMessageBox::Cancel);
        if (answer != QMessageBox::Ok) {
            discardEditsOfReadOnlyFile();
            return;
        }
        QFile::setPermissions(m_filePath, QFile::permissions(m_filePath) | QFileDevice::ReadOwner |
                                              QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                              QFileDevice::WriteUser);
    }
    writeNow(text);
}

void DocumentEditPanel::writeNow(const QString &text)
{
    m_saveTimer.stop();
    m_lastSaveTime = QDateTime::currentMSecsSinceEpoch();
    m_textsBeingWritten.append(text);
    // The file monitor reports this write too; it is the application's own.
    OwnFileChanges::get()->touch(m_filePath);
    if (m_fileTask)
        m_fileTask->writeStringToFileSafely(m_filePath, text, "UTF-8");
    else
        onFileWrittenNormallyOrSafely(m_filePath, FileUtils::writeStringToFile(m_filePath, text, "UTF-8"));
    QtLog::debug() << "DocumentEditPanel::save - saved file: " << m_filePath;
}

void DocumentEditPanel::discardEditsOfReadOnlyFile()
{
    const QString discarded = editorText();
    // The discarded text stays one undo step away.
    setTextInEditor(m_loadedContent, true);
    m_lastSaveFailed = false;
    if (!m_richText) {
        QtDiffMatchPatch differ;
        int position = 0;
        for (const QtDiff &diff : differ.diffMain(m_loadedContent, discarded, true)) {
            QtLog::debug() << "diff: " << diff.toString();
            if (diff.operation() != QtDiff::EQUAL)
                break;
            position += diff.text().length();
        }
        setSelection(position, position);
    }
    QtLog::debug() << "DocumentEditPanel::save " << "- don't write readonly file: " << m_filePath;
}

void DocumentEditPanel::onFileWrittenNormallyOrSafely(const QString &filePath, bool success)
{
    // Only answers to this panel's own writes: a file task is shared.
    if (filePath != m_filePath || m_textsBeingWritten.isEmpty())
        return;
    const QString written = m_textsBeingWritten.takeFirst();
    m_lastSaveTime = QDateTime::currentMSecsSinceEpoch();
    OwnFileChanges::get()->touch(filePath);
    if (success) {
        m_lastSaveFailed = false;
        m_loadedContent = written;
        QtLog::debug() << "DocumentEditPanel::onFileWrittenNormallyOrSafely - file saved: " << filePath;
        emit SignalBus::get()->fileModifiedInternally(qlonglong(reinterpret_cast<quintptr>(this)), filePath,
                                                      written);
        return;
    }
    // The file keeps its earlier text; the editor keeps the new one, still
    // unsaved, and the next pause or save tries again.
    m_lastSaveFailed = true;
    const QString text = tr("The file \"<em>%1</em>\" cannot be saved. <br><br>Please check if there is enough "
                            "space on the disk.")
                             .arg(FileUtils::shortenHomeDir(filePath)) +
                         tr("<br><br>Your text stays in the editor and is saved again at the next pause in "
                            "typing.");
    ModalCallProvider::get()->messageBox(QMessageBox::Critical, this, QString(), text, QMessageBox::Ok,
                                         QMessageBox::Ok);
}

// ---- Changes made elsewhere ----

void DocumentEditPanel::onFileModifiedExternally(const QString &filePath)
{
    // A document still being loaded is read again and loaded anew (nothing
    // was edited yet); the load under way goes on until the new text comes.
    if (filePath != m_filePath || (!m_contentLoaded && !loadingInPieces()))
        return;
    m_pendingSelectionStart = getSelectionStart();
    m_pendingSelectionEnd = getSelectionEnd();
    m_pendingScrollValue = getScrollBarValue();
    if (m_fileTask)
        m_fileTask->readFileContent(filePath, "UTF-8");
    else
        onFileContentLoaded(filePath, FileUtils::readFileToString(filePath, nullptr, "UTF-8"));
}

void DocumentEditPanel::onFileModifiedInternally(qlonglong editPanelId, const QString &filePath,
                                                 const QString &fileContent)
{
    if (editPanelId == qlonglong(reinterpret_cast<quintptr>(this)) || filePath != m_filePath)
        return;
    if (loadingInPieces()) {
        // Nothing was edited yet: the other editor's text is loaded instead.
        onFileContentLoaded(filePath, fileContent);
        return;
    }
    if (!m_contentLoaded)
        return;
    m_pendingSelectionStart = getSelectionStart();
    m_pendingSelectionEnd = getSelectionEnd();
    m_pendingScrollValue = getScrollBarValue();
    takeChangedText(fileContent, "another editor");
}

void DocumentEditPanel::takeChangedText(const QString &text, const char *source)
{
    if (text == m_loadedContent || m_textsBeingWritten.contains(text))
        return;
    const QString mine = editorText();
    if (mine == text) {
        m_loadedContent = text;
        m_lastSaveFailed = false;
        return;
    }
    bool takeTheirs = !hasUnsavedChanges();
    if (!takeTheirs) {
        if (m_asking)
            return;
        QMessageBox box(QMessageBox::Question, QString(),
                        tr("The file \"<em>%1</em>\" was changed by %2 while it holds unsaved changes here. "
                           "<br><br>Which text do you want to keep?")
                            .arg(FileUtils::shortenHomeDir(m_filePath),
                                 QString::fromLatin1(source) == QLatin1String("outside") ? tr("another program")
                                                                                         : tr("another editor")),
                        QMessageBox::NoButton, this);
        QPushButton *keepMine = box.addButton(tr("Keep Mine"), QMessageBox::AcceptRole);
        QPushButton *takeFile = box.addButton(tr("Take the File's"), QMessageBox::DestructiveRole);
        box.setDefaultButton(keepMine);
        box.setEscapeButton(keepMine);
        m_asking = true;
        ModalCallProvider::get()->execMessageBox(box);
        m_asking = false;
        takeTheirs = box.clickedButton() == takeFile;
        QtLog::info() << "DocumentEditPanel::takeChangedText - unsaved changes, source=" << source
                      << ", takeFile=" << (takeTheirs ? "true" : "false") << ", filePath=" << m_filePath;
    }
    m_loadedContent = text;
    if (!takeTheirs) {
        // The editor's text differs from the file's now and is written at the
        // next pause, over the other text.
        m_saveTimer.start(int(m_saveInterval));
        return;
    }
    m_saveTimer.stop();
    m_lastSaveFailed = false;
    beforeSetTextInEditor();
    // The replaced text stays reachable through undo.
    setTextInEditor(text, true);
    setSelection(m_pendingSelectionStart, m_pendingSelectionEnd);
    if (m_pendingScrollValue >= 0 && isVisible()) {
        setScrollBarValue(m_pendingScrollValue);
        m_pendingScrollValue = -1;
    }
    refreshOutline();
    if (isCurrentPage())
        requestWordsCounting();
    afterFileContentLoaded();
}
