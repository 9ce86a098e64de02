#pragma once

#include "core/account/IdTokenClaims.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Checks a hosting login token: an RS256 signature by the service's key, the
// service's issuer, and the time rules (expiry with 12 hours of grace, issued-at
// at most one day ahead, not-before when present).
class IdTokenVerifier
{
public:
    static const qint64 EXPIRY_GRACE_SECS;
    static const qint64 ISSUED_AT_LEEWAY_SECS;

    IdTokenVerifier(const QByteArray &publicKeyPem, const QString &issuer);
    // The key and issuer from the settings (built-in defaults).
    static IdTokenVerifier fromSettings();

    // The token's claims, or a record without e-mail when the token is empty,
    // malformed, badly signed, from another issuer or outside its time window.
    // All whitespace in the text is ignored.
    IdTokenClaims verify(const QString &token) const;
    IdTokenClaims verify(const QString &token, const QDateTime &now) const;

    // The moment after which verified claims no longer count (their expiry
    // and its grace); invalid for claims without an expiry.
    static QDateTime lapsesAt(const IdTokenClaims &claims);
    // Whether verified claims have run out by now.
    static bool hasLapsed(const IdTokenClaims &claims, const QDateTime &now);

private:
    QByteArray m_publicKeyPem;
    QString m_issuer;
};
