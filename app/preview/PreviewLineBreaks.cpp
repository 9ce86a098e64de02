#include "app/preview/PreviewLineBreaks.h"

#include "app/preview/PreviewHtmlParse.h"

#include <QByteArray>
#include <QPair>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QVector>

#include <algorithm>

namespace {

// Ends a text node where it stands: no box, no place to break, no style.
const char QY_BREAK_MARK[] = "<!---->";
// The same, in a long run of text without a blank. The page's script takes
// the first kind out where white space is kept, and leaves this one.
const char QY_LONG_RUN_MARK[] = "<!--run-->";

// Emoji and the symbols that show as emoji.
bool qyIsPictographic(uint c)
{
    return (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x2B00 && c <= 0x2BFF)
        || (c >= 0x1F000 && c <= 0x1FAFF);
}

// Code points that send a text through the engine's complex-text path: the
// marks that combine with a letter, the scripts from Hebrew on that need
// shaping, the joiners and direction marks, variation selectors,
// presentation forms, and everything beyond the first plane (emoji among
// them). The emoji of the first plane are taken too: they mostly come with a
// variation selector.
bool qyIsComplexCodePoint(uint c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x1CFF)
        || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2066 && c <= 0x2069) || (c >= 0x20D0 && c <= 0x20FF) || qyIsPictographic(c)
        || (c >= 0xA800 && c <= 0xABFF) || (c >= 0xD7B0 && c <= 0xD7FF) || (c >= 0xFB1D && c <= 0xFDFF)
        || (c >= 0xFE00 && c <= 0xFE2F) || (c >= 0xFE70 && c <= 0xFEFF) || c >= 0x10000;
}

bool qyIsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

// The elements whose text is no running text of the page: kept as written.
bool qyKeepsItsText(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_HEAD:
        return true;
    default:
        return false;
    }
}

// The direction a piece of text takes in a line: right to left, left to
// right, a number, or neutral (punctuation, symbols, blanks).
enum class QyRun { RightToLeft, LeftToRight, Number, Neutral };

QyRun qyRunOf(uint c)
{
    switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
        return QyRun::RightToLeft;
    case QChar::DirL:
        return QyRun::LeftToRight;
    case QChar::DirEN:
    case QChar::DirAN:
        return QyRun::Number;
    default:
        return QyRun::Neutral;
    }
}

bool qyJoinsNumbers(uint c)
{
    const QChar::Direction direction = QChar::direction(c);
    return direction == QChar::DirCS || direction == QChar::DirES || direction == QChar::DirET;
}

uint qyCodePointAt(const QString &text, int at)
{
    if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    return text.at(at).unicode();
}

// The text as written in the page: a character reference ("&amp;",
// "&#1576;") is one piece, never cut. For each offset where one starts, the
// offset where it ends; -1 elsewhere.
QVector<int> qyReferenceEnds(const QString &text)
{
    static const QRegularExpression reference(
        QStringLiteral("&(?:#[0-9]+;?|#[xX][0-9a-fA-F]+;?|[A-Za-z][A-Za-z0-9]*;?)"));
    QVector<int> referenceEnd(text.size() + 1, -1);
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        referenceEnd[match.capturedStart()] = match.capturedEnd();
    }
    return referenceEnd;
}

// The places (offsets into the text, in UTF-16 units) where a text node
// ends: after each run of blanks, between two grapheme clusters of which
// the second begins with an emoji, and wherever the direction of the text
// changes (a right-to-left word and the full stop after it, a number and
// the word before it): the engine measures each piece of one direction
// only as the start of its own text node. A number keeps its separators
// ("12,345", "3.1").
QVector<int> qyBreakPlaces(const QString &text)
{
    const QVector<int> referenceEnd = qyReferenceEnds(text);
    QVector<int> places;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    const auto runAt = [&](int at) {
        return referenceEnd.at(at) >= 0 ? QyRun::Neutral : qyRunOf(qyCodePointAt(text, at));
    };
    QyRun last = runAt(0);
    int skipTo = referenceEnd.at(0);
    for (int at = clusters.toNextBoundary(); at > 0 && at < text.size(); at = clusters.toNextBoundary()) {
        if (at < skipTo)
            continue;
        skipTo = referenceEnd.at(at);
        const QChar before = text.at(at - 1);
        const uint next = qyCodePointAt(text, at);
        QyRun run = runAt(at);
        if (last == QyRun::Number && skipTo < 0 && qyJoinsNumbers(next)) {
            const int after = clusters.toNextBoundary();
            clusters.setPosition(at);
            if (after > 0 && after < text.size() && runAt(after) == QyRun::Number)
                run = QyRun::Number;
        }
        if (qyIsBlank(text.at(at)))
            continue;
        if (qyIsBlank(before) || (skipTo < 0 && qyIsPictographic(next) && before != QChar(0x200D)) || run != last)
            places.append(at);
        last = run;
    }
    return places;
}

// Whether the text holds a run of more than the long run's length without a
// blank.
bool qyHasLongRun(const QString &text)
{
    int run = 0;
    for (const QChar c : text) {
        run = qyIsBlank(c) ? 0 : run + 1;
        if (run > PreviewLineBreaks::LONG_RUN_UNITS)
            return true;
    }
    return false;
}

// Where a run of text without a blank is cut into pieces of the long run's
// length (a little more where a grapheme cluster or a character reference
// goes on). Measuring a text node for a line that cannot end inside it costs
// the engine the square of the node's length; the same text in pieces is
// laid out in the same lines, in linear time.
QVector<int> qyLongRunPlaces(const QString &text)
{
    QVector<int> places;
    if (!qyHasLongRun(text))
        return places;
    const QVector<int> referenceEnd = qyReferenceEnds(text);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    int runStart = 0;
    int skipTo = -1;
    for (int at = clusters.toNextBoundary(); at > 0 && at < text.size(); at = clusters.toNextBoundary()) {
        if (at < skipTo)
            continue;
        const bool cut = !qyIsBlank(text.at(at)) && at - runStart >= PreviewLineBreaks::LONG_RUN_UNITS;
        skipTo = referenceEnd.at(at);
        if (qyIsBlank(text.at(at - 1))) {
            runStart = at;
        } else if (cut) {
            places.append(at);
            runStart = at;
        }
    }
    return places;
}

// A mark's byte offset in the UTF-8 text of the page, and its kind.
struct QyMark
{
    int byte;
    bool longRun;
    bool operator<(const QyMark &other) const
    {
        // At one offset, the long run's mark first: it is the one kept.
        return byte != other.byte ? byte < other.byte : longRun > other.longRun;
    }
};

// How the text inside an element is marked.
enum class QyMarking { All, LongRunsOnly, None };

QyMarking qyMarkingInside(GumboTag tag, QyMarking outside)
{
    if (outside == QyMarking::None)
        return QyMarking::None;
    // Text kept as written lays out as one line per line of the source: its
    // long runs are cut, its shaped text is left whole.
    if (tag == GUMBO_TAG_PRE || tag == GUMBO_TAG_LISTING)
        return QyMarking::LongRunsOnly;
    return qyKeepsItsText(tag) ? QyMarking::None : outside;
}

// The marks that a text node of the document needs.
void qyCollectTextMarks(const GumboStringPiece &piece, const char *buffer, int documentStart, QyMarking marking,
                        QVector<QyMark> *marks)
{
    if (!piece.data || piece.length == 0 || marking == QyMarking::None)
        return;
    const int from = int(piece.data - buffer);
    if (from < documentStart)
        return;
    const QString text = QString::fromUtf8(piece.data, int(piece.length));
    // A text node made of pieces the parser moved about is left alone.
    if (text.contains(QLatin1Char('<')))
        return;
    QVector<QyMark> places;
    if (marking == QyMarking::All && PreviewLineBreaks::needsBreakMarks(text)) {
        for (const int place : qyBreakPlaces(text))
            places.append({place, false});
    }
    for (const int place : qyLongRunPlaces(text))
        places.append({place, true});
    if (places.isEmpty())
        return;
    std::sort(places.begin(), places.end());
    int unit = 0;
    int byte = from;
    for (const QyMark &place : places) {
        byte += QStringView(text).mid(unit, place.byte - unit).toUtf8().size();
        unit = place.byte;
        marks->append({byte, place.longRun});
    }
}

// Read inside the page before it, as the page's parser reads it there; a
// document whose reading went past its budget gets none.
QVector<QyMark> qyBreakMarkOffsets(const PreviewHtmlParse &parse)
{
    QVector<QyMark> marks;
    if (!parse.shown())
        return marks;
    const QByteArray &page = parse.page();
    const int documentStart = parse.documentStart();
    // Walked with a list of nodes still to visit, not by recursion: a page
    // may nest as deep as its writer likes.
    QVector<QPair<const GumboNode *, QyMarking>> pending{{parse.documentNode(), QyMarking::All}};
    while (!pending.isEmpty()) {
        const auto [node, marking] = pending.takeLast();
        const GumboVector *children = nullptr;
        QyMarking inside = marking;
        switch (node->type) {
        case GUMBO_NODE_DOCUMENT:
            children = &node->v.document.children;
            break;
        case GUMBO_NODE_ELEMENT:
            inside = qyMarkingInside(node->v.element.tag, marking);
            if (inside != QyMarking::None)
                children = &node->v.element.children;
            break;
        case GUMBO_NODE_TEXT:
            qyCollectTextMarks(node->v.text.original_text, page.constData(), documentStart, marking, &marks);
            break;
        default:
            break;
        }
        if (!children)
            continue;
        for (unsigned int i = children->length; i > 0; --i)
            pending.append({static_cast<const GumboNode *>(children->data[i - 1]), inside});
    }
    std::sort(marks.begin(), marks.end());
    const auto sameOffset = [](const QyMark &a, const QyMark &b) { return a.byte == b.byte; };
    marks.erase(std::unique(marks.begin(), marks.end(), sameOffset), marks.end());
    return marks;
}

} // namespace

bool PreviewLineBreaks::needsBreakMarks(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() < 0x0300)
            continue;
        if (c.isHighSurrogate() || c.isLowSurrogate() || qyIsComplexCodePoint(c.unicode()))
            return true;
    }
    return false;
}

QString PreviewLineBreaks::withBreakMarks(const QString &html)
{
    if (!needsBreakMarks(html) && !qyHasLongRun(html))
        return html;
    const PreviewHtmlParse parse(html.toUtf8(), PreviewHtmlParse::HeadOnly | PreviewHtmlParse::AnyDepth);
    const QByteArray &page = parse.page();
    const int documentStart = parse.documentStart();
    const QVector<QyMark> marks = qyBreakMarkOffsets(parse);
    if (marks.isEmpty())
        return html;
    QByteArray marked;
    marked.reserve(page.size() - documentStart + marks.size() * int(sizeof(QY_LONG_RUN_MARK)));
    int at = documentStart;
    for (const QyMark &mark : marks) {
        marked.append(page.constData() + at, mark.byte - at);
        marked.append(mark.longRun ? QY_LONG_RUN_MARK : QY_BREAK_MARK);
        at = mark.byte;
    }
    marked.append(page.constData() + at, page.size() - at);
    return QString::fromUtf8(marked);
}
