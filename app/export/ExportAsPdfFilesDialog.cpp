/*
 * Asks how a project is to be exported as PDF and starts the export in the background task. The
 * constructor fills the controls from the project's stored choices. On acceptance doBeforeAccepted
 * checks the folder, asks before files in it are replaced, and passes the choices on as they stand
 * in the controls at that moment.
 */
#include "app/export/ExportAsPdfFilesDialog.h"

#include "app/widgets/controls/CustomCheckBox.h"
#include "app/widgets/controls/CustomRadioBox.h"
#include "app/widgets/controls/CustomRadioBoxGroup.h"
#include "app/worker/BackgroundTask.h"
#include "core/db/Project.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

ExportAsPdfFilesDialog::ExportAsPdfFilesDialog(const Project &project, QWidget *parent)
    : ProjectExportDialog(project.fullPath(), project.pdfOutputPath(), tr("PDF folder:"), "lineEditPdfFolder", parent)
{
    setWindowTitle(tr("Export as PDF Files"));
    resize(587, 264);

    m_radioBoxMultiplePdfFiles = new CustomRadioBox(this);
    m_radioBoxMultiplePdfFiles->setObjectName(QStringLiteral("radioBoxMultiplePdfFiles"));
    m_radioBoxMultiplePdfFiles->setText(tr("Create a PDF file per document"));
    m_radioBoxSinglePdfFile = new CustomRadioBox(this);
    m_radioBoxSinglePdfFile->setObjectName(QStringLiteral("radioBoxSinglePdfFile"));
    m_radioBoxSinglePdfFile->setText(tr("Merge into a single PDF file"));
    m_checkboxOpenAfterExport = new CustomCheckBox(this);
    m_checkboxOpenAfterExport->setObjectName(QStringLiteral("checkboxOpenAfterExport"));

    QFormLayout *form = formLayout();
    // An empty label keeps the control in the form's field column, in line with the folder's edit.
    form->addRow(QString(), m_radioBoxMultiplePdfFiles);
    form->addRow(QString(), m_radioBoxSinglePdfFile);
    form->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
    form->addRow(QString(), m_checkboxOpenAfterExport);

    const bool merge = project.mergeToSinglePdf();
    // Both radio boxes are set from the one stored flag, so exactly one of them starts checked.
    m_radioBoxMultiplePdfFiles->setChecked(!merge);
    m_radioBoxSinglePdfFile->setChecked(merge);
    m_checkboxOpenAfterExport->setChecked(project.openAfterExportPdf());
    // Must come after the radio boxes are set, since the caption is chosen by which of them is
    // checked.
    updateOpenAfterExportText();

    m_radioBoxGroup = new CustomRadioBoxGroup(this);
    m_radioBoxGroup->add(m_radioBoxMultiplePdfFiles);
    m_radioBoxGroup->add(m_radioBoxSinglePdfFile);
    for (CustomRadioBox *radio : {m_radioBoxMultiplePdfFiles, m_radioBoxSinglePdfFile})
        connect(radio, &CustomRadioBox::clicked, this, &ExportAsPdfFilesDialog::updateOpenAfterExportText);
}

QString ExportAsPdfFilesDialog::chooserTitle() const
{
    return tr("Choose a PDF Folder");
}

void ExportAsPdfFilesDialog::updateOpenAfterExportText()
{
    // A merged export yields one file to open, an export per document only a folder; the caption
    // follows that difference.
    m_checkboxOpenAfterExport->setText(m_radioBoxSinglePdfFile->checked() ? tr("Open the PDF file after exporting")
                                                                          : tr("Open the PDF folder after exporting"));
}

// Returns false when the folder is blank or the user declines to replace files; no export has been
// started in either case.
bool ExportAsPdfFilesDialog::doBeforeAccepted()
{
    const QString pdfFolder = folder();
    // Trimming serves this test only: a folder of mere spaces is refused, while any other is
    // passed on just as folder() returned it.
    if (pdfFolder.trimmed().isEmpty()) {
        showError(errorLabel(), tr("Please specify a PDF folder"));
        return false;
    }
    const bool singlePdf = m_radioBoxSinglePdfFile->checked();
    // The question is put only for one file per document. A merged export into the same filled
    // folder goes ahead without it.
    if (!singlePdf && holdsVisibleEntries(pdfFolder)) {
        const QString text = tr("The output folder \"<em>%1</em>\" is not empty. Old files will be replaced by new "
                                "files.<br><br>Do you want to continue?")
                                 .arg(pdfFolder.toHtmlEscaped());
        if (!confirm(text, tr("Replace")))
            return false;
    }
    // Takes away a message that an earlier attempt with a blank folder may have left.
    errorLabel()->hide();
    BackgroundTask::get()->exportProjectToPdfFiles(pdfFolder, singlePdf, projectPath(),
                                                   m_checkboxOpenAfterExport->checked());
    return true;
}
