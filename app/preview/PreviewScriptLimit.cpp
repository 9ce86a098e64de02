#include "app/preview/PreviewScriptLimit.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include <cstdlib>
#include <cstring>

namespace {
// The engine's option that names its script time limit in milliseconds.
const char QY_ENGINE_LIMIT_VARIABLE[] = "JSC_watchdog";
// The class of the engine's work queue items: a timed one carries the timer
// of the engine's watchdog.
const char QY_ENGINE_WORK_ITEM_CLASS[] = "WTF::WorkQueue::WorkItemQt";

// The engine's library is built without run-time type information, which
// the undefined-behaviour checker reads to test a call on one of its
// objects: the calls are sound, the checker cannot tell, so it is told not
// to look at them.
#define QY_CALLS_ON_ENGINE_OBJECTS __attribute__((no_sanitize("vptr")))

QY_CALLS_ON_ENGINE_OBJECTS bool isEngineWorkItem(QObject *object)
{
    return std::strcmp(object->metaObject()->className(), QY_ENGINE_WORK_ITEM_CLASS) == 0;
}
} // namespace

void PreviewScriptLimit::setUp()
{
    // Before any thread of the process reads the environment: the program
    // calls this first thing.
    static const bool limitSet = []() {
        setenv(QY_ENGINE_LIMIT_VARIABLE, QByteArray::number(LIMIT_MS).constData(), 1);
        return true;
    }();
    Q_UNUSED(limitSet);
    if (QCoreApplication::instance())
        get();
}

PreviewScriptLimit *PreviewScriptLimit::get()
{
    static PreviewScriptLimit *instance = new PreviewScriptLimit(QCoreApplication::instance());
    return instance;
}

PreviewScriptLimit::PreviewScriptLimit(QObject *parent)
    : QObject(parent)
{
    m_clock.start();
    if (parent)
        parent->installEventFilter(this);
}

bool PreviewScriptLimit::eventFilter(QObject *watched, QEvent *event)
{
    const qint64 now = m_clock.elapsed();
    // The engine arms its watchdog on this thread, inside its own call, and
    // hands the timer's object over to its work queue's thread.
    if (event->type() == QEvent::ThreadChange && isEngineWorkItem(watched)) {
        const QList<QAbstractEventDispatcher::TimerInfo> timers
            = QAbstractEventDispatcher::instance()->registeredTimers(watched);
        if (!timers.isEmpty()) {
            makeTimersPrecise(watched);
            m_deadlines.append({now + timers.first().interval, m_events});
        }
        return false;
    }
    // Any other event: the thread is back from whatever held it since the
    // one before. If that took the whole limit and one of the engine's
    // timers fell due meanwhile, for a script that began in that event, the
    // script was still running at its deadline, and the watchdog stopped
    // it. (A timer of a script that began in an earlier event also falls
    // due in any long stall after it, a layout of a long page for one: that
    // script was over before the stall began.) Noted once this call is
    // over.
    bool stopped = false;
    for (int i = m_deadlines.size() - 1; i >= 0; --i) {
        const Deadline &deadline = m_deadlines.at(i);
        if (deadline.dueMs > now)
            continue;
        if (deadline.armedInEvent == m_events && now - m_lastEventMs >= LIMIT_MS)
            stopped = true;
        m_deadlines.remove(i);
    }
    if (stopped)
        QMetaObject::invokeMethod(this, &PreviewScriptLimit::scriptStopped, Qt::QueuedConnection);
    m_lastEventMs = now;
    ++m_events;
    return false;
}

QY_CALLS_ON_ENGINE_OBJECTS void PreviewScriptLimit::makeTimersPrecise(QObject *timerOwner)
{
    // The object still lives on this thread: its timers are this thread's.
    // Moving it over takes the new timer along.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    for (const QAbstractEventDispatcher::TimerInfo &timer : dispatcher->registeredTimers(timerOwner)) {
        timerOwner->killTimer(timer.timerId);
        timerOwner->startTimer(timer.interval + 1, Qt::PreciseTimer);
    }
}
