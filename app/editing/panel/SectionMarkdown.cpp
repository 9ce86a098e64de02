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

// The line of a "#" heading, with the markers of the block quotes and list
// items it stands in: capture 1 is the run of "#".
const QRegularExpression &atxHeadingLinePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[ ]{0,3}(?:>[ ]?|(?:[-+*]|[0-9]{1,9}[.)])[ \\t]+))*[ ]{0,3}(#{1,6})(?=[ \\t]|$)"));
    return pattern;
}

// The markers of the block quotes and list items a line stands in, and its
// indentation.
const QRegularExpression &containerPrefixPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[ ]{0,3}(?:>[ ]?|(?:[-+*]|[0-9]{1,9}[.)])[ \\t]+))*[ \\t]*"));
    return pattern;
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

} // namespace

const QRegularExpression &SectionMarkdown::headingLinePattern()
{
    return atxHeadingLinePattern();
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

SectionMarkdown::Replacement SectionMarkdown::headingRename(const QString &text, int sectionStart, int textEnd,
                                                            const QString &name)
{
    const int lineStart = qBound(0, sectionStart, text.size());
    int lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
    if (lineEnd < 0)
        lineEnd = text.size();
    if (lineEnd > lineStart && text.at(lineEnd - 1) == QLatin1Char('\r'))
        --lineEnd;
    const QString line = text.mid(lineStart, lineEnd - lineStart);

    Replacement replacement;
    const QRegularExpressionMatch atx = atxHeadingLinePattern().match(line);
    if (atx.hasMatch()) {
        const int runEnd = atx.capturedEnd(1);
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
    // An underlined heading: after the container markers and indentation of
    // its first line, to the end of its last text line.
    const int start = containerPrefixPattern().match(line).capturedEnd(0);
    replacement.start = lineStart + start;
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

QString SectionMarkdown::closingFence(const QString &text)
{
    const QString source = CmarkDocument::sourceText(text);
    const CmarkDocument document = CmarkDocument::parse(source.toUtf8(), CmarkDocument::Extensions::None);
    if (!document.root())
        return QString();
    // Only a fence at the top level runs on: the block quote or list item
    // around any other ends at the first line that is not part of it.
    cmark_node *last = cmark_node_last_child(document.root());
    if (!last || cmark_node_get_type(last) != CMARK_NODE_CODE_BLOCK)
        return QString();
    int length = 0;
    int offset = 0;
    char character = 0;
    if (!cmark_node_get_fenced(last, &length, &offset, &character) || length < 3)
        return QString();
    const QStringList lines = linesOf(text);
    const int startLine = cmark_node_get_start_line(last);
    const int endLine = cmark_node_get_end_line(last);
    const QString fence(length, QLatin1Char(character));
    if (endLine > startLine && endLine <= lines.size()) {
        const QRegularExpression closing(QStringLiteral("^[ ]{0,3}%1+[ \\t]*$")
                                             .arg(QRegularExpression::escape(fence)));
        if (closing.match(lines.at(endLine - 1)).hasMatch())
            return QString();
    }
    return QString(qBound(0, offset, 3), QLatin1Char(' ')) + fence;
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
