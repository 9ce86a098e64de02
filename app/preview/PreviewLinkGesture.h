#pragma once

#include <QPoint>
#include <QUrl>

class QWebPage;

// What one gesture of the user in a preview may follow. A click follows the
// link under the pointer when the left button went down and when it came up,
// if both are the same address; Return or Enter follows the focused link.
// The engine counts everything that runs while it handles the event as the
// user's gesture, script clicks on other links too, so the view lets a link
// request through only when it is for exactly that address, and only once.
// A `javascript:` link clicked or activated by the user is refused before the
// engine sees the event: the engine runs such an address in the page without
// asking whether to follow it.
class PreviewLinkGesture
{
public:
    // Take the left button going down at pos in the view of page. Returns
    // false when the press must not reach the engine.
    bool press(QWebPage *page, const QPoint &pos);
    // Take the left button coming up at pos: the gesture may follow the link
    // pressed, if it is still under the pointer.
    void release(QWebPage *page, const QPoint &pos);
    // Take Return or Enter: the gesture may follow the focused link. Returns
    // false when the key must not reach the engine.
    bool activate(QWebPage *page);
    // Whether a request for url is the gesture's own; true once at most.
    bool take(const QUrl &url);
    // The engine has handled the gesture's event: nothing more is followed.
    void end();

    // Whether a link's address, as written in the page, runs a script.
    static bool isScriptAddress(const QString &href);

private:
    QUrl m_pressed;
    QUrl m_allowed;
};
