#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Addresses and token-check values of the hosting service. Each is a setting in
// the platform settings store with a built-in default, read at every use.
class HostingSettings
{
public:
    // Browser pages (login).
    static QString consoleBaseUrl();
    // The API: every call is this base followed by "/__api__/v1/" and its path.
    static QString websiteBaseUrl();
    // Prefix of the storage service's signed upload addresses (scheme, host and
    // an optional path); an upload address outside it is refused.
    static QString storageUrlPrefix();
    // The domain under which published sites get their subdomain; a site's
    // host name is the subdomain, a point and this domain.
    static QString siteDomain();
    // The host name that a custom domain's CNAME record must point to.
    static QString customDomainTarget();
    // The issuer that login tokens must name.
    static QString tokenIssuer();
    // PEM text of the RSA public key that signs login tokens; the built-in
    // default is the compiled-in ":/public.pem".
    static QByteArray tokenPublicKey();

    // Why a service address may not be used, empty when it may: it must be an
    // "https://" address with a host, or "http://" on the loopback address
    // (127.0.0.1, localhost, ::1), where a local stand-in serves the calls.
    static QString serviceUrlProblem(const QString &url);
    // Whether the address lies under the prefix: same scheme, host and port,
    // and the prefix's path as a leading run of whole path segments.
    static bool isUnderPrefix(const QUrl &url, const QString &prefix);

    static const QString CONSOLE_BASE_URL_KEY;
    static const QString WEBSITE_BASE_URL_KEY;
    static const QString STORAGE_URL_PREFIX_KEY;
    static const QString TOKEN_ISSUER_KEY;
    static const QString TOKEN_PUBLIC_KEY_KEY;
    static const QString SITE_DOMAIN_KEY;
    static const QString CUSTOM_DOMAIN_TARGET_KEY;

    static const QString DEFAULT_CONSOLE_BASE_URL;
    static const QString DEFAULT_WEBSITE_BASE_URL;
    static const QString DEFAULT_STORAGE_URL_PREFIX;
    static const QString DEFAULT_TOKEN_ISSUER;
    static const QString DEFAULT_TOKEN_PUBLIC_KEY_RESOURCE;
    static const QString DEFAULT_SITE_DOMAIN;
    static const QString DEFAULT_CUSTOM_DOMAIN_TARGET;

private:
    static QString baseUrl(const QString &key, const QString &fallback);
};
