#include "app/shell/ClosingGuard.h"

#include "utils/QtLog.h"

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
