#pragma once

#include "app/preferences/PreferencesDialog.h"

#include <QList>
#include <QModelIndex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class AppConfigDatabase;
class MainMenuBar;
class MainWindow;
class PreferencesData;
class PreferencesDialog;
class QAction;
class QMenu;
class QtUpdater;

// What the entries of the main window's menu bar do. Editing, formatting,
// run and window-tab entries go straight to the signal hub, the focused
// editor or page reacting; the File, View, Focus and Help entries that act on
// the window run here. Before a menu opens its refresher brings it in line
// with the application: check marks from the preferences, entries enabled for
// the current document, and the entries that list open projects, open
// documents and recently used projects and documents.
class MainMenuCommands : public QObject
{
    Q_OBJECT

public:
    // The quickstart, documentation and release-notes pages under the web
    // site's base address, and a public Markdown syntax reference.
    static const QString QUICKSTART_PAGE;
    static const QString DOCUMENTATION_PAGE;
    static const QString RELEASE_NOTES_PAGE;
    static const QString MARKDOWN_REFERENCE_URL;
    // How many open documents the Window menu lists.
    static const int MAX_WINDOW_TAB_ENTRIES = 10;
    static const int MAX_RECENT_PROJECTS = 50;
    static const int MAX_RECENT_FILES = 20;

    MainMenuCommands(MainWindow *window, MainMenuBar *menuBar, QtUpdater *updater);
    ~MainMenuCommands() override;

    // The text of a menu entry that shows a path or file name: "&" stays a
    // character instead of marking a mnemonic.
    static QString menuEntryText(const QString &text);
    // Where the help pages are opened; by default the desktop's browser.
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_urlOpener = std::move(opener); }

    PreferencesDialog *preferencesDialog() const { return m_preferencesDialog; }

public slots:
    // Menu refreshers
    void onFileMenuAboutToShow();
    void onEditMenuAboutToShow();
    void onFormatMenuAboutToShow();
    void onViewMenuAboutToShow();
    void onFocusMenuAboutToShow();
    void onRunMenuAboutToShow();
    void onWindowMenuAboutToShow();
    // The Window menu's tab entries, one per open document, with their Alt
    // and digit keys: built with the menu bar and kept in step with the
    // open documents, so that the keys work before the menu was opened.
    void refreshWindowTabActions();
    void refreshCloseProjectActions();
    void refreshRunProjectActions();
    void loadRecentProjects();
    void loadRecentFiles();

    // File
    void onNewDocumentMenuSelected();
    void onNewFolderMenuSelected();
    void onCreateEmptyProjectMenuSelected();
    void onOpenProjectListMenuSelected();
    void onOpenFolderAsProjectMenuSelected();
    void onCloneProjectFromGitMenuSelected();
    void onSaveAsPdfMenuSelected();
    void onSaveAsPdfSettingsMenuSelected();
    void onSaveAsPictureMenuSelected();
    void onSaveAsPictureSettingsMenuSelected();
    void onCloseProjectMenuSelected();
    void onCloseAllProjectsMenuSelected();
    void onPreferencesMenuSelected();
    void onQuit();
    void onRecentProjectMenuSelected();
    void onRecentFileMenuSelected();
    void onClearRecentProjectMenuSelected();
    void onClearRecentFileMenuSelected();
    void closeAllProjects();

    // View and Focus
    void onEditorOnlyMenuSelected(bool checked);
    void onShowTabBarMenuSelected(bool checked);
    void onShowLeftPanelMenuSelected(bool checked);
    void onShowCentralPanelMenuSelected(bool checked);
    void onShowRightPanelMenuSelected(bool checked);
    void onShowStatusBarMenuSelected(bool checked);
    void onGoToMindMapViewMenuSelected();
    void onGoToDocumentViewMenuSelected();
    void onFullScreenMenuSelected();
    void onFocusModeMenuSelected(QAction *action);
    void onKeyboardSoundMenuSelected(QAction *action);

    // Run and Window
    void onRunProjectMenuSelected();
    void onWindowTabMenuSelected();

    // Help
    void onQuickstartMenuSelected();
    void onDocumentationMenuSelected();
    void onMarkdownQuickReferenceMenuSelected();
    void onReleaseNotesMenuSelected();
    void onAccountMenuSelected();
    void onCheckForUpdatesMenuSelected();
    void onAboutMenuSelected();
    void onSubmitFeedbackMenuSelected();

private:
    void initFocusModeMenuItems();
    void initKeyboardSoundMenuItems();
    void connectMenuSlots();
    QAction *action(const char *objectName) const;
    // Where the new-document and new-folder dialogs start.
    QModelIndex newItemTarget() const;
    // Replaces the entries of one list by one entry per open project, before
    // the placeholder; each entry carries the project's folder.
    void rebuildProjectEntries(QList<QAction *> &entries, QMenu *menu, QAction *placeholder, const char *text,
                               const char *logLine, void (MainMenuCommands::*slot)());
    // The preference values of the focus-mode and keyboard-sound entries, in menu order.
    static const QStringList &focusModeValues();
    static const QStringList &keyboardSoundValues();
    void checkPreferenceEntry(const QList<QAction *> &actions, const QStringList &values, const QString &value);
    void openUrl(const QUrl &url);

    MainWindow *m_window;
    MainMenuBar *m_menuBar;
    QtUpdater *m_updater;
    PreferencesData *m_preferences;
    AppConfigDatabase *m_database;
    QList<QAction *> m_closeProjectActions;
    QList<QAction *> m_runProjectActions;
    QList<QAction *> m_windowTabActions;
    QPointer<PreferencesDialog> m_preferencesDialog;
    bool m_bottomStackShownBeforeEditorOnly = false;
    std::function<void(const QUrl &)> m_urlOpener;
};
