#include "utils/diff/TextMerge.h"

#include "utils/diff/QtDiffMatchPatch.h"

#include <QHash>
#include <QStringList>
#include <QVector>

namespace {

// The lines of a text, each with the line feed that ends it (the last one
// may have none).
QStringList splitLines(const QString &text)
{
    QStringList lines;
    int start = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n')) {
            lines << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < text.size())
        lines << text.mid(start);
    return lines;
}

// Every distinct line stands for one code point, so that a character diff of
// the coded texts is a diff of whole lines. Surrogates and U+0000 are left
// out; the last code point limits the distinct lines to about 1.1 million.
class LineCodes
{
public:
    static constexpr int MAX_LINES = 0x10FFFF - 0x800 - 1;

    bool code(const QStringList &lines, QString *coded)
    {
        QVector<uint> points;
        points.reserve(lines.size());
        for (const QString &line : lines) {
            auto found = m_codes.constFind(line);
            if (found == m_codes.constEnd()) {
                if (m_lines.size() >= MAX_LINES)
                    return false;
                found = m_codes.insert(line, m_lines.size());
                m_lines << line;
            }
            uint point = uint(found.value()) + 1;
            if (point >= 0xD800)
                point += 0x800;
            points << point;
        }
        *coded = QString::fromUcs4(points.constData(), points.size());
        return true;
    }

    QStringList decode(const QString &coded) const
    {
        QStringList lines;
        for (uint point : coded.toUcs4()) {
            if (point >= 0xD800 + 0x800)
                point -= 0x800;
            lines << m_lines.at(int(point) - 1);
        }
        return lines;
    }

private:
    QHash<QString, int> m_codes;
    QStringList m_lines;
};

// Lines [start, end) of the base give way to lines.
struct Hunk
{
    int start = 0;
    int end = 0;
    QStringList lines;
    bool isInsertion() const { return start == end; }
};

QVector<Hunk> hunksOf(const QString &codedBase, const QString &codedOther, const LineCodes &codes)
{
    QtDiffMatchPatch differ;
    const QList<QtDiff> diffs = differ.diffMain(codedBase, codedOther, false);
    QVector<Hunk> hunks;
    Hunk current;
    bool open = false;
    int at = 0;
    for (const QtDiff &diff : diffs) {
        const QString &text = diff.text();
        const int count = text.toUcs4().size();
        if (diff.operation() == QtDiff::EQUAL) {
            if (open)
                hunks << current;
            open = false;
            at += count;
            continue;
        }
        if (!open) {
            current = Hunk();
            current.start = current.end = at;
            open = true;
        }
        if (diff.operation() == QtDiff::DELETE) {
            current.end += count;
            at += count;
        } else {
            current.lines << codes.decode(text);
        }
    }
    if (open)
        hunks << current;
    return hunks;
}

// Whether a hunk touches the same base lines as the stretch [start, end):
// lines of both, or an insertion at one place within the other (two
// insertions at the same place included).
bool overlaps(const Hunk &hunk, int start, int end)
{
    if (hunk.start < end && start < hunk.end)
        return true;
    return hunk.isInsertion() && start == end && hunk.start == start;
}

// Which hunk comes first: the earlier one; at the same place an insertion
// before a change of lines, which it does not touch.
bool comesBefore(const Hunk &a, const Hunk &b)
{
    if (a.start != b.start)
        return a.start < b.start;
    return a.isInsertion() && !b.isInsertion();
}

// The base lines [start, end) with the hunks (all within them) applied.
QString applied(const QStringList &base, const QVector<Hunk> &hunks, int start, int end)
{
    QString text;
    int at = start;
    for (const Hunk &hunk : hunks) {
        for (int line = at; line < hunk.start; ++line)
            text += base.at(line);
        text += hunk.lines.join(QString());
        at = hunk.end;
    }
    for (int line = at; line < end; ++line)
        text += base.at(line);
    return text;
}

TextMerge::Result wholeConflict(const QString &base, const QString &mine, const QString &theirs)
{
    TextMerge::Result result;
    result.keepingMine = mine;
    result.keepingTheirs = theirs;
    result.conflicts << TextMerge::Conflict{base, mine, theirs, 0};
    return result;
}

} // namespace

TextMerge::Result TextMerge::merge(const QString &base, const QString &mine, const QString &theirs)
{
    Result result;
    if (mine == base || mine == theirs) {
        result.keepingMine = result.keepingTheirs = theirs;
        return result;
    }
    if (theirs == base) {
        result.keepingMine = result.keepingTheirs = mine;
        return result;
    }
    // A side that emptied the text is as often a write cut short as a
    // choice: it conflicts with every change of the other side.
    if (!base.isEmpty() && (mine.isEmpty() || theirs.isEmpty()))
        return wholeConflict(base, mine, theirs);

    const QStringList baseLines = splitLines(base);
    LineCodes codes;
    QString codedBase;
    QString codedMine;
    QString codedTheirs;
    if (!codes.code(baseLines, &codedBase) || !codes.code(splitLines(mine), &codedMine) ||
        !codes.code(splitLines(theirs), &codedTheirs))
        return wholeConflict(base, mine, theirs);
    const QVector<Hunk> ours = hunksOf(codedBase, codedMine, codes);
    const QVector<Hunk> others = hunksOf(codedBase, codedTheirs, codes);

    int i = 0;
    int j = 0;
    int baseAt = 0;
    while (i < ours.size() || j < others.size()) {
        const bool oursFirst =
            j >= others.size() || (i < ours.size() && !comesBefore(others.at(j), ours.at(i)));
        const Hunk &seed = oursFirst ? ours.at(i) : others.at(j);
        int start = seed.start;
        int end = seed.end;
        QVector<Hunk> mineHunks;
        QVector<Hunk> theirHunks;
        (oursFirst ? mineHunks : theirHunks) << seed;
        (oursFirst ? i : j)++;
        // Every hunk of either side that touches the stretch joins it, and
        // widens it.
        for (bool grew = true; grew;) {
            grew = false;
            while (i < ours.size() && overlaps(ours.at(i), start, end)) {
                mineHunks << ours.at(i);
                end = qMax(end, ours.at(i).end);
                ++i;
                grew = true;
            }
            while (j < others.size() && overlaps(others.at(j), start, end)) {
                theirHunks << others.at(j);
                end = qMax(end, others.at(j).end);
                ++j;
                grew = true;
            }
        }
        for (int line = baseAt; line < start; ++line) {
            result.keepingMine += baseLines.at(line);
            result.keepingTheirs += baseLines.at(line);
        }
        const QString mineVersion = applied(baseLines, mineHunks, start, end);
        const QString theirVersion = applied(baseLines, theirHunks, start, end);
        if (theirHunks.isEmpty() || mineVersion == theirVersion) {
            result.keepingMine += mineVersion;
            result.keepingTheirs += mineVersion;
        } else if (mineHunks.isEmpty()) {
            result.keepingMine += theirVersion;
            result.keepingTheirs += theirVersion;
        } else {
            Conflict conflict;
            conflict.base = applied(baseLines, QVector<Hunk>(), start, end);
            conflict.mine = mineVersion;
            conflict.theirs = theirVersion;
            conflict.mergedStart = result.keepingMine.size();
            result.conflicts << conflict;
            result.keepingMine += mineVersion;
            result.keepingTheirs += theirVersion;
        }
        baseAt = end;
    }
    for (int line = baseAt; line < baseLines.size(); ++line) {
        result.keepingMine += baseLines.at(line);
        result.keepingTheirs += baseLines.at(line);
    }
    return result;
}
