/*
 * Supplies the steps shared by dialogs that transfer files into a chosen folder. Setup comes
 * first, since the other steps that touch the form work through the stored widgets. The target
 * folder, name clashes and attachments can then be checked before a request starts. Waiting locks
 * OK behind the busy indicator, and a failure unlocks it with a message.
 */
#include "app/projectdialogs/FileTransferDialog.h"

#include "app/projectdialogs/AttachmentQuestion.h"
#include "app/projectdialogs/FolderChooser.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "appearance/scheme/Appearance.h"
#include "core/files/FileUtils.h"
#include "utils/widgets/QtBusyIndicator.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The page is both the parent and the source of the model; it is dereferenced here, so it must not
// be null.
FileTransferDialog::FileTransferDialog(ProjectsPage *page)
    : CustomDialog(page)
    , m_page(page)
    , m_model(page->model())
{
}

void FileTransferDialog::setUpTransfer(const TransferWidgets &widgets, const QModelIndex &targetIndex)
{
    m_widgets = widgets;
    m_widgets.busyIndicator->setColor(Appearance::current()->foreground);
    m_widgets.busyIndicator->setAnimationDelay(60);
    m_widgets.directory->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_widgets.browse->setFixedHeight(m_widgets.directory->sizeHint().height());
    // An invalid index yields an empty text, which checkTargetFolder refuses until a folder has
    // been entered.
    m_widgets.directory->setText(targetIndex.data(ProjectsTreeModel::FilePathRole).toString());
    connect(m_widgets.browse, &QPushButton::clicked, this,
            [this]() { FolderChooser::choose(this, tr("Select a Folder"), m_widgets.directory); });

    hideWidgetAdjustHeight(m_widgets.error);
    QPushButton *ok = m_widgets.buttons->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_widgets.buttons->button(QDialogButtonBox::Cancel);
    ok->setText(tr("OK"));
    cancel->setText(tr("Cancel"));
    adjustButtonsWidthAndStyle({ok, cancel});
}

bool FileTransferDialog::checkTargetFolder(const QString &directory)
{
    if (directory.trimmed().isEmpty()) {
        showTransferError(tr("Please specify a target folder"));
        return false;
    }
    if (!FileUtils::fileExists(directory)) {
        showTransferError(tr("The target folder specified doesn't exist"));
        return false;
    }
    return true;
}

bool FileTransferDialog::checkNamesFree(const QStringList &sources, const QString &directory)
{
    const QString same = m_model->foundSameInTargetFolder(sources, directory);
    if (same.isEmpty())
        return true;
    // The message names the clash where it lies in the target: for x.md going to /b, the path is
    // built from /b and x.md.
    const QString target = FileUtils::newFilePath(directory, QFileInfo(same).fileName());
    showTransferError(QFileInfo(same).isDir() ? tr("Folder '%1' already exists").arg(target)
                                              : tr("File '%1' already exists").arg(target));
    return false;
}

// Leaves out folders that contain the target, as a folder cannot go into itself. With /p/a and
// /p/n.md going to /p/a/b, only /p/n.md remains. The result may be empty.
QStringList FileTransferDialog::sourcesOutside(const QStringList &sources, const QString &directory)
{
    QStringList outside;
    for (const QString &path : sources) {
        if (QFileInfo(path).isDir() && FileUtils::isParent(path, directory))
            continue;
        outside << path;
    }
    return outside;
}

// One source from another project, or from none, is enough to ask, and that single answer then
// holds for all sources. If they all share the target's project, or the list is empty,
// withinProject is returned unasked.
bool FileTransferDialog::attachmentsGoAlong(const QStringList &sources, const QString &directory,
                                            bool withinProject)
{
    const QFileInfo targetProject(m_model->getProjectPathOfFile(directory));
    for (const QString &path : sources) {
        const QString project = m_model->getProjectPathOfFile(path);
        // The empty path is tested separately, so that a source and a target both outside any
        // project do not count as sharing one. QFileInfo compares locations, not spellings.
        if (project.isEmpty() || QFileInfo(project) != targetProject)
            return AttachmentQuestion::ask(this);
    }
    return withinProject;
}

void FileTransferDialog::waitForResult()
{
    m_widgets.busyIndicator->startAnimation();
    // Keeps a second request from being started while the first one runs.
    m_widgets.buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
    hideWidgetAdjustHeight(m_widgets.error);
}

// Leaves OK disabled; only showFailure turns it on again for another try.
void FileTransferDialog::stopWaiting()
{
    m_widgets.busyIndicator->stopAnimation();
}

void FileTransferDialog::showFailure(const QString &text)
{
    stopWaiting();
    m_widgets.buttons->button(QDialogButtonBox::Ok)->setEnabled(true);
    showTransferError(text);
}

void FileTransferDialog::showTransferError(const QString &text)
{
    showError(m_widgets.error, text);
}
