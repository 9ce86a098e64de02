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

    // One check at a time, living as long as its owner. A new owner (the
    // workspace of a window made anew) starts with no quit asked: one asked
    // before was the former owner's.
    void setCheck(QObject *owner, Check check)
    {
        m_owner = owner;
        m_check = std::move(check);
        m_quitRequested = false;
    }
    // Whether quitting may go on after the check ran.
    bool mayQuit(bool mayAsk);
    // Ends the application's event loop, the checks done. Asked while the
    // program is still starting (events are served, by the splash or by a
    // long pass of a document's, but the main event loop does not run yet,
    // and a quit() there is lost), it is remembered: the passes that serve
    // events stop, and the main event loop does not run.
    void quit();
    // Only remembers that the application is to end: the passes that serve
    // events stop, and whoever ends it does so once they have.
    void setQuitRequested() { m_quitRequested = true; }
    bool quitRequested() const { return m_quitRequested; }

private:
    QPointer<QObject> m_owner;
    Check m_check;
    // A check asks in a nested event loop; a second quit meanwhile waits
    // for its answer.
    bool m_checking = false;
    bool m_quitRequested = false;
};
