#include "app/projectdialogs/ProjectMoveDialog.h"
#include "ui_ProjectMoveDialog.h"

#include "app/projectdialogs/AttachmentQuestion.h"
#include "app/projectdialogs/FolderChooser.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

ProjectMoveDialog::ProjectMoveDialog(const QList<QModelIndex> &sourceIndexes, const QModelIndex &targetIndex,
                                     ProjectsPage *page)
    : CustomDialog(page)
    , m_ui(new Ui::ProjectMoveDialog)
    , m_page(page)
    , m_model(page->model())
    , m_sourcePaths(page->model()->getFilePathsByIndexes(sourceIndexes))
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Move"));
    m_ui->busyIndicator->setColor(Appearance::current()->foreground);
    m_ui->busyIndicator->setAnimationDelay(60);
    m_ui->lineEditDirectory->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->btnBrowse->setFixedHeight(m_ui->lineEditDirectory->sizeHint().height());

    // The model is connected to the worker since its creation, so the tree
    // shows the moved items by the time this slot runs.
    connect(BackgroundTask::get(), &BackgroundTask::filesMovedInto, this, &ProjectMoveDialog::onFilesMovedInto);

    const QString subject = sourceIndexes.size() == 1
        ? sourceIndexes.first().data(ProjectsTreeModel::FilePathRole).toString()
        : m_model->selectionLabel(sourceIndexes);
    m_ui->labelDesc->setText(tr("Move \"%1\" to directory:").arg(subject));
    m_ui->lineEditDirectory->setText(targetIndex.data(ProjectsTreeModel::FilePathRole).toString());
    connect(m_ui->btnBrowse, &QPushButton::clicked, this,
            [this]() { FolderChooser::choose(this, tr("Select a Folder"), m_ui->lineEditDirectory); });

    hideWidgetAdjustHeight(m_ui->labelError);
    QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    ok->setText(tr("OK"));
    cancel->setText(tr("Cancel"));
    adjustButtonsWidthAndStyle({ok, cancel});
}

ProjectMoveDialog::~ProjectMoveDialog()
{
    delete m_ui;
}

bool ProjectMoveDialog::doBeforeAccepted()
{
    const QString directory = m_ui->lineEditDirectory->text();
    if (directory.trimmed().isEmpty()) {
        showError(m_ui->labelError, tr("Please specify a target folder"));
        return false;
    }
    if (!FileUtils::fileExists(directory)) {
        showError(m_ui->labelError, tr("The target folder specified doesn't exist"));
        return false;
    }
    const QString same = m_model->foundSameInTargetFolder(m_sourcePaths, directory);
    if (!same.isEmpty()) {
        const QString target = QDir(directory).filePath(QFileInfo(same).fileName());
        showError(m_ui->labelError, QFileInfo(same).isDir() ? tr("Folder '%1' already exists").arg(target)
                                                             : tr("File '%1' already exists").arg(target));
        return false;
    }
    QStringList sources;
    for (const QString &path : m_sourcePaths) {
        // A folder is never moved into itself or below itself.
        if (QFileInfo(path).isDir() && FileUtils::isParent(path, directory))
            continue;
        sources << path;
    }
    if (sources.isEmpty()) {
        showError(m_ui->labelError, tr("Cannot move to itself or its subfolders"));
        return false;
    }

    const QFileInfo targetProject(m_model->getProjectPathOfFile(directory));
    bool copyAttachments = false;
    for (const QString &path : sources) {
        const QString project = m_model->getProjectPathOfFile(path);
        if (project.isEmpty() || QFileInfo(project) != targetProject) {
            copyAttachments = AttachmentQuestion::ask(this);
            break;
        }
    }

    m_pendingPaths = sources;
    m_pendingTarget = directory;
    m_ui->busyIndicator->startAnimation();
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    hideWidgetAdjustHeight(m_ui->labelError);
    BackgroundTask::get()->moveFilesInto(m_model->getOpenedProjectPaths(), sources, directory, copyAttachments);
    return false;
}

void ProjectMoveDialog::onFilesMovedInto(const QMap<QString, QString> &filePathsMap, const QString &targetFolder)
{
    if (m_pendingPaths.isEmpty() || targetFolder != m_pendingTarget)
        return;
    QStringList failed;
    for (const QString &path : qAsConst(m_pendingPaths)) {
        if (!filePathsMap.contains(path))
            failed << path;
    }
    m_pendingPaths.clear();
    m_ui->busyIndicator->stopAnimation();
    if (!failed.isEmpty()) {
        // What moved stays moved; a second OK tries the rest again.
        m_sourcePaths = failed;
        m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
        showError(m_ui->labelError, tr("Could not move: %1").arg(failed.join(QStringLiteral(", "))));
        return;
    }
    QDialog::done(QDialog::Accepted);
}
