/*
 * Fixes the shared save dialog to its picture kind.
 */
#include "app/export/SaveAsPictureDialog.h"

SaveAsPictureDialog::SaveAsPictureDialog(const QString &fileName, QString *filePath, QWidget *parent)
    : SaveAsFileDialog(Picture, fileName, filePath, parent)
{
}
