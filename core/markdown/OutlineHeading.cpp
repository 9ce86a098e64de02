#include "core/markdown/OutlineHeading.h"

#include "core/markdown/CmarkDocument.h"
#include "core/markdown/MarkdownParser.h"
#include "core/markdown/Utf8PositionMap.h"
#include "core/markdown/WrittenTextRun.h"
#include "utils/QtLog.h"

#include <QJsonDocument>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>

#include <cmark-gfm.h>

#include <climits>

namespace {

// Qt's heading-level property of a text block format.
constexpr int HEADING_LEVEL_PROPERTY = 0x1070;

bool takesPosition(int position, int from, int to)
{
    if (from < 0 || to < 0)
        return true;
    return from <= position && position < to;
}

// Builds the tree in document order: each new heading nests below the last
// heading of a lower level and closes the sections of the headings of its
// own or a higher rank.
class TreeBuilder
{
public:
    TreeBuilder() : m_list(std::make_shared<OutlineHeadingList>()) {}

    // boundary: where the sections the heading closes end (its own line,
    // or the first line of the list item it opens the headings of).
    void place(const std::shared_ptr<OutlineHeading> &heading, int boundary)
    {
        if (!m_last) {
            m_list->push_back(heading);
        } else if (m_last->level() < heading->level()) {
            m_last->addChild(heading);
        } else {
            std::shared_ptr<OutlineHeading> current = m_last;
            std::shared_ptr<OutlineHeading> host;
            while (current) {
                if (current->level() < heading->level()) {
                    host = current;
                    break;
                }
                current->setSectionEnd(qMin(boundary, heading->sectionStart()));
                current = current->parent();
            }
            if (host)
                host->addChild(heading);
            else
                m_list->push_back(heading);
        }
        m_last = heading;
    }

    OutlineHeadingListPtr list() const { return m_list; }

private:
    OutlineHeadingListPtr m_list;
    std::shared_ptr<OutlineHeading> m_last;
};

// Where the text of an ATX heading would start when it has none of its own:
// after the indentation, the run of "#" and the blanks that follow, on the
// heading's first line. A setext heading starts its text at its first
// non-blank character.
int textStartAfterMarkers(const QString &text, int sectionStart)
{
    const int n = text.size();
    int i = qBound(0, sectionStart, n);
    auto isBlank = [&](int at) { return at < n && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')); };
    while (isBlank(i))
        ++i;
    while (i < n && text.at(i) == QLatin1Char('#'))
        ++i;
    while (isBlank(i))
        ++i;
    return i;
}

// Whether a "#" heading starts at the position (an underlined heading may
// start with "#" too, but never with a run of "#" and a blank).
bool startsWithHashRun(const QString &text, int position)
{
    const int n = text.size();
    int i = qBound(0, position, n);
    const int start = i;
    while (i < n && text.at(i) == QLatin1Char('#'))
        ++i;
    if (i == start || i - start > 6)
        return false;
    return i == n || text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')
           || text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r');
}

int lineStartOf(const QString &text, int position)
{
    int i = qBound(0, position, text.size());
    while (i > 0 && text.at(i - 1) != QLatin1Char('\n'))
        --i;
    return i;
}

// The last character of the line that ends where the line starting at
// lineStart begins: the line break (of either form) is skipped.
int lastCharacterBefore(const QString &text, int lineStart)
{
    int i = qMin(lineStart, text.size()) - 1;
    while (i >= 0 && (text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r')))
        --i;
    return i;
}


// Whether the line, without the block quote markers and indentation before
// it, is the underline of an underlined heading.
bool isUnderline(const QString &line)
{
    int i = 0;
    const int n = line.size();
    while (i < n && (line.at(i) == QLatin1Char('>') || line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t')))
        ++i;
    if (i == n || (line.at(i) != QLatin1Char('=') && line.at(i) != QLatin1Char('-')))
        return false;
    const QChar mark = line.at(i);
    while (i < n && line.at(i) == mark)
        ++i;
    while (i < n && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t') || line.at(i) == QLatin1Char('\r')))
        ++i;
    return i == n;
}

// Where the underline of an underlined heading whose block starts on the
// line at lineStart begins: the first underline below that line. The parsed
// block's end (blockEnd) bounds the search; -1 when there is none.
int underlineStart(const QString &text, int lineStart, int blockEnd)
{
    const int n = text.size();
    int start = text.indexOf(QLatin1Char('\n'), qBound(0, lineStart, n));
    while (start >= 0 && start < n) {
        ++start;
        if (start > blockEnd)
            break;
        int end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = n;
        if (isUnderline(text.mid(start, end - start)))
            return start;
        start = end;
    }
    return -1;
}

// The first character of a line after the block quote markers and the
// indentation in front of it.
int afterContainerMarkers(const QString &text, int lineStart)
{
    int i = lineStart;
    while (i < text.size()
           && (text.at(i) == QLatin1Char('>') || text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    return i;
}

bool isBlankAt(const QString &text, int at)
{
    return at >= 0 && at < text.size() && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t'));
}

// Only spaces and tabs: a no-break space is a character the writer typed.
QString withoutOuterBlanks(const QString &words)
{
    int start = 0;
    int end = words.size();
    while (start < end && isBlankAt(words, start))
        ++start;
    while (end > start && isBlankAt(words, end - 1))
        --end;
    return words.mid(start, end - start);
}

// The first line of an underlined heading's own text. Link definitions above
// it are read into its block, and the library keeps no node for them: the
// heading's text starts below the longest run of lines from the block's
// first line that holds definitions only. The lines are counted in the
// text, never from the line breaks the parsed text shows (a code span or an
// HTML tag across two lines shows none).
int ownFirstLine(const QString &text, int blockStart, int underline)
{
    const int first = afterContainerMarkers(text, blockStart);
    if (first >= text.size() || text.at(first) != QLatin1Char('['))
        return blockStart;
    int own = blockStart;
    for (int end = text.indexOf(QLatin1Char('\n'), blockStart); end >= 0 && end + 1 < underline;
         end = text.indexOf(QLatin1Char('\n'), end + 1)) {
        if (CmarkDocument::holdsOnlyLinkDefinitions(text.mid(blockStart, end + 1 - blockStart)))
            own = end + 1;
    }
    return own;
}

// The end of a "#" heading's content: before a closing run of "#" and the
// blanks around it.
int atxContentEnd(const QString &text, int contentStart)
{
    int end = text.indexOf(QLatin1Char('\n'), contentStart);
    if (end < 0)
        end = text.size();
    if (end > contentStart && text.at(end - 1) == QLatin1Char('\r'))
        --end;
    while (end > contentStart && isBlankAt(text, end - 1))
        --end;
    int run = end;
    while (run > contentStart && text.at(run - 1) == QLatin1Char('#'))
        --run;
    if (run < end && (run == contentStart || isBlankAt(text, run - 1))) {
        end = run;
        while (end > contentStart && isBlankAt(text, end - 1))
            --end;
    }
    return end;
}

// The words a reader sees of a heading, and its inline parts.
struct HeadingInlines
{
    QString shown;
    QVector<OutlineHeading::InlinePart> parts;
};

// The end of an inline element that starts at start, found in the text: a
// code span ends with the first run of as many backticks as open it, an
// autolink or an HTML tag at its first ">" (outside the quotes of an
// attribute); -1 when none is found before limit.
int scannedEnd(const QString &text, int start, int limit, cmark_node_type type)
{
    if (start < 0 || start >= limit)
        return -1;
    if (type == CMARK_NODE_CODE) {
        int open = start;
        while (open < limit && text.at(open) == QLatin1Char('`'))
            ++open;
        const int length = open - start;
        for (int i = open; length > 0 && i < limit;) {
            if (text.at(i) != QLatin1Char('`')) {
                ++i;
                continue;
            }
            int run = i;
            while (run < limit && text.at(run) == QLatin1Char('`'))
                ++run;
            if (run - i == length)
                return run;
            i = run;
        }
        return -1;
    }
    if (type == CMARK_NODE_HTML_INLINE) {
        // A comment, a processing instruction and a CDATA section end at
        // their own closing marks, whatever ">" they hold.
        static const std::pair<const char *, const char *> closedBy[] = {
            {"<!--", "-->"}, {"<?", "?>"}, {"<![CDATA[", "]]>"}};
        for (const auto &[open, close] : closedBy) {
            if (QStringView(text).mid(start, limit - start).startsWith(QLatin1String(open))) {
                const int found = text.indexOf(QLatin1String(close), start + int(qstrlen(open)));
                return found >= 0 && found + int(qstrlen(close)) <= limit ? found + int(qstrlen(close)) : -1;
            }
        }
    }
    if ((type == CMARK_NODE_LINK || type == CMARK_NODE_HTML_INLINE) && text.at(start) == QLatin1Char('<')) {
        QChar quote;
        for (int i = start + 1; i < limit; ++i) {
            const QChar c = text.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (type == CMARK_NODE_HTML_INLINE && (c == QLatin1Char('"') || c == QLatin1Char('\''))) {
                quote = c;
            } else if (c == QLatin1Char('>')) {
                return i + 1;
            }
        }
    }
    return -1;
}

// Whether the Markdown can be that of an inline element of the type that
// shows the words.
bool fitsType(const QString &markdown, cmark_node_type type, const QString &shown)
{
    if (markdown.isEmpty())
        return false;
    const QChar first = markdown.front();
    const QChar last = markdown.back();
    switch (type) {
    case CMARK_NODE_CODE:
        return first == QLatin1Char('`') && last == QLatin1Char('`');
    case CMARK_NODE_HTML_INLINE:
        return first == QLatin1Char('<') && last == QLatin1Char('>');
    case CMARK_NODE_LINK:
        // An autolink in brackets, a link, or a bare address the extension
        // links as written.
        return (first == QLatin1Char('<') && last == QLatin1Char('>'))
               || (first == QLatin1Char('[') && (last == QLatin1Char(')') || last == QLatin1Char(']')))
               || markdown == shown;
    case CMARK_NODE_IMAGE:
        return markdown.startsWith(QLatin1String("![")) && (last == QLatin1Char(')') || last == QLatin1Char(']'));
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG:
        return (first == QLatin1Char('*') || first == QLatin1Char('_')) && last == first;
    case CMARK_NODE_SOFTBREAK:
    case CMARK_NODE_LINEBREAK:
        return markdown.contains(QLatin1Char('\n'));
    default:
        if (static_cast<int>(type) == MarkdownParser::strikethroughNodeType())
            return first == QLatin1Char('~') && last == QLatin1Char('~');
        return true;
    }
}

// The library gives some inline nodes wrong places: an autolink's columns
// are off, a code span or an HTML tag that runs across lines ends at a
// column that leaves out the block quote markers of its last line, and a
// line break has none. A run of text that shows its Markdown as written
// stands where the library says; every other part is placed from the text,
// between the parts beside it (or the content's bounds), and must read as
// an element of its type there. False when a part's place is not known.
bool placedFromText(const QString &text, QVector<OutlineHeading::InlinePart> &parts,
                    const QVector<cmark_node_type> &types, const QString &shown, int contentStart, int contentEnd)
{
    const int count = parts.size();
    for (int i = 0; i < count; ++i) {
        OutlineHeading::InlinePart &part = parts[i];
        if (part.verbatim)
            continue;
        int start = part.sourceStart;
        int end = part.sourceEnd;
        if (i == 0) {
            start = contentStart;
            while (isBlankAt(text, start))
                ++start;
        } else {
            start = parts.at(i - 1).sourceEnd;
        }
        if (types.at(i) == CMARK_NODE_SOFTBREAK || types.at(i) == CMARK_NODE_LINEBREAK) {
            // The blanks or the backslash before the line break, the break,
            // and the quote markers and indentation of the next line, in
            // front of whatever part starts it.
            const int lineBreak = text.indexOf(QLatin1Char('\n'), start);
            end = lineBreak < 0 || lineBreak >= contentEnd ? -1 : afterContainerMarkers(text, lineBreak + 1);
            if (end >= 0 && i + 1 < count && parts.at(i + 1).verbatim && parts.at(i + 1).sourceStart != end)
                end = -1;
        } else if (i + 1 == count) {
            end = contentEnd;
        } else if (parts.at(i + 1).verbatim) {
            end = parts.at(i + 1).sourceStart;
        } else if (types.at(i) == CMARK_NODE_TEXT) {
            // Before markup or a line break: a run whose place the library
            // left unset or wrong ends where its words, read in the text,
            // end.
            const int read = WrittenTextRun::end(text, start, contentEnd,
                                                 shown.mid(part.shownStart, part.shownEnd - part.shownStart));
            if (read >= 0)
                end = read;
        } else {
            const int scanned = scannedEnd(text, start, contentEnd, types.at(i));
            if (scanned >= 0)
                end = scanned;
        }
        if (start < 0 || end < start || end > text.size()
            || !fitsType(text.mid(start, end - start), types.at(i),
                         shown.mid(part.shownStart, part.shownEnd - part.shownStart)))
            return false;
        part.sourceStart = start;
        part.sourceEnd = end;
        // A run placed here that shows its Markdown as written reads as one
        // the library placed: a name may change words inside it.
        if (types.at(i) == CMARK_NODE_TEXT)
            part.verbatim = text.mid(start, end - start) == shown.mid(part.shownStart, part.shownEnd - part.shownStart);
    }
    return true;
}

template<typename Translate>
HeadingInlines headingInlines(cmark_node *heading, const QString &text, const Translate &translate, int contentStart,
                              int contentEnd)
{
    HeadingInlines inlines;
    QVector<cmark_node_type> types;
    const int n = text.size();
    for (cmark_node *child = cmark_node_first_child(heading); child; child = cmark_node_next(child)) {
        OutlineHeading::InlinePart part;
        const QString shown = CmarkDocument::shownWords(child);
        part.shownStart = inlines.shown.size();
        part.shownEnd = part.shownStart + shown.size();
        inlines.shown += shown;
        const int line = cmark_node_get_start_line(child);
        if (line > 0) {
            part.sourceStart = qBound(0, translate(line, cmark_node_get_start_column(child)), n);
            part.sourceEnd = qBound(part.sourceStart,
                                    translate(cmark_node_get_end_line(child), cmark_node_get_end_column(child) + 1), n);
        } else {
            // A line break carries no place of its own.
            part.sourceStart = part.sourceEnd = -1;
        }
        const cmark_node_type type = cmark_node_get_type(child);
        part.verbatim = type == CMARK_NODE_TEXT && line > 0
                        && text.mid(part.sourceStart, part.sourceEnd - part.sourceStart) == shown;
        inlines.parts.append(part);
        types.append(type);
    }
    if (!placedFromText(text, inlines.parts, types, inlines.shown, contentStart, contentEnd))
        inlines.parts.clear();
    return inlines;
}
} // namespace

OutlineHeading::OutlineHeading() : m_children(std::make_shared<OutlineHeadingList>()) {}

std::shared_ptr<OutlineHeading> OutlineHeading::childAt(int index) const
{
    if (index < 0 || index >= childrenCount())
        return nullptr;
    return m_children->at(static_cast<size_t>(index));
}

void OutlineHeading::addChild(const std::shared_ptr<OutlineHeading> &child)
{
    if (!child)
        return;
    std::weak_ptr<OutlineHeading> self = weak_from_this();
    if (self.expired())
        QtLog::warning() << "OutlineHeading::addChild - heading not owned by a shared pointer, text=" << m_text;
    child->m_parent = self;
    m_children->push_back(child);
}

OutlineHeadingListPtr OutlineHeading::fromMarkdown(const QString &text, int from, int to)
{
    TreeBuilder builder;
    const QString source = CmarkDocument::sourceText(text);
    const LinesBytesInfo lines = MarkdownParser::getLinesBytesInfo(source);
    const Utf8PositionMap positions(source.toUtf8());
    // Read as the preview reads it: with its extensions, "~~old~~ new" shows
    // "old" struck through and an address links.
    const CmarkDocument document = CmarkDocument::parseAsPreview(text);
    if (!document.root())
        return builder.list();

    auto translate = [&](int line, int column) {
        return positions.at(MarkdownParser::toPosition(lines, line, column));
    };

    // The list items and block quotes that hold a heading already read.
    QSet<cmark_node *> containersWithHeading;
    cmark_iter *iter = cmark_iter_new(document.root());
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        cmark_node *node = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_EXIT || cmark_node_get_type(node) != CMARK_NODE_HEADING)
            continue;
        // A heading in a footnote is shown with the footnote, at the foot
        // of the page: it heads no section of the document.
        bool inFootnote = false;
        for (cmark_node *up = cmark_node_parent(node); up && !inFootnote; up = cmark_node_parent(up))
            inFootnote = cmark_node_get_type(up) == CMARK_NODE_FOOTNOTE_DEFINITION;
        if (inFootnote)
            continue;
        const int nodeLine = cmark_node_get_start_line(node);
        // The lines of the outermost list item or block quote whose first
        // heading this is go with it: the section above ends before the
        // container's first line, so that no edit of it takes the item's
        // marker, or the quote's lines above the heading, away from it.
        int boundaryLine = nodeLine;
        for (cmark_node *up = cmark_node_parent(node); up; up = cmark_node_parent(up)) {
            const cmark_node_type type = cmark_node_get_type(up);
            if ((type != CMARK_NODE_ITEM && type != CMARK_NODE_BLOCK_QUOTE) || containersWithHeading.contains(up))
                continue;
            containersWithHeading.insert(up);
            boundaryLine = qMin(boundaryLine, cmark_node_get_start_line(up));
        }
        const int blockEnd = translate(cmark_node_get_end_line(node), cmark_node_get_end_column(node));
        // The section takes the whole line of its heading: indentation,
        // list item and block quote markers included, so that a moved or
        // deleted section never leaves them behind.
        int sectionStart = translate(nodeLine, 1);
        int headingStart = translate(nodeLine, cmark_node_get_start_column(node));
        // A "#" heading ends on its line.
        int textEnd = blockEnd;
        int textStart = -1;
        int contentStart = 0;
        int contentEnd = 0;
        // Lines of link definitions the block holds above the heading's own.
        int definitionLines = 0;
        if (startsWithHashRun(text, headingStart)) {
            contentStart = textStartAfterMarkers(text, headingStart);
            contentEnd = atxContentEnd(text, contentStart);
        } else {
            // An underlined heading's text ends on the line above its
            // underline, found in the text: the parsed block's end may lie
            // past the underline, on the line below.
            const int underline = underlineStart(text, sectionStart, blockEnd);
            textEnd = lastCharacterBefore(text, underline >= 0 ? underline : lineStartOf(text, blockEnd));
            // Link definitions above the heading's text are read into its
            // block: the heading, its text and its section start on the
            // first of its own lines. The library places the text's parts
            // as if it started on the block's first line.
            const int firstLine = underline >= 0 ? ownFirstLine(text, sectionStart, underline) : sectionStart;
            if (firstLine > sectionStart) {
                definitionLines = text.mid(sectionStart, firstLine - sectionStart).count(QLatin1Char('\n'));
                sectionStart = firstLine;
                headingStart = afterContainerMarkers(text, firstLine);
                textStart = headingStart;
            }
            contentStart = headingStart;
            contentEnd = qBound(contentStart, textEnd + 1, text.size());
            while (contentEnd > contentStart && (isBlankAt(text, contentEnd - 1) || text.at(contentEnd - 1) == QLatin1Char('\r')))
                --contentEnd;
        }
        const HeadingInlines inlines = headingInlines(
            node, text, [&](int line, int column) { return translate(line + definitionLines, column); }, contentStart,
            contentEnd);
        // An empty heading has no text of its own: its text starts right
        // after the heading markers, so renaming it replaces the heading's
        // own content and nothing before it.
        if (textStart < 0)
            textStart = inlines.parts.isEmpty() ? textStartAfterMarkers(text, headingStart)
                                                : inlines.parts.first().sourceStart;
        if (takesPosition(sectionStart, from, to)) {
            auto heading = std::make_shared<OutlineHeading>();
            heading->setLevel(cmark_node_get_heading_level(node));
            // The words the preview shows, as a topic shows them: without
            // the blank a comment or a footnote reference leaves at an end.
            heading->setText(withoutOuterBlanks(inlines.shown));
            heading->setInlineWords(inlines.shown);
            heading->setTextStart(textStart);
            heading->setTextEnd(textEnd);
            heading->setHeadingStart(headingStart);
            heading->setSectionStart(sectionStart);
            heading->setInlineParts(inlines.parts);
            const int boundary = translate(boundaryLine, 1);
            heading->setLinesStart(qMin(boundary, sectionStart));
            builder.place(heading, boundary);
        }
    }
    cmark_iter_free(iter);
    return builder.list();
}

OutlineHeadingListPtr OutlineHeading::fromRichText(const QTextDocument *document, int from, int to)
{
    TreeBuilder builder;
    if (!document)
        return builder.list();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().intProperty(HEADING_LEVEL_PROPERTY);
        if (level <= 0)
            continue;
        const int position = block.position();
        if (!takesPosition(position, from, to))
            continue;
        const QString blockText = block.text();
        auto heading = std::make_shared<OutlineHeading>();
        heading->setLevel(level);
        heading->setText(blockText);
        heading->setTextStart(position);
        heading->setTextEnd(position + blockText.size());
        heading->setHeadingStart(position);
        heading->setSectionStart(position);
        builder.place(heading, position);
    }
    return builder.list();
}

QString OutlineHeading::oneLineText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar &c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
            || c == QChar::LineSeparator)
            c = QLatin1Char(' ');
    }
    return text;
}

QJsonObject OutlineHeading::toJsonObject() const
{
    QJsonObject object;
    object.insert(QStringLiteral("level"), m_level);
    object.insert(QStringLiteral("text"), m_text);
    object.insert(QStringLiteral("text_start"), m_textStart);
    object.insert(QStringLiteral("text_end"), m_textEnd);
    object.insert(QStringLiteral("section_start"), m_sectionStart);
    object.insert(QStringLiteral("section_end"), m_sectionEnd);
    if (!m_children->empty())
        object.insert(QStringLiteral("children"), toJsonArray(m_children));
    return object;
}

QJsonArray OutlineHeading::toJsonArray(const OutlineHeadingListPtr &list)
{
    QJsonArray array;
    if (!list)
        return array;
    for (const auto &heading : *list) {
        if (heading)
            array.append(heading->toJsonObject());
    }
    return array;
}

QString OutlineHeading::toJson(const OutlineHeadingListPtr &list)
{
    return QString::fromUtf8(QJsonDocument(toJsonArray(list)).toJson(QJsonDocument::Indented));
}
