#pragma once

#include "utils/diff/QtDiffMatchPatch.h"

#include <QVector>

// The places where a text changed since a snapshot of it, kept from the
// document's own change notices (position, characters removed, characters
// added, in the text as it is now). Touching or overlapping changes merge into
// one region; each region knows its stretch in the snapshot and in the text.
// A history then compares only these stretches instead of the whole text.
class TextChangeRegions
{
public:
    void clear() { m_regions.clear(); }
    bool isEmpty() const { return m_regions.isEmpty(); }
    // One change of the present text: at position, removed characters gave
    // way to added ones.
    void add(int position, int removed, int added);
    // The regions in order, snapshot stretches in start1/length1 and present
    // ones in start2/length2.
    const QVector<QtDiffRegion> &regions() const { return m_regions; }

private:
    // Where a position of the present text stood in the snapshot, for a
    // position that no region holds after the region before index.
    int snapshotPosition(int index, int position) const;

    QVector<QtDiffRegion> m_regions;
};
