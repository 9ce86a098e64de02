#pragma once

#include <QDialog>

namespace Ui {
class ProjectListDialog;
}
class AppConfigDatabase;
class CustomListModel;
class ProjectsTreeModel;

// "Project List": the most recently modified known projects, one click to
// open one. The list fills itself a moment after the dialog is shown.
class ProjectListDialog : public QDialog
{
    Q_OBJECT

public:
    // The number of projects listed at most.
    static const int MAX_PROJECTS = 50;

    ProjectListDialog(ProjectsTreeModel *model, QWidget *parent = nullptr);
    ~ProjectListDialog() override;

    void updateMessage();
    void loadProjects();

protected slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();

private:
    void onProjectClicked(const QModelIndex &index);

    Ui::ProjectListDialog *m_ui;
    ProjectsTreeModel *m_treeModel;
    AppConfigDatabase *m_database;
    CustomListModel *m_listModel;
};
