#include "app/editing/panel/SectionBlocks.h"

#include "app/editing/panel/SectionMarkdown.h"
#include "core/markdown/CmarkDocument.h"
#include "core/markdown/FrontMatter.h"
#include "core/markdown/MarkdownParser.h"
#include "core/markdown/Utf8PositionMap.h"

#include <QCoreApplication>
#include <QHash>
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

// The characters of a run of text written as an entity or behind a
// backslash, placed in the words from shownStart on: the run as written
// read along what it shows.
QVector<SectionBlocks::Inline> writtenApart(const QString &written, const QString &literal, int shownStart, int parent)
{
    static const QRegularExpression entity(
        QStringLiteral("&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    static const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    QVector<SectionBlocks::Inline> apart;
    if (written == literal)
        return apart;
    int i = 0;
    int j = 0;
    while (i < written.size() && j < literal.size()) {
        const QChar c = written.at(i);
        SectionBlocks::Inline element;
        element.parent = parent;
        element.shownStart = shownStart + j;
        if (c == QLatin1Char('\\') && i + 1 < written.size() && punctuation.contains(written.at(i + 1))
            && literal.at(j) == written.at(i + 1)) {
            element.kind = QStringLiteral("escape");
            element.content = written.mid(i, 2);
            i += 2;
            ++j;
        } else if (c == QLatin1Char('&')) {
            const QRegularExpressionMatch match =
                entity.match(written, i, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
            const QString name = match.hasMatch() ? match.captured(0) : QString();
            if (name.isEmpty() || literal.midRef(j, name.size()) == name) {
                // An "&" the parser reads as written.
                if (literal.at(j) != c)
                    break;
                ++i;
                ++j;
                continue;
            }
            element.kind = QStringLiteral("entity");
            element.content = name;
            i += name.size();
            j += literal.at(j).isHighSurrogate() ? 2 : 1;
        } else if (c == literal.at(j)) {
            ++i;
            ++j;
            continue;
        } else {
            // Read otherwise than known here: what follows is left out.
            break;
        }
        element.shownEnd = shownStart + qMin(j, int(literal.size()));
        apart.append(element);
    }
    return apart;
}

// Where a run of text whose place the library left unset (one that opens
// with a reference to a note nothing defines) starts: at the heading's
// content, when it opens it, or right after the element before it; -1 when
// that is not known.
int unsetTextStart(cmark_node *node, cmark_node *heading, const QString &text, const Places &places)
{
    cmark_node *previous = cmark_node_previous(node);
    if (previous) {
        const cmark_node_type type = cmark_node_get_type(previous);
        if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK || cmark_node_get_end_line(previous) <= 0)
            return -1;
        return places.at(cmark_node_get_end_line(previous), cmark_node_get_end_column(previous) + 1);
    }
    if (cmark_node_parent(node) != heading || cmark_node_get_start_line(heading) <= 0)
        return -1;
    // After a run of "#" and the blanks that follow it; an underlined
    // heading's text starts where its block does.
    int start = places.at(cmark_node_get_start_line(heading), cmark_node_get_start_column(heading));
    if (start < 0 || start >= text.size())
        return -1;
    if (text.at(start) == QLatin1Char('#')) {
        while (start < text.size() && text.at(start) == QLatin1Char('#'))
            ++start;
        while (start < text.size() && (text.at(start) == QLatin1Char(' ') || text.at(start) == QLatin1Char('\t')))
            ++start;
    }
    return start;
}

// The heading's inline elements, each placed in the words it shows (as
// CmarkDocument::shownWords reads them: text and code as they read, a line
// break as a blank). Runs of text are left out, but for characters written
// as an entity or behind a backslash.
QVector<SectionBlocks::Inline> inlinesOf(cmark_node *heading, const QString &text, const Places &places)
{
    QVector<SectionBlocks::Inline> inlines;
    // Each element's place in the list, to find the one around another, and
    // to close it on its exit (leaves have none).
    QHash<cmark_node *, int> indexes;
    int shown = 0;
    const int headingEnd =
        qMin(int(text.size()), places.at(cmark_node_get_end_line(heading), cmark_node_get_end_column(heading) + 1));
    cmark_iter *iter = cmark_iter_new(heading);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (node == heading)
            continue;
        if (event == CMARK_EVENT_EXIT) {
            const int index = indexes.value(node, -1);
            if (index >= 0)
                inlines[index].shownEnd = shown;
            continue;
        }
        SectionBlocks::Inline element;
        element.kind = QString::fromUtf8(cmark_node_get_type_string(node));
        element.parent = indexes.value(cmark_node_parent(node), -1);
        element.shownStart = shown;
        const QString literal = QString::fromUtf8(cmark_node_get_literal(node));
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT: {
            const int line = cmark_node_get_start_line(node);
            const int start = line > 0 ? places.at(line, cmark_node_get_start_column(node))
                                       : unsetTextStart(node, heading, text, places);
            if (start >= 0) {
                // Unset with its start, the end is no place in the text.
                int end = line > 0 && cmark_node_get_end_line(node) > 0
                              ? places.at(cmark_node_get_end_line(node), cmark_node_get_end_column(node) + 1)
                              : -1;
                // The library leaves the end of some runs unset (one that
                // ends in a footnote reference nothing defines, folded into
                // the text): the run is read along its characters up to
                // the heading's end.
                if (end <= start)
                    end = headingEnd;
                if (start >= 0 && end > start && end <= text.size())
                    inlines += writtenApart(text.mid(start, end - start), literal, shown, element.parent);
            }
            shown += literal.size();
            continue;
        }
        case CMARK_NODE_CODE:
            element.content = literal;
            shown += literal.size();
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            ++shown;
            break;
        case CMARK_NODE_HTML_INLINE:
            element.content = literal;
            break;
        case CMARK_NODE_LINK:
        case CMARK_NODE_IMAGE:
            element.content = QString::fromUtf8(cmark_node_get_url(node)) + QLatin1Char(' ')
                              + QString::fromUtf8(cmark_node_get_title(node));
            break;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
            // The library has no name for it.
            element.kind = QStringLiteral("footnote reference");
            element.content =
                footnoteLabel(text, places.at(cmark_node_get_start_line(node), cmark_node_get_start_column(node)));
            break;
        default:
            break;
        }
        element.shownEnd = shown;
        indexes.insert(node, inlines.size());
        inlines.append(element);
    }
    cmark_iter_free(iter);
    return inlines;
}

// The elements that stand wholly within the first kept words of the heading
// (from its end where fromEnd), written out with their places counted from
// that end and the kept element each stands in. An element that shows no
// words stands within them when it stands before their last character.
QStringList keptInlines(const QVector<SectionBlocks::Inline> &inlines, int wordCount, int kept, bool fromEnd)
{
    QStringList written;
    // An element's place among those written, and the place of the nearest
    // written element it stands in (elements come after those they stand
    // in, so each is known in one pass, however deep they nest).
    QVector<int> keptIndex(inlines.size(), -1);
    QVector<int> keptAround(inlines.size(), -1);
    for (int i = 0; i < inlines.size(); ++i) {
        const SectionBlocks::Inline &element = inlines.at(i);
        const int parent = element.parent;
        const int around = parent < 0 ? -1 : keptIndex.at(parent) >= 0 ? keptIndex.at(parent) : keptAround.at(parent);
        keptAround[i] = around;
        const int start = fromEnd ? wordCount - element.shownEnd : element.shownStart;
        const int end = fromEnd ? wordCount - element.shownStart : element.shownEnd;
        const bool within = fromEnd ? start >= 0 && end <= kept && (start < end || end < kept)
                                    : end <= kept && (start < end || start < kept);
        if (!within)
            continue;
        keptIndex[i] = written.size();
        written << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(element.kind, QString::number(start), QString::number(end), QString::number(around),
                            element.content);
    }
    return written;
}

// The characters changed are written anew with whatever element they stand
// in whose characters are written as one: a code span, an entity, an escape,
// a line break. Narrows the words kept at either end to leave such elements
// out.
void leftOutOfKept(const QVector<SectionBlocks::Inline> &inlines, int wordCount, int prefix, int suffix,
                   int *keptStart, int *keptEnd)
{
    const int changeEnd = wordCount - suffix;
    for (const SectionBlocks::Inline &element : inlines) {
        const bool whole = element.kind == QLatin1String("code") || element.kind == QLatin1String("entity")
                           || element.kind == QLatin1String("escape") || element.kind == QLatin1String("softbreak")
                           || element.kind == QLatin1String("linebreak");
        if (!whole || element.shownStart >= element.shownEnd)
            continue;
        const bool reached = changeEnd > prefix ? element.shownStart < changeEnd && element.shownEnd > prefix
                                                : element.shownStart < prefix && prefix < element.shownEnd;
        if (!reached)
            continue;
        *keptStart = qMin(*keptStart, element.shownStart);
        *keptEnd = qMin(*keptEnd, wordCount - element.shownEnd);
    }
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
    // The front matter is a block of its own, known by its characters: the
    // text after it is read as the structure's readers read it, the
    // block's lines blank.
    const int frontMatter = FrontMatter::lengthOf(text);
    if (frontMatter > 0) {
        Block block;
        block.kind = QStringLiteral("front matter");
        block.words = text.left(frontMatter);
        block.lastLine = text.lastIndexOf(QLatin1Char('\n'), frontMatter - 2) + 1;
        blocks.append(block);
    }
    const QString parsed = probe + FrontMatter::blanked(text);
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
        if (type == CMARK_NODE_HEADING) {
            block.level = cmark_node_get_heading_level(current);
            block.inlines = inlinesOf(current, text, places);
        }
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

bool SectionBlocks::renameKeepsUnchangedParts(const Block &was, const Block &is)
{
    // The words that changed: what stands between the longest run of words
    // both start with and the longest both end with.
    const QString &before = was.words;
    const QString &after = is.words;
    int prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before.at(prefix) == after.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    int keptStart = prefix;
    int keptEnd = suffix;
    leftOutOfKept(was.inlines, before.size(), prefix, suffix, &keptStart, &keptEnd);
    leftOutOfKept(is.inlines, after.size(), prefix, suffix, &keptStart, &keptEnd);
    return keptInlines(was.inlines, before.size(), keptStart, false)
               == keptInlines(is.inlines, after.size(), keptStart, false)
           && keptInlines(was.inlines, before.size(), keptEnd, true)
                  == keptInlines(is.inlines, after.size(), keptEnd, true);
}

bool SectionBlocks::definesLabel(const Block &block)
{
    return block.kind == QLatin1String("definition") || block.kind == QLatin1String("footnote");
}

namespace {

bool isBlankLineAt(const QString &text, int lineStart)
{
    const int lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
    return SectionMarkdown::isBlankLine(text.mid(lineStart, lineEnd < 0 ? -1 : lineEnd - lineStart));
}

// Where the lines of a definition end (after the line break of its last
// line): a footnote's at its last line, a link definition's before the
// next block, the next blank line or the end, and before the text of an
// underlined heading that its lines run into (the heading's block starts
// with the definitions above its text).
int definitionEnd(const QString &text, const SectionBlocks::Block &definition, const QVector<int> &blockStarts,
                  int end)
{
    int line = text.indexOf(QLatin1Char('\n'), definition.kind == QLatin1String("footnote") ? definition.lastLine
                                                                                           : definition.position);
    if (definition.kind == QLatin1String("footnote"))
        return line < 0 ? text.size() : line + 1;
    QVector<int> lineEnds;
    while (line >= 0 && line + 1 < end && !isBlankLineAt(text, line + 1) && !blockStarts.contains(line + 1)) {
        lineEnds.append(line + 1);
        line = text.indexOf(QLatin1Char('\n'), line + 1);
    }
    const int reach = line < 0 ? text.size() : qMin(line + 1, end);
    const auto definitionsOnly = [&](int lineEnd) {
        return CmarkDocument::holdsOnlyLinkDefinitions(text.mid(definition.position, lineEnd - definition.position));
    };
    if (lineEnds.isEmpty() || definitionsOnly(reach))
        return reach;
    // The longest run of lines from the definition's first that holds
    // definitions only.
    for (int i = lineEnds.size() - 1; i >= 0; --i) {
        if (definitionsOnly(lineEnds.at(i)))
            return lineEnds.at(i);
    }
    return reach;
}

// The blocks of a text that are no definitions, each as it reads.
QStringList readingOutside(const QString &text)
{
    QStringList reading;
    for (const SectionBlocks::Block &block : SectionBlocks::of(text)) {
        if (!SectionBlocks::definesLabel(block))
            reading << QStringLiteral("%1 %2 %3 %4").arg(block.kind).arg(block.level).arg(block.words, block.tree);
    }
    return reading;
}

} // namespace

QString SectionBlocks::definitionsUsedOutside(const QString &text, int start, int end)
{
    const QVector<Block> blocks = of(text);
    QVector<int> blockStarts;
    QVector<QPair<int, int>> lines;
    for (const Block &block : blocks) {
        blockStarts.append(block.position);
        if (definesLabel(block) && start <= block.lastLine && block.lastLine < end && block.position >= start)
            lines.append(qMakePair(block.position, 0));
    }
    for (auto &definition : lines) {
        const auto found = std::find_if(blocks.cbegin(), blocks.cend(), [&](const Block &block) {
            return definesLabel(block) && block.position == definition.first;
        });
        definition.second = definitionEnd(text, *found, blockStarts, end);
    }
    // The text without the lines, but for those kept.
    const auto without = [&](const QVector<bool> &kept) {
        QString left = text.left(start);
        for (int i = 0; i < lines.size(); ++i) {
            if (kept.at(i))
                left += text.mid(lines.at(i).first, lines.at(i).second - lines.at(i).first);
        }
        return left + text.mid(end);
    };
    if (lines.isEmpty())
        return QString();
    QVector<bool> kept(lines.size(), true);
    const QStringList withAll = readingOutside(without(kept));
    if (readingOutside(without(QVector<bool>(lines.size(), false))) == withAll)
        return QString();
    // Each is kept that the blocks outside read.
    QVector<bool> used(lines.size(), false);
    for (int i = 0; i < lines.size(); ++i) {
        kept[i] = false;
        used[i] = readingOutside(without(kept)) != withAll;
        kept[i] = true;
    }
    // Each with its last line's break, without the blank lines after it.
    QString usedLines;
    for (int i = 0; i < lines.size(); ++i) {
        if (used.at(i)) {
            const int first = lines.at(i).first;
            usedLines += text.mid(first, SectionMarkdown::contentEnd(text, first, lines.at(i).second) - first)
                         + QLatin1Char('\n');
        }
    }
    return usedLines;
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
    if (block.kind == QLatin1String("front matter"))
        return tr("the front matter \u201c%1\u201d").arg(words);
    return tr("the rule");
}
