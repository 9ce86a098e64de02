/*
 * Builds the update address in steps: currentFields collects the values, key joins them,
 * encodedKey makes them fit for a URL and feedUrl appends the result to the base address. Logs use
 * loggableFeedUrl instead.
 */
#include "UpdateFeed.h"

#include "AppUtils.h"
#include "QyVersion.h"

#include <QSettings>
#include <QStringList>
#include <QSysInfo>

const QString UpdateFeed::PLATFORM = QStringLiteral("linux");
const QString UpdateFeed::BASE_URL_KEY = QStringLiteral("update/baseUrl");
const QString UpdateFeed::DEFAULT_BASE_URL = QStringLiteral("https://update.quillory.site");

QString UpdateFeed::archField(const QString &cpuArchitecture)
{
    // "x86_64" and "arm64" both give "x64", while "i386" gives "x86".
    return cpuArchitecture.contains(QLatin1String("64")) ? QStringLiteral("x64") : QStringLiteral("x86");
}

QString UpdateFeed::key(const Fields &fields)
{
    // The last field, the account e-mail, stays empty.
    const QStringList parts{fields.channel,     PLATFORM,   archField(fields.cpuArchitecture),
                            fields.productType, fields.productVersion, fields.appVersion,
                            fields.appUuid,     QString()};
    // Fields are told apart by position alone, so an empty one still keeps its comma and the key
    // ends with one.
    return parts.join(QLatin1Char(','));
}

QByteArray UpdateFeed::encodedKey(const QString &key)
{
    // The URL alphabet has "-" and "_" for "+" and "/", so the key stays a single path segment.
    return key.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString UpdateFeed::feedUrl(const QString &baseUrl, const QString &key)
{
    return baseUrl + QStringLiteral("/appcast/") + QString::fromLatin1(encodedKey(key));
}

QString UpdateFeed::loggableFeedUrl(const QString &baseUrl)
{
    return baseUrl + QStringLiteral("/appcast/<key withheld>");
}

UpdateFeed::Fields UpdateFeed::currentFields(const QString &channel)
{
    Fields fields;
    fields.channel = channel;
    fields.cpuArchitecture = QSysInfo::currentCpuArchitecture();
    fields.productType = QSysInfo::productType();
    fields.productVersion = QSysInfo::productVersion();
    fields.appVersion = QString::fromLatin1(getQyAppVersion());
    // May write the setting as well as read it.
    fields.appUuid = AppUtils::getAppUuid(QStringLiteral("app_uuid"));
    return fields;
}

QString UpdateFeed::baseUrl()
{
    QString value = QSettings().value(BASE_URL_KEY, DEFAULT_BASE_URL).toString().trimmed();
    // Removes repeated slashes too, since feedUrl adds its own.
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}
