#pragma once

#include "app/projectdialogs/FileTransferDialog.h"

#include <QModelIndex>
#include <QStringList>

namespace Ui {
class ProjectCopyDialog;
}

// Copies one item under a name the user may change, or several items under
// their own names, into a folder. It checks the request, asks about the
// documents' attachments when the copy leaves their project, and runs the
// copy on the worker behind its busy indicator. It closes with the copy
// selected in the tree; when copying fails it says so and stays open.
class ProjectCopyDialog : public FileTransferDialog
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

    Ui::ProjectCopyDialog *m_ui;
    QStringList m_filePaths;
    // One item, shown with its name row.
    bool m_single = false;
    // The request on its way.
    QStringList m_pendingPaths;
    QString m_pendingTarget;
};
