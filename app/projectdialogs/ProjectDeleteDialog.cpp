/*
 * Asks for confirmation, has the background worker delete the selected items and then moves the
 * selection on. doBeforeAccepted() only starts the work and always returns false; onFilesDeleted()
 * closes the dialog when nothing failed. In between, the model reports which index should be
 * selected next, and that is kept until the worker's answer is handled. If paths fail, they are
 * remembered and become the whole request at the next OK.
 */
#include "app/projectdialogs/ProjectDeleteDialog.h"
#include "ui_ProjectDeleteDialog.h"

#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"

#include <QPushButton>

ProjectDeleteDialog::ProjectDeleteDialog(ProjectsPage *page)
    : CustomDialog(page)
    , m_ui(new Ui::ProjectDeleteDialog)
    , m_page(page)
    , m_model(page->model())
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Delete"));
    m_ui->busyIndicator->setColor(Appearance::current()->foreground);
    m_ui->busyIndicator->setAnimationDelay(60);
    // The model is connected to the worker since its creation, so the rows
    // are gone by the time this slot runs.
    connect(BackgroundTask::get(), &BackgroundTask::filesDeleted, this, &ProjectDeleteDialog::onFilesDeleted);
    // Kept as a persistent index, so it stays with its row until onFilesDeleted() uses it.
    connect(m_model, &ProjectsTreeModel::filesDeleted, this,
            [this](const QModelIndex &nextIndex) { m_nextIndex = nextIndex; });

    const QModelIndexList selection = page->selectedIndexes();
    // One item is shown by its full path, several by the model's summary label.
    const QString subject = selection.size() == 1
        ? page->firstSelectedIndex().data(ProjectsTreeModel::FilePathRole).toString()
        : m_model->selectionLabel(selection);
    // The path sits inside markup, so it is escaped: a name such as "a<b>.md" would otherwise be
    // read as a tag.
    m_ui->labelDesc->setText(tr("Delete \"<em>%1</em>\"?").arg(subject.toHtmlEscaped()));
    m_ui->labelWarning->setText(m_model->selectionContainFolder(selection)
                                    ? tr("All files and subdirectories in the selected directory(s) will be "
                                         "deleted. You will not be able to undo this operation!")
                                    : tr("You will not be able to undo this operation!"));
    m_ui->checkboxConfirm->setText(tr("Yes, please delete."));

    QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    ok->setText(tr("OK"));
    cancel->setText(tr("Cancel"));
    adjustButtonsWidthAndStyle({ok, cancel});

    m_ui->checkboxConfirm->setChecked(false);
    // OK starts disabled and follows the checkbox, whose signal passes the new state to
    // setEnabled().
    ok->setEnabled(false);
    connect(m_ui->checkboxConfirm, &CustomCheckBox::pressed, ok, &QPushButton::setEnabled);
    m_ui->labelError->hide();
}

ProjectDeleteDialog::~ProjectDeleteDialog()
{
    delete m_ui;
}

bool ProjectDeleteDialog::doBeforeAccepted()
{
    // A retry uses the failed paths and not the tree's selection, which may have changed when the
    // other rows were removed.
    const QStringList paths =
        m_failedPaths.isEmpty() ? m_model->getFilePathsByIndexes(m_page->selectedIndexes()) : m_failedPaths;
    if (paths.isEmpty())
        return false;
    m_ui->busyIndicator->startAnimation();
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    hideWidgetAdjustHeight(m_ui->labelError);
    m_pendingPaths = paths;
    // Forgets the index of an earlier attempt, so that a stale row is not selected after this one.
    m_nextIndex = QPersistentModelIndex();
    BackgroundTask::get()->deleteFiles(m_model->getOpenedProjectPaths(), paths);
    return false;
}

void ProjectDeleteDialog::onFilesDeleted(const QStringList &filePaths, const QStringList &failedPaths,
                                         const QStringList &keptEntries)
{
    // Answers to deletions requested elsewhere arrive here too; only the list sent by this dialog
    // is accepted.
    if (m_pendingPaths.isEmpty() || filePaths != m_pendingPaths)
        return;
    m_pendingPaths.clear();
    m_ui->busyIndicator->stopAnimation();
    if (!failedPaths.isEmpty()) {
        m_failedPaths = failedPaths;
        // The user may have cleared the checkbox during the wait, so OK comes back only if it is
        // still checked.
        m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(m_ui->checkboxConfirm->checked());
        // A folder is deleted whole or not at all: what keeps it is named.
        QString message = tr("Could not delete: %1").arg(failedPaths.join(QStringLiteral(", ")));
        if (!keptEntries.isEmpty()) {
            // Limits the length of the message: of 13 kept entries, ten are named and "and 3 more"
            // follows.
            const int shown = 10;
            QStringList names = keptEntries.mid(0, shown);
            if (keptEntries.size() > shown)
                names << tr("and %n more", nullptr, keptEntries.size() - shown);
            message += QLatin1Char('\n')
                + tr("These entries stay: %1").arg(names.join(QStringLiteral(", ")));
        }
        showError(m_ui->labelError, message);
        return;
    }
    // Without a valid next row the selection is left as it is.
    if (m_nextIndex.isValid())
        m_page->selectIndex(m_nextIndex);
    QDialog::done(QDialog::Accepted);
}
