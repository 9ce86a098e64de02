#include "core/html/HtmlPlainText.h"

#include "core/html/HtmlScan.h"
#include "core/html/HtmlUtils.h"
#include "core/text/HtmlEntities.h"

#include <QRegularExpression>

#include <cstring>
#include <vector>

namespace {

bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

bool isAsciiLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool isNameChar(QChar c)
{
    const ushort u = c.unicode();
    return isAsciiLetter(c) || (u >= '0' && u <= '9') || u == '-' || u == ':';
}

// What the text extraction knows of an element.
enum ElementKind {
    ENDS_WORDS = 1, // its start or end ends a run of words: a reader sees a break
    HIDES = 2,      // its content is never seen as text
    PAGE_PART = 4,  // a part of the page around its content, hidden on request
};

// The kind of the element of that lower-case name, 0 for any other.
int elementKind(const char *name, int length)
{
    struct Known
    {
        const char *name;
        int kind;
    };
    static const Known known[] = {
        {"address", ENDS_WORDS},  {"article", ENDS_WORDS},     {"aside", ENDS_WORDS | PAGE_PART},
        {"blockquote", ENDS_WORDS}, {"br", ENDS_WORDS},        {"caption", ENDS_WORDS},
        {"dd", ENDS_WORDS},       {"details", ENDS_WORDS},     {"div", ENDS_WORDS},
        {"dl", ENDS_WORDS},       {"dt", ENDS_WORDS},          {"figcaption", ENDS_WORDS},
        {"figure", ENDS_WORDS},   {"footer", ENDS_WORDS | PAGE_PART}, {"h1", ENDS_WORDS},
        {"h2", ENDS_WORDS},       {"h3", ENDS_WORDS},          {"h4", ENDS_WORDS},
        {"h5", ENDS_WORDS},       {"h6", ENDS_WORDS},          {"header", ENDS_WORDS | PAGE_PART},
        {"hr", ENDS_WORDS},       {"li", ENDS_WORDS},          {"main", ENDS_WORDS},
        {"nav", ENDS_WORDS | PAGE_PART}, {"noscript", HIDES},  {"ol", ENDS_WORDS},
        {"p", ENDS_WORDS},        {"pre", ENDS_WORDS},         {"script", HIDES},
        {"section", ENDS_WORDS},  {"style", HIDES},            {"summary", ENDS_WORDS},
        {"table", ENDS_WORDS},    {"tbody", ENDS_WORDS},       {"td", ENDS_WORDS},
        {"template", HIDES},      {"tfoot", ENDS_WORDS},       {"th", ENDS_WORDS},
        {"thead", ENDS_WORDS},    {"title", HIDES},            {"tr", ENDS_WORDS},
        {"ul", ENDS_WORDS},
    };
    // The names by first letter and length: most tags are looked up with
    // one or two comparisons.
    struct Entry
    {
        const char *name;
        int length;
        int kind;
    };
    struct Index
    {
        std::vector<Entry> byLetter[26];
        Index()
        {
            for (const Known &each : known)
                byLetter[each.name[0] - 'a'].push_back({each.name, int(std::strlen(each.name)), each.kind});
        }
    };
    static const Index index;
    if (length <= 0 || name[0] < 'a' || name[0] > 'z')
        return 0;
    for (const Entry &each : index.byLetter[name[0] - 'a']) {
        if (each.length == length && std::memcmp(each.name, name, size_t(length)) == 0)
            return each.kind;
    }
    return 0;
}

// The lower-cased name of an element and its kind.
struct ElementName
{
    char text[12] = {};
    int kind = 0;

    ElementName(const QString &html, int from, int to)
    {
        if (to - from >= int(sizeof text))
            return;
        for (int i = from; i < to; ++i) {
            const ushort u = html.at(i).unicode();
            text[i - from] = char(u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u);
        }
        kind = elementKind(text, to - from);
    }
};

bool endsWords(const ElementName &name)
{
    return name.kind & ENDS_WORDS;
}

bool hidesContent(const ElementName &name, bool pageParts)
{
    return (name.kind & HIDES) || (pageParts && (name.kind & PAGE_PART));
}

// Text with every run of white space written as one blank, built as it is
// appended.
class FoldedText
{
public:
    explicit FoldedText(int capacity) { m_text.reserve(capacity); }

    void append(QChar c)
    {
        if (isBlank(c)) {
            if (!m_inBlank)
                m_text += QLatin1Char(' ');
            m_inBlank = true;
        } else {
            m_text += c;
            m_inBlank = false;
        }
    }

    // Appends the text from `from` up to the next reference or tag (or the
    // end); returns where it stopped.
    int appendUntilMarkup(const QChar *data, int from, int size)
    {
        return appendFolded(data, from, size, [](ushort u) { return u == '&' || u == '<'; });
    }

    void append(QStringView run)
    {
        appendFolded(run.data(), 0, int(run.size()), [](ushort) { return false; });
    }

    QString take() { return std::move(m_text); }

private:
    // Appends data[from ..] up to the first character `stop` accepts (or
    // the end), each run of white space as one blank; returns where it
    // stopped.
    template <typename Stop>
    int appendFolded(const QChar *data, int from, int size, Stop stop)
    {
        int copied = from;
        int i = from;
        for (; i < size; ++i) {
            const ushort u = data[i].unicode();
            if (stop(u))
                break;
            if (u == ' ' || (u >= '\t' && u <= '\r')) {
                if (i > copied) {
                    m_text.append(data + copied, i - copied);
                    m_inBlank = false;
                }
                if (!m_inBlank)
                    m_text += QLatin1Char(' ');
                m_inBlank = true;
                copied = i + 1;
            }
        }
        if (i > copied) {
            m_text.append(data + copied, i - copied);
            m_inBlank = false;
        }
        return i;
    }

    QString m_text;
    bool m_inBlank = false;
};

// The end of the first closing tag of `name` ("</name", blanks, ">", in
// either case) at or after `from`, or -1.
int closingTagEnd(const QString &html, int from, QLatin1String name)
{
    for (int at = HtmlScan::find(html, QLatin1String("</"), from); at >= 0;
         at = HtmlScan::find(html, QLatin1String("</"), at + 2)) {
        if (!HtmlScan::hasAt(html, at + 2, name, true))
            continue;
        const int end = HtmlScan::skipBlanks(html, at + 2 + name.size());
        if (end < html.size() && html.at(end) == QLatin1Char('>'))
            return end + 1;
    }
    return -1;
}

// Appends the character of a reference starting with "&" at `at`; returns the
// position after it, or -1 when the text there is no reference.
int appendReference(const QString &html, int at, FoldedText *out)
{
    const int n = html.size();
    int semicolon = -1;
    for (int i = at + 1; i < n && i <= at + 40; ++i) {
        if (html.at(i) == QLatin1Char(';')) {
            semicolon = i;
            break;
        }
        if (!isNameChar(html.at(i)) && html.at(i) != QLatin1Char('#'))
            return -1;
    }
    if (semicolon < 0)
        return -1;
    if (at + 1 < n && html.at(at + 1) == QLatin1Char('#')) {
        const bool hex = at + 2 < n && (html.at(at + 2) == QLatin1Char('x') || html.at(at + 2) == QLatin1Char('X'));
        const int digits = at + (hex ? 3 : 2);
        bool ok = false;
        const uint code = html.mid(digits, semicolon - digits).toUInt(&ok, hex ? 16 : 10);
        if (!ok || semicolon == digits)
            return -1;
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            out->append(QChar(QChar::ReplacementCharacter));
        else
            out->append(QStringView(QString::fromUcs4(&code, 1)));
        return semicolon + 1;
    }
    const QString reference = html.mid(at, semicolon - at + 1);
    const QString decoded = HtmlEntities::decode(reference);
    if (decoded == reference)
        return -1;
    out->append(QStringView(decoded));
    return semicolon + 1;
}

QString extract(const QString &html, bool pageParts)
{
    const int n = html.size();
    const QChar *data = html.constData();
    FoldedText text(n);
    int i = 0;
    while (i < n) {
        // Text up to the next reference or tag goes over as it is.
        const int run = text.appendUntilMarkup(data, i, n);
        if (run > i) {
            i = run;
            continue;
        }
        const QChar c = data[i];
        if (c == QLatin1Char('&')) {
            const int next = appendReference(html, i, &text);
            if (next > 0) {
                i = next;
                continue;
            }
        } else if (c == QLatin1Char('<') && i + 1 < n) {
            if (HtmlScan::hasAt(html, i, QLatin1String("<!--"))) {
                const int end = html.indexOf(QLatin1String("-->"), i + 4);
                i = end < 0 ? n : end + 3;
                continue;
            }
            int j = i + 1;
            const bool closing = html.at(j) == QLatin1Char('/');
            if (closing)
                ++j;
            if (j < n && isAsciiLetter(html.at(j))) {
                int k = j;
                while (k < n && isNameChar(html.at(k)))
                    ++k;
                const int end = HtmlPlainText::tagEnd(html, k);
                if (end >= 0) {
                    const ElementName name(html, j, k);
                    i = end + 1;
                    if (!closing && hidesContent(name, pageParts)) {
                        const int closeEnd = closingTagEnd(html, i, QLatin1String(name.text));
                        i = closeEnd >= 0 ? closeEnd : n;
                        text.append(QLatin1Char(' '));
                    } else if (endsWords(name)) {
                        text.append(QLatin1Char(' '));
                    }
                    continue;
                }
            } else if (!closing && (html.at(j) == QLatin1Char('!') || html.at(j) == QLatin1Char('?'))) {
                const int end = html.indexOf(QLatin1Char('>'), j);
                i = end < 0 ? n : end + 1;
                continue;
            }
        }
        text.append(c);
        ++i;
    }
    // The text is kept with its document: it gives back the room the markup
    // took.
    QString result = text.take().trimmed();
    result.squeeze();
    return result;
}

} // namespace

int HtmlPlainText::tagEnd(const QString &html, int from)
{
    QChar quote;
    for (int i = from; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i;
        }
    }
    return -1;
}

QString HtmlPlainText::fromHtml(const QString &html)
{
    return extract(html, false);
}

QString HtmlPlainText::fromPage(const QString &html)
{
    static const QRegularExpression mainStart(QStringLiteral("<main\\b[^<>]*>"), QRegularExpression::CaseInsensitiveOption);
    QString content;
    const QRegularExpressionMatch start = mainStart.match(html);
    const int end = start.hasMatch() ? html.lastIndexOf(QLatin1String("</main>"), -1, Qt::CaseInsensitive) : -1;
    if (end >= start.capturedEnd() && start.hasMatch())
        content = html.mid(start.capturedEnd(), end - start.capturedEnd());
    else
        content = HtmlUtils::getBodyContent(html);

    // The page's own heading names the page; its text follows it.
    static const QRegularExpression firstHeading(QStringLiteral("<h([1-6])[^<>]*>.*?</h\\1>"),
                                                 QRegularExpression::CaseInsensitiveOption
                                                     | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch heading = firstHeading.match(content);
    if (heading.hasMatch()) {
        const QString rest = extract(content.mid(heading.capturedEnd()), true);
        if (!rest.isEmpty())
            return rest;
    }
    return extract(content, true);
}

QString HtmlPlainText::cut(const QString &text, int maxLength)
{
    if (maxLength < 0 || text.size() <= maxLength)
        return text;
    int end = maxLength;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    if (!isBlank(text.at(maxLength))) {
        for (int i = end - 1; i > 0; --i) {
            if (isBlank(text.at(i))) {
                end = i;
                break;
            }
        }
    }
    return text.left(end).trimmed();
}
