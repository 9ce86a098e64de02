/*
 * Runs the tray icon and its menu, which reach the main window, the dialogs, the updater and the
 * quit sequence. The constructor builds the entries, sets their texts and then connects the
 * signals; each entry leads to its own slot. Most window handling goes through showWindow, which
 * prefers an injected function over its own centring. Two background paths can also bring the
 * window back: the application becoming active, and a timer that polls a flag in the persistent
 * settings. m_capturing holds back the first of these while a screenshot is taken.
 */
#include "app/shell/SystemTrayIcon.h"

#include "app/account/AccountDialog.h"
#include "app/feedback/FeedbackDialog.h"
#include "app/shell/PendingCommands.h"
#include "app/shell/ClosingGuard.h"
#include "app/shell/SignalBus.h"
#include "app/updates/UpdateCheck.h"
#include "core/account/AccountInfo.h"
#include "core/account/HostingSettings.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/platform/QtUpdater.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QTimerEvent>
#include <QUrl>
#include <QWidget>


// Settings key of the flag that timerEvent polls: a true value asks for the window to be shown,
// and the poll sets it back to false.
const QString SystemTrayIcon::SINGLE_INSTANCE_LAUNCHED_KEY = QStringLiteral("s_i_launched");

SystemTrayIcon::SystemTrayIcon(QWidget *mainWindow, QtUpdater *updater, QObject *parent)
    : QSystemTrayIcon(parent)
    , m_mainWindow(mainWindow)
    , m_updater(updater)
    , m_accountDialogFactory([](QWidget *parent) -> QDialog * { return new AccountDialog(parent); })
    , m_feedbackDialogFactory([](QWidget *parent) -> QDialog * { return new FeedbackDialog(parent); })
{
    m_icon = QIcon(QStringLiteral(":/icons/tray_icon.svg"));
    m_menu = new QMenu(mainWindow);
    // Marked as a mask before it is handed to setIcon, so that the platform can tint the icon to
    // suit a light or dark bar.
    m_icon.setIsMask(true);
    setIcon(m_icon);

    // Must come before applyCurrentLanguage, which sets texts on the actions created here.
    initTrayMenu();
    setContextMenu(m_menu);
    applyCurrentLanguage();

    connect(PreferencesData::get(), &PreferencesData::generalLanguageChanged, this,
            &SystemTrayIcon::applyCurrentLanguage);
    connect(this, &QSystemTrayIcon::activated, this, &SystemTrayIcon::onTrayIconActivated);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &SystemTrayIcon::onApplicationStateChanged);
    SignalBus *bus = SignalBus::get();
    // The flag is raised by the request and lowered by either outcome, finished or cancelled. If
    // neither signal came, onApplicationStateChanged would go on ignoring a hidden window.
    connect(bus, &SignalBus::takingScreenshotRequested, this, [this]() { m_capturing = true; });
    connect(bus, &SignalBus::takingScreenshotFinished, this, [this]() { m_capturing = false; });
    connect(bus, &SignalBus::takingScreenshotCancelled, this, [this]() { m_capturing = false; });

    setVisible(true);
    m_timerId = startTimer(LAUNCH_POLL_INTERVAL_MS, Qt::CoarseTimer);
}

SystemTrayIcon::~SystemTrayIcon()
{
    // The menu belongs to the window, which may outlive the icon; without a
    // window it is the icon's.
    delete m_menu.data();
}

void SystemTrayIcon::initTrayMenu()
{
    // Creates the action, stores it in the given member and appends it, so the order of the calls
    // below is the order in the menu. The actions are children of the icon, not of the menu.
    auto addEntry = [this](QAction *&action, void (SystemTrayIcon::*slot)()) {
        action = new QAction(this);
        connect(action, &QAction::triggered, this, slot);
        m_menu->addAction(action);
    };
    addEntry(m_actionDocumentsEditor, &SystemTrayIcon::onActionDocumentsEditorTriggered);
    addEntry(m_actionAccount, &SystemTrayIcon::onActionAccountTriggered);
    m_menu->addSeparator();
    addEntry(m_actionCheckForUpdates, &SystemTrayIcon::onActionCheckForUpdatesTriggered);
    addEntry(m_actionPreferences, &SystemTrayIcon::onActionPreferencesTriggered);
    addEntry(m_actionDocumentation, &SystemTrayIcon::onActionDocumentationTriggered);
    addEntry(m_actionSendFeedback, &SystemTrayIcon::onActionSendFeedbackTriggered);
    m_menu->addSeparator();
    addEntry(m_actionQuitQuillory, &SystemTrayIcon::onActionQuitQuilloryTriggered);
    // The names must be set before the loop below, which finds pending entries by object name.
    // Entries without a name are left enabled, because an empty name does not count as pending.
    m_actionAccount->setObjectName(QStringLiteral("actionTrayAccount"));
    m_actionSendFeedback->setObjectName(QStringLiteral("actionTraySendFeedback"));
    for (QAction *entry : m_menu->actions())
        PendingCommands::disableIfPending(entry);
}

// Runs once at construction and again at each language change; tr() is evaluated anew each time,
// so the existing actions are relabelled in place.
void SystemTrayIcon::applyCurrentLanguage()
{
    m_actionDocumentsEditor->setText(tr("Documents Editor"));
    m_actionAccount->setText(tr("Account"));
    m_actionCheckForUpdates->setText(tr("Check for Updates..."));
    m_actionPreferences->setText(tr("Preferences..."));
    m_actionDocumentation->setText(tr("Documentation"));
    m_actionSendFeedback->setText(tr("Send Feedback..."));
    m_actionQuitQuillory->setText(tr("Quit %1").arg(tr("Quillory")));
}

void SystemTrayIcon::setShowWindowFunction(std::function<void()> showWindow)
{
    m_showWindow = std::move(showWindow);
}

void SystemTrayIcon::setAccountDialogFactory(DialogFactory factory)
{
    m_accountDialogFactory = std::move(factory);
}

void SystemTrayIcon::setFeedbackDialogFactory(DialogFactory factory)
{
    m_feedbackDialogFactory = std::move(factory);
}

void SystemTrayIcon::setLaunchPollInterval(int intervalMs)
{
    // The old timer is stopped first, and the new id replaces it in m_timerId, the one id that
    // timerEvent answers to.
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = startTimer(intervalMs, Qt::CoarseTimer);
}

void SystemTrayIcon::showWindow()
{
    // An injected function takes over completely, even without a main window; the centring below
    // is only the fallback.
    if (m_showWindow) {
        m_showWindow();
        return;
    }
    if (!m_mainWindow)
        return;
    QScreen *screen = m_mainWindow->screen() ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // Works with the frame, not the client area, because move() places the corner of the
        // frame; this centres the window including its title bar.
        QRect frame = m_mainWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        m_mainWindow->move(frame.topLeft());
    }
    m_mainWindow->show();
}

void SystemTrayIcon::showRaiseAndActivateWindow()
{
    showWindow();
    if (m_mainWindow) {
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

void SystemTrayIcon::runDialog(const DialogFactory &factory, const char *what)
{
    if (!factory) {
        QtLog::warning() << "SystemTrayIcon::runDialog - no " << what << " dialog available";
        return;
    }
    // The account and feedback dialogs delete themselves when they close:
    // the guard learns of that and deletes only a dialog that is still there.
    QPointer<QDialog> dialog(factory(m_mainWindow));
    // A factory may return null, in which case nothing is run.
    if (!dialog)
        return;
    // Blocks until the dialog closes. Afterwards the pointer is null if the dialog deleted itself,
    // and deleting null does nothing.
    ModalCallProvider::get()->execDialog(*dialog);
    delete dialog.data();
}

void SystemTrayIcon::onTrayIconActivated(QSystemTrayIcon::ActivationReason)
{
    QtLog::debug() << "SystemTrayIcon::onTrayIconActivated...";
}

void SystemTrayIcon::onApplicationStateChanged(Qt::ApplicationState state)
{
    QtLog::debug() << "SystemTrayIcon::onApplicationStateChanged " << "- state=" << int(state)
                   << ", capturing=" << m_capturing;
    // The capture hid the window on purpose; its end brings the window back.
    if (m_capturing)
        return;
    // Covers activation from outside the tray menu while the window is hidden; a visible window is
    // left where it is.
    if (state == Qt::ApplicationActive && m_mainWindow && !m_mainWindow->isVisible())
        showRaiseAndActivateWindow();
}

void SystemTrayIcon::onActionDocumentsEditorTriggered()
{
    showRaiseAndActivateWindow();
}

void SystemTrayIcon::onActionAccountTriggered()
{
    // Only a hidden window goes through showWindow, so a visible one is not moved back to the
    // centre. It comes to the front before the dialog, whose parent it is.
    if (m_mainWindow && !m_mainWindow->isVisible())
        showWindow();
    if (m_mainWindow) {
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
    // Without a valid token the entry ends here, with just the window brought forward.
    if (AccountInfo::get()->isIdTokenValid())
        runDialog(m_accountDialogFactory, "account");
}

void SystemTrayIcon::onActionCheckForUpdatesTriggered()
{
    UpdateCheck::checkWithUserInterface(m_updater, m_mainWindow);
}

void SystemTrayIcon::onActionPreferencesTriggered()
{
    emit SignalBus::get()->trayIconMenuPreferencesTriggered();
}

void SystemTrayIcon::onActionDocumentationTriggered()
{
    QDesktopServices::openUrl(QUrl(HostingSettings::websiteBaseUrl() + QStringLiteral("/overview")));
}

void SystemTrayIcon::onActionSendFeedbackTriggered()
{
    if (m_mainWindow && !m_mainWindow->isVisible())
        showWindow();
    if (m_mainWindow) {
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
    runDialog(m_feedbackDialogFactory, "feedback");
}

void SystemTrayIcon::onActionQuitQuilloryTriggered()
{
    QtLog::debug() << "SystemTrayIcon::onActionQuitQuilloryTriggered...";
    // Asked before anything is announced: on a refusal, listeners of beforeAppClosing hear nothing
    // and the program carries on.
    if (!ClosingGuard::get()->mayQuit(true)) {
        // The writer stays with the text that could not be written.
        if (m_mainWindow && !m_mainWindow->isVisible())
            showWindow();
        return;
    }
    // Emitted before quit(), so that directly connected listeners have finished their work while
    // the application is still running.
    emit SignalBus::get()->beforeAppClosing();
    ClosingGuard::get()->quit();
}

void SystemTrayIcon::timerEvent(QTimerEvent *event)
{
    // Timers of the base class arrive here too and must be passed on.
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    // Polling the stored settings lets a request arrive from another process. It is noticed at the
    // next tick, and several requests between two ticks show the window once.
    QSettings settings;
    if (settings.value(SINGLE_INSTANCE_LAUNCHED_KEY, false).toBool()) {
        showRaiseAndActivateWindow();
        settings.setValue(SINGLE_INSTANCE_LAUNCHED_KEY, false);
    }
}
