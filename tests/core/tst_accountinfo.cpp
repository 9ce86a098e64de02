/*
 * Tests a login account object and its token verifier with real signed JSON web tokens and a local
 * HTTP server in place of the website. A token goes from a recipe through libjwt to either a
 * verifier or an account, which checks it, keeps it in a token store and sends it as a request
 * header. One RSA key pair serves the whole run, while the server, the memory store and the list
 * of opened pages are renewed for every test and data row. Network tests set the server's answer
 * first, then attach signal spies, start the request and spin the event loop until a signal
 * arrives.
 */
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "core/account/IdTokenVerifier.h"
#include "core/account/KeychainTokenStore.h"
#include "core/account/MemoryTokenStore.h"
#include "support/LocalHttpServer.h"
#include "support/TestEnvironment.h"
#include "utils/http/HttpClient.h"
#include "utils/QtLog.h"
#include "utils/QtLogConf.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtTest>

#include <jwt.h>

#include <cstdlib>
#include <memory>

namespace {

// Written into tokens by default and also expected by the verifiers built here, so a recipe passes
// the issuer rule unless it sets another issuer.
const QString ISSUER = QStringLiteral("test-issuer");

// Claims of a test token; a time of 0 means "leave the claim out".
struct TokenRecipe
{
    // A null string leaves the claim out of the token, while an empty but non-null one would still
    // be written.
    QString issuer = ISSUER;
    QString subject = QStringLiteral("writer@example.org");
    // The three times are absolute seconds since the epoch, not offsets from now.
    qint64 exp = 0;
    qint64 iat = 0;
    qint64 nbf = 0;
    QString firstName;
    QString lastName;
    // With JWT_ALG_NONE the key below is ignored and the token carries no signature.
    jwt_alg_t alg = JWT_ALG_RS256;
    QByteArray key; // signing key; the test's private key when empty
    // When not empty, this wins over exp and is written as a JSON string, which gives a well
    // signed token whose expiry has the wrong type.
    QByteArray expAsText;
};

// JWT time claims count whole seconds since the epoch in UTC, so the result can go into a recipe
// as it is.
qint64 nowSecs()
{
    return QDateTime::currentDateTimeUtc().toSecsSinceEpoch();
}

} // namespace

// Qt Test runs the private slots in the order they are declared. It calls initTestCase() once, a
// test's _data() function once before its rows, and init() before each row, so a _data() function
// can rely on the keys but not on a server or store prepared for its rows.
class TstAccountInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void timeAndIssuerRules_data();
    void timeAndIssuerRules();
    void forgedTokensAreRefused_data();
    void forgedTokensAreRefused();
    void claimsAreReadAsUtf8();

    void tokenIsStoredWithoutSurroundingBlanks();
    void invalidTokenLogsOut();
    void loginThatRunsOutIsNoLogin();
    void browserLoginPollsUntilTokenArrives();
    void loginTokenNeverReachesLogsOrSettings();
    void loginStatusWithoutTokenClearsIt();
    void pollIsBoundedInCount();
    void pollIsBoundedInTimeAndPaced();
    void pollBeforeAnyLoginPage();
    void networkErrorEndsThePoll();
    void refreshOutcomes_data();
    void refreshOutcomes();
    void refreshNeedsAValidToken();
    void storedInvalidTokenIsHeldAsText();
    void legacySettingsTokenMovesToTheStore();
    void keychainWithoutSecretServiceKeepsTokenInMemory_data();
    void keychainWithoutSecretServiceKeepsTokenInMemory();
    void keyAndIssuerComeFromTheSettings();

private:
    QByteArray makeToken(const TokenRecipe &recipe) const;
    QByteArray validToken(const QString &subject = QStringLiteral("writer@example.org")) const;
    // A null store means the shared m_store, which the test can then inspect beside the account.
    std::unique_ptr<AccountInfo> makeAccount(std::shared_ptr<TokenStore> store = nullptr);
    static QString allFilesUnder(const QString &root);

    QByteArray m_privateKey;
    QByteArray m_publicKey;
    // Signs tokens that the verifiers must refuse; its public half is not kept because no test
    // needs it.
    QByteArray m_otherPrivateKey;
    std::unique_ptr<LocalHttpServer> m_server;
    // Shared with the accounts, so a test can put a token in before an account exists, read what
    // the account wrote, or hand the same contents to a second account.
    std::shared_ptr<MemoryTokenStore> m_store;
    // Pages the account asked to have opened, oldest first, as noted by the opener that
    // makeAccount() installs.
    QList<QUrl> m_opened;
};

// Makes the RSA keys with the openssl program. A skip here skips the whole test class, since
// nearly every test needs a signed token.
void TstAccountInfo::initTestCase()
{
    // Logging has to run before the tests, because some of them later search the files under the
    // home folder for lines that must be there and for secrets that must not.
    QtLog::init(QStringLiteral("account-test.log"), true);
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is not installed");
    const QString dir = TestEnvironment::makeTempDir(QStringLiteral("keys"));
    // The exit code is read only after waitForFinished() succeeds, so a program that fails to
    // start or needs more than 60 s counts as a failure too.
    auto run = [](const QStringList &args) {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    };
    // An unreadable file yields an empty array instead of an error.
    auto read = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // RS256 calls for RSA keys of at least 2048 bits, so a smaller size would not do to speed up
    // the tests.
    QVERIFY(run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", dir + "/a.pem"}));
    // Derives the public half from a.pem, so it must come after the step that writes that file.
    QVERIFY(run({"pkey", "-in", dir + "/a.pem", "-pubout", "-out", dir + "/a.pub"}));
    QVERIFY(run({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", dir + "/b.pem"}));
    m_privateKey = read(dir + "/a.pem");
    m_publicKey = read(dir + "/a.pub");
    m_otherPrivateKey = read(dir + "/b.pem");
    QVERIFY(m_publicKey.contains("PUBLIC KEY"));
}

// Gives each test and data row an empty request list, an empty store and known addresses, whatever
// the one before left behind.
void TstAccountInfo::init()
{
    m_server = std::make_unique<LocalHttpServer>();
    QVERIFY(m_server->isListening());
    m_store = std::make_shared<MemoryTokenStore>();
    m_opened.clear();
    QSettings settings;
    // Must be set again each time: the server is a new one, and networkErrorEndsThePoll() leaves
    // the address of a dead server in the settings.
    settings.setValue(HostingSettings::WEBSITE_BASE_URL_KEY, m_server->baseUrl());
    // The .invalid domain is reserved and never resolves, so a page address that slipped past the
    // opener would reach no real site.
    settings.setValue(HostingSettings::CONSOLE_BASE_URL_KEY, QStringLiteral("https://console.example.invalid"));
    // An account with an empty store takes over a token found under this key, so a leftover would
    // give the next test a login it did not ask for.
    settings.remove(QStringLiteral("IDTK"));
}

// Turns a recipe into an encoded token. The result is empty when libjwt cannot create or encode
// it, so callers that expect a refusal must first check that they have a token at all.
QByteArray TstAccountInfo::makeToken(const TokenRecipe &recipe) const
{
    jwt_t *jwt = nullptr;
    if (jwt_new(&jwt) != 0)
        return QByteArray();
    // Tests for null and not for empty, so that only a recipe with QString() as its issuer loses
    // the claim.
    if (!recipe.issuer.isNull())
        jwt_add_grant(jwt, "iss", recipe.issuer.toUtf8().constData());
    jwt_add_grant(jwt, "sub", recipe.subject.toUtf8().constData());
    if (!recipe.firstName.isEmpty())
        jwt_add_grant(jwt, "ftn", recipe.firstName.toUtf8().constData());
    if (!recipe.lastName.isEmpty())
        jwt_add_grant(jwt, "ltn", recipe.lastName.toUtf8().constData());
    // jwt_add_grant() writes a JSON string and jwt_add_grant_int() a number; only one of them may
    // set exp.
    if (!recipe.expAsText.isEmpty())
        jwt_add_grant(jwt, "exp", recipe.expAsText.constData());
    else if (recipe.exp)
        jwt_add_grant_int(jwt, "exp", recipe.exp);
    if (recipe.iat)
        jwt_add_grant_int(jwt, "iat", recipe.iat);
    if (recipe.nbf)
        jwt_add_grant_int(jwt, "nbf", recipe.nbf);
    // An empty recipe key means the key whose public half the verifiers hold, so a plain recipe is
    // signed correctly.
    const QByteArray key = recipe.key.isEmpty() ? m_privateKey : recipe.key;
    // libjwt rejects a key given together with the "none" algorithm, hence the null pointer and
    // zero length. Otherwise the bytes are a PEM key for RS256 and the raw shared secret for
    // HS256.
    if (recipe.alg == JWT_ALG_NONE)
        jwt_set_alg(jwt, JWT_ALG_NONE, nullptr, 0);
    else
        jwt_set_alg(jwt, recipe.alg, reinterpret_cast<const unsigned char *>(key.constData()), key.size());
    // The encoded string belongs to the caller, so it is copied into the byte array before it is
    // freed; free() accepts null when encoding failed.
    char *encoded = jwt_encode_str(jwt);
    const QByteArray token = encoded ? QByteArray(encoded) : QByteArray();
    std::free(encoded);
    jwt_free(jwt);
    return token;
}

// Issued a minute ago and valid for an hour, which keeps it clear of the time limits while a test
// runs. The subject is what the account later reports as the email.
QByteArray TstAccountInfo::validToken(const QString &subject) const
{
    TokenRecipe recipe;
    recipe.subject = subject;
    recipe.iat = nowSecs() - 60;
    recipe.exp = nowSecs() + 3600;
    return makeToken(recipe);
}

// Builds an account with the test key and issuer passed in directly, so the key settings play no
// part. The opener records the address and reports success instead of starting a browser; it
// captures this, so the account must not outlive the test object.
std::unique_ptr<AccountInfo> TstAccountInfo::makeAccount(std::shared_ptr<TokenStore> store)
{
    auto account = std::make_unique<AccountInfo>(store ? store : m_store, IdTokenVerifier(m_publicKey, ISSUER));
    account->setUrlOpener([this](const QUrl &url) {
        m_opened << url;
        return true;
    });
    return account;
}

// Joins the contents of all readable files below a folder into one text to search. Latin-1 maps
// every byte to one character, so binary files do no harm and an ASCII token is found wherever it
// stands. Hidden files are included because settings often live in dotted folders.
QString TstAccountInfo::allFilesUnder(const QString &root)
{
    QString text;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromLatin1(f.readAll());
    }
    return text;
}

// Rows hold offsets in seconds from the moment the test runs, and 0 leaves the claim out. The
// pairs enclose each limit: an expiry 11 h past is accepted and 13 h is not, an issue time 23 h
// ahead is accepted and 48 h is not.
void TstAccountInfo::timeAndIssuerRules_data()
{
    QTest::addColumn<qint64>("expOffset");
    QTest::addColumn<qint64>("iatOffset");
    QTest::addColumn<qint64>("nbfOffset");
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<bool>("valid");
    const qint64 h = 3600;
    const qint64 none = 0;
    // The LL suffix matters: a data column takes only its exact type, and a plain int would not
    // match qint64.
    QTest::newRow("fresh") << 1 * h << -60LL << none << ISSUER << true;
    QTest::newRow("no time claims") << none << none << none << ISSUER << true;
    QTest::newRow("expired 11 h ago, within grace") << -11 * h << -20 * h << none << ISSUER << true;
    QTest::newRow("expired 13 h ago") << -13 * h << -20 * h << none << ISSUER << false;
    // The expiry lies well after the issue time in this row and the next, so only the issue time
    // can decide the result.
    QTest::newRow("issued 23 h ahead") << 30 * h << 23 * h << none << ISSUER << true;
    QTest::newRow("issued 2 days ahead") << 60 * h << 48 * h << none << ISSUER << false;
    QTest::newRow("not before in 1 h") << 2 * h << -60LL << 1 * h << ISSUER << false;
    QTest::newRow("not before passed") << 2 * h << -60LL << -60LL << ISSUER << true;
    QTest::newRow("other issuer") << 1 * h << -60LL << none << QStringLiteral("someone-else") << false;
    // The null string makes makeToken() leave the issuer out, unlike the row above, which has a
    // wrong one.
    QTest::newRow("issuer missing") << 1 * h << -60LL << none << QString() << false;
}

void TstAccountInfo::timeAndIssuerRules()
{
    QFETCH(qint64, expOffset);
    QFETCH(qint64, iatOffset);
    QFETCH(qint64, nbfOffset);
    QFETCH(QString, issuer);
    QFETCH(bool, valid);
    const qint64 now = nowSecs();
    TokenRecipe recipe;
    recipe.issuer = issuer;
    // Turns an offset into a time but keeps 0 as "no claim". For the row 11 h ago this gives now -
    // 39600; without the check, a row with no time claims would get an expiry of now.
    recipe.exp = expOffset ? now + expOffset : 0;
    recipe.iat = iatOffset ? now + iatOffset : 0;
    recipe.nbf = nbfOffset ? now + nbfOffset : 0;
    const QByteArray token = makeToken(recipe);
    QVERIFY(!token.isEmpty());
    const IdTokenClaims claims = IdTokenVerifier(m_publicKey, ISSUER).verify(QString::fromLatin1(token));
    QCOMPARE(claims.isValid(), valid);
    if (valid) {
        QCOMPARE(claims.email, QStringLiteral("writer@example.org"));
        QCOMPARE(claims.issuer, ISSUER);
        // A token without an expiry must give an invalid date, not the epoch.
        QCOMPARE(claims.expiry.isValid(), expOffset != 0);
    }
}

// Each forged token but the last starts from a recipe that would pass, with one thing changed, so
// a refusal can only come from that change.
void TstAccountInfo::forgedTokensAreRefused_data()
{
    QTest::addColumn<QByteArray>("token");
    const qint64 now = nowSecs();
    TokenRecipe base;
    base.iat = now - 60;
    base.exp = now + 3600;

    TokenRecipe otherKey = base;
    otherKey.key = m_otherPrivateKey;
    QTest::newRow("signed with another key") << makeToken(otherKey);

    // The public key used as an HMAC secret must not pass for an RS256 signature.
    TokenRecipe hmac = base;
    hmac.alg = JWT_ALG_HS256;
    hmac.key = m_publicKey;
    QTest::newRow("HS256 with the public key") << makeToken(hmac);

    TokenRecipe unsigned_ = base;
    unsigned_.alg = JWT_ALG_NONE;
    QTest::newRow("unsigned") << makeToken(unsigned_);

    // A valid token whose payload was swapped for another one.
    const QList<QByteArray> parts = makeToken(base).split('.');
    // The parts are header, payload and signature. The signature covers the first two, so the
    // original one no longer fits once the other subject's payload is put between them.
    TokenRecipe other = base;
    other.subject = QStringLiteral("intruder@example.org");
    const QByteArray otherPayload = makeToken(other).split('.').value(1);
    QTest::newRow("payload swapped") << parts.value(0) + '.' + otherPayload + '.' + parts.value(2);

    TokenRecipe textExp = base;
    // Signed with the right key, so the signature holds and the type of the claim alone must lead
    // to the refusal.
    textExp.expAsText = "tomorrow";
    QTest::newRow("expiry not a number") << makeToken(textExp);
    QTest::newRow("garbage") << QByteArray("not.a.token");
}

void TstAccountInfo::forgedTokensAreRefused()
{
    QFETCH(QByteArray, token);
    // Without this check a token that could not be built would pass as refused.
    QVERIFY(!token.isEmpty());
    QVERIFY(!IdTokenVerifier(m_publicKey, ISSUER).verify(QString::fromLatin1(token)).isValid());
}

// The accented letters take two bytes in UTF-8 and the last character three, so claims read as
// Latin-1 would come back longer and fail the comparison.
void TstAccountInfo::claimsAreReadAsUtf8()
{
    TokenRecipe recipe;
    recipe.exp = nowSecs() + 3600;
    recipe.firstName = QStringLiteral("Zo\u00eb");
    recipe.lastName = QStringLiteral("\u00dcnal \u5f20");
    auto account = makeAccount();
    QVERIFY(account->setIdTokenStr(QString::fromLatin1(makeToken(recipe))));
    QCOMPARE(account->email(), QStringLiteral("writer@example.org"));
    QCOMPARE(account->firstName(), recipe.firstName);
    QCOMPARE(account->lastName(), recipe.lastName);
}

// The account, the store and the request header must all hold the same cleaned text, and storing
// it counts as one change and no logout.
void TstAccountInfo::tokenIsStoredWithoutSurroundingBlanks()
{
    const QString token = QString::fromLatin1(validToken());
    auto account = makeAccount();
    QSignalSpy changed(account.get(), &AccountInfo::accountInfoChanged);
    QSignalSpy loggedOut(account.get(), &AccountInfo::loggedOut);
    QVERIFY(account->setIdTokenStr(QStringLiteral("  \n") + token + QStringLiteral(" \r\n\t")));
    QCOMPARE(account->idTokenStr(), token);
    QCOMPARE(m_store->readToken(), token);
    QCOMPARE(account->buildAuthHeaders(), (QHash<QString, QString>{{QStringLiteral("idToken"), token}}));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(loggedOut.count(), 0);

    // A line break inside never reaches what is held and sent in a header.
    const int cut = token.size() / 2;
    // The break falls in the middle of the token, so trimming the ends is not enough; the token
    // must still be accepted and come out whole.
    QVERIFY(account->setIdTokenStr(token.left(cut) + QStringLiteral("\r\n") + token.mid(cut)));
    QCOMPARE(account->idTokenStr(), token);
}

// Setting a refused token does not keep the former one: text, store, headers and email are all
// emptied.
void TstAccountInfo::invalidTokenLogsOut()
{
    auto account = makeAccount();
    QVERIFY(account->setIdTokenStr(QString::fromLatin1(validToken())));
    // The spies are attached after the valid login, so they count only the signals of the failed
    // one.
    QSignalSpy changed(account.get(), &AccountInfo::accountInfoChanged);
    QSignalSpy loggedOut(account.get(), &AccountInfo::loggedOut);
    TokenRecipe expired;
    expired.exp = nowSecs() - 13 * 3600;
    QVERIFY(!account->setIdTokenStr(QString::fromLatin1(makeToken(expired))));
    QCOMPARE(account->idTokenStr(), QString());
    QCOMPARE(m_store->readToken(), QString());
    QVERIFY(account->buildAuthHeaders().isEmpty());
    QCOMPARE(account->email(), QString());
    QCOMPARE(loggedOut.count(), 1);
    QCOMPARE(changed.count(), 1);
}

void TstAccountInfo::loginThatRunsOutIsNoLogin()
{
    // Taken while it held: it expires in an hour, with the grace after that.
    TokenRecipe recipe;
    recipe.iat = nowSecs() - 60;
    recipe.exp = nowSecs() + 3600;
    const QString token = QString::fromLatin1(makeToken(recipe));
    // The login ends at expiry plus grace. The test moves the account's clock to a minute before
    // and a minute after this point instead of waiting.
    const QDateTime lapses = QDateTime::fromSecsSinceEpoch(recipe.exp + IdTokenVerifier::EXPIRY_GRACE_SECS, Qt::UTC);
    m_store->writeToken(token);
    auto account = makeAccount();
    QVERIFY(account->isIdTokenValid());
    QCOMPARE(account->email(), QStringLiteral("writer@example.org"));
    QSignalSpy changed(account.get(), &AccountInfo::accountInfoChanged);
    QSignalSpy loggedOut(account.get(), &AccountInfo::loggedOut);

    // Within the grace it still counts.
    account->setClock([lapses]() { return lapses.addSecs(-60); });
    QVERIFY(account->isIdTokenValid());

    // Past it the window finds no login, and hears of it without asking.
    account->setClock([lapses]() { return lapses.addSecs(60); });
    QVERIFY(!account->isIdTokenValid());
    QCOMPARE(account->email(), QString());
    // Spins the event loop, since the notice may arrive later than the call that found the login
    // lapsed.
    QTRY_COMPARE(changed.count(), 1);
    // The user is not logged out behind their back: the text stays, and the
    // login is offered where one is needed.
    QCOMPARE(loggedOut.count(), 0);
    QCOMPARE(account->idTokenStr(), token);
    // A lapsed token must not be sent for a refresh; the wait gives a wrong request time to reach
    // the server before the count is taken.
    account->refreshTokens();
    QTest::qWait(200);
    QCOMPARE(m_server->requests().size(), 0);
}

// Covers the whole browser login: the page address, the repeated status requests carrying the same
// login id, and the token taken from the answer.
void TstAccountInfo::browserLoginPollsUntilTokenArrives()
{
    const QByteArray token = validToken();
    int polls = 0;
    m_server->setHandler([&](const RecordedRequest &) {
        CannedResponse r;
        // Polls 1 and 2 get 204, which means "not yet", and poll 3 gets the token, hence the three
        // requests expected below. The blank and line break around the token check that it is
        // cleaned on this path too.
        if (++polls < 3) {
            r.status = 204;
            r.reason = "No Content";
        } else {
            r.body = QJsonDocument(QJsonObject{{"id_token", QString::fromLatin1(" " + token + "\n")}}).toJson();
        }
        return r;
    });
    auto account = makeAccount();
    // The first value is the pause between polls and the second the limit for the whole poll, both
    // in milliseconds; no pause keeps the test quick.
    account->setLoginPollTiming(0, 60000);
    QSignalSpy downloaded(account.get(), &AccountInfo::accountTokensDownloaded);
    QSignalSpy loggedIn(account.get(), &AccountInfo::loggedIn);
    QSignalSpy failed(account.get(), &AccountInfo::accountHttpResponseError);

    account->openLoginGithubUrl();
    QCOMPARE(m_opened.size(), 1);
    const QUrl opened = m_opened.first();
    QCOMPARE(opened.toString(QUrl::RemoveQuery), QStringLiteral("https://console.example.invalid/auth/github/start"));
    const QUrlQuery query(opened);
    QCOMPARE(query.queryItems().value(0).first, QStringLiteral("nextUrl"));
    QCOMPARE(query.queryItemValue(QStringLiteral("nextUrl")), QStringLiteral("https://console.example.invalid"));
    const QString cid = query.queryItemValue(QStringLiteral("cid"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(cid).hasMatch());

    account->checkLoginStatus();
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 10000);
    QCOMPARE(downloaded.count(), 1);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(m_server->requests().size(), 3);
    // Every poll must carry the id that was given to the opened page, or the service could not
    // match the two.
    for (const auto &request : m_server->requests())
        QCOMPARE(request.target, "/__api__/v1/login_status/" + cid.toLatin1());
    QCOMPARE(account->idTokenStr(), QString::fromLatin1(token));
    QCOMPARE(account->email(), QStringLiteral("writer@example.org"));

    // The console login has only the login id, and a new one.
    account->openLoginConsoleUrl();
    const QUrlQuery consoleQuery(m_opened.last());
    QCOMPARE(m_opened.last().toString(QUrl::RemoveQuery), QStringLiteral("https://console.example.invalid"));
    QCOMPARE(consoleQuery.queryItems().size(), 1);
    QVERIFY(consoleQuery.queryItemValue(QStringLiteral("cid")) != cid);
}

void TstAccountInfo::loginTokenNeverReachesLogsOrSettings()
{
    const QByteArray token = validToken(QStringLiteral("secret-keeper@example.org"));
    m_server->setHandler([&](const RecordedRequest &) {
        CannedResponse r;
        r.body = QJsonDocument(QJsonObject{{"id_token", QString::fromLatin1(token)}}).toJson();
        return r;
    });
    // Declared outside the block because the files are searched for it after the account is gone.
    QString cid;
    {
        auto account = makeAccount();
        QSignalSpy loggedIn(account.get(), &AccountInfo::loggedIn);
        account->openLoginGoogleUrl();
        cid = QUrlQuery(m_opened.last()).queryItemValue(QStringLiteral("cid"));
        account->checkLoginStatus();
        QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 10000);
        // A refresh sends the token as a header; that must not be logged
        // either, nor the answer that brings it back. The account hears its
        // client's answers first: once these spies have one, it has handled it.
        auto *client = account->findChild<HttpClient *>();
        QVERIFY(client);
        QSignalSpy answered(client, &HttpClient::httpResponseReceived);
        QSignalSpy failedRequest(client, &HttpClient::httpResponseError);
        account->refreshTokens();
        QTRY_COMPARE_WITH_TIMEOUT(answered.count() + failedRequest.count(), 1, 10000);
        QCOMPARE(m_server->requests().size(), 2);
        // HTTP header names ignore case; the account builds the header as idToken and it is looked
        // up here in lower case.
        QCOMPARE(m_server->requests().last().headers.value("idtoken"), token);
    }
    // Writes pending settings to disk so that the search below sees them.
    QSettings().sync();

    // The whole private home holds the logs folder and the settings files.
    const QString everything = allFilesUnder(TestEnvironment::homePath());
    // Shows that the request was logged with its id masked. Without this line the checks for
    // absent text would also pass if nothing had been logged.
    QVERIFY(everything.contains(QStringLiteral("login_status/***")));
    QVERIFY(!everything.contains(QString::fromLatin1(token)));
    // The signature is searched for on its own, to catch a log line that shortens the token or
    // hides only its beginning.
    QVERIFY(!everything.contains(QString::fromLatin1(token.split('.').value(2))));
    QVERIFY(!everything.contains(cid));

    // A new account reads the token back through the store.
    auto again = makeAccount();
    QCOMPARE(again->idTokenStr(), QString::fromLatin1(token));
    QVERIFY(again->isIdTokenValid());
    QCOMPARE(again->email(), QStringLiteral("secret-keeper@example.org"));
}

// A successful status answer without a token ends the poll and clears the login already held, with
// a logout and a download signal but no login signal. A refresh that brings an invalid token
// differs: it keeps the old one.
void TstAccountInfo::loginStatusWithoutTokenClearsIt()
{
    m_store->writeToken(QString::fromLatin1(validToken()));
    m_server->setHandler([](const RecordedRequest &) {
        CannedResponse r;
        r.body = "{\"other\":1}";
        return r;
    });
    auto account = makeAccount();
    QVERIFY(account->isIdTokenValid());
    QSignalSpy changed(account.get(), &AccountInfo::accountInfoChanged);
    QSignalSpy loggedOut(account.get(), &AccountInfo::loggedOut);
    QSignalSpy downloaded(account.get(), &AccountInfo::accountTokensDownloaded);
    QSignalSpy loggedIn(account.get(), &AccountInfo::loggedIn);
    account->checkLoginStatus();
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.count(), 1, 10000);
    QCOMPARE(loggedOut.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(loggedIn.count(), 0);
    QCOMPARE(account->idTokenStr(), QString());
    QCOMPARE(m_store->readToken(), QString());
}

void TstAccountInfo::pollIsBoundedInCount()
{
    m_server->setHandler([](const RecordedRequest &) {
        CannedResponse r;
        r.status = 204;
        r.reason = "No Content";
        return r;
    });
    auto account = makeAccount();
    // The ten-minute limit is far beyond the 30 s wait below, so only the count can end this poll.
    account->setLoginPollTiming(0, 600000);
    QSignalSpy failed(account.get(), &AccountInfo::accountHttpResponseError);
    account->openLoginFacebookUrl();
    account->checkLoginStatus();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Time out"));
    // Leaves time for a stray extra poll or a second error to show before both are counted.
    QTest::qWait(100);
    // The first request is not a retry, hence the one added.
    QCOMPARE(m_server->requests().size(), AccountInfo::LOGIN_POLL_MAX_RETRIES + 1);
    QCOMPARE(failed.count(), 1);
}

void TstAccountInfo::pollIsBoundedInTimeAndPaced()
{
    m_server->setHandler([](const RecordedRequest &) {
        CannedResponse r;
        // 202 means "ask again", just as 204 does.
        r.status = 202;
        r.reason = "Accepted";
        return r;
    });
    auto account = makeAccount();
    // With a pause of 100 ms and a limit of 550 ms, polls fall near 0, 100, 200, 300, 400 and 500
    // ms, about six in all. The upper bound of 8 leaves some slack, and the lower bound of 1
    // allows for a slow machine.
    account->setLoginPollTiming(100, 550);
    QSignalSpy failed(account.get(), &AccountInfo::accountHttpResponseError);
    QElapsedTimer clock;
    clock.start();
    account->openLoginGithubUrl();
    account->checkLoginStatus();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Time out"));
    QVERIFY(clock.elapsed() >= 500);
    // A service that answers at once is asked about every 100 ms, not 121 times in a burst.
    QVERIFY2(m_server->requests().size() >= 1 && m_server->requests().size() <= 8,
             qPrintable(QString::number(m_server->requests().size())));
}

// With no page opened there is no login id, so the request path ends at the slash. A 500 answer
// ends the poll with an error.
void TstAccountInfo::pollBeforeAnyLoginPage()
{
    m_server->setHandler([](const RecordedRequest &) {
        CannedResponse r;
        r.status = 500;
        r.reason = "Internal Server Error";
        return r;
    });
    auto account = makeAccount();
    QSignalSpy failed(account.get(), &AccountInfo::accountHttpResponseError);
    account->checkLoginStatus();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(m_server->requests().first().target, QByteArray("/__api__/v1/login_status/"));
    QVERIFY(failed.at(0).at(0).toString().startsWith(QStringLiteral("Network error: ")));
}

void TstAccountInfo::networkErrorEndsThePoll()
{
    // Nothing listens there once the server is gone.
    const QString deadBase = m_server->baseUrl();
    // The address is copied before this, because the server is gone afterwards.
    m_server.reset();
    QSettings().setValue(HostingSettings::WEBSITE_BASE_URL_KEY, deadBase);
    auto account = makeAccount();
    account->setLoginPollTiming(0, 60000);
    QSignalSpy failed(account.get(), &AccountInfo::accountHttpResponseError);
    account->openLoginGoogleUrl();
    account->checkLoginStatus();
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    // A poll that went on after the error would report again within this time, as the pause is set
    // to 0.
    QTest::qWait(200);
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).toString().startsWith(QStringLiteral("Network error: ")));
}

// Only a new valid token changes what is held, and only 204 removes it. During a login poll 204
// means "wait", but as the answer to a refresh it means the login is over.
void TstAccountInfo::refreshOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("bodyKind"); // "new", "invalid", "none"
    QTest::addColumn<QString>("heldAfter"); // "new", "old", "none"
    QTest::addColumn<int>("downloaded");
    QTest::addColumn<int>("loggedOut");
    QTest::addColumn<bool>("error");
    // Qt Test turns plain string literals into QString here, so they match the QString columns.
    QTest::newRow("200 with new token") << 200 << "new" << "new" << 1 << 0 << false;
    QTest::newRow("200 with invalid token") << 200 << "invalid" << "old" << 0 << 0 << false;
    QTest::newRow("204 drops the login") << 204 << "none" << "none" << 0 << 1 << false;
    QTest::newRow("401 leaves it") << 401 << "none" << "old" << 0 << 0 << true;
    QTest::newRow("500 leaves it") << 500 << "none" << "old" << 0 << 0 << true;
}

void TstAccountInfo::refreshOutcomes()
{
    QFETCH(int, status);
    QFETCH(QString, bodyKind);
    QFETCH(QString, heldAfter);
    QFETCH(int, downloaded);
    QFETCH(int, loggedOut);
    QFETCH(bool, error);

    // Different subjects make the two tokens differ even when both are made within the same
    // second.
    const QString oldToken = QString::fromLatin1(validToken(QStringLiteral("old@example.org")));
    const QString newToken = QString::fromLatin1(validToken(QStringLiteral("new@example.org")));
    m_server->setHandler([&](const RecordedRequest &) {
        CannedResponse r;
        r.status = status;
        r.reason = status == 200 ? "OK" : "Other";
        if (bodyKind == QLatin1String("new"))
            r.body = QJsonDocument(QJsonObject{{"id_token", newToken}}).toJson();
        else if (bodyKind == QLatin1String("invalid"))
            r.body = "{\"id_token\":\"x.y.z\"}";
        return r;
    });
    // Written straight to the store, so the login is there before the spies and adds nothing to
    // their counts.
    m_store->writeToken(oldToken);
    auto account = makeAccount();
    QSignalSpy downloadedSpy(account.get(), &AccountInfo::accountTokensDownloaded);
    QSignalSpy loggedOutSpy(account.get(), &AccountInfo::loggedOut);
    QSignalSpy failed(account.get(), &AccountInfo::accountHttpResponseError);
    QSignalSpy loggedIn(account.get(), &AccountInfo::loggedIn);
    // The account hears its client's answers first: once these spies have
    // one, the account has handled it.
    auto *client = account->findChild<HttpClient *>();
    QVERIFY(client);
    QSignalSpy answered(client, &HttpClient::httpResponseReceived);
    QSignalSpy failedRequest(client, &HttpClient::httpResponseError);
    account->refreshTokens();
    QTRY_COMPARE_WITH_TIMEOUT(answered.count() + failedRequest.count(), 1, 10000);

    QCOMPARE(m_server->requests().first().target, QByteArray("/__api__/v1/refresh_tokens"));
    QCOMPARE(m_server->requests().first().headers.value("idtoken"), oldToken.toLatin1());
    const QString expected = heldAfter == QLatin1String("new") ? newToken
        : heldAfter == QLatin1String("old")                    ? oldToken
                                                               : QString();
    QCOMPARE(account->idTokenStr(), expected);
    // The store must agree with the account, or the next start would bring back another token.
    QCOMPARE(m_store->readToken(), expected);
    QCOMPARE(downloadedSpy.count(), downloaded);
    QCOMPARE(loggedOutSpy.count(), loggedOut);
    // A refresh renews a login and does not begin one, so it must stay silent even with a new
    // token.
    QCOMPARE(loggedIn.count(), 0);
    QCOMPARE(failed.count(), error ? 1 : 0);
    if (error)
        QVERIFY(failed.at(0).at(0).toString().startsWith(QStringLiteral("Network error: ")));
}

// The store is empty, so there is nothing to send and the server must see no request.
void TstAccountInfo::refreshNeedsAValidToken()
{
    auto account = makeAccount();
    account->refreshTokens();
    QTest::qWait(200);
    QCOMPARE(m_server->requests().size(), 0);
}

// An expired token found in the store is kept as text and still goes into the headers, but it
// gives no email and is not refreshed. Handing the same kind of token to setIdTokenStr() clears
// the login instead.
void TstAccountInfo::storedInvalidTokenIsHeldAsText()
{
    TokenRecipe expired;
    expired.exp = nowSecs() - 2 * 86400;
    const QString token = QString::fromLatin1(makeToken(expired));
    m_store->writeToken(token);
    auto account = makeAccount();
    QCOMPARE(account->idTokenStr(), token);
    QVERIFY(!account->isIdTokenValid());
    QCOMPARE(account->email(), QString());
    QCOMPARE(account->buildAuthHeaders().value(QStringLiteral("idToken")), token);
    account->refreshTokens();
    QTest::qWait(200);
    QCOMPARE(m_server->requests().size(), 0);
}

void TstAccountInfo::legacySettingsTokenMovesToTheStore()
{
    const QString token = QString::fromLatin1(validToken());
    {
        QSettings settings;
        settings.setValue(QStringLiteral("IDTK"), token);
        // Puts the old value into the settings file itself, so that its later removal from the
        // file can be checked.
        settings.sync();
    }
    auto account = makeAccount();
    QCOMPARE(account->idTokenStr(), token);
    QVERIFY(account->isIdTokenValid());
    QCOMPARE(m_store->readToken(), token);
    QSettings settings;
    QVERIFY(!settings.contains(QStringLiteral("IDTK")));
    // Reads the raw file, since a removal known only to the settings object would leave the token
    // on disk.
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(token.toLatin1()));

    // A store that already holds a token wins; the old value is still removed.
    QSettings().setValue(QStringLiteral("IDTK"), QStringLiteral("stale"));
    auto second = makeAccount();
    QCOMPARE(second->idTokenStr(), token);
    QVERIFY(!QSettings().contains(QStringLiteral("IDTK")));
}

// Both rows must end with the token held in memory; they differ in what fails and in the log line
// that names it.
void TstAccountInfo::keychainWithoutSecretServiceKeepsTokenInMemory_data()
{
    QTest::addColumn<bool>("inProcess");
    QTest::addColumn<QString>("logged");
    // The credential store's jobs run here, and find no secret service.
    QTest::newRow("no secret service") << true << QStringLiteral("kept in memory only");
    // The program's keychain module is looked for beside the executable only:
    // a test program has none.
    QTest::newRow("no keychain module") << false << QStringLiteral("the credential store cannot be used");
}

void TstAccountInfo::keychainWithoutSecretServiceKeepsTokenInMemory()
{
    QFETCH(bool, inProcess);
    QFETCH(QString, logged);
    // No session bus at this address: the secret service cannot answer.
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + TestEnvironment::homePath().toUtf8() + "/no-bus");
    const QString token = QString::fromLatin1(validToken());
    {
        // A function pointer runs the credential jobs inside this process, while null makes the
        // store look for its separate module.
        auto store = std::make_shared<KeychainTokenStore>(QStringLiteral("QuilloryTest"), QStringLiteral("test-entry"),
                                                          inProcess ? &quillory_keychain_run : nullptr);
        store->setTimeout(3000);
        QCOMPARE(store->readToken(), QString());
        auto account = makeAccount(store);
        QVERIFY(account->setIdTokenStr(token));
        QVERIFY(store->isMemoryOnly());
        QCOMPARE(store->readToken(), token);
        // The memory copy lives in the store object, so a second account sees the token only
        // because it shares that same store.
        auto again = makeAccount(store);
        QCOMPARE(again->idTokenStr(), token);
        store->clearToken();
        QCOMPARE(store->readToken(), QString());
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
    // The settings are flushed first, so the search also proves that the fallback did not write
    // the token to a file.
    QSettings().sync();
    const QString everything = allFilesUnder(TestEnvironment::homePath());
    QVERIFY(everything.contains(QStringLiteral("kept in memory only")));
    QVERIFY(everything.contains(logged));
    QVERIFY(!everything.contains(token));
}

// Checks one token twice: it is refused while the settings are empty and accepted once they hold
// the test key and issuer.
void TstAccountInfo::keyAndIssuerComeFromTheSettings()
{
    QSettings settings;
    settings.remove(HostingSettings::TOKEN_PUBLIC_KEY_KEY);
    settings.remove(HostingSettings::TOKEN_ISSUER_KEY);
    // Built-in defaults: the compiled-in key, which did not sign the test token.
    QVERIFY(HostingSettings::tokenPublicKey().contains("-----BEGIN PUBLIC KEY-----"));
    QCOMPARE(HostingSettings::tokenIssuer(), HostingSettings::DEFAULT_TOKEN_ISSUER);
    const QString token = QString::fromLatin1(validToken());
    QVERIFY(!IdTokenVerifier::fromSettings().verify(token).isValid());

    settings.setValue(HostingSettings::TOKEN_PUBLIC_KEY_KEY, QString::fromLatin1(m_publicKey));
    settings.setValue(HostingSettings::TOKEN_ISSUER_KEY, ISSUER);
    QVERIFY(IdTokenVerifier::fromSettings().verify(token).isValid());
    // Removed again so that later code reading these settings gets the defaults.
    settings.remove(HostingSettings::TOKEN_PUBLIC_KEY_KEY);
    settings.remove(HostingSettings::TOKEN_ISSUER_KEY);

    // Paths such as /auth/github/start are appended to this base, so all trailing slashes must go,
    // not just one. init() restores the address for later tests.
    settings.setValue(HostingSettings::CONSOLE_BASE_URL_KEY, QStringLiteral("https://console.example.invalid//"));
    QCOMPARE(HostingSettings::consoleBaseUrl(), QStringLiteral("https://console.example.invalid"));
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below
// it; that output is what lets Qt Test find the slots by name.
QUILLORY_TEST_MAIN_CORE(TstAccountInfo)
#include "tst_accountinfo.moc"
