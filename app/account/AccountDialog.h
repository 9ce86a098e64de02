#pragma once

#include "app/widgets/CustomDialog.h"

#include <QString>

namespace Ui {
class AccountDialog;
}
class AccountInfo;
class QPushButton;

// Shows who is logged in to the hosting account and offers Login or Logout.
// A thin view over AccountInfo, which owns the token and the login itself.
// OK closes the dialog through its own slot: the button box's accept never
// does.
class AccountDialog : public CustomDialog
{
    Q_OBJECT

public:
    explicit AccountDialog(QWidget *parent);
    ~AccountDialog() override;

public slots:
    void done(int r) override;

    void applyCurrentAppearance();
    QString buildAccountName();
    void showAccountInfo();
    void onBtnLoginOrLogoutClicked();
    void onBtnRefreshClicked();
    void onBtnOkClicked();
    void onBeforeAppClosing();
    void onAccountHttpResponseError(QString errorMessage);
    void onAccountTokensDownloaded();
    void onLoggedIn();

protected:
    bool doBeforeAccepted() override;

private:
    void showProgress(const QString &message);
    void hideProgress();
    void adjustButtons();

    Ui::AccountDialog *m_ui;
    AccountInfo *m_accountInfo;
    QPushButton *m_btnLoginOrLogout;
    QPushButton *m_btnRefresh;
    QPushButton *m_btnOk;
};
