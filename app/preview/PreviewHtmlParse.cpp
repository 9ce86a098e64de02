#include "app/preview/PreviewHtmlParse.h"

#include "utils/QtLog.h"

#include <QVector>

#include <chrono>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <setjmp.h>
#include <signal.h>

const char PreviewHtmlParse::PAGE_HEAD[]
    = "<!DOCTYPE html><html><head></head><body><div class=\"wrapper\"><main class=\"doc-content\">";
const char PreviewHtmlParse::PAGE_TAIL[] = "</main>\n</div>\n</body>\n</html>\n";

namespace {

thread_local PreviewHtmlParse::Watch *qyInnermostWatch = nullptr;

enum QyParseStop { QyStopNone = 0, QyStopTooDeep, QyStopOverBudget, QyStopDropped, QyStopParserFailed };

// Where a parse on this thread is left when the parser fails one of its
// own checks: it aborts, and the parse ends as one past its budget instead
// of the program.
thread_local sigjmp_buf *qyParseAbortJump = nullptr;
struct sigaction qyAbortBefore = {};

void qyOnAbort(int signalNumber)
{
    if (qyParseAbortJump)
        siglongjmp(*qyParseAbortJump, QyStopParserFailed);
    // An abort elsewhere goes on as it would have.
    if (qyAbortBefore.sa_flags & SA_SIGINFO)
        qyAbortBefore.sa_sigaction(signalNumber, nullptr, nullptr);
    else if (qyAbortBefore.sa_handler != SIG_DFL && qyAbortBefore.sa_handler != SIG_IGN)
        qyAbortBefore.sa_handler(signalNumber);
}

void qyCatchParserAborts()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action = {};
        action.sa_handler = qyOnAbort;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGABRT, &action, &qyAbortBefore);
    });
}

} // namespace

// The parser's memory: small blocks from large chunks, by size class, each
// class with a list of blocks given back; large blocks of their own, linked
// so that what the parser still holds at the end is freed too. Every block
// has a header before it that tells its class. The parser never learns that
// its memory ran out: past the budget the parse is left with a long jump
// back to where it began (the parser keeps nothing outside this memory and
// its own stack frames, which hold no resources).
class PreviewHtmlParse::Arena
{
public:
    Arena(qint64 maxBytes, qint64 milliseconds, const std::function<bool()> *dropped, bool anyDepth)
        : m_maxBytes(maxBytes)
        , m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds))
        , m_dropped(dropped)
        , m_anyDepth(anyDepth)
    {
        std::memset(m_free, 0, sizeof(m_free));
    }

    ~Arena()
    {
        for (Chunk *chunk = m_chunks; chunk;) {
            Chunk *next = chunk->next;
            std::free(chunk);
            chunk = next;
        }
        for (BigHeader *big = m_bigs; big;) {
            BigHeader *next = big->next;
            std::free(big);
            big = next;
        }
    }

    static void *allocate(void *userdata, size_t size) { return static_cast<Arena *>(userdata)->take(size); }
    static void deallocate(void *userdata, void *block) { static_cast<Arena *>(userdata)->give(block); }

    qint64 peakBytes() const { return m_peakBytes; }
    sigjmp_buf &jump() { return m_jump; }

private:
    static const size_t HEADER = 16;
    static const size_t GRAIN = 16;
    static const size_t SMALL_MAX = 1024;
    static const size_t CLASSES = SMALL_MAX / GRAIN;
    static const size_t CHUNK_BYTES = 256 * 1024;
    static const quint64 BIG = ~quint64(0);
    // The tree is looked at down its open end once in so many blocks taken.
    static const quint64 LOOK_EVERY = 32;

    struct Chunk
    {
        Chunk *next;
        size_t size;
    };
    struct BigHeader
    {
        BigHeader *previous;
        BigHeader *next;
        size_t size;
        quint64 tag;
    };

    void *take(size_t size)
    {
        if (++m_taken % LOOK_EVERY == 0)
            look();
        void *block = size <= SMALL_MAX ? takeSmall(size) : takeBig(size);
        if (m_taken == 1 && size == sizeof(GumboOutput)) {
            // The parser's output, its first block, whose document node is
            // filled in later: empty until then.
            std::memset(block, 0, size);
            m_output = static_cast<GumboOutput *>(block);
        }
        return block;
    }

    void *takeSmall(size_t size)
    {
        const size_t sizeClass = size == 0 ? 0 : (size - 1) / GRAIN;
        if (void *free = m_free[sizeClass]) {
            std::memcpy(&m_free[sizeClass], free, sizeof(void *));
            return free;
        }
        const size_t need = HEADER + (sizeClass + 1) * GRAIN;
        if (m_left < need) {
            grow(CHUNK_BYTES);
            auto *chunk = static_cast<Chunk *>(std::malloc(CHUNK_BYTES));
            if (!chunk)
                stop(QyStopOverBudget);
            chunk->next = m_chunks;
            chunk->size = CHUNK_BYTES;
            m_chunks = chunk;
            m_next = reinterpret_cast<char *>(chunk) + HEADER;
            m_left = CHUNK_BYTES - HEADER;
        }
        char *at = m_next;
        m_next += need;
        m_left -= need;
        const quint64 tag = sizeClass;
        std::memcpy(at + HEADER - sizeof(quint64), &tag, sizeof(tag));
        return at + HEADER;
    }

    void *takeBig(size_t size)
    {
        const size_t need = sizeof(BigHeader) + size;
        grow(qint64(need));
        auto *big = static_cast<BigHeader *>(std::malloc(need));
        if (!big)
            stop(QyStopOverBudget);
        big->previous = nullptr;
        big->next = m_bigs;
        big->size = need;
        big->tag = BIG;
        if (m_bigs)
            m_bigs->previous = big;
        m_bigs = big;
        return big + 1;
    }

    void give(void *block)
    {
        if (!block)
            return;
        quint64 tag = 0;
        std::memcpy(&tag, static_cast<char *>(block) - sizeof(quint64), sizeof(tag));
        if (tag != BIG) {
            std::memcpy(block, &m_free[tag], sizeof(void *));
            m_free[tag] = block;
            return;
        }
        BigHeader *big = static_cast<BigHeader *>(block) - 1;
        if (big->previous)
            big->previous->next = big->next;
        else
            m_bigs = big->next;
        if (big->next)
            big->next->previous = big->previous;
        m_bytes -= qint64(big->size);
        std::free(big);
    }

    void grow(qint64 bytes)
    {
        if (m_bytes + bytes > m_maxBytes)
            stop(QyStopOverBudget);
        m_bytes += bytes;
        m_peakBytes = qMax(m_peakBytes, m_bytes);
    }

    // The budget of time, the render, and the depth of the tree's open end:
    // the last child of each element, and the element before a table, where
    // the parser puts what a table may not hold (the open elements of a
    // parse lie there). Only the parser's own links are followed, which are
    // whole whenever it asks for memory.
    void look()
    {
        if (std::chrono::steady_clock::now() >= m_deadline)
            stop(QyStopOverBudget);
        if (m_dropped && *m_dropped && (*m_dropped)())
            stop(QyStopDropped);
        const GumboNode *document = m_output ? m_output->document : nullptr;
        if (!document || m_anyDepth)
            return;
        const int tooDeep = LIMIT + PAGE_LEVELS;
        m_open.clear();
        m_open.append({document, 0});
        int steps = 0;
        while (!m_open.isEmpty() && ++steps < 4 * tooDeep) {
            const QPair<const GumboNode *, int> next = m_open.takeLast();
            const GumboNode *node = next.first;
            const GumboVector *children = PreviewHtmlParse::children(node);
            if (!children)
                continue;
            if (next.second > tooDeep)
                stop(QyStopTooDeep);
            if (children->length == 0)
                continue;
            const auto *last = static_cast<const GumboNode *>(children->data[children->length - 1]);
            m_open.append({last, next.second + 1});
            if (children->length > 1 && last->type == GUMBO_NODE_ELEMENT && last->v.element.tag == GUMBO_TAG_TABLE)
                m_open.append({static_cast<const GumboNode *>(children->data[children->length - 2]), next.second + 1});
        }
    }

    [[noreturn]] void stop(QyParseStop why) { siglongjmp(m_jump, why); }

    const qint64 m_maxBytes;
    const std::chrono::steady_clock::time_point m_deadline;
    const std::function<bool()> *const m_dropped;
    const bool m_anyDepth;
    sigjmp_buf m_jump;
    void *m_free[CLASSES];
    Chunk *m_chunks = nullptr;
    BigHeader *m_bigs = nullptr;
    char *m_next = nullptr;
    size_t m_left = 0;
    qint64 m_bytes = 0;
    qint64 m_peakBytes = 0;
    quint64 m_taken = 0;
    GumboOutput *m_output = nullptr;
    QVector<QPair<const GumboNode *, int>> m_open;
};

namespace {

// The parse, left with a long jump when the arena ends it: nothing here or
// in the parser's frames needs undoing.
int qyRunParse(PreviewHtmlParse::Arena *arena, const GumboOptions *options, const char *page, size_t size,
               GumboOutput **output)
{
    sigjmp_buf *const outer = qyParseAbortJump;
    const int stopped = sigsetjmp(arena->jump(), 1);
    if (stopped != QyStopNone) {
        qyParseAbortJump = outer;
        return stopped;
    }
    qyParseAbortJump = &arena->jump();
    *output = gumbo_parse_with_options(options, page, size);
    qyParseAbortJump = outer;
    return QyStopNone;
}

// The levels of elements below the page's own, walked with a list of nodes
// still to visit, up to one level past the limit.
int qyTreeDepth(const GumboNode *document)
{
    const int tooDeep = PreviewHtmlParse::LIMIT + PreviewHtmlParse::PAGE_LEVELS + 1;
    int deepest = 0;
    QVector<QPair<const GumboNode *, int>> pending{{document, 0}};
    while (!pending.isEmpty()) {
        const auto next = pending.takeLast();
        const GumboNode *node = next.first;
        const GumboVector *children = PreviewHtmlParse::children(node);
        if (!children)
            continue;
        deepest = qMax(deepest, next.second);
        if (deepest >= tooDeep)
            break;
        for (unsigned int i = 0; i < children->length; ++i)
            pending.append({static_cast<const GumboNode *>(children->data[i]), next.second + 1});
    }
    return qBound(0, deepest - PreviewHtmlParse::PAGE_LEVELS, PreviewHtmlParse::LIMIT + 1);
}

} // namespace

namespace {

// The document without its C1 control characters (U+0080 to U+009F, as
// written, not as character references): a browser shows nothing for them
// (they come from text of another encoding read as Latin-1), where the parser
// reads each as the replacement character.
void qyAppendWithoutC1Controls(const QByteArray &document, QByteArray *page)
{
    int from = 0;
    for (int at = document.indexOf('\xC2'); at >= 0; at = document.indexOf('\xC2', at + 1)) {
        const auto next = at + 1 < document.size() ? static_cast<unsigned char>(document.at(at + 1)) : 0;
        if (next < 0x80 || next > 0x9F)
            continue;
        page->append(document.constData() + from, at - from);
        from = at + 2;
    }
    page->append(document.constData() + from, document.size() - from);
}

} // namespace

PreviewHtmlParse::PreviewHtmlParse(const QByteArray &document, int options)
    : m_options(options)
{
    const int head = int(sizeof(PAGE_HEAD)) - 1;
    m_page.reserve(head + document.size() + int(sizeof(PAGE_TAIL)));
    m_page.append(PAGE_HEAD, head);
    qyAppendWithoutC1Controls(document, &m_page);
    m_documentStart = head;
    m_documentEnd = m_page.size();
    m_page.append(PAGE_TAIL);

    Watch *watch = qyInnermostWatch;
    const Limits limits = watch ? watch->m_limits : Limits();
    const qint64 maxBytes = qMax(limits.minBytes, limits.bytesPerPageByte * qint64(m_page.size())
                                     + limits.bytesPerTag * qint64(m_page.count('<')));
    const bool anyDepth = options & AnyDepth;
    m_arena = std::make_unique<Arena>(maxBytes, limits.milliseconds, watch ? &watch->m_dropped : nullptr, anyDepth);
    GumboOptions parserOptions = kGumboDefaultOptions;
    parserOptions.allocator = &Arena::allocate;
    parserOptions.deallocator = &Arena::deallocate;
    parserOptions.userdata = m_arena.get();
    // Not one parse error kept.
    parserOptions.max_errors = 0;
    GumboOutput *output = nullptr;
    qyCatchParserAborts();
    const int stopped
        = qyRunParse(m_arena.get(), &parserOptions, m_page.constData(), size_t(m_page.size()), &output);
    switch (stopped) {
    case QyStopTooDeep:
        m_outcome = Outcome::TooDeep;
        m_depth = LIMIT + 1;
        break;
    case QyStopParserFailed:
        QtLog::info() << "PreviewHtmlParse::PreviewHtmlParse - the parser gave up on the page, bytes=" << m_page.size();
        m_outcome = Outcome::OverBudget;
        break;
    case QyStopOverBudget:
        m_outcome = Outcome::OverBudget;
        break;
    case QyStopDropped:
        m_outcome = Outcome::Dropped;
        break;
    default:
        m_output = output;
        m_depth = qyTreeDepth(m_output->document);
        m_outcome = m_depth > LIMIT && !anyDepth ? Outcome::TooDeep : Outcome::Parsed;
        break;
    }
    if (watch) {
        ++watch->m_parses;
        watch->m_peakBytes = qMax(watch->m_peakBytes, m_arena->peakBytes());
    }
}

PreviewHtmlParse::~PreviewHtmlParse() = default;

const GumboVector *PreviewHtmlParse::children(const GumboNode *node)
{
    if (node->type == GUMBO_NODE_DOCUMENT)
        return &node->v.document.children;
    if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        return &node->v.element.children;
    return nullptr;
}

int PreviewHtmlParse::sourceEnd(const GumboNode *top, const char *page)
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
                end = qMax(end, int(text.data - page) + int(text.length));
            continue;
        }
        const GumboElement &element = node->v.element;
        if (element.original_end_tag.length > 0 && element.original_end_tag.data) {
            end = qMax(end, int(element.original_end_tag.data - page) + int(element.original_end_tag.length));
            continue;
        }
        if (element.original_tag.length > 0 && element.original_tag.data)
            end = qMax(end, int(element.original_tag.data - page) + int(element.original_tag.length));
        for (unsigned int i = 0; i < element.children.length; ++i)
            pending.append(static_cast<const GumboNode *>(element.children.data[i]));
    }
    return end;
}

const GumboNode *PreviewHtmlParse::documentNode() const
{
    return m_outcome == Outcome::Parsed && m_output ? m_output->document : nullptr;
}

qint64 PreviewHtmlParse::peakBytes() const
{
    return m_arena->peakBytes();
}

PreviewHtmlParse::Watch::Watch(std::function<bool()> dropped)
    : Watch(std::move(dropped), Limits())
{
}

PreviewHtmlParse::Watch::Watch(std::function<bool()> dropped, const Limits &limits)
    : m_dropped(std::move(dropped))
    , m_limits(limits)
    , m_outer(qyInnermostWatch)
{
    qyInnermostWatch = this;
}

PreviewHtmlParse::Watch::~Watch()
{
    qyInnermostWatch = m_outer;
}
