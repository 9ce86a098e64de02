/*
 * Keeps the line heights in a plain array with a Fenwick tree of their sums beside it. Changes
 * that keep the number of lines patch both in place; those that shift lines only mark the tree
 * stale, and the next question about a top, a total or a position rebuilds it.
 */
#include "app/markdown/layout/BlockHeightIndex.h"

#include <algorithm>

void BlockHeightIndex::setHeight(int index, qreal height)
{
    qreal &stored = m_heights[size_t(index)];
    const qreal delta = height - stored;
    if (delta == 0)
        return;
    stored = height;
    if (m_stale)
        return;
    m_total += delta;
    // Adding the lowest set bit walks the nodes whose range covers the entry: index 4 of 8 touches
    // nodes 5, 6 and 8.
    for (size_t i = size_t(index) + 1; i <= m_tree.size() - 1; i += i & (~i + 1))
        m_tree[i] += delta;
}

void BlockHeightIndex::replace(int index, int removed, int added, qreal height)
{
    const auto at = m_heights.begin() + index;
    if (removed == added) {
        for (int i = 0; i < added; ++i)
            setHeight(index + i, height);
        return;
    }
    m_heights.erase(at, at + removed);
    m_heights.insert(m_heights.begin() + index, size_t(added), height);
    m_stale = true;
}

void BlockHeightIndex::clear()
{
    m_heights.clear();
    m_tree.clear();
    m_total = 0;
    m_stale = true;
}

void BlockHeightIndex::assign(std::vector<qreal> &&heights)
{
    m_heights = std::move(heights);
    m_stale = true;
}

void BlockHeightIndex::rebuild() const
{
    const size_t n = m_heights.size();
    m_tree.assign(n + 1, 0);
    m_total = 0;
    for (size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_heights[i - 1];
        m_total += m_heights[i - 1];
        // Passing each finished node on to its parent builds the tree in one O(n) sweep.
        const size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[i];
    }
    m_stale = false;
}

qreal BlockHeightIndex::top(int index) const
{
    if (m_stale)
        rebuild();
    qreal sum = 0;
    for (size_t i = size_t(std::min(index, count())); i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

qreal BlockHeightIndex::total() const
{
    if (m_stale)
        rebuild();
    return m_total;
}

int BlockHeightIndex::indexAt(qreal y) const
{
    if (m_heights.empty())
        return -1;
    if (m_stale)
        rebuild();
    if (y <= 0)
        return 0;
    // Descends the tree: the largest position whose prefix sum is <= y.
    size_t position = 0;
    size_t step = 1;
    while (step * 2 <= m_heights.size())
        step *= 2;
    qreal rest = y;
    for (; step > 0; step /= 2) {
        const size_t next = position + step;
        // Taking equality too skips entries without height: with heights 10, 0, 20, y = 10 gives
        // entry 2, not the empty entry 1.
        if (next <= m_heights.size() && m_tree[next] <= rest) {
            position = next;
            rest -= m_tree[next];
        }
    }
    return int(std::min(position, m_heights.size() - 1));
}
