#pragma once

#include "app/widgets/CustomDialog.h"

#include <QPersistentModelIndex>

namespace Ui {
class ProjectRenameDialog;
}
class ProjectsPage;
class ProjectsTreeModel;

// Renames one item of the projects tree: a project (display name and folder
// name), a folder or a file. A Markdown document is offered a name from its
// first heading or first words. The renaming runs on the worker; the dialog
// waits behind its busy indicator, then selects the renamed item and closes,
// or shows why the item kept its name and stays open.
class ProjectRenameDialog : public CustomDialog
{
    Q_OBJECT

public:
    ProjectRenameDialog(ProjectsPage *page, QModelIndex &index);
    ~ProjectRenameDialog() override;

    QString getInputFilename() const;
    void requestFileRenaming(const QString &newFileName);
    // The name proposed for a Markdown document, else "".
    static QString suggestNewFileName(const QString &filePath);

protected:
    void showEvent(QShowEvent *event) override;
    bool doBeforeAccepted() override;

protected slots:
    void onFileRenamed(const QString &oldPath, const QString &newPath);
    void onProjectRenamed(const QString &oldPath, const QString &newPath, const QString &newProjectName);

private:
    void finish(const QString &newPath);
    static QString cleanName(const QString &name);

    Ui::ProjectRenameDialog *m_ui;
    ProjectsPage *m_page;
    ProjectsTreeModel *m_model;
    QPersistentModelIndex m_item;
    int m_nodeType = 0;
    // The request on its way: the item's path and the path it should get.
    QString m_pendingPath;
    QString m_expectedPath;
};
