#include "core/text/CodeBlockHighlighter.h"

#include "core/text/HtmlEntities.h"
#include "core/text/HtmlSyntaxHighlighter.h"
#include "utils/QtLog.h"

#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/Theme>

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QRegularExpression>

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
};

// Building a repository and loading the definitions it is asked for costs
// about as much as highlighting the code blocks of dozens of documents, and
// costs memory for as long as the program runs, while highlighting is a small
// part of each document's work: two repositories serve any number of threads,
// which wait for one to come back rather than build their own.
constexpr int MAX_CONTEXTS = 2;

struct HighlightingStock
{
    std::mutex mutex;
    std::condition_variable returned;
    std::vector<std::unique_ptr<HighlightingContext>> free;
    int created = 0;
};

// The stock lives as long as the program: tearing down a repository per
// thread at exit only costs time.
HighlightingStock &stock()
{
    static HighlightingStock *instance = new HighlightingStock;
    return *instance;
}

void fillMaps(HighlightingContext &ctx)
{
    const auto definitions = ctx.repo->definitions();
    for (const Definition &def : definitions) {
        ctx.byName.insert(def.name().toLower(), def);
        ctx.byFileName.insert(QFileInfo(def.filePath()).fileName().toLower(), def);
    }
}

// One context out of the stock for as long as it lives; a new one while fewer
// than the limit exist, else the next one given back.
class BorrowedContext
{
public:
    BorrowedContext()
    {
        HighlightingStock &shared = stock();
        {
            std::unique_lock<std::mutex> lock(shared.mutex);
            shared.returned.wait(lock, [&shared] { return !shared.free.empty() || shared.created < MAX_CONTEXTS; });
            if (!shared.free.empty()) {
                m_context = std::move(shared.free.back());
                shared.free.pop_back();
                return;
            }
            ++shared.created;
        }
        // Built outside the lock: other threads keep using the ones there are.
        m_context = std::make_unique<HighlightingContext>();
        m_context->repo = std::make_unique<Repository>();
        fillMaps(*m_context);
    }
    ~BorrowedContext()
    {
        HighlightingStock &shared = stock();
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            shared.free.push_back(std::move(m_context));
        }
        shared.returned.notify_one();
    }
    HighlightingContext &operator*() const { return *m_context; }

private:
    std::unique_ptr<HighlightingContext> m_context;
};

} // namespace

QString CodeBlockInfo::toHtml() const
{
    return QStringLiteral("<pre><code class=\"language-%1\">%2</code></pre>").arg(language, html);
}

QString CodeBlockHighlighter::highlight(const QString &html, bool dark) const
{
    QtLog::debug() << "CodeBlockHighlighter::highlight - html: " << html.length();

    static const QRegularExpression blockRe(
        QStringLiteral("<pre>\\s*<code\\s*+class=\"language-([^\\\"<>]+)\">([^<>]+)</code>\\s*</pre>"));

    QList<CodeBlockInfo> blocks;
    QRegularExpressionMatchIterator it = blockRe.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        CodeBlockInfo info;
        info.start = match.capturedStart(0);
        info.source = match.captured(0);
        info.language = match.captured(1);
        info.code = HtmlEntities::decode(match.captured(2)).trimmed();
        if (info.language.compare(QLatin1String("php"), Qt::CaseInsensitive) == 0
            && !info.code.startsWith(QLatin1String("<?php"), Qt::CaseInsensitive)) {
            info.code = QLatin1String("<?php\n") + info.code + QLatin1String("\n?>");
        }
        QtLog::debug() << "CodeBlockHighlighter::highlight - code: " << info.code.length();
        info.html = highlight(info.code, info.language, dark);
        blocks.append(info);
    }

    // The blocks lie in ascending, separate ranges: build the result in one
    // pass instead of moving the text's tail once per block.
    QString result;
    result.reserve(html.size() + html.size() / 2);
    int copied = 0;
    for (const CodeBlockInfo &info : qAsConst(blocks)) {
        result.append(QStringView(html).mid(copied, info.start - copied));
        result.append(info.toHtml());
        copied = info.start + info.source.length();
    }
    result.append(QStringView(html).mid(copied));

    QtLog::debug() << "CodeBlockHighlighter::highlight " << "- updated: " << result.length();
    return result;
}

QString CodeBlockHighlighter::highlight(const QString &code, const QString &language, bool dark) const
{
    const BorrowedContext borrowed;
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
    if (def.isValid())
        highlighter.setDefinition(def);

    return highlighter.highlightText(code).trimmed();
}
