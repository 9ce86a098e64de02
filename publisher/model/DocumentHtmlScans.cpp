/*
 * Searches HTML text by position, without building a tree, for the first title heading and the
 * first paragraph that opens with an image. Both searches try each candidate opening tag in turn
 * and move on when a check fails, so the caller's outputs are written only on success. End
 * positions are one past the last character.
 */
#include "DocumentHtmlScans.h"

#include "core/html/HtmlScan.h"

namespace {

bool isQuoteChar(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('\'');
}

// For an image tag opening at `at` whose name ends before the first angle
// bracket `angle`: the src attribute written at `srcAt` ("src=", a quote, a
// value without quotes, a quote) and the ">" that ends the tag after it.
bool imageSourceAt(const QString &html, int srcAt, int *valueStart, int *valueEnd, int *tagEnd)
{
    if (!HtmlScan::hasAt(html, srcAt, QLatin1String("src=")) || srcAt + 4 >= html.size()
        || !isQuoteChar(html.at(srcAt + 4)))
        return false;
    // The value starts after the four characters of "src=" and the quote, hence 5.
    const int start = srcAt + 5;
    const int end = HtmlScan::findEither(html, QLatin1Char('"'), QLatin1Char('\''), start);
    if (end >= html.size())
        return false;
    const int close = HtmlScan::findAngle(html, end + 1);
    if (close >= html.size() || html.at(close) != QLatin1Char('>'))
        return false;
    *valueStart = start;
    *valueEnd = end;
    *tagEnd = close;
    return true;
}

} // namespace

bool DocumentHtmlScans::findTitleHeading(const QString &html, int *start, int *end)
{
    static const QLatin1String open("<h1");
    static const QLatin1String close("</h1>");
    const int size = html.size();
    for (int at = HtmlScan::find(html, open); at >= 0; at = HtmlScan::find(html, open, at + 1)) {
        const int openEnd = HtmlScan::findAngle(html, at + open.size());
        if (openEnd >= size || html.at(openEnd) != QLatin1Char('>'))
            continue;
        // The heading must close on the line where its opening tag ends; the last line runs to the
        // end of the text.
        int lineEnd = html.indexOf(QLatin1Char('\n'), openEnd + 1);
        if (lineEnd < 0)
            lineEnd = size;
        const int lastStart = lineEnd - close.size();
        // Also keeps lastStart from going negative, which lastIndexOf would count from the end of
        // the text.
        if (lastStart <= openEnd)
            continue;
        // The last closing tag on the line wins. For "<h1>A</h1>" openEnd is 3, lastStart and
        // closeAt are 5, and the range is 0 to 10.
        const int closeAt = html.lastIndexOf(close, lastStart);
        if (closeAt <= openEnd)
            continue;
        *start = at;
        *end = closeAt + close.size();
        return true;
    }
    return false;
}

bool DocumentHtmlScans::findImageParagraph(const QString &html, ImageParagraph *found)
{
    static const QLatin1String open("<p");
    static const QLatin1String image("<img");
    static const QLatin1String close("</p>");
    const int size = html.size();
    for (int at = HtmlScan::find(html, open); at >= 0; at = HtmlScan::find(html, open, at + 1)) {
        const int openEnd = HtmlScan::findAngle(html, at + open.size());
        if (openEnd >= size || html.at(openEnd) != QLatin1Char('>'))
            continue;
        const int imageAt = HtmlScan::skipBlanks(html, openEnd + 1);
        if (!HtmlScan::hasAt(html, imageAt, image))
            continue;
        // Of several src attributes the last one that works counts.
        const int nameEnd = HtmlScan::findAngle(html, imageAt + image.size());
        // Walking backwards tries the last attribute first. The src must begin before the first
        // angle bracket, though its value may run past it.
        for (int srcAt = nameEnd - 1; srcAt > imageAt + image.size(); --srcAt) {
            int valueStart = -1;
            int valueEnd = -1;
            int tagEnd = -1;
            if (html.at(srcAt) != QLatin1Char('s') || !imageSourceAt(html, srcAt, &valueStart, &valueEnd, &tagEnd))
                continue;
            const int closeAt = html.indexOf(close, tagEnd + 1);
            if (closeAt < 0)
                continue;
            found->start = at;
            found->end = closeAt + close.size();
            found->src = html.mid(valueStart, valueEnd - valueStart);
            // For "<p><img src='a.png'>Hi</p>" tagEnd is 19 and closeAt 22, which leaves the two
            // characters "Hi".
            found->afterImage = html.mid(tagEnd + 1, closeAt - tagEnd - 1);
            return true;
        }
    }
    return false;
}
