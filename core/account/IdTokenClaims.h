#pragma once

#include <QDateTime>
#include <QString>

// The claims of a verified login token. A record without e-mail stands for the
// absence of a valid token.
struct IdTokenClaims
{
    QString issuer;      // "iss"
    QDateTime issuedAt;  // "iat", invalid when absent
    QString email;       // "sub"
    QString firstName;   // "ftn"
    QString lastName;    // "ltn"
    QDateTime expiry;    // "exp", invalid when absent

    bool isValid() const { return !email.isEmpty(); }
};
