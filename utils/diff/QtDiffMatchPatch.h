#pragma once

#include "utils/diff/QtDiff.h"

#include <QList>
#include <QString>
#include <QVector>

#include <memory>

class QtDiffMatchPatchPrivate;

// A stretch of text1 that changed and the stretch of text2 that stands in its
// place, in UTF-16 units.
struct QtDiffRegion
{
    int start1 = 0;
    int length1 = 0;
    int start2 = 0;
    int length2 = 0;
};

// One place a delta changes: the stretch of text1 from start1 on, length1
// UTF-16 units long, gives way to text.
struct QtDiffPlace
{
    int start1 = 0;
    int length1 = 0;
    QString text;
};
Q_DECLARE_TYPEINFO(QtDiffPlace, Q_MOVABLE_TYPE);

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
    // The deltas turning text1 into text2 and text2 back into text1, from one
    // diff; false on failure.
    bool diffDeltas(const QString &text1, const QString &text2, QString *forward, QString *backward);
    // The same two deltas when the places that changed are known: only the
    // regions (in order, apart from each other) are compared, so a change at
    // thousands of places in a long text costs what its regions hold. False
    // when the texts differ outside the regions or a region lies outside a
    // text.
    bool diffDeltasOfRegions(const QString &text1, const QString &text2, const QVector<QtDiffRegion> &regions,
                             QString *forward, QString *backward);
    // What the delta makes of text1; a null string and ok false when the
    // delta is malformed or was not made for text1.
    QString applyDiffDelta(const QString &delta, const QString &text1, bool *ok);
    // The differences a delta makes of text1, in order (the unchanged runs
    // included), for applying it as edits; ok false as for applyDiffDelta.
    QList<QtDiff> diffsOfDelta(const QString &delta, const QString &text1, bool *ok);
    // The places a delta changes in text1, in order and apart from each
    // other, and the text it makes (either may be null when not wanted):
    // read straight from the delta, so the cost is the delta's plus one pass
    // over text1. False when the delta is malformed or was not made for
    // text1.
    static bool placesOfDelta(const QString &delta, const QString &text1, QVector<QtDiffPlace> *places,
                              QString *text2);

    // The time a diff may take, in seconds (default 1.0; 0 or less: no limit).
    // Past it a diff is coarser but still correct.
    double diffTimeout() const;
    void setDiffTimeout(double seconds);

private:
    std::unique_ptr<QtDiffMatchPatchPrivate> d;
};
