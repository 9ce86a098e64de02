#include "app/worker/GitAddress.h"

#include <QRegularExpression>

namespace {

// "scheme://" followed by the user information up to the last "@" before the
// first "/": group 1 the scheme part, group 2 the user information.
const QRegularExpression &userInfoPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*://)([^/]*)@"));
    return pattern;
}

QString userInfoOf(const QString &url)
{
    const QRegularExpressionMatch match = userInfoPattern().match(url);
    return match.hasMatch() ? match.captured(2) : QString();
}

} // namespace

bool GitAddress::isAcceptable(const QString &url)
{
    if (url.isEmpty() || url.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : url) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString GitAddress::masked(const QString &url)
{
    const QRegularExpressionMatch match = userInfoPattern().match(url);
    if (!match.hasMatch())
        return url;
    return match.captured(1) + QStringLiteral("***@") + url.mid(match.capturedEnd(0));
}

QString GitAddress::maskIn(const QString &text, const QString &url)
{
    const QString userInfo = userInfoOf(url);
    if (userInfo.isEmpty())
        return text;
    QString result = text;
    result.replace(url, masked(url));
    result.replace(userInfo + QLatin1Char('@'), QStringLiteral("***@"));
    // A password may also be quoted on its own (too short a one would mask
    // ordinary words).
    const int colon = userInfo.indexOf(QLatin1Char(':'));
    if (colon >= 0 && userInfo.size() - colon - 1 >= 4)
        result.replace(userInfo.mid(colon + 1), QStringLiteral("***"));
    return result;
}

QString GitAddress::cloneFolderName(const QString &url)
{
    // Without the scheme and the user information.
    int start = 0;
    const int scheme = url.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        start = scheme + 3;
    int at = start;
    while (at < url.size() && url.at(at) != QLatin1Char('/') && url.at(at) != QLatin1Char('@'))
        ++at;
    if (at < url.size() && url.at(at) == QLatin1Char('@'))
        start = at + 1;

    // Without trailing blanks and slashes, and without a trailing "/.git".
    int end = url.size();
    while (end > start && (url.at(end - 1) == QLatin1Char('/') || url.at(end - 1).isSpace()))
        --end;
    if (end - start > 5 && url.midRef(end - 5, 5) == QLatin1String("/.git")) {
        end -= 5;
        while (end > start && url.at(end - 1) == QLatin1Char('/'))
            --end;
    }

    // The last segment, ":" counting as a separator too ("host:name.git").
    int segment = end;
    while (segment > start && url.at(segment - 1) != QLatin1Char('/') && url.at(segment - 1) != QLatin1Char(':'))
        --segment;
    QString name = url.mid(segment, end - segment);
    if (name.endsWith(QLatin1String(".git")))
        name.chop(4);
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}
