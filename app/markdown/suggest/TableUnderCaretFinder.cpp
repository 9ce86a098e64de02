#include "app/markdown/suggest/TableUnderCaretFinder.h"

#include "app/markdown/table/MarkdownTableText.h"

#include "core/markdown/CmarkDocument.h"
#include "core/markdown/MarkdownParser.h"
#include "core/markdown/Utf8PositionMap.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

#include <cmark-gfm.h>

extern "C" cmark_node_type CMARK_NODE_TABLE;

namespace {

bool lineHoldsPipe(const QTextBlock &block)
{
    return block.text().contains(QLatin1Char('|'));
}

// A table as the library reports it: 1-based lines, 1-based byte columns,
// the end inclusive.
struct TableLines
{
    int startLine;
    int startColumn;
    int endLine;
    int endColumn;
};

void collectTables(cmark_node *parent, QVector<TableLines> &tables)
{
    for (cmark_node *node = cmark_node_first_child(parent); node; node = cmark_node_next(node)) {
        const cmark_node_type type = cmark_node_get_type(node);
        if (CMARK_NODE_TABLE != 0 && type == CMARK_NODE_TABLE) {
            // The table begins with its header row, the line above its
            // delimiter row. When lines of text come right above the header
            // row, the library starts the table (and reports the header row)
            // at the first of them; the body rows keep their own lines.
            cmark_node *header = cmark_node_first_child(node);
            cmark_node *firstBody = header ? cmark_node_next(header) : nullptr;
            TableLines table{cmark_node_get_start_line(node), cmark_node_get_start_column(node),
                             cmark_node_get_end_line(node), cmark_node_get_end_column(node)};
            const int headerLine =
                firstBody ? cmark_node_get_start_line(firstBody) - 2 : cmark_node_get_end_line(node) - 1;
            if (headerLine > table.startLine) {
                table.startLine = headerLine;
                table.startColumn = firstBody ? cmark_node_get_start_column(firstBody) : 1;
            }
            tables.append(table);
        } else if (type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST || type == CMARK_NODE_ITEM
                   || type == CMARK_NODE_FOOTNOTE_DEFINITION) {
            // Only blocks that hold blocks can hold a table.
            collectTables(node, tables);
        }
    }
}

// The tables of the lines, parsed as one text.
QVector<TableLines> tablesOf(const QStringList &lines)
{
    QVector<TableLines> tables;
    const QByteArray utf8 = CmarkDocument::sourceText(lines.join(QLatin1Char('\n'))).toUtf8();
    const CmarkDocument document = CmarkDocument::parse(utf8, CmarkDocument::Extensions::Standard);
    if (document.root())
        collectTables(document.root(), tables);
    return tables;
}

// The position in the line of the character that holds the byte at the
// 1-based column.
int columnToPosition(const QString &line, int column)
{
    return Utf8PositionMap(CmarkDocument::sourceText(line).toUtf8()).at(qMax(column - 1, 0));
}

} // namespace

TableUnderCaretFinder::TableUnderCaretFinder(QTextDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document)
{
    if (document)
        connect(document, &QTextDocument::contentsChange, this, &TableUnderCaretFinder::onContentsChange);
}

QTextCursor TableUnderCaretFinder::trackedAt(int position) const
{
    QTextCursor cursor(m_document);
    cursor.setPosition(position);
    return cursor;
}

void TableUnderCaretFinder::onContentsChange(int position, int removed, int added)
{
    if (!m_valid)
        return;
    // Lines changed without an undo step (a load) carry no newer revision:
    // what was read is forgotten.
    const int revision = m_document->revision();
    if (removed != added && revision == m_seenRevision) {
        m_valid = false;
        return;
    }
    m_seenRevision = revision;
    // The cursors already follow this edit; the damage covers what it left.
    const int end = position + added;
    if (!m_damaged) {
        m_damageStart = trackedAt(position);
        m_damageEnd = trackedAt(end);
        m_damaged = true;
        return;
    }
    if (position < m_damageStart.position())
        m_damageStart.setPosition(position);
    if (end > m_damageEnd.position())
        m_damageEnd.setPosition(end);
}

QPair<int, int> TableUnderCaretFinder::find(int position)
{
    const QPair<int, int> none(-1, -1);
    if (!m_document)
        return none;
    const QTextBlock block = m_document->findBlock(position);
    if (!block.isValid() || !lineHoldsPipe(block))
        return none;
    if (m_valid && m_damaged && !damageKeepsTables())
        m_valid = false;
    if (!m_valid || position < m_runStart.position() || position > m_runEnd.position())
        readRun(position);
    for (const Span &table : qAsConst(m_tables)) {
        const int start = table.start.position();
        const int end = table.end.position() - 1;
        if (position >= start && position <= end + 1)
            return qMakePair(start, end);
    }
    return none;
}

void TableUnderCaretFinder::readRun(int position)
{
    m_valid = false;
    m_damaged = false;
    m_tables.clear();
    const QTextBlock block = m_document->findBlock(position);
    QTextBlock first = block;
    while (first.previous().isValid() && lineHoldsPipe(first.previous()))
        first = first.previous();
    QStringList lines;
    QVector<int> lineStarts;
    QTextBlock last = first;
    bool below = false;
    for (QTextBlock line = first; line.isValid(); line = line.next()) {
        const QString text = line.text();
        if (below && !text.contains(QLatin1Char('|')))
            break;
        lines << text;
        lineStarts << line.position();
        last = line;
        below = below || line == block;
    }
    for (const TableLines &found : tablesOf(lines)) {
        const int startLine = qBound(1, found.startLine, lines.size()) - 1;
        const int endLine = qBound(1, found.endLine, lines.size()) - 1;
        Span table;
        table.start = trackedAt(lineStarts.at(startLine) + columnToPosition(lines.at(startLine), found.startColumn));
        table.end = trackedAt(lineStarts.at(endLine) + columnToPosition(lines.at(endLine), found.endColumn) + 1);
        m_tables.append(table);
    }
    m_runStart = trackedAt(first.position());
    m_runEnd = trackedAt(last.position() + last.length() - 1);
    m_revision = m_document->revision();
    m_seenRevision = m_revision;
    m_valid = true;
}

bool TableUnderCaretFinder::damageKeepsTables()
{
    m_damaged = false;
    const int checked = m_revision;
    m_revision = m_document->revision();
    // The changes reported cover colours and line formats too: only the
    // lines whose text changed (a newer revision) count.
    QVector<QTextBlock> changed;
    const QTextBlock lastDamaged = m_document->findBlock(m_damageEnd.position());
    for (QTextBlock block = m_document->findBlock(m_damageStart.position()); block.isValid(); block = block.next()) {
        if (block.revision() > checked)
            changed.append(block);
        if (block == lastDamaged)
            break;
    }
    if (changed.isEmpty())
        return true;
    const int runFirst = m_document->findBlock(m_runStart.position()).blockNumber();
    const int runLast = m_document->findBlock(m_runEnd.position()).blockNumber();
    const int firstChanged = changed.first().blockNumber();
    const int lastChanged = changed.last().blockNumber();
    // Far enough from the run not to join it or end it.
    if (lastChanged < runFirst - 1 || firstChanged > runLast + 1)
        return true;
    for (const Span &table : qAsConst(m_tables)) {
        const QTextBlock header = m_document->findBlock(table.start.position());
        const QTextBlock delimiter = header.next();
        const QTextBlock lastRow = m_document->findBlock(table.end.position() - 1);
        if (!delimiter.isValid() || firstChanged <= delimiter.blockNumber() || lastChanged > lastRow.blockNumber())
            continue;
        // Inside this table's body: each changed line must still be one of
        // its rows, read under the same header and delimiter rows.
        QStringList lines{header.text(), delimiter.text()};
        for (const QTextBlock &line : qAsConst(changed)) {
            const QString text = line.text();
            if (!text.contains(QLatin1Char('|')))
                return false;
            lines << text;
        }
        const QVector<TableLines> found = tablesOf(lines);
        return found.size() == 1 && found.first().startLine == 1 && found.first().endLine == lines.size();
    }
    return false;
}

MarkdownTable TableUnderCaretFinder::readTable(const QTextDocument *document, int first, int last, int position)
{
    if (!document || first < 0 || last < first)
        return MarkdownTableText::none();
    const QTextBlock from = document->findBlock(first);
    const QTextBlock to = document->findBlock(last);
    if (!from.isValid() || !to.isValid())
        return MarkdownTableText::none();
    QStringList lines;
    for (QTextBlock line = from; line.isValid(); line = line.next()) {
        lines << line.text();
        if (line == to)
            break;
    }
    const int offset = from.position();
    for (const MarkdownTable &found : MarkdownParser::parseTable(lines.join(QLatin1Char('\n')))) {
        // A position right after the table's last character still stands on
        // its last line.
        if (position < offset + found.start || position > offset + found.end + 1)
            continue;
        return MarkdownTableText::moved(found, offset);
    }
    return MarkdownTableText::none();
}
