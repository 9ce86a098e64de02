#pragma once

#include "app/widgets/CustomDialog.h"

namespace Ui {
class CreateEmptyProjectDialog;
}
class AppHelper;

// "Create Empty Project": a project name and the folder that follows it as it
// is typed, inside a parent folder the user may pick. The worker makes the
// folder with its project database; the dialog waits behind its busy
// indicator and closes once the project exists, or shows why it does not.
class CreateEmptyProjectDialog : public CustomDialog
{
    Q_OBJECT

public:
    explicit CreateEmptyProjectDialog(QWidget *parent = nullptr);
    ~CreateEmptyProjectDialog() override;

    // The typed name made safe as a folder name, trimmed.
    QString getInputProjectName() const;

public slots:
    void onEmptyProjectCreated(const QString &projectName, const QString &projectPath, bool success);

protected:
    void showEvent(QShowEvent *event) override;
    bool doBeforeAccepted() override;

private:
    void onProjectNameChanged();
    void onBtnBrowseClicked();

    Ui::CreateEmptyProjectDialog *m_ui;
    AppHelper *m_appHelper;
    // The folder of the request on its way, empty when none is.
    QString m_pendingPath;
};
