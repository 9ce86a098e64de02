#pragma once

#include <QList>
#include <QString>

#include <vector>

class CodeBlockCache;

// One fenced code block found in rendered HTML.
struct CodeBlockInfo
{
    int start = -1;   // position of the block in the HTML
    QString source;   // the whole matched HTML of the block
    QString language; // as written in the class "language-…"
    QString code;     // entity-decoded and trimmed
    QString html;     // highlighted code

    QString toHtml() const;
};

// Replaces the code blocks of rendered HTML that name a language with
// inline-styled, highlighted HTML, in a light or a dark theme.
//
// The highlighting uses syntax repositories of its own, separate from the one
// SyntaxRepo hands to the user interface, and each is used by one thread at a
// time: the library's repository loads definitions lazily and is not
// thread-safe. One repository serves until threads wait for it a good while,
// or until a thread meets a language that no repository has loaded while the
// one there is works for another: then a second one, so that the first uses
// of two languages load side by side. Code that several blocks show is
// highlighted once, and a block another thread highlighted meanwhile is
// taken from the cache. Any thread may call highlight(). The highlighting itself
// runs in a module loaded on first use (see CodeHighlightingEngine.h); when it
// cannot be loaded, code blocks stay as they are and the reason is logged.
class CodeBlockHighlighter
{
public:
    CodeBlockHighlighter() = default;
    // Takes the highlighted HTML of code blocks from the cache when it has
    // them and adds those it makes: when the cache has all of a text's
    // blocks, the module is neither loaded nor asked.
    explicit CodeBlockHighlighter(CodeBlockCache *cache)
        : m_cache(cache)
    {
    }

    // Starts loading the module and building a repository on a thread of the
    // global pool, so that the first code block need not wait for the whole
    // set-up; returns at once. Calls after the first do nothing.
    static void prepare();
    // The repositories built, or being built, for code blocks so far.
    static int repositoryCount();

    QString highlight(const QString &html, bool dark) const;
    // highlight() of each text, in place, taking a repository once for all
    // of them: threads that highlight little at a time hand repositories over
    // (and wait for them) once per batch of texts instead of once per text.
    void highlightAll(const std::vector<QString *> &htmls, bool dark) const;
    // The highlighted HTML of one code string, trimmed. The language is a
    // definition name, a definition file's base name or a file suffix ("js",
    // "sh"), case ignored. An unknown language gives the escaped code in one
    // outer span.
    QString highlight(const QString &code, const QString &language, bool dark) const;

private:
    CodeBlockCache *m_cache = nullptr;
};
