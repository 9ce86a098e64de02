#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QVector>

// Stops a script of a previewed page that runs longer than LIMIT_MS, so that
// a busy loop in a document cannot hold the window.
//
// The web engine has such a limit built in (its watchdog, named by the
// engine's JSC_watchdog option, which it reads once, when the first web page
// or web setting of the process is made). The engine arms it with a timer of
// its own work queue, and the Qt port starts that timer as a coarse one,
// which may fire up to a twentieth of its interval early; it also cuts the
// rest of an interval down to whole milliseconds. The watchdog takes a
// firing before its deadline for a stale one and arms nothing more, and the
// script then runs on for good. Watching the application's events, this
// makes each of those timers precise and a millisecond longer before it
// leaves for the work queue's thread, so that it never fires before the
// deadline it stands for.
class PreviewScriptLimit : public QObject
{
    Q_OBJECT

public:
    static constexpr int LIMIT_MS = 2000;

    // Sets the engine's limit, and once the application object exists,
    // starts the watch of the engine's timers. The limit takes effect only
    // when set before the process's first web page or web setting.
    static void setUp();
    static PreviewScriptLimit *get();

signals:
    // The window was held by a script up to the limit, so the engine
    // stopped it.
    void scriptStopped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit PreviewScriptLimit(QObject *parent);
    void makeTimersPrecise(QObject *timerOwner);

    // A timer of the engine's watchdog: when it falls due, and in which of
    // the application's events the script it watches began.
    struct Deadline
    {
        qint64 dueMs;
        quint64 armedInEvent;
    };

    QElapsedTimer m_clock;
    // When the application last handled an event: the time the engine's
    // code has held the thread since, at most.
    qint64 m_lastEventMs = 0;
    // The events handled so far.
    quint64 m_events = 0;
    // The engine's timers that are still to fall due.
    QVector<Deadline> m_deadlines;
};
