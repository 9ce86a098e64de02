#include "publisher/designer/PageCodeSnippet.h"

#include "core/db/ProjectMetadata.h"

#include <QRegularExpression>
#include <QStringList>

#include <gumbo.h>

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

bool PageCodeSnippet::isSnippetName(const QString &dataName)
{
    return dataName == ProjectMetadata::CODE_AFTER_HEAD_START || dataName == ProjectMetadata::CODE_BEFORE_HEAD_END
        || dataName == ProjectMetadata::CODE_AFTER_BODY_START || dataName == ProjectMetadata::CODE_BEFORE_BODY_END;
}
