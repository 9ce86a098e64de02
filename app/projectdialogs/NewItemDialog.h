#pragma once

#include "app/widgets/CustomDialog.h"

#include <QList>
#include <QPersistentModelIndex>

class NewItemLocationChoice;
class ProjectsTreeModel;
class CustomComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the new document and new folder dialogs share: the placement of the
// new item (next to or inside the item selected in the tree, or inside a
// folder the user types or picks), the error line in the appearance's error
// colour, and a width that fits the choices.
class NewItemDialog : public CustomDialog
{
    Q_OBJECT

public:
    NewItemDialog(ProjectsTreeModel *model, const QModelIndex &target, QWidget *parent = nullptr);

public slots:
    void applyCurrentAppearance();
    virtual void applyCurrentLanguage() = 0;
    void onBtnBrowseClicked();

protected:
    // The name field and the widgets of the placement, from the dialog's form.
    struct PlacementWidgets
    {
        // The new item's name: it has the focus when the dialog opens, so
        // that the first keys typed go into it and Return accepts.
        QLineEdit *name;
        CustomComboBox *location;
        QWidget *locationPanel;
        // Shown only when there is no target in the tree.
        QList<QWidget *> projectFolderWidgets;
        QLineEdit *projectFolder;
        QPushButton *browse;
        QLabel *error;
    };
    // Call once the form is set up: fills the placement, applies the
    // appearance and the language and follows their changes.
    void setUpNewItemDialog(const PlacementWidgets &widgets);

    void showEvent(QShowEvent *event) override;

    // What is wrong with the folder typed or picked for the new item when no
    // item of the tree is the target, else "".
    QString projectFolderProblem(const QString &folderPath) const;

    ProjectsTreeModel *m_model;
    QPersistentModelIndex m_target;
    bool m_targetMode;
    NewItemLocationChoice *m_location = nullptr;

private:
    QLineEdit *m_projectFolder = nullptr;
    QLabel *m_error = nullptr;
};
