#pragma once

#include "utils/process/UnixSignalWatcher.h"

#include <QObject>

// Ends the graphical application in order when it is told to stop (SIGTERM,
// Ctrl+C in a terminal, the terminal hung up): the listeners of
// beforeAppClosing save their state, then the event loop ends. The stop runs
// from the event loop, never inside the callback of the notifier that saw
// the signal. A request that arrives while the program is still starting (splash, first showing of the window: events are
// processed, but the main event loop does not run yet, and a quit() there is
// lost) is remembered, and exec() then runs the closing writes and returns
// at once instead of running; a long pass that serves events meanwhile
// stops, so that the start comes to exec() within moments.
// From the request on, no box the program raised by itself waits for an
// answer (each is answered as by Escape), so the start goes on to its end
// and a box open while the program runs does not hold the stop.
class StopOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit StopOnSignal(QObject *parent = nullptr);

    bool stopRequested() const { return m_stopRequested; }
    // Runs the application's event loop and returns its result; returns 0
    // without running it when a stop was requested before.
    int exec();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onSignalReceived(int signalNumber);
    void answerOpenBoxes();
    void stopNow();

    UnixSignalWatcher m_watcher;
    bool m_stopRequested = false;
    bool m_loopRunning = false;
    // Boxes that do not close are not waited for without end.
    static const int MAX_STOP_TRIES = 20;
    int m_stopTries = 0;
};
