/*
 * Fixes the shared save dialog to its PDF kind.
 */
#include "app/export/SaveAsPdfDialog.h"

SaveAsPdfDialog::SaveAsPdfDialog(const QString &fileName, QString *filePath, QWidget *parent)
    : SaveAsFileDialog(Pdf, fileName, filePath, parent)
{
}
