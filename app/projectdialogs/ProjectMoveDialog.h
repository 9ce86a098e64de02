#pragma once

#include "app/projectdialogs/FileTransferDialog.h"

#include <QMap>
#include <QModelIndex>
#include <QStringList>

namespace Ui {
class ProjectMoveDialog;
}

// Moves the selected files and folders, under their own names, into a
// folder. It checks the request, asks about the documents' attachments when
// items leave their project, and runs the move on the worker behind its busy
// indicator. It closes once the items have moved (the page selects them);
// items that could not be moved are named in the dialog, which stays open.
class ProjectMoveDialog : public FileTransferDialog
{
    Q_OBJECT

public:
    ProjectMoveDialog(const QList<QModelIndex> &sourceIndexes, const QModelIndex &targetIndex, ProjectsPage *page);
    ~ProjectMoveDialog() override;

protected:
    bool doBeforeAccepted() override;

protected slots:
    void onFilesMovedInto(const QMap<QString, QString> &filePathsMap, const QString &targetFolder);

private:
    Ui::ProjectMoveDialog *m_ui;
    // The sources as paths: their rows change while the dialog is open.
    QStringList m_sourcePaths;
    QStringList m_pendingPaths;
    QString m_pendingTarget;
};
