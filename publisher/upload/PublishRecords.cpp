/*
 * Turns a publish request into JSON and a reply into a record. A reply is parsed once, then its
 * members are copied one by one, so a missing member leaves the field's default. Nothing here
 * judges the outcome: a refused publish still yields a filled record, and the caller has to look
 * at the status.
 */
#include "PublishRecords.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray PreparePublishRequest::toJson() const
{
    QJsonObject filesObject;
    // The hash has no fixed order, but QJsonObject keeps its keys sorted, so equal file sets give
    // equal text.
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        filesObject.insert(it.key(), it.value());
    QJsonObject object;
    object.insert(QStringLiteral("app_uuid"), appUuid);
    object.insert(QStringLiteral("subdomain"), subdomain);
    object.insert(QStringLiteral("custom_domain"), customDomain);
    object.insert(QStringLiteral("version_label"), versionLabel);
    object.insert(QStringLiteral("files"), filesObject);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

namespace {
// Leaves the field alone when the key is absent; a present value that is no string, such as null
// or 7, sets it to empty.
void readString(const QJsonObject &object, const QString &key, QString &field)
{
    if (object.contains(key))
        field = object.value(key).toString();
}
} // namespace

ResponseStatus ResponseStatus::fromJsonObject(const QJsonObject &object)
{
    ResponseStatus status;
    status.success = object.value(QStringLiteral("success")).toBool(false);
    readString(object, QStringLiteral("error_message"), status.errorMessage);
    return status;
}

PreparePublishResponse PreparePublishResponse::fromJson(const QByteArray &json, bool *isObject)
{
    PreparePublishResponse response;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // Set before the early return, so the caller can tell a text that is no object from an object
    // without known members.
    if (isObject)
        *isObject = document.isObject();
    if (!document.isObject())
        return response;
    const QJsonObject object = document.object();
    if (object.contains(QStringLiteral("status")))
        response.status = ResponseStatus::fromJsonObject(object.value(QStringLiteral("status")).toObject());
    readString(object, QStringLiteral("app_uuid"), response.appUuid);
    readString(object, QStringLiteral("subdomain"), response.subdomain);
    readString(object, QStringLiteral("custom_domain"), response.customDomain);
    readString(object, QStringLiteral("version_label"), response.versionLabel);
    readString(object, QStringLiteral("version_value"), response.versionValue);
    // Anything but an object here leaves the list empty, the same as a reply that asks for no
    // files.
    const QJsonValue urls = object.value(QStringLiteral("upload_urls"));
    if (urls.isObject()) {
        const QJsonObject urlObject = urls.toObject();
        for (auto it = urlObject.constBegin(); it != urlObject.constEnd(); ++it)
            response.uploadUrls.insert(it.key(), it.value().toString());
    }
    return response;
}
