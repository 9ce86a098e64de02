/*
 * Offers links that open modal dialogs, a folder chooser or web pages, together with a list of
 * recent projects kept in a model the page owns. The list is read from the database shortly after
 * construction and again at each projectCountChanged, and a stacked widget shows either the list
 * or a message, chosen by the number of entries. Projects are not opened here: a click on an entry
 * or a chosen folder ends in the projectOpenedFromListView signal of SignalBus. Colours and texts
 * are set in the constructor and again whenever the preferences announce a change.
 */
#include "app/welcome/WelcomePage.h"
#include "ui_WelcomePage.h"

#include "app/projectdialogs/CheckoutFromGitDialog.h"
#include "app/projectdialogs/CreateEmptyProjectDialog.h"
#include "app/projectdialogs/NewDocumentDialog.h"
#include "app/preferences/PreferencesDialog.h"
#include "app/projectlist/ProjectListEntries.h"
#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/account/HostingSettings.h"
#include "core/db/AppConfigDatabase.h"
#include "core/model/CustomListModel.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"

#include <QDesktopServices>
#include <QDir>
#include <QTimer>
#include <QUrl>

WelcomePage::WelcomePage(QtUpdater *updater, ProjectsTreeModel *projectsTreeModel, QWidget *parent)
    : QWidget(parent)
    , m_ui(new Ui::WelcomePage)
    , m_updater(updater)
    , m_projectsTreeModel(projectsTreeModel)
    , m_database(AppConfigDatabase::instance())
    , m_recentListModel(new CustomListModel(this))
{
    m_ui->setupUi(this);

    m_ui->btnNewDocument->setSvgFilename(QStringLiteral(":/icons/empty.svg"));
    m_ui->btnCreateEmptyProject->setSvgFilename(QStringLiteral(":/icons/project_add.svg"));
    m_ui->btnOpenFolderAsProject->setSvgFilename(QStringLiteral(":/icons/project.svg"));
    m_ui->btnCheckout->setSvgFilename(QStringLiteral(":/icons/down_arrow.svg"));
    m_ui->btnCheckout->setSvgSize(20, 20);
    m_ui->btnPreferences->setSvgFilename(QStringLiteral(":/icons/settings.svg"));
    const QList<IconButton *> links{m_ui->btnNewDocument,  m_ui->btnCreateEmptyProject, m_ui->btnOpenFolderAsProject,
                                    m_ui->btnCheckout,     m_ui->btnPreferences,        m_ui->btnQuickstart,
                                    m_ui->btnDocumentation, m_ui->btnReleaseNotes};
    for (IconButton *link : links)
        link->setIconVisible(false);

    m_ui->listViewRecent->setModel(m_recentListModel);

    // Both slots use the form's widgets, and the language one also reads the count of the recent
    // list, so they have to come after setupUi and the creation of the model.
    applyCurrentAppearance();
    applyCurrentLanguage();
    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &WelcomePage::applyCurrentAppearance);
    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &WelcomePage::applyCurrentLanguage);

    connect(m_ui->btnNewDocument, &IconButton::mouseReleased, this, &WelcomePage::onNewDocumentLinkClicked);
    connect(m_ui->btnCreateEmptyProject, &IconButton::mouseReleased, this,
            &WelcomePage::onCreateEmptyProjectLinkClicked);
    connect(m_ui->btnOpenFolderAsProject, &IconButton::mouseReleased, this,
            &WelcomePage::onOpenFolderAsProjectLinkClicked);
    connect(m_ui->btnCheckout, &IconButton::mouseReleased, this, &WelcomePage::onCloneProjectFromGitLinkClicked);
    connect(m_ui->btnPreferences, &IconButton::mouseReleased, this, &WelcomePage::onPreferencesLinkClicked);
    connect(m_ui->btnQuickstart, &IconButton::mouseReleased, this, &WelcomePage::onQuickstartLinkClicked);
    connect(m_ui->btnDocumentation, &IconButton::mouseReleased, this, &WelcomePage::onDocumentationLinkClicked);
    connect(m_ui->btnReleaseNotes, &IconButton::mouseReleased, this, &WelcomePage::onReleaseNotesLinkClicked);

    connect(m_ui->listViewRecent, &QAbstractItemView::clicked, this, &WelcomePage::onRecentProjectClicked);
    connect(m_recentListModel, &CustomListModel::countChanged, this, &WelcomePage::updateRecentMessage);
    // The first load waits 80 ms in the event loop, so the constructor returns without reading the
    // recent projects. With the page as context object, the call is dropped if the page is
    // destroyed before then.
    QTimer::singleShot(80, this, &WelcomePage::loadRecentProjects);
    connect(SignalBus::get(), &SignalBus::projectCountChanged, this, &WelcomePage::loadRecentProjects);
}

WelcomePage::~WelcomePage()
{
    // The form object is no QObject, so no parent frees it. The list model is a child of the page
    // and goes with it, while the updater and the tree model are only borrowed and not deleted
    // here.
    delete m_ui;
}

void WelcomePage::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Window, appearance->workspaceBackground);
    // A plain child widget does not paint the window colour of its palette unless auto fill is on.
    setAutoFillBackground(true);
    setPalette(pal);

    const QString textStyle = QStringLiteral("color : %1;").arg(appearance->foreground.name());
    m_ui->labelAppSlogan->setStyleSheet(textStyle);
    m_ui->labelRecentMessage->setStyleSheet(textStyle);

    const QColor projectColor(QStringLiteral("#c48a25"));
    m_ui->btnNewDocument->setSvgColor(projectColor);
    m_ui->btnCreateEmptyProject->setSvgColor(projectColor);
    m_ui->btnOpenFolderAsProject->setSvgColor(projectColor);
    m_ui->btnCheckout->setSvgColor(QColor(QStringLiteral("#0794c8")));
    m_ui->btnPreferences->setSvgColor(appearance->foreground);

    for (IconButton *link : {m_ui->btnNewDocument, m_ui->btnCreateEmptyProject, m_ui->btnOpenFolderAsProject,
                             m_ui->btnCheckout, m_ui->btnPreferences, m_ui->btnQuickstart, m_ui->btnDocumentation,
                             m_ui->btnReleaseNotes})
        link->setTextColor(appearance->colorBlue);
}

void WelcomePage::applyCurrentLanguage()
{
    // retranslateUi puts back the texts of the form, so it has to run before the setText calls
    // below, or it would overwrite them.
    m_ui->retranslateUi(this);
    m_ui->labelRecentMessage->setText(tr("Loading..."));
    m_ui->btnNewDocument->setText(tr("New document..."));
    m_ui->btnCreateEmptyProject->setText(tr("Create empty project..."));
    m_ui->btnOpenFolderAsProject->setText(tr("Open folder as project..."));
    m_ui->btnCheckout->setText(tr("Check out from Git repository..."));
    m_ui->btnPreferences->setText(tr("Preferences..."));
    m_ui->btnQuickstart->setText(tr("Quickstart"));
    m_ui->btnDocumentation->setText(tr("Documentation"));
    m_ui->btnReleaseNotes->setText(tr("Release notes"));
    updateRecentMessage();
}

void WelcomePage::loadRecentProjects()
{
    m_ui->labelRecentMessage->setText(tr("Loading..."));
    m_ui->stackedWidget->setCurrentWidget(m_ui->pageMessage);

    const QList<Project> projects = m_database->projectDao.loadListOfRecent(MAX_RECENT_PROJECTS);
    QtLog::debug() << "WelcomePage::loadRecentProjects " << "- recentSize=" << projects.size();
    ProjectListEntries::fill(m_recentListModel, projects, "WelcomePage::loadRecentProjects");
    // Called directly and not left to countChanged: the message page was put in front above, and
    // the list must return even when the reload ends with the same count, say 5 before and 5
    // after.
    updateRecentMessage();
}

void WelcomePage::updateRecentMessage()
{
    if (m_recentListModel->count() > 0) {
        m_ui->stackedWidget->setCurrentWidget(m_ui->pageListView);
    } else {
        m_ui->labelRecentMessage->setText(tr("No recent projects"));
        m_ui->stackedWidget->setCurrentWidget(m_ui->pageMessage);
    }
}

void WelcomePage::onRecentProjectClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The text is read before the removal, since afterwards the same row holds the next entry:
    // with A, B, C and a click on row 0, row 0 would then give B. The list holds the text as
    // shown, so fullPath turns it into the path that is sent.
    const QString shown = m_recentListModel->itemValueOfIndex(index.row()).toString();
    // Taken off the list first: opening the project closes the welcome tab.
    m_recentListModel->removeByItemValue(shown);
    emit SignalBus::get()->projectOpenedFromListView(ProjectListEntries::fullPath(shown));
}

void WelcomePage::onNewDocumentLinkClicked()
{
    // The dialog lives on the stack and is gone when the slot returns; its result is not looked at
    // here. The index is invalid because the page has no tree entry to pass.
    NewDocumentDialog dialog(m_projectsTreeModel, QModelIndex(), this);
    ModalCallProvider::get()->execDialog(dialog);
}

void WelcomePage::onCreateEmptyProjectLinkClicked()
{
    CreateEmptyProjectDialog dialog(this);
    ModalCallProvider::get()->execDialog(dialog);
}

void WelcomePage::onOpenFolderAsProjectLinkClicked()
{
    const QString folder =
        ModalCallProvider::get()->getExistingDirectory(this, tr("Open a Folder as Project"), QDir::homePath());
    // An empty path means that no folder was chosen, so nothing is announced.
    if (!folder.isEmpty())
        emit SignalBus::get()->projectOpenedFromListView(folder);
}

void WelcomePage::onCloneProjectFromGitLinkClicked()
{
    CheckoutFromGitDialog dialog(this);
    ModalCallProvider::get()->execDialog(dialog);
}

void WelcomePage::onPreferencesLinkClicked()
{
    PreferencesDialog dialog(m_updater, this);
    ModalCallProvider::get()->execDialog(dialog);
}

void WelcomePage::onQuickstartLinkClicked()
{
    openWebsitePage(QStringLiteral("/quickstart"));
}

void WelcomePage::onDocumentationLinkClicked()
{
    openWebsitePage(QStringLiteral("/overview"));
}

void WelcomePage::onReleaseNotesLinkClicked()
{
    openWebsitePage(QStringLiteral("/release-notes"));
}

void WelcomePage::openWebsitePage(const QString &path)
{
    // The two parts are joined as they are, which is why each caller's path starts with a slash:
    // "/quickstart" lands directly behind the base address.
    QDesktopServices::openUrl(QUrl(HostingSettings::websiteBaseUrl() + path));
}
