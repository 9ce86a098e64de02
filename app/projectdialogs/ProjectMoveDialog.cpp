/*
 * Runs a move as a request and a later reply. doBeforeAccepted() checks the target and the names,
 * then hands the sources to the worker; it returns false on each path, so the OK click itself does
 * not close the dialog. m_pendingPaths and m_pendingTarget carry the request over to
 * onFilesMovedInto(), which closes the dialog as accepted or keeps the failed paths for the next
 * attempt.
 */
#include "app/projectdialogs/ProjectMoveDialog.h"
#include "ui_ProjectMoveDialog.h"

#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/worker/BackgroundTask.h"

ProjectMoveDialog::ProjectMoveDialog(const QList<QModelIndex> &sourceIndexes, const QModelIndex &targetIndex,
                                     ProjectsPage *page)
    : FileTransferDialog(page)
    , m_ui(new Ui::ProjectMoveDialog)
    , m_sourcePaths(page->model()->getFilePathsByIndexes(sourceIndexes))
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Move"));

    // The model is connected to the worker since its creation, so the tree
    // shows the moved items by the time this slot runs.
    connect(BackgroundTask::get(), &BackgroundTask::filesMovedInto, this, &ProjectMoveDialog::onFilesMovedInto);

    const QString subject = sourceIndexes.size() == 1
        ? sourceIndexes.first().data(ProjectsTreeModel::FilePathRole).toString()
        : m_model->selectionLabel(sourceIndexes);
    m_ui->labelDesc->setText(tr("Move \"%1\" to directory:").arg(subject));
    setUpTransfer({m_ui->busyIndicator, m_ui->lineEditDirectory, m_ui->btnBrowse, m_ui->labelError, m_ui->buttonBox},
                  targetIndex);
}

ProjectMoveDialog::~ProjectMoveDialog()
{
    delete m_ui;
}

bool ProjectMoveDialog::doBeforeAccepted()
{
    const QString directory = m_ui->lineEditDirectory->text();
    if (!checkTargetFolder(directory) || !checkNamesFree(m_sourcePaths, directory))
        return false;
    // The sources left out here are not sent; the error below appears only when none is left.
    const QStringList sources = sourcesOutside(m_sourcePaths, directory);
    if (sources.isEmpty()) {
        showTransferError(tr("Cannot move to itself or its subfolders"));
        return false;
    }
    // Asked after the checks, so that a refused move raises no question.
    const bool copyAttachments = attachmentsGoAlong(sources, directory, false);

    m_pendingPaths = sources;
    m_pendingTarget = directory;
    waitForResult();
    BackgroundTask::get()->moveFilesInto(m_model->getOpenedProjectPaths(), sources, directory, copyAttachments);
    return false;
}

void ProjectMoveDialog::onFilesMovedInto(const QMap<QString, QString> &filePathsMap, const QString &targetFolder)
{
    // An empty list means that no request is waiting, and another target means that the reply
    // belongs to another move.
    if (m_pendingPaths.isEmpty() || targetFolder != m_pendingTarget)
        return;
    // A source missing from the map's keys has failed: with /p/a.md and /p/b.md pending and only
    // /p/a.md in the map, failed holds /p/b.md.
    QStringList failed;
    for (const QString &path : qAsConst(m_pendingPaths)) {
        if (!filePathsMap.contains(path))
            failed << path;
    }
    m_pendingPaths.clear();
    if (!failed.isEmpty()) {
        // What moved stays moved; a second OK tries the rest again.
        m_sourcePaths = failed;
        showFailure(tr("Could not move: %1").arg(failed.join(QStringLiteral(", "))));
        return;
    }
    stopWaiting();
    QDialog::done(QDialog::Accepted);
}
