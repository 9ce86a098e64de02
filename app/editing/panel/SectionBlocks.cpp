#include "app/editing/panel/SectionBlocks.h"

#include "core/markdown/CmarkDocument.h"
#include "core/markdown/MarkdownParser.h"
#include "core/markdown/Utf8PositionMap.h"

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <cmark-gfm.h>

#include <algorithm>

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

// Labels of lines that may define a link or a footnote, with the line each
// first stands on; the parser keeps no node for a link definition, and
// drops a footnote no reference asks for, so whether the label is defined
// is asked of it with a reference to it.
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

// Reads positions of the parsed probe and text back in the text.
class Places
{
public:
    Places(const QString &parsed, int probeLength)
        : m_lines(MarkdownParser::getLinesBytesInfo(CmarkDocument::sourceText(parsed))),
          m_positions(CmarkDocument::sourceText(parsed).toUtf8()), m_probeLength(probeLength)
    {
    }
    int at(int line, int column) const
    {
        return m_positions.at(MarkdownParser::toPosition(m_lines, line, column)) - m_probeLength;
    }
    int lineStart(cmark_node *node) const { return at(cmark_node_get_start_line(node), 1); }

private:
    LinesBytesInfo m_lines;
    Utf8PositionMap m_positions;
    int m_probeLength = 0;
};

// A footnote's label as written in its definition or a reference to it.
QString footnoteLabel(const QString &text, int from)
{
    static const QRegularExpression label(QStringLiteral("\\[\\^((?:[^\\[\\]\\\\]|\\\\.){1,999})\\]"));
    const QRegularExpressionMatch match = label.match(text, qMax(0, from));
    return match.hasMatch() ? match.captured(1).toCaseFolded() : QString();
}

// The node and what it holds written out: every element with its kind, its
// characters and its address; an element that holds others closes after
// them.
QString treeOf(cmark_node *root, const QString &text, const Places &places)
{
    QString tree;
    cmark_iter *iter = cmark_iter_new(root);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (node == root)
            continue;
        const QString type = QString::fromUtf8(cmark_node_get_type_string(node));
        if (event == CMARK_EVENT_EXIT) {
            tree += QStringLiteral("</") + type + QLatin1Char('>');
            continue;
        }
        tree += QLatin1Char('<') + type;
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            tree += QLatin1Char(' ') + QString::fromUtf8(cmark_node_get_literal(node));
            break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            tree += QStringLiteral(" href=") + QString::fromUtf8(cmark_node_get_url(node)) + QStringLiteral(" title=")
                    + QString::fromUtf8(cmark_node_get_title(node));
            break;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            // By its label: the number it shows follows the order of the
            // references, which a move may change.
            tree += QLatin1Char(' ')
                    + footnoteLabel(text, places.at(cmark_node_get_start_line(node), cmark_node_get_start_column(node)));
            break;
        default:
            break;
        }
        tree += QLatin1Char('>');
    }
    cmark_iter_free(iter);
    return tree;
}

bool isLeafBlock(cmark_node_type type)
{
    return type == CMARK_NODE_HEADING || type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_CODE_BLOCK
           || type == CMARK_NODE_HTML_BLOCK || type == CMARK_NODE_THEMATIC_BREAK
           || (CMARK_NODE_TABLE != 0 && type == CMARK_NODE_TABLE);
}

// The containers around the node, outermost first.
QVector<SectionBlocks::Container> containersOf(cmark_node *node, const QString &text, const Places &places)
{
    QVector<SectionBlocks::Container> chain;
    for (cmark_node *up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
        const cmark_node_type type = cmark_node_get_type(up);
        SectionBlocks::Container container;
        container.position = places.lineStart(up);
        if (type == CMARK_NODE_BLOCK_QUOTE) {
            container.kind = QStringLiteral("quote");
        } else if (type == CMARK_NODE_ITEM) {
            cmark_node *list = cmark_node_parent(up);
            if (list && cmark_node_get_list_type(list) == CMARK_ORDERED_LIST) {
                container.kind = cmark_node_get_list_delim(list) == CMARK_PAREN_DELIM ? QStringLiteral("item 1)")
                                                                                     : QStringLiteral("item 1.");
            } else {
                int marker = places.at(cmark_node_get_start_line(up), cmark_node_get_start_column(up));
                while (marker >= 0 && marker < text.size()
                       && (text.at(marker) == QLatin1Char(' ') || text.at(marker) == QLatin1Char('\t')))
                    ++marker;
                container.kind = QStringLiteral("item ") + (marker >= 0 && marker < text.size() ? text.at(marker) : QChar());
            }
        } else if (type == CMARK_NODE_FOOTNOTE_DEFINITION) {
            container.kind = QStringLiteral("footnote ") + footnoteLabel(text, container.position);
        } else {
            continue;
        }
        chain.prepend(container);
    }
    return chain;
}

QString kindOf(cmark_node_type type)
{
    switch (type) {
    case CMARK_NODE_HEADING: return QStringLiteral("heading");
    case CMARK_NODE_PARAGRAPH: return QStringLiteral("paragraph");
    case CMARK_NODE_CODE_BLOCK: return QStringLiteral("code");
    case CMARK_NODE_HTML_BLOCK: return QStringLiteral("html");
    case CMARK_NODE_THEMATIC_BREAK: return QStringLiteral("rule");
    default: return QStringLiteral("table");
    }
}

} // namespace

QVector<SectionBlocks::Block> SectionBlocks::of(const QString &text)
{
    QVector<Block> blocks;
    const QVector<int> lineStarts = lineStartsOf(text);
    const QMap<QString, int> candidates = definitionCandidates(text, lineStarts);
    // A paragraph of references to the candidate labels, each on its own,
    // in front of the text: a reference reads as a link where its label is
    // defined, wherever the definition stands, and every footnote defined
    // is asked for, in an order no edit changes.
    QString probe;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it)
        probe += QLatin1Char('[') + it.key() + QStringLiteral("]\n\n");
    const int probeLines = probe.count(QLatin1Char('\n'));
    const QString parsed = probe + text;
    const CmarkDocument document = CmarkDocument::parseAsPreview(parsed);
    if (!document.root())
        return blocks;
    const Places places(parsed, probe.size());

    cmark_node *node = cmark_node_first_child(document.root());
    for (auto it = candidates.cbegin(); it != candidates.cend() && node; ++it, node = cmark_node_next(node)) {
        cmark_node *link = cmark_node_first_child(node);
        if (cmark_node_get_type(node) != CMARK_NODE_PARAGRAPH || !link || cmark_node_get_type(link) != CMARK_NODE_LINK)
            continue;
        Block block;
        block.kind = QStringLiteral("definition");
        block.words = it.key().toCaseFolded();
        block.tree = QString::fromUtf8(cmark_node_get_url(link)) + QLatin1Char(' ')
                     + QString::fromUtf8(cmark_node_get_title(link));
        block.position = block.lastLine = it.value();
        blocks.append(block);
    }

    // The footnote being read, whose blocks go into it.
    Block footnote;
    cmark_node *footnoteNode = nullptr;
    cmark_iter *iter = cmark_iter_new(document.root());
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *current = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(current);
        if (cmark_node_get_start_line(current) - 1 - probeLines < 0)
            continue;
        if (type == CMARK_NODE_FOOTNOTE_DEFINITION) {
            if (event == CMARK_EVENT_ENTER) {
                footnoteNode = current;
                footnote = Block();
                footnote.kind = QStringLiteral("footnote");
                footnote.position = places.lineStart(current);
                footnote.lastLine = places.at(cmark_node_get_end_line(current), 1);
                footnote.words = footnoteLabel(text, footnote.position);
                footnote.containers = containersOf(current, text, places);
            } else {
                blocks.append(footnote);
                footnoteNode = nullptr;
            }
            continue;
        }
        if (event != CMARK_EVENT_ENTER || !isLeafBlock(type))
            continue;
        Block block;
        block.kind = kindOf(type);
        block.position = places.lineStart(current);
        block.lastLine = qMax(block.position, places.at(cmark_node_get_end_line(current), 1));
        if (type == CMARK_NODE_CODE_BLOCK) {
            block.words = QString::fromUtf8(cmark_node_get_literal(current));
            block.tree = QString::fromUtf8(cmark_node_get_fence_info(current));
        } else if (type == CMARK_NODE_HTML_BLOCK) {
            block.words = firstLineOf(cmark_node_get_literal(current));
        } else if (type != CMARK_NODE_THEMATIC_BREAK) {
            block.words = CmarkDocument::shownWords(current);
            block.tree = treeOf(current, text, places);
        }
        if (type == CMARK_NODE_HEADING)
            block.level = cmark_node_get_heading_level(current);
        block.containers = containersOf(current, text, places);
        if (footnoteNode) {
            // Read into the footnote, with the containers inside it.
            QStringList inner;
            for (const Container &container : qAsConst(block.containers)) {
                if (container.position >= footnote.position)
                    inner << container.kind;
            }
            footnote.tree += QStringLiteral("[%1 %2 %3 %4 %5]")
                                 .arg(block.kind, inner.join(QLatin1Char('/')), QString::number(block.level),
                                      block.words, block.tree);
            continue;
        }
        blocks.append(block);
    }
    cmark_iter_free(iter);
    // In the order of the text: the parser puts footnotes at its end.
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block &a, const Block &b) { return a.position < b.position; });
    return blocks;
}

QVector<SectionBlocks::Container> SectionBlocks::placeAt(const QString &text, int position)
{
    for (const Block &block : of(text)) {
        if (block.kind != QLatin1String("heading") || position < block.position || position > block.lastLine)
            continue;
        QVector<Container> around;
        for (const Container &container : block.containers) {
            if (container.position < position)
                around.append(container);
        }
        return around;
    }
    return {};
}

QString SectionBlocks::described(const Block &block)
{
    QString words = block.words.simplified();
    if (words.size() > 40)
        words = words.left(39) + QChar(0x2026);
    const auto tr = [](const char *text) { return QCoreApplication::translate("SectionBlocks", text); };
    if (block.kind == QLatin1String("heading"))
        return tr("the heading \u201c%1\u201d").arg(words);
    if (block.kind == QLatin1String("paragraph"))
        return tr("the paragraph \u201c%1\u201d").arg(words);
    if (block.kind == QLatin1String("code"))
        return tr("the code \u201c%1\u201d").arg(words);
    if (block.kind == QLatin1String("html"))
        return tr("the HTML \u201c%1\u201d").arg(words);
    if (block.kind == QLatin1String("table"))
        return tr("the table \u201c%1\u201d").arg(words);
    if (block.kind == QLatin1String("definition"))
        return tr("the definition of \u201c%1\u201d").arg(words);
    if (block.kind == QLatin1String("footnote"))
        return tr("the footnote \u201c%1\u201d").arg(words);
    return tr("the rule");
}
