#include "app/editing/panel/SectionBlocks.h"

#include "core/markdown/CmarkDocument.h"
#include "core/markdown/MarkdownParser.h"

#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <cmark-gfm.h>

extern "C" cmark_node_type CMARK_NODE_TABLE;

namespace {

QString firstLineOf(const char *literal)
{
    const QString text = QString::fromUtf8(literal);
    const int end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

// The start of each line of the text.
QVector<int> lineStartsOf(const QString &text)
{
    QVector<int> starts{0};
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n'))
            starts.append(i + 1);
    }
    return starts;
}

// Labels of lines that may define a link, with the line each first stands
// on; the parser keeps no node for a definition, so whether the label is
// defined is asked of it with a reference to it.
QMap<QString, int> definitionCandidates(const QString &text, const QVector<int> &lineStarts)
{
    static const QRegularExpression definition(
        QStringLiteral("^(?:[ \\t]*>)*[ \\t]*(?:(?:[-+*]|[0-9]{1,9}[.)])[ \\t]+)*\\[((?:[^\\[\\]\\\\]|\\\\.){1,999})\\]:"));
    QMap<QString, int> candidates;
    for (int line = 0; line < lineStarts.size(); ++line) {
        const int start = lineStarts.at(line);
        const int end = line + 1 < lineStarts.size() ? lineStarts.at(line + 1) : text.size();
        const QRegularExpressionMatch match = definition.match(text.mid(start, end - start));
        if (match.hasMatch() && !candidates.contains(match.captured(1)))
            candidates.insert(match.captured(1), start);
    }
    return candidates;
}

} // namespace

QVector<SectionBlocks::Block> SectionBlocks::of(const QString &text)
{
    QVector<Block> blocks;
    const QVector<int> lineStarts = lineStartsOf(text);
    const QMap<QString, int> candidates = definitionCandidates(text, lineStarts);
    // A paragraph of references to the candidate labels, each on its own,
    // in front of the text: a reference reads as a link where its label is
    // defined, wherever the definition stands.
    QString probe;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it)
        probe += QLatin1Char('[') + it.key() + QStringLiteral("]\n\n");
    const int probeLines = probe.count(QLatin1Char('\n'));
    const CmarkDocument document = CmarkDocument::parseAsPreview(probe + text);
    if (!document.root())
        return blocks;

    cmark_node *node = cmark_node_first_child(document.root());
    for (auto it = candidates.cbegin(); it != candidates.cend() && node; ++it, node = cmark_node_next(node)) {
        cmark_node *link = cmark_node_first_child(node);
        if (cmark_node_get_type(node) != CMARK_NODE_PARAGRAPH || !link || cmark_node_get_type(link) != CMARK_NODE_LINK)
            continue;
        blocks.append({QStringLiteral("definition"),
                       QStringLiteral("%1 \u2192 %2 %3")
                           .arg(it.key().toCaseFolded(), QString::fromUtf8(cmark_node_get_url(link)),
                                QString::fromUtf8(cmark_node_get_title(link))),
                       it.value()});
    }

    cmark_iter *iter = cmark_iter_new(document.root());
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *current = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER)
            continue;
        const int line = cmark_node_get_start_line(current) - 1 - probeLines;
        if (line < 0)
            continue;
        const int position = lineStarts.value(line, text.size());
        const cmark_node_type type = cmark_node_get_type(current);
        if (type == CMARK_NODE_PARAGRAPH)
            blocks.append({QStringLiteral("paragraph"), CmarkDocument::shownWords(current), position});
        else if (type == CMARK_NODE_CODE_BLOCK)
            blocks.append({QStringLiteral("code"), QString::fromUtf8(cmark_node_get_literal(current)), position});
        else if (type == CMARK_NODE_HTML_BLOCK)
            blocks.append({QStringLiteral("html"), firstLineOf(cmark_node_get_literal(current)), position});
        else if (type == CMARK_NODE_THEMATIC_BREAK)
            blocks.append({QStringLiteral("rule"), QString(), position});
        else if (CMARK_NODE_TABLE != 0 && type == CMARK_NODE_TABLE)
            blocks.append({QStringLiteral("table"), CmarkDocument::shownWords(current), position});
    }
    cmark_iter_free(iter);
    return blocks;
}
