/*
 * Exercises the publish dialog against a hosting service started locally, and compares what the
 * user sees with what the service's journal recorded. The service is started once, then
 * reconfigured before each test row together with the stored base address and login, because some
 * tests overwrite these. Most tests open the dialog through one helper that waits for the first
 * domain check, then edit names, press Publish or feed in a reply. Publishing itself is observed
 * only as a signal on SignalBus. The login tests also script the modal dialogs, since the login
 * prompt opens on top of the publish dialog.
 */
#include "ToolbarTestSupport.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/publish/PublishWebsiteDialog.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/TopRightToolbar.h"
#include "app/widgets/SvgButton.h"
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "core/db/Project.h"
#include "publisher/upload/VerifyDomainsRecords.h"
#include "support/HostingStandIn.h"
#include "support/LogCapture.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/TestKeys.h"
#include "support/WidgetGrab.h"
#include "utils/QtLog.h"
#include "utils/widgets/SvgWidget.h"

#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

const QString PUBLISH_TEST_DOMAIN = QStringLiteral("sites.example");

// Searches the whole child tree by object name, so the names passed in must match those set in the
// dialog. A miss is logged and gives null; the callers here use the result without checking it,
// and the warning then tells which name was wrong.
template<typename T>
T *publishChild(QWidget *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no child %s", name);
    return widget;
}

// A hidden label counts as empty, so a test can compare with an empty string whether the dialog
// cleared the message or hid it. isHidden() looks at the label's own flag and not at its parents,
// so the text can still be read when the dialog itself is closed.
QString labelText(QWidget *dialog, const char *name)
{
    QLabel *label = publishChild<QLabel>(dialog, name);
    return label->isHidden() ? QString() : label->text();
}

Project publishProject(const QString &subdomain, const QString &customDomain = QString(),
                       const QString &siteVersion = QString())
{
    Project project(QStringLiteral("/home/writer/Garden"));
    project.setSubdomain(subdomain);
    project.setCustomDomain(customDomain);
    project.setSiteVersion(siteVersion);
    // This flag comes back as the last argument of projectPublishRequested, which
    // publishNeedsConfirmedNames() compares with false.
    project.setOpenAfterPublish(false);
    return project;
}

} // namespace

// Qt Test runs each slot once per row of its _data slot, with init() before and cleanup() after
// every row. The class is declared in a .cpp file, so the .moc include at the end is needed for
// its meta-object.
class TstBottomBarPublish : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void subdomainPrefill_data();
    void subdomainPrefill();
    void namesAreValidated_data();
    void namesAreValidated();
    void requestBodyIsIndentedJson();
    void repliesOfTheService_data();
    void repliesOfTheService();
    void burstOfTypingSendsOneRequest();
    void staleReplyIsIgnored();
    void publishNeedsConfirmedNames_data();
    void publishNeedsConfirmedNames();
    void failuresAreShown_data();
    void failuresAreShown();
    void loginNeededIsOffered_data();
    void loginNeededIsOffered();
    void refusedLoginIsOffered();
    void grabDialog();

private:
    // A shown dialog whose construction-time check has been answered.
    std::unique_ptr<PublishWebsiteDialog> openDialog(const Project &project);
    // Counts the checks that reached the local service. Tests compare it with absolute numbers,
    // such as 1 right after opening a dialog, so the journal has to start empty for each row.
    int verifyCalls() const { return m_standIn.journal(QStringLiteral("verify_domains")).size(); }

    HostingStandIn m_standIn;
    // The private half goes to the service and the public half into the settings. Both must come
    // from the same pair, or the login set in init() would not be accepted.
    TestKeyPair m_keys;
    QString m_dir;
};

void TstBottomBarPublish::initTestCase()
{
    QtLog::init(QStringLiteral("bottombarpublish-test.log"), true);
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("publish"));
    m_keys = TestKeyPair::make(m_dir);
    // A skip in initTestCase() skips every test of the class, so without openssl nothing here is
    // run.
    if (!m_keys.isValid())
        QSKIP("openssl is not installed");
    QVERIFY(m_standIn.start(m_dir + QStringLiteral("/service"), {QStringLiteral("--key"), m_keys.privateKeyPath}));
    // The dialog and the account read their hosting values from QSettings, so these must be
    // written before the first login or dialog. They stay the same for the whole run; the base
    // address is left to init() because a test changes it.
    QSettings settings;
    settings.setValue(HostingSettings::TOKEN_ISSUER_KEY, QStringLiteral("quillory"));
    settings.setValue(HostingSettings::TOKEN_PUBLIC_KEY_KEY, QString::fromLatin1(m_keys.publicKeyPem));
    settings.setValue(HostingSettings::SITE_DOMAIN_KEY, PUBLISH_TEST_DOMAIN);
    settings.setValue(HostingSettings::CUSTOM_DOMAIN_TARGET_KEY, QStringLiteral("cname.sites.example"));
    settings.sync();
}

void TstBottomBarPublish::init()
{
    // The bare hosting domain is no site of its own.
    QVERIFY(m_standIn.configure({QStringLiteral("--taken-host"), PUBLISH_TEST_DOMAIN,
                                 QStringLiteral("--taken-host"), QStringLiteral("taken.") + PUBLISH_TEST_DOMAIN,
                                 QStringLiteral("--used-domain"), QStringLiteral("used.example.org"),
                                 QStringLiteral("--connected-domain"), QStringLiteral("plain.example.org"),
                                 QStringLiteral("--ssl-domain"), QStringLiteral("secure.example.org")}));
    // Written again for every row because failuresAreShown() points it at other addresses.
    QSettings().setValue(HostingSettings::WEBSITE_BASE_URL_KEY, m_standIn.apiBase());
    // Several tests drop or replace the login, so each row starts with a new one. The check also
    // shows that the key pair and the issuer in the settings fit the service's tokens.
    QVERIFY(AccountInfo::get()->setIdTokenStr(m_standIn.token()));
}

void TstBottomBarPublish::cleanup()
{
    // Objects given to deleteLater() are destroyed only when such events are delivered. Doing it
    // here keeps widgets of one row from living on into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::unique_ptr<PublishWebsiteDialog> TstBottomBarPublish::openDialog(const Project &project)
{
    auto dialog = std::make_unique<PublishWebsiteDialog>(project);
    // The first check belongs to construction, so this shorter delay matters only for later edits.
    // Tests that must act before a check goes out set a long delay afterwards.
    dialog->setVerifyDelayMs(30);
    dialog->show();
    // The progress label shows from a request until its answer.
    QLabel *progress = publishChild<QLabel>(dialog.get(), "labelProgressMsg");
    // If no request is under way the label is hidden already and the wait ends at once. A timeout
    // only warns, so the calling test goes on and fails at its own comparison.
    if (!QTest::qWaitFor([progress]() { return progress->isHidden(); }, 20000))
        qWarning("the domain check got no answer");
    return dialog;
}

void TstBottomBarPublish::subdomainPrefill_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("field");
    QTest::newRow("name with the hosting domain") << "garden.sites.example" << "garden";
    QTest::newRow("the hosting domain alone") << "sites.example" << "";
    QTest::newRow("plain name with spaces") << " garden " << "garden";
    // The hosting domain is cut off only on an exact match of case, so this name is kept whole.
    QTest::newRow("other case is kept") << "garden.SITES.example" << "garden.SITES.example";
    QTest::newRow("empty") << "" << "";
}

void TstBottomBarPublish::subdomainPrefill()
{
    QFETCH(QString, stored);
    QFETCH(QString, field);
    QCOMPARE(PublishWebsiteDialog::subdomainPrefill(stored), field);
    // The second check goes the other way, from the field to the full host: "garden" gives
    // garden.sites.example, while an empty field gives the bare hosting domain without a leading
    // point.
    QCOMPARE(PublishWebsiteDialog::hostNameOf(field),
             field.isEmpty() ? PUBLISH_TEST_DOMAIN : field + QLatin1Char('.') + PUBLISH_TEST_DOMAIN);
}

void TstBottomBarPublish::namesAreValidated_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");
    // The subdomain field has one message for all its faults, so a leading dash or a point is
    // answered with the text about length too.
    const QString tooLong = QStringLiteral("Subdomain can have at most 50 characters");
    const QString badDomain = QStringLiteral("Custom domain is invalid");
    QTest::newRow("subdomain plain") << "sub" << "my-garden_2" << true << "";
    QTest::newRow("subdomain empty") << "sub" << "" << true << "";
    // 50 characters is the longest name accepted; the next row, with 51, is the first one refused.
    QTest::newRow("subdomain 50") << "sub" << QString(50, QLatin1Char('a')) << true << "";
    QTest::newRow("subdomain 51") << "sub" << QString(51, QLatin1Char('a')) << false << tooLong;
    QTest::newRow("subdomain leading dash") << "sub" << "-garden" << false << tooLong;
    QTest::newRow("subdomain with point") << "sub" << "my.garden" << false << tooLong;
    QTest::newRow("domain plain") << "custom" << "blog.example.org" << true << "";
    QTest::newRow("domain empty") << "custom" << "" << true << "";
    QTest::newRow("domain without point") << "custom" << "localhost" << false << badDomain;
    QTest::newRow("domain trailing dash") << "custom" << "blog.example-" << false << badDomain;
    QTest::newRow("domain too short") << "custom" << "a.b" << false << badDomain;
    QTest::newRow("domain with space") << "custom" << "my blog.org" << false << badDomain;
}

void TstBottomBarPublish::namesAreValidated()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    // The login is dropped for this row only; init() stores a new one before the next.
    AccountInfo::get()->setIdTokenStr(QString());
    auto dialog = openDialog(publishProject(QStringLiteral("garden")));
    const bool subdomain = field == QLatin1String("sub");
    QLineEdit *edit = publishChild<QLineEdit>(dialog.get(), subdomain ? "lineEditSubdomain" : "lineEditCustomDomain");
    // setText() does not emit textEdited(), which Qt reserves for input by the user. The edit
    // handlers are therefore called directly further down.
    edit->setText(text);
    const bool result = subdomain ? dialog->validateSubdomainInput(text) : dialog->validateCustomDomainInput(text);
    QCOMPARE(result, valid);
    QCOMPARE(labelText(dialog.get(), subdomain ? "labelSubdomainMsg" : "labelCustomDomainMsg"), message);
    // An invalid edit disables Publish and starts no check.
    dialog->publishButton()->setEnabled(true);
    if (subdomain)
        dialog->onSubdomainEdited(text);
    else
        dialog->onCustomDomainEdited(text);
    // Publish was enabled by hand just before the edit, so a disabled button can only come from
    // the edit handler. A valid name leaves the button alone and starts the timer for the next
    // check.
    QCOMPARE(dialog->publishButton()->isEnabled(), valid);
    QCOMPARE(dialog->verifyTimer()->isActive(), valid);
}

void TstBottomBarPublish::requestBodyIsIndentedJson()
{
    auto dialog = openDialog(publishProject(QStringLiteral("garden"), QStringLiteral("blog.example.org")));
    const QList<QJsonObject> calls = m_standIn.journal(QStringLiteral("verify_domains"));
    QCOMPARE(calls.size(), 1);
    const QString body = calls.first().value(QStringLiteral("body")).toString();
    VerifyDomainsRequest request;
    // The identifier is not known to the test, so it is taken from the recorded body. The rest of
    // the request is built from known values, and the whole text is then compared character by
    // character.
    request.appUuid = QJsonDocument::fromJson(body.toUtf8()).object().value(QStringLiteral("app_uuid")).toString();
    request.subdomain = QStringLiteral("garden.") + PUBLISH_TEST_DOMAIN;
    request.customDomain = QStringLiteral("blog.example.org");
    QVERIFY(!request.appUuid.isEmpty());
    QCOMPARE(body, QString::fromUtf8(request.toJson()));
    // Comparing with toJson() alone would still pass if the format changed on both sides, so key
    // order and the indentation by four spaces are checked on the text itself.
    QVERIFY(body.indexOf(QStringLiteral("\"app_uuid\"")) < body.indexOf(QStringLiteral("\"custom_domain\"")));
    QVERIFY(body.contains(QStringLiteral("\n    \"subdomain\"")));
}

void TstBottomBarPublish::repliesOfTheService_data()
{
    QTest::addColumn<QString>("subdomain");
    QTest::addColumn<QString>("customDomain");
    QTest::addColumn<bool>("publishEnabled");
    QTest::addColumn<QString>("subdomainMsg");
    // Matched as a part of the message, because the text for an unconnected domain is a longer
    // piece of HTML. An empty value means that no message may be shown at all.
    QTest::addColumn<QString>("customMsgPart");
    QTest::addColumn<QString>("icon");
    // Only a domain with SSL changes the icon. A domain that is connected but has no SSL still
    // shows this one, though it gives no message.
    const QString unconnected = QStringLiteral(":/icons/domain_unconnected.svg");
    QTest::newRow("free name") << "garden" << "" << true << "" << "" << unconnected;
    QTest::newRow("taken name") << "taken" << "" << false << "Subdomain has been taken" << "" << unconnected;
    // An empty field stands for the bare hosting domain, which init() lists as taken; the dialog
    // must ask for a name here and not report it as taken.
    QTest::newRow("empty name") << "" << "" << false << "Please input a Subdomain" << "" << unconnected;
    QTest::newRow("domain used elsewhere") << "garden" << "used.example.org" << false << ""
                                           << "Custom domain has been used" << unconnected;
    // A domain that is not connected does not block publishing. The user gets the instructions for
    // the DNS entry and Publish stays enabled.
    QTest::newRow("domain not connected yet") << "garden" << "new.example.org" << true << ""
                                              << "<td align=\"left\" style=\"padding-right: 10px;\">new.example.org</td>"
                                              << unconnected;
    QTest::newRow("domain connected") << "garden" << "plain.example.org" << true << "" << "" << unconnected;
    QTest::newRow("domain with ssl") << "garden" << "secure.example.org" << true << "" << ""
                                     << ":/icons/domain_ssl_enabled.svg";
}

void TstBottomBarPublish::repliesOfTheService()
{
    QFETCH(QString, subdomain);
    QFETCH(QString, customDomain);
    QFETCH(bool, publishEnabled);
    QFETCH(QString, subdomainMsg);
    QFETCH(QString, customMsgPart);
    QFETCH(QString, icon);
    auto dialog = openDialog(publishProject(subdomain, customDomain));
    // Opening the dialog must cost exactly one request, whatever the names are.
    QCOMPARE(verifyCalls(), 1);
    QCOMPARE(dialog->publishButton()->isEnabled(), publishEnabled);
    QCOMPARE(labelText(dialog.get(), "labelSubdomainMsg"), subdomainMsg);
    const QString customMsg = labelText(dialog.get(), "labelCustomDomainMsg");
    if (customMsgPart.isEmpty())
        QCOMPARE(customMsg, QString());
    else
        QVERIFY2(customMsg.contains(customMsgPart), qPrintable(customMsg));
    if (customDomain == QLatin1String("new.example.org")) {
        QVERIFY(customMsg.contains(QStringLiteral("CNAME")));
        // The target shown to the user comes from the setting written in initTestCase().
        QVERIFY(customMsg.contains(QStringLiteral("cname.sites.example")));
        // The pattern finds blanks or line breaks between two tags, and the message must contain
        // none.
        QVERIFY(!customMsg.contains(QRegularExpression(QStringLiteral(">\\s+<"))));
    }
    QCOMPARE(publishChild<SvgWidget>(dialog.get(), "iconCustomDomain")->svgFilename(), icon);
}

void TstBottomBarPublish::burstOfTypingSendsOneRequest()
{
    auto dialog = openDialog(publishProject(QStringLiteral("gar")));
    QCOMPARE(verifyCalls(), 1);
    QLineEdit *edit = publishChild<QLineEdit>(dialog.get(), "lineEditSubdomain");
    edit->setFocus();
    // Puts the cursor behind "gar" without selecting it, so the typed letters are added and do not
    // replace the text.
    edit->end(false);
    QTest::keyClicks(edit, QStringLiteral("den-notes"));
    // Letters the validator refuses never reach the field.
    QTest::keyClicks(edit, QStringLiteral("!."));
    QCOMPARE(edit->text(), QStringLiteral("garden-notes"));
    // Nine accepted letters have been typed, yet the timer is still waiting and the count is still
    // the one from opening. The check goes out only once the delay has passed.
    QVERIFY(dialog->verifyTimer()->isActive());
    QCOMPARE(verifyCalls(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(verifyCalls(), 2, 20000);
    // The button is enabled by the answer, so this waits for the whole round trip before the
    // recorded name is read.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->publishButton()->isEnabled(), 20000);
    QCOMPARE(m_standIn.journal(QStringLiteral("verify_domains")).last().value(QStringLiteral("subdomain")).toString(),
             QStringLiteral("garden-notes.") + PUBLISH_TEST_DOMAIN);
    // Gives a surplus request that is already queued the chance to go out before the final count.
    QCoreApplication::processEvents();
    QCOMPARE(verifyCalls(), 2);
}

void TstBottomBarPublish::staleReplyIsIgnored()
{
    auto dialog = openDialog(publishProject(QStringLiteral("taken")));
    QVERIFY(!dialog->publishButton()->isEnabled());
    QCOMPARE(labelText(dialog.get(), "labelSubdomainMsg"), QStringLiteral("Subdomain has been taken"));
    // The user typed on; a late reply for the earlier name must change nothing.
    QLineEdit *edit = publishChild<QLineEdit>(dialog.get(), "lineEditSubdomain");
    edit->setText(QStringLiteral("takenx"));
    // The reply contradicts the present state in every visible point: the name is free, and the
    // domain is connected with SSL. If it were applied, the button, the message or the icon would
    // change.
    const QByteArray stale = QJsonDocument(QJsonObject{
        {"status", QJsonObject{{"success", true}, {"error_message", ""}}},
        {"subdomain", QStringLiteral("taken.") + PUBLISH_TEST_DOMAIN},
        {"custom_domain", ""},
        {"subdomain_cloud_valid", true},
        {"custom_domain_cloud_valid", true},
        {"custom_domain_connected", true},
        {"custom_domain_ssl_enabled", true}}).toJson();
    // Has to exist before the handler is called, since the log line is the proof that the reply
    // was rejected and did not just happen to change nothing.
    LogCapture log;
    // Calling the handler directly fixes the order of edit and reply, which a real late answer
    // would leave to chance.
    dialog->onHttpResponseReceived(QUrl(m_standIn.apiBase()), 200, QStringLiteral("OK"), stale);
    QVERIFY(log.texts(QtDebugMsg).join('\n').contains(QStringLiteral("- the response is out of date")));
    QVERIFY(!dialog->publishButton()->isEnabled());
    QCOMPARE(labelText(dialog.get(), "labelSubdomainMsg"), QStringLiteral("Subdomain has been taken"));
    QCOMPARE(publishChild<SvgWidget>(dialog.get(), "iconCustomDomain")->svgFilename(),
             QStringLiteral(":/icons/domain_unconnected.svg"));
    QSignalSpy requested(SignalBus::get(), &SignalBus::projectPublishRequested);
    // A disabled button ignores clicks, so it is enabled by hand. This shows that Publish itself
    // checks whether the present name was confirmed and does not rely on the button's state.
    dialog->publishButton()->setEnabled(true);
    QTest::mouseClick(dialog->publishButton(), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QCOMPARE(requested.size(), 0);
    QCOMPARE(labelText(dialog.get(), "labelError"), QStringLiteral("Subdomain is invalid"));
}

void TstBottomBarPublish::publishNeedsConfirmedNames_data()
{
    QTest::addColumn<QString>("customDomain");
    QTest::addColumn<QString>("siteVersion");
    // When set, one letter is typed before Publish is pressed, which turns the confirmed "garden"
    // into the unchecked "gardens".
    QTest::addColumn<bool>("editFirst");
    QTest::addColumn<QString>("error");
    QTest::newRow("confirmed, no version") << "" << "" << false << "";
    QTest::newRow("confirmed with domain and version") << "secure.example.org" << "v2" << false << "";
    QTest::newRow("pressed before the check") << "" << "" << true << "Subdomain is invalid";
}

void TstBottomBarPublish::publishNeedsConfirmedNames()
{
    QFETCH(QString, customDomain);
    QFETCH(QString, siteVersion);
    QFETCH(bool, editFirst);
    QFETCH(QString, error);
    auto dialog = openDialog(publishProject(QStringLiteral("garden"), customDomain, siteVersion));
    QVERIFY(dialog->publishButton()->isEnabled());
    // Set only after the first check was answered. With a minute of delay, the check for an edited
    // name cannot run before the click.
    dialog->setVerifyDelayMs(60000);
    if (editFirst) {
        QLineEdit *edit = publishChild<QLineEdit>(dialog.get(), "lineEditSubdomain");
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_S);
    }
    QSignalSpy requested(SignalBus::get(), &SignalBus::projectPublishRequested);
    QTest::mouseClick(dialog->publishButton(), Qt::LeftButton);
    if (!error.isEmpty()) {
        QCOMPARE(requested.size(), 0);
        QVERIFY(dialog->isVisible());
        QCOMPARE(labelText(dialog.get(), "labelError"), error);
        return;
    }
    // The dialog object outlives its closing because the test owns it, so the result can still be
    // read.
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QCOMPARE(requested.size(), 1);
    // The signal carries the project path, the full host name and not just the field's text, the
    // custom domain, the site version and the open-after-publish flag. Listeners depend on this
    // order.
    QCOMPARE(requested.first(), QVariantList({QStringLiteral("/home/writer/Garden"),
                                              QStringLiteral("garden.") + PUBLISH_TEST_DOMAIN, customDomain,
                                              siteVersion, false}));
}

void TstBottomBarPublish::failuresAreShown_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("error");
    // Counts what reached the local service. The first and last rows point the dialog at another
    // address, so only a refusal by the service itself is recorded.
    QTest::addColumn<int>("requests");
    QTest::newRow("service unreachable") << "network" << "Please check your Internet connection" << 0;
    QTest::newRow("service refuses") << "refused" << "Invalid request" << 1;
    QTest::newRow("plain http address") << "insecure" << "the address must begin with https://" << 0;
}

void TstBottomBarPublish::failuresAreShown()
{
    QFETCH(QString, failure);
    QFETCH(QString, error);
    QFETCH(int, requests);
    QTcpServer closed;
    if (failure == QLatin1String("network")) {
        // A port that was free a moment ago: nothing answers there.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // This address is plain http as well, yet the row expects the connection message and not
        // the one about https, so the loopback address must pass the https rule.
        QSettings().setValue(HostingSettings::WEBSITE_BASE_URL_KEY, QStringLiteral("http://127.0.0.1:%1").arg(port));
    } else if (failure == QLatin1String("refused")) {
        // The number is the HTTP status. A refusal that arrives with status 200 can be told only
        // from the content of the answer, so the dialog must not take the status as success.
        QVERIFY(m_standIn.configure({QStringLiteral("--fail"), QStringLiteral("verify_domains:200")}));
    } else {
        QSettings().setValue(HostingSettings::WEBSITE_BASE_URL_KEY, QStringLiteral("http://hosting.example.org"));
    }
    auto dialog = openDialog(publishProject(QStringLiteral("garden")));
    if (!error.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(!labelText(dialog.get(), "labelError").isEmpty(), 20000);
    QVERIFY2(labelText(dialog.get(), "labelError").contains(error), qPrintable(labelText(dialog.get(), "labelError")));
    QCOMPARE(verifyCalls(), requests);
    QVERIFY(!dialog->publishButton()->isEnabled());
    // Nothing was confirmed: Publish keeps the dialog open.
    QSignalSpy requested(SignalBus::get(), &SignalBus::projectPublishRequested);
    // Enabled by hand so that the click is delivered. The refusal then replaces the earlier
    // failure text in the same label.
    dialog->publishButton()->setEnabled(true);
    QTest::mouseClick(dialog->publishButton(), Qt::LeftButton);
    QCOMPARE(requested.size(), 0);
    QCOMPARE(labelText(dialog.get(), "labelError"), QStringLiteral("Subdomain is invalid"));
}

// Publish opened from the top bar without a login that counts: the dialog
// says why, as the publish child does, and offers the login prompt, from its
// own button and from Publish; once logged in, the names are checked and the
// site can be published.
void TstBottomBarPublish::loginNeededIsOffered_data()
{
    QTest::addColumn<bool>("ranOut");
    // Decides how the scripted login prompt ends: with a new login, or rejected without one.
    QTest::addColumn<bool>("logsIn");
    QTest::addColumn<QString>("message");
    const QString required = QStringLiteral("A user account is required to publish websites to Quillory hosting.");
    QTest::newRow("login ran out, logs in again") << true << true << "Your login has expired. " + required;
    QTest::newRow("login ran out, declines") << true << false << "Your login has expired. " + required;
    QTest::newRow("never logged in, logs in") << false << true << required;
}

// The click on the toolbar returns only after the publish dialog is finished, so the dialog is
// driven from inside a scripted answer. The login prompt is answered while that first answer is
// still running.
void TstBottomBarPublish::loginNeededIsOffered()
{
    QFETCH(bool, ranOut);
    QFETCH(bool, logsIn);
    QFETCH(QString, message);
    const QString projectPath = ToolbarTest::makeProject(QStringLiteral("garden"));
    Project record(projectPath);
    record.setName(QStringLiteral("garden"));
    record.setSubdomain(QStringLiteral("garden.") + PUBLISH_TEST_DOMAIN);
    // The project opened below is built from its path alone, so the subdomain is put into the
    // database.
    AppConfigDatabase::instance()->projectDao.addOrUpdate(record);
    AccountInfo *account = AccountInfo::get();
    if (ranOut) {
        // Taken while it held; the service's tokens count for 13 hours.
        QVERIFY(account->setIdTokenStr(m_standIn.token()));
        // Two days are 48 hours, well past the 13 hours a token counts, so moving the clock makes
        // a real token expire without waiting.
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(2);
        account->setClock([later]() { return later; });
        QVERIFY(!account->isIdTokenValid());
    } else {
        account->setIdTokenStr(QString());
    }
    // Made after the login was dropped: the top bar offers the login itself
    // when one is dropped while it is there.
    ProjectsTreeModel projects;
    QStringListModel openFiles;
    TopRightToolbar toolbar(&projects, &openFiles);
    projects.openProject(Project(projectPath));
    QSignalSpy requested(SignalBus::get(), &SignalBus::projectPublishRequested);
    ScriptedModalCalls modal;
    // The login prompt, as the browser login ends: with a fresh login, or none.
    const ScriptedModalCalls::DialogAnswer loginPrompt = [&](QDialog &) {
        if (!logsIn)
            return int(QDialog::Rejected);
        // The clock must go back before the new token is set: seen from two days ahead, a fresh
        // token would have run out too.
        account->setClock(nullptr);
        account->setIdTokenStr(m_standIn.token());
        return int(QDialog::Accepted);
    };
    // Findings are kept in these variables and compared after the click. QCOMPARE and QVERIFY
    // leave the function with a plain return on failure, which a lambda returning int cannot do.
    QString shown;
    bool offered = false;
    QString afterPress;
    int promptsAfterPress = 0;
    const ScriptedModalCalls::DialogAnswer publishDialog = [&](QDialog &dialog) {
        auto *publish = qobject_cast<PublishWebsiteDialog *>(&dialog);
        if (!publish)
            return int(QDialog::Rejected);
        publish->setVerifyDelayMs(30);
        dialog.show();
        QTest::qWaitForWindowExposed(&dialog);
        shown = labelText(&dialog, "labelError");
        offered = publish->loginButton()->isVisible();
        // The row's name becomes part of the picture's name, with blanks turned into dashes:
        // "login ran out, declines" ends as login-ran-out,-declines.
        const QString fault = WidgetGrab::grabAndCheck(&dialog, WidgetGrab::folder(QStringLiteral("bottombar")),
                                                       QStringLiteral("publishdialog-login-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        if (!fault.isEmpty())
            qWarning("%s", qPrintable(fault));
        // Publish offers the login as well, and publishes nothing.
        QTest::mouseClick(publish->publishButton(), Qt::LeftButton);
        QTest::qWaitFor([&modal]() { return modal.calls.size() >= 2; }, 10000);
        // The publish dialog is the first recorded call, so one is taken off to leave the login
        // prompts: two calls mean one prompt.
        promptsAfterPress = modal.calls.size() - 1;
        if (!logsIn) {
            afterPress = labelText(&dialog, "labelError");
            // Rejecting ends a dialog that is still open. If the press had closed it, its own
            // result is passed on.
            return dialog.isVisible() ? int(QDialog::Rejected) : dialog.result();
        }
        // Logged in: the names are checked, and Publish publishes.
        QTest::qWaitFor([publish]() { return publish->publishButton()->isEnabled(); }, 20000);
        afterPress = labelText(&dialog, "labelError");
        QTest::mouseClick(publish->publishButton(), Qt::LeftButton);
        return dialog.result();
    };
    // Answers are used in the order of the calls: first the publish dialog, then the prompt it
    // opens.
    modal.answers << QVariant::fromValue(publishDialog) << QVariant::fromValue(loginPrompt);

    QTest::mouseClick(toolbar.publishBtn(), Qt::LeftButton);
    // AccountInfo is shared by all tests, and in the declining row the prompt leaves the shifted
    // clock in place. It is reset before the comparisons, because a failing one would leave the
    // function early.
    account->setClock(nullptr);

    QCOMPARE(modal.calls.size(), 2);
    QCOMPARE(shown, message);
    QVERIFY(offered);
    QCOMPARE(promptsAfterPress, 1);
    if (logsIn) {
        QCOMPARE(afterPress, QString());
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().at(1).toString(), QStringLiteral("garden.") + PUBLISH_TEST_DOMAIN);
    } else {
        // Declining the prompt must leave the same explanation on screen, so the user still knows
        // why nothing was published.
        QCOMPARE(afterPress, message);
        QCOMPARE(requested.size(), 0);
    }
    QVERIFY(shown != QLatin1String("Subdomain is invalid"));
}

// The service refuses the login that the window holds (status 401): the
// dialog says so instead of a network failure and offers the login prompt;
// with a new login the names are checked again.
void TstBottomBarPublish::refusedLoginIsOffered()
{
    // The login is still valid by its date, so the dialog can learn of the refusal only from the
    // service's answer.
    QVERIFY(m_standIn.configure({QStringLiteral("--fail"), QStringLiteral("verify_domains:401")}));
    auto dialog = openDialog(publishProject(QStringLiteral("garden")));
    QTRY_VERIFY_WITH_TIMEOUT(!labelText(dialog.get(), "labelError").isEmpty(), 20000);
    QCOMPARE(labelText(dialog.get(), "labelError"),
             QStringLiteral("Quillory hosting no longer accepts your login. Please log in again."));
    QVERIFY(dialog->loginButton()->isVisible());
    QVERIFY(!dialog->publishButton()->isEnabled());
    const QString fault = WidgetGrab::grabAndCheck(dialog.get(), WidgetGrab::folder(QStringLiteral("bottombar")),
                                                   QStringLiteral("publishdialog-login-refused"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    ScriptedModalCalls modal;
    const ScriptedModalCalls::DialogAnswer loginPrompt = [this](QDialog &) {
        // The failure is lifted before the new login is set, so that the check following the login
        // gets a normal answer.
        m_standIn.configure({});
        AccountInfo::get()->setIdTokenStr(m_standIn.token());
        return int(QDialog::Accepted);
    };
    modal.answers << QVariant::fromValue(loginPrompt);
    QTest::mouseClick(dialog->loginButton(), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 1);
    // The names were not edited, so the button can be enabled only by a check that the new login
    // started.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->publishButton()->isEnabled(), 20000);
    QCOMPARE(labelText(dialog.get(), "labelError"), QString());
    QVERIFY(!dialog->loginButton()->isVisible());
}

void TstBottomBarPublish::grabDialog()
{
    // The unconnected domain brings up the DNS instructions, so the picture covers the dialog with
    // its longest message.
    auto dialog = openDialog(publishProject(QStringLiteral("garden"), QStringLiteral("new.example.org"), "v3"));
    // Lets pending layout and paint events run before the picture is taken.
    QCoreApplication::processEvents();
    const QString fault = WidgetGrab::grabAndCheck(dialog.get(), WidgetGrab::folder(QStringLiteral("bottombar")),
                                                   QStringLiteral("publishdialog"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QUILLORY_TEST_MAIN_GUI(TstBottomBarPublish)
#include "tst_bottombarpublish.moc"
