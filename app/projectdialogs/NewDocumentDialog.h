#pragma once

#include "app/projectdialogs/NewItemDialog.h"

namespace Ui {
class NewDocumentDialog;
}
class CustomRadioBoxGroup;
class ProjectsTreeModel;

// "Create a New Document": one empty Markdown or rich-text document next to
// or inside the item selected in the projects tree (target mode), or, with no
// target, inside a folder the user types or picks, whose project is then
// opened (folder mode). The document kind and the placement are remembered as
// soon as the user changes them.
class NewDocumentDialog : public NewItemDialog
{
    Q_OBJECT

public:
    NewDocumentDialog(ProjectsTreeModel *model, const QModelIndex &target, QWidget *parent = nullptr);
    ~NewDocumentDialog() override;

    // The typed name made a file name of the chosen kind.
    QString getInputFilename() const;

public slots:
    void applyCurrentLanguage() override;

protected:
    bool doBeforeAccepted() override;

private:
    Ui::NewDocumentDialog *m_ui;
    CustomRadioBoxGroup *m_typeGroup = nullptr;
};
