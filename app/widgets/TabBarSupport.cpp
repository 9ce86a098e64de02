/*
 * Turns key presses on a tab bar into tab indices or a menu request, and fills the tab menu.
 * handleKey() tries the menu key first and then keyTarget(), and calls back into the bar, so
 * nothing here keeps state. Menu commands are queued to the receiver rather than run inside the
 * action's signal.
 */
#include "app/widgets/TabBarSupport.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QWidget>

namespace TabBarSupport {

int keyTarget(const QKeyEvent *event, int currentIndex, int count)
{
    // The keypad flag is ignored, as arrow keys may carry it. Any other modifier makes the key
    // foreign to the bar, so Ctrl+Left is left for others to handle.
    if (count <= 0 || event->modifiers() & ~Qt::KeypadModifier)
        return -1;
    const bool hasCurrent = currentIndex >= 0 && currentIndex < count;
    switch (event->key()) {
    case Qt::Key_Left:
        if (!hasCurrent)
            return 0;
        // There is no wrapping: with three tabs and index 1 current, Left gives 0 and Right gives
        // 2, while Left at 0 and Right at 2 give -1.
        return currentIndex > 0 ? currentIndex - 1 : -1;
    case Qt::Key_Right:
        if (!hasCurrent)
            return 0;
        return currentIndex < count - 1 ? currentIndex + 1 : -1;
    case Qt::Key_Home:
        return currentIndex == 0 ? -1 : 0;
    case Qt::Key_End:
        return currentIndex == count - 1 ? -1 : count - 1;
    default:
        return -1;
    }
}

bool isMenuKey(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
           || (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

namespace {

QAction *addCommand(QMenu *menu, const QString &text, QObject *receiver, const std::function<void()> &command)
{
    QAction *action = menu->addAction(text);
    QObject::connect(action, &QAction::triggered, receiver, [receiver, command]() {
        // Queued on the receiver, so a command still waiting is dropped if the receiver is
        // destroyed first.
        QMetaObject::invokeMethod(receiver, command, Qt::QueuedConnection);
    });
    return action;
}

} // namespace

void fillContextMenu(QMenu *menu, int tabCount, QObject *receiver, const MenuCommands &commands)
{
    // Clearing deletes the actions the menu owns together with their connections, so filling the
    // same menu again does not run a command twice.
    menu->clear();
    QAction *close = addCommand(menu, commands.closeText, receiver, commands.close);
    close->setShortcut(QKeySequence::Close);
    close->setShortcutVisibleInContextMenu(true);
    QAction *closeOthers = addCommand(menu, commands.closeOthersText, receiver, commands.closeOthers);
    closeOthers->setEnabled(tabCount >= 2);
    QAction *closeAll = addCommand(menu, commands.closeAllText, receiver, commands.closeAll);
    closeAll->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    closeAll->setShortcutVisibleInContextMenu(true);
}

bool handleKey(QKeyEvent *event, int currentIndex, int count, const std::function<void(int)> &press,
               const std::function<void()> &openMenu)
{
    // Without a valid current tab the menu key falls through to keyTarget(), which gives -1, and
    // the event stays unhandled.
    if (isMenuKey(event) && currentIndex >= 0 && currentIndex < count) {
        event->accept();
        openMenu();
        return true;
    }
    const int target = keyTarget(event, currentIndex, count);
    if (target < 0)
        return false;
    event->accept();
    press(target);
    return true;
}

void paintFocusMark(QWidget *widget, QColor color, int bottomInset)
{
    QPainter painter(widget);
    color.setAlphaF(0.6);
    painter.setPen(QPen(color, 1, Qt::DotLine));
    // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size. In a
    // widget 100 wide the frame runs from column 2 to column 97, which leaves two free columns on
    // either side.
    painter.drawRect(widget->rect().adjusted(2, 2, -3, -bottomInset));
}

} // namespace TabBarSupport
