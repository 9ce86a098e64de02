// HtmlUtils: clean-up of the HTML that the rich-text editor writes.

#include "core/html/HtmlRewriteRecords.h"
#include "core/html/HtmlScan.h"
#include "core/html/HtmlUtils.h"

#include "utils/QtLog.h"

#include <QRegularExpression>
#include <QVector>

#include <algorithm>

// Tidies and rewrites rich-text markup in separate passes, each taking a string and returning one,
// with nothing kept between calls but constant patterns. Tags are found by pattern or scan, not by
// a parser, so the patterns expect lower-case names. The style clean-up runs the comment removal
// first; the other passes call none of their siblings. The table pass is the longest: it pairs
// tags, measures cells, then replaces the marked tables from the end of the text.
QString HtmlUtils::getBodyContent(const QString &html)
{
    static const QRegularExpression bodyStart(QStringLiteral("<body[^<>]*>"));
    static const QRegularExpression bodyEnd(QStringLiteral("</body>"));
    const QRegularExpressionMatch start = bodyStart.match(html);
    const QRegularExpressionMatch end = bodyEnd.match(html);
    if (start.hasMatch() && end.hasMatch() && end.capturedStart(0) >= start.capturedEnd(0))
        return html.mid(start.capturedEnd(0), end.capturedStart(0) - start.capturedEnd(0)).trimmed();
    return html.trimmed();
}

QString HtmlUtils::removeComments(const QString &html)
{
    // A comment runs from "<!--" to the first angle bracket after it, which
    // must be the ">" of "-->"; one that holds "<" or ">" stays.
    static const QLatin1String open("<!--");
    static const HtmlScan::WordFinder findOpen{open};
    QString result;
    int copied = 0;
    for (int at = HtmlScan::find(html, findOpen); at >= 0; at = HtmlScan::find(html, findOpen, at + 1)) {
        const int close = HtmlScan::findAngle(html, at + open.size());
        // The bound is tested before any character is read. Both dashes must lie behind the four
        // opening characters: in "<!-->" the bracket is at 4, and 4 - 2 is below 4, so it stays;
        // in "<!---->" it is at 6, and the comment goes.
        if (close >= html.size() || html.at(close) != QLatin1Char('>') || close - 2 < at + open.size()
            || html.at(close - 1) != QLatin1Char('-') || html.at(close - 2) != QLatin1Char('-'))
            continue;
        // Null means nothing was dropped yet. Reserving makes the result non-null even when the
        // comment opens the text and the piece appended next is empty.
        if (result.isNull())
            result.reserve(html.size());
        result.append(QStringView(html).mid(copied, at - copied));
        copied = close + 1;
        at = close;
    }
    if (result.isNull())
        return html;
    result.append(QStringView(html).mid(copied));
    return result;
}

QString HtmlUtils::cleanRichTextHtml(const QString &html)
{
    // Each pattern takes the blanks around a declaration and its closing semicolon, so the
    // neighbours stay parted by the semicolon of the left one. A value without a semicolon after
    // it is not matched.
    static const QVector<QRegularExpression> styleNoise = {
        QRegularExpression(QStringLiteral("\\s*line-height:[^:;]+;\\s*")),
        QRegularExpression(QStringLiteral("\\s*-qt-[^:;]+:[^:;]+;\\s*")),
        QRegularExpression(QStringLiteral("\\s*font-size:medium;\\s*")),
        QRegularExpression(QStringLiteral("\\s*margin-top:0px;\\s*")),
        QRegularExpression(QStringLiteral("\\s*margin-bottom:0px;\\s*")),
        QRegularExpression(QStringLiteral("\\s*margin-left:0px;\\s*")),
        QRegularExpression(QStringLiteral("\\s*margin-right:0px;\\s*")),
        QRegularExpression(QStringLiteral("\\s*text-indent:0px;\\s*")),
    };
    // Has to run after the noise is gone: style=" margin-top:0px; line-height:1.2; " shrinks to
    // style="" and is dropped here, provided it is the last attribute of its tag.
    static const QRegularExpression emptyStyle(QStringLiteral("\\s*style=\"\\s*\"\\s*>"));
    static const QRegularExpression lineBreakParagraph(QStringLiteral("\\s*<p[^<>]*>\\s*<br[^<>]*>\\s*</p>\\s*"));

    QString result = removeComments(html);
    for (const QRegularExpression &pattern : styleNoise)
        result.remove(pattern);
    result.replace(emptyStyle, QStringLiteral(">"));
    result.remove(lineBreakParagraph);
    return result;
}

QString HtmlUtils::cleanParagraphSeparators(const QString &html)
{
    static const QRegularExpression lineBreakOnly(QStringLiteral("(<p[^<>]*>)\\s*<br\\s*/?>(\\s*</p>)"));
    static const QRegularExpression repeatedEmpty(QStringLiteral("(<p[^<>]*>\\s*</p>)\\s*<p[^<>]*>\\s*</p>"));

    QtLog::debug() << "HtmlCleaner::cleanParagraphSeparators - html: " << html;
    QString result = html;
    // Comes first because the pattern for repeats sees only paragraphs holding nothing but blanks.
    // Each round below pairs up neighbours: four empty paragraphs become two, then one, with the
    // attributes of the first.
    result.replace(lineBreakOnly, QStringLiteral("\\1\\2"));
    // Each round drops at least one empty paragraph, so the loop ends.
    while (result.contains(repeatedEmpty))
        result.replace(repeatedEmpty, QStringLiteral("\\1"));
    return result;
}

QString HtmlUtils::addCssClassToTwoColumnBlocks(const QString &html)
{
    static const QRegularExpression tableTag(QStringLiteral("<table[^<>]*>|</table>"));
    static const QRegularExpression cellTag(QStringLiteral("<td[^<>]*>"));
    static const QRegularExpression percentWidth(QStringLiteral("width=\"(\\d+)%\""));
    static const QList<int> twoColumnWidths = {46, 8, 46};

    struct OpenTable
    {
        QString tag;
        int offset;
    };
    // Tables still open, the innermost last, so a closing tag pairs with the latest opening one. A
    // closing tag with none open is passed over, and a table never closed is not recorded.
    QVector<OpenTable> openTables;
    QVector<TableInfo> tables;

    QRegularExpressionMatchIterator it = tableTag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0).startsWith(QLatin1String("<table"))) {
            openTables.append({match.captured(0), match.capturedStart(0)});
        } else if (!openTables.isEmpty()) {
            TableInfo table;
            table.start = openTables.takeLast().offset;
            table.tableHtml = html.mid(table.start, match.capturedEnd(0) - table.start);
            tables.append(table);
        }
    }

    for (TableInfo &table : tables) {
        // The scan covers nested tables too, so their cells count. Only exactly three cells of
        // 46%, 8% and 46% in that order qualify; a further row, or a cell without a percentage
        // (-1), rules the table out.
        QRegularExpressionMatchIterator cells = cellTag.globalMatch(table.tableHtml);
        while (cells.hasNext()) {
            const QRegularExpressionMatch width = percentWidth.match(cells.next().captured(0));
            table.cellWidths.append(width.hasMatch() ? width.captured(1).toInt() : -1);
        }
        if (table.cellWidths == twoColumnWidths)
            table.cssClass = QStringLiteral("two-col-text");
    }

    // Replace from the last table to the first by start offset. A marked table
    // inside another marked one is rewritten first; the outer one is then
    // rebuilt from the current text of its range, whose end has moved by the
    // change made inside it.
    std::sort(tables.begin(), tables.end(), [](const TableInfo &a, const TableInfo &b) { return a.start > b.start; });
    struct Applied
    {
        int start;
        int delta;
    };
    QVector<Applied> applied;
    QString result = html;
    // Starts run downwards, so the text before the current table is untouched and its original
    // offset still holds in the result.
    for (const TableInfo &table : qAsConst(tables)) {
        if (table.cssClass.isEmpty())
            continue;
        const int originalEnd = table.start + table.tableHtml.size();
        int length = table.tableHtml.size();
        // For a table at 10 with 100 characters, an inner one at 40 that grew by 20 lies between
        // 10 and 110, so the range to replace is now 120 long.
        for (const Applied &change : qAsConst(applied)) {
            if (change.start >= table.start && change.start < originalEnd)
                length += change.delta;
        }
        TableInfo current = table;
        current.tableHtml = result.mid(table.start, length);
        const QString rebuilt = current.toHtml();
        result.replace(table.start, length, rebuilt);
        applied.append({table.start, rebuilt.size() - length});
    }
    return result;
}

// Matches a paragraph tag without attributes around the link, whose label sits in a span with
// attributes and on one line, since the dot stops at line breaks. What follows the host goes into
// the embed address unchanged, and the label becomes the caption.
QString HtmlUtils::resolveYouTubeLinks(const QString &html)
{
    static const QRegularExpression shortLink(QStringLiteral(
        "<p>\\s*<a\\s*href=\"https://youtu\\.be/([^<>\"]+)\"><span\\s*[^<>]+>(.*)</span></a>\\s*</p>"));
    QString result = html;
    result.replace(shortLink,
                   QStringLiteral("<p style=\"text-align: center;\"><iframe width=\"100%\" height=\"315\" "
                                  "src=\"https://www.youtube.com/embed/\\1\" frameborder=\"0\" "
                                  "allow=\"accelerometer; autoplay; encrypted-media; gyroscope; picture-in-picture\" "
                                  "allowfullscreen></iframe><br><i>\\2</i></p>"));
    return result;
}
