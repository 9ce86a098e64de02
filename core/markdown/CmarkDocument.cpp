/*
 * Turns UTF-8 buffers into node trees in three passes over a batch: each buffer is fed to a parser
 * of its own, then the parsers are finished for their trees, then they are freed. A single parse
 * is a batch of one. The structure queries walk a finished tree with the library's iterator and
 * leave the tree to its owner.
 */
#include "core/markdown/CmarkDocument.h"

#include "core/markdown/CmarkArena.h"

#include "core/markdown/FrontMatter.h"
#include "core/markdown/InlinePhaseGate.h"
#include "core/markdown/MarkdownParser.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <mutex>

namespace {

std::mutex &inlinePhaseMutex()
{
    // Built by the first call while other threads calling at that moment wait, so all of them lock
    // the same mutex.
    static std::mutex mutex;
    return mutex;
}

} // namespace

CmarkDocument::CmarkDocument(cmark_node *root, std::shared_ptr<CmarkArena> arena)
    : m_arena(std::move(arena))
    , m_root(root)
{
}

// Frees the whole tree below the root. Each node remembers the allocator it was made with, so one
// deleter serves both kinds of memory.
void CmarkDocument::NodeDeleter::operator()(cmark_node *node) const
{
    if (node)
        cmark_node_free(node);
}

QString CmarkDocument::sourceText(const QString &text)
{
    if (!text.contains(QChar(0)))
        return text;
    QString source = text;
    source.replace(QChar(0), QChar(QChar::ReplacementCharacter));
    return source;
}

void CmarkDocument::ensureCoreExtensionsRegistered()
{
    // Threads that arrive during the registration wait for its end, so none looks up an extension
    // that is not there yet.
    static std::once_flag once;
    std::call_once(once, [] { cmark_gfm_core_extensions_ensure_registered(); });
}

CmarkDocument CmarkDocument::parse(const QByteArray &utf8, Extensions extensions)
{
    std::vector<CmarkDocument> parsed = parseAll({utf8}, extensions);
    return std::move(parsed.front());
}

CmarkDocument CmarkDocument::parseAsPreview(const QString &text)
{
    // Both steps replace characters one for one, so line numbers in the tree are those of the
    // given text.
    return parse(sourceText(FrontMatter::blanked(text)).toUtf8(), Extensions::Standard);
}

std::vector<CmarkDocument> CmarkDocument::parseAll(const std::vector<QByteArray> &utf8s, Extensions extensions,
                                                   Memory memory)
{
    ensureCoreExtensionsRegistered();

    std::shared_ptr<CmarkArena> arena = memory == Memory::Arena ? std::make_shared<CmarkArena>() : nullptr;
    CmarkArena::Scope scope(arena.get());
    std::vector<cmark_parser *> parsers;
    parsers.reserve(utf8s.size());
    for (const QByteArray &utf8 : utf8s) {
        cmark_parser *parser = arena ? cmark_parser_new_with_mem(PARSER_OPTIONS, CmarkArena::allocator())
                                     : cmark_parser_new(PARSER_OPTIONS);
        if (extensions == Extensions::Standard) {
            MarkdownParser::addMarkdownExtension(parser, "table");
            MarkdownParser::addMarkdownExtension(parser, "tasklist");
            MarkdownParser::addMarkdownExtension(parser, "strikethrough");
            MarkdownParser::addMarkdownExtension(parser, "autolink");
            MarkdownParser::addMarkdownExtension(parser, "tagfilter");
        }
        // Builds the blocks of the complete lines here, before the lock is taken.
        cmark_parser_feed(parser, utf8.constData(), static_cast<size_t>(utf8.size()));
        parsers.push_back(parser);
    }

    std::vector<CmarkDocument> documents;
    documents.reserve(parsers.size());
    {
        // The inline phase happens inside finish (see the class comment).
        std::unique_lock<std::mutex> lock(inlinePhaseMutex(), std::defer_lock);
        // Asked once per batch: if the gate takes effect just after, the lock is held needlessly
        // but the phases still pass through the gate.
        if (!InlinePhaseGate::inEffect())
            lock.lock();
        // Keeps the order of the buffers, so documents[i] is the tree of utf8s[i].
        for (cmark_parser *parser : parsers)
            documents.push_back(CmarkDocument(cmark_parser_finish(parser), arena));
    }
    // Finishing handed each tree over, so freeing the parser leaves it whole.
    for (cmark_parser *parser : parsers)
        cmark_parser_free(parser);
    return documents;
}

bool CmarkDocument::holdsOnlyLinkDefinitions(const QString &lines)
{
    // Works by what is left over: "[a]: /x" leaves a bare document node and gives true, a
    // paragraph after it gives false. Blank lines alone also give true.
    const CmarkDocument document = parseAsPreview(lines);
    if (!document.root())
        return false;
    bool only = true;
    cmark_iter *iter = cmark_iter_new(document.root());
    cmark_event_type event;
    while (only && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        const cmark_node_type type = cmark_node_get_type(cmark_iter_get_node(iter));
        only = type == CMARK_NODE_DOCUMENT || type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST
               || type == CMARK_NODE_ITEM;
    }
    cmark_iter_free(iter);
    return only;
}

QString CmarkDocument::shownWords(cmark_node *node)
{
    QString shown;
    cmark_iter *iter = cmark_iter_new(node);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        // Containers are met twice, on entering and on leaving; only the first counts. "a **b**
        // `c`" gives "a b c".
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *current = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(current)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            shown += QString::fromUtf8(cmark_node_get_literal(current));
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            shown += QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return shown;
}
