#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Watches the main window's own events and turns them into the signal hub's
// window signals: Escape that no child took (escKeyPressed), activation
// (windowActivated, windowDeactivated) and closing (beforeAppClosing). Closing
// only hides the window, as the application lives on in the tray; where the
// desktop has no tray, closing quits once the listeners of beforeAppClosing
// have saved. A switch of the desktop between light and dark runs the given
// reaction while the appearance preference is "Automatic" (only on a real
// switch: restyling the window changes its palette too).
class WindowEventRelay : public QObject
{
    Q_OBJECT

public:
    // Installs itself as an event filter of the window.
    explicit WindowEventRelay(QWidget *window);

    // Whether closing the window quits the application (no tray to come back from).
    void setQuitOnClose(bool quitOnClose);
    bool quitOnClose() const { return m_quitOnClose; }
    // What follows the system's light or dark mode (the window's appearance change).
    void setAutomaticAppearanceReaction(std::function<void()> reaction);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    bool m_quitOnClose = false;
    bool m_darkMode;
    std::function<void()> m_automaticAppearanceReaction;
};
