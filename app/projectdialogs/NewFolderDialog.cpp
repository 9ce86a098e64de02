#include "app/projectdialogs/NewFolderDialog.h"
#include "ui_NewFolderDialog.h"

#include "app/projectdialogs/FolderChooser.h"
#include "app/projectdialogs/ItemNameRules.h"
#include "app/projectdialogs/NewItemLocationChoice.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "publisher/site/FileNameConverter.h"
#include "utils/platform/MacUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPushButton>

NewFolderDialog::NewFolderDialog(ProjectsTreeModel *model, const QModelIndex &target, QWidget *parent)
    : CustomDialog(parent)
    , m_ui(new Ui::NewFolderDialog)
    , m_model(model)
    , m_target(target)
    , m_targetMode(target.isValid())
{
    m_ui->setupUi(this);
    m_ui->lineEditFolderName->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditProjectFolder->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->btnBrowse->setFixedHeight(m_ui->lineEditProjectFolder->sizeHint().height());

    if (m_targetMode) {
        m_location = new NewItemLocationChoice(m_ui->comboBoxLocation,
                                               m_target.data(ProjectsTreeModel::NodeTypeRole).toInt(), this);
        if (!m_location->offersChoice())
            m_ui->locationPanel->hide();
        m_ui->labelProjectFolder->hide();
        m_ui->lineEditProjectFolder->hide();
        m_ui->btnBrowse->hide();
    } else {
        m_ui->locationPanel->hide();
        m_ui->lineEditProjectFolder->setText(QDir(QDir::homePath()).filePath(tr("My Writings")));
        connect(m_ui->btnBrowse, &QPushButton::clicked, this, &NewFolderDialog::onBtnBrowseClicked);
    }

    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &NewFolderDialog::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &NewFolderDialog::applyCurrentLanguage);

    hideWidgetAdjustHeight(m_ui->labelError);
    adjustButtonsWidthAndStyle(
        {m_ui->buttonBox->button(QDialogButtonBox::Ok), m_ui->buttonBox->button(QDialogButtonBox::Cancel)});
}

NewFolderDialog::~NewFolderDialog()
{
    delete m_ui;
}

void NewFolderDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    // Wide enough for the choices in the application's font.
    const int wanted = layout()->totalSizeHint().width();
    if (width() < wanted)
        resize(wanted, height());
}

void NewFolderDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    const QColor background = appearance->background;
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    m_ui->labelError->setStyleSheet(QStringLiteral("QLabel { color: %1;}").arg(appearance->foregroundError.name()));
}

void NewFolderDialog::applyCurrentLanguage()
{
    setWindowTitle(tr("Create a New Folder"));
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    m_ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));
}

void NewFolderDialog::onBtnBrowseClicked()
{
    FolderChooser::choose(this, tr("Select a Project Folder"), m_ui->lineEditProjectFolder);
}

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
    const QString problem = ItemNameRules::problem(folderName);
    if (!problem.isEmpty()) {
        showPlainError(problem);
        return false;
    }

    QString parentPath;
    QModelIndex created;
    if (m_targetMode) {
        const ProjectNodeItem::NewItemLocation location = m_location->location();
        const QModelIndex base = location == ProjectNodeItem::Inside ? QModelIndex(m_target) : m_target.parent();
        if (m_model->checkIfExistsOnCreatingNew(base, folderName)) {
            showPlainError(tr("A folder with name '%1' already exists").arg(folderName));
            return false;
        }
        parentPath = m_model->getFolderForNewItemByTargetIndex(base).data(ProjectsTreeModel::FilePathRole).toString();
        created = m_model->newFolder(m_target, location, folderName);
    } else {
        parentPath = m_ui->lineEditProjectFolder->text();
        if (parentPath.trimmed().isEmpty()) {
            showError(m_ui->labelError, tr("Please specify a project folder"));
            return false;
        }
        if (QFileInfo::exists(QDir(parentPath).filePath(folderName))) {
            showError(m_ui->labelError, tr("A folder with name '%1' already exists").arg(folderName));
            return false;
        }
        created = m_model->newFolder(parentPath, folderName);
    }
    if (!QFileInfo(QDir(parentPath).filePath(folderName)).isDir()) {
        showError(m_ui->labelError, tr("Could not create the folder '%1'").arg(folderName));
        return false;
    }
    emit SignalBus::get()->newFolderCreated(created);
    hideWidgetAdjustHeight(m_ui->labelError);
    return true;
}
