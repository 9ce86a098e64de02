#pragma once

#include "app/widgets/CustomDialog.h"

#include <QPersistentModelIndex>
#include <QStringList>

namespace Ui {
class ProjectDeleteDialog;
}
class ProjectsPage;
class ProjectsTreeModel;

// Asks to confirm the deletion of the items selected in the projects tree,
// then deletes them on the worker. OK is enabled only while the confirmation
// box is ticked. The dialog waits behind its busy indicator, then selects the
// item the model proposes and closes; items that could not be removed are
// named in the dialog, which stays open.
class ProjectDeleteDialog : public CustomDialog
{
    Q_OBJECT

public:
    explicit ProjectDeleteDialog(ProjectsPage *page);
    ~ProjectDeleteDialog() override;

protected:
    bool doBeforeAccepted() override;

protected slots:
    void onFilesDeleted(const QStringList &filePaths, const QStringList &failedPaths,
                        const QStringList &keptEntries);

private:
    Ui::ProjectDeleteDialog *m_ui;
    ProjectsPage *m_page;
    ProjectsTreeModel *m_model;
    QStringList m_pendingPaths;
    // The item the model proposes to select once the rows are gone.
    QPersistentModelIndex m_nextIndex;
    // Items left on disk by an earlier attempt: a second OK retries them.
    QStringList m_failedPaths;
};
