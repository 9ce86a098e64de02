/*
 * Compares request headers with the two loopback names plus the server's port, and manages the
 * token of the run. runToken() is the single source of that token: withRunToken() writes it into
 * pages being sent and hasRunToken() expects it back, so both agree for the life of the process.
 */
#include "publisher/server/LocalAccess.h"

#include "utils/http/QtHttpRequest.h"

#include <QRandomGenerator>
#include <QUrl>

const char *const LocalAccess::TOKEN_HEADER = "X-Quillory-Token";

QString LocalAccess::runToken()
{
    // Built on the first call only; a later change of the environment variable has no effect.
    static const QString token = []() {
        const QString fromParent = qEnvironmentVariable("QUILLORY_RUN_TOKEN").trimmed();
        if (!fromParent.isEmpty())
            return fromParent;
        QString made;
        QRandomGenerator *random = QRandomGenerator::system();
        // Four 64-bit numbers, each padded with zeros to 16 hex digits, always give 64 characters;
        // 255 becomes 00000000000000ff.
        for (int i = 0; i < 4; ++i)
            made += QStringLiteral("%1").arg(random->generate64(), 16, 16, QLatin1Char('0'));
        return made;
    }();
    return token;
}

bool LocalAccess::isLocalHost(const QString &hostHeader, quint16 port)
{
    // The port is part of the match: for port 3000, "localhost:3000" passes, but "localhost" and
    // "localhost:3001" do not.
    const QString suffix = QLatin1Char(':') + QString::number(port);
    return hostHeader == QLatin1String("127.0.0.1") + suffix
        || hostHeader.compare(QLatin1String("localhost") + suffix, Qt::CaseInsensitive) == 0;
}

bool LocalAccess::isOwnOrigin(const QString &origin, quint16 port)
{
    if (origin.isEmpty())
        return true;
    const QString suffix = QLatin1Char(':') + QString::number(port);
    return origin == QLatin1String("http://127.0.0.1") + suffix
        || origin.compare(QLatin1String("http://localhost") + suffix, Qt::CaseInsensitive) == 0;
}

bool LocalAccess::isForeignRequest(const QtHttpRequest &request, quint16 port)
{
    if (!isOwnOrigin(request.header(QStringLiteral("origin")), port))
        return true;
    const QString site = request.header(QStringLiteral("sec-fetch-site"));
    // "same-site" counts as foreign because a site ignores the port: another server on localhost
    // would be called that.
    if (site == QLatin1String("cross-site") || site == QLatin1String("same-site"))
        return true;
    const QString referer = request.header(QStringLiteral("referer"));
    if (!referer.isEmpty()) {
        const QUrl url(referer);
        const QString origin = url.scheme() + QLatin1String("://") + url.host() + QLatin1Char(':')
            + QString::number(url.port(80));
        if (!isOwnOrigin(origin, port))
            return true;
    }
    return false;
}

bool LocalAccess::hasRunToken(const QtHttpRequest &request)
{
    const QByteArray given = request.header(QString::fromLatin1(TOKEN_HEADER)).toUtf8();
    const QByteArray expected = runToken().toUtf8();
    // A missing token ends here too, as runToken() is never empty.
    if (given.size() != expected.size())
        return false;
    // Compare every byte, so the time taken tells nothing of the token.
    unsigned char difference = 0;
    // A differing byte leaves a bit set that no later byte can clear.
    for (int i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

QByteArray LocalAccess::withRunToken(const QByteArray &page)
{
    const QByteArray header = QByteArrayLiteral("api_token_header: \"") + TOKEN_HEADER + QByteArrayLiteral("\",");
    static const QByteArray emptyValue = QByteArrayLiteral("api_token: \"\"");
    const int headerAt = page.indexOf(header);
    if (headerAt < 0)
        return page;
    int at = headerAt + header.size();
    while (at < page.size() && (page.at(at) == ' ' || page.at(at) == '\t' || page.at(at) == '\r' || page.at(at) == '\n'))
        ++at;
    // Only an empty value is filled; near the end of the page mid() returns fewer bytes, which do
    // not match either.
    if (page.mid(at, emptyValue.size()) != emptyValue)
        return page;
    // The page script decodes the value as HTML; a backslash or a line
    // break would act in the script's string itself.
    const QByteArray token = runToken()
                                 .toHtmlEscaped()
                                 .replace(QLatin1Char('\\'), QLatin1String("&#92;"))
                                 .replace(QLatin1Char('\n'), QLatin1String("&#10;"))
                                 .replace(QLatin1Char('\r'), QLatin1String("&#13;"))
                                 .toUtf8();
    QByteArray filled = page;
    // The empty value is 13 bytes long, so with it at 100 the token goes in at 112, between the
    // two quotes.
    filled.insert(at + emptyValue.size() - 1, token);
    return filled;
}
