/*
 * Turns the records of matched elements into the markup that replaces them: headings, task items,
 * links, images, lists and tables. The toHtml() methods only read their record, so they can run in
 * any order and more than once. Links and data-URL images keep their matched tag and swap one
 * value in it through replaceTagValue(), while the other image records are written anew from their
 * fields. Lists and their items call each other down through the nested lists until one has no
 * start. Strings go in unescaped, so they must already be fit for the place they land in.
 */
#include "core/html/HtmlRewriteRecords.h"

#include <QRegularExpression>

namespace {

// Rebuilds one tag: the first match of the pattern within the tag becomes
// group 1, the new value and group 3. The value is inserted as is, never
// scanned for back-references.
QString replaceTagValue(const QString &tag, const QRegularExpression &pattern, const QString &value)
{
    // Groups 1 to 3 must cover the whole match between them, since matched text outside them is
    // lost. Text before and after the match is kept.
    const QRegularExpressionMatch match = pattern.match(tag);
    // An unmatched tag comes back whole, so replacing the record's match with it leaves the page
    // as it was.
    if (!match.hasMatch())
        return tag;
    QString rebuilt = tag.left(match.capturedStart(0));
    rebuilt += match.captured(1);
    rebuilt += value;
    rebuilt += match.captured(3);
    rebuilt += tag.mid(match.capturedEnd(0));
    return rebuilt;
}

bool isCenter(const QString &align)
{
    return align.compare(QLatin1String("Center"), Qt::CaseInsensitive) == 0;
}

} // namespace

QString PreviewHeading::toHtml() const
{
    // The empty result makes applyRewriteRecords() delete the match, so a record left at the
    // default level 0 loses its heading.
    if (level < 1 || level > 6)
        return QString();
    const QString levelText = QString::number(level);
    return QStringLiteral("<div class=\"heading") + levelText + QStringLiteral("\"><h") + levelText
           + QLatin1Char('>') + content + QStringLiteral("</h") + levelText + QStringLiteral("></div>");
}

QString PreviewTaskItem::toHtml() const
{
    QString html = QStringLiteral("<li class=\"task-item\">") + checkbox + QStringLiteral("<label>") + text
                   + QStringLiteral("</label>");
    // Either the line break or the closing tag is written, never both.
    html += endsAtLineBreak ? QStringLiteral("\n") : QStringLiteral("</li>");
    return html;
}

QString PreviewLinkInfo::toHtml() const
{
    // Group 3 runs to the end of the tag and takes in the optional srcset, so that is written back
    // unchanged.
    static const QRegularExpression imagePattern(
        QStringLiteral("(<img[^<>]+src=\")([^<>\"]+)(\"([^<>]+srcset=\"([^<>\"]+)\")?[^<>]*>)"));
    static const QRegularExpression linkPattern(QStringLiteral("(<a[^<>]+href=\")([^<>\"]+)(\"[^<>]*>)"));
    return replaceTagValue(matchedText, isImage ? imagePattern : linkPattern, newTarget);
}

QString ExtendedImageTag::toHtml() const
{
    const QString alignLower = align.toLower();
    const bool hasAlign = !align.isEmpty();
    // Centering goes on the figure; any other alignment goes on the image and its caption. Both
    // forms also set the img- class.
    const bool alignOnImage = hasAlign && !isCenter(align);

    QString html = QStringLiteral("<figure");
    if (hasAlign)
        html += QStringLiteral(" class=\"img-") + alignLower + QLatin1Char('"');
    if (isCenter(align))
        html += QStringLiteral(" align=\"") + alignLower + QLatin1Char('"');
    html += QLatin1Char('>');

    html += QStringLiteral("<img");
    if (!src.isEmpty())
        html += QStringLiteral(" src=\"") + src + QLatin1Char('"');
    if (!srcset.isEmpty())
        html += QStringLiteral(" srcset=\"") + srcset + QLatin1Char('"');
    if (!caption.isEmpty())
        html += QStringLiteral(" alt=\"") + caption + QLatin1Char('"');
    if (alignOnImage)
        html += QStringLiteral(" align=\"") + alignLower + QLatin1Char('"');
    // Equal percentages become one zoom: 50% and 50% give "zoom: 50%". With 50% and 40%, or with
    // one side empty, each given size is written as its own attribute.
    if (width.endsWith(QLatin1Char('%')) && height.endsWith(QLatin1Char('%')) && width == height) {
        html += QStringLiteral(" style=\"zoom: ") + width + QLatin1Char('"');
    } else {
        if (!width.isEmpty())
            html += QStringLiteral(" width=\"") + width + QLatin1Char('"');
        if (!height.isEmpty())
            html += QStringLiteral(" height=\"") + height + QLatin1Char('"');
    }
    html += QLatin1Char('>');

    if (showCaption) {
        html += QStringLiteral("<figcaption");
        if (alignOnImage)
            html += QStringLiteral(" align=\"") + alignLower + QLatin1Char('"');
        html += QLatin1Char('>') + caption + QStringLiteral("</figcaption>");
    }
    html += QStringLiteral("</figure>");
    return html;
}

QString ImageInfo::toHtml(bool useAbsoluteSrc) const
{
    const QString &src = useAbsoluteSrc ? absoluteSrc : relativeSrc;
    QString html = QStringLiteral("<img src=\"") + src + QStringLiteral("\" alt=\"") + alt + QLatin1Char('"');
    // A size of 0 means unknown and is left out.
    if (width > 0)
        html += QStringLiteral(" width=") + QString::number(width);
    if (height > 0)
        html += QStringLiteral(" height=") + QString::number(height);
    html += QStringLiteral(" style=\"max-width: 100%;\">");
    return html;
}

QString ImageForDataUri::toHtml() const
{
    // Takes either quote character and, unlike the preview pattern, an empty source as well.
    static const QRegularExpression pattern(QStringLiteral("(<img[^<>]+src=['\"])([^'\"]*)(['\"][^<>]*>)"));
    return replaceTagValue(matchedText, pattern, dataUrl);
}

QString HtmlList::toHtml() const
{
    // This ends the recursion: an item without a nested list holds a default one, whose start is
    // -1. A list built by hand needs a start of 0 or more to be written at all.
    if (start < 0)
        return QString();
    QString html = ordered ? QStringLiteral("<ol>") : QStringLiteral("<ul>");
    if (ordered && firstNumber != 1) {
        const qint64 last = firstNumber + qMax(0, items.size() - 1);
        // Both ends are measured because a minus sign counts too: -3 is wider than 1. For four
        // items from 7, the last number is 10, so digits is 2 and each number cell is 10 * 3 + 5 =
        // 35 wide.
        const int digits = qMax(QString::number(firstNumber).size(), QString::number(last).size());
        qint64 number = firstNumber;
        for (const HtmlListItem &item : items)
            html += item.toNumberedHtml(number++, 10 * (digits + 1) + 5);
    } else {
        for (const HtmlListItem &item : items)
            html += item.toHtml(ordered);
    }
    html += ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
    return html;
}

QString HtmlListItem::toHtml(bool ordered) const
{
    const QString box = checked ? QStringLiteral("&#9745;") : QStringLiteral("&#9744;");
    // The engine numbers these items itself, so the original tag is enough, and its id stays a
    // valid link target.
    if (ordered)
        return openingTag + (isTask ? box : QString()) + text + nestedList.toHtml()
               + QStringLiteral("</li>");

    // The engine's own marker is switched off and a table cell holds the bullet or box instead.
    // The item's opening tag is not used here.
    QString html = QStringLiteral("<li style=\"list-style: none;\"><table width=\"100%\"><tr>");
    if (isTask) {
        html += QStringLiteral("<td valign=\"top\" width=16 style=\"padding-top: 3px;padding-right: 5px;\">") + box
                + QStringLiteral("</td>");
    } else {
        html += QStringLiteral("<td valign=\"top\" width=10 style=\"padding-top: 2px;padding-right: 5px;\">"
                               "<span style=\"font-size: 18px\">\u2022</span></td>");
    }
    html += QStringLiteral("<td>") + text + nestedList.toHtml() + QStringLiteral("</td></tr></table></li>");
    return html;
}

QString HtmlListItem::toNumberedHtml(qint64 number, int numberWidth) const
{
    const QString box = checked ? QStringLiteral("&#9745;") : QStringLiteral("&#9744;");
    // The text is joined on after both arg() calls, so a "%1" inside it is not taken for a
    // placeholder.
    return QStringLiteral("<li style=\"list-style: none;\"><table width=\"100%\"><tr><td valign=\"top\" align=\"right\" "
                          "width=%1 style=\"padding-right: 5px;\">%2.</td><td>")
               .arg(numberWidth)
               .arg(number)
           + (isTask ? box : QString()) + text + nestedList.toHtml() + QStringLiteral("</td></tr></table></li>");
}

QString TableInfo::toHtml() const
{
    if (cssClass.isEmpty())
        return tableHtml;
    static const QRegularExpression openingTag(QStringLiteral("<table[^<>]*"));
    static const QRegularExpression solidBorder(QStringLiteral("\\s*border-style:\\s*solid;\\s*"));
    const QRegularExpressionMatch match = openingTag.match(tableHtml);
    if (!match.hasMatch())
        return tableHtml;
    // The match stops just before the ">", so the class lands as the last attribute of the first
    // table tag.
    QString html = tableHtml.left(match.capturedEnd(0)) + QStringLiteral(" class=\"") + cssClass
                   + QLatin1Char('"') + tableHtml.mid(match.capturedEnd(0));
    // Works on the whole table, cells included, but only when a class was added.
    html.remove(solidBorder);
    return html;
}
