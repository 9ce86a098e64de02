#pragma once

#include "app/export/SaveAsFileDialog.h"

// The options of "Save as Picture" (PNG); works on the remembered picture
// choices.
class SaveAsPictureDialog : public SaveAsFileDialog
{
    Q_OBJECT

public:
    // fileName: the proposed name; filePath: left empty by the caller, holds
    // the full path of the file to write once the user confirmed.
    SaveAsPictureDialog(const QString &fileName, QString *filePath, QWidget *parent = nullptr);
};
