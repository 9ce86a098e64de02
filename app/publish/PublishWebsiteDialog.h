#pragma once

#include "app/widgets/CustomDialog.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

class CustomCheckBox;
class HttpClient;
class Project;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QtBusyIndicator;
class SvgWidget;

// Where a project's website is published on the hosting service: a subdomain
// of the hosting domain, an optional custom domain, the site version and
// whether the site opens afterwards. While the user types, the names are
// checked with the service (800 ms after the last accepted edit); a reply that
// no longer matches the fields is dropped. Without a login (none taken, or
// one that has run out) the dialog says so and offers the login prompt; once
// logged in, the names are checked. Publish announces the request on the
// signal hub once the names were confirmed; the dialog writes nothing.
class PublishWebsiteDialog : public CustomDialog
{
    Q_OBJECT

public:
    static const int VERIFY_DELAY_MS = 800;

    PublishWebsiteDialog(const Project &project, QWidget *parent = nullptr);
    ~PublishWebsiteDialog() override;

    bool validateSubdomainInput(const QString &text);
    bool validateCustomDomainInput(const QString &text);
    void verifyDomainsFromServer();
    static QString buildCustomDomainMsg(const QString &customDomain);

    // The full host name of a subdomain text: the text, a point and the
    // hosting domain; the hosting domain alone for an empty text.
    static QString hostNameOf(const QString &subdomain);
    // The subdomain field's text for a stored subdomain.
    static QString subdomainPrefill(const QString &storedSubdomain);

    // The verification delay (800 ms by default).
    void setVerifyDelayMs(int ms);
    QTimer *verifyTimer() const { return m_verifyTimer; }
    QPushButton *publishButton() const { return m_btnPublish; }
    QPushButton *loginButton() const { return m_btnLogin; }

public slots:
    void onSubdomainEdited(const QString &text);
    void onCustomDomainEdited(const QString &text);
    void onHttpResponseError(QUrl url, QString errorMessage);
    void onHttpResponseRefused(QUrl url, int statusCode);
    void onHttpResponseReceived(QUrl url, int statusCode, QString statusReason, QByteArray response);

protected:
    bool doBeforeAccepted() override;
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void initVerifyTimer();
    void clearFlags();
    void onFieldEdited(bool valid);
    void stopProgress();
    void setCustomDomainIcon(const QString &svgFileName);
    // Says why a login is needed and shows the login button.
    void showLoginNeeded();
    // Runs the login prompt.
    void offerLogin();
    void onAccountInfoChanged();

    QString m_projectPath;
    HttpClient *m_httpClient;
    bool m_subdomainConfirmed = false;
    bool m_customDomainConfirmed = false;
    bool m_customDomainConnected = false;
    bool m_customDomainSslEnabled = false;
    bool m_loggedIn = false;
    // The service refused the login with the last check (status 401).
    bool m_loginRefused = false;
    QTimer *m_verifyTimer;

    QLabel *m_labelMessage = nullptr;
    SvgWidget *m_iconSubdomain = nullptr;
    QLineEdit *m_lineEditSubdomain = nullptr;
    QLabel *m_labelDomainSuffix = nullptr;
    QLabel *m_labelSubdomainMsg = nullptr;
    SvgWidget *m_iconCustomDomain = nullptr;
    QLineEdit *m_lineEditCustomDomain = nullptr;
    QLabel *m_labelCustomDomainMsg = nullptr;
    QLineEdit *m_lineEditSiteVersion = nullptr;
    QLabel *m_labelVersionMsg = nullptr;
    CustomCheckBox *m_checkBoxOpenWebsite = nullptr;
    QLabel *m_labelError = nullptr;
    QLabel *m_labelSslMsg = nullptr;
    QtBusyIndicator *m_busyIndicator = nullptr;
    QLabel *m_labelProgressMsg = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
    QPushButton *m_btnPublish = nullptr;
    QPushButton *m_btnCancel = nullptr;
    QPushButton *m_btnLogin = nullptr;
};
