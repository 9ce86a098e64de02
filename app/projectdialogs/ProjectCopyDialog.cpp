#include "app/projectdialogs/ProjectCopyDialog.h"
#include "ui_ProjectCopyDialog.h"

#include "app/projectdialogs/AttachmentQuestion.h"
#include "app/projectdialogs/FolderChooser.h"
#include "app/projectdialogs/ItemNameRules.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"

#include <QFileInfo>
#include <QPushButton>

ProjectCopyDialog::ProjectCopyDialog(const QStringList &filePaths, const QModelIndex &targetIndex,
                                     ProjectsPage *page)
    : CustomDialog(page)
    , m_ui(new Ui::ProjectCopyDialog)
    , m_page(page)
    , m_model(page->model())
    , m_filePaths(filePaths)
    , m_single(filePaths.size() == 1)
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Copy"));
    m_ui->busyIndicator->setColor(Appearance::current()->foreground);
    m_ui->busyIndicator->setAnimationDelay(60);
    m_ui->lineEditNewName->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditDirectory->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->btnBrowse->setFixedHeight(m_ui->lineEditDirectory->sizeHint().height());

    // The model is connected to the worker since its creation, so the tree
    // holds the copies by the time these slots run.
    connect(BackgroundTask::get(), &BackgroundTask::fileCopied, this, &ProjectCopyDialog::onFileCopied);
    connect(BackgroundTask::get(), &BackgroundTask::filesCopied, this, &ProjectCopyDialog::onFilesCopied);

    if (m_filePaths.size() == 1) {
        const QString fileName = QFileInfo(m_filePaths.first()).fileName();
        m_ui->labelDesc->setText(tr("Copy \"%1\"").arg(fileName));
        m_ui->lineEditNewName->setText(fileName);
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        m_ui->lineEditNewName->setSelection(0, dot >= 0 ? dot : fileName.size());
    } else {
        m_ui->labelDesc->setText(tr("Copy \"%1\"").arg(m_model->selectionLabel(m_filePaths)));
        m_ui->labelNewName->hide();
        m_ui->lineEditNewName->hide();
    }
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

ProjectCopyDialog::~ProjectCopyDialog()
{
    delete m_ui;
}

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
    if (directory.trimmed().isEmpty()) {
        showError(m_ui->labelError, tr("Please specify a target folder"));
        return false;
    }
    if (!FileUtils::fileExists(directory)) {
        showError(m_ui->labelError, tr("The target folder specified doesn't exist"));
        return false;
    }
    if (singleItem()) {
        const QString problem = ItemNameRules::problem(newName);
        if (!problem.isEmpty()) {
            showError(m_ui->labelError, problem);
            return false;
        }
        const QString target = FileUtils::newFilePath(directory, newName);
        if (FileUtils::fileExists(target)) {
            showError(m_ui->labelError, tr("File \"%1\" already exists").arg(target));
            return false;
        }
    } else {
        const QString same = m_model->foundSameInTargetFolder(m_filePaths, directory);
        if (!same.isEmpty()) {
            const QString target = FileUtils::newFilePath(directory, QFileInfo(same).fileName());
            showError(m_ui->labelError, QFileInfo(same).isDir() ? tr("Folder '%1' already exists").arg(target)
                                                                 : tr("File '%1' already exists").arg(target));
            return false;
        }
    }

    const QStringList projectPaths = m_model->getOpenedProjectPaths();
    const QFileInfo targetProject(m_model->getProjectPathOfFile(directory));
    QStringList sources;
    for (const QString &path : m_filePaths) {
        // A folder is never copied into itself or below itself.
        if (QFileInfo(path).isDir() && FileUtils::isParent(path, directory))
            continue;
        sources << path;
    }
    if (sources.isEmpty()) {
        showError(m_ui->labelError, tr("Cannot copy to itself or its subfolders"));
        return false;
    }

    bool copyAttachments = true;
    for (const QString &path : sources) {
        const QString project = m_model->getProjectPathOfFile(path);
        if (project.isEmpty() || QFileInfo(project) != targetProject) {
            copyAttachments = AttachmentQuestion::ask(this);
            break;
        }
    }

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

void ProjectCopyDialog::waitForResult()
{
    m_ui->busyIndicator->startAnimation();
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    hideWidgetAdjustHeight(m_ui->labelError);
}

void ProjectCopyDialog::showFailure(const QString &text)
{
    m_ui->busyIndicator->stopAnimation();
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
    showError(m_ui->labelError, text);
}

void ProjectCopyDialog::onFileCopied(const QString &filePath, const QString &targetFilePath, bool success)
{
    if (m_pendingPaths != QStringList{filePath} || targetFilePath != m_pendingTarget)
        return;
    m_pendingPaths.clear();
    if (!success) {
        showFailure(tr("Could not copy \"%1\" to \"%2\"").arg(filePath, targetFilePath));
        return;
    }
    m_ui->busyIndicator->stopAnimation();
    const QPersistentModelIndex copy = m_model->getIndexByFullPath(targetFilePath);
    if (copy.isValid()) {
        m_page->expandIndex(copy.parent());
        m_page->selectIndex(copy);
        const int type = copy.data(ProjectsTreeModel::NodeTypeRole).toInt();
        if (type == ProjectNodeType::MarkdownFile || type == ProjectNodeType::RichTextFile)
            m_page->previewIndex(copy);
    }
    QDialog::done(QDialog::Accepted);
}

void ProjectCopyDialog::onFilesCopied(const QStringList &filePaths, const QString &targetFolder,
                                      const QStringList &failedPaths)
{
    if (m_pendingPaths.isEmpty() || filePaths != m_pendingPaths || targetFolder != m_pendingTarget)
        return;
    m_pendingPaths.clear();
    if (!failedPaths.isEmpty()) {
        // What was copied stays; a second OK tries the rest again.
        m_filePaths = failedPaths;
        showFailure(tr("Could not copy: %1").arg(failedPaths.join(QStringLiteral(", "))));
        return;
    }
    m_ui->busyIndicator->stopAnimation();
    const QPersistentModelIndex folder = m_model->getIndexByFullPath(targetFolder);
    if (folder.isValid()) {
        m_page->expandIndex(folder);
        m_page->selectIndex(folder);
    }
    QDialog::done(QDialog::Accepted);
}
