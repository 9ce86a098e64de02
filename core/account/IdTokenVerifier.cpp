/*
 * Decides whether a login token is genuine and current, and extracts the user's data from it.
 * verify runs its checks in a fixed order: signature, algorithm, issuer, then times; the first
 * failure ends it with an empty record. Payload values are read only after the signature has been
 * verified. lapsesAt and hasLapsed later repeat just the expiry rule on claims already verified,
 * so a held login can be rechecked without decoding the token again.
 */
#include "IdTokenVerifier.h"

#include "core/account/HostingSettings.h"
#include "core/account/JwtLibrary.h"
#include "utils/QtLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>
#include <cstdlib>
#include <memory>

// Used by both verify and lapsesAt, so a token stops being accepted at the same moment as claims
// taken from it earlier.
const qint64 IdTokenVerifier::EXPIRY_GRACE_SECS = 43200;
const qint64 IdTokenVerifier::ISSUED_AT_LEEWAY_SECS = 86400;

namespace {

// Carries the library pointer because the function that frees a token is reached through the
// loaded library, not linked by name.
struct JwtDeleter
{
    const JwtLibrary *library;
    void operator()(jwt_t *jwt) const { library->freeJwt(jwt); }
};
using JwtPtr = std::unique_ptr<jwt_t, JwtDeleter>;

// Logs the reason but not the token, which would let a reader of the log act as the user.
IdTokenClaims rejected(const char *reason)
{
    QtLog::debug() << "IdTokenVerifier::verify - token rejected: reason=" << reason;
    return IdTokenClaims();
}

// A time claim: absent is fine, present must be a number of seconds.
bool readTime(const QJsonObject &payload, const QString &name, bool *present, qint64 *seconds)
{
    // A missing name gives an undefined value. An explicit JSON null is not undefined, so it
    // counts as present and fails the number test below.
    const QJsonValue value = payload.value(name);
    *present = !value.isUndefined();
    if (!*present)
        return true;
    // Fractions are allowed and rounded down: 1700.9 becomes 1700.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return false;
    *seconds = static_cast<qint64>(std::floor(value.toDouble()));
    return true;
}

} // namespace

IdTokenVerifier::IdTokenVerifier(const QByteArray &publicKeyPem, const QString &issuer)
    : m_publicKeyPem(publicKeyPem)
    , m_issuer(issuer)
{
}

IdTokenVerifier IdTokenVerifier::fromSettings()
{
    return IdTokenVerifier(HostingSettings::tokenPublicKey(), HostingSettings::tokenIssuer());
}

IdTokenClaims IdTokenVerifier::verify(const QString &token) const
{
    return verify(token, QDateTime::currentDateTimeUtc());
}

IdTokenClaims IdTokenVerifier::verify(const QString &token, const QDateTime &now) const
{
    QString compact = token;
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    if (compact.isEmpty())
        return IdTokenClaims();
    // Has to come before decoding, since libjwt's signature check depends on being given a key.
    if (m_publicKeyPem.isEmpty() || m_issuer.isEmpty())
        return rejected("no public key or issuer configured");

    const JwtLibrary *jwtLibrary = JwtLibrary::get();
    if (!jwtLibrary)
        return rejected("the token library cannot be loaded");
    const QByteArray text = compact.toUtf8();
    jwt_t *raw = nullptr;
    // With a key, libjwt refuses a token whose signature does not verify.
    const int rc = jwtLibrary->decode(&raw, text.constData(),
                                      reinterpret_cast<const unsigned char *>(m_publicKeyPem.constData()),
                                      m_publicKeyPem.size());
    // Takes ownership before the result is checked, so each return below frees the token. A null
    // pointer is not passed to the deleter.
    JwtPtr jwt(raw, JwtDeleter{jwtLibrary});
    if (rc != 0 || !jwt)
        return rejected("undecodable or bad signature");
    // The header chooses the algorithm; only RS256 is accepted, so a token
    // "signed" with the public key as an HMAC secret, or unsigned, fails here.
    if (jwtLibrary->getAlg(jwt.get()) != JWT_ALG_RS256)
        return rejected("algorithm is not RS256");

    // A null name asks for the whole payload. The text is allocated for the caller, so it is
    // copied first and then released with free.
    char *grants = jwtLibrary->getGrantsJson(jwt.get(), nullptr);
    const QByteArray grantsJson = grants ? QByteArray(grants) : QByteArray();
    std::free(grants);
    const QJsonDocument doc = QJsonDocument::fromJson(grantsJson);
    if (!doc.isObject())
        return rejected("payload is no JSON object");
    const QJsonObject payload = doc.object();

    const QJsonValue iss = payload.value(QStringLiteral("iss"));
    if (!iss.isString() || iss.toString() != m_issuer)
        return rejected("wrong issuer");

    bool hasExp = false, hasIat = false, hasNbf = false;
    qint64 exp = 0, iat = 0, nbf = 0;
    if (!readTime(payload, QStringLiteral("exp"), &hasExp, &exp) || !readTime(payload, QStringLiteral("iat"), &hasIat, &iat)
        || !readTime(payload, QStringLiteral("nbf"), &hasNbf, &nbf))
        return rejected("time claim is no number");

    // With exp at 1000, a token is accepted up to and including second 44200 and refused from
    // 44201. With iat at 100000, it is accepted from second 13600 on. The nbf claim gets no
    // leeway. An absent claim skips its check.
    const qint64 nowSecs = now.toSecsSinceEpoch();
    if (hasExp && nowSecs > exp + EXPIRY_GRACE_SECS)
        return rejected("expired");
    if (hasIat && nowSecs < iat - ISSUED_AT_LEEWAY_SECS)
        return rejected("issued in the future");
    if (hasNbf && nowSecs < nbf)
        return rejected("not yet valid");

    IdTokenClaims claims;
    claims.issuer = iss.toString();
    // A missing sub, or one that is not a string, gives an empty e-mail, so the record counts as
    // invalid although every check passed.
    claims.email = payload.value(QStringLiteral("sub")).toString();
    claims.firstName = payload.value(QStringLiteral("ftn")).toString();
    claims.lastName = payload.value(QStringLiteral("ltn")).toString();
    if (hasIat)
        claims.issuedAt = QDateTime::fromSecsSinceEpoch(iat, Qt::UTC);
    // Stored as the token states it; lapsesAt adds the grace, which would be counted twice if it
    // were included here.
    if (hasExp)
        claims.expiry = QDateTime::fromSecsSinceEpoch(exp, Qt::UTC);
    return claims;
}

QDateTime IdTokenVerifier::lapsesAt(const IdTokenClaims &claims)
{
    return claims.expiry.isValid() ? claims.expiry.addSecs(EXPIRY_GRACE_SECS) : QDateTime();
}

// Compares whole seconds with a strict "greater than", as verify does. Claims without an expiry
// have no valid end and do not lapse.
bool IdTokenVerifier::hasLapsed(const IdTokenClaims &claims, const QDateTime &now)
{
    const QDateTime end = lapsesAt(claims);
    return end.isValid() && now.toSecsSinceEpoch() > end.toSecsSinceEpoch();
}
