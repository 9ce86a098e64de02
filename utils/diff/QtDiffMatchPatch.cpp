#include "utils/diff/QtDiffMatchPatch.h"

#include "utils/QtLog.h"
#include "utils/diff/DiffMatchPatchEngine.h"

#include <QVector>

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
    DiffMatchPatchEngine::Text codePoints1;
    DiffMatchPatchEngine::Text codePoints2;
    // A lone surrogate has no code point: such a text would not come back
    // as it was.
    if (!qtDiffToCodePoints(text1, &codePoints1) || !qtDiffToCodePoints(text2, &codePoints2)) {
        QtLog::critical() << "QtDiffMatchPatchPrivate::diffDelta - text is not valid UTF-16";
        return QString();
    }
    const DiffMatchPatchEngine::Diffs diffs = d->engine.diffMain(codePoints1, codePoints2, true);
    const QString delta = qtDiffFromCodePoints(DiffMatchPatchEngine::diffToDelta(diffs));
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
