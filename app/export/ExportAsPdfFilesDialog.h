#pragma once

#include "app/export/ProjectExportDialog.h"

class CustomCheckBox;
class CustomRadioBox;
class CustomRadioBoxGroup;

// "Export as PDF Files": the project's documents as one PDF file each or
// merged into one, into a folder; Export hands the work to the background
// worker, which remembers the choices in the project's record.
class ExportAsPdfFilesDialog : public ProjectExportDialog
{
    Q_OBJECT

public:
    ExportAsPdfFilesDialog(const Project &project, QWidget *parent = nullptr);

    CustomRadioBox *multiplePdfFilesRadio() const { return m_radioBoxMultiplePdfFiles; }
    CustomRadioBox *singlePdfFileRadio() const { return m_radioBoxSinglePdfFile; }
    CustomCheckBox *openAfterExportCheckBox() const { return m_checkboxOpenAfterExport; }

protected:
    bool doBeforeAccepted() override;
    QString chooserTitle() const override;

private:
    void updateOpenAfterExportText();

    CustomRadioBox *m_radioBoxMultiplePdfFiles = nullptr;
    CustomRadioBox *m_radioBoxSinglePdfFile = nullptr;
    CustomRadioBoxGroup *m_radioBoxGroup = nullptr;
    CustomCheckBox *m_checkboxOpenAfterExport = nullptr;
};
