/*
 * Runs a login from the choice of provider to the arrival of a token. The four buttons meet in
 * onLoginRequested(), which shows progress, opens the matching page and asks AccountInfo to check
 * the status. The account answers through two signals: an error is displayed with the dialog left
 * open for another try, while delivered tokens are checked for validity before the dialog closes.
 * It deletes itself on closing, so callers must not go on using their pointer.
 */
#include "app/account/LoginPromptDialog.h"
#include "ui_LoginPromptDialog.h"

#include "appearance/scheme/Appearance.h"
#include "core/account/AccountInfo.h"
#include "utils/QtLog.h"

#include <QIcon>
#include <QPushButton>

LoginPromptDialog::LoginPromptDialog(QWidget *parent)
    : CustomDialog(parent)
    , m_ui(new Ui::LoginPromptDialog)
    , m_accountInfo(AccountInfo::get())
{
    m_ui->setupUi(this);
    const QString title = tr("Welcome to %1").arg(tr("Quillory"));
    setWindowTitle(title);
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillory.svg")));
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->iconLogin->setSvgFilename(QStringLiteral(":/icons/quillory.svg"));
    m_ui->iconLogin->setIconSize(48, 48);
    m_ui->iconLogin->setFixedSize(64, 64);

    const struct
    {
        QPushButton *button;
        const char *icon;
    } logins[] = {{m_ui->btnLoginGoogle, ":/icons/login_google.svg"},
                  {m_ui->btnLoginFacebook, ":/icons/login_facebook.svg"},
                  {m_ui->btnLoginGithub, ":/icons/login_github.svg"},
                  {m_ui->btnLoginQuillory, ":/icons/quillory.svg"}};
    for (const auto &login : logins) {
        login.button->setIconSize(QSize(18, 18));
        login.button->setIcon(QIcon(QString::fromLatin1(login.icon)));
        // A push button inside a dialog is auto-default unless told otherwise. Turning that off
        // for the other three keeps Enter from starting a login with whichever button happens to
        // come first.
        login.button->setAutoDefault(login.button == m_ui->btnLoginQuillory);
    }
    m_ui->btnLoginGoogle->setText(tr("Login with Google"));
    m_ui->btnLoginFacebook->setText(tr("Login with Facebook"));
    m_ui->btnLoginGithub->setText(tr("Login with Github"));
    m_ui->btnLoginQuillory->setText(tr("Login with %1").arg(tr("Quillory")));
    m_ui->labelTitle->setText(title);
    m_ui->labelMessage->setText(tr("Please login to start using."));
    hideWidgetAdjustHeight(m_ui->labelError);
    m_ui->busyIndicator->setColor(Appearance::current()->foreground);
    m_ui->busyIndicator->setAnimationDelay(60);
    m_ui->panelProgress->hide();

    connect(m_ui->btnLoginGoogle, &QPushButton::clicked, this, &LoginPromptDialog::onBtnLoginGoogleClicked);
    connect(m_ui->btnLoginFacebook, &QPushButton::clicked, this, &LoginPromptDialog::onBtnLoginFacebookClicked);
    connect(m_ui->btnLoginGithub, &QPushButton::clicked, this, &LoginPromptDialog::onBtnLoginGithubClicked);
    connect(m_ui->btnLoginQuillory, &QPushButton::clicked, this, &LoginPromptDialog::onBtnLoginQuilloryClicked);
    connect(m_accountInfo, &AccountInfo::accountHttpResponseError, this,
            &LoginPromptDialog::onAccountHttpResponseError);
    connect(m_accountInfo, &AccountInfo::accountTokensDownloaded, this,
            &LoginPromptDialog::onAccountTokensDownloaded);
}

LoginPromptDialog::~LoginPromptDialog()
{
    delete m_ui;
}

void LoginPromptDialog::onBtnLoginGoogleClicked()
{
    onLoginRequested(Google);
}

void LoginPromptDialog::onBtnLoginFacebookClicked()
{
    onLoginRequested(Facebook);
}

void LoginPromptDialog::onBtnLoginGithubClicked()
{
    onLoginRequested(Github);
}

void LoginPromptDialog::onBtnLoginQuilloryClicked()
{
    onLoginRequested(Quillory);
}

// Serves a first try and a repeat alike: the error of an earlier attempt is hidden before the
// progress appears. Nothing is returned; the result comes through the two account slots.
void LoginPromptDialog::onLoginRequested(LoginPromptDialog::LoginType type)
{
    m_ui->labelProgress->setText(tr("Logging in..."));
    hideWidgetAdjustHeight(m_ui->labelError);
    m_ui->busyIndicator->startAnimation();
    m_ui->panelProgress->show();
    switch (type) {
    case Google:
        m_accountInfo->openLoginGoogleUrl();
        break;
    case Facebook:
        m_accountInfo->openLoginFacebookUrl();
        break;
    case Github:
        m_accountInfo->openLoginGithubUrl();
        break;
    // Quillory, value 3, has no case of its own and lands here, on the same console page that
    // AccountDialog opens.
    default:
        m_accountInfo->openLoginConsoleUrl();
        break;
    }
    m_accountInfo->checkLoginStatus();
}

void LoginPromptDialog::stopProgress()
{
    m_ui->busyIndicator->stopAnimation();
    m_ui->panelProgress->hide();
}

void LoginPromptDialog::onAccountHttpResponseError(QString errorMessage)
{
    QtLog::debug() << "LoginPromptDialog::onAccountHttpResponseError - errorMessage=" << errorMessage;
    // The progress goes first, so the error does not stand beside a running indicator.
    stopProgress();
    showError(m_ui->labelError, errorMessage);
}

// Tokens that arrive are no proof of a login: if the account does not find the ID token valid, the
// dialog stays open with an error and the user can choose a provider again.
void LoginPromptDialog::onAccountTokensDownloaded()
{
    stopProgress();
    if (m_accountInfo->isIdTokenValid()) {
        close();
        return;
    }
    showError(m_ui->labelError, tr("Failed to log in, please try again."));
}

// Refuses acceptance, so a successful login has to leave through close().
bool LoginPromptDialog::doBeforeAccepted()
{
    return false;
}

// A show event comes at each showing, also when the window returns from being minimised, so the
// work here must bear repeating.
void LoginPromptDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    adjustButtonsWidthAndStyle({m_ui->btnLoginGoogle, m_ui->btnLoginFacebook, m_ui->btnLoginGithub,
                                m_ui->btnLoginQuillory});
}

void LoginPromptDialog::closeEvent(QCloseEvent *event)
{
    CustomDialog::closeEvent(event);
}

void LoginPromptDialog::hideEvent(QHideEvent *event)
{
    CustomDialog::hideEvent(event);
}
