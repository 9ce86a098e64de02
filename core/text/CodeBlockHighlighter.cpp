#include "core/text/CodeBlockHighlighter.h"

#include "core/html/HtmlScan.h"
#include "core/text/CodeBlockCache.h"
#include "core/text/HtmlEntities.h"
#include "core/text/CodeHighlightingEngine.h"
#include "utils/QtLog.h"
#include "utils/platform/ProgramModule.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <vector>

namespace {

// The highlighting module, once loaded; null before, and when it cannot be
// used (then code blocks stay as the renderer wrote them, logged once).
std::atomic<const CodeHighlightingCalls *> codeBlockEngineLoaded{nullptr};
// Whether prepare() has been called, and whether the module was found wanting.
std::atomic<bool> codeBlockEngineAsked{false};
std::atomic<bool> codeBlockEngineFailed{false};

const CodeHighlightingCalls *codeBlockEngine()
{
    static const CodeHighlightingCalls *const calls = [] () -> const CodeHighlightingCalls * {
        ProgramModule::Result module =
            ProgramModule::open(QUILLORY_HIGHLIGHTER_MODULE_FILE, QUILLORY_HIGHLIGHTER_MODULE_ENTRY);
        const CodeHighlightingCalls *found = module.status == ProgramModule::Status::Loaded
            ? reinterpret_cast<CodeHighlightingEntry>(module.entry)()
            : nullptr;
        if (found && found->version == CODE_HIGHLIGHTING_CALLS_VERSION) {
            codeBlockEngineLoaded.store(found);
            return found;
        }
        // Loaded, but of another build: said so, not "loaded".
        if (module.status == ProgramModule::Status::Loaded)
            module.status = ProgramModule::Status::Foreign;
        codeBlockEngineFailed.store(true);
        QtLog::warning() << "CodeBlockHighlighter - code blocks are not highlighted: "
                         << QString::fromStdString(ProgramModule::describe(module, QUILLORY_HIGHLIGHTER_MODULE_FILE));
        return nullptr;
    }();
    return calls;
}

} // namespace

void CodeBlockHighlighter::prepare()
{
    if (codeBlockEngineAsked.exchange(true))
        return;
    // The module and its libraries are loaded on a thread of the pool, which
    // builds the first repository straight after; the first code block to
    // highlight waits for them only if it comes first. The global pool is
    // waited for when the application object goes, so the build never
    // outlives the libraries it uses.
    QThreadPool::globalInstance()->start(QRunnable::create([] {
        if (const CodeHighlightingCalls *engine = codeBlockEngine())
            engine->prepare();
    }));
}

int CodeBlockHighlighter::repositoryCount()
{
    // A repository asked for is counted while the module is still loading,
    // not once it failed to load.
    const CodeHighlightingCalls *engine = codeBlockEngineLoaded.load();
    const int count = engine ? engine->repositoryCount() : 0;
    return count == 0 && codeBlockEngineAsked.load() && !codeBlockEngineFailed.load() ? 1 : count;
}

namespace {
// A code block as the Markdown renderer writes it: "<pre>", blanks,
// "<code", blanks, class="language-NAME">, text without angle brackets,
// "</code>", blanks, "</pre>". The next one at or after `from`: its range,
// where its language name starts and where its text starts and ends.
bool findCodeBlock(const QString &html, int from, int *start, int *end, int *languageStart, int *codeStart,
                   int *codeEnd)
{
    static const QLatin1String pre("<pre>");
    static const QLatin1String code("<code");
    static const QLatin1String language("class=\"language-");
    static const QLatin1String codeClose("</code>");
    static const QLatin1String preClose("</pre>");
    const int size = html.size();
    static const HtmlScan::WordFinder findPre{pre};
    for (int at = HtmlScan::find(html, findPre, from); at >= 0; at = HtmlScan::find(html, findPre, at + 1)) {
        int pos = HtmlScan::skipBlanks(html, at + pre.size());
        if (!HtmlScan::hasAt(html, pos, code))
            continue;
        pos = HtmlScan::skipBlanks(html, pos + code.size());
        if (!HtmlScan::hasAt(html, pos, language))
            continue;
        const int nameStart = pos + language.size();
        int nameEnd = nameStart;
        while (nameEnd < size && html.at(nameEnd) != QLatin1Char('"') && !HtmlScan::isAngle(html.at(nameEnd)))
            ++nameEnd;
        if (nameEnd == nameStart || !HtmlScan::hasAt(html, nameEnd, QLatin1String("\">")))
            continue;
        const int textStart = nameEnd + 2;
        const int textEnd = HtmlScan::findAngle(html, textStart);
        if (textEnd == textStart || !HtmlScan::hasAt(html, textEnd, codeClose))
            continue;
        pos = HtmlScan::skipBlanks(html, textEnd + codeClose.size());
        if (!HtmlScan::hasAt(html, pos, preClose))
            continue;
        *start = at;
        *end = pos + preClose.size();
        *languageStart = nameStart;
        *codeStart = textStart;
        *codeEnd = textEnd;
        return true;
    }
    return false;
}

} // namespace

QString CodeBlockInfo::toHtml() const
{
    return QStringLiteral("<pre><code class=\"language-%1\">%2</code></pre>").arg(language, html);
}

namespace {

// The code blocks of rendered HTML that name a language, in the order they
// appear.
QList<CodeBlockInfo> findCodeBlocks(const QString &html)
{
    // Once per document and block of an export: only written when asked for.
    const bool debug = QtLog::debugEnabled();
    if (debug)
        QtLog::debug() << "CodeBlockHighlighter::highlight - html: " << html.length();

    QList<CodeBlockInfo> blocks;
    int start = -1;
    int end = -1;
    int languageStart = -1;
    int codeStart = -1;
    int codeEnd = -1;
    for (int from = 0; findCodeBlock(html, from, &start, &end, &languageStart, &codeStart, &codeEnd); from = end) {
        CodeBlockInfo info;
        info.start = start;
        info.source = html.mid(start, end - start);
        info.language = html.mid(languageStart, codeStart - 2 - languageStart);
        info.code = HtmlEntities::decode(html.mid(codeStart, codeEnd - codeStart)).trimmed();
        if (info.language.compare(QLatin1String("php"), Qt::CaseInsensitive) == 0
            && !info.code.startsWith(QLatin1String("<?php"), Qt::CaseInsensitive)) {
            info.code = QLatin1String("<?php\n") + info.code + QLatin1String("\n?>");
        }
        if (debug)
            QtLog::debug() << "CodeBlockHighlighter::highlight - code: " << info.code.length();
        blocks.append(info);
    }
    return blocks;
}

// The HTML with its blocks replaced by their highlighted form.
QString withHighlightedBlocks(const QString &html, const QList<CodeBlockInfo> &blocks)
{
    // The blocks lie in ascending, separate ranges: build the result in one
    // pass instead of moving the text's tail once per block.
    QString result;
    result.reserve(html.size() + html.size() / 2);
    int copied = 0;
    for (const CodeBlockInfo &info : blocks) {
        result.append(QStringView(html).mid(copied, info.start - copied));
        result.append(info.toHtml());
        copied = info.start + info.source.length();
    }
    result.append(QStringView(html).mid(copied));

    if (QtLog::debugEnabled())
        QtLog::debug() << "CodeBlockHighlighter::highlight " << "- updated: " << result.length();
    return result;
}

} // namespace

QString CodeBlockHighlighter::highlight(const QString &html, bool dark) const
{
    QString result = html;
    highlightAll({&result}, dark);
    return result;
}

void CodeBlockHighlighter::highlightAll(const std::vector<QString *> &htmls, bool dark) const
{
    std::vector<QList<CodeBlockInfo>> blocks(htmls.size());
    bool any = false;
    for (size_t i = 0; i < htmls.size(); ++i) {
        blocks[i] = findCodeBlocks(*htmls[i]);
        any = any || !blocks[i].isEmpty();
    }
    if (!any)
        return;
    // The blocks the cache has not got are highlighted together, each code
    // string of a language once however many blocks show it.
    std::vector<std::vector<CodeBlockInfo *>> missing;
    std::vector<CodeToHighlight> codes;
    std::vector<QByteArray> keys;
    QHash<QPair<QString, QString>, int> seen;
    for (QList<CodeBlockInfo> &found : blocks) {
        for (CodeBlockInfo &info : found) {
            QByteArray key;
            if (m_cache) {
                key = m_cache->key(info.code, info.language, dark);
                if (m_cache->find(key, &info.html))
                    continue;
            }
            const auto it = seen.constFind(qMakePair(info.code, info.language));
            if (it != seen.constEnd()) {
                missing[size_t(it.value())].push_back(&info);
                continue;
            }
            seen.insert(qMakePair(info.code, info.language), int(codes.size()));
            missing.push_back({&info});
            codes.push_back({info.code, info.language});
            keys.push_back(std::move(key));
        }
    }
    if (!codes.empty()) {
        const CodeHighlightingCalls *engine = codeBlockEngine();
        if (!engine)
            return;
        // Other threads may highlight the same code meanwhile: what one made
        // is in the cache at once, for the others to take.
        struct Shared
        {
            CodeBlockCache *cache;
            const std::vector<QByteArray> *keys;
        } shared{m_cache, &keys};
        const CodeHighlightingKnown known{
            &shared,
            [](void *context, int index, QString *html) {
                const Shared *s = static_cast<const Shared *>(context);
                return s->cache->find(s->keys->at(size_t(index)), html);
            },
            [](void *context, int index, const QString &html) {
                const Shared *s = static_cast<const Shared *>(context);
                s->cache->insert(s->keys->at(size_t(index)), html);
            }};
        std::vector<QString> results(codes.size());
        engine->highlight(codes.data(), int(codes.size()), dark, results.data(), m_cache ? &known : nullptr);
        for (size_t k = 0; k < codes.size(); ++k) {
            for (CodeBlockInfo *info : missing[k])
                info->html = results[k];
        }
    }
    for (size_t i = 0; i < htmls.size(); ++i) {
        if (!blocks[i].isEmpty())
            *htmls[i] = withHighlightedBlocks(*htmls[i], blocks[i]);
    }
}

QString CodeBlockHighlighter::highlight(const QString &code, const QString &language, bool dark) const
{
    const CodeHighlightingCalls *engine = codeBlockEngine();
    if (!engine)
        return code.toHtmlEscaped().trimmed();
    const CodeToHighlight one{code, language};
    QString result;
    engine->highlight(&one, 1, dark, &result, nullptr);
    return result;
}
