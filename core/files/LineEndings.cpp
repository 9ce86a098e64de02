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

// For each line of the new text, the line of the old text it keeps or takes
// the place of (-1 for a line added): kept lines pair up as the comparison
// found them; in each stretch that changed, the new lines pair with the old
// ones they replace in order.
QVector<int> sourceLines(const QStringList &oldLines, const QStringList &newLines)
{
    QVector<int> source(newLines.size(), -1);
    int oldLine = 0;
    int newLine = 0;
    int removedStart = 0;
    int removed = 0;
    int addedStart = 0;
    int added = 0;
    const auto pairChanged = [&]() {
        for (int i = 0; i < added && i < removed; ++i)
            source[addedStart + i] = removedStart + i;
        removed = 0;
        added = 0;
    };
    const auto keep = [&](int count) {
        pairChanged();
        for (int i = 0; i < count; ++i)
            source[newLine++] = oldLine++;
    };
    const auto remove = [&](int count) {
        if (removed == 0)
            removedStart = oldLine;
        removed += count;
        oldLine += count;
    };
    const auto add = [&](int count) {
        if (added == 0)
            addedStart = newLine;
        added += count;
        newLine += count;
    };

    QString oldChars;
    QString newChars;
    if (linesAsChars(oldLines, newLines, &oldChars, &newChars)) {
        QtDiffMatchPatch differ;
        for (const QtDiff &diff : differ.diffMain(oldChars, newChars, false)) {
            const int count = diff.text().size();
            if (diff.operation() == QtDiff::EQUAL)
                keep(count);
            else if (diff.operation() == QtDiff::DELETE)
                remove(count);
            else
                add(count);
        }
        pairChanged();
        return source;
    }
    // Too many different lines to compare them all: the lines the texts
    // begin and end with alike are kept, those between pair in order.
    int prefix = 0;
    const int shorter = qMin(oldLines.size(), newLines.size());
    while (prefix < shorter && oldLines.at(prefix) == newLines.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix &&
           oldLines.at(oldLines.size() - 1 - suffix) == newLines.at(newLines.size() - 1 - suffix))
        ++suffix;
    keep(prefix);
    remove(oldLines.size() - prefix - suffix);
    add(newLines.size() - prefix - suffix);
    keep(suffix);
    pairChanged();
    return source;
}

} // namespace

void LineEndings::Scanner::feed(const char *data, int size)
{
    for (int i = 0; i < size; ++i) {
        const char c = data[i];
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
    if (!text.contains(QLatin1Char('\r')))
        return text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

LineEndings LineEndings::fromKinds(const QByteArray &kinds)
{
    int lf = 0;
    int crlf = 0;
    int cr = 0;
    for (const char kind : kinds) {
        if (kind == Lf)
            ++lf;
        else if (kind == CrLf)
            ++crlf;
        else
            ++cr;
    }
    LineEndings endings;
    endings.m_kind = crlf > lf && crlf >= cr ? CrLf : (cr > lf && cr > crlf ? Cr : Lf);
    const int kindsPresent = (lf > 0) + (crlf > 0) + (cr > 0);
    if (kindsPresent > 1)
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
    const QVector<int> source = sourceLines(oldLines, newLines);
    // The last line of a text has no ending.
    const int oldEndings = oldLines.size() - 1;
    QByteArray kinds;
    kinds.reserve(newLines.size() - 1);
    Kind previous = m_kind;
    for (int line = 0; line + 1 < newLines.size(); ++line) {
        const int from = source.at(line);
        const Kind kind = from >= 0 && from < oldEndings ? kindAt(from) : previous;
        kinds.append(char(kind));
        previous = kind;
    }
    LineEndings adapted = fromKinds(kinds);
    // A text whose lines all end alike now is still written with the
    // file's main ending where it gets new lines.
    if (adapted.isUniform() && kinds.isEmpty())
        adapted.m_kind = m_kind;
    return adapted;
}
