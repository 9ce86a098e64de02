/*
 * Writes the domain check's request as JSON and reads its reply, cleaning the bytes before
 * parsing. Fields missing from the reply keep their defaults, so an unreadable reply looks like a
 * failed status with every flag false.
 */
#include "publisher/upload/VerifyDomainsRecords.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray VerifyDomainsRequest::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("app_uuid"), appUuid);
    object.insert(QStringLiteral("subdomain"), subdomain);
    object.insert(QStringLiteral("custom_domain"), customDomain);
    return QJsonDocument(object).toJson();
}

VerifyDomainsResponse VerifyDomainsResponse::fromJson(const QByteArray &json)
{
    VerifyDomainsResponse response;
    // Qt's parser rejects text after the closing brace, so the tail is cut: for "{}", a NUL and
    // "xx", nul is 2 and "{}" remains.
    const int nul = json.indexOf('\0');
    // Decoding replaces malformed UTF-8 with U+FFFD; encoding again then gives the parser valid
    // input, where the raw bytes could fail the whole document.
    const QString text = QString::fromUtf8(nul < 0 ? json : json.left(nul));
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return response;
    const QJsonObject object = document.object();
    if (object.contains(QStringLiteral("status")))
        response.status = ResponseStatus::fromJsonObject(object.value(QStringLiteral("status")).toObject());
    const auto readText = [&object](const char *key, QString &field) {
        if (object.contains(QLatin1String(key)))
            field = object.value(QLatin1String(key)).toString();
    };
    // Only a JSON true sets the flag; the string "true" or the number 1 gives false.
    const auto readFlag = [&object](const char *key, bool &field) {
        if (object.contains(QLatin1String(key)))
            field = object.value(QLatin1String(key)).toBool(false);
    };
    readText("app_uuid", response.appUuid);
    readText("subdomain", response.subdomain);
    readText("custom_domain", response.customDomain);
    readFlag("subdomain_cloud_valid", response.subdomainCloudValid);
    readFlag("custom_domain_cloud_valid", response.customDomainCloudValid);
    readFlag("custom_domain_connected", response.customDomainConnected);
    readFlag("custom_domain_ssl_enabled", response.customDomainSslEnabled);
    return response;
}

QString VerifyDomainsResponse::statusText() const
{
    // Both values go into one arg() call, so a "%1" inside the error message is not replaced.
    return QStringLiteral("[success=%1, errorMessage=%2]")
        .arg(status.success ? QStringLiteral("true") : QStringLiteral("false"), status.errorMessage);
}
