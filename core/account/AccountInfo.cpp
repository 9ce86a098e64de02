/*
 * Holds the user's login token, runs the browser login behind it and tells the rest of the program
 * when the login changes or runs out. Opening a login page creates a random id, which goes into
 * the page's address and into the status requests that ask whether the login is done. Answers to
 * those requests and to token refreshes arrive in one handler, which passes new tokens to
 * setIdTokenStr; there they are verified, stored and announced. A page must be opened before
 * checkLoginStatus, because the polled address contains its id. Two single-shot timers drive the
 * rest: one spaces the polls, the other watches the token's end.
 */
#include "AccountInfo.h"

#include "core/account/HostingSettings.h"
#include "core/account/KeychainTokenStore.h"
#include "core/account/MemoryTokenStore.h"
#include "core/account/TokenStore.h"
#include "utils/QtLog.h"
#include "utils/http/HttpClient.h"
#include "utils/http/UrlRedaction.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QUrlQuery>
#include <QUuid>

// Whichever bound is hit first ends a poll. When the service answers quickly, 120 retries spaced
// 1000 ms apart end after about two minutes; the limit of 600000 ms, ten minutes, matters when
// answers are slow.
const int AccountInfo::LOGIN_POLL_MAX_RETRIES = 120;
const int AccountInfo::LOGIN_POLL_MIN_INTERVAL_MS = 1000;
const int AccountInfo::LOGIN_POLL_TIME_LIMIT_MS = 600000;
const char *const AccountInfo::LOGIN_ON_INPUT_VARIABLE = "QUILLORY_LOGIN_ON_INPUT";
const int AccountInfo::MAX_TOKEN_BYTES = 65536;

namespace {
// The trailing slash is needed: the login id is appended directly, and logUrl uses the same text
// to find the segment it masks.
const QString LOGIN_STATUS_PATH = QStringLiteral("login_status/");
const QString REFRESH_TOKENS_PATH = QStringLiteral("refresh_tokens");
const QString LEGACY_TOKEN_KEY = QStringLiteral("IDTK");

QUrl apiUrl(const QString &path)
{
    return QUrl(HostingSettings::websiteBaseUrl() + QStringLiteral("/__api__/") + QStringLiteral("v1")
                + QStringLiteral("/") + path);
}

// Strips by the same pattern as IdTokenVerifier::verify, so the text kept is exactly the text
// whose signature was checked.
QString withoutWhitespace(const QString &text)
{
    QString result = text;
    result.remove(QRegularExpression(QStringLiteral("\\s")));
    return result;
}

// Returned by reference so that callers can assign and clear it. The local static is built on
// first use and so does not depend on the initialisation order of other files' globals.
QString &loginFromParent()
{
    static QString token;
    return token;
}
} // namespace

void AccountInfo::setLoginFromParent(const QString &token)
{
    loginFromParent() = token;
}

AccountInfo *AccountInfo::get()
{
    static AccountInfo *instance = nullptr;
    if (!instance) {
        std::shared_ptr<TokenStore> store;
        if (loginFromParent().isEmpty()) {
            store = std::make_shared<KeychainTokenStore>();
        } else {
            // This run's login only: never written to the credential store.
            auto memory = std::make_shared<MemoryTokenStore>();
            // Must happen before the AccountInfo is constructed, because the constructor takes its
            // token from the store.
            memory->writeToken(loginFromParent());
            loginFromParent().clear();
            store = memory;
            QtLog::debug() << "AccountInfo::get - using the login handed over by the parent process";
        }
        // The application object becomes the parent and so owns the instance.
        instance = new AccountInfo(store, IdTokenVerifier::fromSettings(), QCoreApplication::instance());
        QtLog::debug() << "AccountInfo::get - created new AccountInfo instance.";
    }
    return instance;
}

AccountInfo::AccountInfo(std::shared_ptr<TokenStore> tokenStore, const IdTokenVerifier &verifier, QObject *parent)
    : QObject(parent)
    , m_tokenStore(std::move(tokenStore))
    , m_verifier(verifier)
    , m_httpClient(new HttpClient(this))
    , m_urlOpener(&AccountInfo::openInBrowser)
    , m_pollMinIntervalMs(LOGIN_POLL_MIN_INTERVAL_MS)
    , m_pollTimeLimitMs(LOGIN_POLL_TIME_LIMIT_MS)
{
    m_httpClient->setUrlLogFilter(&AccountInfo::logUrl);
    m_pollTimer.setSingleShot(true);
    connect(&m_pollTimer, &QTimer::timeout, this, &AccountInfo::sendLoginStatusRequest);
    m_expiryTimer.setSingleShot(true);
    connect(&m_expiryTimer, &QTimer::timeout, this, &AccountInfo::onExpiryTimeout);

    QString token = m_tokenStore->readToken();
    // Logins of earlier versions were kept in the settings: taken over when the
    // store holds none, and removed from the settings in any case.
    QSettings settings;
    if (settings.contains(LEGACY_TOKEN_KEY)) {
        const QString legacy = settings.value(LEGACY_TOKEN_KEY).toString();
        settings.remove(LEGACY_TOKEN_KEY);
        // Writes the removal out now, so the token does not stay in the settings until some later
        // sync.
        settings.sync();
        if (token.isEmpty() && !legacy.isEmpty()) {
            QtLog::info() << "AccountInfo::AccountInfo - moved the stored login out of the settings";
            token = legacy;
            m_tokenStore->writeToken(token);
        }
    }
    // The text is held even if verification rejects it. That is how hasLoginRunOut can report a
    // stored login that no longer counts. No signal is emitted here, so users of a new object read
    // its state themselves.
    m_idToken = token;
    m_claims = m_verifier.verify(token, now());
    watchExpiry();

    connect(m_httpClient, &HttpClient::httpResponseError, this, &AccountInfo::onHttpResponseError);
    connect(m_httpClient, &HttpClient::httpResponseReceived, this, &AccountInfo::onHttpResponseReceived);
}

AccountInfo::~AccountInfo() = default;

// The claims were checked when the token was taken, so the time has to be compared again at each
// call.
bool AccountInfo::isIdTokenValid() const
{
    return m_claims.isValid() && !IdTokenVerifier::hasLapsed(m_claims, now());
}

bool AccountInfo::hasLoginRunOut() const
{
    return !m_idToken.isEmpty() && !isIdTokenValid();
}

// The claims stay in memory after the token lapses; this and the two name getters hide them from
// then on.
QString AccountInfo::email() const
{
    return isIdTokenValid() ? m_claims.email : QString();
}

QString AccountInfo::firstName() const
{
    return isIdTokenValid() ? m_claims.firstName : QString();
}

QString AccountInfo::lastName() const
{
    return isIdTokenValid() ? m_claims.lastName : QString();
}

QDateTime AccountInfo::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// The time left depends on the clock, so the expiry timer is set again. An empty function brings
// back the system clock.
void AccountInfo::setClock(const Clock &clock)
{
    m_clock = clock;
    watchExpiry();
}

// Called whenever the claims or the clock change. The extra 1000 ms is needed because hasLapsed
// compares whole seconds and still accepts the end second itself; without it the timer could fire
// while the login still counts. With 30 days left the wait is cut to 86400000 ms, one day, and
// onExpiryTimeout starts the next stretch. An end already past gives 0, which fires as soon as the
// event loop runs.
void AccountInfo::watchExpiry()
{
    m_expiryTimer.stop();
    const QDateTime end = IdTokenVerifier::lapsesAt(m_claims);
    if (!m_claims.isValid() || !end.isValid())
        return;
    // A long way off, the timer is set again on the way (a timer holds at
    // most some 24 days).
    const qint64 left = qBound<qint64>(0, now().msecsTo(end) + 1000, 86400000);
    m_expiryTimer.start(static_cast<int>(left));
}

// Token and claims are kept when the login runs out, so hasLoginRunOut becomes true and loggedOut
// is not emitted.
void AccountInfo::onExpiryTimeout()
{
    if (!isIdTokenValid()) {
        QtLog::info() << "AccountInfo::onExpiryTimeout - the login has run out";
        emit accountInfoChanged();
        return;
    }
    watchExpiry();
}

// Looks only at whether a token text is held, not at whether it is still valid; refreshTokens
// makes that check before calling.
QHash<QString, QString> AccountInfo::buildAuthHeaders() const
{
    QHash<QString, QString> headers;
    if (!m_idToken.isEmpty())
        headers.insert(QStringLiteral("idToken"), m_idToken);
    return headers;
}

// The new claims replace the old ones before the outcome is known, so an invalid token, an empty
// one included, ends the held login and clears the store. Token and store are updated before the
// signals go out, so receivers already see the new state; loggedOut comes before
// accountInfoChanged.
bool AccountInfo::setIdTokenStr(const QString &token)
{
    m_claims = m_verifier.verify(token, now());
    watchExpiry();
    const bool valid = m_claims.isValid();
    QtLog::debug() << "AccountInfo::setIdTokenStr - valid=" << (valid ? "true" : "false");
    if (valid) {
        // What was verified is what is held and sent: no blank or line break
        // can reach a request header.
        m_idToken = withoutWhitespace(token);
        m_tokenStore->writeToken(m_idToken);
    } else {
        m_idToken.clear();
        m_tokenStore->clearToken();
        emit loggedOut();
    }
    emit accountInfoChanged();
    return valid;
}

void AccountInfo::openLoginGoogleUrl()
{
    openThirdPartyLoginUrl(QStringLiteral("google"));
}

void AccountInfo::openLoginFacebookUrl()
{
    openThirdPartyLoginUrl(QStringLiteral("facebook"));
}

void AccountInfo::openLoginGithubUrl()
{
    openThirdPartyLoginUrl(QStringLiteral("github"));
}

void AccountInfo::openLoginConsoleUrl()
{
    openLoginUrl(QUrl(HostingSettings::consoleBaseUrl()), false);
}

void AccountInfo::openThirdPartyLoginUrl(const QString &provider)
{
    openLoginUrl(QUrl(QStringLiteral("%1/auth/%2/start").arg(HostingSettings::consoleBaseUrl(), provider)), true);
}

// Starts a new login attempt but sends no status request; that is left to checkLoginStatus. The
// Id128 form is 32 hex digits without braces or dashes, so it fits unescaped into both the query
// and the polled path.
void AccountInfo::openLoginUrl(QUrl url, bool withNextUrl)
{
    m_loginId = QUuid::createUuid().toString(QUuid::Id128);
    QUrlQuery query;
    if (withNextUrl)
        query.addQueryItem(QStringLiteral("nextUrl"), HostingSettings::consoleBaseUrl());
    query.addQueryItem(QStringLiteral("cid"), m_loginId);
    url.setQuery(query);
    if (!m_urlOpener(url))
        QtLog::warning() << "AccountInfo::openLoginUrl - could not open the browser: url=" << logUrl(url);
    // The retry count is reset only here, so repeated checkLoginStatus calls for one login share
    // the 120 retries, while each gets a fresh time limit.
    m_pollCount = 0;
    m_pollClock.start();
}

// Stopping the timer first keeps a retry that is already scheduled from running alongside the new
// request.
void AccountInfo::checkLoginStatus()
{
    // A caller's request starts a poll of its own time budget.
    m_pollTimer.stop();
    m_pollClock.start();
    sendLoginStatusRequest();
}

// The clock restarts at sending, not at the answer, so time spent waiting for the service counts
// towards the least interval.
void AccountInfo::sendLoginStatusRequest()
{
    m_lastPollSent.start();
    m_httpClient->sendGetRequest(apiUrl(LOGIN_STATUS_PATH + m_loginId));
}

void AccountInfo::refreshTokens()
{
    if (!isIdTokenValid()) {
        QtLog::debug() << "AccountInfo::refreshTokens - no valid token, nothing to refresh";
        return;
    }
    m_httpClient->sendGetRequest(apiUrl(REFRESH_TOKENS_PATH), buildAuthHeaders());
}

// An empty function selects the default, since calling an empty std::function in openLoginUrl
// would throw.
void AccountInfo::setUrlOpener(const UrlOpener &opener)
{
    m_urlOpener = opener ? opener : UrlOpener(&AccountInfo::openInBrowser);
}

void AccountInfo::setLoginPollTiming(int minIntervalMs, int timeLimitMs)
{
    m_pollMinIntervalMs = minIntervalMs;
    m_pollTimeLimitMs = timeLimitMs;
}

// Serves both kinds of request and tells them apart by the address text.
void AccountInfo::onHttpResponseReceived(QUrl url, int statusCode, QString statusReason, QByteArray response)
{
    QtLog::debug() << "AccountInfo::onHttpResponseReceived - url=" << logUrl(url) << ", statusCode=" << statusCode
                   << ", statusReason=" << statusReason;
    const QString urlText = url.toString();
    const bool isRefresh = urlText.contains(REFRESH_TOKENS_PATH);
    const bool isLoginStatus = urlText.contains(QStringLiteral("login_status"));

    if (statusCode == 200) {
        // Malformed JSON, a missing field or a value that is not a string all end up as an empty
        // token, which verification refuses.
        const QJsonValue value = QJsonDocument::fromJson(response).object().value(QStringLiteral("id_token"));
        const QString idToken = value.isString() ? value.toString() : QString();
        if (!isRefresh) {
            setIdTokenStr(idToken);
            emit accountTokensDownloaded();
        } else if (m_verifier.verify(idToken, now()).isValid()) {
            // Reached only after a trial verification, because setIdTokenStr drops the held login
            // when given a bad token. A refresh answered with an unusable token is just logged and
            // the current login stays.
            setIdTokenStr(idToken);
            emit accountTokensDownloaded();
        } else {
            QtLog::critical() << "AccountInfo::onHttpResponseReceived "
                              << "- got invalid id token on refreshing tokens: status=" << statusCode;
        }
        // Emitted last, after the token is stored and the other signals have gone out; a refresh
        // does not emit it.
        if (isLoginStatus && isIdTokenValid())
            emit loggedIn();
        return;
    }

    // For a refresh, a status other than 200 ends the login: the empty token makes setIdTokenStr
    // clear the store and emit loggedOut.
    if (isRefresh) {
        setIdTokenStr(QString());
        return;
    }

    // The browser login has not finished yet: ask again, bounded in count and
    // in time, and never sooner than the least interval after the last request.
    const bool withinTime = !m_pollClock.isValid() || m_pollClock.elapsed() < m_pollTimeLimitMs;
    if (m_pollCount < LOGIN_POLL_MAX_RETRIES && withinTime) {
        ++m_pollCount;
        // With the default 1000 ms, an answer 300 ms after sending leads to a wait of 700 ms; one
        // after 1400 ms is followed by the next request without delay.
        const qint64 sinceLast = m_lastPollSent.isValid() ? m_lastPollSent.elapsed() : m_pollMinIntervalMs;
        m_pollTimer.start(static_cast<int>(qMax<qint64>(0, m_pollMinIntervalMs - sinceLast)));
    } else {
        QtLog::debug() << "AccountInfo::onHttpResponseReceived - login poll gave up: polls=" << m_pollCount;
        emit accountHttpResponseError(tr("Time out"));
    }
}

// Schedules no retry, so a poll that ends here continues only when checkLoginStatus is called
// again.
void AccountInfo::onHttpResponseError(QUrl url, QString errorMessage)
{
    QtLog::debug() << "AccountInfo::onHttpResponseError - url=" << logUrl(url) << ", errorMessage=" << errorMessage;
    if (errorMessage.isEmpty())
        emit accountHttpResponseError(tr("Network error"));
    else
        emit accountHttpResponseError(tr("Network error: ") + errorMessage);
}

QString AccountInfo::logUrl(const QUrl &url)
{
    return UrlRedaction::maskSegmentAfter(UrlRedaction::forLog(url), LOGIN_STATUS_PATH);
}

namespace {
// Set once, as the graphical application starts, before any thread runs.
bool (*accountDesktopOpener)(const QUrl &) = nullptr;
} // namespace

void AccountInfo::setDesktopOpener(bool (*opener)(const QUrl &))
{
    accountDesktopOpener = opener;
}

// The fallback's result tells whether xdg-open was started, not whether a page appeared.
bool AccountInfo::openInBrowser(const QUrl &url)
{
    if (accountDesktopOpener)
        return accountDesktopOpener(url);
    // The command-line mode has no desktop services; the address is one
    // argument, never shell text.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
