/*
 * Creates one folder from the typed name and announces it on the signal bus once it is on disk.
 * The base class sets up the placement widgets; doBeforeAccepted() then validates the cleaned name
 * and creates the folder through the tree model, relative to the target or under the typed path. A
 * refused or failed attempt returns false with the reason in the error label, so the user can
 * correct the input and press OK again.
 */
#include "app/projectdialogs/NewFolderDialog.h"
#include "ui_NewFolderDialog.h"

#include "app/projectdialogs/ItemNameRules.h"
#include "app/projectdialogs/NewItemLocationChoice.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "publisher/site/FileNameConverter.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

NewFolderDialog::NewFolderDialog(ProjectsTreeModel *model, const QModelIndex &target, QWidget *parent)
    : NewItemDialog(model, target, parent)
    , m_ui(new Ui::NewFolderDialog)
{
    m_ui->setupUi(this);
    m_ui->lineEditFolderName->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The widgets in the inner list are hidden when there is a target in the tree. The call also
    // sets the texts through applyCurrentLanguage(), so m_ui must be complete by now.
    setUpNewItemDialog({m_ui->lineEditFolderName, m_ui->comboBoxLocation, m_ui->locationPanel,
                        {m_ui->labelProjectFolder, m_ui->lineEditProjectFolder, m_ui->btnBrowse},
                        m_ui->lineEditProjectFolder, m_ui->btnBrowse, m_ui->labelError});
}

NewFolderDialog::~NewFolderDialog()
{
    delete m_ui;
}

void NewFolderDialog::applyCurrentLanguage()
{
    setWindowTitle(tr("Create a New Folder"));
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
}

// Trimmed after the replacement, so spaces at either end never become part of the folder's name.
QString NewFolderDialog::getInputFolderName() const
{
    return FileNameConverter::replaceSpecialCharacters(m_ui->lineEditFolderName->text(), false, true, false,
                                                       QLatin1Char('_'))
        .trimmed();
}

void NewFolderDialog::showPlainError(const QString &text)
{
    m_ui->labelError->setText(text);
    m_ui->labelError->show();
}

bool NewFolderDialog::doBeforeAccepted()
{
    if (m_ui->lineEditFolderName->text().trimmed().isEmpty()) {
        showPlainError(tr("Please specify a folder name"));
        return false;
    }
    const QString folderName = getInputFolderName();
    // The rules are applied to the cleaned name, since that is the one created, and not to the
    // text as typed.
    const QString problem = ItemNameRules::problem(folderName);
    if (!problem.isEmpty()) {
        showPlainError(problem);
        return false;
    }

    QString parentPath;
    QModelIndex created;
    if (m_targetMode) {
        const ProjectNodeItem::NewItemLocation location = m_location->location();
        // For above and below the new folder becomes a sibling of the target, so its parent is
        // where a duplicate would be.
        const QModelIndex base = location == ProjectNodeItem::Inside ? QModelIndex(m_target) : m_target.parent();
        if (m_model->checkIfExistsOnCreatingNew(base, folderName)) {
            showPlainError(tr("A folder with name '%1' already exists").arg(folderName));
            return false;
        }
        parentPath = m_model->getFolderForNewItemByTargetIndex(base).data(ProjectsTreeModel::FilePathRole).toString();
        created = m_model->newFolder(m_target, location, folderName);
    } else {
        parentPath = m_ui->lineEditProjectFolder->text();
        const QString folderProblem = projectFolderProblem(parentPath);
        if (!folderProblem.isEmpty()) {
            showError(m_ui->labelError, folderProblem);
            return false;
        }
        // A plain file of that name also counts as taken, although the message speaks of a folder.
        if (QFileInfo::exists(QDir(parentPath).filePath(folderName))) {
            showError(m_ui->labelError, tr("A folder with name '%1' already exists").arg(folderName));
            return false;
        }
        created = m_model->newFolder(parentPath, folderName);
    }
    // Asks for a directory and not just for existence, so a file of the same name does not pass as
    // the new folder.
    if (!QFileInfo(QDir(parentPath).filePath(folderName)).isDir()) {
        showError(m_ui->labelError, tr("Could not create the folder '%1'").arg(folderName));
        return false;
    }
    emit SignalBus::get()->newFolderCreated(created);
    hideWidgetAdjustHeight(m_ui->labelError);
    return true;
}
