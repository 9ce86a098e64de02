#include "app/preview/PreviewScriptRemover.h"

#include "app/preview/PreviewHtmlParse.h"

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

int qyOffsetOf(const GumboStringPiece &piece, const char *buffer)
{
    return int(piece.data - buffer);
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
        const GumboVector *children = PreviewHtmlParse::children(node);
        if (!children)
            continue;
        if (node->type != GUMBO_NODE_DOCUMENT) {
            const GumboElement &element = node->v.element;
            // An element the parser made up has no text of its own.
            const bool written = element.original_tag.length > 0 && element.original_tag.data;
            if (written && qyIsCutElement(element.tag)) {
                cuts->append({int(element.start_pos.offset), qMin(size, PreviewHtmlParse::sourceEnd(node, buffer))});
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

// Cuts what the parse found to run from the document's text; false when
// there was nothing to cut. Only the document's own text is cut: a tag left
// open at its end may reach into the page after it.
bool qyCutOnce(const PreviewHtmlParse &parse, QByteArray *text)
{
    QVector<QyScriptCut> cuts;
    qyCollectCuts(parse.documentNode(), parse.page().constData(), parse.page().size(), &cuts);
    if (cuts.isEmpty())
        return false;
    std::sort(cuts.begin(), cuts.end(), [](const QyScriptCut &a, const QyScriptCut &b) { return a.from < b.from; });
    const int around = parse.documentStart();
    const int size = text->size();
    QByteArray kept;
    kept.reserve(size);
    int at = 0;
    for (const QyScriptCut &cut : qAsConst(cuts)) {
        const int from = qBound(0, cut.from - around, size);
        const int to = qBound(0, cut.to - around, size);
        if (from > at)
            kept.append(text->constData() + at, from - at);
        at = qMax(at, to);
    }
    if (at < size)
        kept.append(text->constData() + at, size - at);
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

QString PreviewScriptRemover::withoutScripts(const QString &html, bool *asMarkup)
{
    if (asMarkup)
        *asMarkup = true;
    const bool mayHold = mayHoldScripts(html);
    QByteArray text = html.toUtf8();
    for (int round = 0; round < MAX_ROUNDS; ++round) {
        // Every reading decides from the parser's own tree whether the page
        // may be shown as markup; the last one reads what the engine gets.
        const PreviewHtmlParse parse(text);
        if (!parse.shown()) {
            QtLog::info() << "PreviewScriptRemover - the document nests too deeply or costs too much to read "
                             "(outcome "
                          << int(parse.outcome()) << "), it is shown as text";
            if (asMarkup)
                *asMarkup = false;
            return html.toHtmlEscaped();
        }
        // Long documents seldom hold any: they are spared a walk.
        if (!mayHold || !qyCutOnce(parse, &text))
            return round == 0 ? html : QString::fromUtf8(text);
    }
    QtLog::info() << "PreviewScriptRemover - scripts still found after " << MAX_ROUNDS
                  << " readings, the document is shown as text";
    if (asMarkup)
        *asMarkup = false;
    return html.toHtmlEscaped();
}
