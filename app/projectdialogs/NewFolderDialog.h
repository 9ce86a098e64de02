#pragma once

#include "app/projectdialogs/NewItemDialog.h"

namespace Ui {
class NewFolderDialog;
}
class ProjectsTreeModel;

// "Create a New Folder": the twin of the new document dialog, without the
// document kind: one empty folder next to or inside the selected item, or
// inside a folder the user types or picks. The placement choice is shared
// with the new document dialog.
class NewFolderDialog : public NewItemDialog
{
    Q_OBJECT

public:
    NewFolderDialog(ProjectsTreeModel *model, const QModelIndex &target, QWidget *parent = nullptr);
    ~NewFolderDialog() override;

    QString getInputFolderName() const;

public slots:
    void applyCurrentLanguage() override;

protected:
    bool doBeforeAccepted() override;

private:
    // Shown at once, without growing the dialog.
    void showPlainError(const QString &text);

    Ui::NewFolderDialog *m_ui;
};
