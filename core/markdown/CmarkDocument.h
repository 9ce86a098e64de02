#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class CmarkArena;
struct cmark_node;

// One parsed cmark-gfm node tree, owned for the lifetime of this object.
//
// Every parse of the application goes through here, so the library's
// process-wide state is handled in one place:
// - the core syntax extensions are registered exactly once, before the first
//   parser is created, whichever thread gets there first;
// - the library switches its process-wide table of special inline characters
//   on and off around the inline phase of every parse, according to the
//   extensions attached to that parser; two inline phases running at once
//   would see each other's characters (or lose their own). InlinePhaseGate
//   takes over the switching so that phases with the same extensions share
//   the characters and run at once; until it has been seen to take effect
//   (the first parse), and wherever it does not, the inline phase runs under
//   one process-wide lock. Block parsing and rendering run without it.
class CmarkDocument
{
public:
    // Option bits of every parse: hard breaks, UTF-8 validation, liberal HTML
    // tags, footnotes, double-tilde strikethrough and raw HTML kept.
    static constexpr int PARSER_OPTIONS = 0x27204;

    enum class Extensions { None, Standard };
    // Where the trees' memory comes from: the system allocator, or an arena
    // of the batch (CmarkArena) that goes with its last tree. A tree of an
    // arena renders only through the renderers' "with_mem" forms with the
    // default allocator (or its buffers would come from the arena's
    // allocator, which the default one cannot free).
    enum class Memory { System, Arena };

    // Parses a UTF-8 buffer. With Extensions::Standard the extensions "table",
    // "tasklist", "strikethrough", "autolink" and "tagfilter" are attached, in
    // this order, each only when the library knows it.
    static CmarkDocument parse(const QByteArray &utf8, Extensions extensions);
    // parse() of each buffer; where the inline phases run under the lock,
    // they run one after the other under one taking of it: threads that parse
    // many small texts wait for each other once per batch instead of once per
    // text.
    static std::vector<CmarkDocument> parseAll(const std::vector<QByteArray> &utf8s, Extensions extensions,
                                               Memory memory = Memory::System);
    // A text read as the preview reads it: the same options and the same
    // extensions (Extensions::Standard), over sourceText(text). Every reading
    // of a document's structure that must agree with what the writer sees
    // (the outline, the map, the checks of their edits) parses through here.
    // The front matter that opens a file (FrontMatter) is its metadata, no
    // block of its text: its lines are read as blank lines, so that no
    // heading or section is found in it and the lines after it keep their
    // places.
    static CmarkDocument parseAsPreview(const QString &text);

    // The text as the library reads it, for the queries that map the library's
    // byte positions back to the text: the library reads a zero character as
    // U+FFFD (three bytes in place of one), and the position map ends at the
    // first zero byte, so every position after one would be lost. U+FFFD is
    // one UTF-16 unit like the zero character, so positions in the returned
    // text are positions in the given one.
    static QString sourceText(const QString &text);

    // Whether the lines, read as parseAsPreview reads them, hold link
    // definitions and nothing else (in block quotes or list items, maybe):
    // the library keeps no node for a definition.
    static bool holdsOnlyLinkDefinitions(const QString &lines);

    // The words a reader sees of a node and what it holds: text and code as
    // written, a line break as a blank; markup and HTML tags show none.
    static QString shownWords(cmark_node *node);

    // Registers the library's core extensions once per process.
    static void ensureCoreExtensionsRegistered();

    cmark_node *root() const { return m_root.get(); }

private:
    struct NodeDeleter
    {
        void operator()(cmark_node *node) const;
    };
    CmarkDocument(cmark_node *root, std::shared_ptr<CmarkArena> arena);

    // Declared first, so that the tree is freed while its arena stands.
    std::shared_ptr<CmarkArena> m_arena;
    std::unique_ptr<cmark_node, NodeDeleter> m_root;
};
