#pragma once

#include "app/export/SaveAsFileDialog.h"

// The options of "Save as PDF": also the orientation and whether the page
// keeps the preview style; works on the remembered PDF choices.
class SaveAsPdfDialog : public SaveAsFileDialog
{
    Q_OBJECT

public:
    // fileName: the proposed name; filePath: left empty by the caller, holds
    // the full path of the file to write once the user confirmed.
    SaveAsPdfDialog(const QString &fileName, QString *filePath, QWidget *parent = nullptr);
};
