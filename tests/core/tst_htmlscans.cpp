/*
 * Checks the HTML scans against reference versions that must give the same result: extract() and
 * fromPage() for readable text, and the pattern functions for comments, URL schemes, images,
 * figures and code blocks. Named rows run first, some with a written-out result as well; then
 * pages stitched from fragments with fixed seeds go through most of the same pairs. Word searches
 * are judged by QString::indexOf() and a caseless pattern. The references share helpers with the
 * tested code, such as tagEnd(), foldWhiteSpace() and decode(), so these comparisons do not judge
 * the helpers themselves.
 */
#include "support/TestEnvironment.h"
#include "core/html/HtmlPlainText.h"
#include "core/html/HtmlRewriteRecords.h"
#include "core/html/HtmlScan.h"
#include "core/html/HtmlUtils.h"
#include "core/html/WordFinder.h"
#include "core/text/CodeBlockHighlighter.h"
#include "core/text/HtmlEntities.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <cstring>

// The readable text of HTML as the earlier pattern-based version made it.
namespace earlier {

bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

bool isAsciiLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Serves both element names and references. A name ends at the first other character, so "br/"
// gives br, and since only ASCII passes, ElementName can store the result in plain chars.
bool isNameChar(QChar c)
{
    const ushort u = c.unicode();
    return isAsciiLetter(c) || (u >= '0' && u <= '9') || u == '-' || u == ':';
}

// The lower-cased name of an element, as long as it is short enough to be
// one of the names below ("blockquote" and "figcaption" are the longest).
struct ElementName
{
    // Room for 11 letters and the closing zero. The array starts out all zero, so the constructor
    // can copy letters without ending the string itself.
    char text[12] = {};
    // Stays false for a name too long to store. isOneOf() then answers no at once, so a cut-off
    // name can never pass for a listed one.
    bool known = false;

    ElementName(const QString &html, int from, int to)
    {
        if (to - from >= int(sizeof text))
            return;
        for (int i = from; i < to; ++i) {
            const ushort u = html.at(i).unicode();
            text[i - from] = char(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
        }
        known = true;
    }

    bool isOneOf(const char *const *names, size_t count) const
    {
        if (!known)
            return false;
        const auto end = names + count;
        // A binary search, which needs the list in strcmp() order. It stops at the first entry not
        // below the name, which may be a neighbour: for "figcaptions" it lands on "figure", so
        // equality is still checked afterwards.
        const auto at = std::lower_bound(names, end, text,
                                         [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
        return at != end && std::strcmp(*at, text) == 0;
    }
};

// Elements whose start or end ends a run of words: a reader sees a break.
// In byte order, for the search.
bool endsWords(const ElementName &name)
{
    // Digits come before letters in byte order, so h1 to h6 stand before header. A name added out
    // of order can be missed by the search, and one of 12 letters or more would never match,
    // because ElementName does not store it.
    static const char *const names[] = {
        "address", "article", "aside",  "blockquote", "br",    "caption", "dd",   "details", "div",
        "dl",      "dt",      "figcaption", "figure", "footer", "h1",     "h2",   "h3",      "h4",
        "h5",      "h6",      "header", "hr",         "li",    "main",    "nav",  "ol",      "p",
        "pre",     "section", "summary", "table",     "tbody", "td",      "tfoot", "th",     "thead",
        "tr",      "ul",
    };
    return name.isOneOf(names, sizeof names / sizeof names[0]);
}

// Elements whose content a reader never sees as text.
bool hidesContent(const ElementName &name, bool pageParts)
{
    static const char *const always[] = {"noscript", "script", "style", "template", "title"};
    // Dropped only when the text of a whole page is wanted. Without pageParts their words stay in
    // the text, and endsWords() still sets them apart, since it lists these names too.
    static const char *const parts[] = {"aside", "footer", "header", "nav"};
    return name.isOneOf(always, sizeof always / sizeof always[0])
           || (pageParts && name.isOneOf(parts, sizeof parts / sizeof parts[0]));
}

// Appends the character of a reference starting with "&" at `at`; returns the
// position after it, or -1 when the text there is no reference.
int appendReference(const QString &html, int at, QString *out)
{
    const int n = html.size();
    int semicolon = -1;
    // The semicolon may stand at most 40 characters after the ampersand, which bounds the work for
    // each stray ampersand in a long text.
    for (int i = at + 1; i < n && i <= at + 40; ++i) {
        if (html.at(i) == QLatin1Char(';')) {
            semicolon = i;
            break;
        }
        // A character that fits no reference ends the search early. In "AT&T &unknown;" the first
        // ampersand stops at the blank and so never borrows the semicolon of the second.
        if (!isNameChar(html.at(i)) && html.at(i) != QLatin1Char('#'))
            return -1;
    }
    if (semicolon < 0)
        return -1;
    if (at + 1 < n && html.at(at + 1) == QLatin1Char('#')) {
        const bool hex = at + 2 < n && (html.at(at + 2) == QLatin1Char('x') || html.at(at + 2) == QLatin1Char('X'));
        // The first digit stands after "&#" or "&#x": at + 2 for "&#39;" and at + 3 for
        // "&#x263A;".
        const int digits = at + (hex ? 3 : 2);
        bool ok = false;
        const uint code = html.mid(digits, semicolon - digits).toUInt(&ok, hex ? 16 : 10);
        // Refuses digits that do not parse, as in "&#xZZ;", numbers too large for a uint, and
        // "&#;" with no digits at all. The caller then keeps the ampersand as text.
        if (!ok || semicolon == digits)
            return -1;
        // Zero, the surrogate range and values above the last code point are no characters. The
        // reference still counts as one and is consumed, so "&#0;" becomes a single U+FFFD.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            out->append(QChar(QChar::ReplacementCharacter));
        else
            out->append(QString::fromUcs4(&code, 1));
        return semicolon + 1;
    }
    const QString reference = html.mid(at, semicolon - at + 1);
    const QString decoded = HtmlEntities::decode(reference);
    // An unchanged result is taken to mean that the name is unknown, so "&unknown;" stays in the
    // text letter by letter.
    if (decoded == reference)
        return -1;
    out->append(decoded);
    return semicolon + 1;
}

// Walks the text once. A branch that recognises something moves i past it and continues; whatever
// is left over is copied as one character. Decoded characters go straight to the output and are
// not read again, so an escaped less-than sign cannot open a tag. Blanks can be added freely on
// the way, because folding and trimming come last: two paragraphs a and b first give " a  b " and
// then "a b".
QString extract(const QString &html, bool pageParts)
{
    const int n = html.size();
    QString text;
    text.reserve(n);
    int i = 0;
    while (i < n) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('&')) {
            const int next = appendReference(html, i, &text);
            if (next > 0) {
                i = next;
                continue;
            }
        } else if (c == QLatin1Char('<') && i + 1 < n) {
            if (html.midRef(i, 4) == QLatin1String("<!--")) {
                // The search starts behind the opener, so the dashes of the opener cannot also
                // serve as the end. A comment without an end swallows the rest of the text.
                const int end = html.indexOf(QLatin1String("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            int j = i + 1;
            const bool closing = html.at(j) == QLatin1Char('/');
            if (closing)
                ++j;
            if (j < n && isAsciiLetter(html.at(j))) {
                int k = j;
                while (k < n && isNameChar(html.at(k)))
                    ++k;
                // A negative result means that the tag never ends. No branch then moves i, and the
                // less-than sign is copied as text below.
                const int end = HtmlPlainText::tagEnd(html, k);
                if (end >= 0) {
                    const ElementName name(html, j, k);
                    i = end + 1;
                    // Only a start tag hides what follows. A stray end tag of a script is dropped
                    // by itself, and the text after it stays.
                    if (!closing && hidesContent(name, pageParts)) {
                        // The name can go into the pattern because hidesContent() is true only for
                        // names that were stored. Caseless matching follows Unicode, so an end tag
                        // of script written with the long s (U+017F) closes it as well, and blanks
                        // may stand before the closing angle.
                        const QRegularExpression close(QStringLiteral("</%1\\s*>").arg(QLatin1String(name.text)),
                                                       QRegularExpression::CaseInsensitiveOption);
                        const QRegularExpressionMatch match = close.match(html, i);
                        // Hidden content without an end tag reaches to the end of the text.
                        i = match.hasMatch() ? match.capturedEnd() : n;
                        // The blank keeps the words on both sides of the dropped element apart: a,
                        // a script and b give "a b".
                        text += QLatin1Char(' ');
                    } else if (endsWords(name)) {
                        text += QLatin1Char(' ');
                    }
                    continue;
                }
            } else if (!closing && (html.at(j) == QLatin1Char('!') || html.at(j) == QLatin1Char('?'))) {
                // Declarations and processing instructions end at the first closing angle, whether
                // quoted or not, unlike comments, which need their own end mark.
                const int end = html.indexOf(QLatin1Char('>'), j);
                i = end < 0 ? n : end + 1;
                continue;
            }
        }
        text += c;
        ++i;
    }
    return HtmlUtils::foldWhiteSpace(text).trimmed();
}


QString fromPage(const QString &html)
{
    static const QRegularExpression mainStart(QStringLiteral("<main\\b[^<>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString content;
    const QRegularExpressionMatch start = mainStart.match(html);
    // From the first main start tag to the last main end tag, so several main elements count as
    // one stretch, with whatever lies between them.
    const int end = start.hasMatch() ? html.lastIndexOf(QLatin1String("</main>"), -1, Qt::CaseInsensitive) : -1;
    // An end tag that lies before the start tag would give a negative length, hence the
    // comparison. Without a match both sides are -1 and the comparison holds, so hasMatch() has to
    // be asked too.
    if (end >= start.capturedEnd() && start.hasMatch())
        content = html.mid(start.capturedEnd(), end - start.capturedEnd());
    else
        content = HtmlUtils::getBodyContent(html);
    // The back reference asks for an end tag of the same level: a heading opened as h2 is not
    // closed by an h3 end tag.
    static const QRegularExpression firstHeading(QStringLiteral("<h([1-6])[^<>]*>.*?</h\\1>"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch heading = firstHeading.match(content);
    if (heading.hasMatch()) {
        // Text before the heading is left out along with it. When nothing readable follows, the
        // whole content is used instead, so a page with only a heading still yields text.
        const QString rest = extract(content.mid(heading.capturedEnd()), true);
        if (!rest.isEmpty())
            return rest;
    }
    return extract(content, true);
}
} // namespace earlier

// The page rewrites below scan the text by hand. Each is checked against the
// pattern it is defined by, on the cases that make patterns tricky and on
// many pages stitched together at random from the same fragments.
namespace {

QString patternRemoveComments(const QString &html)
{
    // No angle may stand between the marks, so a comment around a tag stays. With two openers in a
    // row only the inner one matches, and the outer opener is left in the text.
    static const QRegularExpression comment(QStringLiteral("<!--[^<>]*-->"));
    QString result = html;
    result.remove(comment);
    return result;
}

bool patternHasUrlScheme(const QString &target)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(target).hasMatch();
}

QString patternExtendedImages(const QString &html)
{
    // Attribute order matters: srcset counts only after src, and alt only after both. The first
    // greedy part makes the last non-empty src in double quotes win, and the src at the end of
    // data-src counts as well. With alt before srcset, the optional srcset part runs over the alt,
    // which is then lost and leaves an empty caption.
    static const QRegularExpression image(QStringLiteral(
        "<img[^<>]+src=\"([^<>\"]+)\"([^<>]+srcset=\"([^<>\"]+)\")?([^<>]+alt=\"([^<>\"]+)\")?[^<>]*>"));
    // Caption, alignment and width x height, parted by bars. The pattern is not tied to the start
    // or end of the alt text, so a match may begin at a later part and leave a tail unused.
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
        // Done after the settings are split, so the mark works with and without them: "@A
        // cat|center|300x200" gives the caption "A cat" with showCaption set, and the size 300 by
        // 200.
        if (record.caption.startsWith(QLatin1Char('@'))) {
            record.caption.remove(0, 1);
            record.showCaption = true;
        }
        records.append(record);
    }
    // The records are turned into HTML by the shared function, so what this reference judges is
    // which tags are found and how their attributes are read.
    return applyRewriteRecords(html, records);
}

QString patternLiftFigures(const QString &html)
{
    // A blank or the closing angle must follow the p, which keeps pre out. The lookahead stops the
    // search for a figure at the paragraph's end tag, so a figure behind the paragraph does not
    // draw it in.
    static const QRegularExpression paragraph(QStringLiteral("<p(\\s[^<>]*)?>((?:(?!</p>).)*?<figure[\\s>].*?)</p>"),
                                              QRegularExpression::DotMatchesEverythingOption
                                                  | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression figure(QStringLiteral("<figure[\\s>].*?</figure>"),
                                           QRegularExpression::DotMatchesEverythingOption
                                               | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression edgeBreaks(QStringLiteral("^(\\s|<br\\s*/?>)+|(\\s|<br\\s*/?>)+$"),
                                               QRegularExpression::CaseInsensitiveOption);
    QString result;
    int last = 0;
    for (QRegularExpressionMatchIterator it = paragraph.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += html.midRef(last, match.capturedStart() - last);
        // Every piece of text left from the paragraph gets this same start tag with the attributes
        // of the original. The p itself comes out in lower case however it was written.
        const QString open = QStringLiteral("<p") + match.captured(1) + QLatin1Char('>');
        const QString content = match.captured(2);
        // Trims blanks and line breaks at both ends and writes nothing if no text is left, so no
        // empty paragraphs appear around a figure. "x<br />", a figure and " y" become the
        // paragraph x, the figure and the paragraph y.
        auto addText = [&](const QString &text) {
            QString part = text;
            part.remove(edgeBreaks);
            if (!part.isEmpty())
                result += open + part + QStringLiteral("</p>");
        };
        // This position counts within the content of one paragraph, while last counts within the
        // whole page; the two must not be mixed.
        int at = 0;
        for (QRegularExpressionMatchIterator f = figure.globalMatch(content); f.hasNext();) {
            const QRegularExpressionMatch one = f.next();
            addText(content.mid(at, one.capturedStart() - at));
            result += one.captured(0);
            at = one.capturedEnd();
        }
        // Also covers a paragraph whose figure is never closed: the loop finds nothing, and the
        // whole content goes back into one paragraph.
        addText(content.mid(at));
        last = match.capturedEnd();
    }
    result += html.midRef(last);
    return result;
}

// The code blocks of a page as the pattern finds them, each highlighted on
// its own.
QString patternHighlight(const QString &html)
{
    // Language and code must both be non-empty and free of angles, so a block with a tag inside
    // stays as it is. No blank is required before class, and upper-case tags do not match.
    static const QRegularExpression blockRe(
        QStringLiteral("<pre>\\s*<code\\s*+class=\"language-([^\\\"<>]+)\">([^<>]+)</code>\\s*</pre>"));
    const CodeBlockHighlighter highlighter;
    QString result;
    int copied = 0;
    for (QRegularExpressionMatchIterator it = blockRe.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        CodeBlockInfo info;
        info.language = match.captured(1);
        // Decoding comes before trimming, so blanks written as references at the edges go too.
        info.code = HtmlEntities::decode(match.captured(2)).trimmed();
        // PHP code without an opening tag gets one, and a closing tag with it. The language is
        // compared without case, so "echo 1;" marked PHP becomes three lines.
        if (info.language.compare(QLatin1String("php"), Qt::CaseInsensitive) == 0
            && !info.code.startsWith(QLatin1String("<?php"), Qt::CaseInsensitive))
            info.code = QLatin1String("<?php\n") + info.code + QLatin1String("\n?>");
        info.html = highlighter.highlight(info.code, info.language, false);
        result += html.midRef(copied, match.capturedStart() - copied) + info.toHtml();
        copied = match.capturedEnd();
    }
    return result + html.midRef(copied);
}

// Pages stitched from `fragments` at random, the same ones on every run.
QStringList stitchedPages(const QStringList &fragments, int count, int maxFragments, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList pages;
    for (int i = 0; i < count; ++i) {
        QString page;
        // bounded() excludes its limit, hence the + 1: with maxFragments 14 a page has 0 to 14
        // pieces, and empty pages are tried too.
        const int n = random.bounded(maxFragments + 1);
        for (int j = 0; j < n; ++j)
            page += fragments.at(random.bounded(fragments.size()));
        pages << page;
    }
    return pages;
}

const QStringList &htmlFragments()
{
    // Whole tags mixed with halves, near misses and letters with unusual case rules. The halves
    // join into valid or broken markup: an open img, a src, the alt "@cap|left|10x" and a closing
    // angle make an image with width 10 and no height. The %1 pieces would show up any result
    // built by chained arg() calls. Adding or moving an entry changes which pages a seed yields.
    static const QStringList fragments = {
        QStringLiteral("<p>"), QStringLiteral("<P class=\"x\">"), QStringLiteral("<p\tid=a>"), QStringLiteral("<pre>"),
        QStringLiteral("</p>"), QStringLiteral("</P>"), QStringLiteral("<figure>"), QStringLiteral("<FIGURE class=\"f\">"),
        QStringLiteral("<figure\n>"), QStringLiteral("<figures>"), QStringLiteral("</figure>"), QStringLiteral("</FIGURE>"),
        QStringLiteral("<br>"), QStringLiteral("<BR />"), QStringLiteral("<br/>"), QStringLiteral("<br x>"),
        QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\t"), QStringLiteral("\v"),
        QStringLiteral("\u00a0"), QStringLiteral("text"), QStringLiteral("é漢字"), QStringLiteral("İı"),
        QStringLiteral("&amp;"), QStringLiteral("%1"), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("\""),
        QStringLiteral("'"), QStringLiteral("<!--"), QStringLiteral("-->"), QStringLiteral("--"), QStringLiteral("<!-- c -->"),
        QStringLiteral("<img src=\"a.png\">"), QStringLiteral("<img class=\"i\" src=\"b c.png\" alt=\"x|y|1x2\"/>"),
        QStringLiteral(" src=\"s.png\""), QStringLiteral(" srcset=\"s2.png 2x\""), QStringLiteral(" alt=\"@cap|left|10x\""),
        QStringLiteral(" alt=\"a|b|c|dxe|f\""), QStringLiteral(" alt=\"\""), QStringLiteral(" data-src=\"d.png\""),
        QStringLiteral("<img"), QStringLiteral(" alt=\"||x\""), QStringLiteral("|"), QStringLiteral("x"),
        QStringLiteral("<script>"), QStringLiteral("</SCRIPT >"), QStringLiteral("</\u017Fcript>"),
        QStringLiteral("<style x='>'>"), QStringLiteral("</style>"), QStringLiteral("&#x20;"), QStringLiteral("&nbsp;"),
        QStringLiteral("&"), QStringLiteral(";"), QStringLiteral("<li>"), QStringLiteral("<!DOCTYPE x>"),
    };
    return fragments;
}

} // namespace

class TstHtmlScans : public QObject
{
    Q_OBJECT

private slots:
    void removeComments_data();
    void removeComments();
    void hasUrlScheme_data();
    void hasUrlScheme();
    void extendedImages_data();
    void extendedImages();
    void liftFigures_data();
    void liftFigures();
    void codeBlocks_data();
    void codeBlocks();
    void wordSearch_data();
    void wordSearch();
    void wordFinderFindsWhatTheLibraryFinds();
    void wordCursorAnswersAsTheFinder();
    void plainText_data();
    void plainText();
    void stitchedPagesMatchThePatterns();
};

void TstHtmlScans::removeComments_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one comment") << "a<!-- x -->b" << "ab";
    QTest::newRow("angle inside stays") << "a<!-- <b> -->b" << "a<!-- <b> -->b";
    QTest::newRow("empty comment") << "a<!---->b" << "ab";
    // The shortest comment has 7 characters, four to open and three to close. These have 5 and 6,
    // so the dashes would have to count twice.
    QTest::newRow("too short") << "a<!-->b<!--->c" << "a<!-->b<!--->c";
    QTest::newRow("unclosed") << "a<!-- x" << "a<!-- x";
    QTest::newRow("two and lines") << "<!--\n1\n-->x<!--2-->y" << "xy";
    QTest::newRow("stray opener before") << "<!--<!-- x -->" << "<!--";
    QTest::newRow("non-Latin and %1") << "漢<!-- %1 字 -->字" << "漢字";
}

void TstHtmlScans::removeComments()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::removeComments(html), expected);
    // The written-out result fixes what is meant, and the pattern must agree with it, so a mistake
    // in the reference shows here too.
    QCOMPARE(HtmlUtils::removeComments(html), patternRemoveComments(html));
}

void TstHtmlScans::hasUrlScheme_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("expected");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("https") << "https://example.org/a" << true;
    QTest::newRow("mailto") << "mailto:a@b.c" << true;
    QTest::newRow("data") << "data:image/png;base64,AA" << true;
    QTest::newRow("one letter") << "c:" << true;
    QTest::newRow("plus dot dash") << "svn+ssh.x-y:z" << true;
    QTest::newRow("digit first") << "1http:x" << false;
    QTest::newRow("relative") << "images/a.png" << false;
    // The blank is not allowed in a scheme, so the colon behind it is never reached.
    QTest::newRow("colon later") << "a b:c" << false;
    QTest::newRow("leading colon") << ":x" << false;
    QTest::newRow("non-Latin letter") << "é:x" << false;
    QTest::newRow("anchor") << "#top" << false;
}

void TstHtmlScans::hasUrlScheme()
{
    QFETCH(QString, target);
    QFETCH(bool, expected);
    QCOMPARE(HtmlUtils::hasUrlScheme(target), expected);
    QCOMPARE(HtmlUtils::hasUrlScheme(target), patternHasUrlScheme(target));
}

void TstHtmlScans::extendedImages_data()
{
    // There is no column for a result: these rows are judged by the pattern alone.
    QTest::addColumn<QString>("html");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain image") << "<p><img src=\"a.png\" alt=\"A cat\"></p>";
    QTest::newRow("settings") << "<img src=\"a.png\" alt=\"@A cat|center|300x200\" />";
    // From the first letter the match fails, as "c" is followed by a bar and not by an x. It
    // succeeds from "b", giving the caption b, the alignment c and the size 40 by 50.
    QTest::newRow("settings later") << "<img src=\"a.png\" alt=\"a|b|c|40x50x60\">";
    QTest::newRow("no x") << "<img src=\"a.png\" alt=\"a|b|c\">";
    QTest::newRow("srcset and alt") << "<img src=\"a.png\" srcset=\"a2.png 2x\" alt=\"cap||x\">";
    QTest::newRow("alt before src") << "<img alt=\"first\" src=\"a.png\">";
    QTest::newRow("alt before srcset") << "<img src=\"a.png\" alt=\"x|y|1x1\" srcset=\"b.png\">";
    // The last src is empty and cannot match, so the pattern steps back to the one before it and
    // takes a.png.
    QTest::newRow("two src") << "<img data-src=\"d.png\" src=\"a.png\" src=\"\">";
    QTest::newRow("single quotes") << "<img src='a.png' alt='x'>";
    QTest::newRow("upper case") << "<IMG SRC=\"a.png\">";
    QTest::newRow("unclosed") << "<img src=\"a.png\" alt=\"x\"";
    QTest::newRow("angle inside") << "<img src=\"a<b.png\"><img src=\"c.png\">";
    QTest::newRow("entities and %1") << "<img src=\"%1.png\" alt=\"&amp; %1|漢|1x2\">";
}

void TstHtmlScans::extendedImages()
{
    QFETCH(QString, html);
    QCOMPARE(HtmlUtils::processExtendedImageSettings(html), patternExtendedImages(html));
}

void TstHtmlScans::liftFigures_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    const QString figure = QStringLiteral("<figure><img src=\"a.png\"><figcaption>A</figcaption></figure>");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("no figure") << "<p>a</p>" << "<p>a</p>";
    QTest::newRow("figure alone") << "<p>" + figure + "</p>" << figure;
    QTest::newRow("text around") << "<p class=\"c\">x<br />" + figure + " y</p>"
                                 << "<p class=\"c\">x</p>" + figure + "<p class=\"c\">y</p>";
    QTest::newRow("upper case") << "<P>" + figure.toUpper() + "</P>" << figure.toUpper();
    QTest::newRow("figure after the paragraph") << "<p>a</p>" + figure << "<p>a</p>" + figure;
    QTest::newRow("unclosed figure") << "<p><figure>a</p>" << "<p><figure>a</p>";
    QTest::newRow("unclosed paragraph") << "<p>" + figure << "<p>" + figure;
    QTest::newRow("pre is no paragraph") << "<pre>" + figure + "</p>" << "<pre>" + figure + "</p>";
    QTest::newRow("figures word") << "<p><figures>a</figures></p>" << "<p><figures>a</figures></p>";
    // The text on both sides comes down to nothing once the edge breaks are gone, so the figure is
    // left with no paragraph around it.
    QTest::newRow("only breaks left") << "<p> <br> <BR/>" + figure + "<br\n/>\n</p>" << figure;
    QTest::newRow("non-Latin") << "<p>漢 " + figure + " 字</p>" << "<p>漢</p>" + figure + "<p>字</p>";
}

void TstHtmlScans::liftFigures()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlUtils::liftFiguresOutOfParagraphs(html), expected);
    QCOMPARE(HtmlUtils::liftFiguresOutOfParagraphs(html), patternLiftFigures(html));
}

void TstHtmlScans::codeBlocks_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("empty") << QString();
    QTest::newRow("one block") << "<p>a</p><pre><code class=\"language-cpp\">int a = 1;\n</code></pre>";
    QTest::newRow("blanks between") << "<pre>\n <code  class=\"language-python\">x = 1</code>\n</pre>";
    QTest::newRow("php gets its tags") << "<pre><code class=\"language-PHP\">echo 1;</code></pre>";
    QTest::newRow("entities") << "<pre><code class=\"language-cpp\">a &lt; b &amp;&amp; c</code></pre>";
    QTest::newRow("no language") << "<pre><code>plain</code></pre>";
    QTest::newRow("empty language") << "<pre><code class=\"language-\">x</code></pre>";
    QTest::newRow("tag inside") << "<pre><code class=\"language-cpp\">a<b>c</b></code></pre>";
    QTest::newRow("upper case") << "<PRE><CODE class=\"language-cpp\">a</CODE></PRE>";
    QTest::newRow("unclosed") << "<pre><code class=\"language-cpp\">a</code>";
    // The pattern starts at the inner pre of the second block, so both blocks are highlighted, and
    // the x and the spare pre stay between them.
    QTest::newRow("two blocks, one broken") << "<pre><code class=\"language-cpp\">a</code></pre>x"
                                               "<pre><pre><code class=\"language-js\">let a;</code> </pre>";
    QTest::newRow("non-Latin and %1") << "<pre><code class=\"language-unknown\">漢 %1 字</code></pre>";
}

void TstHtmlScans::codeBlocks()
{
    QFETCH(QString, html);
    QCOMPARE(CodeBlockHighlighter().highlight(html, false), patternHighlight(html));
}

void TstHtmlScans::wordSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("word");
    QTest::newRow("empty text") << QString() << "<p";
    QTest::newRow("at the start") << "<p>a" << "<p";
    QTest::newRow("at the end") << "a</p>" << "</p>";
    QTest::newRow("cut off at the end") << "a</p" << "</p>";
    QTest::newRow("upper case") << "x<FIGURE>" << "<figure";
    // Without case the long s equals s and the Kelvin sign equals k, so the caseless search finds
    // these texts although the exact one does not.
    QTest::newRow("long s and Kelvin sign") << "</\u017Fcript> <\u212Abd>" << "</script>";
    QTest::newRow("Kelvin sign") << "<\u212Abd>" << "<kbd>";
    QTest::newRow("dotted I is no i") << "<\u0130mg> <\u0131mg>" << "<img";
    QTest::newRow("non-Latin around") << "漢<p>字" << "<p>";
}

// The scans look for words as the library and the patterns do: exactly, or
// without case for ASCII words.
void TstHtmlScans::wordSearch()
{
    QFETCH(QString, text);
    QFETCH(QString, word);
    // A QLatin1String only points at its bytes, so the array has to outlive the needle.
    const QByteArray latin = word.toLatin1();
    const QLatin1String needle(latin.constData(), latin.size());
    const QRegularExpression caseless(QRegularExpression::escape(word), QRegularExpression::CaseInsensitiveOption);
    // The last start is the end of the text itself, where no word can fit and the answer must be
    // -1.
    for (int from = 0; from <= text.size(); ++from) {
        QCOMPARE(HtmlScan::find(text, needle, from), int(text.indexOf(word, from)));
        QCOMPARE(HtmlScan::find(text, HtmlScan::WordFinder(needle), from), int(text.indexOf(word, from)));
        const QRegularExpressionMatch match = caseless.match(text, from);
        QCOMPARE(HtmlScan::find(text, needle, from, true), match.hasMatch() ? match.capturedStart() : -1);
    }
}

// Texts and words drawn from a few characters, so that near matches and
// overlapping ones are everywhere, at every start and every length around
// the eight starts looked at together; the library's own search judges.
void TstHtmlScans::wordFinderFindsWhatTheLibraryFinds()
{
    QRandomGenerator random(20261226);
    // draw() takes only the first few characters, as many as its second argument says. Words use 2
    // to 6 of them and stay ASCII, while texts may use all ten, including the two outside ASCII.
    const QString alphabet = QStringLiteral("<>/aeh\"x\u00e9\u6f22");
    const auto draw = [&](int size, int letters) {
        QString text;
        for (int i = 0; i < size; ++i)
            text += alphabet.at(random.bounded(letters));
        return text;
    };
    for (int round = 0; round < 4000; ++round) {
        // Words of the first six characters, which are ASCII.
        const int letters = 2 + random.bounded(5);
        const QString word = draw(1 + random.bounded(9), letters);
        const QByteArray latin = word.toLatin1();
        const HtmlScan::WordFinder finder(QLatin1String(latin.constData(), latin.size()));
        QString text = draw(random.bounded(70), 2 + random.bounded(int(alphabet.size()) - 1));
        // Often the word itself somewhere, once or twice.
        for (int times = random.bounded(3); times > 0; --times)
            text.insert(random.bounded(text.size() + 1), word);
        // Starts just outside the text are asked as well. QString::indexOf() counts a negative
        // start from the end, so it is raised to 0 here: the finder must treat -1 as the
        // beginning.
        for (int from = -1; from <= text.size() + 1; ++from)
            QCOMPARE(finder.indexIn(text, from), int(text.indexOf(word, qMax(from, 0))));
        // A text that is a window of a longer one ends where it says.
        const QString longer = text + word;
        // The word stands right behind the window. A search reading past the end of the view would
        // report a match there or across the edge, while the right answer is that of the text
        // alone.
        QCOMPARE(finder.indexIn(QStringView(longer).left(text.size())), int(text.indexOf(word)));
    }
}

// A cursor asked with places that mostly grow, and now and then go back,
// answers what the finder answers for each place.
void TstHtmlScans::wordCursorAnswersAsTheFinder()
{
    QRandomGenerator random(20261227);
    const HtmlScan::WordFinder lower(QLatin1String("<h"));
    const HtmlScan::WordFinder upper(QLatin1String("<H"));
    const QStringList pieces = {QStringLiteral("<h"), QStringLiteral("<H"), QStringLiteral("<"), QStringLiteral("h"),
                                QStringLiteral("x"), QStringLiteral("<p>")};
    for (int round = 0; round < 2000; ++round) {
        QString text;
        for (int n = random.bounded(30); n > 0; --n)
            text += pieces.at(random.bounded(int(pieces.size())));
        // One pair of cursors serves all 20 questions about a text, so anything kept from one
        // answer is put to the test by the next.
        HtmlScan::WordCursor lowerCursor(lower, text);
        HtmlScan::WordCursor upperCursor(upper, text);
        int from = 0;
        for (int ask = 0; ask < 20; ++ask) {
            // One time in five the place is drawn anew, up to one past the end. Otherwise it grows
            // by 0 to 3, so the same place can be asked twice and places well past the end come
            // up.
            from = random.bounded(5) == 0 ? random.bounded(text.size() + 2) : from + random.bounded(4);
            const int a = lower.indexIn(text, from);
            const int b = upper.indexIn(text, from);
            // A plain minimum would pick the -1 of a word that is missing: with a at -1 and b at 5
            // the answer is 5.
            const int either = a < 0 ? b : (b < 0 ? a : qMin(a, b));
            QCOMPARE(HtmlScan::nextOfEither(lowerCursor, upperCursor, from), either);
        }
    }
}

void TstHtmlScans::plainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("empty") << QString();
    QTest::newRow("paragraphs") << "<p>One  two</p>\n<p>three\tfour</p>";
    QTest::newRow("entities") << "a&amp;b &lt;c&gt; &#65;&#x42; &nbsp;x &unknown; &#0; & ;";
    // The references turn into a line end and a blank, so folding has to come after decoding to
    // merge them with the blank beside them.
    QTest::newRow("entity blanks fold") << "a&#10;&#32; b&Tab;c";
    QTest::newRow("hidden content") << "<p>a<script type=\"x\">if (a < b) {}</script >b<STYLE>p{}</Style\n>c</p>";
    QTest::newRow("long s closes script") << "a<script>x</\u017Fcript>b";
    QTest::newRow("unclosed hidden") << "a<style>p{}";
    QTest::newRow("page parts") << "<header>h</header><main><h1>T</h1><nav>n</nav><p>body</p></main><footer>f</footer>";
    QTest::newRow("comments and declarations") << "<!DOCTYPE html>a<!-- x -->b<?xml x?>c<!-- open";
    QTest::newRow("quoted angle in tag") << "<a title=\"a>b\" href='x'>link</a> end";
    QTest::newRow("inline elements join") << "un<em>break</em>able <code>x</code>";
    QTest::newRow("non-Latin and %1") << "<h2>漢字 %1</h2><p>\u00a0é\u2003</p>";
    // An angle followed by a blank opens no tag, and the last one has nothing behind it, so all of
    // them stay in the text.
    QTest::newRow("lone angle") << "a < b > c <";
}

void TstHtmlScans::plainText()
{
    QFETCH(QString, html);
    // The false matches fromHtml(), which keeps the words of headers, navigation and footers; the
    // page version drops them and skips past the first heading.
    QCOMPARE(HtmlPlainText::fromHtml(html), earlier::extract(html, false));
    QCOMPARE(HtmlPlainText::fromPage(html), earlier::fromPage(html));
}

void TstHtmlScans::stitchedPagesMatchThePatterns()
{
    const QStringList pages = stitchedPages(htmlFragments(), 3000, 14, 20261215);
    for (const QString &page : pages) {
        QCOMPARE(HtmlPlainText::fromHtml(page), earlier::extract(page, false));
        QCOMPARE(HtmlUtils::removeComments(page), patternRemoveComments(page));
        QCOMPARE(HtmlUtils::processExtendedImageSettings(page), patternExtendedImages(page));
        QCOMPARE(HtmlUtils::liftFiguresOutOfParagraphs(page), patternLiftFigures(page));
    }
    // Letters, a digit, the three signs a scheme allows and the colon, with a slash and an
    // accented letter that must both end it.
    const QStringList schemes =
        stitchedPages({QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("0"), QStringLiteral("+"),
                       QStringLiteral("."), QStringLiteral("-"), QStringLiteral(":"), QStringLiteral("/"),
                       QStringLiteral("é")},
                      2000, 6, 7);
    for (const QString &target : schemes)
        QCOMPARE(HtmlUtils::hasUrlScheme(target), patternHasUrlScheme(target));
    // The general fragments hold no code tag, so a block would never form from them. These pieces
    // make one from as few as 8 of the 12 allowed, and far more often a nearly complete one.
    const QStringList codePages = stitchedPages(
        {QStringLiteral("<pre>"), QStringLiteral("</pre>"), QStringLiteral("<code"), QStringLiteral(" "),
         QStringLiteral("class=\"language-"), QStringLiteral("x"), QStringLiteral("\">"), QStringLiteral("</code>"),
         QStringLiteral("\n"), QStringLiteral("<"), QStringLiteral("\""), QStringLiteral("&lt;")},
        1500, 12, 11);
    const CodeBlockHighlighter highlighter;
    for (const QString &page : codePages)
        QCOMPARE(highlighter.highlight(page, false), patternHighlight(page));
}

QUILLORY_TEST_MAIN_CORE(TstHtmlScans)
#include "tst_htmlscans.moc"
