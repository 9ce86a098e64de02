#include "app/preview/PreviewHtmlBlocks.h"

#include "app/preview/PreviewHtmlParse.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The id of a heading, or of the anchor at a heading's start: its value is
// the second group.
const QRegularExpression &qyBlocksHeadingId()
{
    static const QRegularExpression id(
        QStringLiteral("(<(?:h[1-6](?=[\\s>])|span class=\"heading-anchor\")[^<>]*\\sid=\")([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    return id;
}

// The HTML with the values of its heading ids left out.
QString qyBlocksWithoutHeadingIds(QStringView html)
{
    QString text = html.toString();
    if (!text.contains(QLatin1String("id=\""), Qt::CaseInsensitive))
        return text;
    return text.replace(qyBlocksHeadingId(), QStringLiteral("\\1\""));
}

bool qyBlocksSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\f')
        || c == QLatin1Char('\r');
}

bool qyBlocksAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool qyBlocksPlainName(const QString &name)
{
    for (const QChar c : name) {
        if (!qyBlocksAsciiLetter(c) && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('-'))
            return false;
    }
    return !name.isEmpty();
}

// The end of the tag whose name ends at from: the index after its '>', or
// -1 when the text ends first. selfClosing tells whether it ends with "/>".
int qyBlocksTagEnd(QStringView html, int from, bool *selfClosing)
{
    const int size = int(html.size());
    int i = from;
    *selfClosing = false;
    while (i < size) {
        const QChar c = html.at(i);
        if (qyBlocksSpace(c)) {
            ++i;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        } else if (c == QLatin1Char('/')) {
            if (i + 1 < size && html.at(i + 1) == QLatin1Char('>')) {
                *selfClosing = true;
                return i + 2;
            }
            ++i;
        } else {
            // An attribute: its name (which may begin with '='), then an
            // optional value.
            ++i;
            while (i < size && !qyBlocksSpace(html.at(i)) && html.at(i) != QLatin1Char('/')
                   && html.at(i) != QLatin1Char('>') && html.at(i) != QLatin1Char('='))
                ++i;
            while (i < size && qyBlocksSpace(html.at(i)))
                ++i;
            if (i < size && html.at(i) == QLatin1Char('=')) {
                ++i;
                while (i < size && qyBlocksSpace(html.at(i)))
                    ++i;
                if (i >= size)
                    return -1;
                const QChar quote = html.at(i);
                if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
                    const int close = int(html.indexOf(quote, i + 1));
                    if (close < 0)
                        return -1;
                    i = close + 1;
                } else {
                    while (i < size && !qyBlocksSpace(html.at(i)) && html.at(i) != QLatin1Char('>'))
                        ++i;
                }
            }
        }
    }
    return -1;
}

// What the parser did to a node that the same markup read alone would not
// do: formatting elements made again or moved, nodes moved out of a table,
// elements made from end tags or from other tags.
const int QY_BLOCKS_MOVED = GUMBO_INSERTION_CONVERTED_FROM_END_TAG | GUMBO_INSERTION_FROM_ISINDEX
    | GUMBO_INSERTION_FROM_IMAGE | GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT
    | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED | GUMBO_INSERTION_ADOPTION_AGENCY_MOVED
    | GUMBO_INSERTION_FOSTER_PARENTED;

// The element whose start tag begins at the given byte of the page, and
// whether the tree holds nothing moved (QY_BLOCKS_MOVED), nor attributes of
// the page's html or body element taken from the document. Walked with a
// list of nodes still to visit.
const GumboNode *qyBlocksFindParent(const PreviewHtmlParse &parse, const char *tag, int contentStart, bool *plain)
{
    const char *page = parse.page().constData();
    const GumboNode *found = nullptr;
    *plain = true;
    QVector<const GumboNode *> pending{parse.documentNode()};
    while (!pending.isEmpty() && *plain) {
        const GumboNode *node = pending.takeLast();
        if (node->parse_flags & QY_BLOCKS_MOVED)
            *plain = false;
        const GumboVector *children = PreviewHtmlParse::children(node);
        if (!children)
            continue;
        if (node->type != GUMBO_NODE_DOCUMENT) {
            const GumboElement &element = node->v.element;
            if (element.original_tag.data == tag)
                found = node;
            // A form left open leaves the parser's form pointer set, and
            // the next form is then not made.
            if (element.tag == GUMBO_TAG_FORM && node != found)
                *plain = false;
            if (element.tag == GUMBO_TAG_HTML || element.tag == GUMBO_TAG_BODY) {
                for (unsigned int i = 0; i < element.attributes.length; ++i) {
                    const auto *attribute = static_cast<const GumboAttribute *>(element.attributes.data[i]);
                    if (attribute->original_name.data >= page + contentStart)
                        *plain = false;
                }
            }
        }
        for (unsigned int i = 0; i < children->length; ++i)
            pending.append(static_cast<const GumboNode *>(children->data[i]));
    }
    return *plain ? found : nullptr;
}

// The node's name in the page, as the engine gives it.
QString qyBlocksNodeName(const GumboNode *node)
{
    if (node->type == GUMBO_NODE_COMMENT)
        return QStringLiteral("#comment");
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
        return QStringLiteral("#text");
    const GumboElement &element = node->v.element;
    GumboStringPiece name = element.original_tag;
    gumbo_tag_from_original_text(&name);
    const QString written = QString::fromUtf8(name.data, int(name.length));
    return element.tag_namespace == GUMBO_NAMESPACE_HTML ? written.toUpper() : written.toLower();
}

// The index in UTF-16 units of each byte offset of UTF-8 text, asked for in
// rising order.
class QyBlocksUnits
{
public:
    explicit QyBlocksUnits(const QByteArray &text)
        : m_text(text)
    {
    }
    int at(int byte)
    {
        for (; m_byte < byte && m_byte < m_text.size(); ++m_byte) {
            const auto c = static_cast<unsigned char>(m_text.at(m_byte));
            if ((c & 0xC0) != 0x80)
                m_units += c >= 0xF0 ? 2 : 1;
        }
        return m_units;
    }

private:
    const QByteArray &m_text;
    int m_byte = 0;
    int m_units = 0;
};

// The text from the index on, or none past its end.
QStringView qyBlocksFrom(QStringView html, int from)
{
    return from < html.size() ? html.mid(from) : QStringView();
}

bool qyBlocksVoid(const QString &name)
{
    static const QSet<QString> voids{"area", "br", "col", "embed", "hr", "img", "input", "param", "source",
                                     "track", "wbr"};
    return voids.contains(name);
}

// Elements that change how the parser reads what follows them, or that the
// page's parser moves or drops in a document body.
bool qyBlocksSpecial(const QString &name)
{
    static const QSet<QString> special{
        "script", "style",  "textarea", "title",   "xmp",      "iframe", "noembed", "noframes",
        "noscript", "plaintext", "template", "svg", "math",     "html",   "head",    "body",
        "frameset", "frame", "select",  "option",  "optgroup", "image",  "isindex", "keygen",
        "listing", "form",  "base",    "link",    "meta"};
    return special.contains(name);
}

} // namespace

const QString PreviewHtmlBlocks::GROUP_OPEN = QStringLiteral("<div class=\"doc-group\">");
const QString PreviewHtmlBlocks::GROUP_CLOSE = QStringLiteral("</div>");

PreviewHtmlBlocks::PreviewHtmlBlocks(const QString &html)
    : PreviewHtmlBlocks(html, 0, html.size(), QString(), 0, 0)
{
}

PreviewHtmlBlocks::PreviewHtmlBlocks(const QString &text, int from, int to, const QString &context, int tagAt,
                                     int levels)
    : m_text(text)
    , m_from(from)
    , m_size(to - from)
    , m_context(context)
    , m_contextTagAt(tagAt)
    , m_contextLevels(levels)
{
    // Where the parser's tree is not cut (see the class), only plain
    // balanced markup is cut (scan()).
    m_valid = m_contextLevels <= PreviewHtmlParse::LIMIT && cutParsed();
    if (!m_valid) {
        m_blocks.clear();
        m_valid = scan();
    }
    if (!m_valid)
        m_blocks.clear();
}

QString PreviewHtmlBlocks::htmlText() const
{
    return m_from == 0 && m_size == m_text.size() ? m_text : html().toString();
}

void PreviewHtmlBlocks::addBlock(int start, int end, const QString &name, int open, int close)
{
    Block block;
    block.start = start;
    block.length = end - start;
    block.open = open;
    block.close = close;
    // Headings are numbered by their place in the document: a heading added
    // above renumbers those below, whose blocks are otherwise the same (the
    // page takes the new ids apart, see headingIds()).
    block.hash = qHash(qyBlocksWithoutHeadingIds(html().mid(start, end - start)));
    block.name = name;
    m_blocks.append(block);
}

bool PreviewHtmlBlocks::cutParsed()
{
    // Read inside the page, and inside the start tags of the elements
    // around (the context): the parser's tree gives the nodes and where
    // each begins; a block runs to the next one's start.
    const QByteArray context = m_context.toUtf8();
    const QByteArray content = html().toUtf8();
    const PreviewHtmlParse parse(context + content);
    if (!parse.shown())
        return false;
    const int contentStart = parse.documentStart() + context.size();
    const int contentEnd = parse.documentEnd();
    const char *page = parse.page().constData();
    const char *tag = m_context.isEmpty()
        ? page + parse.documentStart() - int(qstrlen("<main class=\"doc-content\">"))
        : page + parse.documentStart() + QStringView(m_context).left(m_contextTagAt).toUtf8().size();
    bool plain = false;
    const GumboNode *parent = qyBlocksFindParent(parse, tag, contentStart, &plain);
    // Nothing of the content may leave the element around it.
    if (!parent || int(parent->v.element.end_pos.offset) < contentEnd)
        return false;
    const GumboVector &children = parent->v.element.children;
    QVector<const GumboNode *> nodes;
    QVector<int> starts;
    for (unsigned int i = 0; i < children.length; ++i) {
        const auto *node = static_cast<const GumboNode *>(children.data[i]);
        const bool element = node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
        // An element the parser made up has no text of its own.
        if (element && !node->v.element.original_tag.data)
            return false;
        const int start = int(element ? node->v.element.start_pos.offset : node->v.text.start_pos.offset);
        if (start < contentStart || start >= contentEnd || (!starts.isEmpty() && start <= starts.last()))
            return false;
        nodes.append(node);
        starts.append(start);
    }
    // Between one node's text and the next node, and before the first, the
    // parser dropped what it read: end tags it had nothing to close are
    // left there; a start tag it dropped (a table's part outside a table) or
    // a declaration is not cut here, nor text that gave no node at all.
    if (nodes.isEmpty() && contentStart < contentEnd)
        return false;
    const auto dropsStartTag = [page](int from, int to) {
        for (int at = from; at + 1 < to; ++at) {
            const char next = page[at + 1];
            if (page[at] == '<'
                && ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '!' || next == '?'))
                return true;
        }
        return false;
    };
    int covered = contentStart;
    for (int i = 0; i < nodes.size(); ++i) {
        if (dropsStartTag(covered, starts.at(i)))
            return false;
        covered = qMax(starts.at(i), PreviewHtmlParse::sourceEnd(nodes.at(i), page));
    }
    if (dropsStartTag(covered, contentEnd))
        return false;
    if (!starts.isEmpty())
        starts.first() = contentStart;
    QyBlocksUnits units(content);
    const auto unit = [&units, contentStart](int byte) { return units.at(byte - contentStart); };
    for (int i = 0; i < nodes.size(); ++i) {
        const GumboNode *node = nodes.at(i);
        const int start = unit(starts.at(i));
        int open = -1;
        int close = -1;
        if (node->type == GUMBO_NODE_ELEMENT) {
            // The content between the start and end tags, both written.
            const GumboElement &element = node->v.element;
            const int tagEnd = int(element.original_tag.data - page) + int(element.original_tag.length);
            const int endTag = element.original_end_tag.data ? int(element.original_end_tag.data - page) : -1;
            const int next = i + 1 < nodes.size() ? starts.at(i + 1) : contentEnd;
            if (endTag >= tagEnd && endTag + int(element.original_end_tag.length) <= next) {
                open = unit(tagEnd);
                close = unit(endTag);
            }
        }
        const int end = unit(i + 1 < nodes.size() ? starts.at(i + 1) : contentEnd);
        addBlock(start, end, qyBlocksNodeName(node), open, close);
    }
    return true;
}

bool PreviewHtmlBlocks::scan()
{
    const QStringView html = this->html();
    const int size = html.size();
    QStringList open;
    QString topName;
    int blockStart = -1;
    int blockOpen = -1;
    int textStart = -1;
    int i = 0;
    while (i < size) {
        const QChar c = html.at(i);
        const QChar next = i + 1 < size ? html.at(i + 1) : QChar();
        const bool tagStart = c == QLatin1Char('<')
            && (qyBlocksAsciiLetter(next) || next == QLatin1Char('/') || next == QLatin1Char('!')
                || next == QLatin1Char('?'));
        if (!tagStart) {
            if (open.isEmpty() && textStart < 0)
                textStart = i;
            ++i;
            continue;
        }
        if (open.isEmpty() && textStart >= 0) {
            addBlock(textStart, i, QStringLiteral("#text"));
            textStart = -1;
        }
        if (next == QLatin1Char('!')) {
            // Only plain comments: "<!--", no "-->" at its very start, no "--!>".
            if (!qyBlocksFrom(html, i).startsWith(QLatin1String("<!--")))
                return false;
            const QStringView body = qyBlocksFrom(html, i + 4);
            if (body.startsWith(QLatin1String(">")) || body.startsWith(QLatin1String("->")))
                return false;
            const int close = int(html.indexOf(QLatin1String("-->"), i + 4));
            if (close < 0 || html.mid(i + 4, close - i - 4).contains(QLatin1String("--!>")))
                return false;
            if (open.isEmpty())
                addBlock(i, close + 3, QStringLiteral("#comment"));
            i = close + 3;
            continue;
        }
        if (next == QLatin1Char('?'))
            return false;
        const bool endTag = next == QLatin1Char('/');
        const int nameStart = endTag ? i + 2 : i + 1;
        int nameEnd = nameStart;
        while (nameEnd < size && !qyBlocksSpace(html.at(nameEnd)) && html.at(nameEnd) != QLatin1Char('/')
               && html.at(nameEnd) != QLatin1Char('>'))
            ++nameEnd;
        const QString name = html.mid(nameStart, nameEnd - nameStart).toString().toLower();
        if (!qyBlocksPlainName(name) || qyBlocksSpecial(name))
            return false;
        if (endTag) {
            // Only "</name>", closing the innermost open element.
            int close = nameEnd;
            while (close < size && qyBlocksSpace(html.at(close)))
                ++close;
            if (close >= size || html.at(close) != QLatin1Char('>') || open.isEmpty() || open.last() != name)
                return false;
            open.removeLast();
            const int endTag = i;
            i = close + 1;
            if (open.isEmpty())
                addBlock(blockStart, i, topName, blockOpen, endTag);
            continue;
        }
        bool selfClosing = false;
        const int end = qyBlocksTagEnd(html, nameEnd, &selfClosing);
        if (end < 0)
            return false;
        const bool isVoid = qyBlocksVoid(name);
        // "<div/>" leaves the element open in HTML.
        if (selfClosing && !isVoid)
            return false;
        if (open.isEmpty()) {
            blockStart = i;
            blockOpen = end;
            topName = name.toUpper();
        }
        if (isVoid) {
            if (open.isEmpty())
                addBlock(i, end, topName);
        } else {
            open.append(name);
        }
        i = end;
    }
    if (!open.isEmpty())
        return false;
    if (textStart >= 0)
        addBlock(textStart, size, QStringLiteral("#text"));
    return true;
}

bool PreviewHtmlBlocks::nestsAlone(const QString &name)
{
    // Not the elements that a start tag inside them closes (p, li, dd, dt,
    // headings, formatting elements), nor tables and those whose leading
    // line break the parser drops.
    static const QSet<QString> containers{"DIV",    "SECTION", "ARTICLE",    "ASIDE", "NAV", "HEADER",
                                          "FOOTER", "FIGURE",  "BLOCKQUOTE", "OL",    "UL",  "DL"};
    return containers.contains(name);
}

QStringList PreviewHtmlBlocks::tablePartContent(const QString &name)
{
    // A row directly in a table gets a body around it from the parser.
    static const QStringList table{"CAPTION", "COLGROUP", "THEAD", "TBODY", "TFOOT"};
    static const QStringList rows{"TR"};
    if (name == QLatin1String("TABLE"))
        return table;
    if (name == QLatin1String("THEAD") || name == QLatin1String("TBODY") || name == QLatin1String("TFOOT"))
        return rows;
    return QStringList();
}

struct PreviewHtmlBlocks::Split
{
    SplitKind kind = SplitKind::None;
    QString shell;
    PreviewHtmlBlocks content;
};

void PreviewHtmlBlocks::splitLongBlocks(int minChars)
{
    // Level by level, without recursion.
    QVector<QPair<PreviewHtmlBlocks *, int>> pending{{this, 0}};
    while (!pending.isEmpty()) {
        const QPair<PreviewHtmlBlocks *, int> level = pending.takeLast();
        PreviewHtmlBlocks *blocks = level.first;
        for (int i = 0; i < blocks->m_blocks.size(); ++i) {
            if (blocks->m_blocks.at(i).length < minChars || blocks->m_splits.contains(i))
                continue;
            auto split = std::make_shared<Split>();
            if (blocks->splitElementNow(i, &split->shell, &split->content))
                split->kind = SplitKind::Element;
            else if (blocks->splitItemNow(i, &split->shell, &split->content))
                split->kind = SplitKind::Item;
            if (split->kind != SplitKind::None && level.second + 1 < SPLIT_AHEAD_MAX_LEVELS)
                pending.append({&split->content, level.second + 1});
            blocks->m_splits.insert(i, std::move(split));
        }
    }
}

bool PreviewHtmlBlocks::splitAhead(int index, SplitKind kind, QString *shell, PreviewHtmlBlocks *content,
                                   bool *found) const
{
    const std::shared_ptr<const Split> split = m_splits.value(index);
    *found = split != nullptr;
    if (!split || split->kind != kind)
        return false;
    *shell = split->shell;
    *content = split->content;
    return true;
}

bool PreviewHtmlBlocks::splitElement(int index, QString *shell, PreviewHtmlBlocks *content) const
{
    bool found = false;
    const bool split = splitAhead(index, SplitKind::Element, shell, content, &found);
    return found ? split : splitElementNow(index, shell, content);
}

bool PreviewHtmlBlocks::splitItem(int index, QString *shell, PreviewHtmlBlocks *content) const
{
    bool found = false;
    const bool split = splitAhead(index, SplitKind::Item, shell, content, &found);
    return found ? split : splitItemNow(index, shell, content);
}

bool PreviewHtmlBlocks::splitElementNow(int index, QString *shell, PreviewHtmlBlocks *content) const
{
    if (index < 0 || index >= m_blocks.size())
        return false;
    const Block &block = m_blocks.at(index);
    const bool tablePart = !tablePartContent(block.name).isEmpty();
    if (!nestsAlone(block.name) && !tablePart)
        return false;
    QString tags;
    PreviewHtmlBlocks inner;
    if (!splitTags(index, &tags, &inner))
        return false;
    // A table's parts hold only their own parts: the parser moves anything
    // else out of the table in the page, but not in the element alone.
    if (tablePart) {
        const QStringList allowed = tablePartContent(block.name);
        for (const Block &child : inner.m_blocks) {
            const bool blank = child.name == QLatin1String("#text")
                && std::all_of(inner.html().data() + child.start, inner.html().data() + child.start + child.length,
                               qyBlocksSpace);
            if (!blank && child.name != QLatin1String("#comment") && !allowed.contains(child.name))
                return false;
        }
    }
    *shell = std::move(tags);
    *content = std::move(inner);
    return true;
}

bool PreviewHtmlBlocks::splitTags(int index, QString *shell, PreviewHtmlBlocks *content) const
{
    // The block is "<name ...>content</name>", both tags written.
    const Block &block = m_blocks.at(index);
    if (block.open < 0 || block.close < block.open)
        return false;
    const QStringView html = this->html();
    int end = block.close + 2;
    while (end < block.start + block.length && html.at(end - 1) != QLatin1Char('>'))
        ++end;
    // The content is read in the same text: no level of a deep document
    // copies it; the parser reads it inside the start tags around it.
    const QStringView startTag = html.mid(block.start, block.open - block.start);
    const bool deep = m_contextLevels >= PreviewHtmlParse::LIMIT;
    PreviewHtmlBlocks inner(m_text, m_from + block.open, m_from + block.close,
                            deep ? QString() : m_context + startTag.toString(), m_context.size(),
                            m_contextLevels + 1);
    if (!inner.isValid())
        return false;
    *shell = startTag.toString() + html.mid(block.close, end - block.close).toString();
    *content = std::move(inner);
    return true;
}

QStringList PreviewHtmlBlocks::itemClosers(const QString &name)
{
    // A list item's start tag closes the item around it (unless a list lies
    // between them, which is left out here too); a table's parts close the
    // cell or row around them, or leave the table.
    static const QStringList listItem{"li"};
    static const QStringList tableItem{"caption", "col", "colgroup", "table", "tbody", "td",
                                       "tfoot",   "th",  "thead",    "tr"};
    if (name == QLatin1String("LI"))
        return listItem;
    if (name == QLatin1String("TR") || name == QLatin1String("TD") || name == QLatin1String("TH"))
        return tableItem;
    return QStringList();
}

bool PreviewHtmlBlocks::splitItemNow(int index, QString *shell, PreviewHtmlBlocks *content) const
{
    if (index < 0 || index >= m_blocks.size())
        return false;
    const QString &name = m_blocks.at(index).name;
    const QStringList closers = itemClosers(name);
    if (closers.isEmpty())
        return false;
    QString tags;
    PreviewHtmlBlocks inner;
    if (!splitTags(index, &tags, &inner))
        return false;
    const QStringView html = inner.html();
    const int size = html.size();
    // A row holds its cells only, each closing the one before: as many
    // cells' start tags as cells.
    const bool row = name == QLatin1String("TR");
    int cellTags = 0;
    for (int i = html.indexOf(QLatin1Char('<')); i >= 0 && i + 1 < size; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        int nameEnd = i + 1;
        while (nameEnd < size && qyBlocksAsciiLetter(html.at(nameEnd)))
            ++nameEnd;
        if (nameEnd == i + 1)
            continue;
        const QString tag = html.mid(i + 1, nameEnd - i - 1).toString().toLower();
        const bool cell = tag == QLatin1String("td") || tag == QLatin1String("th");
        if (row && cell)
            ++cellTags;
        else if (closers.contains(tag))
            return false;
    }
    if (row) {
        int cells = 0;
        for (const Block &child : inner.m_blocks) {
            const bool blank = child.name == QLatin1String("#text")
                && std::all_of(html.data() + child.start, html.data() + child.start + child.length,
                               qyBlocksSpace);
            if (!blank && child.name != QLatin1String("#comment") && child.name != QLatin1String("TD")
                && child.name != QLatin1String("TH"))
                return false;
            cells += blank || child.name == QLatin1String("#comment") ? 0 : 1;
        }
        if (cells != cellTags)
            return false;
    }
    *shell = std::move(tags);
    *content = std::move(inner);
    return true;
}

QString PreviewHtmlBlocks::names(int from, int to) const
{
    QString list;
    for (int i = from; i < to; ++i) {
        if (i > from)
            list += QLatin1Char(',');
        list += m_blocks.at(i).name;
    }
    return list;
}

QString PreviewHtmlBlocks::htmlOf(int from, int to) const
{
    if (from >= to)
        return QString();
    const int start = m_blocks.at(from).start;
    const Block &last = m_blocks.at(to - 1);
    return html().mid(start, last.start + last.length - start).toString();
}

bool PreviewHtmlBlocks::sameBlock(int index, const PreviewHtmlBlocks &other, int otherIndex) const
{
    const Block &mine = m_blocks.at(index);
    const Block &theirs = other.m_blocks.at(otherIndex);
    if (mine.hash != theirs.hash)
        return false;
    const QStringView mineHtml = html().mid(mine.start, mine.length);
    const QStringView theirsHtml = other.html().mid(theirs.start, theirs.length);
    return mineHtml == theirsHtml || qyBlocksWithoutHeadingIds(mineHtml) == qyBlocksWithoutHeadingIds(theirsHtml);
}

QStringList PreviewHtmlBlocks::headingIds(const QString &html)
{
    QStringList ids;
    QRegularExpressionMatchIterator it = qyBlocksHeadingId().globalMatch(html);
    while (it.hasNext())
        ids.append(it.next().captured(2));
    return ids;
}

void PreviewHtmlBlocks::noteHeadingIds()
{
    m_headingIds = headingIds(htmlText());
    m_headingIdsNoted = true;
}

QStringList PreviewHtmlBlocks::headingIds() const
{
    return m_headingIdsNoted ? m_headingIds : headingIds(htmlText());
}

PreviewHtmlBlocks::Change PreviewHtmlBlocks::changeBetween(const PreviewHtmlBlocks &before,
                                                           const PreviewHtmlBlocks &after)
{
    Change change;
    const int oldCount = before.m_blocks.size();
    const int newCount = after.m_blocks.size();
    while (change.head < oldCount && change.head < newCount && before.sameBlock(change.head, after, change.head))
        ++change.head;
    change.oldEnd = oldCount;
    change.newEnd = newCount;
    while (change.oldEnd > change.head && change.newEnd > change.head
           && before.sameBlock(change.oldEnd - 1, after, change.newEnd - 1)) {
        --change.oldEnd;
        --change.newEnd;
    }
    return change;
}

QString PreviewHtmlBlocks::groupedHtml() const
{
    const int count = m_blocks.size();
    QString grouped;
    grouped.reserve(m_size + (count / GROUP_MIN_BLOCKS + 1) * (GROUP_OPEN.size() + GROUP_CLOSE.size()));
    int from = 0;
    for (int i = 0; i < count; ++i) {
        const Block &block = m_blocks.at(i);
        const int size = i + 1 - from;
        const bool element = !block.name.startsWith(QLatin1Char('#'));
        const bool end = i + 1 == count || size >= GROUP_MAX_BLOCKS
            || (size >= GROUP_MIN_BLOCKS && element && (block.hash >> 4) % GROUP_END_ODDS == 0);
        if (!end)
            continue;
        grouped += GROUP_OPEN;
        const int start = m_blocks.at(from).start;
        grouped.append(html().data() + start, block.start + block.length - start);
        grouped += GROUP_CLOSE;
        from = i + 1;
    }
    return grouped;
}

QString PreviewHtmlBlocks::groupContent(const QString &html)
{
    if (!html.startsWith(GROUP_OPEN) || !html.endsWith(GROUP_CLOSE)
        || html.size() < GROUP_OPEN.size() + GROUP_CLOSE.size())
        return QString();
    return html.mid(GROUP_OPEN.size(), html.size() - GROUP_OPEN.size() - GROUP_CLOSE.size());
}
