// HtmlUtils: the HTML5 preview page, the page title and plain text.

#include "core/html/HtmlRewriteRecords.h"
#include "core/html/HtmlUtils.h"

#include "core/files/ProjectNodeType.h"
#include "core/text/HtmlEntities.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// Elements that have no closing tag: they are copied on their own.
bool isVoidElement(const QString &name)
{
    static const QSet<QString> voidElements = {
        QStringLiteral("area"),  QStringLiteral("base"),   QStringLiteral("br"),    QStringLiteral("col"),
        QStringLiteral("embed"), QStringLiteral("hr"),     QStringLiteral("img"),   QStringLiteral("input"),
        QStringLiteral("link"),  QStringLiteral("meta"),   QStringLiteral("param"), QStringLiteral("source"),
        QStringLiteral("track"), QStringLiteral("wbr"),
    };
    return voidElements.contains(name.toLower());
}

QString span(const QString &text)
{
    return QStringLiteral("<span>") + text + QStringLiteral("</span>");
}

// Wraps the text runs of a heading's content in spans; elements are copied
// as they are, each once, together with the elements nested in them.
QString wrapHeadingContent(const QString &content)
{
    static const QRegularExpression openingTag(QStringLiteral("<([a-zA-Z]+)\\s*[^<>]*>"));
    QString result;
    int p = 0;
    QRegularExpressionMatchIterator it = openingTag.globalMatch(content);
    while (it.hasNext()) {
        const QRegularExpressionMatch tag = it.next();
        const int s = tag.capturedStart(0);
        if (s < p)
            continue; // inside an element already copied
        if (s > p)
            result += span(content.mid(p, s - p));

        const QString name = tag.captured(1);
        const bool selfClosing = tag.captured(0).endsWith(QLatin1String("/>"));
        int elementEnd = -1;
        if (!isVoidElement(name) && !selfClosing) {
            const QString closingTag = QStringLiteral("</") + name + QLatin1Char('>');
            const int closeAt = content.indexOf(closingTag, s);
            if (closeAt >= 0)
                elementEnd = closeAt + closingTag.size();
        }
        // A void element, or one whose closing tag is missing, is the tag alone.
        if (elementEnd < 0)
            elementEnd = tag.capturedEnd(0);
        result += content.mid(s, elementEnd - s);
        p = elementEnd;
    }
    if (p < content.size())
        result += span(content.mid(p));
    return result;
}

} // namespace

bool HtmlUtils::hasUrlScheme(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(target).hasMatch();
}

QString HtmlUtils::percentDecoded(const QString &target)
{
    return QUrl::fromPercentEncoding(target.toUtf8());
}

QString HtmlUtils::adjustHtml5HeadingsForCssStyling(const QString &html)
{
    static const QRegularExpression heading(QStringLiteral("<h([1-6])>(.*)</h([1-6])>"),
                                            QRegularExpression::CaseInsensitiveOption);
    QVector<PreviewHeading> records;
    QRegularExpressionMatchIterator it = heading.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        PreviewHeading record;
        record.start = match.capturedStart(0);
        record.matchedText = match.captured(0);
        record.level = match.captured(1).toInt();
        record.content = wrapHeadingContent(match.captured(2));
        records.append(record);
    }
    return applyRewriteRecords(html, records);
}

QString HtmlUtils::adjustHtml5TaskListItems(const QString &html)
{
    static const QRegularExpression taskItem(QStringLiteral(
        "<li>\\s*(<input type=\"checkbox\"(\\s+checked=\"\")?\\s+disabled=\"\"\\s*/>)\\s*(.*?)\\s*(</li>|\\n)"));
    QVector<PreviewTaskItem> records;
    QRegularExpressionMatchIterator it = taskItem.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        PreviewTaskItem record;
        record.start = match.capturedStart(0);
        record.matchedText = match.captured(0);
        record.checkbox = match.captured(1);
        record.text = match.captured(3);
        record.endsAtLineBreak = match.captured(4) == QLatin1String("\n");
        records.append(record);
    }
    return applyRewriteRecords(html, records);
}

QString HtmlUtils::convertPreviewLinksToAbsolutePaths(const QString &filePath, const QString &html)
{
    static const QRegularExpression linkOrImage(
        QStringLiteral("<a[^<>]+href=\"([^<>\"]+)\"[^<>]*>|<img[^<>]+src=\"([^<>\"]+)\"([^<>]+srcset=\"([^<>\"]+)\")?[^<>]*>"));
    const QDir baseDir = QFileInfo(filePath).absoluteDir();

    QVector<PreviewLinkInfo> records;
    QRegularExpressionMatchIterator it = linkOrImage.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const bool isImage = !match.captured(2).isEmpty();
        const QString target = isImage ? match.captured(2) : match.captured(1);
        // Anchors and anything with a scheme (web, mail, data, file URLs) stay.
        if (target.startsWith(QLatin1Char('#')) || hasUrlScheme(target))
            continue;

        // Escapes are decoded once so that the file URL escapes them once only.
        // A document's URL is shown readable, but characters that would end
        // or change the path ("#", "?", "%") stay escaped.
        const QString absolutePath = baseDir.filePath(percentDecoded(target));
        const QUrl fileUrl = QUrl::fromLocalFile(absolutePath);
        const QString url = fileUrl.toString(QUrl::FullyEncoded);

        PreviewLinkInfo record;
        record.start = match.capturedStart(0);
        record.matchedText = match.captured(0);
        record.isImage = isImage;
        record.newTarget = ProjectNodeType::isDocumentFile(url) ? fileUrl.toString(QUrl::PrettyDecoded) : url;
        records.append(record);
    }
    return applyRewriteRecords(html, records);
}

QString HtmlUtils::processExtendedImageSettings(const QString &html)
{
    static const QRegularExpression image(QStringLiteral(
        "<img[^<>]+src=\"([^<>\"]+)\"([^<>]+srcset=\"([^<>\"]+)\")?([^<>]+alt=\"([^<>\"]+)\")?[^<>]*>"));
    static const QRegularExpression settings(QStringLiteral("([^\\|]*)\\|([^\\|]*)\\|([^\\|x]*)x([^\\|x]*)"));

    QVector<ExtendedImageTag> records;
    QRegularExpressionMatchIterator it = image.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        ExtendedImageTag record;
        record.start = match.capturedStart(0);
        record.matchedText = match.captured(0);
        record.src = match.captured(1);
        record.srcset = match.captured(3);

        const QString alt = match.captured(5);
        const QRegularExpressionMatch setting = settings.match(alt);
        if (setting.hasMatch()) {
            record.caption = setting.captured(1);
            record.align = setting.captured(2);
            record.width = setting.captured(3);
            record.height = setting.captured(4);
        } else {
            record.caption = alt;
        }
        if (record.caption.startsWith(QLatin1Char('@'))) {
            record.caption.remove(0, 1);
            record.showCaption = true;
        }
        records.append(record);
    }
    return applyRewriteRecords(html, records);
}

QString HtmlUtils::liftFiguresOutOfParagraphs(const QString &html)
{
    static const QRegularExpression paragraph(QStringLiteral("<p(\\s[^<>]*)?>((?:(?!</p>).)*?<figure[\\s>].*?)</p>"),
                                              QRegularExpression::DotMatchesEverythingOption
                                                  | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression figure(QStringLiteral("<figure[\\s>].*?</figure>"),
                                           QRegularExpression::DotMatchesEverythingOption
                                               | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression edgeBreaks(QStringLiteral("^(\\s|<br\\s*/?>)+|(\\s|<br\\s*/?>)+$"),
                                               QRegularExpression::CaseInsensitiveOption);
    if (!html.contains(QLatin1String("<figure"), Qt::CaseInsensitive))
        return html;

    QString result;
    int last = 0;
    for (QRegularExpressionMatchIterator it = paragraph.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += html.midRef(last, match.capturedStart() - last);
        const QString open = QStringLiteral("<p") + match.captured(1) + QLatin1Char('>');
        const QString content = match.captured(2);
        auto addText = [&](const QString &text) {
            QString part = text;
            part.remove(edgeBreaks);
            if (!part.isEmpty())
                result += open + part + QStringLiteral("</p>");
        };
        int at = 0;
        for (QRegularExpressionMatchIterator f = figure.globalMatch(content); f.hasNext();) {
            const QRegularExpressionMatch one = f.next();
            addText(content.mid(at, one.capturedStart() - at));
            result += one.captured(0);
            at = one.capturedEnd();
        }
        addText(content.mid(at));
        last = match.capturedEnd();
    }
    result += html.midRef(last);
    return result;
}

QString HtmlUtils::determinePageTitle(const QString &filePath, const QString &html)
{
    static const QRegularExpression heading1(QStringLiteral("<h1[^<>]*>(.*)</h1>"));
    QString title = QFileInfo(filePath).completeBaseName();
    const QRegularExpressionMatch match = heading1.match(html);
    if (match.hasMatch()) {
        const QString content = match.captured(1).trimmed();
        if (!content.isEmpty())
            title = htmlToPlainText(content, false);
    }
    return HtmlEntities::decode(title);
}

// One pass each, rather than a pattern replacement: the site generator turns
// every document into plain text, and a match object per tag or blank made
// that costly.
QString HtmlUtils::removeTags(const QString &text, bool emptyTagsToo)
{
    const int size = text.size();
    const QChar *data = text.constData();
    QString out;
    out.reserve(size);
    int i = 0;
    while (i < size) {
        if (data[i] == QLatin1Char('<')) {
            int j = i + 1;
            while (j < size && data[j] != QLatin1Char('<') && data[j] != QLatin1Char('>'))
                ++j;
            if (j < size && data[j] == QLatin1Char('>') && (emptyTagsToo || j > i + 1)) {
                i = j + 1;
                continue;
            }
        }
        out += data[i];
        ++i;
    }
    return out;
}

// \s without Unicode properties: ASCII blanks only.
QString HtmlUtils::foldWhiteSpace(const QString &text)
{
    auto isSpace = [](QChar c) {
        const ushort u = c.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    QString out;
    out.reserve(text.size());
    bool inSpace = false;
    for (const QChar c : text) {
        if (isSpace(c)) {
            if (!inSpace)
                out += QLatin1Char(' ');
            inSpace = true;
        } else {
            out += c;
            inSpace = false;
        }
    }
    return out;
}

QString HtmlUtils::htmlToPlainText(const QString &html, bool afterFirstHeading)
{
    QString text = html;
    if (afterFirstHeading) {
        static const QVector<QRegularExpression> starts = [] {
            QVector<QRegularExpression> patterns;
            for (int level = 1; level <= 6; ++level) {
                const QString n = QString::number(level);
                patterns.append(QRegularExpression(QStringLiteral("<h%1[^<>]*>[^<>]*</h%1>").arg(n),
                                                   QRegularExpression::CaseInsensitiveOption));
            }
            patterns.append(QRegularExpression(QStringLiteral("<div[^<>]*>[^<>]*</div>"),
                                               QRegularExpression::CaseInsensitiveOption));
            return patterns;
        }();
        QString rest;
        for (const QRegularExpression &pattern : starts) {
            const QRegularExpressionMatch match = pattern.match(text);
            if (match.hasMatch()) {
                rest = text.mid(match.capturedEnd(0));
                break;
            }
        }
        text = rest;
    }

    static const QRegularExpression title(QStringLiteral("<title[^<>]*>[^<>]*</title>"));
    static const QRegularExpression style(QStringLiteral("<style[^<>]*>[^<>]*</style>"));
    static const QRegularExpression script(QStringLiteral("<script[^<>]*>[^<>]*</script>"));
    text.remove(title);
    text.remove(style);
    text.remove(script);
    return foldWhiteSpace(removeTags(text)).trimmed();
}
