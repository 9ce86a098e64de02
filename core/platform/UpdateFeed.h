#pragma once

#include <QString>

// The address of the software-update feed: the update service's base address
// (a setting), "/appcast/" and the URL-safe Base64 (no padding) of eight
// comma-joined fields — channel, platform, arch, product type, product
// version, application version, installation id and e-mail. The e-mail field
// is always sent empty: the service needs no account address to pick an
// update. The address carries the installation id, so it is never logged.
class UpdateFeed
{
public:
    struct Fields
    {
        QString channel;
        QString cpuArchitecture;
        QString productType;
        QString productVersion;
        QString appVersion;
        QString appUuid;
    };

    // The platform field of this build.
    static const QString PLATFORM;
    static const QString BASE_URL_KEY;
    static const QString DEFAULT_BASE_URL;

    // "x64" when the processor architecture names 64 bits, else "x86".
    static QString archField(const QString &cpuArchitecture);
    // The comma-joined key, its e-mail field empty.
    static QString key(const Fields &fields);
    static QByteArray encodedKey(const QString &key);
    static QString feedUrl(const QString &baseUrl, const QString &key);
    // The address as it may appear in a log: the encoded key withheld.
    static QString loggableFeedUrl(const QString &baseUrl);

    // The fields of this installation and machine with the given channel.
    static Fields currentFields(const QString &channel);
    // The base address setting, without trailing "/".
    static QString baseUrl();

    UpdateFeed() = delete;
};
