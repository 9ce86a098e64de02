#include "core/text/CodeHighlightingEngine.h"

#include "core/text/HtmlSyntaxHighlighter.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <QFileInfo>
#include <QHash>
#include <QRunnable>
#include <QSet>
#include <QThreadPool>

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
// from a shared stock for the time of one block, so the lock is held only to
// take and give back. The repository is declared first so that it is
// destroyed after the definitions that refer to it.
struct HighlightingContext
{
    std::unique_ptr<Repository> repo;
    QHash<QString, Definition> byName;     // lower-cased definition name
    QHash<QString, Definition> byFileName; // lower-cased file name, "cpp.xml"
    // Names answered as file suffixes ("js", "sh", "yml"), found or not.
    QHash<QString, Definition> bySuffix;
    // Definitions that have highlighted a block: loaded, with all they include.
    QSet<QString> loaded;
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
    std::vector<std::unique_ptr<HighlightingContext>> free;
    int created = 0; // built or being built
    int ready = 0;   // built
    Clock::duration buildTime{}; // of the first one
    Clock::duration loadTime{};  // of the definitions the first one loaded
    Clock::duration waited{};    // by threads while every one built was busy
    int waiting = 0;     // threads waiting for a repository to come back
    int loading = 0;     // repositories loading a definition just now
    quint64 loads = 0;   // loadings begun so far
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

void addToStock(std::unique_ptr<HighlightingContext> context)
{
    HighlightingStock &shared = stock();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.free.push_back(std::move(context));
        ++shared.ready;
    }
    shared.returned.notify_all();
}

// One context out of the stock for as long as it lives: a free one if there
// is one, else the next one given back. A thread that waits for a busy
// repository leaves its processor idle; building another costs a processor
// the time the first took to build and to load its definitions. So another
// is built once threads have waited, all together, that long: an export that
// highlights little makes do with one, a large one gets the second early.
class BorrowedContext
{
public:
    BorrowedContext()
    {
        HighlightingStock &shared = stock();
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            for (;;) {
                if (!shared.free.empty()) {
                    m_context = std::move(shared.free.back());
                    shared.free.pop_back();
                    return;
                }
                if (shared.created == 0
                    || (shared.created == shared.ready && shared.created < MAX_CONTEXTS
                        && shared.waited > shared.buildTime + shared.loadTime)) {
                    ++shared.created;
                    ++shared.ready; // counted as soon as it is in use
                    break;
                }
                // Waiting for the first one to be built, or for a definition
                // to be loaded, does not count: a new repository would have
                // to do the same before it could serve.
                const bool counted = shared.ready > 0 && shared.loading == 0;
                const quint64 loads = shared.loads;
                const HighlightingStock::Clock::time_point start = HighlightingStock::Clock::now();
                ++shared.waiting;
                shared.returned.wait(lock);
                --shared.waiting;
                if (counted && shared.loading == 0 && shared.loads == loads)
                    shared.waited += HighlightingStock::Clock::now() - start;
            }
        }
        // Built outside the lock: other threads keep using the ones there are.
        m_context = buildContext();
    }
    ~BorrowedContext()
    {
        HighlightingStock &shared = stock();
        bool someoneWaits = false;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.free.push_back(std::move(m_context));
            someoneWaits = shared.waiting > 0;
            if (m_loading) {
                --shared.loading;
                if (shared.created == 1)
                    shared.loadTime += HighlightingStock::Clock::now() - m_loadStart;
            }
        }
        // Most give-backs find nobody waiting: no wake-up then.
        if (someoneWaits)
            shared.returned.notify_one();
    }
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
    std::unique_ptr<HighlightingContext> m_context;
    bool m_loading = false;
    HighlightingStock::Clock::time_point m_loadStart;
};

// The highlighted HTML of one code string with a borrowed repository.
QString highlightWith(BorrowedContext &borrowed, const QString &code, const QString &language, bool dark)
{
    HighlightingContext &ctx = *borrowed;

    HtmlSyntaxHighlighter highlighter;
    highlighter.setTheme(ctx.repo->defaultTheme(dark ? Repository::DarkTheme : Repository::LightTheme));

    const QString key = language.toLower();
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
    // The global pool is waited for when the application object goes, so
    // the build never outlives the libraries it uses.
    QThreadPool::globalInstance()->start(QRunnable::create([] { addToStock(buildContext()); }));
}

int highlightingRepositoryCount()
{
    HighlightingStock &shared = stock();
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.created;
}

void highlightingRun(const CodeToHighlight *codes, int count, bool dark, QString *results)
{
    if (count <= 0)
        return;
    BorrowedContext borrowed;
    for (int i = 0; i < count; ++i)
        results[i] = highlightWith(borrowed, codes[i].code, codes[i].language, dark);
}

} // namespace

const CodeHighlightingCalls *quillory_highlighter_calls()
{
    static const CodeHighlightingCalls calls{CODE_HIGHLIGHTING_CALLS_VERSION, &highlightingPrepare,
                                             &highlightingRepositoryCount, &highlightingRun};
    return &calls;
}
