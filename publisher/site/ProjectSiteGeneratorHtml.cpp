// Post-processing of rendered site pages: page title, task lists, injected
// configuration scripts, designer attributes and link rewriting. Everything
// here works on the page text alone.

#include "ProjectSiteGenerator.h"

#include "core/files/FileUtils.h"
#include "core/files/ProjectNodeType.h"
#include "core/html/HtmlScan.h"
#include "core/html/HtmlUtils.h"
#include "core/html/WordFinder.h"
#include "publisher/site/FileNameConverter.h"
#include "publisher/site/LinkInfo.h"
#include "publisher/site/PageHeadEnd.h"

#include <QCryptographicHash>
#include <QDir>
#include "utils/QtLog.h"
#include "utils/mustache/Mustache.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>
#include <QVariantHash>
#include <QVector>

namespace {
const QString DOC_LAYOUT_CONF = QStringLiteral(":/config/doc_layout_conf.html");
const QString RUNNING_MODE_CONF = QStringLiteral(":/config/running_mode_conf.html");
const QString HEAD_END = QStringLiteral("</head>");

// Both configuration snippets are compiled in and never change while the
// program runs: read (and parse) them once.
const QString &docLayoutConfig()
{
    static const QString text = FileUtils::readFileToString(DOC_LAYOUT_CONF, nullptr, "UTF-8");
    return text;
}

const Mustache::Template &runningModeConfig()
{
    static const Mustache::Template parsed(FileUtils::readFileToString(RUNNING_MODE_CONF, nullptr, "UTF-8"));
    return parsed;
}

// Before the head's end as the browser reads it, which a snippet of the
// site's code may hold as text before the real one.
QString insertBeforeHeadEnd(const QString &html, const QString &snippet)
{
    return PageHeadEnd::insertBefore(html, snippet);
}

bool startsWithScheme(const QString &address, const QString &scheme)
{
    return address.startsWith(scheme, Qt::CaseInsensitive);
}

// Addresses that name something on another site or another kind of target
// (mail, telephone, a protocol-relative address) rather than a file of the
// project. Their text must survive unchanged: normalising them as paths would
// lower-case them and turn their ":" into "-".
bool isExternalAddress(const QString &address)
{
    if (startsWithScheme(address, QStringLiteral("http:")) || startsWithScheme(address, QStringLiteral("https:")))
        return true;
    if (address.startsWith(QLatin1String("//")))
        return true;
    return HtmlScan::schemeLength(address, 2) > 0 && !ProjectNodeType::isDocumentFile(address);
}

// Decodes a percent-encoded address. A percent sign that starts no escape
// ("50% off.md", "50%%20off.md") is part of the name and stays as it is.
QString decodeAddress(const QString &address)
{
    QString encoded;
    int copied = 0;
    for (int at = address.indexOf(QLatin1Char('%')); at >= 0; at = address.indexOf(QLatin1Char('%'), at + 1)) {
        if (at + 2 < address.size() && HtmlScan::isHexDigit(address.at(at + 1))
            && HtmlScan::isHexDigit(address.at(at + 2)))
            continue;
        encoded.append(QStringView(address).mid(copied, at + 1 - copied));
        encoded.append(QLatin1String("25"));
        copied = at + 1;
    }
    if (copied == 0)
        return QUrl::fromPercentEncoding(address.toUtf8());
    encoded.append(QStringView(address).mid(copied));
    return QUrl::fromPercentEncoding(encoded.toUtf8());
}

// The website name of a project file or folder address, folder part
// normalised and file name kept. Addresses in pages are percent-encoded
// ("My%20Notes/photo.png"); the output folders are named after the decoded
// folder names, so the folder part is decoded before it is normalised.
QString normalisedFileAddress(const QString &address)
{
    const int slash = address.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && address.leftRef(slash).contains(QLatin1Char('%'))) {
        const QString folder = decodeAddress(address.left(slash));
        return FileNameConverter::normaliseDirPath(folder + address.mid(slash));
    }
    return FileNameConverter::normaliseDirPath(address);
}

// The address a link or image of a page gets on the website, from its
// address relative to the page's document.
QString siteAddressUncached(const QString &address, SiteGeneratorMode mode)
{
    if (isExternalAddress(address))
        return address;
    // A link to a section of another document ("Guide.md#install") goes to
    // that document's page, at the same section.
    const int hash = address.indexOf(QLatin1Char('#'));
    const QString fragment = hash > 0 ? address.mid(hash) : QString();
    const QString path = hash > 0 ? address.left(hash) : address;
    QString result;
    if (!fragment.isEmpty() && ProjectNodeType::isDocumentFile(path)) {
        result = FileNameConverter::toHtmlFileName(decodeAddress(path));
        if (mode == SITE_GENERATOR_PUBLISH && result.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
            result.chop(5);
        return result + fragment;
    }
    if (ProjectNodeType::isDocumentFile(address))
        result = FileNameConverter::toHtmlFileName(decodeAddress(address));
    else
        result = normalisedFileAddress(address);
    // Published pages are served without their suffix.
    if (mode == SITE_GENERATOR_PUBLISH && result.endsWith(QLatin1String(".html"), Qt::CaseInsensitive))
        result.chop(5);
    return result;
}

// The same, remembered: the links of the page template (styles, scripts,
// the home page) come back on every page. Each thread keeps its own few
// hundred answers.
QString siteAddress(const QString &address, SiteGeneratorMode mode)
{
    static constexpr int MAX_REMEMBERED = 512;
    static thread_local QHash<QString, QString> remembered[3];
    const int slot = int(mode) >= 0 && int(mode) < 3 ? int(mode) : -1;
    if (slot < 0)
        return siteAddressUncached(address, mode);
    QHash<QString, QString> &answers = remembered[slot];
    const auto found = answers.constFind(address);
    if (found != answers.constEnd())
        return found.value();
    if (answers.size() >= MAX_REMEMBERED)
        answers.clear();
    const QString result = siteAddressUncached(address, mode);
    answers.insert(address, result);
    return result;
}

// White space as page patterns know it: blank, tab and the line breaks.
bool isPageBlank(QChar c)
{
    const ushort u = c.unicode();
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
    static const HtmlScan::WordFinder findOpen(open);
    for (int at = findOpen.indexIn(html, from); at >= 0; at = findOpen.indexIn(html, at + 1)) {
        int end = at + open.size();
        while (end < html.size() && !isAngle(html.at(end)))
            ++end;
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
    // Most pages hold many spans, and the logo's in their header.
    static const HtmlScan::WordFinder findSpan(span);
    for (int at = findSpan.indexIn(html); at >= 0; at = findSpan.indexIn(html, at + 1)) {
        int pos = at + span.size();
        if (pos >= html.size() || !isPageBlank(html.at(pos)))
            continue;
        while (pos < html.size() && isPageBlank(html.at(pos)))
            ++pos;
        if (html.midRef(pos, className.size()) != className)
            continue;
        pos += className.size();
        while (pos < html.size() && !isAngle(html.at(pos)))
            ++pos;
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

// The first heading of the highest level whose inner HTML `accept` takes
// (returns a non-empty text for), one pass over the page for all levels. A
// heading opens with "<hN>" or "<hN" and white space, attributes without
// angle brackets and ">", in either case, and ends at the first "</hN>"; the
// headings of a level are looked for after the end of the last one turned
// down, and a level whose heading is never closed has no more.
template <typename Accept>
QString firstHeadingOfHighestLevel(const QString &html, Accept accept)
{
    constexpr int LEVELS = 6;
    QString found[LEVELS];
    bool done[LEVELS] = {};
    int resumeAt[LEVELS] = {};
    const int size = html.size();
    const auto settled = [&] {
        // The answer is known once a level has one and no higher level can
        // still give one.
        for (int level = 0; level < LEVELS; ++level) {
            if (!found[level].isEmpty())
                return true;
            if (!done[level])
                return false;
        }
        return true;
    };
    // Only "<h" and "<H" can open a heading.
    static const HtmlScan::WordFinder lowerOpen(QLatin1String("<h"));
    static const HtmlScan::WordFinder upperOpen(QLatin1String("<H"));
    HtmlScan::WordCursor lower(lowerOpen, html);
    HtmlScan::WordCursor upper(upperOpen, html);
    int pos = 0;
    while ((pos = HtmlScan::nextOfEither(lower, upper, pos)) >= 0 && pos + 3 < size) {
        const QChar h = html.at(pos + 1);
        const ushort digit = html.at(pos + 2).unicode();
        const int level = digit - '1';
        if ((h != QLatin1Char('h') && h != QLatin1Char('H')) || level < 0 || level >= LEVELS || done[level]
            || pos < resumeAt[level]) {
            ++pos;
            continue;
        }
        int openEnd = pos + 3;
        if (isPageBlank(html.at(openEnd))) {
            while (openEnd < size && !isAngle(html.at(openEnd)))
                ++openEnd;
        }
        if (openEnd >= size || html.at(openEnd) != QLatin1Char('>')) {
            ++pos;
            continue;
        }
        const QString close = QStringLiteral("</h") + QChar(digit) + QLatin1Char('>');
        const int closeAt = html.indexOf(close, openEnd + 1, Qt::CaseInsensitive);
        if (closeAt < 0) {
            done[level] = true;
        } else {
            found[level] = accept(html.mid(openEnd + 1, closeAt - openEnd - 1));
            if (!found[level].isEmpty())
                done[level] = true;
            else
                resumeAt[level] = closeAt + close.size();
        }
        if (settled())
            break;
        ++pos;
    }
    for (const QString &text : found) {
        if (!text.isEmpty())
            return text;
    }
    return QString();
}
} // namespace

QString ProjectSiteGenerator::generatePageTitle(const QString &sourcePath, const QString &html)
{
    return generatePageTitle(sourcePath, QFileInfo(sourcePath).isDir(), html);
}

QString ProjectSiteGenerator::generatePageTitle(const QString &sourcePath, bool sourceIsFolder, const QString &html)
{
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
        pageName = QFileInfo(sourcePath).fileName();
    } else {
        // The text of the first heading of the highest level, inline
        // elements (code, emphasis, anchors) reduced to their text, still
        // escaped as it stands in the page.
        const auto textOf = [](const QString &inner) {
            return HtmlUtils::foldWhiteSpace(HtmlUtils::removeTags(inner)).trimmed();
        };
        pageName = firstHeadingOfHighestLevel(html, textOf);
    }

    // Without a page name the site name alone is the title; with neither, the
    // template's own title stays rather than an empty one.
    if (siteName.isEmpty() && pageName.isEmpty())
        return html;
    QString title = siteName.isEmpty() ? pageName : siteName;
    if (!siteName.isEmpty() && !pageName.isEmpty())
        title += QStringLiteral(" - ") + pageName;

    // Every title element of the page gets the title, taken literally.
    static const QLatin1String closeTitle("</title>");
    QString result;
    result.reserve(html.size() + title.size());
    int copied = 0;
    while (titleStart >= 0) {
        result += html.midRef(copied, titleStart - copied);
        result += QLatin1String("<title>") + title + closeTitle;
        copied = titleEnd + closeTitle.size();
        titleStart = findTitleElement(html, copied, &titleEnd);
    }
    result += html.midRef(copied);
    return result;
}

QString ProjectSiteGenerator::adjustGFMTaskLists(const QString &html)
{
    // A task item is "<li>", white space, "<input type=\"checkbox\"", its
    // other attributes (no angle bracket) and "/>": its "<li" gets the
    // class. One pass, left to right; most pages have no task list at all.
    static const QLatin1String item("<li>");
    static const QLatin1String checkbox("<input type=\"checkbox\"");
    static const QLatin1String itemClass(" class=\"task-item\"");
    static const HtmlScan::WordFinder findCheckbox(checkbox);
    static const HtmlScan::WordFinder findItem(item);
    if (findCheckbox.indexIn(html) < 0)
        return html;
    const auto isSpace = [](QChar c) {
        const ushort u = c.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    const int size = html.size();
    QString result;
    int copied = 0;
    for (int at = findItem.indexIn(html); at >= 0; at = findItem.indexIn(html, at)) {
        int pos = at + item.size();
        while (pos < size && isSpace(html.at(pos)))
            ++pos;
        if (!HtmlScan::hasAt(html, pos, checkbox)) {
            at += item.size();
            continue;
        }
        const int attributes = pos + checkbox.size();
        int end = attributes;
        while (end < size && !isAngle(html.at(end)))
            ++end;
        if (end >= size || html.at(end) != QLatin1Char('>') || end - 1 < attributes
            || html.at(end - 1) != QLatin1Char('/')) {
            at += item.size();
            continue;
        }
        if (result.isNull())
            result.reserve(size + 64);
        const int nameEnd = at + 3; // after "<li"
        result.append(QStringView(html).mid(copied, nameEnd - copied));
        result.append(itemClass);
        copied = nameEnd;
        at = end + 1;
    }
    if (result.isNull())
        return html;
    result.append(QStringView(html).mid(copied));
    return result;
}

QString ProjectSiteGenerator::injectDocLayoutConfig(const QString &html)
{
    return insertBeforeHeadEnd(html, docLayoutConfig());
}

QString ProjectSiteGenerator::injectRunningModeConfig(const QString &html, const QString &sourceFile,
                                                      qint64 projectLastModified, bool isContentPage,
                                                      bool isDirectoryPage, const QString &pageTemplate,
                                                      const QString &siteKey)
{
    if (!html.contains(HEAD_END))
        return html;
    QVariantHash values;
    values.insert(QStringLiteral("sourceFile"), sourceFile);
    values.insert(QStringLiteral("projectLastModified"), projectLastModified);
    values.insert(QStringLiteral("isContentPage"), isContentPage);
    values.insert(QStringLiteral("isDirectoryPage"), isDirectoryPage);
    values.insert(QStringLiteral("pageTemplate"), pageTemplate);
    values.insert(QStringLiteral("siteKey"), siteKey);
    // The run's token, which designer calls that change the project carry,
    // is put into a page only as the server sends it (LocalAccess): a file
    // in the output folder is readable by other users of the machine.
    Mustache::QtVariantContext context{QVariant(values)};
    Mustache::Renderer renderer;
    // The designer's scripts come with the settings they read: only pages
    // the local server serves carry them, never an exported page.
    static const QString designerScripts = QStringLiteral(
        "\n<script src=\"/plugins/designer-helpers.js\" defer></script>"
        "\n<script src=\"/plugins/designer.js\" defer></script>\n");
    return insertBeforeHeadEnd(html, renderer.render(runningModeConfig(), &context) + designerScripts);
}

QString ProjectSiteGenerator::siteKey() const
{
    const QByteArray named = QDir::cleanPath(m_projectPath).toUtf8() + '\n' + QDir::cleanPath(m_outputPath).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(named, QCryptographicHash::Sha256).toHex().left(24));
}

QString ProjectSiteGenerator::removeDataAttributes(const QString &html)
{
    // The designer's own attributes, each with the white space before it.
    // One pass over the page: it is called for every page of an export.
    static const QLatin1String names[] = {
        QLatin1String("block-id"),       QLatin1String("name"),         QLatin1String("type"),
        QLatin1String("scope"),          QLatin1String("stylable"),     QLatin1String("removable"),
        QLatin1String("removable-names"), QLatin1String("preview-desc"), QLatin1String("page-template-id"),
        QLatin1String("code-editable")};
    static const QLatin1String prefix("data-");

    QString result;
    int copied = 0;
    const auto isAsciiSpace = [](QChar c) {
        const ushort u = c.unicode();
        return u == ' ' || (u >= '\t' && u <= '\r');
    };
    // Pages are long and the attributes few.
    static const HtmlScan::WordFinder findPrefix(prefix);
    for (int at = findPrefix.indexIn(html); at >= 0; at = findPrefix.indexIn(html, at + prefix.size())) {
        int start = at;
        while (start > copied && isAsciiSpace(html.at(start - 1)))
            --start;
        if (start == at)
            continue;
        const int nameStart = at + prefix.size();
        int valueStart = -1;
        for (const QLatin1String &name : names) {
            const int quote = nameStart + name.size();
            if (HtmlScan::hasAt(html, nameStart, name) && HtmlScan::hasAt(html, quote, QLatin1String("=\""))) {
                valueStart = quote + 2;
                break;
            }
        }
        if (valueStart < 0)
            continue;
        const int end = html.indexOf(QLatin1Char('"'), valueStart);
        if (end < 0)
            break;
        if (result.isNull())
            result.reserve(html.size());
        result.append(QStringView(html).mid(copied, start - copied));
        copied = end + 1;
        at = end + 1 - prefix.size();
    }
    if (result.isNull())
        return html;
    result.append(QStringView(html).mid(copied));
    return result;
}

bool ProjectSiteGenerator::compareContentTemplateRelativePath(const QString &first, const QString &second)
{
    const int firstDepth = first.count(QLatin1Char('/'));
    const int secondDepth = second.count(QLatin1Char('/'));
    if (firstDepth != secondDepth)
        return firstDepth > secondDepth;
    return QString::compare(first, second, Qt::CaseInsensitive) < 0;
}

QString ProjectSiteGenerator::convertLinkPaths(const QString &sourcePath, const QString &html) const
{
    return convertLinkPaths(m_projectPath, m_generatorMode, sourcePath, html);
}

QString ProjectSiteGenerator::convertLinkPaths(const QString &projectPath, SiteGeneratorMode mode,
                                               const QString &sourcePath, const QString &html)
{
    const QDir sourceDir = QFileInfo(sourcePath).dir();
    // Each tag is rewritten where its address changes; the text between
    // tags is kept. The page is copied only once something changes.
    QString result;
    int last = 0;
    const auto replace = [&](int from, int to, const QString &with) {
        if (result.isNull())
            result.reserve(html.size() + html.size() / 8);
        result += QStringView(html).mid(last, from - last);
        result += with;
        last = to;
    };
    LinkInfo::TagMatch match;
    LinkInfo::TagFinder tags(html);
    while (tags.next(&match)) {
        const bool isImage = match.srcStart >= 0;
        const QStringView written = isImage ? QStringView(html).mid(match.srcStart, match.srcEnd - match.srcStart)
                                            : QStringView(html).mid(match.hrefStart, match.hrefEnd - match.hrefStart);
        QString address = written.toString();
        if (startsWithScheme(address, QStringLiteral("data:")))
            continue;

        if (startsWithScheme(address, QStringLiteral("file:"))) {
            address = sourceDir.relativeFilePath(QUrl(address, QUrl::TolerantMode).toLocalFile());
        } else if (FileUtils::isParent(projectPath, address)) {
            address = sourceDir.relativeFilePath(address);
        }

        const QString url = siteAddress(address, mode);
        if (!isImage) {
            // A link tag holds one address, the one found: only it changes,
            // and a link whose address stays as written is left as it stands.
            if (url != written)
                replace(match.hrefStart, match.hrefEnd, url);
            continue;
        }
        LinkInfo link;
        link.tag = html.mid(match.start, match.end - match.start);
        link.url = url;
        replace(match.start, match.end, link.toHtml());
    }
    if (result.isNull())
        return html;
    result += QStringView(html).mid(last);
    return result;
}
