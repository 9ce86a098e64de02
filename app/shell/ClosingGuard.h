#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// Asked before the application quits (the Quit command, the window's close
// where it quits, the tray's Quit, a request to stop): whatever holds the
// writer's text registers a check that writes it. With a writer to ask, a
// check may keep the application open (the text could not be written and
// the writer chose to stay); without one (told to stop) it only writes what
// it can and logs the rest, and quitting goes on. GUI thread only.
class ClosingGuard
{
public:
    // The check gets whether the writer may be asked; it returns whether
    // quitting may go on.
    using Check = std::function<bool(bool mayAsk)>;

    static ClosingGuard *get();

    // One check at a time, living as long as its owner.
    void setCheck(QObject *owner, Check check)
    {
        m_owner = owner;
        m_check = std::move(check);
    }
    // Whether quitting may go on after the check ran.
    bool mayQuit(bool mayAsk);

private:
    QPointer<QObject> m_owner;
    Check m_check;
    // A check asks in a nested event loop; a second quit meanwhile waits
    // for its answer.
    bool m_checking = false;
};
