/*
 * Builds Markdown links and images from plain strings. The text is escaped here but the target is
 * inserted as given, so it must be encoded first, by pathTarget for paths or addressTarget for
 * URLs.
 */
#include "core/markdown/MarkdownLinkSyntax.h"

#include <QRegularExpression>
#include <QUrl>

QString MarkdownLinkSyntax::picture(const QString &text, const QString &target)
{
    // Both places are filled in one pass, so a "%2" inside the text stays as written; chained arg
    // calls would fill it.
    return QStringLiteral("![%1](%2)").arg(escapedText(text), target);
}

QString MarkdownLinkSyntax::link(const QString &text, const QString &target)
{
    return QStringLiteral("[%1](%2)").arg(escapedText(text), target);
}

QString MarkdownLinkSyntax::escapedText(const QString &text)
{
    // Brackets end the text; code spans, raw HTML, entities and emphasis
    // bind before the brackets do; a bar splits a table row.
    static const QString special = QStringLiteral("\\[]`<>&*_~|!");
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator) {
            escaped += QLatin1Char(' ');
            continue;
        }
        // The backslash is in the set too, so one already in the text is doubled and shows as
        // itself.
        if (special.contains(c))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return escaped;
}

QString MarkdownLinkSyntax::pathTarget(const QString &path)
{
    // Slashes stay as separators: "my notes/a(1).png" gives "my%20notes/a%281%29.png". A "%" is
    // encoded too, so an encoded path must not be passed again.
    return QString::fromUtf8(QUrl::toPercentEncoding(path, "/"));
}

QString MarkdownLinkSyntax::addressTarget(const QString &address)
{
    // Parentheses and blanks would end the target.
    QString encoded = QString::fromLatin1(QUrl(address, QUrl::TolerantMode).toEncoded());
    // Replaced after the encoding, so that the new "%" signs are not encoded again.
    encoded.replace(QLatin1Char('('), QLatin1String("%28"));
    encoded.replace(QLatin1Char(')'), QLatin1String("%29"));
    encoded.replace(QLatin1Char('<'), QLatin1String("%3C"));
    encoded.replace(QLatin1Char('>'), QLatin1String("%3E"));
    encoded.replace(QLatin1Char(' '), QLatin1String("%20"));
    return encoded;
}

bool MarkdownLinkSyntax::isAddress(const QString &name)
{
    // The "://" is required: "mailto:x" and "C:/x" do not match.
    static const QRegularExpression address(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return address.match(name).hasMatch();
}
