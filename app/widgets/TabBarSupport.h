#pragma once

#include "utils/dialogs/ModalCallProvider.h"

#include <QColor>
#include <QMenu>
#include <QPoint>
#include <QString>

#include <functional>

class QKeyEvent;
class QObject;
class QWidget;

// What the two tab bars share: the keys that move between tabs and the
// context menu of a tab.
namespace TabBarSupport {

// The tab that a key asks for, or -1 when the key moves nowhere: Left and
// Right give the neighbours of the current tab, Home and End the first and
// the last tab. With no current tab, any of them gives the first tab.
int keyTarget(const QKeyEvent *event, int currentIndex, int count);

// The menu key, or Shift+F10: opens the context menu of the current tab.
bool isMenuKey(const QKeyEvent *event);

struct MenuCommands
{
    QString closeText;
    QString closeOthersText;
    QString closeAllText;
    std::function<void()> close;
    std::function<void()> closeOthers;
    std::function<void()> closeAll;
};

// Clears the menu and fills it with "Close" (showing the standard Close keys),
// "Close Others" (disabled with fewer than two tabs) and "Close All" (showing
// Ctrl+Shift+W). A command runs once the menu has closed and the event that
// opened it has returned, on the receiver's thread: the owner may remove the
// very tab whose request opened the menu.
void fillContextMenu(QMenu *menu, int tabCount, QObject *receiver, const MenuCommands &commands);

// Fills the bar's menu for the tab at index, in the bar's translation context,
// and runs it at the global position. The commands come out as the bar's
// signals tabClosingRequested, closingOthersRequested and closingAllRequested.
template<class Bar>
void runContextMenu(Bar *bar, QMenu *menu, int index, int tabCount, const QPoint &globalPos)
{
    MenuCommands commands;
    commands.closeText = Bar::tr("Close");
    commands.closeOthersText = Bar::tr("Close Others");
    commands.closeAllText = Bar::tr("Close All");
    commands.close = [bar, index]() { emit bar->tabClosingRequested(index); };
    commands.closeOthers = [bar, index]() { emit bar->closingOthersRequested(index); };
    commands.closeAll = [bar, index]() { emit bar->closingAllRequested(index); };
    fillContextMenu(menu, tabCount, bar, commands);
    ModalCallProvider::get()->execMenu(*menu, globalPos);
}

// Handles a key pressed on a tab bar: a key that moves reports the press of
// its tab, the menu key opens the menu of the current tab. False when the key
// means nothing to the bar.
bool handleKey(QKeyEvent *event, int currentIndex, int count, const std::function<void(int)> &press,
               const std::function<void()> &openMenu);

// The dotted frame inside a tab that shows where the keyboard works.
void paintFocusMark(QWidget *widget, QColor color, int bottomInset);

} // namespace TabBarSupport
