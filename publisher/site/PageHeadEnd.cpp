/*
 * Finds where a page's head ends and puts code in just before it. A plain text search settles
 * pages that hold "</head>" once or not at all. The slower Gumbo parse runs only when the text
 * holds it several times, and the first match stands in when the parse gives no usable place.
 */
#include "publisher/site/PageHeadEnd.h"

#include "core/html/WordFinder.h"

#include <gumbo.h>

namespace {
const QLatin1String HEAD_END("</head>");

const GumboNode *headOf(const GumboNode *root)
{
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    // Text and comments may stand among the children, and v is a union: the tag is read only once
    // the type says element.
    const GumboVector &children = root->v.element.children;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_HEAD)
            return child;
    }
    return nullptr;
}
} // namespace

int PageHeadEnd::position(const QString &html)
{
    static const HtmlScan::WordFinder findHeadEnd(HEAD_END);
    const int first = findHeadEnd.indexIn(html);
    if (first < 0)
        return -1;
    // A page whose text holds one "</head>" has its head end there, or has
    // none a script put before the text would run at (and the site settings
    // refuse such code).
    if (findHeadEnd.indexIn(html, first + HEAD_END.size()) < 0)
        return first;
    const QByteArray bytes = html.toUtf8();
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, bytes.constData(), size_t(bytes.size()));
    int at = first;
    if (output) {
        if (const GumboNode *head = headOf(output->root)) {
            // Gumbo counts UTF-8 bytes, QString UTF-16 units, so the text up to the offset is
            // decoded and measured: after "<head>é" offset 8 becomes index 7.
            const unsigned int offset = head->v.element.end_pos.offset;
            if (offset > 0 && offset <= unsigned(bytes.size()))
                at = QString::fromUtf8(bytes.constData(), int(offset)).size();
        }
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    return at;
}

QString PageHeadEnd::insertBefore(const QString &html, const QString &code)
{
    const int at = position(html);
    if (at < 0)
        return html;
    QString result;
    result.reserve(html.size() + code.size());
    result.append(QStringView(html).left(at));
    result.append(code);
    result.append(QStringView(html).mid(at));
    return result;
}
