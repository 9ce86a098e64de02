#include "publisher/designer/PageCodeSnippet.h"

#include "core/db/ProjectMetadata.h"
#include "publisher/site/PageHeadEnd.h"

#include <QCoreApplication>

#include <QRegularExpression>
#include <QStringList>

#include <gumbo.h>

#include <vector>

namespace {
const char PROBE_ATTRIBUTE[] = "data-qd-code-end";

// Whether the tree holds the probe as a running script: an HTML script
// element outside any template (whose content never runs).
bool holdsProbe(const GumboNode *node)
{
    if (node->type != GUMBO_NODE_ELEMENT)
        return false;
    const GumboElement &element = node->v.element;
    if (element.tag == GUMBO_TAG_SCRIPT && element.tag_namespace == GUMBO_NAMESPACE_HTML
        && gumbo_get_attribute(&element.attributes, PROBE_ATTRIBUTE))
        return true;
    for (unsigned int i = 0; i < element.children.length; ++i) {
        if (holdsProbe(static_cast<const GumboNode *>(element.children.data[i])))
            return true;
    }
    return false;
}

// The parser reads "noscript" as a browser with scripts off does (its content
// as markup); a browser with scripts on reads it as raw text, up to its end
// tag. Another raw-text element the code does not use takes its place, so
// that the parser reads it the browser's way.
QString withNoscriptAsRawText(const QString &code)
{
    static const QRegularExpression noscript(QStringLiteral("(</?)noscript"), QRegularExpression::CaseInsensitiveOption);
    if (!code.contains(noscript))
        return code;
    QString standIn = QStringLiteral("noembed");
    for (const QString &name : {QStringLiteral("noembed"), QStringLiteral("noframes"), QStringLiteral("xmp"),
                                QStringLiteral("iframe"), QStringLiteral("style")}) {
        if (!code.contains(name, Qt::CaseInsensitive)) {
            standIn = name;
            break;
        }
    }
    QString text = code;
    return text.replace(noscript, QStringLiteral("\\1") + standIn);
}
} // namespace

bool PageCodeSnippet::leavesNothingOpen(const QString &code)
{
    const QByteArray page = "<!DOCTYPE html><html><head></head><body>" + withNoscriptAsRawText(code).toUtf8()
        + "<script " + PROBE_ATTRIBUTE + "></script></body></html>";
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
    const bool found = output && holdsProbe(output->root);
    if (output)
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    return found;
}

namespace {
const char HEAD_PROBE_ATTRIBUTE[] = "data-qd-head-end";

struct PageReading
{
    bool headProbeRuns = false;
    bool bodyProbeRuns = false;
    bool baseAddress = false;
};

// Walks the tree with a stack of its own: a snippet may nest deeply.
PageReading readPage(const GumboNode *root)
{
    PageReading reading;
    std::vector<const GumboNode *> open{root};
    while (!open.empty()) {
        const GumboNode *node = open.back();
        open.pop_back();
        if (!node || node->type != GUMBO_NODE_ELEMENT)
            continue;
        const GumboElement &element = node->v.element;
        // What a template holds never runs nor counts.
        if (element.tag == GUMBO_TAG_TEMPLATE)
            continue;
        if (element.tag_namespace == GUMBO_NAMESPACE_HTML) {
            if (element.tag == GUMBO_TAG_SCRIPT) {
                reading.headProbeRuns |= gumbo_get_attribute(&element.attributes, HEAD_PROBE_ATTRIBUTE) != nullptr;
                reading.bodyProbeRuns |= gumbo_get_attribute(&element.attributes, PROBE_ATTRIBUTE) != nullptr;
            } else if (element.tag == GUMBO_TAG_BASE && gumbo_get_attribute(&element.attributes, "href")) {
                reading.baseAddress = true;
            }
        }
        for (unsigned int i = 0; i < element.children.length; ++i)
            open.push_back(static_cast<const GumboNode *>(element.children.data[i]));
    }
    return reading;
}
} // namespace

QString PageCodeSnippet::whyDesignerWouldNotRun(const QString &afterHeadStart, const QString &beforeHeadEnd,
                                                const QString &afterBodyStart, const QString &beforeBodyEnd)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("PageCodeSnippet", text); };
    // The page start of the site's templates, the snippets in their places.
    QString page = QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n")
        + withNoscriptAsRawText(afterHeadStart)
        + QStringLiteral("\n<meta charset=\"utf-8\">\n<title>Page</title>\n") + withNoscriptAsRawText(beforeHeadEnd)
        + QStringLiteral("\n</head>\n<body class=\"site\">\n") + withNoscriptAsRawText(afterBodyStart)
        + QStringLiteral("\n<main id=\"main\"><p>Text</p></main>\n") + withNoscriptAsRawText(beforeBodyEnd)
        + QStringLiteral("\n<script ") + QLatin1String(PROBE_ATTRIBUTE) + QStringLiteral("></script>\n</body>\n</html>\n");
    // The program's scripts, put in as the server puts them into every page.
    page = PageHeadEnd::insertBefore(page, QStringLiteral("<script ") + QLatin1String(HEAD_PROBE_ATTRIBUTE)
                                               + QStringLiteral("></script>"));
    const QByteArray bytes = page.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
    if (!output)
        return tr("the page could not be read");
    const PageReading reading = readPage(output->root);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    if (reading.baseAddress)
        return tr("it holds a <base> element with an address: the pages would load the designer's scripts, and "
                  "resolve every link, from that address");
    if (!reading.headProbeRuns || !reading.bodyProbeRuns)
        return tr("together they leave the end of the head or of the body inside something open (a comment, a "
                  "script, a style, an attribute or another element): the designer's scripts would not run");
    return QString();
}

bool PageCodeSnippet::isSnippetName(const QString &dataName)
{
    return dataName == ProjectMetadata::CODE_AFTER_HEAD_START || dataName == ProjectMetadata::CODE_BEFORE_HEAD_END
        || dataName == ProjectMetadata::CODE_AFTER_BODY_START || dataName == ProjectMetadata::CODE_BEFORE_BODY_END;
}
