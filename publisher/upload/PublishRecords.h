#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

class QJsonObject;

// The records of the hosting service's "prepare_publish" call.

// Body of "prepare_publish": who publishes what, and the MD5 digest of every
// file of the site, keyed by its path relative to the site folder.
struct PreparePublishRequest
{
    QString appUuid;
    QString subdomain;
    QString customDomain;
    QString versionLabel;
    QHash<QString, QString> files;

    // Qt's indented JSON form.
    QByteArray toJson() const;
};

struct ResponseStatus
{
    bool success = false;
    QString errorMessage;

    // Reads "success" and "error_message", each only when present.
    static ResponseStatus fromJsonObject(const QJsonObject &object);
};

// Reply of "prepare_publish": every member is read only when present; a text
// that is no JSON object gives an empty record.
struct PreparePublishResponse
{
    ResponseStatus status;
    QString appUuid;
    QString subdomain;
    QString customDomain;
    QString versionLabel;
    QString versionValue;
    // Relative file path to the signed address its bytes go to.
    QHash<QString, QString> uploadUrls;

    static PreparePublishResponse fromJson(const QByteArray &json, bool *isObject = nullptr);
};
