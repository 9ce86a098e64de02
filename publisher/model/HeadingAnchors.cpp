#include "publisher/model/HeadingAnchors.h"

#include "core/html/HtmlPlainText.h"
#include "core/html/HtmlUtils.h"
#include "core/html/WordFinder.h"
#include "publisher/model/DocumentHtmlScans.h"

#include <QVector>

#include <algorithm>

namespace {

// How far ahead of the next unpaired record a heading of the HTML looks for
// its own: headings written as raw HTML have no record, and the leading
// heading cut out as the title has no place in the HTML.
constexpr int LOOK_AHEAD = 8;

void flatten(const HeadingAnchors::HeadingList &headings, QVector<HeadingContext *> *out)
{
    for (const auto &heading : headings) {
        if (!heading)
            continue;
        out->append(heading.get());
        if (const auto children = heading->children())
            flatten(*children, out);
    }
}

QString comparable(const QString &text)
{
    return HtmlUtils::foldWhiteSpace(text).trimmed();
}

bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

// Whether the attributes of an opening tag (" class=\"x\" id=\"y\"") hold an
// id: white space, "id" in either case, maybe white space, "=".
bool hasIdAttribute(const QString &attributes)
{
    const int size = attributes.size();
    for (int i = 0; i + 3 < size; ++i) {
        if (!isBlank(attributes.at(i)))
            continue;
        const QChar a = attributes.at(i + 1);
        const QChar b = attributes.at(i + 2);
        if ((a != QLatin1Char('i') && a != QLatin1Char('I')) || (b != QLatin1Char('d') && b != QLatin1Char('D')))
            continue;
        int j = i + 3;
        while (j < size && isBlank(attributes.at(j)))
            ++j;
        if (j < size && attributes.at(j) == QLatin1Char('='))
            return true;
    }
    return false;
}

// Where the next heading opens at or after `from` ("<h1" to "<h6" in either
// case, then white space or ">"), or -1.
// Where headings can open: "<h" and "<H", each looked for once past where
// the scan stands.
class HeadingOpens
{
public:
    explicit HeadingOpens(const QString &html)
        : m_lower(lowerOpen(), html)
        , m_upper(upperOpen(), html)
    {
    }

    int next(int from) { return HtmlScan::nextOfEither(m_lower, m_upper, from); }

private:
    static const HtmlScan::WordFinder &lowerOpen()
    {
        static const HtmlScan::WordFinder finder(QLatin1String("<h"));
        return finder;
    }
    static const HtmlScan::WordFinder &upperOpen()
    {
        static const HtmlScan::WordFinder finder(QLatin1String("<H"));
        return finder;
    }

    HtmlScan::WordCursor m_lower;
    HtmlScan::WordCursor m_upper;
};

// Whether a heading tag opens at `at` ("<h", a level, then ">" or a blank).
bool opensHeading(const QString &html, int at)
{
    const QChar h = html.at(at + 1);
    const ushort level = html.at(at + 2).unicode();
    const QChar after = html.at(at + 3);
    return (h == QLatin1Char('h') || h == QLatin1Char('H')) && level >= '1' && level <= '6'
        && (after == QLatin1Char('>') || isBlank(after));
}

int nextHeadingStart(const QString &html, int from, HeadingOpens *opens)
{
    const int size = html.size();
    for (int at = opens->next(from); at >= 0 && at + 3 < size; at = opens->next(at + 1)) {
        if (opensHeading(html, at))
            return at;
    }
    return -1;
}

QString attributeText(const QString &value)
{
    return value.toHtmlEscaped();
}

} // namespace

QString HeadingAnchors::authorId(const QString &text)
{
    const QVector<uint> codePoints = comparable(text).toLower().toUcs4();
    QVector<uint> kept;
    kept.reserve(codePoints.size());
    for (const uint c : codePoints) {
        if (c == ' ') {
            kept.append('-');
            continue;
        }
        const QChar::Category category = QChar::category(c);
        const bool mark = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                          || category == QChar::Mark_Enclosing;
        if (QChar::isLetterOrNumber(c) || mark || c == '-' || c == '_')
            kept.append(c);
    }
    return QString::fromUcs4(kept.constData(), kept.size());
}

QString HeadingAnchors::nextAuthorId(const QString &text, QSet<QString> *used, QHash<QString, int> *repeats)
{
    const QString base = authorId(text);
    if (base.isEmpty())
        return base;
    QString id = base;
    int &repeat = (*repeats)[base];
    while (used->contains(id))
        id = base + QLatin1Char('-') + QString::number(++repeat);
    used->insert(id);
    return id;
}

QString HeadingAnchors::addIds(const HeadingList &roots, const QString &html, const QString &title)
{
    QVector<HeadingContext *> records;
    flatten(roots, &records);
    QSet<QString> recordIds;
    QVector<QString> recordTexts;
    recordTexts.reserve(records.size());
    for (HeadingContext *record : qAsConst(records)) {
        recordIds.insert(record->idStr());
        recordTexts.append(comparable(record->text()));
    }

    QSet<QString> authorIds;
    QHash<QString, int> repeats;
    if (!title.isEmpty()) {
        nextAuthorId(title, &authorIds, &repeats);
        // The title's own numbered id left the page with it.
        if (!records.isEmpty() && records.front()->level() == 1)
            recordIds.remove(records.front()->idStr());
    }

    QString result;
    result.reserve(html.size() + html.size() / 8);
    int copied = 0;
    int next = 0; // the first record not yet paired
    int pos = 0;
    const int size = html.size();
    HeadingOpens opens(html);
    while ((pos = opens.next(pos)) >= 0 && pos + 3 < size) {
        if (!opensHeading(html, pos)) {
            ++pos;
            continue;
        }
        const int level = html.at(pos + 2).unicode() - '0';
        const int openEnd = HtmlPlainText::tagEnd(html, pos + 3);
        if (openEnd < 0)
            break;
        const QString closeTag = QStringLiteral("</h%1>").arg(level);
        const int close = html.indexOf(closeTag, openEnd + 1, Qt::CaseInsensitive);
        // A heading left open: the next heading starts before the closing tag.
        const int nested = close < 0 ? -1 : nextHeadingStart(html, openEnd + 1, &opens);
        if (close < 0 || (nested >= 0 && nested < close)) {
            pos = openEnd + 1;
            continue;
        }
        const QString attributes = html.mid(pos + 3, openEnd - pos - 3);
        const QString inner = html.mid(openEnd + 1, close - openEnd - 1);
        const QString text = comparable(HtmlPlainText::fromHtml(inner));

        // The record of this heading: the next one of its level and text, or
        // else the next one of its level whose text holds the heading's text
        // or is held in it (a picture's description, a footnote mark or
        // markup the heading records keep as text make the difference).
        int paired = -1;
        const int last = std::min(int(records.size()), next + LOOK_AHEAD);
        for (int k = next; k < last && paired < 0; ++k) {
            if (records.at(k)->level() == level && recordTexts.at(k) == text)
                paired = k;
        }
        for (int k = next; k < last && paired < 0 && !text.isEmpty(); ++k) {
            const QString &recordText = recordTexts.at(k);
            if (records.at(k)->level() == level && !recordText.isEmpty()
                && (recordText.contains(text) || text.contains(recordText)))
                paired = k;
        }
        if (paired >= 0)
            next = paired + 1;

        const QString ownId = paired >= 0 ? records.at(paired)->idStr() : QString();
        const QString authorsId = nextAuthorId(text, &authorIds, &repeats);
        // A heading written with an id of its own keeps it, alone; one that
        // went through here already keeps what it has.
        if (hasIdAttribute(attributes)
            || inner.startsWith(QLatin1String("<span class=\"heading-anchor\""))) {
            pos = close + closeTag.size();
            continue;
        }

        result += html.midRef(copied, pos - copied);
        result += html.midRef(pos, 3); // "<h2" as written
        result += attributes;
        if (!ownId.isEmpty())
            result += QStringLiteral(" id=\"") + attributeText(ownId) + QLatin1Char('"');
        result += QLatin1Char('>');
        if (!authorsId.isEmpty() && authorsId != ownId && !recordIds.contains(authorsId))
            result += QStringLiteral("<span class=\"heading-anchor\" id=\"") + attributeText(authorsId)
                      + QStringLiteral("\"></span>");
        result += html.midRef(openEnd + 1, close + closeTag.size() - openEnd - 1);
        copied = close + closeTag.size();
        pos = copied;
    }
    if (copied == 0)
        return html;
    result += html.midRef(copied);
    return result;
}

bool HeadingAnchors::findTitle(const HeadingList &roots, const QString &html, int *start, int *end)
{
    if (roots.empty() || !roots.front() || roots.front()->level() != 1)
        return false;
    int closeEnd = -1;
    if (!DocumentHtmlScans::findTitleHeading(html, start, &closeEnd))
        return false;
    *end = std::min(closeEnd + 1, int(html.size()));
    return true;
}

QString HeadingAnchors::pageContent(const HeadingList &roots, const QString &html)
{
    int start = -1;
    int end = -1;
    if (!findTitle(roots, html, &start, &end))
        return addIds(roots, html);
    return addIds(roots, html.left(start) + html.mid(end), roots.front()->text());
}

QString HeadingAnchors::wholeDocument(const HeadingList &roots, const QString &html)
{
    int start = -1;
    int end = -1;
    if (!findTitle(roots, html, &start, &end))
        return addIds(roots, html);
    const QString before = html.left(start);
    const QString content = addIds(roots, before + html.mid(end), roots.front()->text());
    // Headings written above the title took ids of their own: the page's
    // ids cannot be told apart from them, and the document gets its own.
    if (!content.startsWith(before))
        return addIds(roots, html);
    QString whole;
    whole.reserve(html.size() + content.size() - before.size());
    whole += before;
    whole += html.midRef(start, end - start);
    whole += content.midRef(before.size());
    return whole;
}
