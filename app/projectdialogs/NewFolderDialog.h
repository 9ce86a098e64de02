#pragma once

#include "app/widgets/CustomDialog.h"

#include <QPersistentModelIndex>

namespace Ui {
class NewFolderDialog;
}
class NewItemLocationChoice;
class ProjectsTreeModel;

// "Create a New Folder": the twin of the new document dialog, without the
// document kind: one empty folder next to or inside the selected item, or
// inside a folder the user types or picks. The placement choice is shared
// with the new document dialog.
class NewFolderDialog : public CustomDialog
{
    Q_OBJECT

public:
    NewFolderDialog(ProjectsTreeModel *model, const QModelIndex &target, QWidget *parent = nullptr);
    ~NewFolderDialog() override;

    QString getInputFolderName() const;

public slots:
    void applyCurrentAppearance();
    void applyCurrentLanguage();
    void onBtnBrowseClicked();

protected:
    void showEvent(QShowEvent *event) override;
    bool doBeforeAccepted() override;

private:
    // Shown at once, without growing the dialog.
    void showPlainError(const QString &text);

    Ui::NewFolderDialog *m_ui;
    ProjectsTreeModel *m_model;
    QPersistentModelIndex m_target;
    bool m_targetMode;
    NewItemLocationChoice *m_location = nullptr;
};
