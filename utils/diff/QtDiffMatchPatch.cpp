#include "utils/diff/QtDiffMatchPatch.h"

#include "utils/QtLog.h"
#include "utils/diff/DiffMatchPatchEngine.h"

#include <QTextCodec>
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

namespace {

// The differences of the changed middles of two texts, with the number of
// unchanged code points before and after them; false for a lone surrogate.
bool qtDiffMiddles(const DiffMatchPatchEngine &engine, const QString &text1, const QString &text2,
                   DiffMatchPatchEngine::Diffs *diffs, std::size_t *leadingEqual, std::size_t *trailingEqual)
{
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
        || !qtDiffCountCodePoints(suffixPiece, 0, suffixPiece.size(), &suffixPieceCodePoints))
        return false;
    *diffs = engine.diffMain(codePoints1, codePoints2, true);
    *leadingEqual = ends.prefixCodePoints - prefixPieceCodePoints;
    *trailingEqual = ends.suffixCodePoints - suffixPieceCodePoints;
    return true;
}

// The same differences seen from the other text: what was inserted is
// deleted and the other way round.
DiffMatchPatchEngine::Diffs qtDiffReversed(DiffMatchPatchEngine::Diffs diffs)
{
    for (DiffMatchPatchEngine::Diff &diff : diffs) {
        if (diff.operation == DiffMatchPatchEngine::Insert)
            diff.operation = DiffMatchPatchEngine::Delete;
        else if (diff.operation == DiffMatchPatchEngine::Delete)
            diff.operation = DiffMatchPatchEngine::Insert;
    }
    return diffs;
}

// Appends one piece of a delta, the unchanged code points before it included.
void qtDiffAppendDelta(DiffMatchPatchEngine::Text *delta, const DiffMatchPatchEngine::Diffs &diffs,
                       std::size_t leadingEqual)
{
    if (!delta->empty())
        delta->push_back(U'\t');
    *delta += DiffMatchPatchEngine::diffToDelta(diffs, leadingEqual, 0);
}

bool qtDiffSameUnits(const QString &text1, int from1, const QString &text2, int from2, int length)
{
    return length == 0 || std::memcmp(text1.constData() + from1, text2.constData() + from2, length * sizeof(QChar)) == 0;
}

} // namespace

QString QtDiffMatchPatch::diffDelta(const QString &text1, const QString &text2, bool *ok)
{
    *ok = false;
    DiffMatchPatchEngine::Diffs diffs;
    std::size_t leadingEqual = 0;
    std::size_t trailingEqual = 0;
    if (!qtDiffMiddles(d->engine, text1, text2, &diffs, &leadingEqual, &trailingEqual)) {
        QtLog::critical() << "QtDiffMatchPatchPrivate::diffDelta - text is not valid UTF-16";
        return QString();
    }
    const QString delta = qtDiffFromCodePoints(DiffMatchPatchEngine::diffToDelta(diffs, leadingEqual, trailingEqual));
    *ok = true;
    return delta;
}

bool QtDiffMatchPatch::diffDeltas(const QString &text1, const QString &text2, QString *forward, QString *backward)
{
    DiffMatchPatchEngine::Diffs diffs;
    std::size_t leadingEqual = 0;
    std::size_t trailingEqual = 0;
    if (!qtDiffMiddles(d->engine, text1, text2, &diffs, &leadingEqual, &trailingEqual)) {
        QtLog::critical() << "QtDiffMatchPatchPrivate::diffDeltas - text is not valid UTF-16";
        return false;
    }
    *forward = qtDiffFromCodePoints(DiffMatchPatchEngine::diffToDelta(diffs, leadingEqual, trailingEqual));
    *backward = qtDiffFromCodePoints(
        DiffMatchPatchEngine::diffToDelta(qtDiffReversed(diffs), leadingEqual, trailingEqual));
    return true;
}

bool QtDiffMatchPatch::diffDeltasOfRegions(const QString &text1, const QString &text2,
                                           const QVector<QtDiffRegion> &regions, QString *forward,
                                           QString *backward)
{
    DiffMatchPatchEngine::Text deltaForward;
    DiffMatchPatchEngine::Text deltaBackward;
    // Unchanged code points not yet written to the deltas.
    std::size_t unchanged = 0;
    int end1 = 0;
    int end2 = 0;
    for (const QtDiffRegion &region : regions) {
        const int gap = region.start1 - end1;
        if (gap < 0 || region.start2 - end2 != gap || region.length1 < 0 || region.length2 < 0
            || region.start1 + region.length1 > text1.size() || region.start2 + region.length2 > text2.size()
            || !qtDiffSameUnits(text1, end1, text2, end2, gap))
            return false;
        std::size_t gapCodePoints = 0;
        DiffMatchPatchEngine::Text piece1;
        DiffMatchPatchEngine::Text piece2;
        if (!qtDiffCountCodePoints(text1, end1, region.start1, &gapCodePoints)
            || !qtDiffToCodePoints(text1.mid(region.start1, region.length1), &piece1)
            || !qtDiffToCodePoints(text2.mid(region.start2, region.length2), &piece2))
            return false;
        unchanged += gapCodePoints;
        DiffMatchPatchEngine::Diffs diffs = d->engine.diffMain(piece1, piece2, true);
        // The region's unchanged end joins the unchanged run after it.
        std::size_t trailing = 0;
        if (!diffs.empty() && diffs.back().operation == DiffMatchPatchEngine::Equal) {
            trailing = diffs.back().text.size();
            diffs.pop_back();
        }
        if (diffs.empty()) {
            unchanged += trailing;
        } else {
            qtDiffAppendDelta(&deltaForward, diffs, unchanged);
            qtDiffAppendDelta(&deltaBackward, qtDiffReversed(diffs), unchanged);
            unchanged = trailing;
        }
        end1 = region.start1 + region.length1;
        end2 = region.start2 + region.length2;
    }
    const int tail = text1.size() - end1;
    std::size_t tailCodePoints = 0;
    if (text2.size() - end2 != tail || !qtDiffSameUnits(text1, end1, text2, end2, tail)
        || !qtDiffCountCodePoints(text1, end1, text1.size(), &tailCodePoints))
        return false;
    unchanged += tailCodePoints;
    if (unchanged > 0) {
        qtDiffAppendDelta(&deltaForward, {}, unchanged);
        qtDiffAppendDelta(&deltaBackward, {}, unchanged);
    }
    *forward = qtDiffFromCodePoints(deltaForward);
    *backward = qtDiffFromCodePoints(deltaBackward);
    return true;
}

namespace {

bool qtDiffFromDelta(const QString &delta, const QString &text1, DiffMatchPatchEngine::Diffs *diffs)
{
    DiffMatchPatchEngine::Text source;
    DiffMatchPatchEngine::Text deltaCodePoints;
    std::string error = "text is not valid UTF-16";
    if (!qtDiffToCodePoints(text1, &source) || !qtDiffToCodePoints(delta, &deltaCodePoints)
        || !DiffMatchPatchEngine::diffFromDelta(source, deltaCodePoints, diffs, &error)) {
        QtLog::critical() << "QtDiffMatchPatchPrivate::applyDiffDelta - " << QString::fromStdString(error);
        return false;
    }
    return true;
}

} // namespace

namespace {

// Moves *at past count code points of text; false past its end or at a lone
// surrogate, which has no code point.
bool qtDiffSkipCodePoints(const QString &text, int *at, qint64 count)
{
    const QChar *chars = text.constData();
    const int length = text.size();
    int i = *at;
    for (qint64 n = 0; n < count; ++n) {
        if (i >= length)
            return false;
        const ushort unit = chars[i].unicode();
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 >= length || !QChar::isLowSurrogate(chars[i + 1].unicode()))
                return false;
            i += 2;
        } else if (QChar::isLowSurrogate(unit)) {
            return false;
        } else {
            ++i;
        }
    }
    *at = i;
    return true;
}

// The count of a "=n" or "-n" token: digits only, at most limit.
bool qtDiffParseCount(const QChar *digits, int length, qint64 limit, qint64 *count)
{
    if (length == 0)
        return false;
    qint64 value = 0;
    for (int i = 0; i < length; ++i) {
        const ushort c = digits[i].unicode();
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        if (value > limit)
            return false;
    }
    *count = value;
    return true;
}

int qtDiffHexValue(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The inserted text of a "+text" token, percent-decoded: runs of %XX are
// UTF-8. A broken escape, broken UTF-8 or a lone surrogate refuses it.
bool qtDiffDecodeInserted(const QChar *encoded, int length, QString *decoded)
{
    decoded->reserve(length);
    int i = 0;
    while (i < length) {
        const ushort unit = encoded[i].unicode();
        if (unit != '%') {
            if (QChar::isHighSurrogate(unit)) {
                if (i + 1 >= length || !encoded[i + 1].isLowSurrogate())
                    return false;
                decoded->append(encoded[i]);
                ++i;
            } else if (QChar::isLowSurrogate(unit)) {
                return false;
            }
            decoded->append(encoded[i]);
            ++i;
            continue;
        }
        QByteArray bytes;
        while (i < length && encoded[i] == QLatin1Char('%')) {
            const int high = i + 1 < length ? qtDiffHexValue(encoded[i + 1].unicode()) : -1;
            const int low = i + 2 < length ? qtDiffHexValue(encoded[i + 2].unicode()) : -1;
            if (high < 0 || low < 0)
                return false;
            bytes.append(static_cast<char>(high * 16 + low));
            i += 3;
        }
        QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
        const QString text = QTextCodec::codecForMib(106)->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars != 0 || state.remainingChars != 0)
            return false;
        decoded->append(text);
    }
    return true;
}

} // namespace

bool QtDiffMatchPatch::placesOfDelta(const QString &delta, const QString &text1, QVector<QtDiffPlace> *places,
                                     QString *text2)
{
    QVector<QtDiffPlace> found;
    QString made;
    if (text2)
        made.reserve(text1.size() + delta.size());
    const QChar *chars = delta.constData();
    const int deltaLength = delta.size();
    int pointer = 0; // in text1's UTF-16 units
    int tokenStart = 0;
    while (tokenStart <= deltaLength) {
        int tokenEnd = tokenStart;
        while (tokenEnd < deltaLength && chars[tokenEnd] != QLatin1Char('\t'))
            ++tokenEnd;
        const int tokenLength = tokenEnd - tokenStart;
        const QChar *token = chars + tokenStart;
        tokenStart = tokenEnd + 1;
        // Blank tokens are fine (from a trailing tab).
        if (tokenLength == 0)
            continue;
        const ushort operation = token[0].unicode();
        const int at = pointer;
        QString inserted;
        if (operation == '+') {
            if (!qtDiffDecodeInserted(token + 1, tokenLength - 1, &inserted))
                return false;
        } else if (operation == '-' || operation == '=') {
            // A code point takes one or two units: the count is at most the
            // units left.
            qint64 count = 0;
            if (!qtDiffParseCount(token + 1, tokenLength - 1, text1.size() - pointer, &count)
                || !qtDiffSkipCodePoints(text1, &pointer, count))
                return false;
            if (operation == '=') {
                if (text2)
                    made.append(text1.constData() + at, pointer - at);
                continue;
            }
        } else {
            return false;
        }
        if (text2)
            made.append(inserted);
        if (!places)
            continue;
        // A deletion and an insertion at one place make one place.
        if (found.isEmpty() || found.last().start1 + found.last().length1 != at)
            found.append({at, 0, QString()});
        QtDiffPlace &place = found.last();
        place.length1 += pointer - at;
        place.text += inserted;
    }
    if (pointer != text1.size())
        return false;
    if (places)
        *places = std::move(found);
    if (text2)
        *text2 = made.isNull() ? QStringLiteral("") : std::move(made);
    return true;
}

QString QtDiffMatchPatch::applyDiffDelta(const QString &delta, const QString &text1, bool *ok)
{
    // A delta that fits text1 names every character of it: the result is the
    // kept and inserted runs in order.
    QString text2;
    *ok = placesOfDelta(delta, text1, nullptr, &text2);
    if (!*ok) {
        QtLog::critical() << "QtDiffMatchPatchPrivate::applyDiffDelta - the delta is malformed or does not fit the text";
        return QString();
    }
    return text2;
}

QList<QtDiff> QtDiffMatchPatch::diffsOfDelta(const QString &delta, const QString &text1, bool *ok)
{
    *ok = false;
    DiffMatchPatchEngine::Diffs diffs;
    if (!qtDiffFromDelta(delta, text1, &diffs))
        return {};
    QList<QtDiff> result;
    result.reserve(static_cast<int>(diffs.size()));
    for (const DiffMatchPatchEngine::Diff &diff : diffs)
        result << QtDiff(static_cast<QtDiff::Operation>(diff.operation), qtDiffFromCodePoints(diff.text));
    *ok = true;
    return result;
}

double QtDiffMatchPatch::diffTimeout() const
{
    return d->engine.diffTimeout;
}

void QtDiffMatchPatch::setDiffTimeout(double seconds)
{
    d->engine.diffTimeout = seconds;
}
