/*
 * Presents the state of the shared AccountInfo and passes button presses on to it. A login starts
 * a progress display and a request; the answer comes back as a signal, which ends the progress and
 * either refreshes the labels or closes the dialog. The dialog deletes itself on closing, so it
 * must be created with new, and a caller's pointer is stale afterwards. Its slots leave through
 * close(), since done() swallows an accepted result.
 */
#include "app/account/AccountDialog.h"
#include "ui_AccountDialog.h"

#include "app/shell/SignalBus.h"
#include "appearance/scheme/Appearance.h"
#include "core/account/AccountInfo.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"

#include <QPushButton>

AccountDialog::AccountDialog(QWidget *parent)
    : CustomDialog(parent)
    , m_ui(new Ui::AccountDialog)
    , m_accountInfo(AccountInfo::get())
{
    m_ui->setupUi(this);
    // button() returns null for a standard button the form lacks, and the three are used unchecked
    // from here on, so the form has to keep Apply, Retry and Ok.
    m_btnLoginOrLogout = m_ui->buttonBox->button(QDialogButtonBox::Apply);
    m_btnRefresh = m_ui->buttonBox->button(QDialogButtonBox::Retry);
    m_btnOk = m_ui->buttonBox->button(QDialogButtonBox::Ok);
    setWindowTitle(tr("Your %1 Account").arg(tr("Quillory")));
    setAttribute(Qt::WA_DeleteOnClose);
    m_ui->iconApp->setSvgFilename(QStringLiteral(":/icons/quillory.svg"));
    m_ui->iconApp->setIconSize(90, 90);
    m_ui->iconApp->setFixedSize(90, 90);
    m_ui->busyIndicator->setAnimationDelay(60);
    m_ui->panelProgress->hide();

    m_btnLoginOrLogout->setText(m_accountInfo->isIdTokenValid() ? tr("Logout") : tr("Login"));
    m_btnRefresh->setText(tr("Refresh"));
    m_btnRefresh->hide();
    m_btnOk->setText(tr("OK"));
    m_btnOk->setAutoDefault(true);
    m_btnOk->setDefault(true);

    showAccountInfo();
    applyCurrentAppearance();

    connect(PreferencesData::get(), &PreferencesData::currentAppearanceChanged, this,
            &AccountDialog::applyCurrentAppearance);
    connect(m_btnLoginOrLogout, &QPushButton::clicked, this, &AccountDialog::onBtnLoginOrLogoutClicked);
    connect(m_btnRefresh, &QPushButton::clicked, this, &AccountDialog::onBtnRefreshClicked);
    connect(m_btnOk, &QPushButton::clicked, this, &AccountDialog::onBtnOkClicked);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // With the dialog as receiver, Qt drops these connections on its destruction, so a late answer
    // cannot reach a deleted object.
    connect(m_accountInfo, &AccountInfo::accountHttpResponseError, this, &AccountDialog::onAccountHttpResponseError);
    connect(m_accountInfo, &AccountInfo::accountTokensDownloaded, this, &AccountDialog::onAccountTokensDownloaded);
    connect(m_accountInfo, &AccountInfo::loggedIn, this, &AccountDialog::onLoggedIn);
    connect(SignalBus::get(), &SignalBus::beforeAppClosing, this, &AccountDialog::onBeforeAppClosing);
    adjustButtons();
}

AccountDialog::~AccountDialog()
{
    delete m_ui;
}

void AccountDialog::adjustButtons()
{
    adjustButtonsWidthAndStyle({m_btnLoginOrLogout, m_btnRefresh, m_btnOk});
}

void AccountDialog::showProgress(const QString &message)
{
    m_ui->labelProgressMsg->setText(message);
    m_ui->busyIndicator->startAnimation();
    m_ui->panelProgress->show();
    adjustButtons();
}

void AccountDialog::hideProgress()
{
    m_ui->busyIndicator->stopAnimation();
    m_ui->panelProgress->hide();
}

void AccountDialog::applyCurrentAppearance()
{
    const Appearance *appearance = Appearance::current();
    MacUtils::changeTitleBarColor(this, appearance->background.redF(), appearance->background.greenF(),
                                  appearance->background.blueF());
    m_ui->busyIndicator->setColor(appearance->foreground);
}

// Joins whichever parts exist: "First" and "Last" give "First Last", a last name alone gets no
// leading space, and two empty parts give the translated "Unprovided".
QString AccountDialog::buildAccountName()
{
    QString name;
    const QString firstName = m_accountInfo->firstName();
    const QString lastName = m_accountInfo->lastName();
    if (!firstName.isEmpty())
        name += firstName;
    if (!lastName.isEmpty()) {
        if (!name.isEmpty())
            name += QLatin1Char(' ');
        name += lastName;
    }
    return name.isEmpty() ? tr("Unprovided") : name;
}

void AccountDialog::showAccountInfo()
{
    m_ui->labelAccountName->setText(buildAccountName());
    m_ui->labelAccountEmail->setText(m_accountInfo->email());
    hideProgress();
    adjustButtons();
}

void AccountDialog::onBtnLoginOrLogoutClicked()
{
    // The account is asked again here instead of going by the button's text, which was set once in
    // the constructor.
    if (m_accountInfo->isIdTokenValid()) {
        // Clears the token and its stored copy; the account announces loggedOut.
        m_accountInfo->setIdTokenStr(QString());
        close();
        return;
    }
    showProgress(tr("Logging in..."));
    m_accountInfo->openLoginConsoleUrl();
    m_accountInfo->checkLoginStatus();
}

void AccountDialog::onBtnRefreshClicked()
{
    // With no valid token there is nothing to refresh, so the leftover is cleared and the dialog
    // closes.
    if (!m_accountInfo->isIdTokenValid()) {
        m_accountInfo->setIdTokenStr(QString());
        close();
        return;
    }
    showProgress(tr("Refreshing..."));
    m_accountInfo->refreshTokens();
}

void AccountDialog::onBtnOkClicked()
{
    close();
}

void AccountDialog::onBeforeAppClosing()
{
    QtLog::debug() << "AccountDialog::onBeforeAppClosing...";
    close();
}

void AccountDialog::onAccountHttpResponseError(QString errorMessage)
{
    QtLog::debug() << "AccountDialog::onAccountHttpResponseError - errorMessage=" << errorMessage;
    hideProgress();
}

void AccountDialog::onAccountTokensDownloaded()
{
    hideProgress();
    // New tokens may still be unusable. In that case the stored one is cleared as in a logout, and
    // the dialog closes rather than show an account that is not logged in.
    if (m_accountInfo->isIdTokenValid()) {
        showAccountInfo();
        return;
    }
    m_accountInfo->setIdTokenStr(QString());
    close();
}

void AccountDialog::onLoggedIn()
{
    close();
}

// Cancels the close that QDialog::accept() would bring, while a rejection passes through. In Qt
// the Retry button has the accept role too, so a press of it also ends here with Accepted and
// leaves the dialog open for the progress display.
void AccountDialog::done(int r)
{
    QtLog::debug() << "AccountDialog::done - r=" << r;
    // OK has the accept role, but closes through its own slot.
    if (r == QDialog::Accepted)
        return;
    QDialog::done(r);
}

bool AccountDialog::doBeforeAccepted()
{
    return true;
}
