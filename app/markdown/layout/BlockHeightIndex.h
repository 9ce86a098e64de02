#pragma once

#include <QtGlobal>

#include <vector>

// The heights of a document's lines, indexed by line number, with the sums
// that give a line's top and the line at a given height in O(log n). Setting
// a height is O(log n); inserting or removing lines is O(n) (a move of the
// array) and rebuilds the sums lazily, on the next question.
class BlockHeightIndex
{
public:
    int count() const { return int(m_heights.size()); }
    qreal height(int index) const { return m_heights[size_t(index)]; }
    void setHeight(int index, qreal height);
    // Replaces removed entries from index on with added entries of the given
    // height.
    void replace(int index, int removed, int added, qreal height);
    void clear();
    void assign(std::vector<qreal> &&heights);

    // The sum of the heights of the entries before index.
    qreal top(int index) const;
    qreal total() const;
    // The entry whose extent holds y: the last one for y at or past the
    // total, 0 for y above the first; -1 when empty.
    int indexAt(qreal y) const;

private:
    void rebuild() const;

    std::vector<qreal> m_heights;
    // Fenwick tree over m_heights (1-based), valid unless m_stale.
    mutable std::vector<qreal> m_tree;
    mutable bool m_stale = true;
    mutable qreal m_total = 0;
};
