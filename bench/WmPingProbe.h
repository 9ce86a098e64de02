#pragma once

// How long a window keeps the X server waiting: a thread of its own, on its
// own connection to the display, sends the window a _NET_WM_PING every few
// milliseconds and notes when each answer comes back. Qt answers pings on the
// GUI thread while it handles the window's events, so the longest wait for an
// answer is the longest time the window did not respond to its user.
//
// Works with a window of this process (QWidget::winId()) as with one of another
// program (findWindowOfProcess()); needs DISPLAY (an Xvfb under xvfb-run).
// The answers reach only a window manager, so the probe is one, granting every
// window's wish to map, move and size itself: the display must have no other.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class WmPingProbe
{
public:
    struct Span
    {
        double longestMs = 0;  // longest wait for an answer, the one under way counted
        int sent = 0;
        int answered = 0;
    };

    // Waits for the window's first answer: for a window of this process,
    // make the probe on another thread while the window's runs its event loop.
    explicit WmPingProbe(uint32_t window, int intervalMs = 10);
    ~WmPingProbe();
    WmPingProbe(const WmPingProbe &) = delete;
    WmPingProbe &operator=(const WmPingProbe &) = delete;

    // False without a display, with another window manager on it, or when the
    // window does not answer a ping within ten seconds of the probe's start
    // (a program still starting answers late).
    bool isValid() const { return m_valid; }

    // Begins a span: what came before is forgotten.
    void start();
    // What the span holds so far.
    Span current() const;

    // A ping whose answer came back late: when it was sent and when its
    // answer came back, in milliseconds of steadyMs().
    struct LatePing
    {
        uint32_t id = 0;
        double sentMs = 0;
        double answeredMs = 0;
    };
    // Notes the pings of each span answered after more than this (0, as
    // at first: none), to tell where their wait went (ping ids are sent
    // in the fourth number of the message's data, which the window sends
    // back unchanged).
    void setNoteLaterThan(double ms);
    // The late pings of the span so far.
    std::vector<LatePing> latePings() const;
    // The clock of the notes, for the times the window sees.
    static double steadyMs();

    // The largest mapped top-level window whose _NET_WM_PID is pid, or 0.
    static uint32_t findWindowOfProcess(int64_t pid);

private:
    using Clock = std::chrono::steady_clock;
    void run();

    uint32_t m_window;
    std::chrono::milliseconds m_interval;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_answeredOnce{false};
    bool m_valid = false;

    mutable std::mutex m_mutex;
    std::map<uint32_t, Clock::time_point> m_pending;  // ping id -> sent at
    Clock::time_point m_spanStart;
    double m_longestMs = 0;
    int m_sent = 0;
    int m_answered = 0;
    double m_noteLaterThanMs = 0;
    std::vector<LatePing> m_late;

    std::thread m_thread;
};
