#pragma once

#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>

class QAction;
class QDialog;
class QWidget;
class QtUpdater;

// The tray icon: the way back to the main window once it is closed (closing
// only hides it) and the way out of the application. Its menu reopens the
// window, reaches the account, the update check, the preferences, the
// documentation and the feedback form, and quits. It also shows the window
// when a second start of the application raises the "s_i_launched" flag, and
// when the application is activated while the window is hidden, except
// while a screenshot is taken (the capture's own layer activates the
// application, and the window stays out of the picture until it ends).
class SystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    // How often the flag of a second start is looked at.
    static const int LAUNCH_POLL_INTERVAL_MS = 200;
    // The settings key a second start sets to true.
    static const QString SINGLE_INSTANCE_LAUNCHED_KEY;

    using DialogFactory = std::function<QDialog *(QWidget *parent)>;

    // mainWindow and updater are not owned; updater is null when updates are off.
    SystemTrayIcon(QWidget *mainWindow, QtUpdater *updater, QObject *parent = nullptr);
    ~SystemTrayIcon() override;

    // How the window is brought back (the main window's centre-and-show);
    // by default the window is centred on its screen and shown.
    void setShowWindowFunction(std::function<void()> showWindow);
    // Makers of the account and feedback dialogs, run modally over the window.
    void setAccountDialogFactory(DialogFactory factory);
    void setFeedbackDialogFactory(DialogFactory factory);
    // Restarts the poll of the second-start flag with another interval.
    void setLaunchPollInterval(int intervalMs);

    QMenu *trayMenu() const { return m_menu; }
    QAction *actionDocumentsEditor() const { return m_actionDocumentsEditor; }
    QAction *actionAccount() const { return m_actionAccount; }
    QAction *actionCheckForUpdates() const { return m_actionCheckForUpdates; }
    QAction *actionPreferences() const { return m_actionPreferences; }
    QAction *actionDocumentation() const { return m_actionDocumentation; }
    QAction *actionSendFeedback() const { return m_actionSendFeedback; }
    QAction *actionQuit() const { return m_actionQuitQuillory; }

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void applyCurrentLanguage();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onActionDocumentsEditorTriggered();
    void onActionAccountTriggered();
    void onActionCheckForUpdatesTriggered();
    void onActionPreferencesTriggered();
    void onActionDocumentationTriggered();
    void onActionSendFeedbackTriggered();
    void onActionQuitQuilloryTriggered();

private:
    void initTrayMenu();
    void showWindow();
    void showRaiseAndActivateWindow();
    void runDialog(const DialogFactory &factory, const char *what);

    QPointer<QWidget> m_mainWindow;
    QtUpdater *m_updater;
    QIcon m_icon;
    // Owned by the window, which may be gone first.
    QPointer<QMenu> m_menu;
    QAction *m_actionDocumentsEditor = nullptr;
    QAction *m_actionAccount = nullptr;
    QAction *m_actionCheckForUpdates = nullptr;
    QAction *m_actionPreferences = nullptr;
    QAction *m_actionDocumentation = nullptr;
    QAction *m_actionSendFeedback = nullptr;
    QAction *m_actionQuitQuillory = nullptr;
    std::function<void()> m_showWindow;
    DialogFactory m_accountDialogFactory;
    DialogFactory m_feedbackDialogFactory;
    int m_timerId = 0;
    // A screenshot is being taken: from its request to its end or cancel.
    bool m_capturing = false;
};
