#include "app/preview/PreviewMarkupDepth.h"

#include <QHash>
#include <QSet>
#include <QVector>

namespace {

bool qyDepthSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\f')
        || c == QLatin1Char('\r');
}

bool qyDepthLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool qyDepthIn(const QString &name, std::initializer_list<const char *> names)
{
    for (const char *one : names) {
        if (name == QLatin1String(one))
            return true;
    }
    return false;
}

bool qyDepthVoid(const QString &name)
{
    static const QSet<QString> names{"area", "base",  "basefont", "bgsound", "br",     "col",   "embed",
                                     "frame", "hr",   "image",    "img",     "input",  "keygen", "link",
                                     "meta", "param", "source",   "track",   "wbr"};
    return names.contains(name);
}

bool qyDepthFormatting(const QString &name)
{
    static const QSet<QString> names{"a",     "b",      "big",    "code", "em", "font", "i",
                                     "nobr",  "s",      "small",  "strike", "strong", "tt", "u"};
    return names.contains(name);
}

// Elements whose start tag closes an open paragraph.
bool qyDepthClosesParagraph(const QString &name)
{
    static const QSet<QString> names{
        "address", "article", "aside",  "blockquote", "center", "details", "dialog", "dir",     "div",
        "dl",      "fieldset", "figcaption", "figure", "footer", "header",  "hgroup", "main",    "menu",
        "nav",     "ol",      "p",      "search",     "section", "summary", "ul",     "h1",      "h2",
        "h3",      "h4",      "h5",     "h6",         "pre",    "listing", "form",   "table",   "hr",
        "xmp",     "plaintext", "li",   "dd",         "dt"};
    return names.contains(name);
}

// The parser's special elements (those a misnested formatting end tag does
// not simply close).
bool qyDepthSpecial(const QString &name)
{
    static const QSet<QString> names{
        "address", "applet",  "area",   "article", "aside",    "base",    "basefont", "bgsound", "blockquote",
        "body",    "br",      "button", "caption", "center",   "col",     "colgroup", "dd",      "details",
        "dir",     "div",     "dl",     "dt",      "embed",    "fieldset", "figcaption", "figure", "footer",
        "form",    "frame",   "frameset", "h1",    "h2",       "h3",      "h4",       "h5",      "h6",
        "head",    "header",  "hgroup", "hr",      "html",     "iframe",  "img",      "input",   "keygen",
        "li",      "link",    "listing", "main",   "marquee",  "menu",    "meta",     "nav",     "noembed",
        "noframes", "noscript", "object", "ol",    "p",        "param",   "plaintext", "pre",    "script",
        "search",  "section", "select", "source",  "style",    "summary", "table",    "tbody",   "td",
        "template", "textarea", "tfoot", "th",     "thead",    "title",   "tr",       "track",   "ul",
        "wbr",     "xmp"};
    return names.contains(name);
}

// Elements whose content is text up to their end tag.
bool qyDepthRawText(const QString &name)
{
    return qyDepthIn(name, {"script", "style", "textarea", "title", "xmp"});
}

// Elements that mark where the formatting elements left open stop coming
// back.
bool qyDepthMarker(const QString &name)
{
    return qyDepthIn(name, {"applet", "object", "marquee", "template", "td", "th", "caption"});
}

// Foreign elements in which HTML is read again.
bool qyDepthIntegrationPoint(const QString &name)
{
    return qyDepthIn(name, {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext", "annotation-xml"});
}

// HTML start tags that leave foreign content.
bool qyDepthBreaksOut(const QString &name)
{
    static const QSet<QString> names{
        "b",  "big", "blockquote", "body", "br",  "center", "code", "dd",   "div",  "dl",    "dt",    "em",
        "embed", "h1", "h2",       "h3",   "h4",  "h5",     "h6",   "head", "hr",   "i",     "img",   "li",
        "listing", "menu", "meta",  "nobr", "ol", "p",      "pre",  "ruby", "s",    "small", "span",  "strong",
        "strike", "sub", "sup",     "table", "tt", "u",     "ul",   "var",  "font"};
    return names.contains(name);
}

// The count of one reading.
class QyDepthCount
{
public:
    explicit QyDepthCount(int stopAbove)
        : m_stopAbove(stopAbove)
    {
    }

    int deepest() const { return m_deepest; }
    bool stopped() const { return m_deepest > m_stopAbove; }

    // What follows a start tag: markup, text up to the element's end tag,
    // or text up to the end.
    enum class Next { Markup, RawText, TextToTheEnd };
    Next startTag(const QString &name, const QString &attributes, bool selfClosing);
    void endTag(const QString &name);

private:
    struct Entry
    {
        QString name;
        bool foreign = false;
        // A formatting element's tag name and attributes as written.
        QString formattingKey;
    };
    // Formatting elements closed by the end tag of another element: the
    // parser opens them again in what follows, up to three alike.
    struct Pending
    {
        QHash<QString, int> byKey;
        int total = 0;
    };

    void push(Entry entry);
    // Pops the entries from the top down to index, the entry at index
    // included; matched: the entry at index is closed by its own end tag.
    void popTo(int index);
    // The index of the nearest entry of the name, not past an element that
    // bounds the scope (and not past extra ones), or -1.
    int inScope(const QString &name, std::initializer_list<const char *> extra = {}) const;
    // The same in a table: only the table, a template and html bound it.
    int inTableScope(const QString &name) const;
    void note();
    // An element that holds nothing sits one level below the open ones.
    void noteLeaf();

    int m_stopAbove;
    int m_deepest = 0;
    QVector<Entry> m_open;
    Pending m_pending;
    QVector<Pending> m_markers;
};

void QyDepthCount::note()
{
    m_deepest = qMax(m_deepest, m_open.size() + m_pending.total);
}

void QyDepthCount::noteLeaf()
{
    m_deepest = qMax(m_deepest, m_open.size() + m_pending.total + 1);
}

void QyDepthCount::push(Entry entry)
{
    if (!entry.foreign && qyDepthMarker(entry.name))
        m_markers.append(m_pending);
    m_open.append(std::move(entry));
    note();
}

void QyDepthCount::popTo(int index)
{
    while (m_open.size() > index) {
        const Entry entry = m_open.takeLast();
        if (entry.foreign)
            continue;
        if (qyDepthMarker(entry.name)) {
            m_pending = m_markers.isEmpty() ? Pending() : m_markers.takeLast();
        } else if (!entry.formattingKey.isEmpty() && m_open.size() > index) {
            int &alike = m_pending.byKey[entry.formattingKey];
            if (alike < 3) {
                ++alike;
                ++m_pending.total;
            }
        }
    }
    note();
}

int QyDepthCount::inScope(const QString &name, std::initializer_list<const char *> extra) const
{
    for (int i = m_open.size() - 1; i >= 0; --i) {
        const Entry &entry = m_open.at(i);
        if (entry.name == name)
            return i;
        if ((!entry.foreign && qyDepthIn(entry.name, {"applet", "caption", "html", "table", "td", "th", "marquee",
                                                       "object", "template"}))
            || (entry.foreign && qyDepthIntegrationPoint(entry.name)) || qyDepthIn(entry.name, extra))
            return -1;
    }
    return -1;
}

int QyDepthCount::inTableScope(const QString &name) const
{
    for (int i = m_open.size() - 1; i >= 0; --i) {
        const QString &open = m_open.at(i).name;
        if (open == name)
            return i;
        if (qyDepthIn(open, {"table", "template", "html"}))
            return -1;
    }
    return -1;
}

QyDepthCount::Next QyDepthCount::startTag(const QString &name, const QString &attributes, bool selfClosing)
{
    // Document-level tags in a document's body add nothing.
    if (qyDepthIn(name, {"html", "head", "body", "frameset"}))
        return Next::Markup;
    const bool top = !m_open.isEmpty();
    const bool inForeign = top && m_open.last().foreign && !qyDepthIntegrationPoint(m_open.last().name);
    if (name == QLatin1String("svg") || name == QLatin1String("math") || (inForeign && !qyDepthBreaksOut(name))) {
        if (selfClosing)
            noteLeaf();
        else
            push(Entry{name, true, QString()});
        return Next::Markup;
    }
    if (qyDepthVoid(name)) {
        noteLeaf();
        return Next::Markup;
    }
    // What the start tag closes.
    if (qyDepthClosesParagraph(name)) {
        const int paragraph = inScope(QStringLiteral("p"), {"button"});
        if (paragraph >= 0)
            popTo(paragraph);
    }
    if (qyDepthIn(name, {"li", "dd", "dt"})) {
        for (int i = m_open.size() - 1; i >= 0; --i) {
            const Entry &entry = m_open.at(i);
            const bool item = name == QLatin1String("li") ? entry.name == QLatin1String("li")
                                                          : qyDepthIn(entry.name, {"dd", "dt"});
            if (!entry.foreign && item) {
                popTo(i);
                break;
            }
            if (entry.foreign || (qyDepthSpecial(entry.name) && !qyDepthIn(entry.name, {"address", "div", "p"})))
                break;
        }
    }
    if (qyDepthIn(name, {"h1", "h2", "h3", "h4", "h5", "h6"}) && !m_open.isEmpty()
        && qyDepthIn(m_open.last().name, {"h1", "h2", "h3", "h4", "h5", "h6"}))
        popTo(m_open.size() - 1);
    if (qyDepthIn(name, {"td", "th", "tr", "tbody", "thead", "tfoot"})) {
        // A cell closes the cell before it, a row the row before it, a
        // row group the one before it.
        for (int i = m_open.size() - 1; i >= 0; --i) {
            const QString &open = m_open.at(i).name;
            if (qyDepthIn(open, {"table", "template", "html"}))
                break;
            const bool closes = qyDepthIn(name, {"td", "th"}) ? qyDepthIn(open, {"td", "th"})
                : name == QLatin1String("tr")                 ? open == QLatin1String("tr")
                                                              : qyDepthIn(open, {"tbody", "thead", "tfoot"});
            if (closes) {
                popTo(i);
                break;
            }
        }
    }
    if (qyDepthIn(name, {"tr", "td", "th"})) {
        // The row group and row the parser puts around a row or cell
        // written straight into a table.
        QString holder;
        for (int i = m_open.size() - 1; i >= 0 && holder.isEmpty(); --i) {
            if (qyDepthIn(m_open.at(i).name, {"table", "tbody", "thead", "tfoot", "tr", "template", "html"}))
                holder = m_open.at(i).name;
        }
        if (holder == QLatin1String("table"))
            push(Entry{QStringLiteral("tbody"), false, QString()});
        if (name != QLatin1String("tr") && (holder == QLatin1String("table") || qyDepthIn(holder, {"tbody", "thead", "tfoot"})))
            push(Entry{QStringLiteral("tr"), false, QString()});
    }
    if (qyDepthIn(name, {"option", "optgroup"}) && !m_open.isEmpty() && m_open.last().name == QLatin1String("option"))
        popTo(m_open.size() - 1);
    if (name == QLatin1String("plaintext")) {
        noteLeaf();
        return Next::TextToTheEnd;
    }
    if (qyDepthRawText(name)) {
        noteLeaf();
        return Next::RawText;
    }
    push(Entry{name, false, qyDepthFormatting(name) ? name + QLatin1Char(' ') + attributes.trimmed() : QString()});
    return Next::Markup;
}

void QyDepthCount::endTag(const QString &name)
{
    if (qyDepthIn(name, {"html", "head", "body", "br"}))
        return;
    // In foreign content, the nearest foreign element of the name.
    for (int i = m_open.size() - 1; i >= 0 && m_open.at(i).foreign; --i) {
        if (m_open.at(i).name == name) {
            popTo(i);
            return;
        }
    }
    if (qyDepthFormatting(name)) {
        const int index = inScope(name);
        if (index < 0) {
            // One left open earlier no longer comes back.
            for (auto it = m_pending.byKey.begin(); it != m_pending.byKey.end(); ++it) {
                if (it.value() > 0 && it.key().section(QLatin1Char(' '), 0, 0) == name) {
                    --it.value();
                    --m_pending.total;
                    break;
                }
            }
            return;
        }
        // Past a special element, the parser moves elements around rather
        // than closing them: they are all counted still.
        for (int i = index + 1; i < m_open.size(); ++i) {
            if (m_open.at(i).foreign || qyDepthSpecial(m_open.at(i).name))
                return;
        }
        popTo(index);
        return;
    }
    int index = -1;
    if (qyDepthIn(name, {"table", "tbody", "thead", "tfoot", "tr", "td", "th", "caption"}))
        index = inTableScope(name);
    else if (name == QLatin1String("li"))
        index = inScope(name, {"ol", "ul"});
    else if (name == QLatin1String("p"))
        index = inScope(name, {"button"});
    else
        index = inScope(name);
    if (index >= 0)
        popTo(index);
}

// The end of a comment starting at from ("<!--"), past its "-->" (or
// "--!>"); -1 when the text ends first.
int qyDepthCommentEnd(const QString &html, int from)
{
    const int body = from + 4;
    if (html.midRef(body, 1) == QLatin1String(">"))
        return body + 1;
    if (html.midRef(body, 2) == QLatin1String("->"))
        return body + 2;
    const int plain = html.indexOf(QLatin1String("-->"), body);
    const int bang = html.indexOf(QLatin1String("--!>"), body);
    if (plain < 0 && bang < 0)
        return -1;
    if (bang >= 0 && (plain < 0 || bang < plain))
        return bang + 4;
    return plain + 3;
}

// The start of the end tag of a raw text element, from where its content
// starts, or -1.
int qyDepthRawTextEnd(const QString &html, const QString &name, int from)
{
    for (int at = html.indexOf(QLatin1String("</"), from); at >= 0; at = html.indexOf(QLatin1String("</"), at + 2)) {
        const int after = at + 2 + name.size();
        if (html.midRef(at + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0
            && (after >= html.size() || qyDepthSpace(html.at(after)) || html.at(after) == QLatin1Char('/')
                || html.at(after) == QLatin1Char('>')))
            return at;
    }
    return -1;
}

} // namespace

int PreviewMarkupDepth::tagEnd(QStringView html, int from, bool *selfClosing)
{
    const int size = int(html.size());
    int i = from;
    *selfClosing = false;
    while (i < size) {
        const QChar c = html.at(i);
        if (qyDepthSpace(c)) {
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
            // An attribute: its name, then an optional value.
            while (i < size && !qyDepthSpace(html.at(i)) && html.at(i) != QLatin1Char('/')
                   && html.at(i) != QLatin1Char('>') && html.at(i) != QLatin1Char('='))
                ++i;
            while (i < size && qyDepthSpace(html.at(i)))
                ++i;
            if (i < size && html.at(i) == QLatin1Char('=')) {
                ++i;
                while (i < size && qyDepthSpace(html.at(i)))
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
                    while (i < size && !qyDepthSpace(html.at(i)) && html.at(i) != QLatin1Char('>'))
                        ++i;
                }
            }
        }
    }
    return -1;
}

int PreviewMarkupDepth::levels(const QString &html, int stopAbove)
{
    QyDepthCount count(stopAbove);
    const int size = html.size();
    int i = 0;
    while (i < size && !count.stopped()) {
        const int open = html.indexOf(QLatin1Char('<'), i);
        if (open < 0 || open + 1 >= size)
            break;
        const QChar next = html.at(open + 1);
        i = open + 1;
        if (next == QLatin1Char('!') && html.midRef(open, 4) == QLatin1String("<!--")) {
            i = qyDepthCommentEnd(html, open);
        } else if (next == QLatin1Char('!') || next == QLatin1Char('?')
                   || (next == QLatin1Char('/') && open + 2 < size && !qyDepthLetter(html.at(open + 2)))) {
            // A declaration, a processing instruction, an odd end tag: up
            // to the next '>'.
            const int close = html.indexOf(QLatin1Char('>'), open + 2);
            i = close < 0 ? -1 : close + 1;
        } else if (next == QLatin1Char('/') || qyDepthLetter(next)) {
            const bool endTag = next == QLatin1Char('/');
            const int nameStart = endTag ? open + 2 : open + 1;
            int nameEnd = nameStart;
            while (nameEnd < size && !qyDepthSpace(html.at(nameEnd)) && html.at(nameEnd) != QLatin1Char('/')
                   && html.at(nameEnd) != QLatin1Char('>'))
                ++nameEnd;
            const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
            bool selfClosing = false;
            const int end = tagEnd(html, nameEnd, &selfClosing);
            if (end < 0)
                break;
            i = end;
            if (endTag) {
                count.endTag(name);
            } else {
                const QyDepthCount::Next after = count.startTag(name, html.mid(nameEnd, end - nameEnd), selfClosing);
                if (after == QyDepthCount::Next::TextToTheEnd)
                    break;
                if (after == QyDepthCount::Next::RawText)
                    i = qyDepthRawTextEnd(html, name, end);
            }
        }
        if (i < 0)
            break;
    }
    return count.deepest();
}
