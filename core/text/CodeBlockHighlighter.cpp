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
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <memory>

using KSyntaxHighlighting::Definition;
using KSyntaxHighlighting::Repository;

namespace {

// The repository used for code blocks and its two lookup maps, built on first
// use and only ever touched with the mutex held. The repository is declared
// first so that it is destroyed after the definitions that refer to it.
struct HighlightingContext
{
    QMutex mutex;
    std::unique_ptr<Repository> repo;
    QHash<QString, Definition> byName;     // lower-cased definition name
    QHash<QString, Definition> byFileName; // lower-cased file name, "cpp.xml"
    // Names answered as file suffixes ("js", "sh", "yml"), found or not.
    QHash<QString, Definition> bySuffix;
};

HighlightingContext &context()
{
    static HighlightingContext ctx;
    return ctx;
}

void fillMaps(HighlightingContext &ctx)
{
    const auto definitions = ctx.repo->definitions();
    for (const Definition &def : definitions) {
        ctx.byName.insert(def.name().toLower(), def);
        ctx.byFileName.insert(QFileInfo(def.filePath()).fileName().toLower(), def);
    }
}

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
    HighlightingContext &ctx = context();
    QMutexLocker locker(&ctx.mutex);
    if (!ctx.repo)
        ctx.repo = std::make_unique<Repository>();

    HtmlSyntaxHighlighter highlighter;
    highlighter.setTheme(ctx.repo->defaultTheme(dark ? Repository::DarkTheme : Repository::LightTheme));

    if (ctx.byFileName.isEmpty())
        fillMaps(ctx);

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
