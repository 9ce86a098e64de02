/*
 * Converts image markup to a record and back. parse() splits the markup into alt text and source,
 * then the alt text into caption, alignment and size, and decodes the source. toText() joins the
 * parts with the source as stored, so encoding it is up to the caller.
 */
#include "app/markdown/image/MarkdownImage.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

const QRegularExpression &mdImageMarkupPattern()
{
    static const QRegularExpression pattern(QStringLiteral("!\\[([^\\[\\]]*)\\]\\(([^\\(\\)]*)\\)"));
    return pattern;
}

const QRegularExpression &mdImageSizePattern()
{
    static const QRegularExpression pattern(QStringLiteral("([^\\|]*)\\|([^\\|]*)\\|([^\\|x]*)x([^\\|x]*)"));
    return pattern;
}

} // namespace

QString MarkdownImage::toText() const
{
    QString alt;
    if (!title.isEmpty())
        alt = showTitle ? QLatin1Char('@') + title : title;
    // One part that is set brings all the separators, since the size pattern needs both bars and
    // the "x": "Left" alone gives "|Left|x".
    if (!align.isEmpty() || !width.isEmpty() || !height.isEmpty())
        alt += QLatin1Char('|') + align + QLatin1Char('|') + width + QLatin1Char('x') + height;
    // The two-argument arg() replaces both places in one pass, so a "%2" inside the caption stays
    // text.
    return QStringLiteral("![%1](%2)").arg(alt, src);
}

MarkdownImage MarkdownImage::parse(const QString &text, int pos)
{
    MarkdownImage image;
    image.text = text;
    image.pos = pos;
    const QRegularExpressionMatch markup = mdImageMarkupPattern().match(text);
    if (!markup.hasMatch())
        return image;

    QString alt = markup.captured(1);
    image.showTitle = alt.startsWith(QLatin1Char('@'));
    if (image.showTitle)
        alt.remove(0, 1);
    image.src = decodeSource(markup.captured(2));

    const QRegularExpressionMatch size = mdImageSizePattern().match(alt);
    if (size.hasMatch()) {
        image.title = size.captured(1);
        image.align = size.captured(2);
        image.width = size.captured(3);
        image.height = size.captured(4);
    } else {
        image.title = alt;
    }
    return image;
}

QString MarkdownImage::sourceAsWritten(const QString &text)
{
    return mdImageMarkupPattern().match(text).captured(2);
}

bool MarkdownImage::isReadable(const QString &text)
{
    return mdImageMarkupPattern().match(text).hasMatch();
}

QString MarkdownImage::encodeSource(const QString &source)
{
    // A "%" is encoded too, so decodeSource() gives back the same text: "50%.png" becomes
    // "50%25.png" and returns unchanged.
    return QString::fromLatin1(QUrl::toPercentEncoding(source, QByteArrayLiteral(":/")));
}

QString MarkdownImage::decodeSource(const QString &source)
{
    return QUrl::fromPercentEncoding(source.toUtf8());
}
