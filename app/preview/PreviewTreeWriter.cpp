#include "app/preview/PreviewTreeWriter.h"

#include "app/preview/PreviewHtmlParse.h"
#include "app/preview/PreviewLineBreaks.h"
#include "app/preview/PreviewPictureVersion.h"
#include "utils/QtLog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>
#include <QStringList>
#include <QVector>

#include <cstring>
#include <memory>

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

// Whether an attribute's value names a script address anywhere in it: a
// value may be one address, or a list of them (an animation's values, a
// refresh's "1;url=…", a picture's candidates), so the whole value is
// searched, as a browser reads an address (tabs and line breaks anywhere
// dropped, the scheme in any case).
bool qyWriterScriptAddress(const char *value)
{
    QByteArray read;
    read.reserve(int(qstrlen(value)));
    for (const char *c = value; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte != '\t' && byte != '\n' && byte != '\r')
            read.append(char(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
    }
    return read.contains("javascript:");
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
// case; empty for an element of no name. The parser lowers the ASCII
// letters of a name only, and so does this: a name of other letters in
// capitals ("x-Ärger") is read back, and styled, as written.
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
        name = QByteArray(written.data, int(written.length));
        for (char &c : name) {
            if (c >= 'A' && c <= 'Z')
                c = char(c + ('a' - 'A'));
        }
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

// Writes the start tag; whether an attribute was left out. A picture
// file's address names its version (an address read back with one is
// written as it is).
bool qyWriterStartTag(const QString &name, const GumboElement &element, QString *out)
{
    bool leftOut = false;
    const bool picture = element.tag == GUMBO_TAG_IMG && element.tag_namespace == GUMBO_NAMESPACE_HTML;
    out->append(QLatin1Char('<')).append(name);
    for (unsigned int i = 0; i < element.attributes.length; ++i) {
        const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
        if (qyWriterAttributeLeftOut(attribute)) {
            leftOut = true;
            continue;
        }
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
    return leftOut;
}

// Where the children of a written element stand, as the parser reads a
// start tag there: in HTML (below an HTML element, or an SVG or MathML
// element that holds HTML), in a MathML text element (HTML, but for mglyph
// and malignmark), in SVG or MathML, or in a MathML annotation-xml holding
// neither (SVG may begin there).
enum class QyPlace { Html, MathText, Svg, MathMl, Annotation };

// The place inside a written element.
QyPlace qyWriterPlaceInside(const GumboElement &element)
{
    switch (element.tag_namespace) {
    case GUMBO_NAMESPACE_SVG:
        return element.tag == GUMBO_TAG_FOREIGNOBJECT || element.tag == GUMBO_TAG_DESC || element.tag == GUMBO_TAG_TITLE
            ? QyPlace::Html
            : QyPlace::Svg;
    case GUMBO_NAMESPACE_MATHML:
        switch (element.tag) {
        case GUMBO_TAG_MI:
        case GUMBO_TAG_MO:
        case GUMBO_TAG_MN:
        case GUMBO_TAG_MS:
        case GUMBO_TAG_MTEXT:
            return QyPlace::MathText;
        case GUMBO_TAG_ANNOTATION_XML: {
            const GumboAttribute *encoding = gumbo_get_attribute(&element.attributes, "encoding");
            return encoding
                    && (qstricmp(encoding->value, "text/html") == 0
                        || qstricmp(encoding->value, "application/xhtml+xml") == 0)
                ? QyPlace::Html
                : QyPlace::Annotation;
        }
        default:
            return QyPlace::MathMl;
        }
    default:
        return QyPlace::Html;
    }
}

// Start tags that end foreign content: read in SVG or MathML, they close it
// and stand in HTML.
bool qyWriterLeavesForeign(const QString &name, const GumboElement &element)
{
    static const QStringList names{
        QStringLiteral("b"),      QStringLiteral("big"),    QStringLiteral("blockquote"), QStringLiteral("body"),
        QStringLiteral("br"),     QStringLiteral("center"), QStringLiteral("code"),       QStringLiteral("dd"),
        QStringLiteral("div"),    QStringLiteral("dl"),     QStringLiteral("dt"),         QStringLiteral("em"),
        QStringLiteral("embed"),  QStringLiteral("h1"),     QStringLiteral("h2"),         QStringLiteral("h3"),
        QStringLiteral("h4"),     QStringLiteral("h5"),     QStringLiteral("h6"),         QStringLiteral("head"),
        QStringLiteral("hr"),     QStringLiteral("i"),      QStringLiteral("img"),        QStringLiteral("li"),
        QStringLiteral("listing"), QStringLiteral("menu"),  QStringLiteral("meta"),       QStringLiteral("nobr"),
        QStringLiteral("ol"),     QStringLiteral("p"),      QStringLiteral("pre"),        QStringLiteral("ruby"),
        QStringLiteral("s"),      QStringLiteral("small"),  QStringLiteral("span"),       QStringLiteral("strong"),
        QStringLiteral("strike"), QStringLiteral("sub"),    QStringLiteral("sup"),        QStringLiteral("table"),
        QStringLiteral("tt"),     QStringLiteral("u"),      QStringLiteral("ul"),         QStringLiteral("var")};
    const QString lower = name.toLower();
    if (names.contains(lower))
        return true;
    return lower == QLatin1String("font")
        && (gumbo_get_attribute(&element.attributes, "color") || gumbo_get_attribute(&element.attributes, "face")
            || gumbo_get_attribute(&element.attributes, "size"));
}

// Whether the element's start tag, written at the place, is read as this
// element again: an element of another namespace than the place gives
// cannot be written there (an HTML paragraph the parser left inside SVG,
// an HTML mglyph inside a MathML text element, an SVG shape below HTML).
bool qyWriterFits(const QString &name, const GumboElement &element, QyPlace place)
{
    const GumboNamespaceEnum space = element.tag_namespace;
    const bool svgRoot = space == GUMBO_NAMESPACE_SVG && element.tag == GUMBO_TAG_SVG;
    const bool mathRoot = space == GUMBO_NAMESPACE_MATHML && element.tag == GUMBO_TAG_MATH;
    switch (place) {
    case QyPlace::Html:
        return space == GUMBO_NAMESPACE_HTML ? element.tag != GUMBO_TAG_SVG && element.tag != GUMBO_TAG_MATH
                                             : svgRoot || mathRoot;
    case QyPlace::MathText:
        if (space == GUMBO_NAMESPACE_HTML)
            return element.tag != GUMBO_TAG_SVG && element.tag != GUMBO_TAG_MATH && element.tag != GUMBO_TAG_MGLYPH
                && element.tag != GUMBO_TAG_MALIGNMARK;
        return svgRoot || mathRoot
            || (space == GUMBO_NAMESPACE_MATHML
                && (element.tag == GUMBO_TAG_MGLYPH || element.tag == GUMBO_TAG_MALIGNMARK));
    case QyPlace::Svg:
        return space == GUMBO_NAMESPACE_SVG && !qyWriterLeavesForeign(name, element);
    case QyPlace::MathMl:
        return space == GUMBO_NAMESPACE_MATHML && !qyWriterLeavesForeign(name, element);
    case QyPlace::Annotation:
        return (space == GUMBO_NAMESPACE_MATHML || svgRoot) && !qyWriterLeavesForeign(name, element);
    }
    return false;
}

// How the text inside an HTML element is written.
QyWriterMarking qyWriterMarkingInside(const GumboElement &element, QyWriterMarking outside)
{
    if (outside == QyWriterMarking::None)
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
        return QyWriterMarking::None;
    default:
        return outside;
    }
}

// The text of a text node, without what the page's own markup after the
// document gave it: raw text left open at its end (plaintext, a style,
// text field or character data never closed) takes that markup in as
// written (it holds no character reference), other text the line breaks
// between its tags, which the parser read on past tags it left aside.
// Whether the text was cut is set in cut.
QString qyWriterText(const GumboText &node, const char *page, int documentEnd, bool *cut)
{
    QByteArray text(node.text);
    const GumboStringPiece &original = node.original_text;
    if (original.data) {
        const int start = int(original.data - page);
        const int end = start + int(original.length);
        if (end > documentEnd && start <= documentEnd) {
            const QByteArray tail(page + documentEnd, end - documentEnd);
            if (text.endsWith(tail)) {
                *cut = true;
                text.chop(tail.size());
            } else {
                int between = 0;
                bool inTag = false;
                for (const char c : tail) {
                    inTag = c == '<' || (inTag && c != '>');
                    between += !inTag && c != '>';
                }
                while (between-- > 0 && !text.isEmpty() && std::strchr(" \t\n\f\r", text.back())) {
                    *cut = true;
                    text.chop(1);
                }
            }
        }
    }
    return QString::fromUtf8(text);
}

// The element's text, as one string (a raw text element holds one node).
QString qyWriterTextOf(const GumboElement &element, const char *page, int documentEnd, bool *cut)
{
    QString text;
    for (unsigned int i = 0; i < element.children.length; ++i) {
        const auto *child = static_cast<const GumboNode *>(element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
            text += qyWriterText(child->v.text, page, documentEnd, cut);
        else
            *cut = true;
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
// the body (beside).
QVector<const GumboNode *> qyWriterDocumentNodes(const GumboNode *document, const char *page, int documentEnd,
                                                 bool *beside)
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
            if (past && (!after || qyWriterHoldsDocument(child, page, documentEnd))) {
                nodes.append(child);
                *beside = *beside || after;
            }
            past = past || child == after;
        }
    };
    if (!content) {
        *beside = true;
        append(body, nullptr);
        return nodes;
    }
    append(content, nullptr);
    append(wrapper, content);
    append(body, wrapper);
    return nodes;
}

// Whether a comment's text, written between "<!--" and "-->", is read back
// as that one comment.
bool qyWriterCommentReadsBack(const char *text)
{
    const QByteArray comment(text);
    return !comment.startsWith('>') && !comment.startsWith("->") && !comment.contains("--")
        && !comment.contains("<!-") && !comment.endsWith('-');
}

// Whether a comment is one of the marks the page is given (PreviewLineBreaks):
// text beside it is written as one run and marked again.
bool qyWriterMark(const GumboNode *node)
{
    return node->type == GUMBO_NODE_COMMENT && (!*node->v.text.text || qstrcmp(node->v.text.text, "run") == 0);
}

bool qyWriterTextNode(const GumboNode *node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

// What one writing of a tree found.
struct QyWriterReport
{
    // Something of the tree is not in the page: an element or attribute
    // left out, an element whose content stands in its place, a comment
    // that would not read back, text cut at the document's end or taken in
    // from the page after it.
    bool partial = false;
};

// What one writing writes of a parse: the nodes of the document from the
// first, so many of them (all when negative), with the elements shown as
// the text of their markup.
struct QyWriterInput
{
    int first = 0;
    int count = -1;
    const QSet<const GumboNode *> *asText = nullptr;
};

// Where the first "</form" end tag stands in the markup, -1 where none.
int qyWriterFormEndTag(const QByteArray &markup)
{
    for (int at = markup.indexOf("</"); at >= 0; at = markup.indexOf("</", at + 2)) {
        if (qstrnicmp(markup.constData() + at, "</form", 6) == 0 && at + 6 < markup.size()
            && std::strchr(" \t\n\f\r/>", markup.at(at + 6)))
            return at;
    }
    return -1;
}

// The text of a form's last run that the parser put after the form: the
// run read before the form's own end tag (it reads the run that ends at
// "</form>" as text after the form). Empty where the run stands after
// the end tag (a form end tag stands between the form's last content and
// the run: one after the run closes nothing), or where its text cannot be
// told from its source.
QString qyWriterFormTail(const GumboNode *form, const GumboNode *next, const char *page, int documentEnd)
{
    if (form->type != GUMBO_NODE_ELEMENT || form->v.element.tag != GUMBO_TAG_FORM
        || form->v.element.tag_namespace != GUMBO_NAMESPACE_HTML || !qyWriterTextNode(next))
        return QString();
    const GumboStringPiece &original = next->v.text.original_text;
    if (!original.data || original.data - page >= documentEnd)
        return QString();
    const int contentEnd = PreviewHtmlParse::sourceEnd(form, page);
    const int runStart = int(original.data - page);
    if (contentEnd > 0 && contentEnd < runStart
        && qyWriterFormEndTag(QByteArray::fromRawData(page + contentEnd, runStart - contentEnd)) >= 0)
        return QString();
    const QByteArray source = QByteArray::fromRawData(original.data, int(original.length));
    const int end = qyWriterFormEndTag(source);
    if (end <= 0 || original.data + end - page > documentEnd)
        return QString();
    const QByteArray before = source.left(end);
    QByteArray text;
    if (!before.contains('&') && !before.contains('<') && !before.contains('\r') && !before.contains('\0')) {
        text = before;
    } else {
        // The text as the parser reads it there: its character
        // references, line breaks and tags it leaves aside.
        const QByteArray body = "<body>" + before;
        GumboOutput *output
            = gumbo_parse_with_options(&kGumboDefaultOptions, body.constData(), size_t(body.size()));
        QVector<const GumboNode *> walk{output->root};
        while (!walk.isEmpty()) {
            const GumboNode *node = walk.takeLast();
            if (qyWriterTextNode(node)) {
                text += node->v.text.text;
            } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
                for (unsigned int i = node->v.element.children.length; i > 0; --i)
                    walk.append(static_cast<const GumboNode *>(node->v.element.children.data[i - 1]));
            }
        }
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    if (text.isEmpty() || !QByteArray(next->v.text.text).startsWith(text))
        return QString();
    return QString::fromUtf8(text);
}

// The markup of a node as the document wrote it, as text.
QString qyWriterSource(const GumboNode *node, const PreviewHtmlParse &parse)
{
    const char *page = parse.page().constData();
    int start = node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE
        ? int(node->v.element.start_pos.offset)
        : int(node->v.text.original_text.data ? node->v.text.original_text.data - page : 0);
    start = qMax(start, parse.documentStart());
    const int end = qMin(PreviewHtmlParse::sourceEnd(node, page), parse.documentEnd());
    return end > start ? QString::fromUtf8(page + start, end - start) : QString();
}

// One writing of the document of a parse (see PreviewTreeWriter::write).
QString qyWriteTree(const PreviewHtmlParse &parse, const QyWriterInput &input, QyWriterReport *report)
{
    const GumboNode *document = parse.documentNode();
    const char *page = parse.page().constData();
    const int documentEnd = parse.documentEnd();
    QString out;
    out.reserve(parse.documentEnd() - parse.documentStart() + 64);
    const auto partial = [report] { report->partial = true; };
    // Each entry a node to write, a run of text (node null, text set), or
    // the end tag of an element whose content is written (node null).
    struct Step
    {
        const GumboNode *node;
        // How text is marked here, and how the HTML below a foreign element
        // would be.
        QyWriterMarking marking;
        QyWriterMarking htmlMarking;
        QyPlace place;
        QString text;
        bool isText;
    };
    QVector<Step> pending;
    QVector<Step> level;
    // The last runs of forms, written inside them.
    QHash<const GumboNode *, QString> formTails;
    // The nodes of one level, in order, their text runs (text beside the
    // marks of a former writing) joined.
    const auto push = [&](const GumboNode *const *nodes, int count, QyWriterMarking marking,
                          QyWriterMarking htmlMarking, QyPlace place) {
        level.clear();
        for (int i = 0; i < count; ++i) {
            const GumboNode *node = nodes[i];
            // A mark stands between two pieces of text; an empty comment
            // elsewhere is the document's own.
            const bool mark = qyWriterMark(node) && i > 0 && i + 1 < count && qyWriterTextNode(nodes[i - 1])
                && qyWriterTextNode(nodes[i + 1]);
            if (qyWriterTextNode(node) || mark) {
                if (level.isEmpty() || !level.last().isText)
                    level.append({nullptr, marking, htmlMarking, place, QString(), true});
                if (mark)
                    continue;
                // The page's own text after the document is not the document's.
                const char *at = node->v.text.original_text.data;
                if (at && at - page >= documentEnd) {
                    partial();
                    continue;
                }
                bool cut = false;
                QString text = qyWriterText(node->v.text, page, documentEnd, &cut);
                if (cut)
                    partial();
                if (i > 0) {
                    const QString tail = qyWriterFormTail(nodes[i - 1], node, page, documentEnd);
                    if (!tail.isEmpty() && text.startsWith(tail)) {
                        formTails.insert(nodes[i - 1], tail);
                        text.remove(0, tail.size());
                    }
                }
                level.last().text += text;
                continue;
            }
            level.append({node, marking, htmlMarking, place, QString(), false});
        }
        for (int i = level.size(); i > 0; --i)
            pending.append(level.at(i - 1));
    };
    const auto pushChildren = [&](const GumboElement &element, QyWriterMarking marking, QyWriterMarking htmlMarking,
                                  QyPlace place) {
        push(reinterpret_cast<const GumboNode *const *>(element.children.data), int(element.children.length), marking,
             htmlMarking, place);
    };
    bool beside = false;
    const QVector<const GumboNode *> nodes = qyWriterDocumentNodes(document, page, documentEnd, &beside);
    const int first = qBound(0, input.first, nodes.size());
    const int count = input.count < 0 ? nodes.size() - first : qMin(input.count, nodes.size() - first);
    push(nodes.constData() + first, count, QyWriterMarking::All, QyWriterMarking::All, QyPlace::Html);
    while (!pending.isEmpty()) {
        const Step step = pending.takeLast();
        if (step.isText) {
            PreviewLineBreaks::appendMarked(step.text, step.marking, &out);
            continue;
        }
        if (!step.node) {
            out.append(step.text);
            continue;
        }
        const GumboNode *node = step.node;
        if (input.asText && input.asText->contains(node)) {
            PreviewLineBreaks::appendMarked(qyWriterSource(node, parse), step.marking, &out);
            continue;
        }
        if (node->type == GUMBO_NODE_COMMENT) {
            const char *at = node->v.text.original_text.data;
            if (at && at - page >= documentEnd)
                continue;
            // As the parser read it, where that reads back as the one comment.
            if (qyWriterCommentReadsBack(node->v.text.text))
                out.append(QLatin1String("<!--") + QString::fromUtf8(node->v.text.text) + QLatin1String("-->"));
            else
                partial();
            continue;
        }
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement &element = node->v.element;
        if (qyWriterLeftOut(element.tag)) {
            partial();
            continue;
        }
        const bool html = element.tag_namespace == GUMBO_NAMESPACE_HTML;
        const QString name = qyWriterName(element);
        // The engine reads an element of an older draft (command) as one
        // that has no end tag: one that holds anything is written as its
        // content.
        const bool heldByNone = html && element.children.length > 0 && name == QLatin1String("command");
        if (name.isEmpty() || heldByNone || !qyWriterFits(name, element, step.place)) {
            // No start tag gives the element again there: its content
            // stands in its place.
            partial();
            pushChildren(element, step.marking, step.htmlMarking, step.place);
            continue;
        }
        const QyPlace place = qyWriterPlaceInside(element);
        QyWriterMarking inside = QyWriterMarking::None;
        QyWriterMarking htmlInside = step.htmlMarking;
        if (html)
            htmlInside = inside = qyWriterMarkingInside(element, step.marking);
        else if (place == QyPlace::Html)
            inside = step.htmlMarking;
        // Text kept as written is given as preformatted text, which can
        // hold the marks of its long runs.
        const bool kept = html && (element.tag == GUMBO_TAG_XMP || element.tag == GUMBO_TAG_PLAINTEXT);
        const QString written = kept ? QStringLiteral("pre") : name;
        if (qyWriterStartTag(written, element, &out))
            partial();
        if (html && qyWriterVoid(element.tag))
            continue;
        if (html && (element.tag == GUMBO_TAG_STYLE || element.tag == GUMBO_TAG_TEXTAREA
                     || element.tag == GUMBO_TAG_TITLE)) {
            // Raw text as written; a text field's text, which no mark may
            // cut, shortened where a run is long.
            bool cut = false;
            const QString text = qyWriterTextOf(element, page, documentEnd, &cut);
            if (cut)
                partial();
            if (element.tag == GUMBO_TAG_STYLE) {
                out.append(text);
            } else if (element.tag == GUMBO_TAG_TEXTAREA) {
                out.append(QLatin1Char('\n'));
                PreviewLineBreaks::appendShortened(text, &out);
            } else {
                PreviewLineBreaks::appendEscaped(text, &out);
            }
            out.append(QLatin1String("</")).append(name).append(QLatin1Char('>'));
            continue;
        }
        pending.append({nullptr, inside, htmlInside, place, QLatin1String("</") + written + QLatin1Char('>'), false});
        const auto tail = formTails.constFind(node);
        if (tail != formTails.constEnd())
            pending.append({nullptr, inside, htmlInside, place, *tail, true});
        const int end = pending.size();
        pushChildren(element, inside, htmlInside, place);
        // The parser drops a line break right after these start tags: one
        // the text begins with is written twice.
        if (html && (kept || element.tag == GUMBO_TAG_PRE || element.tag == GUMBO_TAG_LISTING)
            && pending.size() > end && pending.last().isText && pending.last().text.startsWith(QLatin1Char('\n')))
            out.append(QLatin1Char('\n'));
    }
    return out;
}

// Rounds of reading the written page again before it is given up.
const int QY_WRITER_ROUNDS = 8;
// Writings tried, at most, to find the part of a page that never reads back
// as written, and the bytes read for them, at most, in pages of the
// document's size (and a few pages of any size).
const int QY_WRITER_SEARCHES = 200;
// Rounds of a try: a part that takes more to settle is shown as text.
const int QY_WRITER_TRIAL_ROUNDS = 3;
const int QY_WRITER_SEARCH_PAGES = 32;
const qint64 QY_WRITER_SEARCH_BYTES = 4 * 1024 * 1024;

enum class QySettling { Settled, Unsettled, NotShown };

// Reads the page again as the engine will read it, and writes it again from
// that reading (left out, cut and measured as the first), until writing the
// reading gives the page it was read from, in so many rounds at most: that
// page, in page; the bytes read are added to read, when given. Every page
// is read again, however usual its tree: an element the parser placed or
// made itself, text it moved, a second form whose first the document's end
// tag left open carry no mark of it in the tree.
QySettling qySettle(QString *page, int options, PreviewHtmlParse::Outcome *outcome, qint64 *read = nullptr,
                     int rounds = QY_WRITER_ROUNDS)
{
    for (int round = 0; round < rounds; ++round) {
        const PreviewHtmlParse again(page->toUtf8(), options);
        if (read)
            *read += again.page().size();
        if (!again.shown()) {
            *outcome = again.outcome();
            return QySettling::NotShown;
        }
        QyWriterReport report;
        QString rewritten = qyWriteTree(again, QyWriterInput(), &report);
        if (!report.partial && rewritten == *page)
            return QySettling::Settled;
        *page = std::move(rewritten);
    }
    return QySettling::Unsettled;
}

// Finds the parts of a page that never read back as written, and the page
// written with them as the text of their markup. The document's nodes are
// halved until each one that does not read back alone is found; inside
// each, the element whose markup shown as text lets it read back is looked
// for level by level, as deep as that holds. Each try is the reading of
// its own page, as the page itself.
class QyUnsettledSearch
{
public:
    explicit QyUnsettledSearch(const PreviewHtmlParse &parse)
        : m_parse(parse)
    {
        bool beside = false;
        m_nodes = qyWriterDocumentNodes(parse.documentNode(), parse.page().constData(), parse.documentEnd(), &beside);
        m_budget = QY_WRITER_SEARCH_BYTES + qint64(QY_WRITER_SEARCH_PAGES) * parse.page().size();
    }

    // Whether the parts were found; the outcome of a reading that was
    // not shown.
    bool find(PreviewHtmlParse::Outcome *outcome)
    {
        QVector<QPair<int, int>> ranges{{0, m_nodes.size()}};
        QVector<int> unsettled;
        while (!ranges.isEmpty()) {
            const QPair<int, int> range = ranges.takeLast();
            const QySettling settling = trial(range.first, range.second, nullptr, outcome);
            if (settling == QySettling::NotShown)
                return false;
            if (settling == QySettling::Settled)
                continue;
            if (range.second == 1) {
                unsettled.append(range.first);
                continue;
            }
            const int half = range.second / 2;
            ranges.append({range.first + half, range.second - half});
            ranges.append({range.first, half});
        }
        for (const int at : qAsConst(unsettled)) {
            const GumboNode *part = m_nodes.at(at);
            bool deeper = part->type == GUMBO_NODE_ELEMENT || part->type == GUMBO_NODE_TEMPLATE;
            while (deeper) {
                deeper = false;
                const GumboVector &children = part->v.element.children;
                for (unsigned int i = 0; i < children.length && !deeper; ++i) {
                    const auto *child = static_cast<const GumboNode *>(children.data[i]);
                    if (child->type != GUMBO_NODE_ELEMENT && child->type != GUMBO_NODE_TEMPLATE)
                        continue;
                    const QySettling settling = trial(at, 1, child, outcome);
                    if (settling == QySettling::NotShown)
                        return false;
                    if (settling == QySettling::Settled) {
                        part = child;
                        deeper = true;
                    }
                }
            }
            m_asText.insert(part);
        }
        QtLog::info() << "QyUnsettledSearch::find - parts=" << m_asText.size() << " tries=" << m_tries
                      << " bytes=" << m_read;
        return m_tries <= QY_WRITER_SEARCHES && m_read <= m_budget;
    }

    // The whole document, the parts found shown as text.
    QString page() const
    {
        QyWriterInput input;
        input.asText = &m_asText;
        QyWriterReport report;
        return qyWriteTree(m_parse, input, &report);
    }

private:
    // Whether the page of so many of the document's nodes from the first,
    // with what was found and the one element given shown as text, reads
    // back as written. Past the tries or the reading allowed, none does.
    QySettling trial(int first, int count, const GumboNode *shown, PreviewHtmlParse::Outcome *outcome)
    {
        if (++m_tries > QY_WRITER_SEARCHES || m_read > m_budget)
            return QySettling::Unsettled;
        QSet<const GumboNode *> asText = m_asText;
        if (shown)
            asText.insert(shown);
        QyWriterInput input;
        input.first = first;
        input.count = count;
        input.asText = &asText;
        QyWriterReport report;
        QString page = qyWriteTree(m_parse, input, &report);
        return qySettle(&page, m_parse.options(), outcome, &m_read, QY_WRITER_TRIAL_ROUNDS);
    }

    const PreviewHtmlParse &m_parse;
    QVector<const GumboNode *> m_nodes;
    QSet<const GumboNode *> m_asText;
    int m_tries = 0;
    qint64 m_read = 0;
    qint64 m_budget = 0;
};

} // namespace

QString PreviewTreeWriter::write(const PreviewHtmlParse &parse, PreviewHtmlParse::Outcome *outcome)
{
    PreviewHtmlParse::Outcome last = parse.outcome();
    if (outcome)
        *outcome = last;
    if (!parse.documentNode())
        return QString();
    QyWriterReport report;
    QString page = qyWriteTree(parse, QyWriterInput(), &report);
    QySettling settling = qySettle(&page, parse.options(), &last);
    if (settling == QySettling::Settled)
        return page;
    if (settling == QySettling::Unsettled) {
        // One part that never reads back does not take the rest away: it
        // is shown as the text of its markup, under a notice.
        QtLog::info() << "PreviewTreeWriter::write - rounds=" << QY_WRITER_ROUNDS
                      << " the written page never read back as written, its parts are tried alone";
        QyUnsettledSearch search(parse);
        if (search.find(&last)) {
            const QString notice = QCoreApplication::translate(
                "PreviewTreeWriter", "A part of this document cannot be previewed as written. It is shown as text.");
            page = QStringLiteral("<p class=\"preview-notice\"><strong>") + notice.toHtmlEscaped()
                + QStringLiteral("</strong></p>\n") + search.page();
            settling = qySettle(&page, parse.options(), &last);
            if (settling == QySettling::Settled)
                return page;
        }
    }
    if (settling != QySettling::NotShown) {
        QtLog::info() << "PreviewTreeWriter::write - the written page never read back as written";
        last = PreviewHtmlParse::Outcome::OverBudget;
    }
    if (outcome)
        *outcome = last;
    return QString();
}
