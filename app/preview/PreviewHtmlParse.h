#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

#include <gumbo.h>

// One reading of a document's HTML by the HTML parser (Gumbo), as the
// preview page's engine reads it: inside the page's own markup before and
// after the document (PAGE_HEAD, PAGE_TAIL). Every reading of a document's
// markup in the preview is made here, and it costs a bounded time and
// memory whatever the markup:
// - the parser keeps no parse errors (each would hold a copy of the open
//   elements, memory growing with the square of the depth);
// - all it allocates comes from an arena of this object's own that counts
//   its bytes; past the memory or time budget (Limits), or once the render it
//   belongs to is dropped (Watch), the parse ends at once from inside the
//   arena, which then frees the tree whole, without walking it; so does a
//   parse that the parser itself gives up, failing one of its own checks
//   (it aborts; the parse ends as one past its budget, not the program);
// - while it builds, the tree is looked at now and then down its open end;
//   a document that nests deeper than LIMIT levels ends there (TooDeep).
// The document's C1 control characters as written (U+0080 to U+009F, text of
// another encoding read as Latin-1), which a browser shows as nothing and
// the parser would read as the replacement character, are not in the page.
// The tree is freed with this object.
class PreviewHtmlParse
{
public:
    enum class Outcome { Parsed, TooDeep, OverBudget, Dropped };

    struct Limits
    {
        // Memory: so many bytes per byte of the page read and per tag of it
        // (each "<"), and never less than minBytes; time from the parse's
        // start. Flat markup (short paragraphs, list items, table cells,
        // hard breaks) costs the parser about 300 bytes a tag and 64 a byte
        // of the page at most: the budget lies well above it, and below
        // what markup costs whose tags make ever more elements each (the
        // formatting elements the parser makes again and again).
        qint64 bytesPerPageByte = 64;
        qint64 bytesPerTag = 2048;
        qint64 minBytes = 8 * 1024 * 1024;
        qint64 milliseconds = 10000;
    };

    // How the document is read: to its end however deep it nests (never
    // TooDeep; the budget holds all the same).
    enum Option { AnyDepth = 0x2 };

    // The parse of the document (UTF-8) inside the page, with the options
    // (Option values or'ed).
    explicit PreviewHtmlParse(const QByteArray &document, int options = 0);
    ~PreviewHtmlParse();
    PreviewHtmlParse(const PreviewHtmlParse &) = delete;
    PreviewHtmlParse &operator=(const PreviewHtmlParse &) = delete;

    Outcome outcome() const { return m_outcome; }
    // The options it was read with.
    int options() const { return m_options; }
    // Parsed whole (and, unless read at any depth, no deeper than LIMIT:
    // the engine may see the document).
    bool shown() const { return m_outcome == Outcome::Parsed; }
    // The tree's document node; null unless parsed.
    const GumboNode *documentNode() const;
    // The page read: head, document, tail. Source positions in the tree
    // count from its start.
    const QByteArray &page() const { return m_page; }
    int documentStart() const { return m_documentStart; }
    int documentEnd() const { return m_documentEnd; }
    // The levels of elements below the page's content element, counted up
    // to LIMIT + 1.
    int depth() const { return m_depth; }
    // The most bytes the parse held at once.
    qint64 peakBytes() const;

    // The node's children: those of the document or of an element; null
    // for other nodes.
    static const GumboVector *children(const GumboNode *node);
    // Where the text of a node of the tree ends, as a byte of the page: its
    // end tag, else the end of its start tag or of its last content,
    // whichever lies further. Walked without recursion.
    static int sourceEnd(const GumboNode *node, const char *page);

    // The deepest nesting of the document that the preview shows as markup.
    static const int LIMIT = 400;
    // The preview page around a document (see the page template).
    static const char PAGE_HEAD[];
    static const char PAGE_TAIL[];
    // Elements of the page above the document's own: html, body, the
    // wrapper, the content element.
    static const int PAGE_LEVELS = 4;

    // Watches every parse made on its thread while it lives (the innermost
    // one when nested): dropped() is asked now and then during each, and a
    // true answer ends it (Dropped); limits are those given; the highest
    // peak of the parses is kept.
    class Watch
    {
    public:
        explicit Watch(std::function<bool()> dropped = {});
        Watch(std::function<bool()> dropped, const Limits &limits);
        ~Watch();
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;

        qint64 peakBytes() const { return m_peakBytes; }
        int parses() const { return m_parses; }

    private:
        friend class PreviewHtmlParse;
        std::function<bool()> m_dropped;
        Limits m_limits;
        Watch *m_outer = nullptr;
        qint64 m_peakBytes = 0;
        int m_parses = 0;
    };

    class Arena;

private:
    QByteArray m_page;
    int m_documentStart = 0;
    int m_documentEnd = 0;
    std::unique_ptr<Arena> m_arena;
    GumboOutput *m_output = nullptr;
    Outcome m_outcome = Outcome::Parsed;
    int m_options = 0;
    int m_depth = 0;
};
