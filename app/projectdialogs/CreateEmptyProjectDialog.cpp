#include "app/projectdialogs/CreateEmptyProjectDialog.h"
#include "ui_CreateEmptyProjectDialog.h"

#include "app/helpers/AppHelper.h"
#include "app/projectdialogs/FolderChooser.h"
#include "app/projectdialogs/ItemNameRules.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/ProjectConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QStringList>

CreateEmptyProjectDialog::CreateEmptyProjectDialog(QWidget *parent)
    : CustomDialog(parent)
    , m_ui(new Ui::CreateEmptyProjectDialog)
    , m_appHelper(new AppHelper(this))
{
    m_ui->setupUi(this);
    setWindowTitle(tr("Create Empty Project"));
    m_ui->lineEditProjectName->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditProjectFolder->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_ui->lineEditProjectFolder->setText(FileUtils::homeDir());
    m_ui->btnBrowse->setFixedHeight(m_ui->lineEditProjectFolder->sizeHint().height());
    m_ui->labelError->hide();

    const Appearance *appearance = Appearance::current();
    const QColor background = appearance->background;
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    m_ui->busyIndicator->setColor(appearance->foreground);
    m_ui->busyIndicator->setAnimationDelay(60);

    QPushButton *ok = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    QPushButton *cancel = m_ui->buttonBox->button(QDialogButtonBox::Cancel);
    ok->setText(tr("OK"));
    cancel->setText(tr("Cancel"));
    adjustButtonsWidthAndStyle({ok, cancel});

    connect(m_ui->lineEditProjectName, &QLineEdit::textChanged, this,
            &CreateEmptyProjectDialog::onProjectNameChanged);
    connect(m_ui->btnBrowse, &QPushButton::clicked, this, &CreateEmptyProjectDialog::onBtnBrowseClicked);
    connect(BackgroundTask::get(), &BackgroundTask::emptyProjectCreated, this,
            &CreateEmptyProjectDialog::onEmptyProjectCreated);
}

CreateEmptyProjectDialog::~CreateEmptyProjectDialog()
{
    delete m_ui;
}

void CreateEmptyProjectDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    hideWidgetAdjustHeight(m_ui->labelError);
}

QString CreateEmptyProjectDialog::getInputProjectName() const
{
    return FileUtils::normaliseFileBaseName(m_ui->lineEditProjectName->text()).trimmed();
}

void CreateEmptyProjectDialog::onProjectNameChanged()
{
    // The folder takes the name as a folder name can hold it: a typed "/"
    // must not reach into other folders.
    m_ui->lineEditProjectFolder->setText(
        m_appHelper->determineNewProjectPath(getInputProjectName(), m_ui->lineEditProjectFolder->text()));
}

void CreateEmptyProjectDialog::onBtnBrowseClicked()
{
    const QString before = m_ui->lineEditProjectFolder->text();
    FolderChooser::choose(this, tr("Select Parent Folder for the New Project"), m_ui->lineEditProjectFolder);
    const QString picked = m_ui->lineEditProjectFolder->text();
    if (picked != before)
        m_ui->lineEditProjectFolder->setText(m_appHelper->determineNewProjectPath(getInputProjectName(), picked));
}

bool CreateEmptyProjectDialog::doBeforeAccepted()
{
    const QString projectName = m_ui->lineEditProjectName->text();
    const QString projectPath = m_ui->lineEditProjectFolder->text();
    if (projectName.trimmed().isEmpty()) {
        showError(m_ui->labelError, tr("Please specify a project name"));
        return false;
    }
    if (projectPath.trimmed().isEmpty()) {
        showError(m_ui->labelError, tr("Please specify a project folder"));
        return false;
    }
    // The worker makes the folder with all its parents: a relative path
    // would land wherever the program happens to run.
    if (QDir::isRelativePath(projectPath)) {
        showError(m_ui->labelError, tr("Please specify the project folder as a full path"));
        return false;
    }

    // "." and ".." would put the project into a folder other than the one
    // shown, up to the home folder or its parent.
    const QStringList parts = QDir::fromNativeSeparators(projectPath).split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral(".")) || parts.contains(QStringLiteral(".."))) {
        showError(m_ui->labelError, tr("Please specify a project folder without \".\" or \"..\" in it"));
        return false;
    }

    // The name also becomes the folder's name as it is typed: a leading "."
    // hides the folder, and "." or ".." would step out of the parent folder.
    const QString nameProblem = ItemNameRules::problem(getInputProjectName());
    if (!nameProblem.isEmpty()) {
        showError(m_ui->labelError, nameProblem);
        return false;
    }
    // The worker would write the new name over the display name of the
    // project that is already there.
    if (QFileInfo::exists(ProjectConfigDatabase::getDatabaseFile(projectPath))) {
        showError(m_ui->labelError, tr("The folder '%1' already holds a project").arg(projectPath));
        return false;
    }

    m_pendingPath = projectPath;
    BackgroundTask::get()->createEmptyProject(projectName, projectPath);
    m_ui->busyIndicator->startAnimation();
    m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    hideWidgetAdjustHeight(m_ui->labelError);
    return false;
}

void CreateEmptyProjectDialog::onEmptyProjectCreated(const QString &projectName, const QString &projectPath,
                                                     bool success)
{
    Q_UNUSED(projectName)
    // Answers to other requests (a clone, another dialog) are not ours.
    if (m_pendingPath.isEmpty() || projectPath != m_pendingPath)
        return;
    m_pendingPath.clear();
    m_ui->busyIndicator->stopAnimation();
    if (!success) {
        QtLog::warning() << "CreateEmptyProjectDialog::onEmptyProjectCreated - not created: " << projectPath;
        m_ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
        showError(m_ui->labelError, tr("Could not create the project in '%1'").arg(projectPath));
        return;
    }
    // Closed as accepted: the inputs have been checked already.
    QDialog::done(QDialog::Accepted);
}
