#pragma once

#include "publisher/upload/PublishRecords.h"

#include <QByteArray>
#include <QString>

// The records of the hosting service's "verify_domains" call.

// Body of "verify_domains": which installation asks about which names.
struct VerifyDomainsRequest
{
    QString appUuid;
    // The full host name of the subdomain.
    QString subdomain;
    QString customDomain;

    // Qt's indented JSON form.
    QByteArray toJson() const;
};

// Reply of "verify_domains": every member is read only when present; a text
// that is no JSON object gives an empty record.
struct VerifyDomainsResponse
{
    ResponseStatus status;
    QString appUuid;
    QString subdomain;
    QString customDomain;
    bool subdomainCloudValid = false;
    bool customDomainCloudValid = false;
    bool customDomainConnected = false;
    bool customDomainSslEnabled = false;

    // The bytes are read as UTF-8 up to the first NUL byte.
    static VerifyDomainsResponse fromJson(const QByteArray &json);
    // "[success=true, errorMessage=...]" for the log.
    QString statusText() const;
};
