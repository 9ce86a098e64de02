#pragma once

#include "app/widgets/CustomDialog.h"

#include <QString>

namespace Ui {
class ProcessTerminateDialog;
}

// Asks whether a project's locally running website should be stopped;
// Terminate stops its run child at once.
class ProcessTerminateDialog : public CustomDialog
{
    Q_OBJECT

public:
    ProcessTerminateDialog(const QString &projectPath, QWidget *parent);
    ~ProcessTerminateDialog() override;

    QString description() const;
    QString confirmation() const;

protected:
    bool doBeforeAccepted() override;

private:
    Ui::ProcessTerminateDialog *m_ui;
    QString m_projectPath;
};
