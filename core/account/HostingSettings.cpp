/*
 * Supplies the hosting service's addresses, domains and token-check values from the settings, and
 * judges whether an address may be used. The getters keep no copy, so a changed setting takes
 * effect at the next call. Base addresses pass through baseUrl, which brings them into a form that
 * paths can be appended to. The two address checks, serviceUrlProblem and isUnderPrefix, read no
 * settings and work only on their arguments.
 */
#include "HostingSettings.h"

#include "utils/QtLog.h"

#include <QFile>
#include <QSettings>

const QString HostingSettings::CONSOLE_BASE_URL_KEY = QStringLiteral("hosting/consoleBaseUrl");
const QString HostingSettings::WEBSITE_BASE_URL_KEY = QStringLiteral("hosting/websiteBaseUrl");
const QString HostingSettings::STORAGE_URL_PREFIX_KEY = QStringLiteral("hosting/storageUrlPrefix");
const QString HostingSettings::TOKEN_ISSUER_KEY = QStringLiteral("hosting/tokenIssuer");
const QString HostingSettings::TOKEN_PUBLIC_KEY_KEY = QStringLiteral("hosting/tokenPublicKey");
const QString HostingSettings::SITE_DOMAIN_KEY = QStringLiteral("hosting/siteDomain");
const QString HostingSettings::CUSTOM_DOMAIN_TARGET_KEY = QStringLiteral("hosting/customDomainTarget");

const QString HostingSettings::DEFAULT_CONSOLE_BASE_URL = QStringLiteral("https://console.quillory.site");
const QString HostingSettings::DEFAULT_WEBSITE_BASE_URL = QStringLiteral("https://www.quillory.site");
const QString HostingSettings::DEFAULT_STORAGE_URL_PREFIX = QStringLiteral("https://storage.quillory.site");
const QString HostingSettings::DEFAULT_TOKEN_ISSUER = QStringLiteral("quillory");
const QString HostingSettings::DEFAULT_TOKEN_PUBLIC_KEY_RESOURCE = QStringLiteral(":/public.pem");
const QString HostingSettings::DEFAULT_SITE_DOMAIN = QStringLiteral("quillory.site");
const QString HostingSettings::DEFAULT_CUSTOM_DOMAIN_TARGET = QStringLiteral("sites.quillory.site");

// The fallback applies only when the key is absent; a value stored as empty is returned empty.
// Several trailing slashes are all removed, so a base ending in "//" still gives a single slash
// once a path is added.
QString HostingSettings::baseUrl(const QString &key, const QString &fallback)
{
    QString value = QSettings().value(key, fallback).toString().trimmed();
    // Paths are appended with their leading "/".
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QString HostingSettings::consoleBaseUrl()
{
    return baseUrl(CONSOLE_BASE_URL_KEY, DEFAULT_CONSOLE_BASE_URL);
}

QString HostingSettings::websiteBaseUrl()
{
    return baseUrl(WEBSITE_BASE_URL_KEY, DEFAULT_WEBSITE_BASE_URL);
}

QString HostingSettings::storageUrlPrefix()
{
    return baseUrl(STORAGE_URL_PREFIX_KEY, DEFAULT_STORAGE_URL_PREFIX);
}

QString HostingSettings::siteDomain()
{
    return QSettings().value(SITE_DOMAIN_KEY, DEFAULT_SITE_DOMAIN).toString().trimmed();
}

QString HostingSettings::customDomainTarget()
{
    return QSettings().value(CUSTOM_DOMAIN_TARGET_KEY, DEFAULT_CUSTOM_DOMAIN_TARGET).toString().trimmed();
}

// An empty result means the address is accepted. Plain http to a public host is refused, while
// http on localhost passes with any port, since only scheme and host are compared.
QString HostingSettings::serviceUrlProblem(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (url.isEmpty() || !parsed.isValid() || parsed.host().isEmpty())
        return QStringLiteral("not a valid address: %1").arg(url);
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return QString();
    const QString host = parsed.host().toLower();
    // QUrl returns an IPv6 host without its square brackets, so the bare form is the one to
    // compare with.
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost")
                          || host == QLatin1String("::1");
    if (scheme == QLatin1String("http") && loopback)
        return QString();
    // User name, password, query and fragment are left out, so the message does not repeat secrets
    // they may carry.
    return QStringLiteral("the address must begin with https:// (plain http only on 127.0.0.1 or localhost): %1")
        .arg(parsed.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));
}

// Ports are compared as written: an address that spells out 443 does not match a prefix that names
// no port. An address with a user name or password is refused.
bool HostingSettings::isUnderPrefix(const QUrl &url, const QString &prefix)
{
    const QUrl base(prefix);
    if (!url.isValid() || !base.isValid() || url.scheme().compare(base.scheme(), Qt::CaseInsensitive) != 0
        || url.host().compare(base.host(), Qt::CaseInsensitive) != 0 || !url.userInfo().isEmpty()
        || url.port(-1) != base.port(-1))
        return false;
    QString basePath = base.path();
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    // The added slash keeps the match on whole segments: the prefix path "/up" admits "/up" and
    // "/up/a" but not "/upper". A prefix without a path admits every path on its host.
    const QString path = url.path();
    return basePath.isEmpty() || path == basePath || path.startsWith(basePath + QLatin1Char('/'));
}

QString HostingSettings::tokenIssuer()
{
    return QSettings().value(TOKEN_ISSUER_KEY, DEFAULT_TOKEN_ISSUER).toString();
}

// A blank setting counts as unset and leads to the compiled-in key. If that cannot be read, the
// result is empty, and IdTokenVerifier then rejects all tokens.
QByteArray HostingSettings::tokenPublicKey()
{
    const QString stored = QSettings().value(TOKEN_PUBLIC_KEY_KEY).toString();
    if (!stored.trimmed().isEmpty())
        return stored.toUtf8();
    QFile file(DEFAULT_TOKEN_PUBLIC_KEY_RESOURCE);
    if (!file.open(QIODevice::ReadOnly)) {
        QtLog::critical() << "HostingSettings::tokenPublicKey - cannot read " << DEFAULT_TOKEN_PUBLIC_KEY_RESOURCE;
        return QByteArray();
    }
    return file.readAll();
}
