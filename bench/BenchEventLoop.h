#pragma once

// What the benchmark programs watch of the event loop: how long it was kept
// from running, and waits that let it run.

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

// The processor time this thread has spent, in milliseconds: what a step
// costs the GUI thread however busy the rest of the machine is.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The longest gap between ticks of a 1 ms timer: how long the event loop was
// kept from running.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        // QUILLORY_BENCH_STALLS=<ms> prints each stall past that many
        // milliseconds, with its end on the monotonic clock (for a profile).
        m_report = qEnvironmentVariableIntValue("QUILLORY_BENCH_STALLS");
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (m_clock.isValid()) {
                const double gap = m_clock.nsecsElapsed() / 1e6;
                longest = std::max(longest, gap);
                if (m_report > 0 && gap > m_report) {
                    timespec now{};
                    clock_gettime(CLOCK_MONOTONIC, &now);
                    std::fprintf(stderr, "stall %.1f ms ending at %ld.%03ld s\n", gap, long(now.tv_sec),
                                 now.tv_nsec / 1000000);
                }
            }
            m_clock.start();
        });
    }
    void start()
    {
        longest = 0;
        m_clock.invalidate();
        m_timer.start(1);
    }
    // As start(), and the time until the first tick counts too: work that
    // the caller does at once after this call holds the event loop as well.
    void startCountingNow()
    {
        start();
        m_clock.start();
    }
    // Stops, counting the stall still under way; the longest one.
    double stop()
    {
        m_timer.stop();
        longest = std::max(longest, currentGap());
        return longest;
    }
    // The time since the last tick: the stall still under way.
    double currentGap() const { return m_clock.isValid() ? m_clock.nsecsElapsed() / 1e6 : 0; }
    double longest = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_report = 0;
};

// Runs the event loop until the condition holds; false past the time-out.
inline bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop for a while, as the window does while the writer pauses.
inline void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}
