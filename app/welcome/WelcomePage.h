#pragma once

#include <QWidget>

namespace Ui {
class WelcomePage;
}
class AppConfigDatabase;
class CustomListModel;
class ProjectsTreeModel;
class QtUpdater;

// The page of the welcome tab: links that create or open projects and
// documents and open the preferences, links to the help pages of the web
// site, and the recently used projects, each reopened with one click.
class WelcomePage : public QWidget
{
    Q_OBJECT

public:
    // The number of recent projects listed at most.
    static const int MAX_RECENT_PROJECTS = 50;

    WelcomePage(QtUpdater *updater, ProjectsTreeModel *projectsTreeModel, QWidget *parent = nullptr);
    ~WelcomePage() override;

    void loadRecentProjects();
    void updateRecentMessage();

protected slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onNewDocumentLinkClicked();
    void onCreateEmptyProjectLinkClicked();
    void onOpenFolderAsProjectLinkClicked();
    void onCloneProjectFromGitLinkClicked();
    void onPreferencesLinkClicked();
    void onQuickstartLinkClicked();
    void onDocumentationLinkClicked();
    void onReleaseNotesLinkClicked();

private:
    void onRecentProjectClicked(const QModelIndex &index);
    // Opens the page at the path under the web site's base address.
    static void openWebsitePage(const QString &path);

    Ui::WelcomePage *m_ui;
    QtUpdater *m_updater;
    ProjectsTreeModel *m_projectsTreeModel;
    AppConfigDatabase *m_database;
    CustomListModel *m_recentListModel;
};
