/*
 * Fills a list of projects from the database and reports the one clicked over the signal bus. The
 * constructor sets up the view, colours and connections, and a timer then calls loadProjects().
 * updateMessage() picks the visible page from the model's item count, so it runs after loading,
 * after a count change and after a change of language.
 */
#include "app/projectlist/ProjectListDialog.h"
#include "ui_ProjectListDialog.h"

#include "app/projectlist/ProjectListEntries.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/AppConfigDatabase.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"

#include <QPointer>
#include <QTimer>

ProjectListDialog::ProjectListDialog(ProjectsTreeModel *model, QWidget *parent)
    : QDialog(parent)
    , m_ui(new Ui::ProjectListDialog)
    , m_treeModel(model)
    , m_database(AppConfigDatabase::instance())
    , m_listModel(new CustomListModel(this))
{
    m_ui->setupUi(this);
    // Setting the model also installs the two-line delegate, because the view recognises a
    // CustomListModel.
    m_ui->listView->setModel(m_listModel);

    applyCurrentAppearance();
    m_ui->retranslateUi(this);
    updateMessage();

    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &ProjectListDialog::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &ProjectListDialog::applyCurrentLanguage);
    connect(m_ui->listView, &QAbstractItemView::clicked, this, &ProjectListDialog::onProjectClicked);
    connect(m_listModel, &CustomListModel::countChanged, this, &ProjectListDialog::updateMessage);

    // Shown first, filled a moment later.
    QTimer::singleShot(80, this, &ProjectListDialog::loadProjects);
}

ProjectListDialog::~ProjectListDialog()
{
    delete m_ui;
}

void ProjectListDialog::onProjectClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The item value is the path as displayed, so "~/work" has to be turned back into a full path
    // before it leaves the dialog.
    const QString path = ProjectListEntries::fullPath(m_listModel->itemValueOfIndex(index.row()).toString());
    // Whoever opens the project may delete this dialog meanwhile.
    const QPointer<ProjectListDialog> self(this);
    emit SignalBus::get()->projectOpenedFromListView(path);
    // The guarded pointer is null if a receiver deleted the dialog during the emit; calling
    // close() then would touch a destroyed object.
    if (self)
        close();
}

void ProjectListDialog::loadProjects()
{
    m_ui->labelMessage->setText(tr("Loading..."));
    m_ui->stackedWidget->setCurrentWidget(m_ui->pageMessage);

    const QList<Project> projects = m_database->projectDao.loadList(MAX_PROJECTS);
    QtLog::debug() << "ProjectListDialog::loadProjects - size=" << projects.size();
    ProjectListEntries::fill(m_listModel, projects, "ProjectListDialog::loadProjects");
    // Called explicitly because an empty result may leave the count at 0 without a change to
    // signal, and "Loading..." would stay on the page.
    updateMessage();
}

void ProjectListDialog::updateMessage()
{
    if (m_listModel->count() > 0) {
        // The count is that of the listed rows: if all stored projects were left out for missing
        // folders, the message page is shown.
        m_ui->stackedWidget->setCurrentWidget(m_ui->pageListView);
    } else {
        m_ui->labelMessage->setText(tr("No projects found"));
        m_ui->stackedWidget->setCurrentWidget(m_ui->pageMessage);
    }
}

void ProjectListDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    const QColor background = appearance->background;
    // The components are passed as fractions from 0 to 1, not as values up to 255.
    MacUtils::changeTitleBarColor(this, background.redF(), background.greenF(), background.blueF());
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, appearance->workspaceBackground);
    setAutoFillBackground(true);
    setPalette(pal);
    // The application's style sheet gives dialogs their own background; this
    // one is a list on the workspace's.
    setStyleSheet(QStringLiteral("QDialog#ProjectListDialog { background: %1; }")
                      .arg(appearance->workspaceBackground.name()));
}

void ProjectListDialog::applyCurrentLanguage()
{
    // This puts the form's own texts back, including the message label's, so updateMessage() has
    // to follow it.
    m_ui->retranslateUi(this);
    updateMessage();
}
