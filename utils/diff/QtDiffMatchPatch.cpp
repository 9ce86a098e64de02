#include "utils/diff/QtDiffMatchPatch.h"

#include "utils/QtLog.h"
#include "utils/diff/DiffMatchPatchEngine.h"

#include <QVector>

#include <cstring>

namespace {

// The code points of a text; false for a lone surrogate, which has none.
bool qtDiffToCodePoints(const QString &text, DiffMatchPatchEngine::Text *codePoints)
{
    codePoints->clear();
    codePoints->reserve(static_cast<std::size_t>(text.size()));
    const QChar *chars = text.constData();
    const int length = text.size();
    for (int i = 0; i < length; ++i) {
        const ushort unit = chars[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < length && QChar::isLowSurrogate(chars[i + 1].unicode())) {
            codePoints->push_back(QChar::surrogateToUcs4(unit, chars[i + 1].unicode()));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            return false;
        } else {
            codePoints->push_back(unit);
        }
    }
    return true;
}

DiffMatchPatchEngine::Text qtDiffToCodePoints(const QString &text)
{
    DiffMatchPatchEngine::Text codePoints;
    if (!qtDiffToCodePoints(text, &codePoints)) {
        // Only for diffs shown to the user: a lone surrogate as U+FFFD.
        const QVector<uint> replaced = text.toUcs4();
        codePoints.assign(replaced.begin(), replaced.end());
    }
    return codePoints;
}

// The unchanged start and end of two texts, in UTF-16 units and in code
// points, never splitting a surrogate pair; valid is false when either end
// holds a lone surrogate.
struct QtDiffCommonEnds
{
    int prefixUnits = 0;
    int suffixUnits = 0;
    std::size_t prefixCodePoints = 0;
    std::size_t suffixCodePoints = 0;
    bool valid = true;
};

// The code points of text[from, to); false for a lone surrogate.
bool qtDiffCountCodePoints(const QString &text, int from, int to, std::size_t *count)
{
    const QChar *chars = text.constData();
    *count = 0;
    for (int i = from; i < to; ++i) {
        if (chars[i].isHighSurrogate()) {
            if (i + 1 >= to || !chars[i + 1].isLowSurrogate())
                return false;
            ++i;
        } else if (chars[i].isLowSurrogate()) {
            return false;
        }
        ++*count;
    }
    return true;
}

QtDiffCommonEnds qtDiffCommonEnds(const QString &text1, const QString &text2)
{
    QtDiffCommonEnds ends;
    const QChar *a = text1.constData();
    const QChar *b = text2.constData();
    const int length1 = text1.size();
    const int length2 = text2.size();
    const int shorter = qMin(length1, length2);
    // Whole blocks first: memcmp is much faster than a loop of compares.
    const int block = 256;
    int prefix = 0;
    while (prefix + block <= shorter && std::memcmp(a + prefix, b + prefix, block * sizeof(QChar)) == 0)
        prefix += block;
    while (prefix < shorter && a[prefix] == b[prefix])
        ++prefix;
    if (prefix > 0 && a[prefix - 1].isHighSurrogate())
        --prefix;
    int suffix = 0;
    const int room = shorter - prefix;
    while (suffix + block <= room
           && std::memcmp(a + length1 - suffix - block, b + length2 - suffix - block, block * sizeof(QChar)) == 0)
        suffix += block;
    while (suffix < room && a[length1 - 1 - suffix] == b[length2 - 1 - suffix])
        ++suffix;
    if (suffix > 0 && a[length1 - suffix].isLowSurrogate())
        --suffix;
    ends.prefixUnits = prefix;
    ends.suffixUnits = suffix;
    ends.valid = qtDiffCountCodePoints(text1, 0, prefix, &ends.prefixCodePoints)
        && qtDiffCountCodePoints(text1, length1 - suffix, length1, &ends.suffixCodePoints);
    return ends;
}

QString qtDiffFromCodePoints(const DiffMatchPatchEngine::Text &text)
{
    if (text.empty())
        return QStringLiteral("");
    return QString::fromUcs4(reinterpret_cast<const uint *>(text.data()), static_cast<int>(text.size()));
}

} // namespace

class QtDiffMatchPatchPrivate
{
public:
    DiffMatchPatchEngine engine;
};

QtDiffMatchPatch::QtDiffMatchPatch()
    : d(std::make_unique<QtDiffMatchPatchPrivate>())
{
}

QtDiffMatchPatch::~QtDiffMatchPatch() = default;

QList<QtDiff> QtDiffMatchPatch::diffMain(const QString &text1, const QString &text2, bool checkLines)
{
    QList<QtDiff> result;
    const DiffMatchPatchEngine::Diffs diffs =
        d->engine.diffMain(qtDiffToCodePoints(text1), qtDiffToCodePoints(text2), checkLines);
    for (const DiffMatchPatchEngine::Diff &diff : diffs)
        result << QtDiff(static_cast<QtDiff::Operation>(diff.operation), qtDiffFromCodePoints(diff.text));
    return result;
}

QString QtDiffMatchPatch::diffDelta(const QString &text1, const QString &text2, bool *ok)
{
    *ok = false;
    // Most steps change little of a long text: only the changed middles and
    // a short piece of each unchanged end go through the engine. The pieces
    // are longer than any edit, so the engine decides exactly as it would on
    // the whole texts; the delta then counts the whole ends.
    const QtDiffCommonEnds ends = qtDiffCommonEnds(text1, text2);
    const int middle1 = text1.size() - ends.prefixUnits - ends.suffixUnits;
    const int middle2 = text2.size() - ends.prefixUnits - ends.suffixUnits;
    // Counted in UTF-16 units: at least one code point more than the middles
    // hold, even when the piece is all surrogate pairs.
    const int piece = 2 * (middle1 + middle2) + 2;
    int prefixStart = qMax(0, ends.prefixUnits - piece);
    if (prefixStart > 0 && text1.at(prefixStart).isLowSurrogate())
        --prefixStart;
    const int suffixStart = text1.size() - ends.suffixUnits;
    int suffixLength = qMin(ends.suffixUnits, piece);
    if (suffixLength < ends.suffixUnits && text1.at(suffixStart + suffixLength).isLowSurrogate())
        ++suffixLength;
    const QString prefixPiece = text1.mid(prefixStart, ends.prefixUnits - prefixStart);
    const QString suffixPiece = text1.mid(suffixStart, suffixLength);

    DiffMatchPatchEngine::Text codePoints1;
    DiffMatchPatchEngine::Text codePoints2;
    std::size_t prefixPieceCodePoints = 0;
    std::size_t suffixPieceCodePoints = 0;
    // A lone surrogate has no code point: such a text would not come back
    // as it was.
    if (!ends.valid
        || !qtDiffToCodePoints(prefixPiece + text1.midRef(ends.prefixUnits, middle1) + suffixPiece, &codePoints1)
        || !qtDiffToCodePoints(prefixPiece + text2.midRef(ends.prefixUnits, middle2) + suffixPiece, &codePoints2)
        || !qtDiffCountCodePoints(prefixPiece, 0, prefixPiece.size(), &prefixPieceCodePoints)
        || !qtDiffCountCodePoints(suffixPiece, 0, suffixPiece.size(), &suffixPieceCodePoints)) {
        QtLog::critical() << "QtDiffMatchPatchPrivate::diffDelta - text is not valid UTF-16";
        return QString();
    }
    const DiffMatchPatchEngine::Diffs diffs = d->engine.diffMain(codePoints1, codePoints2, true);
    const QString delta = qtDiffFromCodePoints(
        DiffMatchPatchEngine::diffToDelta(diffs, ends.prefixCodePoints - prefixPieceCodePoints,
                                          ends.suffixCodePoints - suffixPieceCodePoints));
    *ok = true;
    return delta;
}

QString QtDiffMatchPatch::applyDiffDelta(const QString &delta, const QString &text1, bool *ok)
{
    *ok = false;
    DiffMatchPatchEngine::Text source;
    DiffMatchPatchEngine::Text deltaCodePoints;
    DiffMatchPatchEngine::Diffs diffs;
    std::string error = "text is not valid UTF-16";
    if (!qtDiffToCodePoints(text1, &source) || !qtDiffToCodePoints(delta, &deltaCodePoints)
        || !DiffMatchPatchEngine::diffFromDelta(source, deltaCodePoints, &diffs, &error)) {
        QtLog::critical() << "QtDiffMatchPatchPrivate::applyDiffDelta - " << QString::fromStdString(error);
        return QString();
    }
    DiffMatchPatchEngine::Text result;
    if (!d->engine.patchApply(d->engine.patchMake(diffs), source, &result, &error)) {
        QtLog::critical() << "QtDiffMatchPatchPrivate::applyDiffDelta - " << QString::fromStdString(error);
        return QString();
    }
    *ok = true;
    return qtDiffFromCodePoints(result);
}

double QtDiffMatchPatch::diffTimeout() const
{
    return d->engine.diffTimeout;
}

void QtDiffMatchPatch::setDiffTimeout(double seconds)
{
    d->engine.diffTimeout = seconds;
}
