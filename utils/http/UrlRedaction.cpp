/*
 * Turns request addresses into masked texts for the log. forLog builds the masked form from a
 * QUrl, scrubText puts such a form in place of the raw address inside a longer message, and
 * maskSegmentAfter hides a path segment in a form already built.
 */
#include "UrlRedaction.h"

#include <QRegularExpression>
#include <QUrlQuery>

const QString UrlRedaction::MASK = QStringLiteral("***");

QString UrlRedaction::forLog(const QUrl &url)
{
    QString text = url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (url.hasQuery()) {
        QStringList pairs;
        // A query of "a=1&b=2" becomes "a=***&b=***"; a key that came without a value gets "=***"
        // too.
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyEncoded);
        for (const auto &item : items)
            pairs << item.first + QLatin1Char('=') + MASK;
        text += QLatin1Char('?') + pairs.join(QLatin1Char('&'));
    }
    return text;
}

QString UrlRedaction::scrubText(const QString &text, const QUrl &url, const QString &logForm)
{
    if (text.isEmpty() || url.isEmpty())
        return text;
    QStringList spellings = {
        url.toString(),
        url.toString(QUrl::FullyEncoded),
        url.toDisplayString(),
        url.toString(QUrl::RemoveUserInfo),
        url.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded),
        url.toString(QUrl::RemovePassword),
        url.toString(QUrl::RemovePassword | QUrl::FullyEncoded),
    };
    // Longest first, so that a shorter spelling never cuts a longer one apart.
    std::sort(spellings.begin(), spellings.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QString result = text;
    for (const QString &spelling : qAsConst(spellings)) {
        // An empty search text would match at every position.
        if (!spelling.isEmpty())
            result.replace(spelling, logForm);
    }
    return result;
}

QString UrlRedaction::maskSegmentAfter(const QString &logForm, const QString &marker)
{
    QString result = logForm;
    const QRegularExpression re(QRegularExpression::escape(marker) + QStringLiteral("[^/?#]+"));
    result.replace(re, marker + MASK);
    return result;
}
