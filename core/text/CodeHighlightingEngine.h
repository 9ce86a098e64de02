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

struct CodeHighlightingCalls
{
    // Changes whenever these calls change, so that a module of another build
    // is refused rather than called wrongly.
    int version;
    // Starts building a repository on a thread of the global pool; calls
    // after the first do nothing.
    void (*prepare)();
    // The repositories built, or being built, so far.
    int (*repositoryCount)();
    // The highlighted HTML of each code string, trimmed, into results[i],
    // taking a repository once for all of them. Any thread may call it.
    void (*highlight)(const CodeToHighlight *codes, int count, bool dark, QString *results);
};

constexpr int CODE_HIGHLIGHTING_CALLS_VERSION = 1;
// Changes whenever the HTML the highlighting makes changes, so that code
// blocks kept from an earlier build (CodeBlockCache) are made again.
constexpr int CODE_HIGHLIGHTING_OUTPUT_VERSION = 1;

extern "C" {
typedef const CodeHighlightingCalls *(*CodeHighlightingEntry)();
__attribute__((visibility("default"))) const CodeHighlightingCalls *quillory_highlighter_calls();
}
