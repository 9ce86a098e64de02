#include "core/files/LineEndings.h"

#include "utils/diff/QtDiffMatchPatch.h"

#include <QHash>
#include <QStringList>
#include <QVector>

namespace {

// Lines stand for one character each in the texts compared line by line;
// the characters skip the surrogates, which the comparison reads as halves
// of one character.
const int FIRST_LINE_CHAR = 1;
const int SURROGATES_START = 0xD800;
const int SURROGATES_END = 0xE000;
const int LAST_LINE_CHAR = 0xFFFD;

bool lineChar(int id, QChar *out)
{
    int code = FIRST_LINE_CHAR + id;
    if (code >= SURROGATES_START)
        code += SURROGATES_END - SURROGATES_START;
    if (code > LAST_LINE_CHAR)
        return false;
    *out = QChar(code);
    return true;
}

// Each line of both texts as one character, equal lines as equal ones;
// false when the texts hold more different lines than there are characters.
bool linesAsChars(const QStringList &oldLines, const QStringList &newLines, QString *oldChars, QString *newChars)
{
    QHash<QString, int> ids;
    const auto encode = [&ids](const QStringList &lines, QString *chars) {
        chars->reserve(lines.size());
        for (const QString &line : lines) {
            auto found = ids.constFind(line);
            const int id = found != ids.constEnd() ? found.value() : int(ids.size());
            if (found == ids.constEnd())
                ids.insert(line, id);
            QChar c;
            if (!lineChar(id, &c))
                return false;
            chars->append(c);
        }
        return true;
    };
    return encode(oldLines, oldChars) && encode(newLines, newChars);
}

// How the lines of the new text come from those of the old one: for each
// new line, the old line it keeps, carries or takes the place of (-1 for a
// line added), and whether the comparison found it kept where it was.
struct LineSources
{
    QVector<int> source;
    QVector<bool> kept;
};

// One step of the comparison: lines kept, taken out or put in.
struct LineStep
{
    enum Kind { Keep, Remove, Add } kind;
    int count;
};

// The comparison of the texts line by line.
QVector<LineStep> compareLines(const QStringList &oldLines, const QStringList &newLines)
{
    QVector<LineStep> steps;
    QString oldChars;
    QString newChars;
    if (linesAsChars(oldLines, newLines, &oldChars, &newChars)) {
        QtDiffMatchPatch differ;
        for (const QtDiff &diff : differ.diffMain(oldChars, newChars, false)) {
            const int count = diff.text().size();
            if (diff.operation() == QtDiff::EQUAL)
                steps.append({LineStep::Keep, count});
            else if (diff.operation() == QtDiff::DELETE)
                steps.append({LineStep::Remove, count});
            else
                steps.append({LineStep::Add, count});
        }
        return steps;
    }
    // Too many different lines to compare them all: the lines the texts
    // begin and end with alike are kept, those between changed.
    int prefix = 0;
    const int shorter = qMin(oldLines.size(), newLines.size());
    while (prefix < shorter && oldLines.at(prefix) == newLines.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix &&
           oldLines.at(oldLines.size() - 1 - suffix) == newLines.at(newLines.size() - 1 - suffix))
        ++suffix;
    steps.append({LineStep::Keep, prefix});
    steps.append({LineStep::Remove, oldLines.size() - prefix - suffix});
    steps.append({LineStep::Add, newLines.size() - prefix - suffix});
    steps.append({LineStep::Keep, suffix});
    return steps;
}

// Kept lines pair up as the comparison found them, but for empty lines at
// the edge of a change: the comparison lines those up with any empty line,
// so they count as changed and find their own below. A line taken out in
// one place and put in at another (a moved line) pairs with itself, in
// order: a line that follows (or precedes) a moved line is first looked for
// right after (before) that line's old place. In each stretch that changed,
// the remaining new lines pair with the old ones they replace from the
// stretch's end backwards: the last line of a join takes the place of the
// last line joined.
LineSources sourceLines(const QStringList &oldLines, const QStringList &newLines)
{
    LineSources sources;
    sources.source = QVector<int>(newLines.size(), -1);
    sources.kept = QVector<bool>(newLines.size(), false);
    QVector<bool> removed(oldLines.size(), false);
    QVector<bool> oldUsed(oldLines.size(), false);
    struct Stretch
    {
        int removedStart = 0;
        int removed = 0;
        int addedStart = 0;
        int added = 0;
    };
    QVector<Stretch> stretches;
    int oldLine = 0;
    int newLine = 0;
    Stretch open;
    const auto closeStretch = [&]() {
        if (open.removed > 0 || open.added > 0)
            stretches.append(open);
        open = Stretch();
    };
    const auto change = [&](int count) {
        if (open.removed == 0)
            open.removedStart = oldLine;
        if (open.added == 0)
            open.addedStart = newLine;
        for (int i = 0; i < count; ++i)
            removed[oldLine + i] = true;
        open.removed += count;
        open.added += count;
        oldLine += count;
        newLine += count;
    };

    const QVector<LineStep> steps = compareLines(oldLines, newLines);
    for (int step = 0; step < steps.size(); ++step) {
        const LineStep &at = steps.at(step);
        if (at.kind == LineStep::Remove) {
            if (open.removed == 0)
                open.removedStart = oldLine;
            for (int i = 0; i < at.count; ++i)
                removed[oldLine + i] = true;
            open.removed += at.count;
            oldLine += at.count;
            continue;
        }
        if (at.kind == LineStep::Add) {
            if (open.added == 0)
                open.addedStart = newLine;
            open.added += at.count;
            newLine += at.count;
            continue;
        }
        // Kept lines; the empty ones at an edge next to a change join it.
        int first = 0;
        int last = at.count;
        if (step > 0) {
            while (first < last && oldLines.at(oldLine + first).isEmpty())
                ++first;
        }
        if (step + 1 < steps.size()) {
            while (last > first && oldLines.at(oldLine + last - 1).isEmpty())
                --last;
        }
        change(first);
        if (last > first)
            closeStretch();
        for (int i = first; i < last; ++i) {
            sources.kept[newLine] = true;
            sources.source[newLine++] = oldLine++;
        }
        change(at.count - last);
    }
    closeStretch();

    // Moved lines.
    const auto take = [&](int line, int from) {
        if (from < 0 || from >= oldLines.size() || !removed.at(from) || oldUsed.at(from) ||
            oldLines.at(from) != newLines.at(line))
            return false;
        sources.source[line] = from;
        oldUsed[from] = true;
        return true;
    };
    QHash<QString, QVector<int>> removedByText;
    for (int i = 0; i < oldLines.size(); ++i) {
        if (removed.at(i))
            removedByText[oldLines.at(i)].append(i);
    }
    const auto takeFirstOfText = [&](int line) {
        auto found = removedByText.find(newLines.at(line));
        if (found == removedByText.end())
            return;
        for (const int from : qAsConst(*found)) {
            if (take(line, from))
                return;
        }
    };
    if (!removedByText.isEmpty()) {
        // After the line before it; lines with text anywhere; before the
        // line after it; then empty lines anywhere too.
        for (const Stretch &stretch : qAsConst(stretches)) {
            for (int i = stretch.addedStart; i < stretch.addedStart + stretch.added; ++i) {
                if (sources.source.at(i) >= 0)
                    continue;
                if (i > 0 && sources.source.at(i - 1) >= 0 && take(i, sources.source.at(i - 1) + 1))
                    continue;
                if (!newLines.at(i).isEmpty())
                    takeFirstOfText(i);
            }
        }
        for (int s = stretches.size() - 1; s >= 0; --s) {
            const Stretch &stretch = stretches.at(s);
            for (int i = stretch.addedStart + stretch.added - 1; i >= stretch.addedStart; --i) {
                if (sources.source.at(i) < 0 && i + 1 < newLines.size() && sources.source.at(i + 1) >= 0)
                    take(i, sources.source.at(i + 1) - 1);
            }
        }
        for (const Stretch &stretch : qAsConst(stretches)) {
            for (int i = stretch.addedStart; i < stretch.addedStart + stretch.added; ++i) {
                if (sources.source.at(i) < 0)
                    takeFirstOfText(i);
            }
        }
    }
    // The rest of each stretch, from its end.
    for (const Stretch &stretch : qAsConst(stretches)) {
        int oldAt = stretch.removedStart + stretch.removed - 1;
        for (int i = stretch.addedStart + stretch.added - 1; i >= stretch.addedStart; --i) {
            if (sources.source.at(i) >= 0)
                continue;
            while (oldAt >= stretch.removedStart && oldUsed.at(oldAt))
                --oldAt;
            if (oldAt < stretch.removedStart)
                break;
            sources.source[i] = oldAt;
            oldUsed[oldAt] = true;
        }
    }
    return sources;
}

// The UTF-8 forms of the separators counted as line endings, with their kinds.
struct SeparatorBytes
{
    const char *bytes;
    LineEndings::Kind kind;
    ushort unicode;
};
const SeparatorBytes SEPARATORS[] = {
    {"\xE2\x80\xA8", LineEndings::LineSeparator, 0x2028},
    {"\xE2\x80\xA9", LineEndings::ParagraphSeparator, 0x2029},
    {"\xEF\xB7\x90", LineEndings::FrameStart, 0xFDD0},
    {"\xEF\xB7\x91", LineEndings::FrameEnd, 0xFDD1},
};

} // namespace

void LineEndings::Scanner::feed(const char *data, int size)
{
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
        if (!m_partial.isEmpty()) {
            m_partial.append(c);
            bool prefix = false;
            for (const SeparatorBytes &separator : SEPARATORS) {
                if (!QByteArray::fromRawData(separator.bytes, 3).startsWith(m_partial))
                    continue;
                prefix = true;
                if (m_partial.size() == 3) {
                    m_kinds.append(char(separator.kind));
                    m_partial.clear();
                }
                break;
            }
            if (prefix)
                continue;
            // Another character: the byte is looked at anew.
            m_partial.clear();
        }
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n') {
                m_kinds.append(char(CrLf));
                continue;
            }
            m_kinds.append(char(Cr));
        }
        if (c == '\r')
            m_pendingCr = true;
        else if (c == '\n')
            m_kinds.append(char(Lf));
        else if (c == '\xE2' || c == '\xEF')
            m_partial.append(c);
    }
}

LineEndings LineEndings::Scanner::result() const
{
    if (!m_pendingCr)
        return fromKinds(m_kinds);
    QByteArray kinds = m_kinds;
    kinds.append(char(Cr));
    return fromKinds(kinds);
}

LineEndings LineEndings::scan(const QByteArray &bytes)
{
    Scanner scanner;
    scanner.feed(bytes.constData(), bytes.size());
    return scanner.result();
}

QString LineEndings::unified(QString text)
{
    bool separators = false;
    bool carriageReturns = false;
    for (const QChar c : qAsConst(text)) {
        switch (c.unicode()) {
        case u'\r':
            carriageReturns = true;
            break;
        case 0x2028:
        case 0x2029:
        case 0xFDD0:
        case 0xFDD1:
            separators = true;
            break;
        default:
            break;
        }
    }
    if (carriageReturns) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    if (separators) {
        for (const SeparatorBytes &separator : SEPARATORS)
            text.replace(QChar(separator.unicode), QLatin1Char('\n'));
    }
    return text;
}

bool LineEndings::isSeparator(Kind kind)
{
    return kind == LineSeparator || kind == ParagraphSeparator || kind == FrameStart || kind == FrameEnd;
}

LineEndings LineEndings::fromKinds(const QByteArray &kinds, bool keepRecord)
{
    int lf = 0;
    int crlf = 0;
    int cr = 0;
    int separators = 0;
    for (const char kind : kinds) {
        if (kind == Lf)
            ++lf;
        else if (kind == CrLf)
            ++crlf;
        else if (kind == Cr)
            ++cr;
        else
            ++separators;
    }
    LineEndings endings;
    endings.m_kind = crlf > lf && crlf >= cr ? CrLf : (cr > lf && cr > crlf ? Cr : Lf);
    const int kindsPresent = (lf > 0) + (crlf > 0) + (cr > 0);
    if (kindsPresent > 1 || separators > 0 || keepRecord)
        endings.m_mixed = kinds;
    return endings;
}

LineEndings::Kind LineEndings::kindAt(int line) const
{
    if (line >= 0 && line < m_mixed.size())
        return Kind(m_mixed.at(line));
    return m_kind;
}

QString LineEndings::applied(const QString &text) const
{
    if (isUniform() && m_kind == Lf)
        return text;
    QString out;
    out.reserve(text.size() + (m_kind == Lf ? 0 : text.count(QLatin1Char('\n'))));
    int line = 0;
    int from = 0;
    for (int at = text.indexOf(QLatin1Char('\n')); at >= 0; at = text.indexOf(QLatin1Char('\n'), from)) {
        out.append(text.midRef(from, at - from));
        switch (kindAt(line++)) {
        case Lf:
            out.append(QLatin1Char('\n'));
            break;
        case CrLf:
            out.append(QLatin1String("\r\n"));
            break;
        case Cr:
            out.append(QLatin1Char('\r'));
            break;
        case LineSeparator:
            out.append(QChar(0x2028));
            break;
        case ParagraphSeparator:
            out.append(QChar(0x2029));
            break;
        case FrameStart:
            out.append(QChar(0xFDD0));
            break;
        case FrameEnd:
            out.append(QChar(0xFDD1));
            break;
        }
        from = at + 1;
    }
    out.append(text.midRef(from));
    return out;
}

LineEndings LineEndings::adaptedTo(const QString &oldText, const QString &newText) const
{
    if (isUniform() || oldText == newText)
        return *this;
    const QStringList oldLines = oldText.split(QLatin1Char('\n'));
    const QStringList newLines = newText.split(QLatin1Char('\n'));
    const LineSources sources = sourceLines(oldLines, newLines);
    // The last line of a text has no ending.
    const int oldEndings = oldLines.size() - 1;
    const int newEndings = newLines.size() - 1;
    const auto ownEnding = [&](int line, Kind *kind) {
        const int from = sources.source.at(line);
        if (from < 0 || from >= oldEndings)
            return false;
        *kind = kindAt(from);
        return true;
    };
    // A line written anew never gets a separator: the file's main ending.
    const auto plain = [this](Kind kind) { return isSeparator(kind) ? m_kind : kind; };
    QByteArray kinds;
    kinds.reserve(newEndings);
    Kind previous = m_kind;
    for (int line = 0; line < newEndings; ++line) {
        Kind kind = m_kind;
        if (!ownEnding(line, &kind)) {
            // A line of an edit without one of its own: the nearest line of
            // the same edit that has one, after it, else before it; a line
            // added alone ends as the line before it.
            bool found = false;
            for (int next = line + 1; !found && next < newEndings && !sources.kept.at(next); ++next)
                found = ownEnding(next, &kind);
            for (int before = line - 1; !found && before >= 0 && !sources.kept.at(before); --before)
                found = ownEnding(before, &kind);
            kind = plain(found ? kind : previous);
        }
        kinds.append(char(kind));
        previous = kind;
    }
    // The record stays, even where every line ends alike now: an edit back
    // finds each line's own ending in it. New lines still end as most
    // lines of the file did.
    LineEndings adapted = fromKinds(kinds, true);
    adapted.m_kind = m_kind;
    return adapted;
}
