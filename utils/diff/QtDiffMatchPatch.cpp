#include "utils/diff/QtDiffMatchPatch.h"

#include "utils/QtLog.h"
#include "utils/diff/DiffMatchPatchEngine.h"

namespace {

DiffMatchPatchEngine::Text qtDiffToCodePoints(const QString &text)
{
    const QVector<uint> codePoints = text.toUcs4();
    return DiffMatchPatchEngine::Text(codePoints.begin(), codePoints.end());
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
    const DiffMatchPatchEngine::Text codePoints1 = qtDiffToCodePoints(text1);
    const DiffMatchPatchEngine::Text codePoints2 = qtDiffToCodePoints(text2);
    // A lone surrogate has no code point: such a text would not come back
    // as it was.
    if (qtDiffFromCodePoints(codePoints1) != text1 || qtDiffFromCodePoints(codePoints2) != text2) {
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
    const DiffMatchPatchEngine::Text source = qtDiffToCodePoints(text1);
    DiffMatchPatchEngine::Diffs diffs;
    std::string error;
    if (!DiffMatchPatchEngine::diffFromDelta(source, qtDiffToCodePoints(delta), &diffs, &error)) {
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
