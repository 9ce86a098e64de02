#include "LinkInfo.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace {
// Replaces the middle group of every match by value. Done by hand rather than
// with a replacement pattern, so that a backslash in an address stays as it is.
QString replaceMiddleGroup(const QString &text, const QRegularExpression &pattern, const QString &value)
{
    QString result;
    int last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        result += text.midRef(last, match.capturedStart(2) - last);
        result += value;
        last = match.capturedEnd(2);
    }
    result += text.midRef(last);
    return result;
}

// Adds an attribute at the end of a tag, before "/>" or ">".
QString appendAttribute(const QString &tag, const QString &name, const QString &value)
{
    QString result = tag;
    if (result.endsWith(QLatin1String("/>")))
        result.replace(QLatin1String("/>"), QStringLiteral(" %1=\"%2\"/>").arg(name, value));
    else
        result.replace(QLatin1String(">"), QStringLiteral(" %1=\"%2\">").arg(name, value));
    return result;
}

QString escapeAttribute(const QString &text)
{
    QString result = text.toHtmlEscaped();
    result.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return result;
}
} // namespace

QString LinkInfo::altTextFromUrl(const QString &url)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Addresses in pages are percent-encoded ("my%20photo.png"); the
    // description is for people.
    QString text = QFileInfo(QUrl::fromPercentEncoding(url.toUtf8())).completeBaseName();
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    text.replace(QLatin1Char('.'), QLatin1Char(' '));
    text.replace(whiteSpace, QStringLiteral(" "));
    return text;
}

QString LinkInfo::toHtml() const
{
    if (!isImage) {
        static const QRegularExpression href(QStringLiteral("(<a[^<>]+href=\")([^<>\"]+)(\"[^<>]*>)"));
        return replaceMiddleGroup(tag, href, url);
    }

    static const QRegularExpression src(QStringLiteral("(src=[\"'])([^<>\"]+)([\"'])"));
    static const QRegularExpression srcsetPattern(QStringLiteral("(srcset=[\"'])([^<>\"]+)([\"'])"));
    // An alt attribute with a value, in either kind of quotes.
    static const QRegularExpression alt(QStringLiteral("alt=(\"[^<>\"]+\"|'[^<>']+')"));
    // An alt attribute that says nothing: alt="", alt='' or a bare alt.
    static const QRegularExpression emptyAlt(QStringLiteral("(\\salt)(=\"\"|=''|(?=[\\s/>])(?!\\s*=))"));

    QString html = tag;
    if (src.match(html).hasMatch())
        html = replaceMiddleGroup(html, src, url);
    else
        html = appendAttribute(html, QStringLiteral("src"), url);

    if (!srcset.isEmpty()) {
        if (srcsetPattern.match(html).hasMatch())
            html = replaceMiddleGroup(html, srcsetPattern, srcset);
        else
            html = appendAttribute(html, QStringLiteral("srcset"), srcset);
    }

    if (!alt.match(html).hasMatch()) {
        const QString description = escapeAttribute(altTextFromUrl(url));
        const QRegularExpressionMatch empty = emptyAlt.match(html);
        if (empty.hasMatch()) {
            // Fill the empty attribute rather than adding a second one.
            html.replace(empty.capturedStart(0), empty.capturedLength(0),
                         empty.captured(1) + QStringLiteral("=\"%1\"").arg(description));
        } else {
            html = appendAttribute(html, QStringLiteral("alt"), description);
        }
    }
    return html;
}
