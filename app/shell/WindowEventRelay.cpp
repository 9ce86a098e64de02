/*
 * Filters the events of one window and turns key, activation, palette and close events into
 * SignalBus signals, dock icon changes and a reaction to a light or dark switch. The constructor
 * installs the filter and records the current mode; the two setters decide what a close and a
 * palette change lead to. Events then go on to the window itself, except a close that ClosingGuard
 * refuses.
 */
#include "app/shell/WindowEventRelay.h"

#include "app/shell/ClosingGuard.h"
#include "app/shell/SignalBus.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

WindowEventRelay::WindowEventRelay(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_darkMode(MacUtils::isDarkMode())
{
    window->installEventFilter(this);
}

void WindowEventRelay::setQuitOnClose(bool quitOnClose)
{
    m_quitOnClose = quitOnClose;
}

void WindowEventRelay::setAutomaticAppearanceReaction(std::function<void()> reaction)
{
    m_automaticAppearanceReaction = std::move(reaction);
}

bool WindowEventRelay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return QObject::eventFilter(watched, event);
    SignalBus *bus = SignalBus::get();
    switch (event->type()) {
    case QEvent::KeyPress:
        // Only key presses that no child accepted reach the window.
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            QtLog::debug() << "MainWindow::event - Escape key pressed";
            emit bus->escKeyPressed();
        }
        break;
    case QEvent::WindowActivate:
        QtLog::debug() << "MainWindow::event - " << event->type();
        emit bus->windowActivated();
        break;
    case QEvent::WindowDeactivate:
        QtLog::debug() << "MainWindow::event - " << event->type();
        emit bus->windowDeactivated();
        break;
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange: {
        const bool dark = MacUtils::isDarkMode();
        QtLog::debug() << "MainWindow::event - PaletteChange: darkMode=" << (dark ? "true" : "false");
        const bool switched = dark != m_darkMode;
        // Stored before the reaction runs, so palette events caused by its restyling find no
        // difference and do not start it again. It is stored under a fixed appearance preference
        // too, which keeps the next comparison against the latest mode.
        m_darkMode = dark;
        if (switched && m_automaticAppearanceReaction
            && PreferencesData::get()->generalAppearance().compare(PreferencesData::AUTOMATIC, Qt::CaseInsensitive) == 0)
            m_automaticAppearanceReaction();
        break;
    }
    case QEvent::Close:
        QtLog::debug() << "MainWindow::closeEvent...";
        // Where closing quits, text that cannot be written keeps the window
        // open if the writer says so.
        if (m_quitOnClose && !ClosingGuard::get()->mayQuit(true)) {
            // Ignoring the event keeps the window open, and returning true keeps it from the
            // window's own handler. The question comes before beforeAppClosing, so listeners do
            // not hear of a refused close.
            event->ignore();
            return true;
        }
        emit bus->beforeAppClosing();
        MacUtils::hideDockIcon();
        // The close event stays accepted: the window hides.
        if (m_quitOnClose)
            ClosingGuard::get()->quit();
        break;
    case QEvent::Show:
        MacUtils::showDockIcon();
        break;
    default:
        break;
    }
    return false;
}
