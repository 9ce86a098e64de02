#pragma once

#include "app/widgets/CustomDialog.h"

#include <QModelIndex>
#include <QStringList>

namespace Ui {
class ProjectCopyDialog;
}
class ProjectsPage;
class ProjectsTreeModel;

// Copies one item under a name the user may change, or several items under
// their own names, into a folder. It checks the request, asks about the
// documents' attachments when the copy leaves their project, and runs the
// copy on the worker behind its busy indicator. It closes with the copy
// selected in the tree; when copying fails it says so and stays open.
class ProjectCopyDialog : public CustomDialog
{
    Q_OBJECT

public:
    ProjectCopyDialog(const QStringList &filePaths, const QModelIndex &targetIndex, ProjectsPage *page);
    ~ProjectCopyDialog() override;

protected:
    bool doBeforeAccepted() override;

protected slots:
    void onFileCopied(const QString &filePath, const QString &targetFilePath, bool success);
    void onFilesCopied(const QStringList &filePaths, const QString &targetFolder, const QStringList &failedPaths);

private:
    bool singleItem() const;
    void waitForResult();
    void showFailure(const QString &text);

    Ui::ProjectCopyDialog *m_ui;
    ProjectsPage *m_page;
    ProjectsTreeModel *m_model;
    QStringList m_filePaths;
    // One item, shown with its name row.
    bool m_single = false;
    // The request on its way.
    QStringList m_pendingPaths;
    QString m_pendingTarget;
};
