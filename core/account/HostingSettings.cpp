#include "HostingSettings.h"

#include "utils/QtLog.h"

#include <QFile>
#include <QSettings>

const QString HostingSettings::CONSOLE_BASE_URL_KEY = QStringLiteral("hosting/consoleBaseUrl");
const QString HostingSettings::WEBSITE_BASE_URL_KEY = QStringLiteral("hosting/websiteBaseUrl");
const QString HostingSettings::TOKEN_ISSUER_KEY = QStringLiteral("hosting/tokenIssuer");
const QString HostingSettings::TOKEN_PUBLIC_KEY_KEY = QStringLiteral("hosting/tokenPublicKey");

const QString HostingSettings::DEFAULT_CONSOLE_BASE_URL = QStringLiteral("https://console.quillory.site");
const QString HostingSettings::DEFAULT_WEBSITE_BASE_URL = QStringLiteral("https://www.quillory.site");
const QString HostingSettings::DEFAULT_TOKEN_ISSUER = QStringLiteral("quillory");
const QString HostingSettings::DEFAULT_TOKEN_PUBLIC_KEY_RESOURCE = QStringLiteral(":/public.pem");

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

QString HostingSettings::tokenIssuer()
{
    return QSettings().value(TOKEN_ISSUER_KEY, DEFAULT_TOKEN_ISSUER).toString();
}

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
