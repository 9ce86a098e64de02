#include "app/startup/StopOnSignal.h"

#include "app/shell/ClosingGuard.h"
#include "app/shell/SignalBus.h"
#include "utils/QtLog.h"

#include <QCoreApplication>

StopOnSignal::StopOnSignal(QObject *parent)
    : QObject(parent)
{
    connect(&m_watcher, &UnixSignalWatcher::signalReceived, this, &StopOnSignal::onSignalReceived);
}

int StopOnSignal::exec()
{
    if (m_stopRequested) {
        QtLog::info() << "guiMain - told to stop while starting, the event loop does not run";
        ClosingGuard::get()->mayQuit(false);
        emit SignalBus::get()->beforeAppClosing();
        return 0;
    }
    m_loopRunning = true;
    const int result = QCoreApplication::exec();
    m_loopRunning = false;
    return result;
}

void StopOnSignal::onSignalReceived(int signalNumber)
{
    QtLog::info() << "guiMain - quitting on signal " << signalNumber;
    if (m_stopRequested)
        return;
    m_stopRequested = true;
    // Not here, inside the notifier's callback: the closing writes wait in
    // an event loop of their own, which must not run nested in it (the
    // notifiers of the file watcher and of this watcher would be handled
    // there and again after it). The event loop runs them next.
    if (m_loopRunning)
        QMetaObject::invokeMethod(this, &StopOnSignal::stopNow, Qt::QueuedConnection);
}

void StopOnSignal::stopNow()
{
    // No one to ask: the documents' text is written where it can be, and
    // each one that cannot is logged.
    ClosingGuard::get()->mayQuit(false);
    emit SignalBus::get()->beforeAppClosing();
    QCoreApplication::quit();
}
