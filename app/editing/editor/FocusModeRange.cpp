/*
 * Works out which characters around a position stay clear, first by line and then by sentence.
 * Both functions look for the last break in the text before the position and the first one after
 * it, and return a half-open range of offsets into the whole text. The sentence range is then cut
 * to its paragraph and corrected for a caret between two sentences.
 */
#include "app/editing/editor/FocusModeRange.h"

#include <QRegularExpression>

namespace {

const QRegularExpression &focusRangeLineBreak()
{
    static const QRegularExpression pattern(QStringLiteral("\n|\r\n|\r"));
    return pattern;
}

const QRegularExpression &focusRangeSentenceBreak()
{
    static const QRegularExpression pattern(QStringLiteral("\\.\\s+[A-Z]"));
    return pattern;
}

// Start of the last match in text, -1 when none.
int focusRangeLastMatch(const QRegularExpression &pattern, const QString &text)
{
    int last = -1;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        last = it.next().capturedStart();
    return last;
}

int focusRangeFirstMatch(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.capturedStart() : -1;
}

bool focusRangeIsAsciiUpper(QChar c)
{
    return c.unicode() >= 'A' && c.unicode() <= 'Z';
}

} // namespace

FocusModeRange FocusModeRange::paragraph(const QString &text, int pos)
{
    pos = qBound(0, pos, text.size());
    const int prevBreak = focusRangeLastMatch(focusRangeLineBreak(), text.left(pos));
    const int nextBreak = focusRangeFirstMatch(focusRangeLineBreak(), text.mid(pos));
    FocusModeRange range;
    range.start = prevBreak >= 0 ? prevBreak + 1 : 0;
    // The match offset counts from pos, so pos is added back: in "ab\ncd" with pos 1 the break is
    // at 1 in "b\ncd", and end is 2.
    range.end = nextBreak >= 0 ? pos + nextBreak : text.size();
    return range;
}

FocusModeRange FocusModeRange::sentence(const QString &text, int pos)
{
    pos = qBound(0, pos, text.size());
    const FocusModeRange para = paragraph(text, pos);
    const int prevSentence = focusRangeLastMatch(focusRangeSentenceBreak(), text.left(pos));
    const int nextSentence = focusRangeFirstMatch(focusRangeSentenceBreak(), text.mid(pos));
    // In "One. Two. Three" with pos 6, the period before is at 3 and the one after at 8, giving 4
    // to 9.
    const int sentenceStart = prevSentence >= 0 ? prevSentence + 1 : para.start;
    const int sentenceEnd = nextSentence >= 0 ? pos + nextSentence + 1 : para.end;

    FocusModeRange range;
    // The white space in the sentence pattern may be a line break, so a match can lie in another
    // paragraph.
    range.start = qMax(para.start, sentenceStart);
    range.end = qMin(para.end, sentenceEnd);
    if (pos < text.size()) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char(' ')) {
            const QString after = text.mid(pos).trimmed();
            if (text.left(pos + 1).trimmed().endsWith(QLatin1Char('.')) && !after.isEmpty()
                && focusRangeIsAsciiUpper(after.at(0)))
                range.end = pos;
        } else if (focusRangeIsAsciiUpper(c)) {
            const QString before = text.left(pos);
            // With pos 5 in that example, the text before it lacks the capital the pattern needs,
            // so the start is set here.
            if (before.endsWith(QLatin1Char(' ')) && before.trimmed().endsWith(QLatin1Char('.')))
                range.start = pos;
        }
    }
    return range;
}
