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

// The first "<" or ">" at or after `from`, or the end of the text.
int firstAngle(const QString &html, int from)
{
    const int size = html.size();
    const QChar *data = html.constData();
    while (from < size && data[from] != QLatin1Char('<') && data[from] != QLatin1Char('>'))
        ++from;
    return from;
}

// The value of the last `name` (written with its '="') that starts at or after
// `first` and whose value, non-empty and closed by '"', ends before `limit`.
bool lastQuotedValue(const QString &html, QLatin1String name, int first, int limit, int *valueStart, int *valueEnd)
{
    if (limit <= first)
        return false;
    // Only the tag itself is searched, never the page before it.
    const QStringRef tag = html.midRef(first, limit - first);
    for (int at = tag.lastIndexOf(name); at >= 0; at = at > 0 ? tag.lastIndexOf(name, at - 1) : -1) {
        const int start = at + name.size();
        const int quote = tag.indexOf(QLatin1Char('"'), start);
        if (quote > start) {
            *valueStart = first + start;
            *valueEnd = first + quote;
            return true;
        }
    }
    return false;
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

bool LinkInfo::anchorAt(const QString &html, int at, TagMatch *match)
{
    if (at + 1 >= html.size() || html.at(at) != QLatin1Char('<') || html.at(at + 1) != QLatin1Char('a'))
        return false;
    const int close = firstAngle(html, at + 2);
    if (close >= html.size() || html.at(close) != QLatin1Char('>'))
        return false;
    int start = -1;
    int end = -1;
    if (!lastQuotedValue(html, QLatin1String("href=\""), at + 3, close, &start, &end))
        return false;
    *match = TagMatch();
    match->start = at;
    match->end = close + 1;
    match->hrefStart = start;
    match->hrefEnd = end;
    return true;
}

bool LinkInfo::imageAt(const QString &html, int at, TagMatch *match)
{
    if (at + 3 >= html.size() || html.at(at + 1) != QLatin1Char('i') || html.midRef(at, 4) != QLatin1String("<img"))
        return false;
    const int close = firstAngle(html, at + 4);
    if (close >= html.size() || html.at(close) != QLatin1Char('>'))
        return false;
    int start = -1;
    int end = -1;
    if (!lastQuotedValue(html, QLatin1String("src=\""), at + 5, close, &start, &end))
        return false;
    *match = TagMatch();
    match->start = at;
    match->end = close + 1;
    match->srcStart = start;
    match->srcEnd = end;
    if (lastQuotedValue(html, QLatin1String("srcset=\""), end + 2, close, &start, &end)) {
        match->srcsetStart = start;
        match->srcsetEnd = end;
    }
    return true;
}

bool LinkInfo::findTag(const QString &html, int from, TagMatch *match)
{
    for (int at = html.indexOf(QLatin1Char('<'), from); at >= 0; at = html.indexOf(QLatin1Char('<'), at + 1)) {
        if (anchorAt(html, at, match) || imageAt(html, at, match))
            return true;
    }
    return false;
}

QString LinkInfo::toHtml() const
{
    if (!isImage) {
        // Every link address of the tag text becomes the new one.
        QString html;
        int copied = 0;
        TagMatch match;
        for (int at = tag.indexOf(QLatin1String("<a")); at >= 0; at = tag.indexOf(QLatin1String("<a"), at + 1)) {
            if (!anchorAt(tag, at, &match))
                continue;
            html += tag.midRef(copied, match.hrefStart - copied);
            html += url;
            copied = match.hrefEnd;
            at = match.end - 1;
        }
        html += tag.midRef(copied);
        return html;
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
