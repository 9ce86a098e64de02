#include "app/preview/PreviewTreeWriter.h"

#include "app/preview/PreviewHtmlParse.h"
#include "app/preview/PreviewLineBreaks.h"
#include "app/preview/PreviewPictureVersion.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>
#include <QVector>

#include <cstring>

#include <gumbo.h>

namespace {

using QyWriterMarking = PreviewLineBreaks::Marking;

// Elements left out with all they hold: those that run a script, and those
// that bring in a document or a plugin of their own, or change where the
// page's addresses point.
bool qyWriterLeftOut(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_BASE:
        return true;
    default:
        return false;
    }
}

// Whether an attribute's value, as a browser reads an address (tabs and line
// breaks anywhere and leading spaces and controls dropped, the scheme in any
// case), is a script address.
bool qyWriterScriptAddress(const char *value)
{
    static const QByteArray scheme("javascript:");
    QByteArray start;
    for (const char *c = value; *c && start.size() < scheme.size(); ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte == '\t' || byte == '\n' || byte == '\r' || (start.isEmpty() && byte <= 0x20))
            continue;
        start.append(char(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
    }
    return start == scheme;
}

// Attributes left out: event handlers, script addresses, a frame's own
// document, and names that no start tag could give again.
bool qyWriterAttributeLeftOut(const GumboAttribute *attribute)
{
    const char *name = attribute->name;
    if (!*name || ((name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N'))
        || qyWriterScriptAddress(attribute->value) || qstricmp(name, "srcdoc") == 0)
        return true;
    for (const char *c = name; *c; ++c) {
        if (std::strchr(" \t\n\f\r\"'<>/=", *c))
            return true;
    }
    return false;
}

// HTML elements that have no end tag.
bool qyWriterVoid(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
        return true;
    default:
        return false;
    }
}

// The element's name as a start tag gives it again: an HTML element's in
// lower case, an SVG element's in its own case, a MathML element's in lower
// case; empty for an element of no name.
QString qyWriterName(const GumboElement &element)
{
    QByteArray name;
    if (element.tag != GUMBO_TAG_UNKNOWN) {
        name = gumbo_normalized_tagname(element.tag);
    } else {
        GumboStringPiece written = element.original_tag;
        if (!written.data || written.length == 0)
            return QString();
        gumbo_tag_from_original_text(&written);
        name = QByteArray(written.data, int(written.length)).toLower();
    }
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
        const GumboStringPiece piece{name.constData(), size_t(name.size())};
        if (const char *svgName = gumbo_normalize_svg_tagname(&piece))
            name = svgName;
    }
    for (const char c : qAsConst(name)) {
        if (std::strchr(" \t\n\f\r/>", c) || c == 0)
            return QString();
    }
    return QString::fromUtf8(name);
}

void qyWriterAttributeValue(const char *value, QString *out)
{
    // The same escapes as text: a value is always written in double quotes.
    PreviewLineBreaks::appendEscaped(QString::fromUtf8(value), out);
}

// A picture file's address in the page names the file's version too
// (PreviewPictureVersion): a picture changed on disk is a new address, which
// the engine reads anew instead of showing what it keeps of the old one.
void qyWriterPictureVersion(const char *value, QString *out)
{
    const QUrl url(QString::fromUtf8(value));
    if (!url.isLocalFile() || url.hasQuery())
        return;
    out->append(PreviewPictureVersion::query(url.toLocalFile()));
}

void qyWriterStartTag(const QString &name, const GumboElement &element, QString *out)
{
    const bool picture = element.tag == GUMBO_TAG_IMG && element.tag_namespace == GUMBO_NAMESPACE_HTML;
    out->append(QLatin1Char('<')).append(name);
    for (unsigned int i = 0; i < element.attributes.length; ++i) {
        const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
        if (qyWriterAttributeLeftOut(attribute))
            continue;
        out->append(QLatin1Char(' '));
        switch (attribute->attr_namespace) {
        case GUMBO_ATTR_NAMESPACE_XLINK:
            out->append(QLatin1String("xlink:"));
            break;
        case GUMBO_ATTR_NAMESPACE_XML:
            out->append(QLatin1String("xml:"));
            break;
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            if (qstrcmp(attribute->name, "xmlns") != 0)
                out->append(QLatin1String("xmlns:"));
            break;
        default:
            break;
        }
        out->append(QString::fromUtf8(attribute->name)).append(QLatin1String("=\""));
        qyWriterAttributeValue(attribute->value, out);
        if (picture && qstrcmp(attribute->name, "src") == 0)
            qyWriterPictureVersion(attribute->value, out);
        out->append(QLatin1Char('"'));
    }
    out->append(QLatin1Char('>'));
}

// How the text inside an element is written.
QyWriterMarking qyWriterMarkingInside(const GumboElement &element, QyWriterMarking outside)
{
    if (outside == QyWriterMarking::None || element.tag_namespace != GUMBO_NAMESPACE_HTML)
        return QyWriterMarking::None;
    switch (element.tag) {
    // Text kept as written lays out as one line per line of the source:
    // its long runs are cut, its shaped text is left whole.
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
        return QyWriterMarking::LongRunsOnly;
    // Text that is not laid out as running text.
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
        return QyWriterMarking::None;
    default:
        return outside;
    }
}

// The text of a text node, without the page's own markup after the
// document that raw text left open at its end (plaintext, a style or text
// field never closed) took in.
QString qyWriterText(const GumboText &node, const char *page, int documentEnd)
{
    const int length = int(qstrlen(node.text));
    const GumboStringPiece &original = node.original_text;
    if (original.data) {
        const int start = int(original.data - page);
        const int end = start + int(original.length);
        if (end > documentEnd && start <= documentEnd && length == int(original.length))
            return QString::fromUtf8(node.text, documentEnd - start);
    }
    return QString::fromUtf8(node.text, length);
}

// The element's text, as one string (a raw text element holds one node).
QString qyWriterTextOf(const GumboElement &element, const char *page, int documentEnd)
{
    QString text;
    for (unsigned int i = 0; i < element.children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
            text += qyWriterText(child->v.text, page, documentEnd);
    }
    return text;
}

// The element of the page's own that begins at the given byte of the page,
// among the node's children.
const GumboNode *qyWriterPageElement(const GumboNode *node, GumboTag tag, int at)
{
    const GumboVector *children = node ? PreviewHtmlParse::children(node) : nullptr;
    if (!children)
        return nullptr;
    for (unsigned int i = 0; i < children->length; ++i) {
        const auto *child = static_cast<const GumboNode *>(children->data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag
            && (at < 0 || int(child->v.element.start_pos.offset) == at))
            return child;
    }
    return nullptr;
}

// Whether the node holds anything of the document: a node the document
// wrote, not one the parser made again for the page's own text after it (a
// formatting element left open, around a line break of the page).
bool qyWriterHoldsDocument(const GumboNode *top, const char *page, int documentEnd)
{
    QVector<const GumboNode *> pending{top};
    while (!pending.isEmpty()) {
        const GumboNode *node = pending.takeLast();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) {
            const char *at = node->v.text.original_text.data;
            if (at && at - page < documentEnd)
                return true;
            continue;
        }
        const GumboElement &element = node->v.element;
        if (!(node->parse_flags & GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT) && element.original_tag.data
            && element.original_tag.data - page < documentEnd)
            return true;
        for (unsigned int i = 0; i < element.children.length; ++i)
            pending.append(static_cast<const GumboNode *>(element.children.data[i]));
    }
    return false;
}

// The nodes that hold the document, in order: the content element's, then
// those that the document's end tags left after it, in the wrapper and in
// the body.
QVector<const GumboNode *> qyWriterDocumentNodes(const GumboNode *document, const char *page, int documentEnd)
{
    static const int wrapperAt = int(QByteArray(PreviewHtmlParse::PAGE_HEAD).indexOf("<div"));
    static const int contentAt = int(QByteArray(PreviewHtmlParse::PAGE_HEAD).indexOf("<main"));
    const GumboNode *html = qyWriterPageElement(document, GUMBO_TAG_HTML, -1);
    const GumboNode *body = qyWriterPageElement(html, GUMBO_TAG_BODY, -1);
    const GumboNode *wrapper = qyWriterPageElement(body, GUMBO_TAG_DIV, wrapperAt);
    const GumboNode *content = qyWriterPageElement(wrapper, GUMBO_TAG_MAIN, contentAt);
    QVector<const GumboNode *> nodes;
    const auto append = [&](const GumboNode *parent, const GumboNode *after) {
        if (!parent)
            return;
        const GumboVector &children = parent->v.element.children;
        bool past = after == nullptr;
        for (unsigned int i = 0; i < children.length; ++i) {
            const auto *child = static_cast<const GumboNode *>(children.data[i]);
            if (past && (!after || qyWriterHoldsDocument(child, page, documentEnd)))
                nodes.append(child);
            past = past || child == after;
        }
    };
    if (!content) {
        append(body, nullptr);
        return nodes;
    }
    append(content, nullptr);
    append(wrapper, content);
    append(body, wrapper);
    return nodes;
}

} // namespace

QString PreviewTreeWriter::write(const PreviewHtmlParse &parse)
{
    const GumboNode *document = parse.documentNode();
    if (!document)
        return QString();
    const char *page = parse.page().constData();
    const int documentEnd = parse.documentEnd();
    QString out;
    out.reserve(parse.documentEnd() - parse.documentStart() + 64);
    // Each entry a node to write, or (element set) the end tag of an
    // element whose content is written.
    struct Step
    {
        const GumboNode *node;
        QyWriterMarking marking;
        QString endTag;
    };
    QVector<Step> pending;
    const QVector<const GumboNode *> nodes = qyWriterDocumentNodes(document, page, documentEnd);
    for (int i = nodes.size(); i > 0; --i)
        pending.append({nodes.at(i - 1), QyWriterMarking::All, QString()});
    while (!pending.isEmpty()) {
        Step step = pending.takeLast();
        if (!step.node) {
            out.append(step.endTag);
            continue;
        }
        const GumboNode *node = step.node;
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            // The page's own text after the document is not the document's.
            if (node->v.text.original_text.data && node->v.text.original_text.data - page >= documentEnd)
                continue;
            PreviewLineBreaks::appendMarked(qyWriterText(node->v.text, page, documentEnd), step.marking, &out);
            continue;
        case GUMBO_NODE_COMMENT:
            // As the parser read it: no comment holds its end.
            if (!node->v.text.original_text.data || node->v.text.original_text.data - page < documentEnd)
                out.append(QLatin1String("<!--") + QString::fromUtf8(node->v.text.text) + QLatin1String("-->"));
            continue;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            break;
        default:
            continue;
        }
        const GumboElement &element = node->v.element;
        if (qyWriterLeftOut(element.tag))
            continue;
        const QyWriterMarking inside = qyWriterMarkingInside(element, step.marking);
        QString name = qyWriterName(element);
        if (name.isEmpty()) {
            // No start tag gives the element again: its content stands in
            // its place.
            for (unsigned int i = element.children.length; i > 0; --i)
                pending.append({static_cast<const GumboNode *>(element.children.data[i - 1]), step.marking, {}});
            continue;
        }
        const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
        if (html && (element.tag == GUMBO_TAG_XMP || element.tag == GUMBO_TAG_PLAINTEXT)) {
            // Text kept as written, as preformatted text, which can hold
            // the marks of its long runs.
            qyWriterStartTag(QStringLiteral("pre"), element, &out);
            out.append(QLatin1Char('\n'));
            PreviewLineBreaks::appendMarked(qyWriterTextOf(element, page, documentEnd), inside, &out);
            out.append(QLatin1String("</pre>"));
            continue;
        }
        qyWriterStartTag(name, element, &out);
        if (html && qyWriterVoid(element.tag))
            continue;
        if (html && (element.tag == GUMBO_TAG_STYLE || element.tag == GUMBO_TAG_TEXTAREA
                     || element.tag == GUMBO_TAG_TITLE)) {
            // Raw text as written; a text field's text, which no mark may
            // cut, shortened where a run is long.
            if (element.tag == GUMBO_TAG_STYLE) {
                out.append(qyWriterTextOf(element, page, documentEnd));
            } else if (element.tag == GUMBO_TAG_TEXTAREA) {
                out.append(QLatin1Char('\n'));
                PreviewLineBreaks::appendShortened(qyWriterTextOf(element, page, documentEnd), &out);
            } else {
                PreviewLineBreaks::appendEscaped(qyWriterTextOf(element, page, documentEnd), &out);
            }
            out.append(QLatin1String("</")).append(name).append(QLatin1Char('>'));
            continue;
        }
        // The parser drops a line break right after these start tags: one
        // the text begins with is written twice.
        if (html && (element.tag == GUMBO_TAG_PRE || element.tag == GUMBO_TAG_LISTING)
            && element.children.length > 0) {
            const auto *first = static_cast<const GumboNode *>(element.children.data[0]);
            if ((first->type == GUMBO_NODE_TEXT || first->type == GUMBO_NODE_WHITESPACE)
                && first->v.text.text[0] == '\n')
                out.append(QLatin1Char('\n'));
        }
        pending.append({nullptr, inside, QLatin1String("</") + name + QLatin1Char('>')});
        for (unsigned int i = element.children.length; i > 0; --i)
            pending.append({static_cast<const GumboNode *>(element.children.data[i - 1]), inside, {}});
    }
    return out;
}
