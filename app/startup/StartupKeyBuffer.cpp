/*
 * Stores key presses through an event filter on the whole application and replays them later to
 * the window's focus widget. The constructor starts the filter and the time limit together. A
 * direct call, a mouse press in the window or the timer leads to release(), which ends the holding
 * for good: m_holding never becomes true again.
 */
#include "app/startup/StartupKeyBuffer.h"

#include "utils/QtLog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

StartupKeyBuffer::StartupKeyBuffer(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    qApp->installEventFilter(this);
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, [this]() {
        QtLog::info() << "StartupKeyBuffer - the editor was not ready in time, held keys: " << m_keys.size();
        release();
    });
    m_limit.start(HOLD_LIMIT_MS);
}

StartupKeyBuffer::~StartupKeyBuffer()
{
    // Matters when the window is destroyed while keys are still held; those keys are dropped.
    if (m_holding)
        qApp->removeEventFilter(this);
}

bool StartupKeyBuffer::belongsToWindow(QObject *watched) const
{
    // A key event first passes the native window object, which is not a widget. Letting it through
    // brings it to the focus widget, where it is held once.
    if (!m_window || !watched->isWidgetType())
        return false;
    // Dialogs and menus take their own keys.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    return static_cast<QWidget *>(watched)->window() == m_window;
}

bool StartupKeyBuffer::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_holding)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        if (!belongsToWindow(watched))
            return false;
        // Shortcuts were matched before the key got here: only what would
        // be typed is held.
        const auto *key = static_cast<QKeyEvent *>(event);
        // Releases are swallowed but not stored, since release() makes one for each press.
        if (event->type() == QEvent::KeyPress)
            m_keys.append({key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           ushort(key->count())});
        return true;
    }
    case QEvent::MouseButtonPress:
        // Returning false lets the click go on to its widget after the held keys were sent.
        if (belongsToWindow(watched))
            release();
        return false;
    default:
        return false;
    }
}

void StartupKeyBuffer::release()
{
    if (!m_holding)
        return;
    // Must come before the replay, whose events pass the application's filters too and would
    // otherwise be held again.
    m_holding = false;
    m_limit.stop();
    qApp->removeEventFilter(this);
    // The widget that has or would get the focus in this window, even while the window is not
    // active.
    QWidget *target = m_window ? m_window->focusWidget() : nullptr;
    QtLog::debug() << "StartupKeyBuffer::release - held keys: " << m_keys.size()
                   << ", target=" << (target ? target->metaObject()->className() : "none");
    // Handling a key can run other code, so the loop works on a local copy and no longer touches
    // the members. Without a target the keys are dropped.
    const QList<HeldKey> keys = m_keys;
    m_keys.clear();
    if (!target)
        return;
    // A key may delete the widget that receives it, hence the check before each event. Typing "a"
    // then "b" gives press a, release a, press b, release b.
    QPointer<QWidget> guarded(target);
    for (const HeldKey &held : keys) {
        if (!guarded)
            break;
        QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, held.text, held.autoRepeat, held.count);
        QCoreApplication::sendEvent(guarded, &press);
        if (!guarded)
            break;
        QKeyEvent releaseEvent(QEvent::KeyRelease, held.key, held.modifiers, held.text, held.autoRepeat, held.count);
        QCoreApplication::sendEvent(guarded, &releaseEvent);
    }
}
