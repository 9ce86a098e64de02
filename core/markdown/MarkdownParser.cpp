/*
 * Turns Markdown texts into HTML with cmark-gfm and, on request, collects their headings from the
 * same node tree. The single-text calls are thin wrappers around the batch call, which swaps
 * punctuation for placeholders, parses, reads the headings, renders and swaps the placeholders
 * back. Because the parser sees the swapped text, whatever leaves the tree, heading words as well
 * as HTML, has to go through the reverse swap. The remaining functions give access to the
 * library's extension registry, which they make sure is filled first, and to readable names of its
 * constants.
 */
#include "core/markdown/MarkdownParser.h"

#include "core/markdown/CmarkDocument.h"
#include "core/markdown/PunctuationSwap.h"
#include "utils/QtLog.h"

#include <memory>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

// Registered by the strikethrough extension; the installed headers do not
// declare it.
extern "C" cmark_node_type CMARK_NODE_STRIKETHROUGH;

namespace {

// Frees the HTML buffer with the default allocator, the same one that is handed to the render
// call; the two must stay paired, since memory has to go back to the allocator it came from.
struct BufferDeleter
{
    void operator()(char *buffer) const
    {
        if (buffer)
            cmark_get_default_mem_allocator()->free(buffer);
    }
};


// Frees the iterator only; the nodes it walked stay with their document.
struct HeadingIterDeleter
{
    void operator()(cmark_iter *iter) const { cmark_iter_free(iter); }
};

// Walks the tree once and gathers the words between the enter and exit events of each heading. "##
// Use `a` *now*" gives level 2 and "Use a now": emphasis adds nothing itself, but the text node
// inside it does. Raw inline HTML is left out.
QVector<MarkdownHeading> collectHeadings(cmark_node *root)
{
    QVector<MarkdownHeading> headings;
    std::unique_ptr<cmark_iter, HeadingIterDeleter> iter(cmark_iter_new(root));
    // Points into the vector while a heading is open and is null outside one. An append may move
    // the elements, but headings cannot nest, so none happens while the pointer is in use.
    MarkdownHeading *current = nullptr;
    cmark_event_type event;
    while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter.get());
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_HEADING) {
            if (event == CMARK_EVENT_ENTER) {
                headings.append(MarkdownHeading{cmark_node_get_heading_level(node), QString()});
                current = &headings.last();
            } else {
                // The placeholders of the punctuation swap become marks again.
                current->text = PunctuationSwap::swapBack(current->text);
                // Without this reset, the text of the following paragraphs would be added to the
                // heading.
                current = nullptr;
            }
        } else if (current && event == CMARK_EVENT_ENTER) {
            // The text of inline elements counts too ("Modules: `node:module`
            // API"); a line break inside a heading reads as a blank.
            if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE)
                current->text += QString::fromUtf8(cmark_node_get_literal(node));
            else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
                current->text += QLatin1Char(' ');
        }
    }
    return headings;
}

} // namespace

QString MarkdownParser::parseToHtml(const QString &text)
{
    return parseToHtml(text, nullptr);
}

QString MarkdownParser::parseToHtml(const QString &text, QVector<MarkdownHeading> *headings)
{
    // The batch call sizes this to one entry per text, so an empty text still yields an empty list
    // and the caller's old headings are replaced.
    QVector<QVector<MarkdownHeading>> found;
    const QVector<QString> html = parseAllToHtml({text}, headings ? &found : nullptr);
    if (headings)
        *headings = found.value(0);
    return html.value(0);
}

QVector<QString> MarkdownParser::parseAllToHtml(const QVector<QString> &texts,
                                                 QVector<QVector<MarkdownHeading>> *headings)
{
    if (headings) {
        // Clearing before resizing drops results of an earlier call; resizing alone would keep
        // them for texts that are skipped below.
        headings->clear();
        headings->resize(texts.size());
    }
    QVector<QString> htmls(texts.size());
    // Empty texts give empty HTML without a parse.
    std::vector<QByteArray> utf8s;
    // Maps each parsed document back to its text. For {"", "# A", "", "b"} it holds {1, 3}, so
    // document 0 fills entry 1, document 1 fills entry 3, and entries 0 and 2 stay empty.
    std::vector<int> parsedIndexes;
    for (int i = 0; i < texts.size(); ++i) {
        if (texts.at(i).isEmpty())
            continue;
        utf8s.push_back(preProcessMarkdown(texts.at(i)).toUtf8());
        parsedIndexes.push_back(i);
    }
    // With nothing to parse, the result still has one empty string per text.
    if (utf8s.empty())
        return htmls;
    QtLog::debug() << "MarkdownParser::parseToHtml - converting Markdown to HTML via cmark...";

    // The documents must come back in the order of the byte arrays, because the loop pairs them
    // with the indexes by position alone.
    const std::vector<CmarkDocument> documents =
        CmarkDocument::parseAll(utf8s, CmarkDocument::Extensions::Standard, CmarkDocument::Memory::Arena);
    for (size_t k = 0; k < documents.size(); ++k) {
        const CmarkDocument &document = documents[k];
        const int i = parsedIndexes[k];
        if (headings && document.root())
            (*headings)[i] = collectHeadings(document.root());
        // No extension list reaches the renderer, so the tag filter filters
        // nothing; extension nodes render through their own node handlers.
        std::unique_ptr<char, BufferDeleter> rendered(
            document.root() ? cmark_render_html_with_mem(document.root(), CmarkDocument::PARSER_OPTIONS, nullptr,
                                                         cmark_get_default_mem_allocator())
                            : nullptr);
        // Stays empty when there is no tree or the renderer returns nothing, so a failed parse
        // gives an empty string and the other texts are still converted.
        QString html;
        if (rendered)
            html = QString::fromUtf8(rendered.get());
        QtLog::debug() << "MarkdownParser::parseToHtml - converted raw HTML: " << html.size();
        htmls[i] = postProcessMarkdown(std::move(html).trimmed());
    }
    return htmls;
}

// Must be paired with postProcessMarkdown; otherwise placeholder words would remain in the output.
QString MarkdownParser::preProcessMarkdown(const QString &text)
{
    return PunctuationSwap::swapOut(text);
}

QString MarkdownParser::postProcessMarkdown(const QString &html)
{
    return PunctuationSwap::swapBack(html);
}

void MarkdownParser::addMarkdownExtension(cmark_parser *parser, const char *name)
{
    // The lookup by name below searches the registered extensions, so registration has to come
    // first.
    CmarkDocument::ensureCoreExtensionsRegistered();
    if (!parser || !name)
        return;
    if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
        cmark_parser_attach_syntax_extension(parser, extension);
}

// The library assigns this number while registering the extension, so the value is read only after
// that has been ensured.
int MarkdownParser::strikethroughNodeType()
{
    CmarkDocument::ensureCoreExtensionsRegistered();
    return static_cast<int>(CMARK_NODE_STRIKETHROUGH);
}

QString MarkdownParser::eventTypeName(int type)
{
    switch (type) {
    case CMARK_EVENT_NONE: return QStringLiteral("CMARK_EVENT_NONE");
    case CMARK_EVENT_DONE: return QStringLiteral("CMARK_EVENT_DONE");
    case CMARK_EVENT_ENTER: return QStringLiteral("CMARK_EVENT_ENTER");
    case CMARK_EVENT_EXIT: return QStringLiteral("CMARK_EVENT_EXIT");
    default: return QStringLiteral("Unknown event type: %1").arg(type);
    }
}

// Types that extensions register, such as strikethrough, are run-time variables and cannot be case
// labels; they come out as "Unknown node type: " and their number.
QString MarkdownParser::nodeTypeName(int type)
{
    switch (type) {
    case CMARK_NODE_NONE: return QStringLiteral("CMARK_NODE_NONE");
    case CMARK_NODE_DOCUMENT: return QStringLiteral("CMARK_NODE_DOCUMENT");
    case CMARK_NODE_BLOCK_QUOTE: return QStringLiteral("CMARK_NODE_BLOCK_QUOTE");
    case CMARK_NODE_LIST: return QStringLiteral("CMARK_NODE_LIST");
    case CMARK_NODE_ITEM: return QStringLiteral("CMARK_NODE_ITEM");
    case CMARK_NODE_CODE_BLOCK: return QStringLiteral("CMARK_NODE_CODE_BLOCK");
    case CMARK_NODE_HTML_BLOCK: return QStringLiteral("CMARK_NODE_HTML_BLOCK");
    case CMARK_NODE_CUSTOM_BLOCK: return QStringLiteral("CMARK_NODE_CUSTOM_BLOCK");
    case CMARK_NODE_PARAGRAPH: return QStringLiteral("CMARK_NODE_PARAGRAPH");
    case CMARK_NODE_HEADING: return QStringLiteral("CMARK_NODE_HEADING");
    case CMARK_NODE_THEMATIC_BREAK: return QStringLiteral("CMARK_NODE_THEMATIC_BREAK");
    case CMARK_NODE_TEXT: return QStringLiteral("CMARK_NODE_TEXT");
    case CMARK_NODE_SOFTBREAK: return QStringLiteral("CMARK_NODE_SOFTBREAK");
    case CMARK_NODE_LINEBREAK: return QStringLiteral("CMARK_NODE_LINEBREAK");
    case CMARK_NODE_CODE: return QStringLiteral("CMARK_NODE_CODE");
    case CMARK_NODE_HTML_INLINE: return QStringLiteral("CMARK_NODE_HTML_INLINE");
    case CMARK_NODE_CUSTOM_INLINE: return QStringLiteral("CMARK_NODE_CUSTOM_INLINE");
    case CMARK_NODE_EMPH: return QStringLiteral("CMARK_NODE_EMPH");
    case CMARK_NODE_STRONG: return QStringLiteral("CMARK_NODE_STRONG");
    case CMARK_NODE_LINK: return QStringLiteral("CMARK_NODE_LINK");
    case CMARK_NODE_IMAGE: return QStringLiteral("CMARK_NODE_IMAGE");
    default: return QStringLiteral("Unknown node type: %1").arg(type);
    }
}
