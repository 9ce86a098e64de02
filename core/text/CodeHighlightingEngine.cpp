#include "core/text/CodeHighlightingEngine.h"

#include "core/text/HtmlSyntaxHighlighter.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using KSyntaxHighlighting::Definition;
using KSyntaxHighlighting::Repository;

namespace {

// A repository used for code blocks and its lookup maps. The library's
// repository may not be used from two threads at once, and it loads
// definitions as they are first used: each thread that highlights takes one
// from a shared stock for the time of one language's blocks, so the lock is
// held only to take and give back. The repository is declared first so that
// it is destroyed after the definitions that refer to it.
struct HighlightingContext
{
    std::unique_ptr<Repository> repo;
    QHash<QString, Definition> byName;     // lower-cased definition name
    QHash<QString, Definition> byFileName; // lower-cased file name, "cpp.xml"
    // Names answered as file suffixes ("js", "sh", "yml"), found or not.
    QHash<QString, Definition> bySuffix;
    // Definitions that have highlighted a block: loaded, with all they include.
    QSet<QString> loaded;
    // Guarded by the stock's lock: the languages (as fences name them,
    // lower-cased) it has been taken for, loaded or being loaded, and whether
    // a thread holds it.
    QSet<QString> languages;
    bool inUse = false;
};

// Building a repository and loading the definitions it is asked for costs
// about as much as highlighting the code blocks of dozens of documents, and
// costs memory for as long as the program runs, while highlighting is a small
// part of each document's work: at most two repositories serve any number of
// threads, which wait for one to come back rather than build their own.
constexpr int MAX_CONTEXTS = 2;

struct HighlightingStock
{
    using Clock = std::chrono::steady_clock;

    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::unique_ptr<HighlightingContext>> contexts; // built
    int created = 0; // built or being built
    Clock::duration buildTime{}; // of the first one
    Clock::duration loadTime{};  // of the definitions the first one loaded
    Clock::duration waited{};    // by threads while every one built was busy
    int waiting = 0;     // threads waiting for a repository to come back
    int loading = 0;     // repositories loading a definition just now
    quint64 loads = 0;   // loadings begun so far
    // The languages the waiting threads want, and those contexts being built
    // are for, with the number of threads.
    QHash<QString, int> wanted;
    QHash<QString, int> building;
};

// The stock lives as long as the program: tearing down a repository per
// thread at exit only costs time.
HighlightingStock &stock()
{
    static HighlightingStock *instance = new HighlightingStock;
    return *instance;
}

std::unique_ptr<HighlightingContext> buildContext()
{
    const HighlightingStock::Clock::time_point start = HighlightingStock::Clock::now();
    auto context = std::make_unique<HighlightingContext>();
    context->repo = std::make_unique<Repository>();
    const auto definitions = context->repo->definitions();
    for (const Definition &def : definitions) {
        context->byName.insert(def.name().toLower(), def);
        context->byFileName.insert(QFileInfo(def.filePath()).fileName().toLower(), def);
    }
    HighlightingStock &shared = stock();
    std::lock_guard<std::mutex> lock(shared.mutex);
    if (shared.buildTime == HighlightingStock::Clock::duration::zero())
        shared.buildTime = HighlightingStock::Clock::now() - start;
    return context;
}

// Puts a built context into the stock: free, or held by the thread that
// built it for `language`.
HighlightingContext *addToStock(std::unique_ptr<HighlightingContext> context, const QString *language = nullptr)
{
    HighlightingStock &shared = stock();
    HighlightingContext *added = context.get();
    const bool inUse = language != nullptr;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        context->inUse = inUse;
        if (language) {
            context->languages.insert(*language);
            if (--shared.building[*language] == 0)
                shared.building.remove(*language);
        }
        shared.contexts.push_back(std::move(context));
    }
    if (!inUse)
        shared.returned.notify_all();
    return added;
}

// One context out of the stock for the blocks of one language, for as long
// as it lives: a free one that has loaded the language if there is one, else
// another free one, else the next one given back.
//
// A thread that waits for a busy repository leaves its processor idle. The
// first use of a language loads its definition, which takes longer than
// building a repository; two languages that no repository has loaded yet
// are therefore loaded side by side, the second on a repository of its own,
// built as soon as threads wait for both. Besides, another is built once
// threads have waited, all together, as long as the first took to build and
// to load its definitions: an export that highlights little makes do with
// one, a large one gets the second early. A thread alone never waits for
// two languages at once, and never gets a second repository.
class BorrowedContext
{
public:
    explicit BorrowedContext(const QString &language)
    {
        HighlightingStock &shared = stock();
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            ++shared.wanted[language];
            for (;;) {
                if ((m_context = takeFree(shared, language)))
                    break;
                if (shared.created < MAX_CONTEXTS && buildsAnother(shared)) {
                    ++shared.created;
                    ++shared.building[language];
                    break;
                }
                // Waiting for the first one to be built, or for a definition
                // to be loaded, does not count: a new repository would have
                // to do the same before it could serve.
                const bool counted = int(shared.contexts.size()) == shared.created && !shared.contexts.empty()
                    && shared.loading == 0;
                const quint64 loads = shared.loads;
                const HighlightingStock::Clock::time_point start = HighlightingStock::Clock::now();
                ++shared.waiting;
                shared.returned.wait(lock);
                --shared.waiting;
                if (counted && shared.loading == 0 && shared.loads == loads)
                    shared.waited += HighlightingStock::Clock::now() - start;
            }
            if (--shared.wanted[language] == 0)
                shared.wanted.remove(language);
            if (m_context)
                m_context->languages.insert(language);
        }
        if (m_context)
            return;
        // Built outside the lock: other threads keep using the ones there are.
        m_context = addToStock(buildContext(), &language);
    }
    ~BorrowedContext()
    {
        HighlightingStock &shared = stock();
        bool someoneWaits = false;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            m_context->inUse = false;
            someoneWaits = shared.waiting > 0;
            if (m_loading) {
                --shared.loading;
                if (shared.created == 1)
                    shared.loadTime += HighlightingStock::Clock::now() - m_loadStart;
            }
        }
        // Most give-backs find nobody waiting: no wake-up then. Waiting
        // threads may want other languages: all of them look.
        if (someoneWaits)
            shared.returned.notify_all();
    }
    BorrowedContext(const BorrowedContext &) = delete;
    BorrowedContext &operator=(const BorrowedContext &) = delete;

    HighlightingContext &operator*() const { return *m_context; }

    // Marks the time until the end of the borrowing as spent loading
    // definitions, when `name` has not highlighted with this repository yet.
    void noteDefinition(const QString &name)
    {
        if (m_context->loaded.contains(name))
            return;
        m_context->loaded.insert(name);
        if (m_loading)
            return;
        HighlightingStock &shared = stock();
        std::lock_guard<std::mutex> lock(shared.mutex);
        ++shared.loading;
        ++shared.loads;
        m_loading = true;
        m_loadStart = HighlightingStock::Clock::now();
    }

private:
    // Whether a busy context has been taken for the language.
    static bool busyWith(const HighlightingStock &shared, const QString &language)
    {
        for (const auto &context : shared.contexts) {
            if (context->inUse && context->languages.contains(language))
                return true;
        }
        return false;
    }

    // A free context fit for the language, marked as in use; null if none.
    // One that has the language loaded comes first. Another one is taken
    // unless the language is being loaded or used by a busy context while
    // a waiting thread wants a language that no context has been taken for:
    // that thread gets the free one, and this one waits for the busy one.
    static HighlightingContext *takeFree(HighlightingStock &shared, const QString &language)
    {
        HighlightingContext *other = nullptr;
        for (const auto &context : shared.contexts) {
            if (context->inUse)
                continue;
            if (context->languages.contains(language)) {
                context->inUse = true;
                return context.get();
            }
            if (!other)
                other = context.get();
        }
        if (!other)
            return nullptr;
        if (busyWith(shared, language) && unservedLanguages(shared) > 0)
            return nullptr;
        other->inUse = true;
        return other;
    }

    // The languages waiting threads want that no context has been taken or
    // is being built for.
    static int unservedLanguages(const HighlightingStock &shared)
    {
        int count = 0;
        for (auto it = shared.wanted.constBegin(); it != shared.wanted.constEnd(); ++it) {
            bool served = shared.building.contains(it.key());
            for (const auto &context : shared.contexts)
                served = served || context->languages.contains(it.key());
            if (!served)
                ++count;
        }
        return count;
    }

    // Whether a thread that found no free context builds one: the first of
    // all; another when waiting threads want more languages that no context
    // has been taken or is being built for than there are contexts being
    // built ahead, for no language yet; or once threads have waited long
    // (see above).
    static bool buildsAnother(const HighlightingStock &shared)
    {
        if (shared.created == 0)
            return true;
        int forLanguages = 0;
        for (int count : shared.building)
            forLanguages += count;
        const int building = shared.created - int(shared.contexts.size());
        if (unservedLanguages(shared) > building - forLanguages)
            return true;
        return building == 0 && shared.waited > shared.buildTime + shared.loadTime;
    }

    HighlightingContext *m_context = nullptr;
    bool m_loading = false;
    HighlightingStock::Clock::time_point m_loadStart;
};

// The highlighted HTML of one code string with a borrowed repository.
QString highlightWith(BorrowedContext &borrowed, const QString &code, const QString &key, bool dark)
{
    HighlightingContext &ctx = *borrowed;

    HtmlSyntaxHighlighter highlighter;
    highlighter.setTheme(ctx.repo->defaultTheme(dark ? Repository::DarkTheme : Repository::LightTheme));

    Definition def = ctx.byName.value(key);
    if (!def.isValid())
        def = ctx.byFileName.value(key + QLatin1String(".xml"));
    if (!def.isValid()) {
        // Authors mostly name the language of a fence by its file suffix.
        auto it = ctx.bySuffix.constFind(key);
        if (it == ctx.bySuffix.constEnd())
            it = ctx.bySuffix.insert(key, ctx.repo->definitionForFileName(QStringLiteral("code.") + key));
        def = it.value();
    }
    if (def.isValid()) {
        borrowed.noteDefinition(def.name());
        highlighter.setDefinition(def);
    }

    return highlighter.highlightText(code).trimmed();
}

void highlightingPrepare()
{
    HighlightingStock &shared = stock();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.created > 0)
            return;
        ++shared.created;
    }
    addToStock(buildContext());
}

int highlightingRepositoryCount()
{
    HighlightingStock &shared = stock();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.created;
}

void highlightingRun(const CodeToHighlight *codes, int count, bool dark, QString *results,
                     const CodeHighlightingKnown *known)
{
    if (count <= 0)
        return;
    // The code strings of each language together, languages in the order
    // they first come.
    std::vector<QString> languages;
    QHash<QString, std::vector<int>> byLanguage;
    for (int i = 0; i < count; ++i) {
        const QString key = codes[i].language.toLower();
        auto it = byLanguage.find(key);
        if (it == byLanguage.end()) {
            languages.push_back(key);
            it = byLanguage.insert(key, {});
        }
        it->push_back(i);
    }
    for (const QString &language : languages) {
        const std::vector<int> &indexes = byLanguage.value(language);
        // Strings that another thread highlighted meanwhile are taken as it
        // made them, before and after waiting for a repository.
        std::vector<int> left;
        for (int i : indexes) {
            if (!known || !known->find(known->context, i, &results[i]))
                left.push_back(i);
        }
        if (left.empty())
            continue;
        BorrowedContext borrowed(language);
        for (int i : left) {
            if (known && known->find(known->context, i, &results[i]))
                continue;
            results[i] = highlightWith(borrowed, codes[i].code, language, dark);
            if (known)
                known->add(known->context, i, results[i]);
        }
    }
}

} // namespace

const CodeHighlightingCalls *quillory_highlighter_calls()
{
    static const CodeHighlightingCalls calls{CODE_HIGHLIGHTING_CALLS_VERSION, &highlightingPrepare,
                                             &highlightingRepositoryCount, &highlightingRun};
    return &calls;
}
