#pragma once

#include "utils/diff/QtDiff.h"

#include <QList>
#include <QString>

#include <memory>

class QtDiffMatchPatchPrivate;

// Differences and deltas between texts. Texts are handled as Unicode code
// points: a character outside the Basic Multilingual Plane counts as one in
// every offset and length of a delta.
//
// A delta is the compact text form of a difference: tab-separated "=n" (keep
// n characters), "-n" (delete n) and "+text" (insert the percent-encoded
// text) tokens.
class QtDiffMatchPatch
{
public:
    QtDiffMatchPatch();
    ~QtDiffMatchPatch();
    QtDiffMatchPatch(const QtDiffMatchPatch &) = delete;
    QtDiffMatchPatch &operator=(const QtDiffMatchPatch &) = delete;

    // The differences turning text1 into text2; checkLines first compares
    // whole lines of long texts, which is faster and coarser.
    QList<QtDiff> diffMain(const QString &text1, const QString &text2, bool checkLines);
    // The delta turning text1 into text2; a null string and ok false on
    // failure.
    QString diffDelta(const QString &text1, const QString &text2, bool *ok);
    // What the delta makes of text1; a null string and ok false when the
    // delta is malformed or was not made for text1.
    QString applyDiffDelta(const QString &delta, const QString &text1, bool *ok);

    // The time a diff may take, in seconds (default 1.0; 0 or less: no limit).
    // Past it a diff is coarser but still correct.
    double diffTimeout() const;
    void setDiffTimeout(double seconds);

private:
    std::unique_ptr<QtDiffMatchPatchPrivate> d;
};
