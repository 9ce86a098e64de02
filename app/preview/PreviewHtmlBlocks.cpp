#include "app/preview/PreviewHtmlBlocks.h"

#include "app/preview/PreviewMarkupDepth.h"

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
    : PreviewHtmlBlocks(html, 0, html.size())
{
}

PreviewHtmlBlocks::PreviewHtmlBlocks(const QString &text, int from, int to)
    : m_text(text)
    , m_from(from)
    , m_size(to - from)
{
    m_valid = cut();
    if (!m_valid)
        m_blocks.clear();
}

QString PreviewHtmlBlocks::htmlText() const
{
    return m_from == 0 && m_size == m_text.size() ? m_text : html().toString();
}

void PreviewHtmlBlocks::addBlock(int start, int end, const QString &name)
{
    Block block;
    block.start = start;
    block.length = end - start;
    // Headings are numbered by their place in the document: a heading added
    // above renumbers those below, whose blocks are otherwise the same (the
    // page takes the new ids apart, see headingIds()).
    block.hash = qHash(qyBlocksWithoutHeadingIds(html().mid(start, end - start)));
    block.name = name;
    m_blocks.append(block);
}

bool PreviewHtmlBlocks::cut()
{
    const QStringView html = this->html();
    const int size = html.size();
    QStringList open;
    QString topName;
    int blockStart = -1;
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
            i = close + 1;
            if (open.isEmpty())
                addBlock(blockStart, i, topName);
            continue;
        }
        bool selfClosing = false;
        const int end = PreviewMarkupDepth::tagEnd(html, nameEnd, &selfClosing);
        if (end < 0)
            return false;
        const bool isVoid = qyBlocksVoid(name);
        // "<div/>" leaves the element open in HTML.
        if (selfClosing && !isVoid)
            return false;
        if (open.isEmpty()) {
            blockStart = i;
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
    // The block is "<name ...>content</name>": its start tag ends at the
    // first '>' past its attributes, its end tag at the block's end.
    const Block &block = m_blocks.at(index);
    bool selfClosing = false;
    const QStringView html = this->html();
    const int open = PreviewMarkupDepth::tagEnd(html, block.start + 1 + block.name.size(), &selfClosing);
    const int end = block.start + block.length;
    const int close = int(html.lastIndexOf(QLatin1String("</"), end - 1));
    if (open < 0 || selfClosing || close < open || open > end)
        return false;
    // The content is read in the same text: no level of a deep document
    // copies it.
    PreviewHtmlBlocks inner(m_text, m_from + open, m_from + close);
    if (!inner.isValid())
        return false;
    *shell = html.mid(block.start, open - block.start).toString() + html.mid(close, end - close).toString();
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
