#pragma once

#include "core/account/IdTokenClaims.h"
#include "core/account/IdTokenVerifier.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class HttpClient;
class TokenStore;

// The user's account at the hosting service: the login token and its claims,
// the browser login with its login-status poll, the token refresh and the
// header that identifies the user to the hosting API. The token lives in a
// TokenStore (the credential store in the application), never in a log, the
// settings or a file.
class AccountInfo : public QObject
{
    Q_OBJECT

public:
    using UrlOpener = std::function<bool(const QUrl &)>;
    using Clock = std::function<QDateTime()>;

    // A browser login sends at most this many login-status requests after the first.
    static const int LOGIN_POLL_MAX_RETRIES;
    // Least time between two login-status requests, so a service that answers at
    // once is not polled without pause.
    static const int LOGIN_POLL_MIN_INTERVAL_MS;
    // A login poll gives up with "Time out" after this long.
    static const int LOGIN_POLL_TIME_LIMIT_MS;

    // Set to "1" in the environment of a publisher child whose first line of
    // standard input is the window's login (empty when it has none).
    static const char *const LOGIN_ON_INPUT_VARIABLE;
    // The longest login line a child reads.
    static const int MAX_TOKEN_BYTES;

    static AccountInfo *get();
    // The login a publisher child was handed by the window that started it:
    // get() then holds it in memory only, instead of reading the credential
    // store. An empty text changes nothing. Called before get() first runs.
    static void setLoginFromParent(const QString &token);

    // The token store and the verifier are the account's own; tests pass an
    // in-memory store and a verifier with their own key and issuer.
    AccountInfo(std::shared_ptr<TokenStore> tokenStore, const IdTokenVerifier &verifier, QObject *parent = nullptr);
    ~AccountInfo() override;

    QString idTokenStr() const { return m_idToken; }
    // Whether a verified login is held that has not run out by now: a login
    // whose token expired is no login (the window offers the login again,
    // and hands nothing to a publisher child).
    bool isIdTokenValid() const;
    // Whether a login was taken that no longer counts: a token is held, but
    // it has run out (or the service no longer accepts it). The user must
    // log in again.
    bool hasLoginRunOut() const;
    QString email() const;
    QString firstName() const;
    QString lastName() const;
    // {"idToken": token} when a token text is held, else empty.
    QHash<QString, QString> buildAuthHeaders() const;

    // Verifies and holds the token (whitespace-free), or drops the held one
    // when invalid; returns the validity.
    bool setIdTokenStr(const QString &token);

    void openLoginGoogleUrl();
    void openLoginFacebookUrl();
    void openLoginGithubUrl();
    void openLoginConsoleUrl();
    void checkLoginStatus();
    void refreshTokens();

    // How login pages are opened (default: the desktop's browser).
    void setUrlOpener(const UrlOpener &opener);
    // How the default opener reaches the desktop's browser: the graphical
    // application hands in its desktop services; without them (the
    // command-line mode) "xdg-open" opens the address.
    static void setDesktopOpener(bool (*opener)(const QUrl &));
    void setLoginPollTiming(int minIntervalMs, int timeLimitMs);
    // What the account takes for now (default: the system clock in UTC).
    void setClock(const Clock &clock);

signals:
    // Also when the held login runs out.
    void accountInfoChanged();
    void accountHttpResponseError(QString errorMessage);
    void accountTokensDownloaded();
    void loggedIn();
    void loggedOut();

private slots:
    void onHttpResponseReceived(QUrl url, int statusCode, QString statusReason, QByteArray response);
    void onHttpResponseError(QUrl url, QString errorMessage);

private:
    void openThirdPartyLoginUrl(const QString &provider);
    void openLoginUrl(QUrl url, bool withNextUrl);
    void sendLoginStatusRequest();
    static QString logUrl(const QUrl &url);
    static bool openInBrowser(const QUrl &url);
    QDateTime now() const;
    // Times the announcement of the held login running out.
    void watchExpiry();
    void onExpiryTimeout();

    std::shared_ptr<TokenStore> m_tokenStore;
    IdTokenVerifier m_verifier;
    HttpClient *m_httpClient;
    UrlOpener m_urlOpener;

    QString m_idToken;
    IdTokenClaims m_claims;
    QString m_loginId;
    int m_pollCount = 0;

    int m_pollMinIntervalMs;
    int m_pollTimeLimitMs;
    Clock m_clock;
    QTimer m_expiryTimer;
    QTimer m_pollTimer;
    QElapsedTimer m_pollClock;
    QElapsedTimer m_lastPollSent;
};
