/*
 * Checks the text scans of the site export by running each one and a slower reference on the same
 * input and comparing the results. For most scans the reference is built on regular expressions;
 * for page titles and designer attributes it is a separate hand-written scan. Small wrappers bring
 * both sides to the same form, so a slot needs only one comparison for a text. The slots with a
 * data function go through named special cases, and the last slot feeds random texts to nearly all
 * the pairs.
 */
#include "support/TestEnvironment.h"
#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"
#include "core/html/HtmlUtils.h"
#include "core/pagetemplate/PageTemplateBlock.h"
#include "publisher/model/DocumentHtmlScans.h"
#include "publisher/model/HeadingContext.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/LinkInfo.h"
#include "publisher/site/ProjectSiteGenerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringMatcher>
#include <QUrl>
#include <QtTest>

// The per-page text work of the site export scans the text by hand. Each scan
// is checked against the pattern that defines it, on the cases that make
// patterns tricky and on many texts stitched together at random.
namespace {

// Joins randomly picked fragments into texts. The seed is fixed by the caller, so every run tests
// the same texts and a failure can be repeated. Fragments are whole tags or odd bits such as a
// lone quote, which gives broken markup far more often than random letters would.
QStringList stitchedTexts(const QStringList &fragments, int count, int maxFragments, quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text;
        // The upper bound of bounded() is not included, hence the + 1: a maximum of 8 gives 0 to 8
        // fragments, and empty texts occur too.
        const int n = random.bounded(maxFragments + 1);
        for (int j = 0; j < n; ++j)
            text += fragments.at(random.bounded(fragments.size()));
        texts << text;
    }
    return texts;
}

// --- the image tag as the patterns rewrite it
QString patternReplaceMiddleGroup(const QString &text, const QRegularExpression &pattern, const QString &value)
{
    QString result;
    // End of the last replaced group in the source text. Copying from here to the next group 2
    // keeps the quotes and names around it: for src="a.png" and the value x.png, src=" is copied,
    // x.png is added, and the closing quote comes along with the next piece. The value goes in as
    // plain text, so a "\1" in an address is not taken for a group reference.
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

// Puts the attribute before the end of the tag. The replacement applies to every occurrence of the
// end sign, so it suits tags whose only ">" is the last character, as in the cases used here. Both
// texts are passed to one arg() call, which keeps a "%1" inside the value from being filled in.
QString patternAppendAttribute(const QString &tag, const QString &name, const QString &value)
{
    QString result = tag;
    if (result.endsWith(QLatin1String("/>")))
        result.replace(QLatin1String("/>"), QStringLiteral(" %1=\"%2\"/>").arg(name, value));
    else
        result.replace(QLatin1String(">"), QStringLiteral(" %1=\"%2\">").arg(name, value));
    return result;
}

// Rewrites a tag in three steps: address, then srcset, then a description if the tag has none.
// Each step works on the result of the one before. The src pattern is not tied to a whole
// attribute name, so in a tag with data-src and src both values are replaced.
QString patternImageTag(const QString &tag, const QString &url, const QString &srcset)
{
    static const QRegularExpression src(QStringLiteral("(src=[\"'])([^<>\"]+)([\"'])"));
    static const QRegularExpression srcsetPattern(QStringLiteral("(srcset=[\"'])([^<>\"]+)([\"'])"));
    static const QRegularExpression alt(QStringLiteral("alt=(\"[^<>\"]+\"|'[^<>']+')"));
    // Group 1 is the attribute name with the blank before it, which is kept; the rest is an empty
    // value or nothing at all. The lookahead refuses a name followed by blanks and "=". So alt=""
    // and a bare alt are filled in place, while alt ="" matches neither alt pattern and the tag
    // gets a second alt attribute.
    static const QRegularExpression emptyAlt(QStringLiteral("(\\salt)(=\"\"|=''|(?=[\\s/>])(?!\\s*=))"));
    QString html = tag;
    if (src.match(html).hasMatch())
        html = patternReplaceMiddleGroup(html, src, url);
    else
        html = patternAppendAttribute(html, QStringLiteral("src"), url);
    // An empty srcset means that there is nothing to set, and an existing one in the tag is left
    // alone.
    if (!srcset.isEmpty()) {
        if (srcsetPattern.match(html).hasMatch())
            html = patternReplaceMiddleGroup(html, srcsetPattern, srcset);
        else
            html = patternAppendAttribute(html, QStringLiteral("srcset"), srcset);
    }
    if (!alt.match(html).hasMatch()) {
        // The description comes from the same function the export uses, so these tests compare
        // where it is put and how it is escaped, not its wording. toHtmlEscaped leaves single
        // quotes as they are, hence the extra replacement.
        QString description = LinkInfo::altTextFromUrl(url).toHtmlEscaped();
        description.replace(QLatin1Char('\''), QLatin1String("&#39;"));
        const QRegularExpressionMatch empty = emptyAlt.match(html);
        if (empty.hasMatch())
            html.replace(empty.capturedStart(0), empty.capturedLength(0),
                         empty.captured(1) + QStringLiteral("=\"%1\"").arg(description));
        else
            html = patternAppendAttribute(html, QStringLiteral("alt"), description);
    }
    return html;
}

// Brings the scan under test to the signature of patternImageTag: the three texts go into a
// LinkInfo and come back as one tag.
QString imageTag(const QString &tag, const QString &url, const QString &srcset)
{
    LinkInfo link;
    link.tag = tag;
    link.url = url;
    link.srcset = srcset;
    return link.toHtml();
}

// --- link addresses as the patterns sort and decode them
bool patternIsExternal(const QString &address)
{
    // At least two characters must stand before the colon, so "c:/x.png" counts as a path and not
    // as a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (address.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || address.startsWith(QLatin1String("https:"), Qt::CaseInsensitive) || address.startsWith(QLatin1String("//")))
        return true;
    return scheme.match(address).hasMatch() && !ProjectNodeType::isDocumentFile(address);
}

// A "%" without two hex digits after it is first written as "%25", so that decoding gives back the
// same "%". For "50%%20off" the first sign becomes "%25" and "%20" is left alone, which decodes to
// "50% off".
QString patternDecode(const QString &address)
{
    static const QRegularExpression strayPercent(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    QString encoded = address;
    encoded.replace(strayPercent, QStringLiteral("%25"));
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

// The address one link of a page gets, as the patterns made it.
QString patternSiteAddress(const QString &projectPath, SiteGeneratorMode mode, const QString &sourcePath,
                           QString address)
{
    const QDir sourceDir = QFileInfo(sourcePath).dir();
    if (address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        address = sourceDir.relativeFilePath(QUrl(address, QUrl::TolerantMode).toLocalFile());
    else if (FileUtils::isParent(projectPath, address))
        address = sourceDir.relativeFilePath(address);
    // Comes after the step above, because a file: address inside the project would otherwise count
    // as external by its scheme.
    if (patternIsExternal(address))
        return address;
    // Requires something before "#", so an address that is just a fragment is not split.
    // "Guide.md#install" gives the path "Guide.md" and the fragment "#install".
    const int hash = address.indexOf(QLatin1Char('#'));
    const QString fragment = hash > 0 ? address.mid(hash) : QString();
    const QString path = hash > 0 ? address.left(hash) : address;
    const bool publish = mode == SITE_GENERATOR_PUBLISH;
    // The fragment is set aside only for documents, whose name changes: the name is converted,
    // loses its ".html" when publishing, and gets the fragment back at the end. For other files,
    // such as "a/b.png?x=1#f", the whole address goes on as one text.
    if (!fragment.isEmpty() && ProjectNodeType::isDocumentFile(path)) {
        address = FileNameConverter::toHtmlFileName(patternDecode(path));
        if (publish && address.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
            address.chop(5);
        return address + fragment;
    }
    if (ProjectNodeType::isDocumentFile(address)) {
        address = FileNameConverter::toHtmlFileName(patternDecode(address));
    } else {
        // For files other than documents only the folder part is decoded, and only if it holds a
        // "%". From "My%20Notes/photo.png" the folder becomes "My Notes", while escapes in the
        // file name itself would stay.
        const int slash = address.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && address.leftRef(slash).contains(QLatin1Char('%')))
            address = FileNameConverter::normaliseDirPath(patternDecode(address.left(slash)) + address.mid(slash));
        else
            address = FileNameConverter::normaliseDirPath(address);
    }
    if (publish && address.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        address.chop(5);
    return address;
}

// The order of the steps shows in the result. Runs of white space and "&" become one hyphen before
// quotes and question marks go, so "a ' b" with number 3 turns into "a--b-3"; removing the quote
// first would give "a-b-3". The number is added last, after the percent encoding.
QString patternHeadingId(const QString &text, int number)
{
    // Without the Unicode option "\s" does not take in the no-break space, so that character stays
    // and is percent-encoded.
    static const QRegularExpression separators(QStringLiteral("([\\s&]+)"), QRegularExpression::MultilineOption);
    QString id = text.toLower();
    id.replace(separators, QStringLiteral("-"));
    id.remove(QLatin1Char('\''));
    id.remove(QLatin1Char('"'));
    id.remove(QLatin1Char('?'));
    return QString::fromLatin1(QUrl::toPercentEncoding(id)) + QLatin1Char('-') + QString::number(number);
}

// Gets the id from HeadingContext through its setters, in the same form as patternHeadingId.
QString headingId(const QString &text, int number)
{
    HeadingContext heading;
    heading.setText(text);
    heading.setId(number);
    return heading.idStr();
}

// Only the start of the name is fixed, and any ending may follow. "\d" without the Unicode option
// stands for 0 to 9, so digits of other scripts do not make a block dynamic.
bool patternIsDynamic(const QString &name)
{
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("^_block_[\\d]+_content")),
        QRegularExpression(QStringLiteral("^_block_[\\d]+_directory")),
        QRegularExpression(QStringLiteral("^_block_[\\d]+_listing")),
    };
    for (const QRegularExpression &pattern : patterns) {
        if (pattern.match(name).hasMatch())
            return true;
    }
    return false;
}

// The block decides by its name alone, so a block with nothing else set is enough here.
bool isDynamic(const QString &name)
{
    PageTemplateBlock block;
    block.setBlockName(name);
    return block.isDynamic();
}

// The title heading and the image paragraph as the patterns find them, as
// text for comparing.
QString patternTitleHeading(const QString &html)
{
    // "." stops at a line feed but takes as much as it can before that. In "<h1>a</h1> x </h1>"
    // the heading therefore reaches to the last closing tag of the line and the result is "0-18".
    // In "<h1>Ti\ntle</h1><h1>b</h1>" the first heading fails and the second is found at "15-25".
    static const QRegularExpression h1(QStringLiteral("<h1[^<>]*>.*</h1>"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = h1.match(html);
    return match.hasMatch() ? QStringLiteral("%1-%2").arg(match.capturedStart()).arg(match.capturedEnd()) : QString();
}

// Same form as the reference: both offsets in one text, or an empty text when there is no heading.
// A scan that finds the right start with a wrong end therefore fails too.
QString titleHeading(const QString &html)
{
    int start = -1;
    int end = -1;
    return DocumentHtmlScans::findTitleHeading(html, &start, &end) ? QStringLiteral("%1-%2").arg(start).arg(end)
                                                                    : QString();
}

QStringList patternImageParagraph(const QString &html)
{
    // "<p[^<>]*>" also matches "<pre>". The part before "src=" takes as much as it can, so with
    // two addresses in one tag the last one counts. The text after the image ends at the first
    // "</p>" and may span several lines.
    static const QRegularExpression imageParagraph(
        QStringLiteral("<p[^<>]*>\\s*<img[^<>]+src=['\"]([^'\"]*)['\"][^<>]*>(.*?)</p>"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = imageParagraph.match(html);
    if (!match.hasMatch())
        return {};
    // Four texts in a fixed order: start, end, address and the text after the image. No match is
    // an empty list, which differs from a match with an empty address.
    return {QString::number(match.capturedStart()), QString::number(match.capturedEnd()), match.captured(1),
            match.captured(2)};
}

// Must list the fields in the same order as patternImageParagraph, since the two lists are
// compared as a whole.
QStringList imageParagraph(const QString &html)
{
    DocumentHtmlScans::ImageParagraph found;
    if (!DocumentHtmlScans::findImageParagraph(html, &found))
        return {};
    return {QString::number(found.start), QString::number(found.end), found.src, found.afterImage};
}

} // namespace

// Page titles as the earlier version made them, one pass per heading level.
namespace earlierTitles {
// White space as page patterns know it: blank, tab and the line breaks.
bool isPageBlank(QChar c)
{
    const ushort u = c.unicode();
    // The range from tab to carriage return also holds line feed, vertical tab and form feed. A
    // no-break space is not a blank here.
    return u == ' ' || (u >= '\t' && u <= '\r');
}

bool isAngle(QChar c)
{
    return c == QLatin1Char('<') || c == QLatin1Char('>');
}

// The next "<title>text</title>" from `from` on whose text has at least one
// character and no angle bracket: its start, and the end of its text.
int findTitleElement(const QString &html, int from, int *textEnd)
{
    static const QLatin1String open("<title>");
    static const QLatin1String close("</title>");
    // After a start that does not fit, the search goes on one character later, so a complete
    // element behind a broken one is still found. textEnd is set only on success: for
    // "<title>Old</title>" the result is 0 and textEnd is 10.
    for (int at = html.indexOf(open, from); at >= 0; at = html.indexOf(open, at + 1)) {
        int end = at + open.size();
        while (end < html.size() && !isAngle(html.at(end)))
            ++end;
        // The text ended at the first angle bracket, and the closing tag must begin right there.
        // An element with an empty text or with a tag inside is passed over.
        if (end > at + open.size() && html.midRef(end, close.size()) == close) {
            *textEnd = end;
            return at;
        }
    }
    return -1;
}

// The text of the first <span class="logo__name" …>text</span> whose text
// has at least one character and no angle bracket; empty without one.
QString logoNameText(const QString &html)
{
    static const QLatin1String span("<span");
    static const QLatin1String className("class=\"logo__name\"");
    static const QLatin1String close("</span>");
    for (int at = html.indexOf(span); at >= 0; at = html.indexOf(span, at + 1)) {
        int pos = at + span.size();
        // A blank must follow the name, otherwise a longer element name that begins with "span"
        // would match.
        if (pos >= html.size() || !isPageBlank(html.at(pos)))
            continue;
        while (pos < html.size() && isPageBlank(html.at(pos)))
            ++pos;
        // The class has to be the first attribute and hold exactly this one name; with another
        // attribute before it the element is skipped.
        if (html.midRef(pos, className.size()) != className)
            continue;
        pos += className.size();
        while (pos < html.size() && !isAngle(html.at(pos)))
            ++pos;
        // The attributes were read up to the first angle bracket. If that is "<" or the text ends
        // there, the tag never closed and cannot be the logo.
        if (pos >= html.size() || html.at(pos) != QLatin1Char('>'))
            continue;
        const int textStart = ++pos;
        while (pos < html.size() && !isAngle(html.at(pos)))
            ++pos;
        if (pos > textStart && html.midRef(pos, close.size()) == close)
            return html.mid(textStart, pos - textStart);
    }
    return QString();
}

// The inner HTML of the headings of one level in page order, as long as
// `accept` turns them down: the first accepted one, or an empty text. A
// heading opens with "<hN>" or "<hN" and white space, attributes without
// angle brackets and ">", in either case, and ends at the first "</hN>".
template <typename Accept>
QString firstHeadingOfLevel(const QString &html, int level, Accept accept)
{
    // Turns the level into its digit; this works for levels of one digit, and the caller passes 1
    // to 6.
    const QChar digit(ushort('0' + level));
    const QString close = QStringLiteral("</h") + digit + QLatin1Char('>');
    const int size = html.size();
    int pos = 0;
    // The bound makes the three characters after "<" readable without further checks. If fewer
    // follow, no heading can begin there and the loop ends.
    while ((pos = html.indexOf(QLatin1Char('<'), pos)) >= 0 && pos + 3 < size) {
        const QChar h = html.at(pos + 1);
        if ((h != QLatin1Char('h') && h != QLatin1Char('H')) || html.at(pos + 2) != digit) {
            ++pos;
            continue;
        }
        // The character right after the digit must be ">" or a blank that leads to attributes, so
        // "<h22>" is not a heading of level 2.
        int openEnd = pos + 3;
        if (isPageBlank(html.at(openEnd))) {
            while (openEnd < size && !isAngle(html.at(openEnd)))
                ++openEnd;
        }
        if (openEnd >= size || html.at(openEnd) != QLatin1Char('>')) {
            ++pos;
            continue;
        }
        const int closeAt = html.indexOf(close, openEnd + 1, Qt::CaseInsensitive);
        // Without a closing tag from here on, a later heading of this level cannot have one
        // either, so the search ends and the caller tries the next level.
        if (closeAt < 0)
            break;
        const QString text = accept(html.mid(openEnd + 1, closeAt - openEnd - 1));
        if (!text.isEmpty())
            return text;
        // Goes on behind the closing tag, so the inside of a heading that was turned down is not
        // searched for more headings of the same level.
        pos = closeAt + close.size();
    }
    return QString();
}

// Builds "site - page" and puts it into the title elements. A page without a usable title element
// comes back unchanged, so a title is replaced but never added.
QString pageTitle(const QString &sourcePath, bool sourceIsFolder, const QString &html)
{
    // Used when the page has no logo text: the site name is then the description of the logo
    // image, whose class must be its first attribute.
    static const QRegularExpression logoImage(QStringLiteral("<img\\s+class=\"logo__img\".*alt=\"([^<>\\\"]*)\".*>"));

    int titleEnd = -1;
    int titleStart = findTitleElement(html, 0, &titleEnd);
    if (titleStart < 0)
        return html;

    QString siteName = logoNameText(html);
    if (siteName.isEmpty()) {
        const QRegularExpressionMatch match = logoImage.match(html);
        if (match.hasMatch())
            siteName = match.captured(1);
    }

    QString pageName;
    if (sourceIsFolder) {
        // For a folder the last part of its path is the page name and the headings are not read:
        // "/p/Notes" gives "Notes".
        pageName = QFileInfo(sourcePath).fileName();
    } else {
        // The text of the first heading of the highest level, inline
        // elements (code, emphasis, anchors) reduced to their text, still
        // escaped as it stands in the page.
        const auto textOf = [](const QString &inner) {
            return HtmlUtils::foldWhiteSpace(HtmlUtils::removeTags(inner)).trimmed();
        };
        // The level counts before the position on the page. With <h4>Four</h4><h3>Three</h3> the
        // name is "Three", since level 3 is searched completely before level 4. Headings without
        // text, such as one holding just an image, give an empty name and the search goes on.
        for (int level = 1; level <= 6 && pageName.isEmpty(); ++level)
            pageName = firstHeadingOfLevel(html, level, textOf);
    }

    // Without a page name the site name alone is the title; with neither, the
    // template's own title stays rather than an empty one.
    if (siteName.isEmpty() && pageName.isEmpty())
        return html;
    // Either name can stand alone and the dash is added only between two: "Site" and "One x" give
    // "Site - One x".
    QString title = siteName.isEmpty() ? pageName : siteName;
    if (!siteName.isEmpty() && !pageName.isEmpty())
        title += QStringLiteral(" - ") + pageName;

    // Every title element of the page gets the title, taken literally.
    static const QLatin1String closeTitle("</title>");
    QString result;
    result.reserve(html.size() + title.size());
    int copied = 0;
    // Searches the source page and not the result, so the inserted title is never scanned itself.
    // Each round copies the text since the last element, writes the new one and continues behind
    // the old closing tag.
    while (titleStart >= 0) {
        result += html.midRef(copied, titleStart - copied);
        result += QLatin1String("<title>") + title + closeTitle;
        copied = titleEnd + closeTitle.size();
        titleStart = findTitleElement(html, copied, &titleEnd);
    }
    result += html.midRef(copied);
    return result;
}

} // namespace earlierTitles

// The designer attributes taken out as the earlier version did.
namespace earlierAttributes {
QString removeDataAttributes(const QString &html)
{
    // The designer's own attributes, each with the white space before it.
    // One pass over the page: it is called for every page of an export.
    static const QLatin1String names[] = {
        QLatin1String("block-id"),       QLatin1String("name"),         QLatin1String("type"),
        QLatin1String("scope"),          QLatin1String("stylable"),     QLatin1String("removable"),
        QLatin1String("removable-names"), QLatin1String("preview-desc"), QLatin1String("page-template-id"),
        QLatin1String("code-editable")};
    static const QLatin1String prefix("data-");

    // Stays null until the first attribute is cut out, and copied marks where the text not yet
    // taken over begins. A page without such attributes is returned as it is.
    QString result;
    int copied = 0;
    const auto isAsciiSpace = [](QChar c) {
        const ushort u = c.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    // Pages are long and the attributes few: a matcher skips ahead.
    static const QStringMatcher findPrefix{QString(prefix)};
    for (int at = findPrefix.indexIn(html); at >= 0; at = findPrefix.indexIn(html, at + prefix.size())) {
        int start = at;
        // Takes in the blanks before the attribute, but does not go back past copied, because that
        // text has been dealt with already.
        while (start > copied && isAsciiSpace(html.at(start - 1)))
            --start;
        // Without a blank before it the text is not an attribute of its own. This also holds right
        // after a cut: in data-name="a"data-type="b" the first goes and the second stays.
        if (start == at)
            continue;
        const int nameStart = at + prefix.size();
        int valueStart = -1;
        for (const QLatin1String &name : names) {
            const int quote = nameStart + name.size();
            // The name must be followed at once by an equals sign and a double quote. This keeps
            // "removable" from matching data-removable-names and "name" from matching data-names,
            // whatever the order of the list.
            if (html.midRef(nameStart, name.size()) == name && html.midRef(quote, 2) == QLatin1String("=\"")) {
                valueStart = quote + 2;
                break;
            }
        }
        if (valueStart < 0)
            continue;
        const int end = html.indexOf(QLatin1Char('"'), valueStart);
        // A value without a closing quote has no known end, so the scan stops and the rest of the
        // page is copied as it stands.
        if (end < 0)
            break;
        if (result.isNull())
            result.reserve(html.size());
        result.append(QStringView(html).mid(copied, start - copied));
        copied = end + 1;
        // The loop adds the prefix length again, so the next search starts exactly behind the
        // closing quote.
        at = end + 1 - prefix.size();
    }
    if (result.isNull())
        return html;
    result.append(QStringView(html).mid(copied));
    return result;
}

} // namespace earlierAttributes

// Qt Test pairs the slots by name: a slot ending in "_data" fills a table, and the slot of the
// same name then runs once for each row. Renaming one without the other would leave the test
// without its rows.
class TstPageTextScans : public QObject
{
    Q_OBJECT

private slots:
    void imageTags_data();
    void imageTags();
    void linkAddresses_data();
    void linkAddresses();
    void headingIds_data();
    void headingIds();
    void dynamicBlocks_data();
    void dynamicBlocks();
    void documentParts_data();
    void documentParts();
    void designerAttributes_data();
    void designerAttributes();
    void pageTitles_data();
    void pageTitles();
    void stitchedTextsMatchThePatterns();
};

// The columns are declared before the rows, and imageTags fetches them by these names and types.
// The rows vary quotes, closing form and missing or empty attributes, since those decide between
// replacing a value and adding an attribute.
void TstPageTextScans::imageTags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("srcset");
    QTest::newRow("plain") << "<img src=\"a.png\">" << "images/a-b.png" << QString();
    QTest::newRow("self-closing, alt kept") << "<img src=\"a.png\" alt=\"A\"/>" << "x.png" << QString();
    QTest::newRow("single quotes") << "<img src='a.png' alt='A'>" << "x.png" << QString();
    QTest::newRow("mixed quotes") << "<img src=\"a'b.png\">" << "x.png" << QString();
    QTest::newRow("no src") << "<img data=\"a\">" << "x.png" << QString();
    QTest::newRow("empty src") << "<img src=\"\" />" << "x.png" << QString();
    QTest::newRow("data-src too") << "<img data-src=\"d.png\" src=\"a.png\">" << "x.png" << QString();
    QTest::newRow("srcset replaced") << "<img src=\"a.png\" srcset=\"a2.png 2x\">" << "x.png" << "y.png 2x";
    QTest::newRow("srcset added") << "<img src=\"a.png\"/>" << "x.png" << "y.png 2x";
    QTest::newRow("empty alt filled") << "<img alt=\"\" src=\"a.png\">" << "my%20cat.photo.png" << QString();
    QTest::newRow("bare alt filled") << "<img src=\"a.png\" alt>" << "cat.png" << QString();
    QTest::newRow("alt with blanks before =") << "<img src=\"a.png\" alt =\"\">" << "cat.png" << QString();
    QTest::newRow("escaped description") << "<img src=\"a.png\">" << "Tom's <b> & %1.png" << QString();
    // The backslash groups would be swallowed or expanded if the address were used as a
    // replacement pattern; here they have to reach the tag as written.
    QTest::newRow("backslash in address") << "<img src=\"a.png\">" << "a\\1\\b.png" << QString();
    QTest::newRow("non-Latin") << "<img src=\"漢.png\">" << "字-字.png" << QString();
}

// Both sides get the same three texts and the complete tags are compared, so a change in the order
// of attributes would fail too.
void TstPageTextScans::imageTags()
{
    QFETCH(QString, tag);
    QFETCH(QString, url);
    QFETCH(QString, srcset);
    QCOMPARE(imageTag(tag, url, srcset), patternImageTag(tag, url, srcset));
}

// The addresses belong to a page in /project/docs, which matters for the file: and absolute rows,
// as those are turned into relative paths from there.
void TstPageTextScans::linkAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("sibling document") << "Other Notes.md";
    QTest::newRow("section of a document") << "Guide.md#install";
    QTest::newRow("query") << "a/b.png?x=1#f";
    QTest::newRow("escaped folder") << "My%20Notes/photo.png";
    QTest::newRow("stray percent") << "50%%20off/50% off.md";
    QTest::newRow("bad escape") << "a%2/b%zz/c%4.png";
    QTest::newRow("https") << "HTTPS://example.org/A.md";
    QTest::newRow("protocol relative") << "//cdn.example.org/x.js";
    QTest::newRow("mailto") << "mailto:someone@example.org";
    QTest::newRow("tel") << "tel:+1-555";
    QTest::newRow("one-letter scheme") << "c:/x.png";
    QTest::newRow("scheme-like document") << "note:one.md";
    QTest::newRow("data") << "data:image/png;base64,AAAA";
    QTest::newRow("file address") << "file:///project/docs/a.md";
    QTest::newRow("absolute in project") << "/project/images/a.png";
    QTest::newRow("non-Latin") << "漢字/字.md";
}

// Each address runs in export and in publish mode, which differ in whether ".html" is kept at the
// end.
void TstPageTextScans::linkAddresses()
{
    QFETCH(QString, address);
    const QString project = QStringLiteral("/project");
    const QString source = QStringLiteral("/project/docs/page.md");
    for (const SiteGeneratorMode mode : {SITE_GENERATOR_EXPORT, SITE_GENERATOR_PUBLISH}) {
        // The address appears in the link and again as plain text. Only the link may change, so a
        // simple search and replace over the page would fail.
        const QString page = QStringLiteral("<p><a class=\"x\" href=\"%1\">a</a> %1</p>").arg(address);
        const QString result = ProjectSiteGenerator::convertLinkPaths(project, mode, source, page);
        // Embedded data must leave the whole page as it was, which is checked directly and without
        // the reference.
        if (address.startsWith(QLatin1String("data:"))) {
            QCOMPARE(result, page);
            continue;
        }
        // Both values go into one arg() call. With two calls in a row, percent signs in the first
        // value could be taken for placeholders by the second.
        const QString expected = QStringLiteral("<p><a class=\"x\" href=\"%1\">a</a> %2</p>")
                                     .arg(patternSiteAddress(project, mode, source, address), address);
        QCOMPARE(result, expected);
    }
}

// The rows turn on which characters form a run. " & " is a single run and becomes one hyphen, so
// with the number 3 the id is "--3"; in the row with the no-break space nothing is joined.
void TstPageTextScans::headingIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("words") << "Getting Started";
    QTest::newRow("ampersand run") << "Salt &  & Pepper";
    QTest::newRow("quote breaks a run") << "a ' b";
    QTest::newRow("question and quotes") << "Why \"this\"? It's";
    QTest::newRow("tabs and line breaks") << "a\t\n\r\v\fb";
    QTest::newRow("no-break space stays") << "a\u00a0b\u2003c";
    QTest::newRow("upper non-Latin") << "ÉTÉ 漢字 Ωmega";
    QTest::newRow("%1 and slash") << "%1/%2 #x";
    QTest::newRow("only separators") << " & ";
}

void TstPageTextScans::headingIds()
{
    QFETCH(QString, text);
    QCOMPARE(headingId(text, 3), patternHeadingId(text, 3));
}

// Unlike the other tables this one states the expected answer, so the pattern is itself held to a
// known result.
void TstPageTextScans::dynamicBlocks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");
    QTest::newRow("content") << "_block_03_content_02_title.html" << true;
    QTest::newRow("directory") << "_block_1_directory" << true;
    QTest::newRow("listing") << "_block_12_listing_cards.html" << true;
    QTest::newRow("header") << "_block_01_header.html" << false;
    QTest::newRow("no digits") << "_block__content" << false;
    QTest::newRow("not at the start") << "x_block_1_content" << false;
    QTest::newRow("upper case") << "_BLOCK_1_CONTENT" << false;
    QTest::newRow("other digits") << "_block_\u0663_content" << false;
    QTest::newRow("empty") << QString() << false;
}

// The first comparison checks the scan against the stated answer and the second against the
// pattern. If only the second fails, the pattern is what departs from the table.
void TstPageTextScans::dynamicBlocks()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    QCOMPARE(isDynamic(name), expected);
    QCOMPARE(isDynamic(name), patternIsDynamic(name));
}

// Each page is given to both the heading scan and the image scan, so a row made for one also tests
// that the other finds the right thing or nothing. The upper-case row has no match at all, as both
// patterns respect case.
void TstPageTextScans::documentParts_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("empty") << QString();
    QTest::newRow("title and cover") << "<h1 id=\"t\">Title</h1>\n<p><img src=\"a.png\" alt=\"A\"><br />Cover</p>\n<p>x</p>";
    QTest::newRow("title on two lines") << "<h1>Ti\ntle</h1><h1>b</h1>";
    QTest::newRow("last close on the line") << "<h1>a</h1> x </h1>\n</h1>";
    QTest::newRow("carriage return") << "<h1>a\r</h1>";
    QTest::newRow("upper case") << "<H1>a</H1><P><IMG SRC=\"a.png\"></P>";
    QTest::newRow("pre paragraph") << "<pre>\n<img class=\"c\" src='a.png'>code</p>";
    QTest::newRow("later image paragraph") << "<p>text</p><p class=\"c\">\n <img x src=\"a.png\" src='b.png'>t</p>";
    QTest::newRow("empty src") << "<p><img alt=\"x\" src=\"\"></p>";
    // The address may contain "<" because its pattern excludes only quotes. It is "a<b" here, and
    // the text after the image is everything from the next ">" up to the closing tag.
    QTest::newRow("quote crosses tags") << "<p><img a src=\"a<b\">c\">d</p>";
    QTest::newRow("no closing paragraph") << "<p><img src=\"a.png\">";
    QTest::newRow("non-Latin and %1") << "<h1>漢 %1</h1>\n<p><img src=\"字.png\">%1</p>";
}

void TstPageTextScans::documentParts()
{
    QFETCH(QString, html);
    QCOMPARE(titleHeading(html), patternTitleHeading(html));
    QCOMPARE(imageParagraph(html), patternImageParagraph(html));
}

// After the row with all the names, the rows are near misses that must stay: longer names, a blank
// before "=", no blank in front, an open value and capital letters.
void TstPageTextScans::designerAttributes_data()
{
    QTest::addColumn<QString>("html");
    QTest::newRow("empty") << QString();
    QTest::newRow("all kinds") << "<div data-block-id=\"1\" data-name=\"n\"\tdata-type=\"t\" data-scope=\"s\""
                                  " data-stylable=\"y\" data-removable=\"r\" data-removable-names=\"a b\""
                                  " data-preview-desc=\"d\" data-page-template-id=\"7\" data-code-editable=\"true\">x</div>";
    QTest::newRow("other data attributes stay") << "<p data-x=\"1\" data-names=\"2\" data-name =\"3\">";
    QTest::newRow("no blank before") << "<p class=\"a\"data-name=\"n\">";
    QTest::newRow("after a removed one") << "<p data-name=\"a\"data-type=\"b\">";
    QTest::newRow("unclosed value") << "<p data-name=\"a>";
    QTest::newRow("upper case") << "<p DATA-NAME=\"a\">";
    QTest::newRow("in text, %1 and non-Latin") << "漢 data-type=\"%1\" 字";
}

// The reference returns unchanged pages as they came, so the near misses above compare the scan's
// result with the input itself.
void TstPageTextScans::designerAttributes()
{
    QFETCH(QString, html);
    QCOMPARE(ProjectSiteGenerator::removeDataAttributes(html), earlierAttributes::removeDataAttributes(html));
}

// The shared start has a title element and a logo text, so the rows differ only in their headings.
// The page name found there is joined to "Site"; rows without a real heading give "Site" alone.
void TstPageTextScans::pageTitles_data()
{
    QTest::addColumn<QString>("html");
    const QString head = QStringLiteral("<html><head><title>Old</title></head><body>"
                                        "<span class=\"logo__name\">Site</span>");
    QTest::newRow("empty") << QString();
    QTest::newRow("level one") << head + "<h2>Two</h2><h1 id=\"a\">One <em>x</em></h1>";
    QTest::newRow("only lower levels") << head + "<h4>Four</h4><h3>Three</h3><h3>Later</h3>";
    QTest::newRow("empty headings skipped") << head + "<h2> <img src=\"a\"> </h2><h2>Real</h2><h3>T</h3>";
    QTest::newRow("unclosed level") << head + "<h1>Never closed<h2>Two</h2>";
    QTest::newRow("heading inside a turned-down one") << head + "<h2><h3>Inner</h3></h2><h3>Next</h3>";
    QTest::newRow("upper case and attributes") << head + "<H2 class=\"x\">Up</H2><h2\n>Low</h2>";
    QTest::newRow("not headings") << head + "<hr><h7>Seven</h7><h0>Zero</h0><header>x</header>";
    // Leaves out the shared start, as a page without a title element has to come back unchanged
    // even though it has a heading.
    QTest::newRow("no title element") << "<h1>One</h1>";
    QTest::newRow("entities, %1 and non-Latin") << head + "<h2>&amp; %1 漢字</h2>";
}

void TstPageTextScans::pageTitles()
{
    QFETCH(QString, html);
    // Each page is tried as a document and as a folder. For a folder the name comes from the path,
    // so the headings must then have no effect.
    for (const bool folder : {false, true}) {
        QCOMPARE(ProjectSiteGenerator::generatePageTitle(QStringLiteral("/p/Notes"), folder, html),
                 earlierTitles::pageTitle(QStringLiteral("/p/Notes"), folder, html));
    }
}

// Runs the scans over thousands of random texts, each group with its own fragments and seed. A
// comparison that fails ends the slot, so groups further down are not reached in that run.
void TstPageTextScans::stitchedTextsMatchThePatterns()
{
    // No fragment contains ">", so the end added in the loop below is the only one in each tag.
    // patternAppendAttribute relies on this, as it would put the attribute before every ">".
    const QStringList tags = stitchedTexts(
        {QStringLiteral(" src=\"a.png\""), QStringLiteral(" src='b.png'"), QStringLiteral(" src=\"\""),
         QStringLiteral("src="), QStringLiteral(" srcset=\"s 2x\""), QStringLiteral(" alt"), QStringLiteral(" alt=\"\""),
         QStringLiteral(" alt=''"), QStringLiteral(" alt=\"A\""), QStringLiteral("alt='B'"), QStringLiteral(" "),
         QStringLiteral("\t"), QStringLiteral("="), QStringLiteral("/"), QStringLiteral("\""), QStringLiteral("'"),
         QStringLiteral("x"), QStringLiteral("<"), QStringLiteral("漢")},
        3000, 8, 5);
    for (const QString &body : tags) {
        // Each body is closed in both ways and run without and with a srcset, which covers both
        // forms of adding an attribute.
        for (const QString &end : {QStringLiteral(">"), QStringLiteral("/>")}) {
            const QString tag = QStringLiteral("<img") + body + end;
            QCOMPARE(imageTag(tag, QStringLiteral("a/b-c.png"), QString()),
                     patternImageTag(tag, QStringLiteral("a/b-c.png"), QString()));
            QCOMPARE(imageTag(tag, QStringLiteral("x.png"), QStringLiteral("x2.png 2x")),
                     patternImageTag(tag, QStringLiteral("x.png"), QStringLiteral("x2.png 2x")));
        }
    }
    // The fragments can join into whole escapes, cut-off ones such as "%4", and bytes such as
    // "%e9" that are no complete UTF-8 character.
    const QStringList addresses = stitchedTexts(
        {QStringLiteral("a"), QStringLiteral("Z9"), QStringLiteral("+"), QStringLiteral("."), QStringLiteral("-"),
         QStringLiteral(":"), QStringLiteral("/"), QStringLiteral("%"), QStringLiteral("%4"), QStringLiteral("%20"),
         QStringLiteral("%e9"), QStringLiteral("#"), QStringLiteral(".md"), QStringLiteral("漢")},
        2000, 7, 9);
    for (const QString &address : addresses) {
        // Empty texts do occur, since a text may have no fragments; they are left out because
        // there is no address to convert.
        if (address.isEmpty() || address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
            continue;
        const QString page = QStringLiteral("<a href=\"%1\">").arg(address);
        QCOMPARE(ProjectSiteGenerator::convertLinkPaths(QStringLiteral("/p"), SITE_GENERATOR_EXPORT,
                                                        QStringLiteral("/p/d/a.md"), page),
                 QStringLiteral("<a href=\"%1\">")
                     .arg(patternSiteAddress(QStringLiteral("/p"), SITE_GENERATOR_EXPORT, QStringLiteral("/p/d/a.md"),
                                             address)));
    }
    // Blanks, "&" and quotes come often enough here to form mixed runs, where the order of joining
    // and removing changes the id.
    const QStringList headings = stitchedTexts({QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("&"),
                                                QStringLiteral("'"), QStringLiteral("\""), QStringLiteral("?"),
                                                QStringLiteral("\n"), QStringLiteral("\u00a0"), QStringLiteral("é")},
                                               2000, 8, 13);
    for (const QString &text : headings) {
        if (!text.isEmpty())
            QCOMPARE(headingId(text, 1), patternHeadingId(text, 1));
    }
    // Pages for the heading and image scans, compared in the last loop. Up to 14 fragments leave
    // room for a complete image paragraph among broken pieces.
    const QStringList pages = stitchedTexts(
        {QStringLiteral("<h1>"), QStringLiteral("<h1 id=\"x\">"), QStringLiteral("</h1>"), QStringLiteral("<p>"),
         QStringLiteral("<p class=\"c\">"), QStringLiteral("<pre>"), QStringLiteral("</p>"), QStringLiteral("<img"),
         QStringLiteral(" src=\"a.png\""), QStringLiteral(" src='b'"), QStringLiteral(" src="), QStringLiteral("\""),
         QStringLiteral("'"), QStringLiteral(">"), QStringLiteral("<"), QStringLiteral(" "), QStringLiteral("\n"),
         QStringLiteral("\r"), QStringLiteral("t"), QStringLiteral("<br />")},
        3000, 14, 17);
    // Upper and lower case tags are mixed, and "<h2" comes without its end, so opening tags may
    // close late or not at all. There is no logo, so a title consists of the heading alone.
    const QStringList titledPages = stitchedTexts(
        {QStringLiteral("<title>T</title>"), QStringLiteral("<h1>"), QStringLiteral("</h1>"), QStringLiteral("<H2 x>"),
         QStringLiteral("</h2>"), QStringLiteral("<h3>"), QStringLiteral("</H3>"), QStringLiteral("a"),
         QStringLiteral(" "), QStringLiteral("<b>"), QStringLiteral("<h2"), QStringLiteral(">"), QStringLiteral("<")},
        3000, 12, 19);
    for (const QString &page : titledPages) {
        QCOMPARE(ProjectSiteGenerator::generatePageTitle(QStringLiteral("/p/a.md"), false, page),
                 earlierTitles::pageTitle(QStringLiteral("/p/a.md"), false, page));
    }
    for (const QString &page : pages) {
        QCOMPARE(titleHeading(page), patternTitleHeading(page));
        QCOMPARE(imageParagraph(page), patternImageParagraph(page));
    }
}

// As the class is declared in this source file, its generated moc code is included here, after the
// declaration.
QUILLORY_TEST_MAIN_CORE(TstPageTextScans)
#include "tst_pagetextscans.moc"
