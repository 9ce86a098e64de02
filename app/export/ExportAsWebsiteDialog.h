#pragma once

#include "app/export/ProjectExportDialog.h"

class CustomCheckBox;

// "Export as a Website": builds the project's static website into a folder,
// optionally cleaning it first except for the files to keep. A folder that an
// export must never write into or clean (the project, a folder holding it,
// home, root, a folder of the project holding its files) is refused in the
// error label. Export announces projectBuildRequested; its receiver stores
// the choices and runs the publisher.
class ExportAsWebsiteDialog : public ProjectExportDialog
{
    Q_OBJECT

public:
    ExportAsWebsiteDialog(const Project &project, QWidget *parent = nullptr);

    CustomCheckBox *cleanOutputCheckBox() const { return m_checkboxCleanOutput; }
    QLineEdit *filesToKeepEdit() const { return m_lineEditFilesToKeep; }
    CustomCheckBox *openIndexCheckBox() const { return m_checkboxOpenIndex; }

protected:
    bool doBeforeAccepted() override;
    QString chooserTitle() const override;

private:
    CustomCheckBox *m_checkboxCleanOutput = nullptr;
    QLabel *m_labelFilesToKeep = nullptr;
    QLineEdit *m_lineEditFilesToKeep = nullptr;
    CustomCheckBox *m_checkboxOpenIndex = nullptr;
};
