/*
 * Cuts HTML into the nodes of each element level in one scan, then answers comparisons, splits and
 * grouping from the positions noted. Tree::read() walks the text with a stack of open elements and
 * gives up on markup it cannot follow; the finished Tree is shared, unchanged, by the objects made
 * for its levels. Each object is one level: a range of the shared text, with blocks whose offsets
 * count from that range's start. Hashes without heading ids serve changeBetween() and
 * groupedHtml(). splitLongBlocks() fills a cache of splits that splitElement() and splitItem()
 * look up before doing the work themselves.
 */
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
    // In <h2 id="intro"> the first group is <h2 id=" and the second is intro. The lookahead
    // requires a space or '>' after the digit, so that a longer name such as h1x does not match;
    // the span form matches only with its class written first.
    static const QRegularExpression id(
        QStringLiteral("(<(?:h[1-6](?=[\\s>])|span class=\"heading-anchor\")[^<>]*\\sid=\")([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    return id;
}

// The HTML with the values of its heading ids left out.
QString qyBlocksWithoutHeadingIds(QStringView html)
{
    QString text = html.toString();
    // A cheap test that spares blocks without any id the regular expression.
    if (!text.contains(QLatin1String("id=\""), Qt::CaseInsensitive))
        return text;
    // Keeps the attribute but empties it: <h2 id="intro"> becomes <h2 id="">, so two headings that
    // differ only in the id's value compare equal, while one with an id and one without still
    // differ.
    return text.replace(qyBlocksHeadingId(), QStringLiteral("\\1\""));
}

// Only the five characters HTML counts as white space. QChar::isSpace() would also take the
// no-break space, which is real content: text holding one must not pass as blank in the table
// checks below.
bool qyBlocksSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\f')
        || c == QLatin1Char('\r');
}

bool qyBlocksAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Expects ASCII letters, digits and hyphens, so annotation-xml passes, while a name with a colon
// or an empty one, as in "</ div>", does not and makes read() give up.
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
            // A slash ends the tag only right before '>'; anywhere else between attributes it is
            // skipped like a space.
            if (i + 1 < size && html.at(i + 1) == QLatin1Char('>')) {
                *selfClosing = true;
                return i + 2;
            }
            ++i;
        } else {
            // An attribute: its name (which may begin with '='), then an
            // optional value.
            ++i;
            // The character that began the name was already stepped over, so an '=' here ends the
            // name, while a leading '=' was part of it.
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
                    // A quoted value is skipped whole, so the '>' in title="a>b" does not end the
                    // tag.
                    const int close = int(html.indexOf(quote, i + 1));
                    if (close < 0)
                        return -1;
                    i = close + 1;
                } else {
                    // A slash belongs to an unquoted value: in <a href=x/> the value is "x/" and
                    // the tag does not count as self-closing.
                    while (i < size && !qyBlocksSpace(html.at(i)) && html.at(i) != QLatin1Char('>'))
                        ++i;
                }
            }
        }
    }
    return -1;
}

// The text from the index on, or none past its end.
QStringView qyBlocksFrom(QStringView html, int from)
{
    return from < html.size() ? html.mid(from) : QStringView();
}

// HTML elements that have no end tag (as the page's writer writes them).
bool qyBlocksVoid(const QString &name)
{
    // Asked with lower-case names, and only for HTML elements. Such an element never goes on the
    // stack of open elements, since no end tag would take it off again.
    static const QSet<QString> voids{"area", "base",  "basefont", "bgsound", "br",    "col",  "embed",
                                     "frame", "hr",   "img",      "input",   "keygen", "link", "meta",
                                     "param", "source", "track",  "wbr"};
    return voids.contains(name);
}

// HTML elements whose content is raw text, read to their end tag.
bool qyBlocksRawText(const QString &name)
{
    // Markup inside these is no markup to the parser, so read() searches for their end tag instead
    // of reading tags in them. It does not apply inside SVG, where title is an ordinary element.
    return name == QLatin1String("style") || name == QLatin1String("textarea") || name == QLatin1String("title");
}

// Elements that the page's writer never writes: they change how the parser
// reads what follows them, or the parser moves or drops them in a body.
bool qyBlocksRefused(const QString &name)
{
    static const QSet<QString> refused{"script",   "noscript", "noembed", "noframes", "iframe",
                                       "xmp",      "plaintext", "frameset", "frame",   "html",
                                       "head",     "body",     "image",   "isindex"};
    return refused.contains(name);
}

// Foreign elements whose content is HTML again.
bool qyBlocksIntegrationPoint(const QString &name)
{
    // Asked with the lower-cased name, hence foreignobject for SVG's foreignObject. Directly
    // inside one of these, a p or div counts as an HTML element again, with an upper-case node
    // name and the HTML rules for void and raw text elements.
    static const QSet<QString> points{"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext",
                                      "annotation-xml"};
    return points.contains(name);
}

} // namespace

// groupContent() recognises a group by comparing these strings exactly, so what groupedHtml()
// writes must stay character for character the same.
const QString PreviewHtmlBlocks::GROUP_OPEN = QStringLiteral("<div class=\"doc-group\">");
const QString PreviewHtmlBlocks::GROUP_CLOSE = QStringLiteral("</div>");

// The one reading of the HTML: the blocks of every level, each level the
// content of one element (level 0 the HTML's own top level), with where it
// starts in the text; for each block, the level of its element's content
// (-1: none, or deeper than the preview shows).
struct PreviewHtmlBlocks::Tree
{
    explicit Tree(const QString &html);

    // Owns the characters that the views returned by html() point into; the shared pointer to the
    // tree keeps them alive.
    QString text;
    // The four vectors run in parallel, one entry for each level, and inner has one entry for each
    // block of its level. For <div><p>a</p></div>, level 0 holds the div, level 1 (from 5, size 8)
    // the p and level 2 (from 8, size 1) the text; inner is 1 for the div and 2 for the p.
    QVector<QVector<Block>> blocks;
    QVector<QVector<int>> inner;
    QVector<int> from;
    QVector<int> size;
    bool valid = false;

private:
    bool read();
    int newLevel(int start);
    void add(int level, int start, int end, const QString &name, int open = -1, int close = -1, int innerLevel = -1);
};

PreviewHtmlBlocks::Tree::Tree(const QString &html)
    : text(html)
{
    newLevel(0);
    valid = read();
    // A failed reading leaves partly filled levels behind. They are replaced by a single empty
    // one, so that level 0 exists for the constructor of PreviewHtmlBlocks and has no blocks.
    if (!valid) {
        blocks = {{}};
        inner = {{}};
        from = {0};
        size = {0};
    }
}

// Appends to all four vectors together to keep them parallel. The size stays 0 until the element's
// end tag is reached, or for level 0 until the end of the text.
int PreviewHtmlBlocks::Tree::newLevel(int start)
{
    blocks.append(QVector<Block>());
    inner.append(QVector<int>());
    from.append(start);
    size.append(0);
    return blocks.size() - 1;
}

// Takes positions in the whole text and stores them relative to the level's start. In
// <div><p>a</p></div> the p spans 5 to 13 with content 8 to 9; its level starts at 5, so the block
// gets start 0, length 8, open 3 and close 4.
void PreviewHtmlBlocks::Tree::add(int level, int start, int end, const QString &name, int open, int close,
                                  int innerLevel)
{
    // Nodes inside an element too deep to be noted are dropped here, so the caller need not ask.
    if (level < 0)
        return;
    const int base = from.at(level);
    Block block;
    block.start = start - base;
    block.length = end - start;
    block.name = name;
    block.open = open < 0 ? -1 : open - base;
    block.close = close < 0 ? -1 : close - base;
    blocks[level].append(block);
    inner[level].append(innerLevel);
}

bool PreviewHtmlBlocks::Tree::read()
{
    // Levels are noted as deep as the preview shows a page; deeper
    // elements are only matched with their end tags.
    const int maxLevels = PreviewHtmlParse::LIMIT + 1;
    // An element whose end tag is still to come. level is that of its content, parentLevel the one
    // its own block goes to, and either is -1 when not noted. name is lower case for matching the
    // end tag, blockName is what the block will carry.
    struct Open
    {
        QString name;
        QString blockName;
        int level;
        int parentLevel;
        int blockStart;
        int contentStart;
        // Start of the text run being read directly inside this element, or -1 when there is none;
        // rootText does the same for the top level.
        int textStart;
        bool foreign;
        bool integration;
    };
    QVector<Open> open;
    int rootText = -1;
    QHash<QString, QString> names;
    // Gives equal names one shared string, so a page with thousands of paragraphs keeps a single
    // copy of "P".
    const auto interned = [&names](const QString &name) {
        auto it = names.constFind(name);
        if (it == names.constEnd())
            it = names.insert(name, name);
        return it.value();
    };
    const QStringView html(text);
    const int length = html.size();
    int i = 0;
    while (i < length) {
        const QChar c = html.at(i);
        const QChar next = i + 1 < length ? html.at(i + 1) : QChar();
        // A '<' followed by anything else, as in "a < b", or at the very end of the text, is plain
        // text.
        const bool tagStart = c == QLatin1Char('<')
            && (qyBlocksAsciiLetter(next) || next == QLatin1Char('/') || next == QLatin1Char('!')
                || next == QLatin1Char('?'));
        // A reference into the stack's last entry: it must not be used once an element has been
        // added to or taken off the stack.
        int &textStart = open.isEmpty() ? rootText : open.last().textStart;
        const int level = open.isEmpty() ? 0 : open.last().level;
        if (!tagStart) {
            if (textStart < 0)
                textStart = i;
            ++i;
            continue;
        }
        // The text run ends where markup begins. It is added before the markup's own block, which
        // keeps a level's blocks in document order and without gaps; htmlOf() and groupedHtml()
        // rely on that.
        if (textStart >= 0) {
            add(level, textStart, i, QStringLiteral("#text"));
            textStart = -1;
        }
        if (next == QLatin1Char('!')) {
            // Only plain comments: "<!--", no "-->" at its very start, no "--!>".
            if (!qyBlocksFrom(html, i).startsWith(QLatin1String("<!--")))
                return false;
            const QStringView body = qyBlocksFrom(html, i + 4);
            // A parser ends the comment at once after "<!-->" and "<!--->", and also at "--!>",
            // where a search for "-->" would run on into what follows.
            if (body.startsWith(QLatin1String(">")) || body.startsWith(QLatin1String("->")))
                return false;
            const int close = int(html.indexOf(QLatin1String("-->"), i + 4));
            if (close < 0 || html.mid(i + 4, close - i - 4).contains(QLatin1String("--!>")))
                return false;
            add(level, i, close + 3, QStringLiteral("#comment"));
            i = close + 3;
            continue;
        }
        if (next == QLatin1Char('?'))
            return false;
        const bool endTag = next == QLatin1Char('/');
        const int nameStart = endTag ? i + 2 : i + 1;
        int nameEnd = nameStart;
        while (nameEnd < length && !qyBlocksSpace(html.at(nameEnd)) && html.at(nameEnd) != QLatin1Char('/')
               && html.at(nameEnd) != QLatin1Char('>'))
            ++nameEnd;
        const QString written = html.mid(nameStart, nameEnd - nameStart).toString();
        const QString name = written.toLower();
        if (!qyBlocksPlainName(name))
            return false;
        if (endTag) {
            // Only "</name>", closing the innermost open element.
            int close = nameEnd;
            while (close < length && qyBlocksSpace(html.at(close)))
                ++close;
            if (close >= length || html.at(close) != QLatin1Char('>') || open.isEmpty() || open.last().name != name)
                return false;
            const Open element = open.takeLast();
            // The content ends where the end tag begins, which completes the level that newLevel()
            // opened with size 0.
            if (element.level >= 0)
                size[element.level] = i - element.contentStart;
            // An element becomes a block of its parent only now, when its end is known. Its
            // children went to its own level, so the parent's order is not disturbed.
            add(element.parentLevel, element.blockStart, close + 1, element.blockName, element.contentStart, i,
                element.level);
            i = close + 1;
            continue;
        }
        bool selfClosing = false;
        const int end = qyBlocksTagEnd(html, nameEnd, &selfClosing);
        if (end < 0)
            return false;
        // Directly inside an integration point names are HTML again, but an svg or math tag starts
        // foreign content wherever it stands.
        const bool inForeign = !open.isEmpty() && open.last().foreign && !open.last().integration;
        const bool foreign = inForeign || name == QLatin1String("svg") || name == QLatin1String("math");
        // Foreign elements are exempt, since image, for one, is an ordinary element in SVG.
        if (!foreign && qyBlocksRefused(name))
            return false;
        // The node's name in the page, as the engine gives it.
        const QString blockName = interned(foreign ? written : name.toUpper());
        // These blocks keep open and close at -1, so splitTags() turns them down.
        if ((!foreign && qyBlocksVoid(name)) || (foreign && selfClosing)) {
            add(level, i, end, blockName);
            i = end;
            continue;
        }
        // "<div/>" leaves the element open in HTML.
        if (selfClosing)
            return false;
        if (!foreign && qyBlocksRawText(name)) {
            // Read to its end tag, whatever it holds.
            int close = end;
            for (;;) {
                close = int(html.indexOf(QLatin1String("</"), close, Qt::CaseInsensitive));
                if (close < 0)
                    return false;
                const int after = close + 2 + name.size();
                // The name must be followed by a space or '>', so "</styles>" inside a style
                // element does not end it.
                if (html.mid(close + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0 && after < length
                    && (qyBlocksSpace(html.at(after)) || html.at(after) == QLatin1Char('>')))
                    break;
                close += 2;
            }
            const int gt = int(html.indexOf(QLatin1Char('>'), close));
            if (gt < 0)
                return false;
            // The content's bounds are recorded, but no level is made for it, so the element
            // cannot be split.
            add(level, i, gt + 1, blockName, end, close);
            i = gt + 1;
            continue;
        }
        // Once an element is not noted, nothing below it is either, because its level of -1 is
        // handed down. The element still goes on the stack, so that its end tag is checked like
        // the others.
        const bool noted = level >= 0 && open.size() < maxLevels;
        open.append(Open{name, blockName, noted ? newLevel(end) : -1, level, i, end, -1, foreign,
                         foreign && qyBlocksIntegrationPoint(name)});
        i = end;
    }
    // An element was never closed, so where its content ends is unknown.
    if (!open.isEmpty())
        return false;
    // Text at the end has no markup after it to close the run.
    if (rootText >= 0)
        add(0, rootText, length, QStringLiteral("#text"));
    size[0] = length;
    return true;
}

// Reads the text and hashes the top level's blocks right away; levels reached later by splitting
// are hashed by splitLongBlocks() or on first comparison.
PreviewHtmlBlocks::PreviewHtmlBlocks(const QString &html)
    : PreviewHtmlBlocks(std::make_shared<const Tree>(html), 0)
{
    makeHashes();
}

// Only looks up the level in a finished tree and reads nothing again. The initialisers use m_tree,
// since the parameter has been moved from; that works because m_tree and m_level are declared
// before the members taken from them.
PreviewHtmlBlocks::PreviewHtmlBlocks(std::shared_ptr<const Tree> tree, int level)
    : m_tree(std::move(tree))
    , m_level(level)
    , m_from(m_tree->from.at(level))
    , m_size(m_tree->size.at(level))
    , m_blocks(m_tree->blocks.at(level))
    , m_valid(m_tree->valid)
{
}

PreviewHtmlBlocks::~PreviewHtmlBlocks() = default;

// The view stays valid only while some object still holds the tree. A default-constructed object
// has no tree and gives an empty view.
QStringView PreviewHtmlBlocks::html() const
{
    return m_tree ? QStringView(m_tree->text).mid(m_from, m_size) : QStringView();
}

QString PreviewHtmlBlocks::htmlText() const
{
    // When the level covers the whole text, the tree's string is returned as it is, sharing its
    // data; a deeper level has to be copied out.
    if (!m_tree)
        return QString();
    return m_from == 0 && m_size == m_tree->text.size() ? m_tree->text : html().toString();
}

// Writes a mutable member from a const method, so an object whose hashes are not made yet must not
// be compared on two threads at once.
void PreviewHtmlBlocks::makeHashes() const
{
    // Headings are numbered by their place in the document: a heading added
    // above renumbers those below, whose blocks are otherwise the same (the
    // page takes the new ids apart, see headingIds()).
    QVector<uint> hashes;
    hashes.reserve(m_blocks.size());
    const QStringView text = html();
    for (const Block &block : m_blocks)
        hashes.append(qHash(qyBlocksWithoutHeadingIds(text.mid(block.start, block.length))));
    m_hashes = std::move(hashes);
}

uint PreviewHtmlBlocks::hashOf(int index) const
{
    // Fewer hashes than blocks means that they were not made yet.
    if (m_hashes.size() != m_blocks.size())
        makeHashes();
    return m_hashes.at(index);
}

bool PreviewHtmlBlocks::nestsAlone(const QString &name)
{
    // Not the elements that a start tag inside them closes (p, li, dd, dt,
    // headings, formatting elements), nor tables and those whose leading
    // line break the parser drops.
    static const QSet<QString> containers{"DIV",    "SECTION", "ARTICLE",    "ASIDE", "NAV", "HEADER",
                                          "FOOTER", "FIGURE",  "BLOCKQUOTE", "OL",    "UL",  "DL"};
    // Matches the upper-case names of HTML elements. List items, rows and cells are left to
    // splitItem(), which also looks at their content.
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

// A result kept for one block. Kind None is kept too: it records that the block was tried and
// cannot be split, so that it is not tried again.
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
            // A block that already has an entry is passed over together with its content, even if
            // a later call asks for a smaller minChars.
            if (blocks->m_blocks.at(i).length < minChars || blocks->m_splits.contains(i))
                continue;
            auto split = std::make_shared<Split>();
            // No name is accepted by both, so the order of the two attempts does not change the
            // result.
            if (blocks->splitElementNow(i, &split->shell, &split->content))
                split->kind = SplitKind::Element;
            else if (blocks->splitItemNow(i, &split->shell, &split->content))
                split->kind = SplitKind::Item;
            if (split->kind != SplitKind::None)
                split->content.makeHashes();
            // This object counts as level 0, so lists at levels 0 to 15 are gone through; the
            // contents of level 15 are still split off and hashed, but not split further
            // themselves.
            if (split->kind != SplitKind::None && level.second + 1 < SPLIT_AHEAD_MAX_LEVELS)
                pending.append({&split->content, level.second + 1});
            blocks->m_splits.insert(i, std::move(split));
        }
    }
}

// found tells whether the block was tried ahead, the return value whether it was split in the way
// asked for. For a list item kept as Item, a call for Element gives found true and returns false,
// just as splitElementNow() would.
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
    // An index outside the list is never found here, so it reaches the range check in
    // splitElementNow().
    return found ? split : splitElementNow(index, shell, content);
}

bool PreviewHtmlBlocks::splitItem(int index, QString *shell, PreviewHtmlBlocks *content) const
{
    bool found = false;
    const bool split = splitAhead(index, SplitKind::Item, shell, content, &found);
    return found ? split : splitItemNow(index, shell, content);
}

// Works on local variables and moves them out at the end, so shell and content are untouched when
// it returns false.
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
            // The white space between rows does not count as content, but any other text directly
            // in a table part rules the split out.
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

// The caller must have checked the index. For <div class="a"><p>x</p></div> the shell is <div
// class="a"></div> and the content is the level that holds the p; it shares the tree, so no HTML
// is copied for it.
bool PreviewHtmlBlocks::splitTags(int index, QString *shell, PreviewHtmlBlocks *content) const
{
    // The block is "<name ...>content</name>", both tags written, and its
    // content's level was noted.
    const Block &block = m_blocks.at(index);
    const int inner = m_tree->inner.at(m_level).at(index);
    // Turns away text, comments, void elements, raw text elements and elements nested too deep to
    // be noted.
    if (block.open < 0 || block.close < block.open || inner < 0)
        return false;
    const QStringView html = this->html();
    *shell = html.mid(block.start, block.open - block.start).toString()
        + html.mid(block.close, block.start + block.length - block.close).toString();
    *content = PreviewHtmlBlocks(m_tree, inner);
    return true;
}

// Takes the upper-case node name but returns lower-case tag names, as splitItemNow() compares them
// with lower-cased tags.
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
    // Looks at each '<' followed by a letter, whatever it stands in, so end tags are passed over.
    // A "<li" inside a comment also counts, which at worst refuses a split that would have been
    // possible.
    for (int i = html.indexOf(QLatin1Char('<')); i >= 0 && i + 1 < size; i = html.indexOf(QLatin1Char('<'), i + 1)) {
        int nameEnd = i + 1;
        while (nameEnd < size && qyBlocksAsciiLetter(html.at(nameEnd)))
            ++nameEnd;
        if (nameEnd == i + 1)
            continue;
        const QString tag = html.mid(i + 1, nameEnd - i - 1).toString().toLower();
        const bool cell = tag == QLatin1String("td") || tag == QLatin1String("th");
        // In a row, cell tags are counted rather than refused. <td>a</td><td>b</td> gives two tags
        // and two cells and passes; a second td nested in the first cell's div gives two tags but
        // one cell, and the row is not split.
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
    // A level's blocks follow each other without gaps, so the run is one slice from the first
    // block's start to the last one's end.
    const int start = m_blocks.at(from).start;
    const Block &last = m_blocks.at(to - 1);
    return html().mid(start, last.start + last.length - start).toString();
}

bool PreviewHtmlBlocks::sameBlock(int index, const PreviewHtmlBlocks &other, int otherIndex) const
{
    const Block &mine = m_blocks.at(index);
    const Block &theirs = other.m_blocks.at(otherIndex);
    // Different hashes settle most comparisons of unlike blocks cheaply; equal ones prove nothing
    // yet, so the text is compared as well.
    if (hashOf(index) != other.hashOf(otherIndex))
        return false;
    const QStringView mineHtml = html().mid(mine.start, mine.length);
    const QStringView theirsHtml = other.html().mid(theirs.start, theirs.length);
    // The plain comparison goes first, as it needs neither copies nor the regular expression.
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
    // A flag of its own is needed, because an empty list is a proper result for a page without
    // headings.
    return m_headingIdsNoted ? m_headingIds : headingIds(htmlText());
}

// With blocks A B C before and A X C after, head is 1 and both ends are 2, so only B gives way to
// X. Equal lists give three equal numbers, an empty run on both sides.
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
    // The tail stops at the head, so no block is counted twice: from A A to A A A the head is 2,
    // and the change is the empty run at 2 giving way to one new block.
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
    // Groups other than the last hold at least GROUP_MIN_BLOCKS blocks, so 130 blocks make at most
    // 130 / 64 + 1 = 3 groups.
    grouped.reserve(m_size + (count / GROUP_MIN_BLOCKS + 1) * (GROUP_OPEN.size() + GROUP_CLOSE.size()));
    int from = 0;
    for (int i = 0; i < count; ++i) {
        const Block &block = m_blocks.at(i);
        const int size = i + 1 - from;
        const bool element = !block.name.startsWith(QLatin1Char('#'));
        // Text runs and comments end a group only at the list's end or at the maximum size. The
        // hash leaves heading ids out, so renumbered headings do not move the ends of groups.
        const bool end = i + 1 == count || size >= GROUP_MAX_BLOCKS
            || (size >= GROUP_MIN_BLOCKS && element && (hashOf(i) >> 4) % GROUP_END_ODDS == 0);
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
    // Only the two ends are compared, so the HTML passed in has to be that of a single element.
    // The length check keeps the length given to mid() from going below zero, which would mean
    // everything up to the end.
    if (!html.startsWith(GROUP_OPEN) || !html.endsWith(GROUP_CLOSE)
        || html.size() < GROUP_OPEN.size() + GROUP_CLOSE.size())
        return QString();
    return html.mid(GROUP_OPEN.size(), html.size() - GROUP_OPEN.size() - GROUP_CLOSE.size());
}
