#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP (its terminal closed) into a Qt signal on
// the event loop, so that a process told to stop finishes the event it is
// handling (a page being written, say) and then ends cleanly. A hang-up the
// process was started to ignore (nohup) stays ignored. One watcher per
// process.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void signalReceived(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
