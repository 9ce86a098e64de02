/*
 * Checks a copy request, sends it to the background worker and finishes when the matching answer
 * arrives. doBeforeAccepted() always returns false, even after a successful start; the dialog is
 * closed by onFileCopied() or onFilesCopied() instead. The pending paths and target link the two
 * halves: they are set before the worker is called, compared with each answer and cleared once it
 * matches. After a failure the dialog stays open, and OK starts a new request.
 */
#include "app/projectdialogs/ProjectCopyDialog.h"
#include "ui_ProjectCopyDialog.h"

#include "app/projectdialogs/ItemNameRules.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/worker/BackgroundTask.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"

#include <QFileInfo>

ProjectCopyDialog::ProjectCopyDialog(const QStringList &filePaths, const QModelIndex &targetIndex,
                                     ProjectsPage *page)
    : FileTransferDialog(page)
    , m_ui(new Ui::ProjectCopyDialog)
    , m_filePaths(filePaths)
    , m_single(filePaths.size() == 1)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Copy"));
    m_ui->lineEditNewName->setAttribute(Qt::WA_MacShowFocusRect, false);

    // The model is connected to the worker since its creation, so the tree
    // holds the copies by the time these slots run.
    connect(BackgroundTask::get(), &BackgroundTask::fileCopied, this, &ProjectCopyDialog::onFileCopied);
    connect(BackgroundTask::get(), &BackgroundTask::filesCopied, this, &ProjectCopyDialog::onFilesCopied);

    if (m_filePaths.size() == 1) {
        const QString fileName = QFileInfo(m_filePaths.first()).fileName();
        m_ui->labelDesc->setText(tr("Copy \"%1\"").arg(fileName));
        m_ui->lineEditNewName->setText(fileName);
        // Selects the name up to its last dot, so typing keeps the extension: "draft.v2.md"
        // selects "draft.v2". Without a dot the whole name is selected.
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        m_ui->lineEditNewName->setSelection(0, dot >= 0 ? dot : fileName.size());
    } else {
        m_ui->labelDesc->setText(tr("Copy \"%1\"").arg(m_model->selectionLabel(m_filePaths)));
        m_ui->labelNewName->hide();
        m_ui->lineEditNewName->hide();
    }
    setUpTransfer({m_ui->busyIndicator, m_ui->lineEditDirectory, m_ui->btnBrowse, m_ui->labelError, m_ui->buttonBox},
                  targetIndex);
}

ProjectCopyDialog::~ProjectCopyDialog()
{
    delete m_ui;
}

// Answers from the count at opening, not from m_filePaths, which shrinks to the failed paths. If
// one of three items fails, the retry has a single path but the name row is still hidden and
// empty, so it must go through copyFiles() again.
bool ProjectCopyDialog::singleItem() const
{
    return m_single;
}

bool ProjectCopyDialog::doBeforeAccepted()
{
    const QString newName = m_ui->lineEditNewName->text();
    const QString directory = m_ui->lineEditDirectory->text();
    if (singleItem() && newName.trimmed().isEmpty()) {
        showError(m_ui->labelError, tr("Please specify a new name"));
        return false;
    }
    if (!checkTargetFolder(directory))
        return false;
    if (singleItem()) {
        const QString problem = ItemNameRules::problem(newName);
        if (!problem.isEmpty()) {
            showError(m_ui->labelError, problem);
            return false;
        }
        const QString target = FileUtils::newFilePath(directory, newName);
        // This also refuses copying an item into its own folder under an unchanged name.
        if (FileUtils::fileExists(target)) {
            showError(m_ui->labelError, tr("File \"%1\" already exists").arg(target));
            return false;
        }
    } else if (!checkNamesFree(m_filePaths, directory)) {
        return false;
    }

    const QStringList projectPaths = m_model->getOpenedProjectPaths();
    // Folders that contain the target are dropped and the remaining items are still copied; only
    // when nothing remains is the request refused.
    const QStringList sources = sourcesOutside(m_filePaths, directory);
    if (sources.isEmpty()) {
        showTransferError(tr("Cannot copy to itself or its subfolders"));
        return false;
    }
    const bool copyAttachments = attachmentsGoAlong(sources, directory, true);

    // Holds the filtered list, as the answer is compared with the paths that were sent.
    m_pendingPaths = sources;
    if (singleItem()) {
        m_pendingTarget = FileUtils::newFilePath(directory, newName);
        waitForResult();
        BackgroundTask::get()->copyFile(projectPaths, sources.first(), m_pendingTarget, copyAttachments);
    } else {
        m_pendingTarget = directory;
        waitForResult();
        BackgroundTask::get()->copyFiles(projectPaths, sources, directory, copyAttachments);
    }
    return false;
}

void ProjectCopyDialog::onFileCopied(const QString &filePath, const QString &targetFilePath, bool success)
{
    // The worker is shared, so answers to other requests arrive here too. A cleared pending list
    // never equals a list of one path, so no separate test for empty is needed.
    if (m_pendingPaths != QStringList{filePath} || targetFilePath != m_pendingTarget)
        return;
    m_pendingPaths.clear();
    if (!success) {
        showFailure(tr("Could not copy \"%1\" to \"%2\"").arg(filePath, targetFilePath));
        return;
    }
    stopWaiting();
    // A persistent index follows its row if the model changes during the calls below.
    const QPersistentModelIndex copy = m_model->getIndexByFullPath(targetFilePath);
    if (copy.isValid()) {
        m_page->expandIndex(copy.parent());
        m_page->selectIndex(copy);
        const int type = copy.data(ProjectsTreeModel::NodeTypeRole).toInt();
        if (type == ProjectNodeType::MarkdownFile || type == ProjectNodeType::RichTextFile)
            m_page->previewIndex(copy);
    }
    // Closes directly, because doBeforeAccepted() would refuse and start over.
    QDialog::done(QDialog::Accepted);
}

void ProjectCopyDialog::onFilesCopied(const QStringList &filePaths, const QString &targetFolder,
                                      const QStringList &failedPaths)
{
    // The test for empty matters here: an answer with an empty list would otherwise equal the
    // cleared state.
    if (m_pendingPaths.isEmpty() || filePaths != m_pendingPaths || targetFolder != m_pendingTarget)
        return;
    m_pendingPaths.clear();
    if (!failedPaths.isEmpty()) {
        // What was copied stays; a second OK tries the rest again.
        m_filePaths = failedPaths;
        showFailure(tr("Could not copy: %1").arg(failedPaths.join(QStringLiteral(", "))));
        return;
    }
    stopWaiting();
    // With several copies the target folder is selected, not the individual items.
    const QPersistentModelIndex folder = m_model->getIndexByFullPath(targetFolder);
    if (folder.isValid()) {
        m_page->expandIndex(folder);
        m_page->selectIndex(folder);
    }
    QDialog::done(QDialog::Accepted);
}
