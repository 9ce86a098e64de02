// HtmlUtils: the HTML5 preview page, the page title and plain text.

#include "core/html/HtmlRewriteRecords.h"
#include "core/html/HtmlScan.h"
#include "core/html/HtmlUtils.h"

#include "core/files/ProjectNodeType.h"
#include "core/text/HtmlEntities.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QVarLengthArray>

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
    // Names arrive as written in the page, so they are lowered before the lookup: "BR" and "br"
    // both count as void.
    return voidElements.contains(name.toLower());
}

// The text is already HTML, so it goes in without escaping; an entity such as "&amp;" stays as it
// is.
QString span(const QString &text)
{
    return QStringLiteral("<span>") + text + QStringLiteral("</span>");
}

// Wraps the text runs of a heading's content in spans; elements are copied
// as they are, each once, together with the elements nested in them.
QString wrapHeadingContent(const QString &content)
{
    // A letter must follow the "<", so closing tags do not match here.
    static const QRegularExpression openingTag(QStringLiteral("<([a-zA-Z]+)\\s*[^<>]*>"));
    QString result;
    // Everything before p has been copied to the result. For "Use <b>x</b> now" the tag starts at
    // 4, so "Use " is wrapped, "<b>x</b>" is copied whole, p moves behind it and the remaining "
    // now" is wrapped: "<span>Use </span><b>x</b><span> now</span>".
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
    // Text behind the last element, or the whole content when it holds no element. Empty content
    // yields no span.
    if (p < content.size())
        result += span(content.mid(p));
    return result;
}

// The settings in an image's alternative text, "caption|align|widthxheight":
// the first three "|"-separated parts of which the third holds an "x". Text
// without them is the caption alone.
void readExtendedImageSettings(QStringView alt, ExtendedImageTag *record)
{
    // The offsets of all "|" in the text. With fewer than two of them there is no third part, the
    // loop below does not run and the whole text becomes the caption.
    QVarLengthArray<int, 8> pipes;
    for (int i = 0; i < alt.size(); ++i) {
        if (alt.at(i) == QLatin1Char('|'))
            pipes.append(i);
    }
    // The window of three parts moves on by one part until its third part holds an "x"; first is
    // the index of the pipe behind the caption. "Cat|left|300x200" fits at once: caption "Cat",
    // align "left", width "300", height "200". In "a|b|c|10x20" the third part "c" has no "x", so
    // the window moves on and takes caption "b", align "c" and size 10 by 20; "a" is dropped.
    for (int first = 0; first + 1 < pipes.size(); ++first) {
        const int sizeStart = pipes.at(first + 1) + 1;
        // The size ends at the next pipe if there is one, so parts behind it are ignored.
        const int sizeEnd = first + 2 < pipes.size() ? pipes.at(first + 2) : alt.size();
        const QStringView size = alt.mid(sizeStart, sizeEnd - sizeStart);
        const int x = size.indexOf(QLatin1Char('x'));
        if (x < 0)
            continue;
        const int captionStart = first > 0 ? pipes.at(first - 1) + 1 : 0;
        record->caption = alt.mid(captionStart, pipes.at(first) - captionStart).toString();
        record->align = alt.mid(pipes.at(first) + 1, pipes.at(first + 1) - pipes.at(first) - 1).toString();
        record->width = size.left(x).toString();
        QStringView height = size.mid(x + 1);
        // A second "x" ends the height: "300x200x5" gives the height "200". Width and height stay
        // strings and are not checked for digits; "300x" leaves the height empty.
        const int nextX = height.indexOf(QLatin1Char('x'));
        if (nextX >= 0)
            height = height.left(nextX);
        record->height = height.toString();
        return;
    }
    // No part qualified as a size, so align, width and height keep the values the record came
    // with.
    record->caption = alt.toString();
}

// The next "<figure" followed by a blank or ">", in either case, or -1.
int nextFigureStart(QStringView text, int from)
{
    static const QLatin1String figureOpen("<figure");
    for (int at = HtmlScan::find(text, figureOpen, from, true); at >= 0;
         at = HtmlScan::find(text, figureOpen, at + 1, true)) {
        // The character behind the name decides: "<figures>" is passed over and the search goes on
        // one character later. A "<figure" at the very end of the text does not count either.
        const int next = at + figureOpen.size();
        if (next < text.size() && (HtmlScan::isBlank(text.at(next)) || text.at(next) == QLatin1Char('>')))
            return at;
    }
    return -1;
}

// The end of the line break tag "<br", blanks, an optional "/" and ">"
// starting at `at`, or -1.
int lineBreakTagEnd(QStringView text, int at)
{
    if (!HtmlScan::hasAt(text, at, QLatin1String("<br"), true))
        return -1;
    // The 3 is the length of "<br". "<br>", "<br/>" and "<br />" are accepted and the offset just
    // behind the ">" is returned; a line break tag with attributes gives -1 and so counts as
    // content.
    int end = HtmlScan::skipBlanks(text, at + 3);
    if (end < text.size() && text.at(end) == QLatin1Char('/'))
        ++end;
    return end < text.size() && text.at(end) == QLatin1Char('>') ? end + 1 : -1;
}

// The text without the blanks and line break tags at either end.
QStringView withoutEdgeBreaks(QStringView text)
{
    // The result is a view into the caller's characters, so it must not outlive them. "
    // <br/>Text<br /> " is narrowed to "Text".
    int start = 0;
    while (start < text.size()) {
        if (HtmlScan::isBlank(text.at(start))) {
            ++start;
            continue;
        }
        const int end = lineBreakTagEnd(text, start);
        if (end < 0)
            break;
        start = end;
    }
    // The end never moves below start, so a text of nothing but blanks and line breaks ends up
    // empty.
    int end = text.size();
    while (end > start) {
        if (HtmlScan::isBlank(text.at(end - 1))) {
            --end;
            continue;
        }
        if (text.at(end - 1) != QLatin1Char('>'))
            break;
        // The tag is read backwards from its ">": an optional "/", then blanks, then "<br". In
        // "ab<br />" the ">" is at 7 and the "/" at 6, the blank at 5 is skipped, at stops on the
        // "r" at 4, and end becomes 2. The ">" of any other tag ends the trimming, so closing tags
        // such as "</b>" are kept.
        int at = end - 2;
        if (at >= start && text.at(at) == QLatin1Char('/'))
            --at;
        while (at >= start && HtmlScan::isBlank(text.at(at)))
            --at;
        if (at - 2 < start || !HtmlScan::hasAt(text, at - 2, QLatin1String("<br"), true))
            break;
        end = at - 2;
    }
    return text.mid(start, end - start);
}

} // namespace

bool HtmlUtils::hasUrlScheme(const QString &target)
{
    return HtmlScan::schemeLength(target) > 0;
}

QString HtmlUtils::percentDecoded(const QString &target)
{
    // The conversion works on bytes, so characters outside ASCII are passed as UTF-8. "a%20b"
    // becomes "a b", while "%2520" becomes "%20" and not a blank.
    return QUrl::fromPercentEncoding(target.toUtf8());
}

QString HtmlUtils::adjustHtml5HeadingsForCssStyling(const QString &html)
{
    // Only headings without attributes match, and they must stand on one line, because "." does
    // not match a line feed.
    static const QRegularExpression heading(QStringLiteral("<h([1-6])>(.*)</h([1-6])>"),
                                            QRegularExpression::CaseInsensitiveOption);
    QVector<PreviewHeading> records;
    QRegularExpressionMatchIterator it = heading.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        PreviewHeading record;
        // Offsets refer to the unchanged html, so all records are collected before anything is
        // replaced.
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
    // The text is matched lazily and ends at "</li>" or at a line feed. Blanks and line feeds
    // directly before "</li>" are skipped, so such an item still ends at its closing tag; the line
    // feed ends the match when something else follows, such as a nested list.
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
    // Relative targets are resolved against the document's folder; an absolute path passes through
    // filePath() unchanged.
    const QDir baseDir = QFileInfo(filePath).absoluteDir();

    QVector<PreviewLinkInfo> records;
    QRegularExpressionMatchIterator it = linkOrImage.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Both target groups need at least one character, so an empty group 2 means that the link
        // alternative matched.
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
    // An image tag holds no angle bracket; of several src (srcset, alt)
    // attributes the last one with a value counts, srcset only after src and
    // alt only after both.
    static const QLatin1String open("<img");
    static const HtmlScan::WordFinder findOpen{open};
    QVector<ExtendedImageTag> records;
    for (int at = HtmlScan::find(html, findOpen); at >= 0; at = HtmlScan::find(html, findOpen, at + 1)) {
        // If a "<" or the end of the page comes before a ">", the tag is not complete and is left
        // as written.
        const int close = HtmlScan::findAngle(html, at + open.size());
        if (close >= html.size() || html.at(close) != QLatin1Char('>'))
            continue;
        int valueStart = -1;
        int valueEnd = -1;
        // The search starts one character behind the name, so something must separate "<img" from
        // the attribute. An image without a src value gets no record and stays unchanged.
        if (!HtmlScan::lastQuotedValue(html, QLatin1String("src=\""), at + open.size() + 1, close, &valueStart,
                                       &valueEnd))
            continue;
        ExtendedImageTag record;
        record.start = at;
        record.matchedText = html.mid(at, close + 1 - at);
        record.src = html.mid(valueStart, valueEnd - valueStart);
        // From here on, from is the offset just behind the closing quote of the last value found.
        // Each further attribute is searched for behind it, which enforces the order src, srcset,
        // alt; a missing srcset leaves it behind src.
        int from = valueEnd + 1;
        if (HtmlScan::lastQuotedValue(html, QLatin1String("srcset=\""), from + 1, close, &valueStart, &valueEnd)) {
            record.srcset = html.mid(valueStart, valueEnd - valueStart);
            from = valueEnd + 1;
        }
        // The view points into html and stays empty when there is no alt, which gives an empty
        // caption.
        QStringView alt;
        if (HtmlScan::lastQuotedValue(html, QLatin1String("alt=\""), from + 1, close, &valueStart, &valueEnd))
            alt = QStringView(html).mid(valueStart, valueEnd - valueStart);
        readExtendedImageSettings(alt, &record);
        // A leading "@" is a switch and not part of the caption: alt="@Cat|left|300x200" gives the
        // caption "Cat" with showCaption set.
        if (record.caption.startsWith(QLatin1Char('@'))) {
            record.caption.remove(0, 1);
            record.showCaption = true;
        }
        records.append(record);
        // The loop adds one, so the next search starts behind this tag and records cannot overlap.
        at = close;
    }
    return applyRewriteRecords(html, records);
}

QString HtmlUtils::liftFiguresOutOfParagraphs(const QString &html)
{
    static const QLatin1String paragraphOpen("<p");
    static const QLatin1String paragraphClose("</p>");
    static const QLatin1String figureClose("</figure>");
    // Pages without a figure are returned at once, before any paragraph is looked at.
    int nextFigure = nextFigureStart(html, 0);
    if (nextFigure < 0)
        return html;

    // A paragraph whose content holds a figure before its first "</p>" is
    // split: each figure stands on its own, the text around it stays in
    // paragraphs of the same attributes unless only blanks and line breaks
    // are left.
    const int size = html.size();
    // The result stays null until the first paragraph is split, which the end of the method uses
    // to return the page itself. The variable last is the offset up to which the page has been
    // copied, and at is the paragraph being examined.
    QString result;
    int last = 0;
    int at = HtmlScan::find(html, paragraphOpen, 0, true);
    while (at >= 0) {
        const int afterName = at + paragraphOpen.size();
        // It stays -1 when the name goes on, as in "<pre>", or when the tag is not closed; the
        // search then moves on.
        int contentStart = -1;
        if (afterName < size && html.at(afterName) == QLatin1Char('>')) {
            contentStart = afterName + 1;
        } else if (afterName < size && HtmlScan::isBlank(html.at(afterName))) {
            const int close = HtmlScan::findAngle(html, afterName);
            if (close < size && html.at(close) == QLatin1Char('>'))
                contentStart = close + 1;
        }
        if (contentStart < 0) {
            at = HtmlScan::find(html, paragraphOpen, at + 1, true);
            continue;
        }
        const int contentEnd = HtmlScan::find(html, paragraphClose, contentStart, true);
        // Without a "</p>" behind this point no later paragraph can be closed either, so the scan
        // ends.
        if (contentEnd < 0)
            break;
        // The next figure of the page is looked for again only once it lies
        // behind.
        if (nextFigure >= 0 && nextFigure < contentStart)
            nextFigure = nextFigureStart(html, contentStart);
        // No figure is left in the rest of the page, so no further paragraph needs splitting.
        if (nextFigure < 0)
            break;
        if (nextFigure > contentEnd) {
            at = HtmlScan::find(html, paragraphOpen, at + 1, true);
            continue;
        }

        if (result.isNull())
            result.reserve(size + size / 8);
        result.append(QStringView(html).mid(last, at - last));
        // The parts keep the paragraph's attributes; its name is written in
        // lower case.
        QString open = QStringView(html).mid(at, contentStart - at).toString();
        // Index 1 is the letter behind the "<".
        open[1] = QLatin1Char('p');
        const QStringView content = QStringView(html).mid(contentStart, contentEnd - contentStart);
        const auto addText = [&](QStringView text) {
            const QStringView part = withoutEdgeBreaks(text);
            if (!part.isEmpty()) {
                result.append(open);
                result.append(part);
                result.append(paragraphClose);
            }
        };
        // The offset in content up to which it has been written. For "a<figure>x</figure>b" the
        // figure starts at 1 and its closing tag at 10, so "a" gets its own paragraph, the figure
        // is copied, copied becomes 19 and "b" is left for the last addText().
        int copied = 0;
        for (int figure = nextFigureStart(content, 0); figure >= 0; figure = nextFigureStart(content, copied)) {
            // The 8 skips "<figure" and the character behind it. A figure that is not closed
            // within the paragraph ends the loop, and its text goes with the rest into the last
            // paragraph.
            const int figureEnd = HtmlScan::find(content, figureClose, figure + 8, true);
            if (figureEnd < 0)
                break;
            addText(content.mid(copied, figure - copied));
            result.append(content.mid(figure, figureEnd + figureClose.size() - figure));
            copied = figureEnd + figureClose.size();
        }
        addText(content.mid(copied));
        last = contentEnd + paragraphClose.size();
        at = HtmlScan::find(html, paragraphOpen, last, true);
    }
    if (result.isNull())
        return html;
    result.append(QStringView(html).mid(last));
    return result;
}

QString HtmlUtils::determinePageTitle(const QString &filePath, const QString &html)
{
    static const QRegularExpression heading1(QStringLiteral("<h1[^<>]*>(.*)</h1>"));
    // The file name without its last suffix is the fallback: "notes.v2.md" gives "notes.v2". It
    // stands when no first-level heading matches or the heading is blank.
    QString title = QFileInfo(filePath).completeBaseName();
    const QRegularExpressionMatch match = heading1.match(html);
    if (match.hasMatch()) {
        const QString content = match.captured(1).trimmed();
        if (!content.isEmpty())
            title = htmlToPlainText(content, false);
    }
    // Entities are decoded last, after the tags are gone. A heading "A &lt;b&gt;" thus gives the
    // title "A <b>"; decoded earlier, the "<b>" would be removed as a tag.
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
            // The scan stops at the next angle bracket of either kind. If that is a "<", the first
            // one is plain text and is copied, and the second is tried as a tag of its own: "a < b
            // <i>c</i>" becomes "a < b c". Scans from different "<" do not overlap, so the time
            // grows linearly with the text.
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
        // The range from tab to carriage return also covers line feed, vertical tab and form feed.
        // A no-break space is kept as text.
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    QString out;
    out.reserve(text.size());
    // Set while inside a run, so only its first character writes a blank. Runs at either end also
    // become one blank; callers that want none trim the result.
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
        // The patterns are tried in order of level, not of position: in "<h2>A</h2>x<h1>B</h1>y"
        // the first-level heading wins and the text starts at "y". The "<div>" pattern comes last
        // and counts only when no heading matches.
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
        // Stays empty when nothing matches, so a page without a matching heading or "<div>" gives
        // an empty text.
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
    // These elements must go with their content before the tags are removed, or style rules and
    // script code would remain as page text.
    text.remove(title);
    text.remove(style);
    text.remove(script);
    // White space is folded after the tags are removed, since a removed tag can leave two blanks
    // side by side: "a <b> b" becomes "a  b" and then "a b". Entities stay encoded here;
    // determinePageTitle() decodes them itself.
    return foldWhiteSpace(removeTags(text)).trimmed();
}
