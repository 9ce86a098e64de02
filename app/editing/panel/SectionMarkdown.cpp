#include "app/editing/panel/SectionMarkdown.h"

#include "core/markdown/CmarkDocument.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmark-gfm.h>

namespace {

bool isAsciiPunctuation(QChar c)
{
    static const QString punctuation = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    return punctuation.contains(c);
}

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

// A trailing run of "#", after a blank or alone, would read as the closing
// run of a "#" heading and be dropped from it.
QString withClosingRunEscaped(QString written)
{
    int run = written.size();
    while (run > 0 && written.at(run - 1) == QLatin1Char('#'))
        --run;
    if (run < written.size() && (run == 0 || isBlank(written.at(run - 1))))
        written.insert(run, QLatin1Char('\\'));
    return written;
}

// A start that would open another block in place of an underlined heading's
// text: a "#" heading, a quote, a list item, a fence, a rule or an HTML block.
QString withBlockStartEscaped(QString written)
{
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

bool onlyBlanks(const QString &text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (!isBlank(text.at(i)) && text.at(i) != QLatin1Char('\r'))
            return false;
    }
    return true;
}

using InlinePart = OutlineHeading::InlinePart;

// Whether the parts stand one after the other over the heading's content
// [start, end), and show the words one after the other: only then are
// their places known well enough to write into.
bool partsCoverContent(const QString &text, const QVector<InlinePart> &parts, const QString &shown, int start,
                       int end)
{
    if (parts.isEmpty() || parts.last().shownEnd != shown.size())
        return false;
    for (int i = 0; i < parts.size(); ++i) {
        const InlinePart &part = parts.at(i);
        if (part.sourceStart < 0 || part.sourceEnd < part.sourceStart || part.shownEnd < part.shownStart)
            return false;
        if (i > 0 && (part.sourceStart != parts.at(i - 1).sourceEnd || part.shownStart != parts.at(i - 1).shownEnd))
            return false;
    }
    const int first = parts.first().sourceStart;
    const int last = parts.last().sourceEnd;
    return parts.first().shownStart == 0 && start <= first && last <= end && last <= text.size()
           && onlyBlanks(text, start, first) && onlyBlanks(text, last, end);
}

// A run of text that holds entities or backslash escapes, split into the
// runs that show their Markdown as written and the characters written
// otherwise, so that words changed beside an entity leave it as it is. A
// part whose Markdown does not read that way (a code span, emphasis, a
// link) stays whole.
QVector<InlinePart> withEntitiesApart(const QString &text, const QVector<InlinePart> &parts, const QString &shown)
{
    static const QRegularExpression entity(
        QStringLiteral("&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    QVector<InlinePart> apart;
    for (const InlinePart &part : parts) {
        if (part.verbatim || part.sourceStart < 0 || part.sourceEnd > text.size() || part.shownEnd > shown.size()
            || part.shownStart >= part.shownEnd) {
            apart.append(part);
            continue;
        }
        const QString written = text.mid(part.sourceStart, part.sourceEnd - part.sourceStart);
        const QString words = shown.mid(part.shownStart, part.shownEnd - part.shownStart);
        QVector<InlinePart> pieces;
        int i = 0;
        int j = 0;
        bool reads = true;
        bool writtenOtherwise = false;
        while (reads && i < written.size() && j < words.size()) {
            InlinePart piece;
            piece.sourceStart = part.sourceStart + i;
            piece.shownStart = part.shownStart + j;
            int length = 0;
            int shows = 1;
            const QRegularExpressionMatch match =
                entity.match(written, i, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
            if (written.at(i) == QLatin1Char('\\') && i + 1 < written.size() && isAsciiPunctuation(written.at(i + 1))
                && words.at(j) == written.at(i + 1)) {
                length = 2;
            } else if (match.hasMatch() && words.midRef(j, match.capturedLength()) != match.captured(0)) {
                length = match.capturedLength();
                shows = words.at(j).isHighSurrogate() ? 2 : 1;
            } else if (written.at(i) == words.at(j)) {
                // Characters shown as written join the run before them.
                if (!pieces.isEmpty() && pieces.last().verbatim) {
                    ++pieces.last().sourceEnd;
                    ++pieces.last().shownEnd;
                } else {
                    piece.sourceEnd = piece.sourceStart + 1;
                    piece.shownEnd = piece.shownStart + 1;
                    piece.verbatim = true;
                    pieces.append(piece);
                }
                ++i;
                ++j;
                continue;
            } else {
                reads = false;
                break;
            }
            piece.sourceEnd = piece.sourceStart + length;
            piece.shownEnd = piece.shownStart + shows;
            pieces.append(piece);
            writtenOtherwise = true;
            i += length;
            j += shows;
        }
        if (reads && writtenOtherwise && i == written.size() && j == words.size())
            apart += pieces;
        else
            apart.append(part);
    }
    return apart;
}

// The part that shows the character at the position; -1 when none does.
int partShowing(const QVector<InlinePart> &parts, int shownPosition)
{
    for (int i = 0; i < parts.size(); ++i) {
        if (parts.at(i).shownStart <= shownPosition && shownPosition < parts.at(i).shownEnd)
            return i;
    }
    return -1;
}

// Where the words of a new name differ from the words the heading shows,
// as the Markdown to replace and the words to write there (unescaped):
// words put in between parts go between their Markdown; a change inside a
// part that shows its Markdown as written changes those characters; a change
// that touches any other part (a code span, a link, an entity) rewrites that
// part whole, with the words it then shows.
bool changedWords(const QVector<InlinePart> &parts, const QString &shown, const QString &name,
                  SectionMarkdown::Replacement *replacement)
{
    const int oldLength = shown.size();
    const int newLength = name.size();
    int prefix = 0;
    while (prefix < oldLength && prefix < newLength && shown.at(prefix) == name.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < oldLength - prefix && suffix < newLength - prefix
           && shown.at(oldLength - 1 - suffix) == name.at(newLength - 1 - suffix))
        ++suffix;
    int a = prefix;
    int b = oldLength - suffix;
    int sourceStart = -1;
    int sourceEnd = -1;
    if (a == b) {
        const int inside = partShowing(parts, a);
        if (inside >= 0 && parts.at(inside).shownStart < a) {
            const InlinePart &part = parts.at(inside);
            if (part.verbatim) {
                sourceStart = sourceEnd = part.sourceStart + (a - part.shownStart);
            } else {
                a = part.shownStart;
                b = part.shownEnd;
            }
        } else if (a == 0) {
            sourceStart = sourceEnd = parts.first().sourceStart;
        } else if (a == oldLength) {
            // After the last words, before parts that show none (a comment).
            sourceStart = sourceEnd = parts.last().sourceEnd;
            for (const InlinePart &part : parts) {
                if (part.shownEnd == a && part.shownStart < part.shownEnd)
                    sourceStart = sourceEnd = part.sourceEnd;
            }
        } else {
            // Right after the words of the part that ends there.
            for (const InlinePart &part : parts) {
                if (part.shownEnd == a && part.shownStart < part.shownEnd)
                    sourceStart = sourceEnd = part.sourceEnd;
            }
        }
    }
    if (sourceStart < 0) {
        if (a >= b)
            return false;
        int first = partShowing(parts, a);
        int last = partShowing(parts, b - 1);
        if (first < 0 || last < 0)
            return false;
        const InlinePart &firstPart = parts.at(first);
        const InlinePart &lastPart = parts.at(last);
        if (firstPart.verbatim) {
            sourceStart = firstPart.sourceStart + (a - firstPart.shownStart);
        } else {
            a = firstPart.shownStart;
            sourceStart = firstPart.sourceStart;
        }
        if (lastPart.verbatim) {
            sourceEnd = lastPart.sourceStart + (b - lastPart.shownStart);
        } else {
            b = lastPart.shownEnd;
            sourceEnd = lastPart.sourceEnd;
        }
        if (first != last) {
            // Tags that show no words go with the words they stand beside,
            // so that none is left without its pair.
            while (sourceStart == parts.at(first).sourceStart && first > 0
                   && parts.at(first - 1).shownStart == parts.at(first - 1).shownEnd)
                sourceStart = parts.at(--first).sourceStart;
            while (sourceEnd == parts.at(last).sourceEnd && last + 1 < parts.size()
                   && parts.at(last + 1).shownStart == parts.at(last + 1).shownEnd)
                sourceEnd = parts.at(++last).sourceEnd;
        }
    }
    replacement->start = sourceStart;
    replacement->end = sourceEnd;
    replacement->text = name.mid(a, newLength - (oldLength - b) - a);
    return true;
}

// The name as the heading would show it: blanks at the start or the end of
// the words it shows, left there by parts that show nothing (a footnote
// reference, a comment), stay where they are.
QString namedAsShown(const QString &shown, const QString &name)
{
    int lead = 0;
    while (lead < shown.size() && isBlank(shown.at(lead)))
        ++lead;
    int trail = 0;
    while (trail < shown.size() - lead && isBlank(shown.at(shown.size() - 1 - trail)))
        ++trail;
    return shown.left(lead) + withoutOuterBlanks(name) + shown.right(trail);
}

// The parts with their places moved by the offset.
QVector<InlinePart> shiftedParts(QVector<InlinePart> parts, int offset)
{
    for (InlinePart &part : parts) {
        if (part.sourceStart >= 0) {
            part.sourceStart += offset;
            part.sourceEnd += offset;
        }
    }
    return parts;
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

SectionMarkdown::Replacement SectionMarkdown::headingLevelChange(const QString &text, int headingStart, int textEnd,
                                                                 int level)
{
    Replacement change;
    change.start = -1;
    level = qBound(1, level, 6);
    const int run = hashRunLength(text, headingStart);
    if (run > 0) {
        if (run != level) {
            change.start = headingStart;
            change.end = headingStart + run;
            change.text = QString(level, QLatin1Char('#'));
        }
        return change;
    }
    // An underlined heading: its underline is the line below its text.
    if (headingStart < 0 || textEnd < headingStart || textEnd >= text.size())
        return change;
    const int textLineEnd = text.indexOf(QLatin1Char('\n'), textEnd + 1);
    if (textLineEnd < 0)
        return change;
    const int underline = textLineEnd + 1;
    int underlineEnd = text.indexOf(QLatin1Char('\n'), underline);
    if (underlineEnd < 0)
        underlineEnd = text.size();
    if (underlineEnd > underline && text.at(underlineEnd - 1) == QLatin1Char('\r'))
        --underlineEnd;
    // The marks, after the quote markers and indentation of the line.
    int marks = underline;
    while (marks < underlineEnd
           && (text.at(marks) == QLatin1Char('>') || isBlank(text.at(marks))))
        ++marks;
    if (marks == underlineEnd || (text.at(marks) != QLatin1Char('=') && text.at(marks) != QLatin1Char('-')))
        return change;
    const QChar mark = text.at(marks);
    int marksEnd = marks;
    while (marksEnd < underlineEnd && text.at(marksEnd) == mark)
        ++marksEnd;
    if (!onlyBlanks(text, marksEnd, underlineEnd))
        return change;
    if (level <= 2) {
        const QChar wanted = level == 1 ? QLatin1Char('=') : QLatin1Char('-');
        if (wanted != mark) {
            change.start = marks;
            change.end = marksEnd;
            change.text = QString(marksEnd - marks, wanted);
        }
        return change;
    }
    // Its lines as one, each without the quote markers and indentation in
    // front of it and the blanks after it; the underline goes.
    QStringList lines;
    for (int start = headingStart; start <= textEnd;) {
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0 || end > textLineEnd)
            end = textLineEnd;
        int lineEnd = end;
        while (lineEnd > start && (isBlank(text.at(lineEnd - 1)) || text.at(lineEnd - 1) == QLatin1Char('\r')))
            --lineEnd;
        lines << text.mid(start, lineEnd - start);
        start = end + 1;
        while (start <= textEnd && (text.at(start) == QLatin1Char('>') || isBlank(text.at(start))))
            ++start;
    }
    change.start = headingStart;
    change.end = underlineEnd;
    change.text = QString(level, QLatin1Char('#')) + QLatin1Char(' ')
                  + withClosingRunEscaped(lines.join(QLatin1Char(' ')));
    return change;
}

bool SectionMarkdown::startsWithQuoteMarker(const QString &line)
{
    int i = 0;
    while (i < line.size() && i < 3 && line.at(i) == QLatin1Char(' '))
        ++i;
    return i < line.size() && line.at(i) == QLatin1Char('>');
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
                                                            const QString &name,
                                                            const QVector<OutlineHeading::InlinePart> &parts,
                                                            const QString &shown)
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
        Replacement words;
        const QVector<OutlineHeading::InlinePart> lineParts =
            shiftedParts(withEntitiesApart(text, parts, shown), -lineStart);
        if (start > runEnd && partsCoverContent(line, lineParts, shown, start, end)
            && changedWords(lineParts, shown, namedAsShown(shown, name), &words)) {
            // The blanks before a closing run stay where they are.
            const bool amid = words.end < lineParts.last().sourceEnd;
            words.text = withClosingRunEscaped(inlineEscaped(words.text, amid));
            words.start += lineStart;
            words.end += lineStart;
            return words;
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
    Replacement words;
    const QVector<OutlineHeading::InlinePart> textParts = withEntitiesApart(text, parts, shown);
    if (partsCoverContent(text, textParts, shown, replacement.start, replacement.end)
        && changedWords(textParts, shown, namedAsShown(shown, name), &words)) {
        words.text = inlineEscaped(words.text, words.end < textParts.last().sourceEnd);
        if (words.start <= textParts.first().sourceStart)
            words.text = withBlockStartEscaped(words.text);
        return words;
    }
    replacement.text = underlinedHeadingText(name);
    return replacement;
}

QString SectionMarkdown::atxHeadingText(const QString &name)
{
    return withClosingRunEscaped(inlineEscaped(withoutOuterBlanks(name)));
}

QString SectionMarkdown::underlinedHeadingText(const QString &name)
{
    return withBlockStartEscaped(inlineEscaped(withoutOuterBlanks(name)));
}

QString SectionMarkdown::typedReading(const QString &name)
{
    return withoutOuterBlanks(name);
}

QString SectionMarkdown::inlineEscaped(const QString &words, bool amidMarkdown)
{
    // "&" only where it would start an entity: "R&D" stays as typed.
    static const QRegularExpression entity(QStringLiteral("^&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[A-Za-z][A-Za-z0-9]{1,31});"));
    QString written;
    written.reserve(words.size() + 8);
    for (int i = 0; i < words.size(); ++i) {
        const QChar c = words.at(i);
        bool escape = false;
        switch (c.unicode()) {
        case '*':
        case '_':
        case '`':
        case '<':
        case '[':
        case ']':
            escape = true;
            break;
        case '~':
            // Two tildes strike words through; one beside words put in amid
            // Markdown may meet another there.
            escape = (i + 1 < words.size() && words.at(i + 1) == QLatin1Char('~'))
                     || (i > 0 && words.at(i - 1) == QLatin1Char('~'))
                     || (amidMarkdown && (i == 0 || i + 1 == words.size()));
            break;
        case '\\':
            // A backslash before a punctuation character would escape it.
            // Words put in amid Markdown do not know what follows them.
            escape = amidMarkdown || (i + 1 < words.size() && isAsciiPunctuation(words.at(i + 1)));
            break;
        case '&':
            escape = amidMarkdown || entity.match(words.mid(i, 40)).hasMatch();
            break;
        case '!':
            // An image starts with "![": the "[" may follow the words.
            escape = amidMarkdown && i + 1 == words.size();
            break;
        default:
            break;
        }
        if (escape)
            written += QLatin1Char('\\');
        written += c;
    }
    return written;
}

QString SectionMarkdown::closingLine(const QString &text)
{
    const CmarkDocument document = CmarkDocument::parseAsPreview(text);
    if (!document.root())
        return QString();
    // Only a block at the top level runs on: the block quote or list item
    // around any other ends at the first line that is not part of it.
    // The parser puts footnotes after the text's last block.
    cmark_node *last = cmark_node_last_child(document.root());
    while (last && cmark_node_get_type(last) == CMARK_NODE_FOOTNOTE_DEFINITION)
        last = cmark_node_previous(last);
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
    QString probe = text;
    if (!probe.endsWith(QLatin1Char('\n')))
        probe += QLatin1Char('\n');
    probe += QStringLiteral("\n# end\n");
    const CmarkDocument probed = CmarkDocument::parseAsPreview(probe);
    cmark_node *probedLast = probed.root() ? cmark_node_last_child(probed.root()) : nullptr;
    while (probedLast && cmark_node_get_type(probedLast) == CMARK_NODE_FOOTNOTE_DEFINITION)
        probedLast = cmark_node_previous(probedLast);
    if (!probedLast || cmark_node_get_type(probedLast) != CMARK_NODE_HTML_BLOCK)
        return QString();
    return marker;
}

namespace {

// The heading of the parsed text that starts on the line (counted from 1);
// null when none does.
cmark_node *headingOnLine(const CmarkDocument &document, int line)
{
    if (!document.root())
        return nullptr;
    cmark_node *found = nullptr;
    cmark_iter *iter = cmark_iter_new(document.root());
    cmark_event_type event;
    while (!found && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == CMARK_NODE_HEADING
            && cmark_node_get_start_line(node) == line)
            found = node;
    }
    cmark_iter_free(iter);
    return found;
}

// The last line (counted from 1) of the innermost list item around the
// heading that starts on the line (counted from 1); 0 when none is.
int enclosingItemEndLine(const QString &text, int line)
{
    const CmarkDocument document = CmarkDocument::parseAsPreview(text);
    cmark_node *heading = headingOnLine(document, line);
    for (cmark_node *up = heading ? cmark_node_parent(heading) : nullptr; up; up = cmark_node_parent(up)) {
        if (cmark_node_get_type(up) == CMARK_NODE_ITEM)
            return cmark_node_get_end_line(up);
    }
    return 0;
}

// Where the heading whose line starts at lineStart begins, after the
// blanks in front of it (a "#" heading or an underlined one alike); -1 when
// no blank stands in front of it.
int afterLeadingBlanks(const QString &text, int lineStart)
{
    if (lineStart < 0 || lineStart >= text.size() || (lineStart > 0 && text.at(lineStart - 1) != QLatin1Char('\n')))
        return -1;
    int end = lineStart;
    while (end < text.size() && isBlank(text.at(end)))
        ++end;
    if (end == lineStart || end >= text.size() || text.at(end) == QLatin1Char('\n') || text.at(end) == QLatin1Char('\r'))
        return -1;
    return end;
}

} // namespace

QString SectionMarkdown::listItemIndentation(const QString &text, int lineStart)
{
    // The blanks that put the heading's line into the item's content,
    // whatever line that is.
    const int end = afterLeadingBlanks(text, lineStart);
    if (end < 0)
        return QString();
    const int line = text.left(lineStart).count(QLatin1Char('\n')) + 1;
    return enclosingItemEndLine(text, line) > 0 ? text.mid(lineStart, end - lineStart) : QString();
}

int SectionMarkdown::listItemLinesFrom(const QString &text, int lineStart)
{
    if (afterLeadingBlanks(text, lineStart) < 0)
        return -1;
    const int line = text.left(lineStart).count(QLatin1Char('\n')) + 1;
    const int endLine = enclosingItemEndLine(text, line);
    return endLine > 0 ? endLine - line + 1 : -1;
}

int SectionMarkdown::quoteLinesFrom(const QString &text, int lineStart)
{
    if (lineStart < 0 || lineStart >= text.size() || text.at(lineStart) != QLatin1Char('>')
        || (lineStart > 0 && text.at(lineStart - 1) != QLatin1Char('\n')))
        return -1;
    const int line = text.left(lineStart).count(QLatin1Char('\n')) + 1;
    const CmarkDocument document = CmarkDocument::parseAsPreview(text);
    cmark_node *heading = headingOnLine(document, line);
    cmark_node *quote = heading ? cmark_node_parent(heading) : nullptr;
    if (!quote || cmark_node_get_type(quote) != CMARK_NODE_BLOCK_QUOTE || cmark_node_parent(quote) != document.root()
        || cmark_node_get_start_line(quote) >= line || cmark_node_get_start_column(quote) != 1)
        return -1;
    return cmark_node_get_end_line(quote) - line + 1;
}

QString SectionMarkdown::withoutQuoteMarkers(const QString &lines, int count)
{
    if (count <= 0)
        return lines;
    QStringList split = lines.split(QLatin1Char('\n'));
    for (int i = 0; i < split.size() && i < count; ++i) {
        QString &line = split[i];
        if (!line.startsWith(QLatin1Char('>')))
            continue;
        line.remove(0, line.size() > 1 && line.at(1) == QLatin1Char(' ') ? 2 : 1);
    }
    return split.join(QLatin1Char('\n'));
}

QString SectionMarkdown::withQuoteMarkers(const QString &lines, bool between)
{
    QStringList split = lines.split(QLatin1Char('\n'));
    for (int i = between ? 1 : 0; i < split.size() - (between ? 1 : 0); ++i) {
        QString &line = split[i];
        line.prepend(isBlankLine(line) ? QStringLiteral(">") : QStringLiteral("> "));
    }
    return split.join(QLatin1Char('\n'));
}

int SectionMarkdown::indentColumns(const QString &blanks)
{
    int columns = 0;
    for (const QChar c : blanks) {
        if (c == QLatin1Char('\t'))
            columns += 4 - columns % 4;
        else if (c == QLatin1Char(' '))
            ++columns;
        else
            break;
    }
    return columns;
}

QString SectionMarkdown::withoutIndentColumns(const QString &line, int columns)
{
    int column = 0;
    int i = 0;
    while (i < line.size() && column < columns && isBlank(line.at(i))) {
        column = line.at(i) == QLatin1Char('\t') ? column + 4 - column % 4 : column + 1;
        ++i;
    }
    return QString(qMax(0, column - columns), QLatin1Char(' ')) + line.mid(i);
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

bool SectionMarkdown::blankLineBefore(const QString &text, int position)
{
    const int before = contentEnd(text, 0, position);
    return text.mid(before, position - before).count(QLatin1Char('\n')) >= 2;
}

QVector<QPair<int, int>> SectionMarkdown::verbatimLines(const QString &text)
{
    QVector<QPair<int, int>> ranges;
    const CmarkDocument document = CmarkDocument::parseAsPreview(text);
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
