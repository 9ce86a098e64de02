/*
 * Turns key presses on a focused widget into synthetic mouse clicks. install() makes the widget
 * reachable with Tab and attaches a filter that is its child; the filter then sends a press and a
 * release straight to the widget, and these pass through the same filter untouched.
 */
#include "utils/widgets/KeyboardClick.h"

#include "utils/widgets/SvgWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

KeyboardClick::KeyboardClick(SvgWidget *widget)
    : QObject(widget)
    , m_widget(widget)
{
}

void KeyboardClick::install(SvgWidget *widget)
{
    widget->setFocusPolicy(Qt::TabFocus);
    widget->installEventFilter(new KeyboardClick(widget));
}

bool KeyboardClick::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        const int key = keyEvent->key();
        if (key != Qt::Key_Space && key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // The Enter key of the number pad carries KeypadModifier, so that one is masked out;
        // combinations such as Ctrl+Space are left to others.
        if ((keyEvent->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Swallowed without a click, so holding the key down clicks once.
        if (keyEvent->isAutoRepeat() || !m_widget->isEnabled())
            return true;
        const QPoint centre = m_widget->rect().center();
        const QPoint global = m_widget->mapToGlobal(centre);
        QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_widget, &press);
        // The buttons argument is the state after the event, hence NoButton for a release.
        QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(m_widget, &release);
        // A handler of the click may have moved the focus away, so the focused look is set again
        // only if the widget still has it.
        if (m_widget->hasFocus()) {
            m_widget->updateCurrentColors(false, true);
            m_widget->update();
        }
        return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // Keyboard focus shows as the hovered look.
        m_widget->updateCurrentColors(false, event->type() == QEvent::FocusIn);
        m_widget->update();
        return false;
    default:
        return false;
    }
}
