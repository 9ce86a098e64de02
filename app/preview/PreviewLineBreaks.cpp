#include "app/preview/PreviewLineBreaks.h"

#include "app/preview/PreviewHtmlParse.h"
#include "app/preview/PreviewTreeWriter.h"

#include <QByteArray>
#include <QPair>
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

// The places (offsets into the text, in UTF-16 units) where a text node
// ends: after each run of blanks, between two grapheme clusters of which
// the second begins with an emoji, and wherever the direction of the text
// changes (a right-to-left word and the full stop after it, a number and
// the word before it): the engine measures each piece of one direction
// only as the start of its own text node. A number keeps its separators
// ("12,345", "3.1").
QVector<int> qyBreakPlaces(const QString &text)
{
    QVector<int> places;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    QyRun last = qyRunOf(qyCodePointAt(text, 0));
    for (int at = clusters.toNextBoundary(); at > 0 && at < text.size(); at = clusters.toNextBoundary()) {
        const QChar before = text.at(at - 1);
        const uint next = qyCodePointAt(text, at);
        QyRun run = qyRunOf(next);
        if (last == QyRun::Number && qyJoinsNumbers(next)) {
            const int after = clusters.toNextBoundary();
            clusters.setPosition(at);
            if (after > 0 && after < text.size() && qyRunOf(qyCodePointAt(text, after)) == QyRun::Number)
                run = QyRun::Number;
        }
        if (qyIsBlank(text.at(at)))
            continue;
        if (qyIsBlank(before) || (qyIsPictographic(next) && before != QChar(0x200D)) || run != last)
            places.append(at);
        last = run;
    }
    return places;
}

// Whether the text holds a run of more than the long run's length without a
// blank.
bool qyHasLongRun(QStringView text)
{
    int run = 0;
    for (const QChar c : text) {
        run = qyIsBlank(c) ? 0 : run + 1;
        if (run > PreviewLineBreaks::LONG_RUN_UNITS)
            return true;
    }
    return false;
}

// Where a run of text without a blank is cut into pieces of at most the
// long run's length: after the last grapheme cluster that fits, or, in a
// cluster longer than a piece (a letter under thousands of marks), after
// the last code point that fits. Measuring a text node for a line that
// cannot end inside it costs the engine the square of the node's length;
// the same text in pieces is laid out in the same lines, in linear time.
QVector<int> qyLongRunPlaces(const QString &text)
{
    QVector<int> places;
    if (!qyHasLongRun(text))
        return places;
    const int size = text.size();
    QVector<bool> boundary(size + 1, false);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    for (int at = clusters.toNextBoundary(); at > 0 && at <= size; at = clusters.toNextBoundary())
        boundary[at] = true;
    int runStart = 0;
    int lastBoundary = -1;
    for (int at = 0; at < size; ++at) {
        if (qyIsBlank(text.at(at))) {
            runStart = at + 1;
            lastBoundary = -1;
            continue;
        }
        if (at > runStart && boundary.at(at))
            lastBoundary = at;
        if (at + 1 - runStart <= PreviewLineBreaks::LONG_RUN_UNITS)
            continue;
        int cut = lastBoundary > runStart ? lastBoundary : at;
        if (cut == at && text.at(at).isLowSurrogate() && at - 1 > runStart)
            --cut;
        places.append(cut);
        runStart = cut;
        lastBoundary = at > cut && boundary.at(at) ? at : -1;
    }
    return places;
}

// The text with each grapheme cluster longer than a long cluster's length
// (a letter under thousands of combining marks) shortened to that length
// and an ellipsis: the engine shapes and draws every mark of a stack, some
// twenty times the cost of a letter, however it is cut.
QString qyWithLongClustersShortened(const QString &text)
{
    const int most = PreviewLineBreaks::LONG_CLUSTER_UNITS;
    int run = 0;
    bool longRun = false;
    for (const QChar c : text) {
        run = qyIsBlank(c) ? 0 : run + 1;
        longRun = longRun || run > most;
    }
    if (!longRun || !PreviewLineBreaks::needsBreakMarks(text))
        return text;
    QString shortened;
    shortened.reserve(text.size());
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    int start = 0;
    for (int end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
        if (end - start <= most) {
            shortened.append(QStringView(text).mid(start, end - start));
        } else {
            int keep = most;
            if (text.at(start + keep).isLowSurrogate())
                --keep;
            shortened.append(QStringView(text).mid(start, keep)).append(QChar(0x2026));
        }
        start = end;
    }
    shortened.append(QStringView(text).mid(start));
    return shortened;
}

// A mark's offset in the text, and its kind.
struct QyMark
{
    int at;
    bool longRun;
    bool operator<(const QyMark &other) const
    {
        // At one offset, the long run's mark first: it is the one kept.
        return at != other.at ? at < other.at : longRun > other.longRun;
    }
};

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

// Whether a code point is one that HTML parsers read apart where it stands
// as written: controls and noncharacters, which some read as the
// replacement character; as a character reference they read alike.
bool qyIsReadApart(uint c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\f') || (c >= 0x7F && c <= 0x9F)
        || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

void PreviewLineBreaks::appendEscaped(QStringView text, QString *out)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        uint code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
        if (code && qyIsReadApart(code)) {
            out->append(QStringLiteral("&#x%1;").arg(code, 0, 16));
            i += code > 0xFFFF;
            continue;
        }
        switch (c.unicode()) {
        case '&':
            out->append(QLatin1String("&amp;"));
            break;
        case '<':
            out->append(QLatin1String("&lt;"));
            break;
        case '>':
            out->append(QLatin1String("&gt;"));
            break;
        case '"':
            out->append(QLatin1String("&quot;"));
            break;
        case 0xA0:
            out->append(QLatin1String("&nbsp;"));
            break;
        default:
            out->append(c);
            break;
        }
    }
}

void PreviewLineBreaks::appendMarked(const QString &written, Marking marking, QString *out)
{
    if (written.isEmpty())
        return;
    // A long cluster costs the engine its shaping wherever it is drawn:
    // in running text, in a drawing's text, in a list's choices.
    const QString text = qyWithLongClustersShortened(written);
    QVector<QyMark> marks;
    if (marking == Marking::All && needsBreakMarks(text)) {
        for (const int place : qyBreakPlaces(text))
            marks.append({place, false});
    }
    if (marking != Marking::None) {
        for (const int place : qyLongRunPlaces(text))
            marks.append({place, true});
    }
    std::sort(marks.begin(), marks.end());
    int at = 0;
    for (const QyMark &mark : qAsConst(marks)) {
        // One mark at an offset, the long run's where both fall.
        if (mark.at == at)
            continue;
        appendEscaped(QStringView(text).mid(at, mark.at - at), out);
        out->append(QLatin1String(mark.longRun ? QY_LONG_RUN_MARK : QY_BREAK_MARK));
        at = mark.at;
    }
    appendEscaped(QStringView(text).mid(at), out);
}

void PreviewLineBreaks::appendShortened(const QString &written, QString *out)
{
    const QString text = qyWithLongClustersShortened(written);
    // Each run longer than a piece keeps a piece's length, less one unit
    // for the ellipsis that tells it goes on.
    const QVector<int> places = qyLongRunPlaces(text);
    int at = 0;
    for (const int place : places) {
        if (place <= at)
            continue;
        int keep = place - 1;
        if (keep > at && text.at(keep).isLowSurrogate())
            --keep;
        appendEscaped(QStringView(text).mid(at, keep - at), out);
        out->append(QChar(0x2026));
        at = place;
        while (at < text.size() && !qyIsBlank(text.at(at)))
            ++at;
    }
    appendEscaped(QStringView(text).mid(at), out);
}

QString PreviewLineBreaks::withBreakMarks(const QString &html)
{
    const PreviewHtmlParse parse(html.toUtf8(), PreviewHtmlParse::AnyDepth);
    return PreviewTreeWriter::write(parse);
}
