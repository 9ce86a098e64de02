/*
 * Folds each edit of a text into a sorted list of regions, at most one of which is new per call. A
 * binary search finds the regions an edit touches, and these are replaced by one region covering
 * them and the edit. Since touching regions merge, neighbours in the list keep at least one
 * unchanged character between them, which is what makes the conversion between text and snapshot
 * positions exact.
 */
#include "app/editing/history/TextChangeRegions.h"

#include <algorithm>

int TextChangeRegions::snapshotPosition(int index, int position) const
{
    // Before the first region nothing has moved. After a region ending at 15 in the text and 12 in
    // the snapshot, position 20 stood at 12 + (20 - 15) = 17.
    if (index <= 0)
        return position;
    const QtDiffRegion &before = m_regions.at(index - 1);
    return before.start1 + before.length1 + (position - (before.start2 + before.length2));
}

void TextChangeRegions::add(int position, int removed, int added)
{
    if (position < 0 || removed < 0 || added < 0)
        return;
    const int end = position + removed;
    // The first region that ends at or after the change's start; changes
    // mostly come in order, so this is usually the end.
    const auto first = std::lower_bound(m_regions.begin(), m_regions.end(), position,
                                        [](const QtDiffRegion &region, int at) {
                                            return region.start2 + region.length2 < at;
                                        });
    const int firstIndex = int(first - m_regions.begin());
    int lastIndex = firstIndex; // one past the last region the change touches
    while (lastIndex < m_regions.size() && m_regions.at(lastIndex).start2 <= end)
        ++lastIndex;

    QtDiffRegion merged;
    if (firstIndex == lastIndex) {
        merged.start2 = position;
        merged.start1 = snapshotPosition(firstIndex, position);
        merged.length1 = removed;
        merged.length2 = added;
    } else {
        const QtDiffRegion &head = m_regions.at(firstIndex);
        const QtDiffRegion &tail = m_regions.at(lastIndex - 1);
        merged.start2 = std::min(position, head.start2);
        merged.start1 = position < head.start2 ? snapshotPosition(firstIndex, position) : head.start1;
        const int tailEnd2 = tail.start2 + tail.length2;
        const int end2 = std::max(end, tailEnd2);
        // What the edit removes beyond the last touched region is unchanged text, so it counts the
        // same in the snapshot. With a region at 10 in both, 2 characters long in the snapshot and
        // 5 in the text, removing 6 at 12 and adding 1 gives end2 18 and end1 15, so length1 is 5
        // and length2 is 18 - 10 + 1 - 6 = 3.
        const int end1 = tail.start1 + tail.length1 + (end2 - tailEnd2);
        merged.length1 = end1 - merged.start1;
        merged.length2 = end2 - merged.start2 + added - removed;
    }
    const int shift = added - removed;
    m_regions.erase(m_regions.begin() + firstIndex, m_regions.begin() + lastIndex);
    m_regions.insert(firstIndex, merged);
    // Later regions move in the present text only; their snapshot stretches stay.
    for (int i = firstIndex + 1; i < m_regions.size(); ++i)
        m_regions[i].start2 += shift;
}
