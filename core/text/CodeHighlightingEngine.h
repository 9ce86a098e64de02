#pragma once

#include <QString>

// The syntax highlighting of code blocks, kept in a module of its own that
// the program loads the first time a code block is highlighted: the
// highlighting library brings the graphics libraries with it, which a site
// without code never needs. The module is built from this engine and
// HtmlSyntaxHighlighter alone; CodeBlockHighlighter is its one user.
#define QUILLORY_HIGHLIGHTER_MODULE_FILE "libquillory-highlighter.so"
#define QUILLORY_HIGHLIGHTER_MODULE_ENTRY "quillory_highlighter_calls"

// One code string and the language its fence names.
struct CodeToHighlight
{
    QString code;
    QString language;
};

// Highlighted strings shared between threads while they highlight: another
// thread may make the same string meanwhile. find() gives the HTML of code
// string `index` when it is known already; add() is told each one made, as
// soon as it is made. Both may be called from any thread.
struct CodeHighlightingKnown
{
    void *context;
    bool (*find)(void *context, int index, QString *html);
    void (*add)(void *context, int index, const QString &html);
};

struct CodeHighlightingCalls
{
    // Changes whenever these calls change, so that a module of another build
    // is refused rather than called wrongly.
    int version;
    // Builds a repository on the calling thread, for the code blocks to
    // come; calls after the first, and calls once another thread has begun
    // to build one, do nothing.
    void (*prepare)();
    // The repositories built, or being built, so far.
    int (*repositoryCount)();
    // The highlighted HTML of each code string, trimmed, into results[i],
    // taking a repository once per language for all of its strings. Strings
    // `known` has are taken from it, those made are given to it; it may be
    // null. Any thread may call it.
    void (*highlight)(const CodeToHighlight *codes, int count, bool dark, QString *results,
                      const CodeHighlightingKnown *known);
};

constexpr int CODE_HIGHLIGHTING_CALLS_VERSION = 2;
// Changes whenever the HTML the highlighting makes changes, so that code
// blocks kept from an earlier build (CodeBlockCache) are made again.
constexpr int CODE_HIGHLIGHTING_OUTPUT_VERSION = 1;

extern "C" {
typedef const CodeHighlightingCalls *(*CodeHighlightingEntry)();
__attribute__((visibility("default"))) const CodeHighlightingCalls *quillory_highlighter_calls();
}
