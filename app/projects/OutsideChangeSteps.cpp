/*
 * Applies incoming changes at once until the turn's limit is used up, then queues the rest for a
 * zero-interval timer that drains the queue turn by turn.
 */
#include "app/projects/OutsideChangeSteps.h"

#include "utils/QtLog.h"

const int OutsideChangeSteps::CHANGES_PER_STEP = 200;

OutsideChangeSteps::OutsideChangeSteps(Apply apply, QObject *parent)
    : QObject(parent)
    , m_apply(std::move(apply))
{
    // Runs once the event loop has served what waited meanwhile.
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &OutsideChangeSteps::runStep);
}

void OutsideChangeSteps::take(const Change &change)
{
    if (!m_turn.isActive())
        m_turn.start();
    if (m_pending.isEmpty() && m_appliedThisTurn < CHANGES_PER_STEP) {
        apply(change);
        return;
    }
    m_pending.enqueue(change);
}

void OutsideChangeSteps::apply(const Change &change)
{
    // Counted before the call, so a change taken in from inside m_apply sees the right count.
    ++m_appliedThisTurn;
    m_apply(change);
}

void OutsideChangeSteps::runStep()
{
    m_appliedThisTurn = 0;
    while (!m_pending.isEmpty() && m_appliedThisTurn < CHANGES_PER_STEP)
        apply(m_pending.dequeue());
    if (!m_pending.isEmpty()) {
        QtLog::debug() << "OutsideChangeSteps::runStep - pending=" << m_pending.size();
        m_turn.start();
        return;
    }
    // The count of this turn is reset by the next one.
    if (m_appliedThisTurn > 0) {
        // Of 450 changes taken in one turn, 200 are applied at once, then 200 and 50 in the next
        // two turns; the idle turn after them emits settled().
        m_turn.start();
        return;
    }
    emit settled();
}
