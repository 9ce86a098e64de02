/*
 * Drives the real feedback, account and login prompt dialogs against a local service and checks
 * both what the user sees and what the service received. One service and one signing key serve the
 * whole run, and the settings point the application at them. Before each data row the service, its
 * address, the login and the list of opened URLs are put back, because AccountInfo and QSettings
 * are shared and a change made by one test would otherwise reach the next. A test clicks a
 * dialog's own button, waits for the dialog to delete itself or to show an error, and then reads
 * the service's journal.
 */
#include "app/account/AccountDialog.h"
#include "app/account/LoginPromptDialog.h"
#include "app/feedback/FeedbackDialog.h"
#include "app/feedback/FeedbackReport.h"
#include "app/shell/SignalBus.h"
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "core/platform/AppUtils.h"
#include "support/HostingStandIn.h"
#include "support/TestEnvironment.h"
#include "support/TestKeys.h"
#include "support/WidgetGrab.h"
#include "utils/QtGzip.h"
#include "utils/QtLog.h"
#include "utils/encoding/MatrixEncoding.h"

#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTextEdit>
#include <QtTest>

#include <jwt.h>

#include <sys/stat.h>

#include <cstdlib>

namespace {

// The stand-in's default issuer for the tokens it signs.
const QString HOSTING_TEST_ISSUER = QStringLiteral("quillory");

// A file that cannot be opened gives the same empty array as an empty file, so a failure shows up
// only in what the caller compares or signs with the result.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks the widget up by its object name, at any depth below the dialog. The warning puts the name
// in the test output when a dialog no longer has a widget of that name and type.
template<typename T>
T *child(QWidget *dialog, const char *name)
{
    T *widget = dialog->findChild<T *>(QLatin1String(name));
    if (!widget)
        qWarning("no child %s", name);
    return widget;
}

// Goes by the standard button and not by its text, since the same button can change its label:
// Apply reads "Login" or "Logout" in the account dialog.
QPushButton *boxButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    return child<QDialogButtonBox>(dialog, "buttonBox")->button(which);
}

} // namespace

// Qt Test runs initTestCase once, then init and cleanup around every row. A slot whose name ends
// in _data supplies the rows for the slot named without that ending.
class TstHostingDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void feedbackArrivesAsTheReport_data();
    void feedbackArrivesAsTheReport();
    void feedbackFailureIsShown_data();
    void feedbackFailureIsShown();
    void feedbackRefusesAnUnsafeAddress_data();
    void feedbackRefusesAnUnsafeAddress();
    void reportIsBuiltOffTheGuiThread();
    void reportJsonIsWhatQtWrites_data();
    void reportJsonIsWhatQtWrites();

    void accountDialogLoggedOutLogsIn();
    void accountDialogLoggedInLogsOut();
    void accountDialogAfterTheLoginRanOut();
    void accountNames_data();
    void accountNames();
    void loginPromptLogsInOrShowsTheError_data();
    void loginPromptLogsInOrShowsTheError();
    void appClosingClosesAccountAndFeedback();

private:
    QString signToken(const QString &firstName, const QString &lastName) const;
    QString writeLog(const QByteArray &content) const;

    // Started once and configured anew for each row. Tests that expect exactly one journal entry
    // rely on init having left the journal without entries from earlier rows.
    HostingStandIn m_standIn;
    // The private key signs the service's tokens and those made by signToken. The public key goes
    // into the settings, so AccountInfo can check both kinds.
    TestKeyPair m_keys;
    // Filled by the URL opener that initTestCase installs. It is cleared before each row, so a
    // size of 1 means that this row's click opened one page.
    QList<QUrl> m_opened;
    // Holds the key pair, the service's folder, the log file and the pipe, so it must be set
    // before any of them is made.
    QString m_dir;
};

void TstHostingDialogs::initTestCase()
{
    QtLog::init(QStringLiteral("hostingdialogs-test.log"), true);
    m_dir = TestEnvironment::makeTempDir(QStringLiteral("hosting"));
    m_keys = TestKeyPair::make(m_dir);
    // A skip in initTestCase skips every test of the class, so a machine without openssl reports
    // skipped tests and not failed ones.
    if (!m_keys.isValid())
        QSKIP("openssl is not installed");
    QVERIFY(m_standIn.start(m_dir + QStringLiteral("/service"), {QStringLiteral("--key"), m_keys.privateKeyPath}));
    QVERIFY(!m_standIn.token().isEmpty());
    // Written before AccountInfo::get() is called below, so the values are in place whether they
    // are read when the object is made or later.
    QSettings settings;
    settings.setValue(HostingSettings::WEBSITE_BASE_URL_KEY, m_standIn.apiBase());
    settings.setValue(HostingSettings::CONSOLE_BASE_URL_KEY, m_standIn.apiBase() + QStringLiteral("/console"));
    settings.setValue(HostingSettings::TOKEN_ISSUER_KEY, HOSTING_TEST_ISSUER);
    settings.setValue(HostingSettings::TOKEN_PUBLIC_KEY_KEY, QString::fromLatin1(m_keys.publicKeyPem));
    settings.sync();
    AccountInfo *account = AccountInfo::get();
    // Records the address and returns true in place of starting a browser, so the login tests can
    // check which page would have opened.
    account->setUrlOpener([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
    account->setLoginPollTiming(20, 20000);
}

void TstHostingDialogs::init()
{
    QVERIFY(m_standIn.configure({}));
    // Needed for each row because the tests for a stopped service and for refused addresses
    // overwrite this setting.
    QSettings().setValue(HostingSettings::WEBSITE_BASE_URL_KEY, m_standIn.apiBase());
    // Every row starts logged out. A test that needs a login sets its own token.
    AccountInfo::get()->setIdTokenStr(QString());
    m_opened.clear();
}

// Events of deleteLater() wait for an event loop, which need not run again between two tests.
// Sending them here, for all objects, keeps a closed dialog from still reacting to the shared
// AccountInfo or SignalBus in the next row.
void TstHostingDialogs::cleanup()
{
    // Dialogs closed by a test are deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Makes a token with freely chosen names, which the service's own token does not offer. An empty
// string means that the token could not be created or encoded.
QString TstHostingDialogs::signToken(const QString &firstName, const QString &lastName) const
{
    const QByteArray key = readFile(m_keys.privateKeyPath);
    jwt_t *jwt = nullptr;
    if (jwt_new(&jwt) != 0)
        return QString();
    // The token is valid from a minute ago until an hour ahead. With now at 1000000, iat is 999940
    // and exp is 1003600, so neither limit is near while the test runs.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Must equal the issuer stored under TOKEN_ISSUER_KEY in initTestCase.
    jwt_add_grant(jwt, "iss", HOSTING_TEST_ISSUER.toUtf8().constData());
    jwt_add_grant(jwt, "sub", "named@example.org");
    jwt_add_grant_int(jwt, "iat", now - 60);
    jwt_add_grant_int(jwt, "exp", now + 3600);
    // An empty name leaves the claim out altogether, so the rows with a missing name test an
    // absent claim and not an empty one.
    if (!firstName.isEmpty())
        jwt_add_grant(jwt, "ftn", firstName.toUtf8().constData());
    if (!lastName.isEmpty())
        jwt_add_grant(jwt, "ltn", lastName.toUtf8().constData());
    jwt_set_alg(jwt, JWT_ALG_RS256, reinterpret_cast<const unsigned char *>(key.constData()), key.size());
    char *encoded = jwt_encode_str(jwt);
    const QString token = encoded ? QString::fromLatin1(encoded) : QString();
    // The encoded string belongs to the caller and has been copied into the QString by now.
    // Freeing a null pointer after a failed encoding does nothing.
    std::free(encoded);
    jwt_free(jwt);
    return token;
}

// Uses one path for all rows and truncates it, so each call replaces the previous log. The file is
// flushed and closed when the QFile goes out of scope, before the caller can use the path. An
// empty path reports a failed open or a short write.
QString TstHostingDialogs::writeLog(const QByteArray &content) const
{
    const QString path = m_dir + QStringLiteral("/QuilloryGui.log");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return QString();
    return path;
}

void TstHostingDialogs::feedbackArrivesAsTheReport_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QByteArray>("log");
    // Each line has 58 fixed characters, the number and a newline, so 20000 lines make 1268890
    // bytes. That sends a log of over a megabyte through compression and encoding.
    QByteArray bigLog;
    for (int i = 0; i < 20000; ++i)
        bigLog += "2026-12-15 08:00:00.000 [debug] MainWindow::onTick - line=" + QByteArray::number(i) + "\n";
    QTest::newRow("logged out, empty comment, no log") << false << QString() << QByteArray();
    QTest::newRow("logged in, plain comment, small log")
        << true << QStringLiteral("The outline view is lovely.") << QByteArray("one line\n");
    QTest::newRow("logged in, comment with quotes, lines and accents, large log")
        << true << QStringLiteral("A \"quoted\" word,\nnew line,\ttab, äöü ✓ \\ /") << bigLog;
}

// Follows one report from the click to the service and checks it twice: by the fields the service
// recorded, and by decoding the raw body and comparing it with a report built here.
void TstHostingDialogs::feedbackArrivesAsTheReport()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, comment);
    QFETCH(QByteArray, log);
    if (loggedIn)
        QVERIFY(AccountInfo::get()->setIdTokenStr(m_standIn.token()));
    // An empty log column stands for a log file that does not exist. The report must then carry no
    // log at all, which the missing logSize shows below.
    const QString logPath = log.isEmpty() ? m_dir + QStringLiteral("/no-such.log") : writeLog(log);
    QVERIFY(!logPath.isEmpty());

    // The QPointer turns null when the dialog is destroyed, and that is how the tests see that a
    // dialog has closed itself.
    QPointer<FeedbackDialog> dialog = new FeedbackDialog(nullptr);
    dialog->setLogFilePath(logPath);
    dialog->show();
    auto *text = child<QTextEdit>(dialog, "textEdit");
    text->setPlainText(comment);
    QPushButton *send = boxButton(dialog, QDialogButtonBox::Ok);
    QCOMPARE(send->text(), QStringLiteral("Send Feedback"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Send Feedback"));
    QTest::mouseClick(send, Qt::LeftButton);
    // Sending: the inputs wait for the answer, so a second press sends nothing.
    if (dialog) {
        QVERIFY(!send->isEnabled());
        QVERIFY(!text->isEnabled());
        QCOMPARE(child<QLabel>(dialog, "labelStatus")->text(), QStringLiteral("Sending feedback..."));
    }
    // Status 200 closes (and deletes) the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 30000);

    const QList<QJsonObject> calls = m_standIn.journal(QStringLiteral("feedback"));
    QCOMPARE(calls.size(), 1);
    const QJsonObject call = calls.first();
    QCOMPARE(call.value("status").toInt(), 200);
    // The token goes in the header the other calls use, never into the body.
    QCOMPARE(call.value("tokenHeader").toString(), loggedIn ? QStringLiteral("valid") : QStringLiteral("none"));
    QCOMPARE(call.value("tokenInBody").toBool(), false);
    QCOMPARE(call.value("tokenInReport").toBool(), false);

    const QJsonObject report = call.value("report").toObject();
    // QJsonObject::keys() returns the names sorted, so this list must stay in alphabetical order.
    // Comparing the whole list also catches an extra field. The log is not among them, as the
    // journal gives it separately as logSize and logMd5.
    QStringList keys = {"app_arch", "app_uuid", "app_version", "comment", "cpu_arch", "os_type", "os_version",
                        "platform"};
    QCOMPARE(report.keys(), keys);
    QCOMPARE(report.value("comment").toString(), comment);
    QCOMPARE(report.value("platform").toString(), QStringLiteral("linux"));
    QCOMPARE(report.value("cpu_arch").toString(), QSysInfo::currentCpuArchitecture());
    QCOMPARE(report.value("app_arch").toString(), FeedbackReport::appArchitecture(QSysInfo::currentCpuArchitecture()));
    QCOMPARE(report.value("os_type").toString(), QSysInfo::productType());
    QCOMPARE(report.value("os_version").toString(), QSysInfo::productVersion());
    QCOMPARE(report.value("app_uuid").toString(), AppUtils::getAppUuid(QStringLiteral("app_uuid")));
    QVERIFY(!report.value("app_version").toString().isEmpty());
    if (log.isEmpty()) {
        QVERIFY(!call.contains("logSize"));
    } else {
        // Size and hash are those of the log before compression, so they match only if the service
        // could unpack what was sent.
        QCOMPARE(call.value("logSize").toInt(), log.size());
        QCOMPARE(call.value("logMd5").toString(),
                 QString::fromLatin1(QCryptographicHash::hash(log, QCryptographicHash::Md5).toHex()));
    }

    // The body read back here gives the very report the dialog built.
    const QByteArray body = readFile(m_standIn.dataDir() + QStringLiteral("/feedback_body.txt"));
    QCOMPARE(body.size(), call.value("size").toInt());
    // The layers come off from the outside in: first the diagonal scrambling, then the spiral
    // encoding. What remains is the Base64 text of the JSON.
    const QByteArray base64 =
        MatrixEncoding::decode(MatrixEncoding::unscramble(body, MatrixEncoding::Diagonal), MatrixEncoding::Spiral);
    // Built from the same comment and the same unchanged log file. The comparison holds only as
    // long as toJson() puts in nothing that differs between two calls, such as a time.
    FeedbackReport expected(comment);
    expected.setLogFilePath(logPath);
    QCOMPARE(QByteArray::fromBase64(base64), expected.toJson());
    QVERIFY(!body.contains(m_standIn.token().toLatin1()));
}

void TstHostingDialogs::feedbackFailureIsShown_data()
{
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<bool>("serviceDown");
    QTest::addColumn<QString>("messageStart");
    QTest::newRow("server error") << QStringList{"--fail", "feedback:500"} << false << QStringLiteral("Network error: ");
    QTest::newRow("refused") << QStringList{"--fail", "feedback:403"} << false << QStringLiteral("Network error: ");
    // Qt sees no network error in a 202, yet only 200 counts as received here, so the message
    // begins with the status number and not with "Network error".
    QTest::newRow("other status") << QStringList{"--fail", "feedback:202"} << false << QStringLiteral("202: ");
    QTest::newRow("service down") << QStringList{} << true << QStringLiteral("Network error");
}

// After a failure the dialog must stay open, show the reason and keep the comment, so that the
// user can send it again.
void TstHostingDialogs::feedbackFailureIsShown()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(bool, serviceDown);
    QFETCH(QString, messageStart);
    QVERIFY(m_standIn.configure(serviceArgs));
    if (serviceDown) {
        // A port that was just free: nothing listens there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The system picked the port, as listen() was given none. It has to be read before
        // close(), because a server that is not listening reports port 0.
        const quint16 port = probe.serverPort();
        probe.close();
        QSettings().setValue(HostingSettings::WEBSITE_BASE_URL_KEY, QStringLiteral("http://127.0.0.1:%1").arg(port));
    }
    QPointer<FeedbackDialog> dialog = new FeedbackDialog(nullptr);
    dialog->setLogFilePath(writeLog("a line\n"));
    dialog->show();
    auto *text = child<QTextEdit>(dialog, "textEdit");
    auto *status = child<QLabel>(dialog, "labelStatus");
    text->setPlainText(QStringLiteral("Keep me"));
    QPushButton *send = boxButton(dialog, QDialogButtonBox::Ok);
    QTest::mouseClick(send, Qt::LeftButton);
    // The click disabled the button, so its return marks the end of the attempt, whichever way it
    // failed.
    QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 30000);
    QVERIFY(!dialog.isNull());
    QVERIFY(dialog->isVisible());
    QVERIFY2(status->text().startsWith(messageStart), qPrintable(status->text()));
    QVERIFY(status->text() != QStringLiteral("Sending feedback..."));
    QVERIFY(text->isEnabled());
    QCOMPARE(text->toPlainText(), QStringLiteral("Keep me"));
    // One entry shows that a failed report is not sent again by itself. With the address changed
    // the service is never reached, so there is nothing to count.
    if (!serviceDown)
        QCOMPARE(m_standIn.journal(QStringLiteral("feedback")).size(), 1);
    const QString folder = WidgetGrab::folder(QStringLiteral("hostingdialogs"));
    // An empty result means that the picture passed the check. The row's tag in the name keeps the
    // rows from overwriting each other's pictures.
    const QString fault = WidgetGrab::grabAndCheck(dialog, folder,
                                                   QStringLiteral("feedback-") + QTest::currentDataTag());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Only a successful sending closes the dialog by itself, so the test has to delete this one.
    delete dialog;
}

void TstHostingDialogs::feedbackRefusesAnUnsafeAddress_data()
{
    QTest::addColumn<QString>("address");
    // %1: the port of a listener on another loopback address, which must
    // never see a connection.
    QTest::newRow("plain http to another host") << QStringLiteral("http://127.0.0.2:%1");
    QTest::newRow("plain http to a name") << QStringLiteral("http://feedback.example.org");
    QTest::newRow("another scheme") << QStringLiteral("ftp://127.0.0.1:%1");
}

// Checks that the address is refused before any connection is made, by watching both a listener at
// the other address and the journal of the usual service.
void TstHostingDialogs::feedbackRefusesAnUnsafeAddress()
{
    QFETCH(QString, address);
    QTcpServer elsewhere;
    QVERIFY(elsewhere.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    // The row with a host name has no %1. QString::arg() then prints a warning and returns the
    // address unchanged.
    QSettings().setValue(HostingSettings::WEBSITE_BASE_URL_KEY, address.arg(elsewhere.serverPort()));
    // With a login set there is a token that could be sent along, so the refusal is tested in the
    // case where a wrong address would matter most.
    QVERIFY(AccountInfo::get()->setIdTokenStr(m_standIn.token()));
    QPointer<FeedbackDialog> dialog = new FeedbackDialog(nullptr);
    dialog->setLogFilePath(writeLog("a line\n"));
    dialog->show();
    auto *text = child<QTextEdit>(dialog, "textEdit");
    auto *status = child<QLabel>(dialog, "labelStatus");
    text->setPlainText(QStringLiteral("Keep me"));
    QPushButton *send = boxButton(dialog, QDialogButtonBox::Ok);
    QTest::mouseClick(send, Qt::LeftButton);

    // Refused at once, with the reason, and the comment kept for another try.
    QTRY_VERIFY2(status->text().contains(QStringLiteral("the address must begin with https://")),
                 qPrintable(status->text()));
    QVERIFY(!dialog.isNull());
    QVERIFY(send->isEnabled());
    QVERIFY(text->isEnabled());
    QCOMPARE(text->toPlainText(), QStringLiteral("Keep me"));
    // QTcpServer takes in connections from the event loop. Without this call an attempt could go
    // unnoticed by the check on the next line.
    QCoreApplication::processEvents();
    QVERIFY(!elsewhere.hasPendingConnections());
    QVERIFY(m_standIn.journal(QStringLiteral("feedback")).isEmpty());
    const QString fault = WidgetGrab::grabAndCheck(dialog, WidgetGrab::folder(QStringLiteral("hostingdialogs")),
                                                   QStringLiteral("feedback-refused-") + QTest::currentDataTag());
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    delete dialog;
}

void TstHostingDialogs::reportIsBuiltOffTheGuiThread()
{
    // The log is a pipe that yields nothing until the test writes to it: a
    // report read on the GUI thread would hold the click (and the test)
    // there for good.
    const QString pipePath = m_dir + QStringLiteral("/pipe.log");
    // mkfifo() fails if the path already exists, so a leftover has to go first.
    QFile::remove(pipePath);
    QCOMPARE(::mkfifo(QFile::encodeName(pipePath).constData(), 0600), 0);
    QPointer<FeedbackDialog> dialog = new FeedbackDialog(nullptr);
    dialog->setLogFilePath(pipePath);
    dialog->show();
    child<QTextEdit>(dialog, "textEdit")->setPlainText(QStringLiteral("Through a pipe"));
    QTest::mouseClick(boxButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    // The GUI thread is free: its timers run while the report waits.
    bool ticked = false;
    // A timer of zero fires as soon as the event loop runs, so it ticks only if the click has
    // returned and the GUI thread is not held by the read.
    QTimer::singleShot(0, this, [&ticked]() { ticked = true; });
    QTRY_VERIFY(ticked);
    QVERIFY(!dialog.isNull());
    QCOMPARE(child<QLabel>(dialog, "labelStatus")->text(), QStringLiteral("Sending feedback..."));
    QVERIFY(m_standIn.journal(QStringLiteral("feedback")).isEmpty());

    const QByteArray log("written after the click\n");
    {
        // Opening a pipe for writing waits until a reader has it open. Leaving this block closes
        // the pipe, which gives the reader its end of file; without that the report would never be
        // finished.
        QFile pipe(pipePath);
        QVERIFY(pipe.open(QIODevice::WriteOnly));
        QCOMPARE(pipe.write(log), qint64(log.size()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 30000);
    const QList<QJsonObject> calls = m_standIn.journal(QStringLiteral("feedback"));
    QCOMPARE(calls.size(), 1);
    // What has been read from a pipe is gone, so no second report can be built from the path for
    // comparison. The hash of the written bytes takes its place.
    QCOMPARE(calls.first().value("logMd5").toString(),
             QString::fromLatin1(QCryptographicHash::hash(log, QCryptographicHash::Md5).toHex()));
    QCOMPARE(calls.first().value("report").toObject().value("comment").toString(), QStringLiteral("Through a pipe"));
}

// The rows hold the characters on which JSON writers tend to differ: short and numeric escapes,
// the slash, a character that takes two UTF-16 units, the line separator and the delete character.
void TstHostingDialogs::reportJsonIsWhatQtWrites_data()
{
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QByteArray>("log");
    QTest::newRow("empty") << QString() << QByteArray();
    // The space after \x1f also ends the escape. Without it the "e" of "end" would be read as one
    // more hex digit.
    QTest::newRow("escapes") << QStringLiteral("\"q\" \\ / \b\f\n\r\t \x01 \x1f end") << QByteArray("x");
    QTest::newRow("non-ASCII") << QStringLiteral("äöü € ✓ 𝄞 \u2028") << QByteArray(5000, 'z');
    // The length is given because the array starts with a zero byte, at which the constructor
    // would otherwise stop.
    QTest::newRow("delete char") << QStringLiteral("a\x7f b") << QByteArray("\0\1\2", 3);
}

// Builds the same object with Qt's own classes and demands equal bytes, so order, escapes and
// spacing all have to agree.
void TstHostingDialogs::reportJsonIsWhatQtWrites()
{
    QFETCH(QString, comment);
    QFETCH(QByteArray, log);
    FeedbackReport report(comment);
    QJsonObject object;
    for (auto it = report.fields().constBegin(); it != report.fields().constEnd(); ++it)
        object.insert(it.key(), it.value());
    // QJsonObject sorts its keys, so log_compressed takes its alphabetical place no matter when it
    // is inserted, and toJson() must write it there too. The file exists only in this branch;
    // otherwise the key must be absent.
    if (!log.isEmpty()) {
        report.setLogFilePath(writeLog(log));
        object.insert(QStringLiteral("log_compressed"), QString::fromLatin1(QtGzip::compressBytes(log).toBase64()));
    } else {
        report.setLogFilePath(m_dir + QStringLiteral("/missing.log"));
    }
    QCOMPARE(report.toJson(), QJsonDocument(object).toJson(QJsonDocument::Compact));
    QVERIFY(!object.contains(QStringLiteral("id_token")));
}

void TstHostingDialogs::accountDialogLoggedOutLogsIn()
{
    QPointer<AccountDialog> dialog = new AccountDialog(nullptr);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Your Quillory Account"));
    QCOMPARE(child<QLabel>(dialog, "labelAccountName")->text(), QStringLiteral("Unprovided"));
    QCOMPARE(child<QLabel>(dialog, "labelAccountEmail")->text(), QString());
    QPushButton *login = boxButton(dialog, QDialogButtonBox::Apply);
    QCOMPARE(login->text(), QStringLiteral("Login"));
    QVERIFY(!boxButton(dialog, QDialogButtonBox::Retry)->isVisible());
    const QString folder = WidgetGrab::folder(QStringLiteral("hostingdialogs"));
    QString fault = WidgetGrab::grabAndCheck(dialog, folder, QStringLiteral("account-logged-out"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // Made before the click so that no signal is missed. It watches AccountInfo and not the
    // dialog, so it can still be read after the dialog is gone.
    QSignalSpy loggedIn(AccountInfo::get(), &AccountInfo::loggedIn);
    QTest::mouseClick(login, Qt::LeftButton);
    // The product's own login page, with a new login id, and the poll.
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.first().path(), QStringLiteral("/console"));
    QVERIFY(QUrlQuery(m_opened.first()).hasQueryItem(QStringLiteral("cid")));
    if (dialog) {
        QVERIFY(child<QWidget>(dialog, "panelProgress")->isVisible());
        QCOMPARE(child<QLabel>(dialog, "labelProgressMsg")->text(), QStringLiteral("Logging in..."));
    }
    // The tokens fill the panel, then loggedIn closes the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 20000);
    QCOMPARE(loggedIn.count(), 1);
    QVERIFY(AccountInfo::get()->isIdTokenValid());
    // Shows that the login came from asking the service and not from a token that was already
    // there.
    QVERIFY(!m_standIn.journal(QStringLiteral("login_status")).isEmpty());
}

void TstHostingDialogs::accountDialogLoggedInLogsOut()
{
    QVERIFY(AccountInfo::get()->setIdTokenStr(m_standIn.token()));
    QPointer<AccountDialog> dialog = new AccountDialog(nullptr);
    dialog->show();
    QCOMPARE(child<QLabel>(dialog, "labelAccountName")->text(), QStringLiteral("Local Writer"));
    QCOMPARE(child<QLabel>(dialog, "labelAccountEmail")->text(), QStringLiteral("writer@example.org"));
    QPushButton *logout = boxButton(dialog, QDialogButtonBox::Apply);
    QCOMPARE(logout->text(), QStringLiteral("Logout"));
    const QString folder = WidgetGrab::folder(QStringLiteral("hostingdialogs"));
    const QString fault = WidgetGrab::grabAndCheck(dialog, folder, QStringLiteral("account-logged-in"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));

    // The button box's accept never closes it; OK does, by its own slot.
    dialog->accept();
    // Gives a delayed close or delete the chance to happen, so that the check below does not pass
    // too early.
    QCoreApplication::processEvents();
    QVERIFY(!dialog.isNull() && dialog->isVisible());

    QSignalSpy loggedOut(AccountInfo::get(), &AccountInfo::loggedOut);
    QTest::mouseClick(logout, Qt::LeftButton);
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(!AccountInfo::get()->isIdTokenValid());
    QCOMPARE(AccountInfo::get()->idTokenStr(), QString());
    QTRY_VERIFY(dialog.isNull());

    // OK alone, clicked or by Return (the default button), closes the
    // dialog and changes nothing.
    QVERIFY(AccountInfo::get()->setIdTokenStr(m_standIn.token()));
    // The login is set once before the loop. The second pass therefore also depends on the first
    // having left it in place.
    for (bool byKey : {false, true}) {
        dialog = new AccountDialog(nullptr);
        dialog->show();
        if (byKey)
            QTest::keyClick(dialog, Qt::Key_Return);
        else
            QTest::mouseClick(boxButton(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        QVERIFY(AccountInfo::get()->isIdTokenValid());
    }
}

void TstHostingDialogs::accountDialogAfterTheLoginRanOut()
{
    // Taken while it held; the service's tokens run out an hour after they
    // are made, and count for 12 hours more.
    QVERIFY(AccountInfo::get()->setIdTokenStr(m_standIn.token()));
    // The token counts for 1 + 12 = 13 hours. A clock 48 hours ahead is well past that, so the
    // stored login no longer holds.
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(2);
    // Moved only after the token was accepted, since the case under test is a login that runs out
    // later and not one that is refused at the start.
    AccountInfo::get()->setClock([later]() { return later; });
    QPointer<AccountDialog> dialog = new AccountDialog(nullptr);
    dialog->show();
    // The texts are copied first and compared only after the clock is back. A failing QCOMPARE
    // leaves the function at once, and the shared AccountInfo would then keep the shifted clock
    // for the tests that follow.
    const QString name = child<QLabel>(dialog, "labelAccountName")->text();
    const QString email = child<QLabel>(dialog, "labelAccountEmail")->text();
    const QString button = boxButton(dialog, QDialogButtonBox::Apply)->text();
    dialog->close();
    AccountInfo::get()->setClock(nullptr);
    QCOMPARE(name, QStringLiteral("Unprovided"));
    QCOMPARE(email, QString());
    QCOMPARE(button, QStringLiteral("Login"));
}

// One missing name must leave no stray space: "Ada" alone gives "Ada". Only when both are missing
// does "Unprovided" appear.
void TstHostingDialogs::accountNames_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("shown");
    QTest::newRow("both") << "Ada" << "Byron" << "Ada Byron";
    QTest::newRow("first only") << "Ada" << "" << "Ada";
    QTest::newRow("last only") << "" << "Byron" << "Byron";
    QTest::newRow("neither") << "" << "" << "Unprovided";
}

// Checks the built name and the label separately, so a right name that never reaches the panel is
// noticed too.
void TstHostingDialogs::accountNames()
{
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, shown);
    QVERIFY(AccountInfo::get()->setIdTokenStr(signToken(firstName, lastName)));
    AccountDialog *dialog = new AccountDialog(nullptr);
    QCOMPARE(dialog->buildAccountName(), shown);
    QCOMPARE(child<QLabel>(dialog, "labelAccountName")->text(), shown);
    QCOMPARE(child<QLabel>(dialog, "labelAccountEmail")->text(), QStringLiteral("named@example.org"));
    delete dialog;
}

void TstHostingDialogs::loginPromptLogsInOrShowsTheError_data()
{
    QTest::addColumn<QStringList>("serviceArgs");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("openedPath");
    // An empty error marks a row that must end logged in. Otherwise this is how the error label's
    // text must begin.
    QTest::addColumn<QString>("error");
    QTest::newRow("github, logged in") << QStringList{"--login-after", "2"} << "btnLoginGithub"
                                       << "/console/auth/github/start" << QString();
    QTest::newRow("google, logged in") << QStringList{} << "btnLoginGoogle" << "/console/auth/google/start"
                                       << QString();
    QTest::newRow("own account, service error") << QStringList{"--fail", "login_status:500"} << "btnLoginQuillory"
                                                << "/console" << QStringLiteral("Network error: ");
    QTest::newRow("facebook, token refused") << QStringList{"--login-token", "not-a-valid-token"} << "btnLoginFacebook"
                                             << "/console/auth/facebook/start"
                                             << QStringLiteral("Failed to log in, please try again.");
}

// Each row presses one login button, checks the page it opens and then takes one of two ends: the
// dialog closes with a valid login, or it stays open with an error.
void TstHostingDialogs::loginPromptLogsInOrShowsTheError()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(QString, button);
    QFETCH(QString, openedPath);
    QFETCH(QString, error);
    QVERIFY(m_standIn.configure(serviceArgs));
    QPointer<LoginPromptDialog> dialog = new LoginPromptDialog(nullptr);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Welcome to Quillory"));
    auto *labelError = child<QLabel>(dialog, "labelError");
    QVERIFY(!labelError->isVisible());
    const QString folder = WidgetGrab::folder(QStringLiteral("hostingdialogs"));
    // The untouched prompt looks the same in all rows, so one picture is enough. The text must
    // match the row's tag, or no picture is taken.
    if (QTest::currentDataTag() == QLatin1String("google, logged in")) {
        const QString fault = WidgetGrab::grabAndCheck(dialog, folder, QStringLiteral("login-prompt"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    auto *pressed = child<QPushButton>(dialog, button.toLatin1().constData());
    QTest::mouseClick(pressed, Qt::LeftButton);
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.first().path(), openedPath);
    // After a successful login the dialog and its labels are gone, so this branch has to return
    // before the code below uses labelError.
    if (error.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 20000);
        QVERIFY(AccountInfo::get()->isIdTokenValid());
        return;
    }
    // The label was hidden at the start, so its appearance marks the end of the failed attempt.
    QTRY_VERIFY_WITH_TIMEOUT(labelError->isVisible(), 20000);
    QVERIFY2(labelError->text().startsWith(error), qPrintable(labelError->text()));
    QVERIFY(!child<QWidget>(dialog, "panelProgress")->isVisible());
    // The buttons stay usable for another try.
    for (const char *name : {"btnLoginGoogle", "btnLoginFacebook", "btnLoginGithub", "btnLoginQuillory"})
        QVERIFY(child<QPushButton>(dialog, name)->isEnabled());
    QVERIFY(!AccountInfo::get()->isIdTokenValid());
    const QString fault = WidgetGrab::grabAndCheck(dialog, folder, QStringLiteral("login-error-") + button);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    // Nothing accepts it.
    dialog->accept();
    QVERIFY(dialog->isVisible());
    // Neither the error nor accept() closes the prompt, so the test deletes it.
    delete dialog;
}

// Emits the closing signal directly, without ending the application, and sees which dialogs follow
// it.
void TstHostingDialogs::appClosingClosesAccountAndFeedback()
{
    QPointer<AccountDialog> account = new AccountDialog(nullptr);
    QPointer<FeedbackDialog> feedback = new FeedbackDialog(nullptr);
    QPointer<LoginPromptDialog> login = new LoginPromptDialog(nullptr);
    account->show();
    feedback->show();
    login->show();
    emit SignalBus::get()->beforeAppClosing();
    // Closing destroys the dialogs through the event loop, so the test waits here and does not
    // check at once.
    QTRY_VERIFY(account.isNull());
    QTRY_VERIFY(feedback.isNull());
    // The login prompt does not listen.
    QVERIFY(!login.isNull() && login->isVisible());
    delete login;
}

// The moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QUILLORY_TEST_MAIN_GUI(TstHostingDialogs)
#include "tst_hostingdialogs.moc"
