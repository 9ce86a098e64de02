/*
 * Averages the measured cost of a unit and sizes the next share from it.
 */
#include "app/preview/PreviewTurnPace.h"

#include <QtGlobal>

void PreviewTurnPace::setLimits(int least, int most, int sliceMs)
{
    m_least = least;
    m_most = most;
    m_sliceMs = sliceMs;
}

int PreviewTurnPace::next() const
{
    if (m_msPerUnit <= 0)
        return m_least;
    const double fits = m_sliceMs / m_msPerUnit;
    const double grown = 2.0 * qMax(m_last, m_least);
    // With limits 10 and 1000, a 20 ms slice, 0.05 ms a unit and a last share of 100, 400 units
    // fit but the doubling rule returns 200.
    return int(qBound(double(m_least), qMin(fits, grown), double(qMax(m_least, m_most))));
}

void PreviewTurnPace::note(double ms, int size)
{
    if (size <= 0)
        return;
    m_last = size;
    const double msPerUnit = qMax(ms, 0.0) / size;
    m_msPerUnit = m_msPerUnit > 0 ? (m_msPerUnit + msPerUnit) / 2 : msPerUnit;
    // A cost of nothing (a clock too coarse) says nothing either.
    if (m_msPerUnit <= 0)
        m_msPerUnit = 1e-9;
}

void PreviewTurnPace::reset()
{
    m_msPerUnit = 0;
    m_last = 0;
}
