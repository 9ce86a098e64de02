/*
 * Builds the publish form in code and lets Publish go through only after the server has confirmed
 * the names. The constructor lays out the widgets, fills them from the project and starts the
 * first check; later edits pass a local pattern check and then a single-shot timer that ends in
 * verifyDomainsFromServer. The reply is matched to the fields and sets the confirmation flags,
 * which doBeforeAccepted reads before it emits projectPublishRequested. m_loggedIn and
 * m_loginRefused decide which login message appears and when a check is repeated. An accepted edit
 * or a login change clears the flags, so a confirmation counts only for the names and login it was
 * given for.
 */
#include "app/publish/PublishWebsiteDialog.h"

#include "app/shell/SignalBus.h"
#include "app/toolbar/ToolbarDialogs.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "core/db/Project.h"
#include "core/files/FileUtils.h"
#include "core/platform/AppUtils.h"
#include "publisher/upload/ApiMessages.h"
#include "publisher/upload/ProjectSiteUploader.h"
#include "publisher/upload/VerifyDomainsRecords.h"
#include "utils/QtLog.h"
#include "utils/http/HttpClient.h"
#include "utils/mustache/Mustache.h"
#include "utils/widgets/QtBusyIndicator.h"
#include "utils/widgets/SvgWidget.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// One to 50 characters: a letter, digit or underscore, then up to 49 more that may also be
// hyphens. A point does not match, so a subdomain is a single label.
const char *const PUBLISH_SUBDOMAIN_PATTERN = "^[a-zA-Z0-9_][a-zA-Z0-9_-]{0,49}$";
// The lookahead limits the whole name to 4 to 255 characters. Each label before a point has 1 to
// 63 characters and neither starts nor ends with a hyphen; the last label needs at least two
// characters and takes no underscore. So "a.io" passes, while "a.b" fails on its length and on its
// last label.
const char *const PUBLISH_CUSTOM_DOMAIN_PATTERN =
    "^(?=.{4,255}$)([a-zA-Z0-9_]([a-zA-Z0-9_-]{0,61}[a-zA-Z0-9_])?\\.){1,126}[a-zA-Z0-9][a-zA-Z0-9-]{0,61}[a-zA-Z0-9]$";
const char *const PUBLISH_ICON_SSL = ":/icons/domain_ssl_enabled.svg";
const char *const PUBLISH_ICON_UNCONNECTED = ":/icons/domain_unconnected.svg";

// The parent owns the label. The object name lets style sheets and findChild reach it.
QLabel *publishLabel(const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    return label;
}

SvgWidget *publishIcon(const char *objectName, const char *svg, QWidget *parent)
{
    auto *icon = new SvgWidget(parent);
    icon->setObjectName(QLatin1String(objectName));
    icon->setFixedSize(20, 20);
    icon->setIconSize(20, 20);
    icon->setSvgFilename(QLatin1String(svg));
    return icon;
}
} // namespace

// The project is only read here and its path copied, so the dialog keeps no reference to it.
// buildForm has to run first, because the widget pointers used below are null until then.
PublishWebsiteDialog::PublishWebsiteDialog(const Project &project, QWidget *parent)
    : CustomDialog(parent)
    , m_projectPath(project.fullPath())
    , m_httpClient(new HttpClient(this))
    , m_verifyTimer(new QTimer(this))
{
    buildForm();
    initVerifyTimer();
    setWindowTitle(tr("Publish to Quillory Hosting"));
    // The path is escaped because the label shows markup: an ampersand or angle bracket in a
    // folder name would otherwise be read as HTML.
    m_labelMessage->setText(tr("Publish project \"<em>%1</em>\" as a website to Quillory hosting.")
                                .arg(m_projectPath.toHtmlEscaped()));
    // The validator blocks typed characters that can no longer lead to a match, but setText below
    // is not filtered by it. That is why a stored name still goes through validateSubdomainInput.
    m_lineEditSubdomain->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QLatin1String(PUBLISH_SUBDOMAIN_PATTERN)), this));
    m_lineEditCustomDomain->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QLatin1String(PUBLISH_CUSTOM_DOMAIN_PATTERN)), this));
    m_lineEditSiteVersion->setReadOnly(true);
    m_checkBoxOpenWebsite->setText(tr("Open the website after publishing"));
    m_checkBoxOpenWebsite->setChecked(project.openAfterPublish());
    // Set explicitly, so that the label does not have to guess from the text whether it is markup;
    // the DNS message is HTML.
    for (QLabel *label : {m_labelSubdomainMsg, m_labelCustomDomainMsg})
        label->setTextFormat(Qt::RichText);
    m_busyIndicator->setAnimationDelay(60);
    m_busyIndicator->setColor(Appearance::current()->foreground);
    m_labelProgressMsg->hide();

    // textEdited fires for the user's typing and not for setText, so filling in the fields below
    // starts no timer; the constructor asks for the first check itself.
    connect(m_lineEditSubdomain, &QLineEdit::textEdited, this, &PublishWebsiteDialog::onSubdomainEdited);
    connect(m_lineEditCustomDomain, &QLineEdit::textEdited, this, &PublishWebsiteDialog::onCustomDomainEdited);
    connect(m_httpClient, &HttpClient::httpResponseRefused, this, &PublishWebsiteDialog::onHttpResponseRefused);
    connect(m_httpClient, &HttpClient::httpResponseError, this, &PublishWebsiteDialog::onHttpResponseError);
    connect(m_httpClient, &HttpClient::httpResponseReceived, this, &PublishWebsiteDialog::onHttpResponseReceived);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_btnLogin, &QPushButton::clicked, this, &PublishWebsiteDialog::offerLogin);
    connect(AccountInfo::get(), &AccountInfo::accountInfoChanged, this, &PublishWebsiteDialog::onAccountInfoChanged);
    m_btnPublish->setText(tr("Publish"));
    m_btnCancel->setText(tr("Cancel"));
    m_btnLogin->setText(tr("Login"));
    adjustButtonsWidthAndStyle({m_btnPublish, m_btnCancel});
    m_btnLogin->hide();
    // The starting point for onAccountInfoChanged, which acts on a change against this value.
    m_loggedIn = AccountInfo::get()->isIdTokenValid();

    m_lineEditSubdomain->setText(subdomainPrefill(project.subdomain()));
    m_lineEditCustomDomain->setText(project.customDomain());
    m_lineEditSiteVersion->setText(project.siteVersion());
    // verifyDomainsFromServer checks the custom domain and the login itself, so only the subdomain
    // is tested here. With an unusable stored name Publish stays off until an accepted edit leads
    // to a reply that confirms the subdomain.
    if (validateSubdomainInput(m_lineEditSubdomain->text()))
        verifyDomainsFromServer();
    else
        m_btnPublish->setEnabled(false);
}

// Nothing is deleted by hand: the widgets, the HTTP client and the timer are owned through Qt's
// parent chain, which ends at this dialog.
PublishWebsiteDialog::~PublishWebsiteDialog() = default;

// Creates the widgets and places them, with few of their texts and none of the signal connections.
// Rows built without a parent are adopted when they are added to the form or the root layout.
void PublishWebsiteDialog::buildForm()
{
    setObjectName(QStringLiteral("PublishWebsiteDialog"));
    resize(480, 531);
    setMinimumWidth(480);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(15, 15, 15, 15);
    root->setSpacing(15);

    m_labelMessage = publishLabel("labelMessage", this);
    m_labelMessage->setWordWrap(true);
    root->addWidget(m_labelMessage);

    auto *form = new QFormLayout();
    form->setSpacing(10);
    root->addLayout(form);

    m_iconSubdomain = publishIcon("iconSubdomain", PUBLISH_ICON_SSL, this);
    m_lineEditSubdomain = new QLineEdit(this);
    m_lineEditSubdomain->setObjectName(QStringLiteral("lineEditSubdomain"));
    // Right-aligned so that the typed name stands directly against the domain suffix and the row
    // reads as one host name.
    m_lineEditSubdomain->setAlignment(Qt::AlignRight);
    m_labelDomainSuffix = publishLabel("labelQyDomainSuffix", this);
    // Shows the same point and domain that hostNameOf appends, so the user types the first part
    // alone.
    m_labelDomainSuffix->setText(QLatin1Char('.') + HostingSettings::siteDomain());
    auto *subdomainRow = new QHBoxLayout();
    subdomainRow->addWidget(m_iconSubdomain);
    subdomainRow->addWidget(m_lineEditSubdomain, 1);
    subdomainRow->addWidget(m_labelDomainSuffix);
    auto *label = publishLabel("label", this);
    label->setText(tr("Subdomain:"));
    form->addRow(label, subdomainRow);
    m_labelSubdomainMsg = publishLabel("labelSubdomainMsg", this);
    m_labelSubdomainMsg->setWordWrap(true);
    m_labelSubdomainMsg->setIndent(23);
    form->addRow(m_labelSubdomainMsg);

    m_iconCustomDomain = publishIcon("iconCustomDomain", PUBLISH_ICON_UNCONNECTED, this);
    m_lineEditCustomDomain = new QLineEdit(this);
    m_lineEditCustomDomain->setObjectName(QStringLiteral("lineEditCustomDomain"));
    auto *customRow = new QHBoxLayout();
    customRow->addWidget(m_iconCustomDomain);
    customRow->addWidget(m_lineEditCustomDomain, 1);
    auto *label3 = publishLabel("label_3", this);
    label3->setText(tr("Custom domain:"));
    form->addRow(label3, customRow);
    m_labelCustomDomainMsg = publishLabel("labelCustomDomainMsg", this);
    m_labelCustomDomainMsg->setWordWrap(true);
    m_labelCustomDomainMsg->setIndent(23);
    // Selectable by mouse and keyboard so that the DNS record values can be copied from the
    // message.
    m_labelCustomDomainMsg->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                    | Qt::LinksAccessibleByMouse);
    // The label opens a clicked link itself instead of emitting linkActivated.
    m_labelCustomDomainMsg->setOpenExternalLinks(true);
    form->addRow(m_labelCustomDomainMsg);

    m_lineEditSiteVersion = new QLineEdit(this);
    m_lineEditSiteVersion->setObjectName(QStringLiteral("lineEditSiteVersion"));
    // A placeholder is only drawn: for an empty version text() stays empty, and doBeforeAccepted
    // passes on that empty string, not "latest".
    m_lineEditSiteVersion->setPlaceholderText(QStringLiteral("latest"));
    auto *label2 = publishLabel("label_2", this);
    label2->setText(tr("Site version:"));
    form->addRow(label2, m_lineEditSiteVersion);
    m_labelVersionMsg = publishLabel("labelVersionMsg", this);
    form->addRow(m_labelVersionMsg);
    // Turns off the native focus ring on macOS; the attribute has no effect elsewhere.
    for (QLineEdit *edit : {m_lineEditSubdomain, m_lineEditCustomDomain, m_lineEditSiteVersion})
        edit->setAttribute(Qt::WA_MacShowFocusRect, false);

    m_checkBoxOpenWebsite = new CustomCheckBox(this);
    m_checkBoxOpenWebsite->setObjectName(QStringLiteral("checkBoxOpenWebsite"));
    m_checkBoxOpenWebsite->setMinimumSize(14, 14);
    root->addWidget(m_checkBoxOpenWebsite);
    m_labelError = publishLabel("labelError", this);
    m_labelError->setWordWrap(true);
    m_btnLogin = new QPushButton(this);
    m_btnLogin->setObjectName(QStringLiteral("btnLogin"));
    // Push buttons in a dialog are auto-default, so without this the Return key could trigger the
    // login instead of Publish.
    m_btnLogin->setAutoDefault(false);
    auto *errorRow = new QHBoxLayout();
    errorRow->addWidget(m_labelError, 1);
    errorRow->addWidget(m_btnLogin, 0, Qt::AlignTop);
    root->addLayout(errorRow);
    m_labelSslMsg = publishLabel("labelSslMsg", this);
    m_labelSslMsg->setWordWrap(true);
    m_labelSslMsg->setText(tr("Security (SSL) is automatically enabled for all subdomains and custom domains."));
    root->addWidget(m_labelSslMsg);
    // Takes up the spare height, so the button row stays at the bottom while messages above it
    // appear and disappear.
    root->addStretch(1);

    auto *bottom = new QHBoxLayout();
    bottom->setSpacing(5);
    m_busyIndicator = new QtBusyIndicator(this);
    m_busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    m_busyIndicator->setFixedSize(20, 20);
    m_labelProgressMsg = publishLabel("labelProgressMsg", this);
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // Publish is the box's standard Ok button under another text, so pressing it emits accepted.
    // The box owns both buttons.
    m_btnPublish = m_buttonBox->button(QDialogButtonBox::Ok);
    m_btnCancel = m_buttonBox->button(QDialogButtonBox::Cancel);
    bottom->addWidget(m_busyIndicator);
    bottom->addWidget(m_labelProgressMsg, 1);
    bottom->addWidget(m_buttonBox);
    root->addLayout(bottom);
}

void PublishWebsiteDialog::initVerifyTimer()
{
    // Single shot, so one pause in typing gives one check. Calling start on a running timer begins
    // the wait again.
    m_verifyTimer->setSingleShot(true);
    m_verifyTimer->setInterval(VERIFY_DELAY_MS);
    connect(m_verifyTimer, &QTimer::timeout, this, &PublishWebsiteDialog::verifyDomainsFromServer);
}

// Also applies to a wait already running, since Qt restarts an active timer with the new interval.
void PublishWebsiteDialog::setVerifyDelayMs(int ms)
{
    m_verifyTimer->setInterval(ms);
}

// The one place where a field text becomes a host name. Request, reply comparison and publish
// signal all use it, so they agree on the form: "blog" becomes "blog", a point and the hosting
// domain.
QString PublishWebsiteDialog::hostNameOf(const QString &subdomain)
{
    const QString domain = HostingSettings::siteDomain();
    return subdomain.isEmpty() ? domain : subdomain + QLatin1Char('.') + domain;
}

// Reverses hostNameOf: a stored full name loses the point and the hosting domain, a stored bare
// hosting domain gives an empty field, and a short name comes through unchanged apart from outer
// blanks.
QString PublishWebsiteDialog::subdomainPrefill(const QString &storedSubdomain)
{
    const QString domain = HostingSettings::siteDomain();
    QString name = storedSubdomain;
    name.remove(QLatin1Char('.') + domain, Qt::CaseSensitive);
    if (name == domain)
        return QString();
    return name.trimmed();
}

// ---- Validation and edits ----

bool PublishWebsiteDialog::validateSubdomainInput(const QString &text)
{
    // Empty text is accepted here, though the pattern wants at least one character, because it
    // stands for the hosting domain itself; the server then decides whether that may be used. The
    // text passed in must be the field's own, since hasAcceptableInput looks at the field.
    if (!text.isEmpty() && !m_lineEditSubdomain->hasAcceptableInput()) {
        showError(m_labelSubdomainMsg, tr("Subdomain can have at most 50 characters"));
        return false;
    }
    hideWidgetAdjustHeight(m_labelSubdomainMsg);
    return true;
}

bool PublishWebsiteDialog::validateCustomDomainInput(const QString &text)
{
    // An empty custom domain is valid because it is optional. On success the message is hidden,
    // which also removes an earlier DNS hint until the next reply brings it back.
    if (text.isEmpty() || m_lineEditCustomDomain->hasAcceptableInput()) {
        hideWidgetAdjustHeight(m_labelCustomDomainMsg);
        return true;
    }
    showError(m_labelCustomDomainMsg, tr("Custom domain is invalid"));
    return false;
}

// Forgets what the last reply confirmed. The Publish button is left as it is, so doBeforeAccepted
// has to test the flags again.
void PublishWebsiteDialog::clearFlags()
{
    m_subdomainConfirmed = false;
    m_customDomainConfirmed = false;
    m_customDomainConnected = false;
    m_customDomainSslEnabled = false;
}

void PublishWebsiteDialog::onFieldEdited(bool valid)
{
    if (!valid) {
        // Without a usable name there is nothing to ask the server, so no new wait is started.
        m_btnPublish->setEnabled(false);
        return;
    }
    // The flags describe the previous text. Clearing them at once makes doBeforeAccepted refuse a
    // press that comes before the timer has fired, while the button may still be enabled.
    clearFlags();
    // Restarted at every accepted edit: one check after the last one.
    m_verifyTimer->start();
}

void PublishWebsiteDialog::onSubdomainEdited(const QString &text)
{
    onFieldEdited(validateSubdomainInput(text));
}

void PublishWebsiteDialog::onCustomDomainEdited(const QString &text)
{
    onFieldEdited(validateCustomDomainInput(text));
}

// ---- Verification ----

void PublishWebsiteDialog::verifyDomainsFromServer()
{
    AccountInfo *account = AccountInfo::get();
    if (!account->isIdTokenValid()) {
        QtLog::debug() << "PublishWebsiteDialog::verifyDomainsFromServer - no valid login token";
        showLoginNeeded();
        return;
    }
    const QString subdomain = m_lineEditSubdomain->text();
    if (!validateSubdomainInput(subdomain))
        return;
    const QString customDomain = m_lineEditCustomDomain->text();
    if (!validateCustomDomainInput(customDomain))
        return;
    // The login token goes only to an encrypted address or the loopback one;
    // any other is answered like a request that failed on its way, later.
    const QString base = HostingSettings::websiteBaseUrl();
    const QUrl url(base + QStringLiteral("/__api__/") + QStringLiteral("v1") + QStringLiteral("/")
                   + QStringLiteral("verify_domains"));
    const QString problem = HostingSettings::serviceUrlProblem(base);
    if (!problem.isEmpty()) {
        // Queued so that the error appears once the caller has returned: a message set during
        // construction would be hidden again by showEvent. Qt drops the call if the dialog is
        // destroyed first.
        m_btnPublish->setEnabled(false);
        QMetaObject::invokeMethod(
            this, [this, url, problem]() { onHttpResponseError(url, problem); }, Qt::QueuedConnection);
        return;
    }

    // Off while the answer is pending. Only a matching reply that finds the subdomain valid turns
    // it on again, so after a failed request it stays off.
    m_btnPublish->setEnabled(false);
    m_busyIndicator->startAnimation();
    showWarning(m_labelProgressMsg, tr("Verifying domain names..."));
    m_labelProgressMsg->show();

    VerifyDomainsRequest request;
    request.appUuid = AppUtils::getAppUuid(QStringLiteral("app_uuid"));
    // The full host name is sent because onHttpResponseReceived compares the reply's subdomain
    // with hostNameOf of the field.
    request.subdomain = hostNameOf(subdomain);
    request.customDomain = customDomain;
    const QByteArray body = request.toJson();
    QtLog::debug() << "PublishWebsiteDialog::verifyDomainsFromServer - url=" << url.toString()
                   << ", body=" << QString::fromUtf8(body);
    m_httpClient->sendPostRequest(url, account->buildAuthHeaders(), QString::fromUtf8(body));
}

// Ends the busy state that verifyDomainsFromServer starts; both the reply and the error handler
// come through here.
void PublishWebsiteDialog::stopProgress()
{
    m_busyIndicator->stopAnimation();
    m_labelProgressMsg->hide();
}

void PublishWebsiteDialog::onHttpResponseError(QUrl url, QString errorMessage)
{
    QtLog::debug() << "PublishWebsiteDialog::onHttpResponseError - url=" << url.toString()
                   << ", errorMessage=" << errorMessage;
    // A refused login is no connection problem, so the login message and button take the place of
    // the network hint.
    if (m_loginRefused) {
        stopProgress();
        showLoginNeeded();
        return;
    }
    showError(m_labelError, ApiMessages::get()->translated(errorMessage) + QStringLiteral(" - ")
                                + tr("Please check your Internet connection"));
    stopProgress();
}

void PublishWebsiteDialog::onHttpResponseRefused(QUrl, int statusCode)
{
    // Said before the request's error: that error then offers the login.
    m_loginRefused = statusCode == 401;
}

void PublishWebsiteDialog::setCustomDomainIcon(const QString &svgFileName)
{
    m_iconCustomDomain->setSvgFilename(svgFileName);
}

void PublishWebsiteDialog::onHttpResponseReceived(QUrl url, int statusCode, QString statusReason,
                                                  QByteArray response)
{
    QtLog::debug() << "PublishWebsiteDialog::onHttpResponseReceived - url=" << url.toString()
                   << ", statusCode=" << statusCode << ", statusReason=" << statusReason
                   << ", response=" << QString::fromUtf8(response);
    // Done before the checks below, because each of them can return early and would otherwise
    // leave the indicator running.
    stopProgress();
    if (statusCode != 200) {
        showError(m_labelError, statusReason);
        return;
    }
    const VerifyDomainsResponse reply = VerifyDomainsResponse::fromJson(response);
    QtLog::debug() << "PublishWebsiteDialog::onHttpResponseReceived " << "- status=" << reply.statusText()
                   << ", subdomain=" << reply.subdomain << ", customDomain=" << reply.customDomain
                   << ", subdomainCloudValid=" << reply.subdomainCloudValid
                   << ", customDomainCloudValid=" << reply.customDomainCloudValid
                   << ", customDomainConnected=" << reply.customDomainConnected
                   << ", customDomainSslEnabled=" << reply.customDomainSslEnabled;
    // The request itself worked, but the service reports a failure in the reply body; its message
    // goes through ApiMessages for translation.
    if (!reply.status.success) {
        showError(m_labelError, ApiMessages::get()->translated(reply.status.errorMessage));
        return;
    }
    // Replies are matched to the fields by content: one for older input is dropped.
    if (hostNameOf(m_lineEditSubdomain->text()) != reply.subdomain
        || m_lineEditCustomDomain->text() != reply.customDomain) {
        // If "blo" was sent and the field now holds "blog", the two host names differ and the
        // reply changes neither the flags nor the button. The accepted edit has restarted the
        // timer, so a check for the new text follows.
        QtLog::debug() << "PublishWebsiteDialog::onHttpResponseReceived " << "- the response is out of date";
        return;
    }

    // Turns Publish on for the subdomain alone. The custom-domain part has to come after it, since
    // it may turn the button off again.
    if (reply.subdomainCloudValid) {
        hideWidgetAdjustHeight(m_labelSubdomainMsg);
        hideWidgetAdjustHeight(m_labelError);
        m_btnPublish->setEnabled(true);
    } else {
        // An empty field was checked as the bare hosting domain; when that is not valid the user
        // is asked for a name, as "taken" would make no sense.
        showError(m_labelSubdomainMsg, m_lineEditSubdomain->text().isEmpty() ? tr("Please input a Subdomain")
                                                                             : tr("Subdomain has been taken"));
    }

    if (!reply.customDomainCloudValid) {
        // With no custom domain entered this is no error: only the icon changes and Publish keeps
        // the state the subdomain gave it.
        if (!reply.customDomain.isEmpty()) {
            showError(m_labelCustomDomainMsg, tr("Custom domain has been used"));
            m_btnPublish->setEnabled(false);
        }
        setCustomDomainIcon(QLatin1String(PUBLISH_ICON_UNCONNECTED));
    } else if (reply.customDomainConnected) {
        setCustomDomainIcon(QLatin1String(reply.customDomainSslEnabled ? PUBLISH_ICON_SSL : PUBLISH_ICON_UNCONNECTED));
    } else {
        // Valid but not connected yet: the user sees the DNS record to add, and Publish stays
        // available because the site can go out under the subdomain meanwhile.
        if (!reply.customDomain.isEmpty())
            showWarning(m_labelCustomDomainMsg, buildCustomDomainMsg(reply.customDomain));
        setCustomDomainIcon(QLatin1String(PUBLISH_ICON_UNCONNECTED));
    }

    // Stored last, so the early returns above leave the flags untouched. doBeforeAccepted reads
    // the first two.
    m_subdomainConfirmed = reply.subdomainCloudValid;
    m_customDomainConfirmed = reply.customDomainCloudValid;
    m_customDomainConnected = reply.customDomainConnected;
    m_customDomainSslEnabled = reply.customDomainSslEnabled;
}

// Fills the template from the resources with two texts and a one-row table: record type CNAME, the
// custom domain as its name and the hosting target as its value.
QString PublishWebsiteDialog::buildCustomDomainMsg(const QString &customDomain)
{
    const QString templateText = FileUtils::readFileToString(QStringLiteral(":/template/custom_domain_msg.html"));
    QVariantHash values;
    values.insert(QStringLiteral("message1"),
                  tr("For this to work, please add the following DNS record(s) with your domain registrar:"));
    values.insert(QStringLiteral("message2"),
                  tr("It may take up to 24 hours to take effect. You can continue publishing using the subdomain."));
    values.insert(QStringLiteral("columnName1"), tr("Type"));
    values.insert(QStringLiteral("columnName2"), tr("Name"));
    values.insert(QStringLiteral("columnName3"), tr("Value"));
    values.insert(QStringLiteral("columnValue1"), QStringLiteral("CNAME"));
    values.insert(QStringLiteral("columnValue2"), customDomain);
    values.insert(QStringLiteral("columnValue3"), HostingSettings::customDomainTarget());
    QString html = Mustache::renderTemplate(templateText, values);
    // Drops whitespace that stands alone between two tags, so the label gets no blank text from
    // the template's line breaks and indents. Spaces inside a sentence stay.
    html.replace(QRegularExpression(QStringLiteral(">\\s+<")), QStringLiteral("><"));
    return html;
}

// ---- Login ----

void PublishWebsiteDialog::showLoginNeeded()
{
    const QString required = ProjectSiteUploader::ACCOUNT_REQUIRED_MESSAGE;
    // Three cases: the service refused the login, the login ran out, or there is none. Refusal
    // comes first because the token may still look valid locally.
    if (m_loginRefused)
        showError(m_labelError, ProjectSiteUploader::LOGIN_REJECTED_MESSAGE);
    else
        showError(m_labelError, AccountInfo::get()->hasLoginRunOut()
                                    ? tr("Your login has expired.") + QLatin1Char(' ') + required
                                    : required);
    m_btnLogin->show();
}

void PublishWebsiteDialog::offerLogin()
{
    QtLog::info() << "PublishWebsiteDialog::offerLogin - no valid login, offering it";
    ToolbarDialogs::get()->execLoginPrompt(this);
}

void PublishWebsiteDialog::onAccountInfoChanged()
{
    const bool loggedIn = AccountInfo::get()->isIdTokenValid();
    // A new login after a refused one is checked again, though both count.
    if (loggedIn == m_loggedIn && !(loggedIn && m_loginRefused))
        return;
    m_loggedIn = loggedIn;
    // Reset before showLoginNeeded, which would otherwise still report a refused login instead of
    // one that is missing or has expired.
    m_loginRefused = false;
    clearFlags();
    if (!loggedIn) {
        // What was confirmed was confirmed for the login that ran out.
        showLoginNeeded();
        return;
    }
    m_btnLogin->hide();
    hideWidgetAdjustHeight(m_labelError);
    // Fields left invalid are caught inside this call, so it can be made without testing them
    // first.
    verifyDomainsFromServer();
}

// ---- Acceptance ----

bool PublishWebsiteDialog::doBeforeAccepted()
{
    if (!AccountInfo::get()->isIdTokenValid() || m_loginRefused) {
        // Offered once the press has been handled: the prompt runs modally.
        showLoginNeeded();
        QTimer::singleShot(0, this, &PublishWebsiteDialog::offerLogin);
        return false;
    }
    // Also catches a press made between an edit and its reply, when the flags are cleared but the
    // button may still be on.
    if (!m_subdomainConfirmed) {
        showError(m_labelError, tr("Subdomain is invalid"));
        return false;
    }
    const QString customDomain = m_lineEditCustomDomain->text();
    // The custom domain needs confirming only if one is entered; an empty text is passed on as it
    // is.
    if (!customDomain.isEmpty() && !m_customDomainConfirmed) {
        showError(m_labelError, tr("Custom domain is invalid"));
        return false;
    }
    hideWidgetAdjustHeight(m_labelError);
    // The subdomain goes out as a full host name, so an empty field publishes to the hosting
    // domain itself.
    emit SignalBus::get()->projectPublishRequested(m_projectPath, hostNameOf(m_lineEditSubdomain->text()),
                                                   customDomain, m_lineEditSiteVersion->text(),
                                                   m_checkBoxOpenWebsite->checked());
    return true;
}

void PublishWebsiteDialog::showEvent(QShowEvent *event)
{
    CustomDialog::showEvent(event);
    // The message labels start hidden and take no height until there is something to say.
    for (QWidget *widget : {m_labelSubdomainMsg, m_labelCustomDomainMsg, m_labelVersionMsg, m_labelError})
        hideWidgetAdjustHeight(widget);
    // The loop above has just hidden the error label, including a login message set by the
    // constructor's check, so it is shown again here.
    if (!AccountInfo::get()->isIdTokenValid())
        showLoginNeeded();
}
