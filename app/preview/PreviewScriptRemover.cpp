#include "app/preview/PreviewScriptRemover.h"

#include "app/preview/PreviewMarkupDepth.h"

#include "utils/QtLog.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QVector>

#include <gumbo.h>

#include <algorithm>

namespace {

struct QyScriptCut
{
    int from;
    int to;
};

// Whether an attribute's value, as a browser reads an address (tabs and line
// breaks anywhere and leading spaces and controls dropped, the scheme in any
// case), is a script address.
bool qyIsScriptAddress(const char *value)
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

bool qyIsHandlerName(const char *name)
{
    return (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N');
}

// The preview page around the document: read inside it, the document's
// HTML is read as the page's parser reads it there.
const char QY_PAGE_AROUND[]
    = "<!DOCTYPE html><html><head></head><body><div class=\"wrapper\"><main class=\"doc-content\">";

int qyOffsetOf(const GumboStringPiece &piece, const char *buffer)
{
    return int(piece.data - buffer);
}

const GumboVector *qyChildren(const GumboNode *node)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    return nullptr;
}

// Where the text of the node ends: its end tag, else the end of its start
// tag or of its last content, whichever lies further. The subtree is walked
// without recursion: a document may nest as deep as it likes.
int qySourceEnd(const GumboNode *top, const char *buffer)
{
    int end = 0;
    QVector<const GumboNode *> pending{top};
    while (!pending.isEmpty()) {
        const GumboNode *node = pending.takeLast();
        if (node->type == GUMBO_NODE_DOCUMENT) {
            continue;
        } else if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) {
            const GumboStringPiece &text = node->v.text.original_text;
            if (text.data)
                end = qMax(end, qyOffsetOf(text, buffer) + int(text.length));
            continue;
        }
        const GumboElement &element = node->v.element;
        if (element.original_end_tag.length > 0 && element.original_end_tag.data) {
            end = qMax(end, qyOffsetOf(element.original_end_tag, buffer) + int(element.original_end_tag.length));
            continue;
        }
        if (element.original_tag.length > 0 && element.original_tag.data)
            end = qMax(end, qyOffsetOf(element.original_tag, buffer) + int(element.original_tag.length));
        for (unsigned int i = 0; i < element.children.length; ++i)
            pending.append(static_cast<const GumboNode *>(element.children.data[i]));
    }
    return end;
}

// Elements cut whole, with all they hold: those that run a script, and those
// whose content two parsers may read apart (one as text, one as markup) or
// that bring in a document or a plugin of their own, or change where the
// page's addresses point.
bool qyIsCutElement(GumboTag tag)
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

// Attributes cut: event handlers, script addresses, and a frame's own
// document.
bool qyIsCutAttribute(const GumboAttribute *attribute)
{
    return qyIsHandlerName(attribute->name) || qyIsScriptAddress(attribute->value)
        || qstricmp(attribute->name, "srcdoc") == 0;
}

void qyCollectCuts(const GumboNode *root, const char *buffer, int size, QVector<QyScriptCut> *cuts)
{
    QVector<const GumboNode *> pending{root};
    while (!pending.isEmpty()) {
        const GumboNode *node = pending.takeLast();
        const GumboVector *children = qyChildren(node);
        if (!children)
            continue;
        if (node->type != GUMBO_NODE_DOCUMENT) {
            const GumboElement &element = node->v.element;
            // An element the parser made up has no text of its own.
            const bool written = element.original_tag.length > 0 && element.original_tag.data;
            if (written && qyIsCutElement(element.tag)) {
                cuts->append({int(element.start_pos.offset), qMin(size, qySourceEnd(node, buffer))});
                continue;
            }
            // Attributes always come from the text, also those that a second
            // body or html tag adds to the element the parser made.
            for (unsigned int i = 0; i < element.attributes.length; ++i) {
                const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
                if (!qyIsCutAttribute(attribute))
                    continue;
                const int from = qyOffsetOf(attribute->original_name, buffer);
                const GumboStringPiece &value = attribute->original_value;
                const int to = value.length > 0 && value.data ? qyOffsetOf(value, buffer) + int(value.length)
                                                               : from + int(attribute->original_name.length);
                if (from >= 0 && to <= size && from < to)
                    cuts->append({from, to});
            }
        }
        for (unsigned int i = children->length; i > 0; --i)
            pending.append(static_cast<const GumboNode *>(children->data[i - 1]));
    }
}

// Cuts what runs from the document's text; false when there was nothing to
// cut.
bool qyCutOnce(QByteArray *text)
{
    static const int around = int(sizeof(QY_PAGE_AROUND)) - 1;
    const QByteArray page = QByteArray(QY_PAGE_AROUND) + *text;
    GumboOptions options = kGumboDefaultOptions;
    GumboOutput *output = gumbo_parse_with_options(&options, page.constData(), size_t(page.size()));
    QVector<QyScriptCut> cuts;
    qyCollectCuts(output->document, page.constData(), page.size(), &cuts);
    gumbo_destroy_output(&options, output);
    if (cuts.isEmpty())
        return false;
    std::sort(cuts.begin(), cuts.end(), [](const QyScriptCut &a, const QyScriptCut &b) { return a.from < b.from; });
    QByteArray kept;
    kept.reserve(text->size());
    int at = 0;
    for (const QyScriptCut &cut : qAsConst(cuts)) {
        const int from = qMax(0, cut.from - around);
        const int to = qMax(0, cut.to - around);
        if (from > at)
            kept.append(text->constData() + at, from - at);
        at = qMax(at, to);
    }
    if (at < text->size())
        kept.append(text->constData() + at, text->size() - at);
    *text = kept;
    return true;
}

} // namespace

bool PreviewScriptRemover::mayHoldScripts(const QString &html)
{
    // A script or noscript element, and each element cut whole, has its
    // name right after the "<" (or "</") of its tag; a frame's own document
    // is a "srcdoc" attribute. A script address has it before the colon of its
    // scheme, unless a character reference or a tab or line break (which an
    // address drops) splits it; prose ("description", "manuscript") has
    // neither. A handler is an attribute whose name begins with "on", after
    // a space, a slash or a quote in a tag, and which is given a value.
    static const QRegularExpression scriptWord(
        QStringLiteral("<\\s*/?\\s*(?:(?:no)?script|noembed|noframes|i?frame|object|embed|applet|base)|srcdoc"
                       "|s[\\t\\n\\r]*c[\\t\\n\\r]*r[\\t\\n\\r]*i[\\t\\n\\r]*p[\\t\\n\\r]*t[\\t\\n\\r]*:"
                       "|&#|&Tab;|&NewLine;|&colon;"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression handler(QStringLiteral("(?:^|[\\s/\"'])on[a-z]+\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    return scriptWord.match(html).hasMatch() || handler.match(html).hasMatch();
}

QString PreviewScriptRemover::withoutScripts(const QString &html)
{
    // Long documents seldom hold any: they are spared a reading.
    if (!mayHoldScripts(html))
        return html;
    // Nested deeper than a page holds, the text is not read as markup.
    if (PreviewMarkupDepth::tooDeep(html)) {
        QtLog::info() << "PreviewScriptRemover - the document nests too deeply, it is shown as text";
        return html.toHtmlEscaped();
    }
    QByteArray text = html.toUtf8();
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        if (!qyCutOnce(&text))
            return round == 0 ? html : QString::fromUtf8(text);
    }
    QtLog::info() << "PreviewScriptRemover - scripts still found after " << MAX_ROUNDS
                  << " readings, the document is shown as text";
    return html.toHtmlEscaped();
}
