#include "app/editing/panel/SectionMarkdown.h"

#include "core/markdown/CmarkDocument.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmark-gfm.h>

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

QString withoutOuterBlanks(const QString &name)
{
    int start = 0;
    int end = name.size();
    while (start < end && isBlank(name.at(start)))
        ++start;
    while (end > start && isBlank(name.at(end - 1)))
        --end;
    return name.mid(start, end - start);
}

QStringList linesOf(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return lines;
}

// The fence that closes a fenced code block never closed; empty for an
// indented block, or a fence closed on its last line.
QString closingFenceOf(cmark_node *block, const QStringList &lines)
{
    int length = 0;
    int offset = 0;
    char character = 0;
    if (!cmark_node_get_fenced(block, &length, &offset, &character) || length < 3)
        return QString();
    const int startLine = cmark_node_get_start_line(block);
    const int endLine = cmark_node_get_end_line(block);
    const QString fence(length, QLatin1Char(character));
    if (endLine > startLine && endLine <= lines.size()) {
        const QRegularExpression closing(QStringLiteral("^[ ]{0,3}%1+[ \\t]*$")
                                             .arg(QRegularExpression::escape(fence)));
        if (closing.match(lines.at(endLine - 1)).hasMatch())
            return QString();
    }
    return QString(qBound(0, offset, 3), QLatin1Char(' ')) + fence;
}

// The end marker of an HTML block that runs until a line holds it, from the
// block's first line; empty for the blocks that a blank line ends.
QString htmlEndMarker(const QString &block)
{
    const QString first = block.left(block.indexOf(QLatin1Char('\n'))).trimmed();
    static const QRegularExpression raw(QStringLiteral("^<(script|pre|style|textarea)(?:[ \\t>]|$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch rawMatch = raw.match(first);
    if (rawMatch.hasMatch())
        return QStringLiteral("</%1>").arg(rawMatch.captured(1).toLower());
    if (first.startsWith(QLatin1String("<!--")))
        return QStringLiteral("-->");
    if (first.startsWith(QLatin1String("<?")))
        return QStringLiteral("?>");
    if (first.startsWith(QLatin1String("<![CDATA[")))
        return QStringLiteral("]]>");
    if (first.size() > 2 && first.startsWith(QLatin1String("<!")) && first.at(2).isLetter())
        return QStringLiteral(">");
    return QString();
}

} // namespace

int SectionMarkdown::hashRunLength(const QString &text, int headingStart)
{
    if (headingStart < 0 || headingStart >= text.size())
        return 0;
    int end = headingStart;
    while (end < text.size() && text.at(end) == QLatin1Char('#'))
        ++end;
    const int length = end - headingStart;
    if (length < 1 || length > 6)
        return 0;
    if (end == text.size())
        return length;
    const QChar next = text.at(end);
    return isBlank(next) || next == QLatin1Char('\n') || next == QLatin1Char('\r') ? length : 0;
}

bool SectionMarkdown::startsWithPlainHashHeading(const QString &line)
{
    int hashes = 0;
    while (hashes < line.size() && line.at(hashes) == QLatin1Char('#'))
        ++hashes;
    if (hashes < 1 || hashes > 6)
        return false;
    if (hashes == line.size())
        return true;
    const QChar next = line.at(hashes);
    return next == QLatin1Char(' ') || next == QLatin1Char('\t') || next == QLatin1Char('\n')
           || next == QLatin1Char('\r');
}

SectionMarkdown::Replacement SectionMarkdown::headingRename(const QString &text, int headingStart, int textEnd,
                                                            const QString &name)
{
    // The heading is found where the parsed document puts it, never by the
    // look of its line: a "#" heading in a list item may stand four columns
    // in, or after a tab.
    const int lineStart = qBound(0, headingStart, text.size());
    int lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
    if (lineEnd < 0)
        lineEnd = text.size();
    if (lineEnd > lineStart && text.at(lineEnd - 1) == QLatin1Char('\r'))
        --lineEnd;
    const QString line = text.mid(lineStart, lineEnd - lineStart);

    Replacement replacement;
    const int runEnd = hashRunLength(text, lineStart);
    if (runEnd > 0) {
        int start = runEnd;
        while (start < line.size() && isBlank(line.at(start)))
            ++start;
        int end = line.size();
        while (end > start && isBlank(line.at(end - 1)))
            --end;
        // A closing run stays: it is a run of "#" after a blank, or the
        // heading's whole content.
        int run = end;
        while (run > start && line.at(run - 1) == QLatin1Char('#'))
            --run;
        const bool closingRun = run < end && (run == start || isBlank(line.at(run - 1)));
        if (closingRun) {
            end = run;
            while (end > start && isBlank(line.at(end - 1)))
                --end;
        }
        QString written = atxHeadingText(name);
        // The run of "#" must be followed by a blank, and so must the name
        // where a closing run follows it at once.
        if (start == runEnd)
            written.prepend(QLatin1Char(' '));
        if (closingRun && end == run && !written.isEmpty())
            written.append(QLatin1Char(' '));
        replacement.start = lineStart + start;
        replacement.end = lineStart + end;
        replacement.text = written;
        return replacement;
    }
    // An underlined heading: from its first character to the end of its last
    // text line.
    replacement.start = lineStart;
    replacement.end = qBound(replacement.start, textEnd + 1, text.size());
    replacement.text = underlinedHeadingText(name);
    return replacement;
}

QString SectionMarkdown::atxHeadingText(const QString &name)
{
    QString written = withoutOuterBlanks(name);
    // A run of "#" at the end, after a blank or alone, would read as the
    // closing run and be dropped from the heading.
    int run = written.size();
    while (run > 0 && written.at(run - 1) == QLatin1Char('#'))
        --run;
    if (run < written.size() && (run == 0 || isBlank(written.at(run - 1))))
        written.insert(run, QLatin1Char('\\'));
    return written;
}

QString SectionMarkdown::underlinedHeadingText(const QString &name)
{
    QString written = withoutOuterBlanks(name);
    // A start that would open another block in place of the heading's text:
    // a "#" heading, a quote, a list item, a fence, a rule or an HTML block.
    static const QRegularExpression blockStart(
        QStringLiteral("^(?:#{1,6}(?=[ \\t]|$)|>|[-+*](?=[ \\t]|$)|`{3}|~{3}|<[A-Za-z/!?]|(?:[-_*=][ \\t]*)+$)"));
    static const QRegularExpression orderedItem(QStringLiteral("^[0-9]{1,9}(?=[.)](?:[ \\t]|$))"));
    if (blockStart.match(written).hasMatch()) {
        written.prepend(QLatin1Char('\\'));
    } else {
        const QRegularExpressionMatch item = orderedItem.match(written);
        if (item.hasMatch())
            written.insert(item.capturedEnd(0), QLatin1Char('\\'));
    }
    return written;
}

QString SectionMarkdown::closingLine(const QString &text)
{
    const QString source = CmarkDocument::sourceText(text);
    const CmarkDocument document = CmarkDocument::parse(source.toUtf8(), CmarkDocument::Extensions::None);
    if (!document.root())
        return QString();
    // Only a block at the top level runs on: the block quote or list item
    // around any other ends at the first line that is not part of it.
    cmark_node *last = cmark_node_last_child(document.root());
    if (!last)
        return QString();
    if (cmark_node_get_type(last) == CMARK_NODE_CODE_BLOCK)
        return closingFenceOf(last, linesOf(text));
    if (cmark_node_get_type(last) != CMARK_NODE_HTML_BLOCK)
        return QString();
    const QString marker = htmlEndMarker(QString::fromUtf8(cmark_node_get_literal(last)));
    if (marker.isEmpty())
        return QString();
    // The block is open when a line put after it, past a blank line, still
    // belongs to it: a block closed on its last line, or one that a blank
    // line ends, leaves the line to a block of its own.
    QString probe = source;
    if (!probe.endsWith(QLatin1Char('\n')))
        probe += QLatin1Char('\n');
    probe += QStringLiteral("\n# end\n");
    const CmarkDocument probed = CmarkDocument::parse(probe.toUtf8(), CmarkDocument::Extensions::None);
    cmark_node *probedLast = probed.root() ? cmark_node_last_child(probed.root()) : nullptr;
    if (!probedLast || cmark_node_get_type(probedLast) != CMARK_NODE_HTML_BLOCK)
        return QString();
    return marker;
}

bool SectionMarkdown::isBlankLine(const QString &line)
{
    int end = line.size();
    if (end > 0 && line.at(end - 1) == QLatin1Char('\r'))
        --end;
    for (int i = 0; i < end; ++i) {
        if (!isBlank(line.at(i)))
            return false;
    }
    return true;
}

int SectionMarkdown::contentEnd(const QString &text, int from, int to)
{
    from = qBound(0, from, text.size());
    int end = qBound(from, to, text.size());
    while (end > from) {
        // The line that ends at end, without its line break.
        int lineEnd = end;
        if (text.at(lineEnd - 1) == QLatin1Char('\n')) {
            --lineEnd;
            if (lineEnd > from && text.at(lineEnd - 1) == QLatin1Char('\r'))
                --lineEnd;
        }
        int lineStart = lineEnd;
        while (lineStart > from && text.at(lineStart - 1) != QLatin1Char('\n'))
            --lineStart;
        if (!isBlankLine(text.mid(lineStart, lineEnd - lineStart)))
            return lineEnd;
        end = lineStart;
    }
    return from;
}

QVector<QPair<int, int>> SectionMarkdown::verbatimLines(const QString &text)
{
    QVector<QPair<int, int>> ranges;
    const QString source = CmarkDocument::sourceText(text);
    const CmarkDocument document = CmarkDocument::parse(source.toUtf8(), CmarkDocument::Extensions::None);
    if (!document.root())
        return ranges;
    cmark_iter *iter = cmark_iter_new(document.root());
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node *node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK)
            ranges.append(qMakePair(cmark_node_get_start_line(node) - 1, cmark_node_get_end_line(node) - 1));
    }
    cmark_iter_free(iter);
    return ranges;
}
