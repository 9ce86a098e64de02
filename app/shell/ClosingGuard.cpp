#include "app/shell/ClosingGuard.h"

#include "utils/QtLog.h"

#include <QCoreApplication>
#include <QThread>

ClosingGuard *ClosingGuard::get()
{
    static ClosingGuard guard;
    return &guard;
}

bool ClosingGuard::mayQuit(bool mayAsk)
{
    if (!m_owner || !m_check)
        return true;
    if (m_checking) {
        QtLog::debug() << "ClosingGuard::mayQuit - a check is under way";
        return false;
    }
    m_checking = true;
    const bool mayGoOn = m_check(mayAsk);
    m_checking = false;
    return mayGoOn || !mayAsk;
}

void ClosingGuard::quit()
{
    QtLog::info() << "ClosingGuard::quit - the application ends";
    setQuitRequested();
    // With no event loop running, quit() would be lost, and would only end
    // at once every event loop started after it (a closing write's wait
    // among them): the request is kept instead.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::quit();
}
