#pragma once

#include "app/widgets/CustomDialog.h"

#include <QString>

namespace Ui {
class LoginPromptDialog;
}
class AccountInfo;

// Offers the four ways to log in to the hosting account. A login opens the
// provider's page in the browser and waits for AccountInfo to deliver the
// token; the dialog closes once a valid one arrives and shows failures
// itself. Nothing accepts it: the user leaves with Escape or the close button.
class LoginPromptDialog : public CustomDialog
{
    Q_OBJECT

public:
    enum LoginType { Google = 0, Facebook = 1, Github = 2, Quillory = 3 };

    explicit LoginPromptDialog(QWidget *parent);
    ~LoginPromptDialog() override;

    void onLoginRequested(LoginPromptDialog::LoginType type);

public slots:
    void onBtnLoginGoogleClicked();
    void onBtnLoginFacebookClicked();
    void onBtnLoginGithubClicked();
    void onBtnLoginQuilloryClicked();
    void onAccountHttpResponseError(QString errorMessage);
    void onAccountTokensDownloaded();

protected:
    bool doBeforeAccepted() override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void stopProgress();

    Ui::LoginPromptDialog *m_ui;
    AccountInfo *m_accountInfo;
};
