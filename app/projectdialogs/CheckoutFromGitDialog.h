#pragma once

#include "app/widgets/CustomDialog.h"

namespace Ui {
class CheckoutFromGitDialog;
}

// "Check out from Git Repository": a repository address, an optional project
// name and a local folder. Test asks git whether the address answers; OK
// clones it there, and the clone is then opened as a project. git runs on the
// worker; its commands and output show in the output area, never with the
// user information of the address.
class CheckoutFromGitDialog : public CustomDialog
{
    Q_OBJECT

public:
    explicit CheckoutFromGitDialog(QWidget *parent = nullptr);
    ~CheckoutFromGitDialog() override;

    bool validateInputs();

public slots:
    void applyCurrentAppearance();
    void onBtnTestClicked();
    void onCmdOutput(const QString &output);
    void onGitUrlTested(bool success);
    void onGitRepoCloned(bool success);

protected:
    void showEvent(QShowEvent *event) override;
    bool doBeforeAccepted() override;

private:
    // The address as git gets it: without surrounding blanks.
    QString gitUrl() const;
    void setInputsEnabled(bool enabled);

    Ui::CheckoutFromGitDialog *m_ui;
    // Whether a request of this dialog is on its way; the worker's answers to
    // other callers are not ours.
    bool m_testing = false;
    bool m_cloning = false;
    // The address of the request on its way, for masking its output.
    QString m_requestedUrl;
};
