#pragma once

#include <QByteArray>
#include <QString>

// Addresses and token-check values of the hosting service. Each is a setting in
// the platform settings store with a built-in default, read at every use.
class HostingSettings
{
public:
    // Browser pages (login).
    static QString consoleBaseUrl();
    // The API: every call is this base followed by "/__api__/v1/" and its path.
    static QString websiteBaseUrl();
    // The issuer that login tokens must name.
    static QString tokenIssuer();
    // PEM text of the RSA public key that signs login tokens; the built-in
    // default is the compiled-in ":/public.pem".
    static QByteArray tokenPublicKey();

    static const QString CONSOLE_BASE_URL_KEY;
    static const QString WEBSITE_BASE_URL_KEY;
    static const QString TOKEN_ISSUER_KEY;
    static const QString TOKEN_PUBLIC_KEY_KEY;

    static const QString DEFAULT_CONSOLE_BASE_URL;
    static const QString DEFAULT_WEBSITE_BASE_URL;
    static const QString DEFAULT_TOKEN_ISSUER;
    static const QString DEFAULT_TOKEN_PUBLIC_KEY_RESOURCE;

private:
    static QString baseUrl(const QString &key, const QString &fallback);
};
