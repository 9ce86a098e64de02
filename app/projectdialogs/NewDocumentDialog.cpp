/*
 * Turns the typed name and the chosen kind into an empty document and announces it on the signal
 * bus. The constructor fills the form and hands its widgets to the base class, which sets up the
 * placement and the texts. On OK, doBeforeAccepted() checks the name, then works either from the
 * tree target or from the typed folder. Both ways end in the same test that the file is on disk,
 * and a false result comes with a message in the error label.
 */
#include "app/projectdialogs/NewDocumentDialog.h"
#include "ui_NewDocumentDialog.h"

#include "app/export/UserRecentChoice.h"
#include "app/projectdialogs/ItemNameRules.h"
#include "app/projectdialogs/NewItemLocationChoice.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/controls/CustomRadioBoxGroup.h"
#include "publisher/site/FileNameConverter.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

NewDocumentDialog::NewDocumentDialog(ProjectsTreeModel *model, const QModelIndex &target, QWidget *parent)
    : NewItemDialog(model, target, parent)
    , m_ui(new Ui::NewDocumentDialog)
{
    m_ui->setupUi(this);
    m_ui->lineEditFileName->setAttribute(Qt::WA_MacShowFocusRect, false);

    m_ui->radioBoxMarkdown->setIcon(QStringLiteral(":/icons/file_text.svg"));
    // This label is not translated, so it is set once here; the rich text label follows the
    // language in applyCurrentLanguage().
    m_ui->radioBoxMarkdown->setText(QStringLiteral("Markdown (*.md)"));
    m_ui->radioBoxRichText->setIcon(QStringLiteral(":/icons/file_rtxt.svg"));
    m_typeGroup = new CustomRadioBoxGroup(this);
    m_typeGroup->add(m_ui->radioBoxMarkdown);
    m_typeGroup->add(m_ui->radioBoxRichText);

    // A remembered type other than Markdown selects rich text, so one of the two kinds is checked
    // from the start.
    const bool markdown = UserRecentChoice::get()->newDocumentType() == ProjectNodeType::MarkdownFile;
    m_ui->radioBoxMarkdown->setChecked(markdown);
    m_ui->radioBoxRichText->setChecked(!markdown);
    connect(m_ui->radioBoxMarkdown, &CustomRadioBox::clicked, this,
            []() { UserRecentChoice::get()->setNewDocumentType(ProjectNodeType::MarkdownFile); });
    connect(m_ui->radioBoxRichText, &CustomRadioBox::clicked, this,
            []() { UserRecentChoice::get()->setNewDocumentType(ProjectNodeType::RichTextFile); });

    // This calls applyCurrentLanguage(), which reaches into m_ui, so it has to come after
    // setupUi().
    setUpNewItemDialog({m_ui->lineEditFileName, m_ui->comboBoxLocation, m_ui->locationPanel,
                        {m_ui->labelProjectFolder, m_ui->projectFolderPanel}, m_ui->lineEditProjectFolder,
                        m_ui->btnBrowse, m_ui->labelError});
}

NewDocumentDialog::~NewDocumentDialog()
{
    delete m_ui;
}

void NewDocumentDialog::applyCurrentLanguage()
{
    setWindowTitle(tr("Create a New Document"));
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
    m_ui->radioBoxRichText->setText(tr("Rich Text (*.rtxt)"));
}

QString NewDocumentDialog::getInputFilename() const
{
    const QString extension =
        m_ui->radioBoxMarkdown->checked() ? QStringLiteral(".md") : QStringLiteral(".rtxt");
    QString name = FileNameConverter::replaceSpecialCharacters(m_ui->lineEditFileName->text(), false, true, false,
                                                               QLatin1Char('_'));
    // The ending is compared without regard to case: with Markdown chosen, "notes" becomes
    // "notes.md" and "notes.MD" stays, while "notes.rtxt" becomes "notes.rtxt.md".
    if (!name.endsWith(extension, Qt::CaseInsensitive))
        name += extension;
    return name;
}

bool NewDocumentDialog::doBeforeAccepted()
{
    // Tested on the raw text, because getInputFilename() adds the extension: an empty field would
    // give ".md" and the message about a leading dot.
    if (m_ui->lineEditFileName->text().trimmed().isEmpty()) {
        showError(m_ui->labelError, tr("Please specify a file name"));
        return false;
    }
    const QString fileName = getInputFilename();
    const QString problem = ItemNameRules::problem(fileName);
    if (!problem.isEmpty()) {
        showError(m_ui->labelError, problem);
        return false;
    }

    QString folderPath;
    QModelIndex created;
    if (m_targetMode) {
        const ProjectNodeItem::NewItemLocation location = m_location->location();
        // Above and below make a sibling of the target, so the names to compare with are those
        // under its parent; only "inside" looks under the target itself.
        const QModelIndex base = location == ProjectNodeItem::Inside ? QModelIndex(m_target) : m_target.parent();
        if (m_model->checkIfExistsOnCreatingNew(base, fileName)) {
            showError(m_ui->labelError, tr("A file with name '%1' already exists").arg(fileName));
            return false;
        }
        folderPath = m_model->getFolderForNewItemByTargetIndex(base).data(ProjectsTreeModel::FilePathRole).toString();
        created = m_model->newDocument(m_target, location, fileName);
    } else {
        // Without a target there is no tree index to ask, so the folder is checked as text and the
        // name directly on disk.
        folderPath = m_ui->lineEditProjectFolder->text();
        const QString folderProblem = projectFolderProblem(folderPath);
        if (!folderProblem.isEmpty()) {
            showError(m_ui->labelError, folderProblem);
            return false;
        }
        if (QFileInfo::exists(QDir(folderPath).filePath(fileName))) {
            showError(m_ui->labelError, tr("A file with name '%1' already exists").arg(fileName));
            return false;
        }
        created = m_model->newDocument(folderPath, fileName);
    }
    // Success is judged by the file on disk and not by the returned index, so both modes share one
    // failure message.
    if (!QFileInfo::exists(QDir(folderPath).filePath(fileName))) {
        showError(m_ui->labelError, tr("Could not create the document '%1'").arg(fileName));
        return false;
    }
    emit SignalBus::get()->newDocumentCreated(created);
    hideWidgetAdjustHeight(m_ui->labelError);
    return true;
}
