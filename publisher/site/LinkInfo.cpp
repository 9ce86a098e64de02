#include "LinkInfo.h"

#include "core/html/HtmlScan.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {
// The end of the value of `name` (written with its "=") at `at`: a quote of
// either kind, then a value without angle brackets or '"', then a quote of
// either kind. -1 when there is none.
int quotedValueEnd(const QString &tag, int at, QLatin1String name)
{
    const int quote = at + name.size();
    if (quote >= tag.size() || (tag.at(quote) != QLatin1Char('"') && tag.at(quote) != QLatin1Char('\'')))
        return -1;
    const int valueStart = quote + 1;
    int end = valueStart;
    while (end < tag.size() && tag.at(end) != QLatin1Char('"') && !HtmlScan::isAngle(tag.at(end)))
        ++end;
    if (end < tag.size() && tag.at(end) == QLatin1Char('"'))
        return end > valueStart ? end : -1;
    // The value may also be closed by the last single quote inside it.
    for (int back = end - 1; back > valueStart; --back) {
        if (tag.at(back) == QLatin1Char('\''))
            return back;
    }
    return -1;
}

// Every value of `name` in the tag replaced by `value` (a backslash in it
// stays as it is). *found tells whether there was one.
QString replaceQuotedValues(const QString &tag, QLatin1String name, const QString &value, bool *found)
{
    QString result;
    int copied = 0;
    for (int at = HtmlScan::find(tag, name); at >= 0; at = HtmlScan::find(tag, name, at + 1)) {
        const int end = quotedValueEnd(tag, at, name);
        if (end < 0)
            continue;
        result.append(QStringView(tag).mid(copied, at + name.size() + 1 - copied));
        result.append(value);
        copied = end;
        at = end;
    }
    *found = copied > 0;
    if (!*found)
        return tag;
    result.append(QStringView(tag).mid(copied));
    return result;
}

// Whether the tag has an alt attribute with a value, in either kind of quotes.
bool hasAltText(const QString &tag)
{
    static const QLatin1String name("alt=");
    for (int at = HtmlScan::find(tag, name); at >= 0; at = HtmlScan::find(tag, name, at + 1)) {
        const int quote = at + name.size();
        if (quote >= tag.size() || (tag.at(quote) != QLatin1Char('"') && tag.at(quote) != QLatin1Char('\'')))
            continue;
        int end = quote + 1;
        while (end < tag.size() && tag.at(end) != tag.at(quote) && !HtmlScan::isAngle(tag.at(end)))
            ++end;
        if (end < tag.size() && end > quote + 1 && tag.at(end) == tag.at(quote))
            return true;
    }
    return false;
}

// An alt attribute that says nothing: alt="", alt='' or a bare alt, after
// white space. Its range (the white space included) or false.
bool findEmptyAlt(const QString &tag, int *start, int *end)
{
    static const QLatin1String name("alt");
    for (int at = HtmlScan::find(tag, name, 1); at >= 0; at = HtmlScan::find(tag, name, at + 1)) {
        if (!HtmlScan::isBlank(tag.at(at - 1)))
            continue;
        const int after = at + name.size();
        int matchEnd = -1;
        if (HtmlScan::hasAt(tag, after, QLatin1String("=\"\"")) || HtmlScan::hasAt(tag, after, QLatin1String("=''"))) {
            matchEnd = after + 3;
        } else if (after < tag.size()
                   && (HtmlScan::isBlank(tag.at(after)) || tag.at(after) == QLatin1Char('/')
                       || tag.at(after) == QLatin1Char('>'))) {
            const int next = HtmlScan::skipBlanks(tag, after);
            if (next >= tag.size() || tag.at(next) != QLatin1Char('='))
                matchEnd = after;
        }
        if (matchEnd >= 0) {
            *start = at - 1;
            *end = matchEnd;
            return true;
        }
    }
    return false;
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

// The last place at or before `from` where `name` starts in the text, or -1.
// (A tag is short: read backwards from its end, with nothing made of the
// name first.)
int lastIndexOfName(QStringView text, QLatin1String name, int from)
{
    const int length = name.size();
    const char *letters = name.data();
    for (int at = std::min(from, int(text.size()) - length); at >= 0; --at) {
        int k = 0;
        while (k < length && text.at(at + k).unicode() == uchar(letters[k]))
            ++k;
        if (k == length)
            return at;
    }
    return -1;
}

// The value of the last `name` (written with its '="') that starts at or after
// `first` and whose value, non-empty and closed by '"', ends before `limit`.
bool lastQuotedValue(const QString &html, QLatin1String name, int first, int limit, int *valueStart, int *valueEnd)
{
    if (limit <= first)
        return false;
    // Only the tag itself is searched, never the page before it.
    const QStringView tag = QStringView(html).mid(first, limit - first);
    for (int at = lastIndexOfName(tag, name, int(tag.size())); at >= 0;
         at = at > 0 ? lastIndexOfName(tag, name, at - 1) : -1) {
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

namespace {
const HtmlScan::WordFinder &anchorOpen()
{
    static const HtmlScan::WordFinder finder(QLatin1String("<a"));
    return finder;
}

const HtmlScan::WordFinder &imageOpen()
{
    static const HtmlScan::WordFinder finder(QLatin1String("<img"));
    return finder;
}
} // namespace

LinkInfo::TagFinder::TagFinder(const QString &html)
    : m_html(html)
    , m_anchors(anchorOpen(), html)
    , m_images(imageOpen(), html)
{
}

bool LinkInfo::TagFinder::next(TagMatch *match)
{
    for (;;) {
        const int anchor = m_anchors.next(m_from);
        const int image = m_images.next(m_from);
        if (anchor < 0 && image < 0)
            return false;
        const bool anchorFirst = anchor >= 0 && (image < 0 || anchor < image);
        const int at = anchorFirst ? anchor : image;
        if (anchorFirst ? anchorAt(m_html, at, match) : imageAt(m_html, at, match)) {
            m_from = match->end;
            return true;
        }
        m_from = at + 1;
    }
}

QString LinkInfo::toHtml() const
{
    bool found = false;
    QString html = replaceQuotedValues(tag, QLatin1String("src="), url, &found);
    if (!found)
        html = appendAttribute(html, QStringLiteral("src"), url);

    if (!srcset.isEmpty()) {
        html = replaceQuotedValues(html, QLatin1String("srcset="), srcset, &found);
        if (!found)
            html = appendAttribute(html, QStringLiteral("srcset"), srcset);
    }

    if (!hasAltText(html)) {
        const QString description = escapeAttribute(altTextFromUrl(url));
        int start = -1;
        int end = -1;
        if (findEmptyAlt(html, &start, &end)) {
            // Fill the empty attribute rather than adding a second one.
            html.replace(start, end - start, html.mid(start, 4) + QStringLiteral("=\"%1\"").arg(description));
        } else {
            html = appendAttribute(html, QStringLiteral("alt"), description);
        }
    }
    return html;
}
