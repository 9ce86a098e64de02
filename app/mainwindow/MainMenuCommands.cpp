/*
 * Turns the entries of the main menu bar into actions of the application. The constructor checks
 * the focus-mode and keyboard-sound entries that match the preferences, hides the placeholders and
 * then connects everything from three tables that pair an entry's object name with a bus signal, a
 * plain slot or a slot taking the check state. From there a chosen entry either goes out over the
 * SignalBus for other parts to act on, opens a dialog, writes and saves a preference, or works on
 * the window and its models. Closing a project and quitting first ask about open documents and
 * stop if the answer is no.
 */
#include "app/mainwindow/MainMenuCommands.h"

#include "app/editing/OpenFilesModel.h"
#include "app/editing/panel/DocumentEditDialog.h"
#include "app/mainwindow/MainMenuBar.h"
#include "app/mainwindow/MainWindow.h"
#include "app/preferences/PreferencesDialog.h"
#include "app/projectdialogs/CheckoutFromGitDialog.h"
#include "app/projectdialogs/CreateEmptyProjectDialog.h"
#include "app/projectdialogs/NewDocumentDialog.h"
#include "app/projectdialogs/NewFolderDialog.h"
#include "app/projectlist/ProjectListDialog.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/PendingCommands.h"
#include "app/shell/ClosingGuard.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/CustomMacToolbar.h"
#include "app/toolbar/ToolbarDialogs.h"
#include "app/updates/UpdateCheck.h"
#include "app/widgets/CustomDialog.h"
#include "app/workspace/CentralWorkspace.h"
#include "appearance/scheme/Appearance.h"
#include "core/account/HostingSettings.h"
#include "core/db/AppConfigDatabase.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/dialogs/ModalCallProvider.h"
#include "utils/platform/MacUtils.h"
#include "utils/platform/QtUpdater.h"

#include <QAction>
#include <QActionGroup>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QStackedWidget>

// The three pages are paths that get appended to HostingSettings::websiteBaseUrl(), so each brings
// its own leading slash. The Markdown reference is a complete address and is opened as it stands.
const QString MainMenuCommands::QUICKSTART_PAGE = QStringLiteral("/quickstart");
const QString MainMenuCommands::DOCUMENTATION_PAGE = QStringLiteral("/overview");
const QString MainMenuCommands::RELEASE_NOTES_PAGE = QStringLiteral("/release-notes");
const QString MainMenuCommands::MARKDOWN_REFERENCE_URL = QStringLiteral("https://commonmark.org/help/");

namespace {

// The entries connected straight to a signal of the hub.
struct MenuBusWire
{
    // Object name of the entry, looked up through action(). It has to match the name in
    // MainMenuBar::entries() exactly: an unknown name yields a null action, and the entry would
    // then be connected to nothing.
    const char *action;
    // Takes no argument, so the check state that QAction::triggered carries is dropped when the
    // signal is passed on.
    void (SignalBus::*signal)();
};

// An entry listed here needs no slot in this class: choosing it emits the bus signal directly, and
// whoever listens on the bus does the work. An entry belongs in only one of the three tables,
// otherwise one click would run two commands.
const MenuBusWire MENU_BUS_WIRES[] = {
    {"actionUndo", &SignalBus::undoMenuSelected},
    {"actionRedo", &SignalBus::redoMenuSelected},
    {"actionCut", &SignalBus::cutMenuSelected},
    {"actionCopy", &SignalBus::copyMenuSelected},
    {"actionPaste", &SignalBus::pasteMenuSelected},
    {"actionFind", &SignalBus::findMenuSelected},
    {"actionReplace", &SignalBus::replaceMenuSelected},
    {"actionInsert_Image", &SignalBus::insertImageMenuSelected},
    {"actionInsert_Table", &SignalBus::insertTableMenuSelected},
    {"actionInsert_Horizontal_Line", &SignalBus::insertHorizontalLineMenuSelected},
    {"actionInsert_Code_Block", &SignalBus::insertCodeBlockMenuSelected},
    {"actionHeading_1", &SignalBus::heading1MenuSelected},
    {"actionHeading_2", &SignalBus::heading2MenuSelected},
    {"actionHeading_3", &SignalBus::heading3MenuSelected},
    {"actionHeading_4", &SignalBus::heading4MenuSelected},
    {"actionHeading_5", &SignalBus::heading5MenuSelected},
    {"actionHeading_6", &SignalBus::heading6MenuSelected},
    {"actionCancel_Heading", &SignalBus::cancelHeadingMenuSelected},
    {"actionIncrease_Heading_Level", &SignalBus::increaseHeadingLevelMenuSelected},
    {"actionDecrease_Heading_Level", &SignalBus::decreaseHeadingLevelMenuSelected},
    {"actionBold_Text", &SignalBus::boldTextMenuSelected},
    {"actionItalic_Text", &SignalBus::italicTextMenuSelected},
    {"actionStrikethrough_Text", &SignalBus::strikethroughTextMenuSelected},
    {"actionHyperlink", &SignalBus::hyperlinkMenuSelected},
    {"actionBlockquote", &SignalBus::blockquoteMenuSelected},
    {"actionInline_Code", &SignalBus::inlineCodeMenuSelected},
    {"actionUnderline_Text", &SignalBus::underlineTextMenuSelected},
    {"actionMark_Text", &SignalBus::markTextMenuSelected},
    {"actionBig_Size_Text", &SignalBus::bigSizeTextMenuSelected},
    {"actionSmall_Size_Text", &SignalBus::smallSizeTextMenuSelected},
    {"actionSuperscript_Text", &SignalBus::superscriptTextMenuSelected},
    {"actionSubscript_Text", &SignalBus::subscriptTextMenuSelected},
    {"actionOrdered_List", &SignalBus::orderedListMenuSelected},
    {"actionUnordered_List", &SignalBus::unorderedListMenuSelected},
    {"actionTask_List", &SignalBus::taskListMenuSelected},
    {"actionRun", &SignalBus::runMenuSelected},
    {"actionStop", &SignalBus::stopMenuSelected},
    {"actionClose", &SignalBus::windowCloseMenuSelected},
    {"actionClose_All_Windows", &SignalBus::windowCloseAllMenuSelected},
    {"actionPrevious_Tab", &SignalBus::previousWindowTabMenuSelected},
    {"actionNext_Tab", &SignalBus::nextWindowTabMenuSelected},
};

// The entries that run a command of their own.
struct MenuSlotWire
{
    const char *action;
    void (MainMenuCommands::*slot)();
};

// The same slots can also be reached from elsewhere, as connectMenuSlots() ties a few of them to
// bus signals too. They therefore take no argument and find their target themselves.
const MenuSlotWire MENU_SLOT_WIRES[] = {
    {"actionNew_Document", &MainMenuCommands::onNewDocumentMenuSelected},
    {"actionNew_Folder", &MainMenuCommands::onNewFolderMenuSelected},
    {"actionCreate_Empty_Project", &MainMenuCommands::onCreateEmptyProjectMenuSelected},
    {"actionOpen_Project_List", &MainMenuCommands::onOpenProjectListMenuSelected},
    {"actionOpen_Folder_as_Project", &MainMenuCommands::onOpenFolderAsProjectMenuSelected},
    {"actionClone_Project_from_Git", &MainMenuCommands::onCloneProjectFromGitMenuSelected},
    {"actionSave_as_PDF", &MainMenuCommands::onSaveAsPdfMenuSelected},
    {"actionSave_as_PDF_Settings", &MainMenuCommands::onSaveAsPdfSettingsMenuSelected},
    {"actionSave_as_Picture", &MainMenuCommands::onSaveAsPictureMenuSelected},
    {"actionSave_as_Picture_Settings", &MainMenuCommands::onSaveAsPictureSettingsMenuSelected},
    {"actionClose_All_Projects", &MainMenuCommands::onCloseAllProjectsMenuSelected},
    {"actionPreferences", &MainMenuCommands::onPreferencesMenuSelected},
    {"actionQuit", &MainMenuCommands::onQuit},
    {"actionGo_to_Mind_Map_View", &MainMenuCommands::onGoToMindMapViewMenuSelected},
    {"actionGo_to_Document_View", &MainMenuCommands::onGoToDocumentViewMenuSelected},
    {"actionFull_Screen", &MainMenuCommands::onFullScreenMenuSelected},
    {"actionQuickstart", &MainMenuCommands::onQuickstartMenuSelected},
    {"actionDocumentation", &MainMenuCommands::onDocumentationMenuSelected},
    {"actionMarkdown_Quick_Reference", &MainMenuCommands::onMarkdownQuickReferenceMenuSelected},
    {"actionRelease_Notes", &MainMenuCommands::onReleaseNotesMenuSelected},
    {"actionSubmit_Feedback", &MainMenuCommands::onSubmitFeedbackMenuSelected},
    {"actionAccount", &MainMenuCommands::onAccountMenuSelected},
    {"actionCheck_for_Updates", &MainMenuCommands::onCheckForUpdatesMenuSelected},
    {"actionAbout_Quillory", &MainMenuCommands::onAboutMenuSelected},
};

// The entries that pass on their check state.
struct MenuCheckWire
{
    const char *action;
    // Receives the entry's state after the click: true when it has just been checked.
    void (MainMenuCommands::*slot)(bool);
};

// These slots hang on QAction::triggered, which Qt emits when the user activates the entry but not
// on setChecked(). Code can therefore bring a check mark up to date without running the command or
// writing a preference.
const MenuCheckWire MENU_CHECK_WIRES[] = {
    {"actionEditor_Only", &MainMenuCommands::onEditorOnlyMenuSelected},
    {"actionShow_Tab_Bar", &MainMenuCommands::onShowTabBarMenuSelected},
    {"actionShow_Left_Panel", &MainMenuCommands::onShowLeftPanelMenuSelected},
    {"actionShow_Central_Panel", &MainMenuCommands::onShowCentralPanelMenuSelected},
    {"actionShow_Right_Panel", &MainMenuCommands::onShowRightPanelMenuSelected},
    {"actionShow_Status_Bar", &MainMenuCommands::onShowStatusBarMenuSelected},
};

} // namespace

// The position in this list is the link between a preference value and a menu entry: value i
// belongs to entry i of MainMenuBar::focusModeActions(). Reordering or inserting on one side
// without the other would store the wrong mode, and the list must not be shorter than the list of
// entries because it is read with at(index).
const QStringList &MainMenuCommands::focusModeValues()
{
    // A function-local static is filled on the first call, not during program start, so the list
    // does not depend on the order in which the source files initialise their global constants.
    static const QStringList values = {PreferencesData::EDITOR_FOCUS_MODE_SENTENCE,
                                       PreferencesData::EDITOR_FOCUS_MODE_PARAGRAPH,
                                       PreferencesData::EDITOR_FOCUS_MODE_TYPEWRITER,
                                       PreferencesData::EDITOR_FOCUS_MODE_OFF};
    return values;
}

// Paired by position with MainMenuBar::keyboardSoundActions(), under the same rule as the focus
// modes: both lists change together or not at all.
const QStringList &MainMenuCommands::keyboardSoundValues()
{
    static const QStringList values = {PreferencesData::EDITOR_KBD_SOUND_NORMAL_KEY_PRESS,
                                       PreferencesData::EDITOR_KBD_SOUND_1986_MECH_TYPEWRITER,
                                       PreferencesData::EDITOR_KBD_SOUND_1991_MECH_TYPEWRITER,
                                       PreferencesData::EDITOR_KBD_SOUND_TYPEWRITER_SHORT_PRESS,
                                       PreferencesData::EDITOR_KBD_SOUND_OFF};
    return values;
}

// The window becomes the QObject parent and so deletes this object. The menu bar must be fully
// built beforehand, since the entries are looked up by name from the first statement on. Web pages
// open in the desktop's browser through m_urlOpener.
MainMenuCommands::MainMenuCommands(MainWindow *window, MainMenuBar *menuBar, QtUpdater *updater)
    : QObject(window)
    , m_window(window)
    , m_menuBar(menuBar)
    , m_updater(updater)
    , m_preferences(PreferencesData::get())
    , m_database(AppConfigDatabase::instance())
    , m_urlOpener([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    initFocusModeMenuItems();
    initKeyboardSoundMenuItems();
    QtLog::debug() << "MainWindow::MainWindow - hiding placeholder menu items...";
    // These entries must exist in the menu bar, as the result of the lookup is used at once. The
    // placeholders stay in their menus though hidden, because they mark the places where run-time
    // entries are inserted.
    for (const char *name : {"actionClose_Project_Placeholder", "actionRun_Project_Placeholder",
                             "actionTab_Placeholder", "actionOpen_File"})
        action(name)->setVisible(false);
    QtLog::debug() << "MainWindow::MainWindow - connect menu slots...";
    // Runs once only: a second call would connect every entry again and each click would then run
    // its command twice.
    connectMenuSlots();
    // Ctrl+W and Ctrl+Shift+W also while a dialog is the active window.
    CustomDialog::setWindowMenuActions({action("actionClose"), action("actionClose_All_Windows")});
    // Ctrl+F and Ctrl+R also in the mind map's document dialog.
    DocumentEditDialog::setEditMenuActions({action("actionFind"), action("actionReplace")});
}

MainMenuCommands::~MainMenuCommands() = default;

// Null when the menu bar has no entry of that name, which is what QHash::value() gives for a
// missing key.
QAction *MainMenuCommands::action(const char *objectName) const
{
    return m_menuBar->action(QLatin1String(objectName));
}

// Makes a file or project name fit for a menu, where Qt reads a single & as the mark of a mnemonic
// letter and does not show it. "R&D" becomes "R&&D", which the menu displays as "R&D" again. The
// replacement works on a copy, leaving the caller's text alone.
QString MainMenuCommands::menuEntryText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void MainMenuCommands::initFocusModeMenuItems()
{
    // Connecting before the check marks are set is harmless: the group's triggered signal follows
    // a user's choice, not setChecked(), so the stored mode is not written back here.
    connect(m_menuBar->focusModeGroup(), &QActionGroup::triggered, this, &MainMenuCommands::onFocusModeMenuSelected);
    checkPreferenceEntry(m_menuBar->focusModeActions(), focusModeValues(), m_preferences->editorFocusMode());
}

void MainMenuCommands::initKeyboardSoundMenuItems()
{
    connect(m_menuBar->keyboardSoundGroup(), &QActionGroup::triggered, this,
            &MainMenuCommands::onKeyboardSoundMenuSelected);
    checkPreferenceEntry(m_menuBar->keyboardSoundActions(), keyboardSoundValues(),
                         m_preferences->editorKeyboardSound());
}

// Checks the one entry whose position equals that of the value and unchecks the rest. With the
// paragraph focus mode, for example, indexOf() gives 1, so only entry 1 is checked. A value
// missing from the list gives -1, which no entry matches, and all of them end up unchecked.
void MainMenuCommands::checkPreferenceEntry(const QList<QAction *> &actions, const QStringList &values,
                                            const QString &value)
{
    const int index = values.indexOf(value);
    for (int i = 0; i < actions.size(); ++i)
        actions.at(i)->setChecked(i == index);
}

// The order matters for the menus only: the refreshers are connected to aboutToShow before
// disablePending, and Qt calls slots in the order of their connection. Swapped, a refresher could
// enable an entry again after it had been disabled.
void MainMenuCommands::connectMenuSlots()
{
    // The menus whose entries depend on the current state, each with the slot that brings them up
    // to date just before the menu appears.
    const struct
    {
        const char *menu;
        void (MainMenuCommands::*slot)();
    } refreshers[] = {
        {"menuFile", &MainMenuCommands::onFileMenuAboutToShow},
        {"menuEdit", &MainMenuCommands::onEditMenuAboutToShow},
        {"menuFormat", &MainMenuCommands::onFormatMenuAboutToShow},
        {"menuView", &MainMenuCommands::onViewMenuAboutToShow},
        {"menuFocus", &MainMenuCommands::onFocusMenuAboutToShow},
        {"menuRun", &MainMenuCommands::onRunMenuAboutToShow},
        {"menuWindow", &MainMenuCommands::onWindowMenuAboutToShow},
    };
    for (const auto &refresher : refreshers)
        connect(m_menuBar->menu(QLatin1String(refresher.menu)), &QMenu::aboutToShow, this, refresher.slot);
    // Entries whose target is not built yet stay disabled, whatever a
    // refresher (connected before) decided.
    const auto disablePending = [this]() {
        // Goes through the fixed entries of the whole bar, not just those of the menu about to
        // open, so the lambda needs no knowledge of which menu called it.
        for (QAction *entry : m_menuBar->fixedActions())
            PendingCommands::disableIfPending(entry);
    };
    // Covers the submenus and the menus without a refresher as well, since menuTitles() lists all
    // of them.
    for (const MainMenuBar::MenuTitle &title : MainMenuBar::menuTitles())
        connect(m_menuBar->menu(QLatin1String(title.objectName)), &QMenu::aboutToShow, this, disablePending);
    // Needed once at the start too: a shortcut works without its menu ever having been opened, so
    // waiting for aboutToShow would leave pending entries reachable by key.
    disablePending();

    OpenFilesModel *openFiles = m_window->openFilesModel();
    // Opening, closing, resetting and changing files all lead to the same full refresh, which
    // takes none of the rows or indexes the signals carry.
    connect(openFiles, &QAbstractItemModel::rowsInserted, this, &MainMenuCommands::refreshWindowTabActions);
    connect(openFiles, &QAbstractItemModel::rowsRemoved, this, &MainMenuCommands::refreshWindowTabActions);
    connect(openFiles, &QAbstractItemModel::modelReset, this, &MainMenuCommands::refreshWindowTabActions);
    connect(openFiles, &QAbstractItemModel::dataChanged, this, &MainMenuCommands::refreshWindowTabActions);
    // The signals report later changes only, so the first state has to be set by hand.
    refreshWindowTabActions();

    SignalBus *bus = SignalBus::get();
    // Signal to signal: triggering the entry emits the bus signal with no slot in between.
    for (const MenuBusWire &wire : MENU_BUS_WIRES)
        connect(action(wire.action), &QAction::triggered, bus, wire.signal);
    for (const MenuSlotWire &wire : MENU_SLOT_WIRES)
        connect(action(wire.action), &QAction::triggered, this, wire.slot);
    for (const MenuCheckWire &wire : MENU_CHECK_WIRES)
        connect(action(wire.action), &QAction::triggered, this, wire.slot);
    connect(action("actionWelcome"), &QAction::triggered, m_window, &MainWindow::openWelcomePage);

    // The projects page's context menu asks for the same commands.
    connect(bus, &SignalBus::newDocumentMenuSelected, this, &MainMenuCommands::onNewDocumentMenuSelected);
    connect(bus, &SignalBus::newFolderMenuSelected, this, &MainMenuCommands::onNewFolderMenuSelected);
    // Here the sender is the bus and not a menu entry. onCloseProjectMenuSelected() tells the two
    // apart by this and then closes the project of the selected tree item.
    connect(bus, &SignalBus::closeProjectMenuSelected, this, &MainMenuCommands::onCloseProjectMenuSelected);
    connect(bus, &SignalBus::closeAllProjectsMenuSelected, this, &MainMenuCommands::onCloseAllProjectsMenuSelected);
}

// ---- File ----

QModelIndex MainMenuCommands::newItemTarget() const
{
    // The selected item of the projects tree, else the first open project.
    ProjectsTreeModel *model = m_window->projectsTreeModel();
    const QModelIndex selected = m_window->projectsPage()->firstSelectedIndex();
    const QStringList opened = model->getOpenedProjectPaths();
    // A valid selection wins. With nothing selected and no project open the invalid index is
    // returned as it is, so the dialogs must be able to start without a target.
    if (selected.isValid() || opened.isEmpty())
        return selected;
    return model->getIndexByFullPath(opened.first());
}

void MainMenuCommands::onNewDocumentMenuSelected()
{
    // The dialog lives on the stack and is gone when the slot returns, so execDialog() has to
    // block until the user has finished with it. The other dialog commands of the File menu follow
    // the same pattern.
    NewDocumentDialog dialog(m_window->projectsTreeModel(), newItemTarget(), m_window);
    ModalCallProvider::get()->execDialog(dialog);
}

void MainMenuCommands::onNewFolderMenuSelected()
{
    NewFolderDialog dialog(m_window->projectsTreeModel(), newItemTarget(), m_window);
    ModalCallProvider::get()->execDialog(dialog);
}

void MainMenuCommands::onCreateEmptyProjectMenuSelected()
{
    CreateEmptyProjectDialog dialog(m_window);
    ModalCallProvider::get()->execDialog(dialog);
}

void MainMenuCommands::onOpenProjectListMenuSelected()
{
    ProjectListDialog dialog(m_window->projectsTreeModel(), m_window);
    ModalCallProvider::get()->execDialog(dialog);
}

void MainMenuCommands::onOpenFolderAsProjectMenuSelected()
{
    const QString folder =
        ModalCallProvider::get()->getExistingDirectory(m_window, tr("Open a Folder as Project"), QDir::homePath());
    // An empty path means that the user cancelled the folder dialog.
    if (folder.isEmpty())
        return;
    // The welcome page gives way to the projects only after the folder has really been opened; on
    // failure the view stays as it was.
    if (m_window->openProjectFolder(folder, QString()))
        m_window->closeWelcomeAndShowProjects();
}

void MainMenuCommands::onCloneProjectFromGitMenuSelected()
{
    CheckoutFromGitDialog dialog(m_window);
    ModalCallProvider::get()->execDialog(dialog);
}

void MainMenuCommands::onSaveAsPdfMenuSelected()
{
    // Only announces the request; the export itself is left to the listeners of the preview
    // signals. The settings and picture entries below work alike.
    emit SignalBus::get()->previewSaveAsPdf();
}

void MainMenuCommands::onSaveAsPdfSettingsMenuSelected()
{
    emit SignalBus::get()->previewSaveAsPdfSettings();
}

void MainMenuCommands::onSaveAsPictureMenuSelected()
{
    emit SignalBus::get()->previewSaveAsPicture();
}

void MainMenuCommands::onSaveAsPictureSettingsMenuSelected()
{
    emit SignalBus::get()->previewSaveAsPictureSettings();
}

// Serves two callers. A menu entry carries the project's path in its data(); a request over the
// bus, or a direct call without a sender, means the project that holds the selected tree item.
void MainMenuCommands::onCloseProjectMenuSelected()
{
    ProjectsTreeModel *model = m_window->projectsTreeModel();
    QString projectPath;
    if (auto *entry = qobject_cast<QAction *>(sender())) {
        // An entry without data gives an empty path and ends the command below. It does not fall
        // back to the selection, which could be a different project.
        projectPath = entry->data().toString();
    } else {
        const QModelIndex selected = m_window->projectsPage()->firstSelectedIndex();
        // With nothing selected the index is invalid and its data converts to an empty string, so
        // projectPath stays empty and nothing is closed.
        const QString filePath = selected.data(ProjectsTreeModel::FilePathRole).toString();
        if (!filePath.isEmpty())
            projectPath = model->getProjectPathOfFile(filePath);
    }
    if (projectPath.isEmpty())
        return;
    // Its documents close first, through the closing check: one whose text
    // cannot be written keeps the project open, unless the writer chooses
    // to close without it.
    if (!m_window->openFilesModel()->removeFilesByProjectPath(projectPath))
        return;
    // Comes after the documents have agreed to close, so that a refused closing leaves a running
    // project running, and before the model lets go of the project.
    emit SignalBus::get()->projectStopRequested(projectPath);
    model->closeProject(projectPath);
    // The preview column stays the writer's choice: with no document open
    // the window gives it no width, and the next document brings it back.
}

void MainMenuCommands::onCloseAllProjectsMenuSelected()
{
    closeAllProjects();
}

void MainMenuCommands::closeAllProjects()
{
    ProjectsTreeModel *model = m_window->projectsTreeModel();
    // The list is taken once and kept, because closeProject() changes the set of open projects
    // while the loop below runs over it.
    const QStringList paths = model->getOpenedProjectPaths();
    // As for one project: all their documents are asked about at once.
    if (!m_window->openFilesModel()->removeFilesByProjectPaths(paths))
        return;
    for (const QString &path : paths)
        model->closeProject(path);
}

void MainMenuCommands::onPreferencesMenuSelected()
{
    // Created at the first use and then shown again while the pointer is set. It is not modal, so
    // the entry may be chosen while the dialog is already open; raise() and activateWindow() then
    // bring it to the front.
    if (!m_preferencesDialog)
        m_preferencesDialog = new PreferencesDialog(m_updater, m_window);
    m_preferencesDialog->show();
    m_preferencesDialog->raise();
    m_preferencesDialog->activateWindow();
}

void MainMenuCommands::onQuit()
{
    QtLog::debug() << "MainWindow::onQuit...";
    // Text that cannot be written keeps the application open if the writer
    // says so.
    if (!ClosingGuard::get()->mayQuit(true))
        return;
    // Sent only once quitting has been agreed, and before close(), so listeners can still work
    // with the open window.
    emit SignalBus::get()->beforeAppClosing();
    // Closing hides the window, the application living on in the tray; where
    // the desktop has no tray, closing ends the application.
    m_window->close();
}

// ---- View ----

void MainMenuCommands::onEditorOnlyMenuSelected(bool checked)
{
    // Both branches set every toolbar column explicitly instead of relying on the earlier state.
    // Only the bottom stack is restored from memory.
    CustomMacToolbar *toolbar = m_window->macToolbar();
    const Appearance *appearance = Appearance::current();
    QStackedWidget *bottomStack = m_window->bottomStack();
    if (checked) {
        toolbar->setVisible(false);
        toolbar->setCenterColumnVisible(true);
        toolbar->setLeftColumnVisible(false);
        toolbar->setRightColumnVisible(false);
        // The title bar takes the colour of the workspace so that it blends with the editor;
        // leaving the mode puts the general background colour back. The components are passed as
        // fractions from 0 to 1.
        const QColor colour = appearance->workspaceBackground;
        MacUtils::changeTitleBarColor(m_window, colour.redF(), colour.greenF(), colour.blueF());
        m_window->bottomBar()->hide();
        // Remembers whether the stack was open, so that leaving the mode does not open one the
        // user had closed: hidden before gives false, and the other branch then leaves it hidden.
        // isHidden() looks at the stack's own state, so a window not on screen at the moment does
        // not distort the answer. The flag holds only if switching on and off alternate.
        m_bottomStackShownBeforeEditorOnly = !bottomStack->isHidden();
        if (m_bottomStackShownBeforeEditorOnly)
            bottomStack->hide();
    } else {
        toolbar->setVisible(true);
        toolbar->setCenterColumnVisible(true);
        toolbar->setLeftColumnVisible(true);
        toolbar->setRightColumnVisible(false);
        const QColor colour = appearance->background;
        MacUtils::changeTitleBarColor(m_window, colour.redF(), colour.greenF(), colour.blueF());
        m_window->bottomBar()->show();
        if (m_bottomStackShownBeforeEditorOnly)
            bottomStack->show();
    }
    // Sent last, when the window's own parts already have their new state.
    emit SignalBus::get()->editorOnlyMenuSelected(checked);
}

void MainMenuCommands::onShowTabBarMenuSelected(bool checked)
{
    // The check state is the new value here, and the window title is updated after saving because
    // it follows the tab bar setting.
    m_preferences->setViewShowTabBar(checked, true);
    m_preferences->save();
    emit SignalBus::get()->updatingWindowTitle();
}

// Turns the stored preference round instead of taking the entry's check state, so the stored value
// decides: if it is true, it becomes false, whatever the check mark says. The central and right
// panels work the same way, while the tab bar and the status bar take the check state.
void MainMenuCommands::onShowLeftPanelMenuSelected(bool)
{
    m_preferences->setViewShowLeftPanel(!m_preferences->viewShowLeftPanel(), true);
    m_preferences->save();
}

void MainMenuCommands::onShowCentralPanelMenuSelected(bool)
{
    m_preferences->setViewShowCentralPanel(!m_preferences->viewShowCentralPanel(), true);
    m_preferences->save();
}

void MainMenuCommands::onShowRightPanelMenuSelected(bool)
{
    m_preferences->setViewShowRightPanel(!m_preferences->viewShowRightPanel(), true);
    m_preferences->save();
}

void MainMenuCommands::onShowStatusBarMenuSelected(bool checked)
{
    m_preferences->setViewShowStatusBar(checked, true);
    m_preferences->save();
}

void MainMenuCommands::onGoToMindMapViewMenuSelected()
{
    // True asks for the mind map and false, from the entry below, for the document. Each entry
    // names its view outright, so neither needs to know which one is showing.
    emit SignalBus::get()->mindMapViewToggled(true);
}

void MainMenuCommands::onGoToDocumentViewMenuSelected()
{
    emit SignalBus::get()->mindMapViewToggled(false);
}

void MainMenuCommands::onFullScreenMenuSelected()
{
    // Asks the window itself rather than a check mark, so the command still does the right thing
    // after the desktop has ended full screen by other means.
    if (m_window->isFullScreen())
        m_window->showNormal();
    else
        m_window->showFullScreen();
}

// ---- Focus ----

void MainMenuCommands::onFocusModeMenuSelected(QAction *chosen)
{
    // An entry or its shortcut switches focus mode on, and any of them off again.
    if (m_preferences->editorFocusMode() == PreferencesData::EDITOR_FOCUS_MODE_OFF) {
        // The position in the menu picks the value: with focus mode off, choosing the third entry
        // gives index 2 and stores the typewriter mode. An action outside the list gives -1 and
        // changes nothing.
        const int index = m_menuBar->focusModeActions().indexOf(chosen);
        if (index >= 0)
            m_preferences->setEditorFocusMode(focusModeValues().at(index), true);
    } else {
        // The chosen entry plays no part here. Choosing the paragraph mode while the sentence mode
        // is on switches focus mode off; it takes a second choice to get the paragraph mode.
        m_preferences->setEditorFocusMode(PreferencesData::EDITOR_FOCUS_MODE_OFF, true);
    }
    m_preferences->save();
}

void MainMenuCommands::onKeyboardSoundMenuSelected(QAction *chosen)
{
    // Unlike the focus modes, the choice is stored directly and does not act as a switch: the
    // fourth entry, index 3, stores the short typewriter press whatever was set before. Silence is
    // a value of the list like the others.
    const int index = m_menuBar->keyboardSoundActions().indexOf(chosen);
    if (index >= 0)
        m_preferences->setEditorKeyboardSound(keyboardSoundValues().at(index), true);
    m_preferences->save();
}

// ---- Help ----

void MainMenuCommands::openUrl(const QUrl &url)
{
    // The one way out for the pages of the Help menu, so a change to how pages are opened has to
    // be made only in m_urlOpener.
    m_urlOpener(url);
}

void MainMenuCommands::onQuickstartMenuSelected()
{
    // The base address is asked for at each click and not kept, so a changed setting counts from
    // the next click on. The page constant supplies the slash between the two parts.
    openUrl(QUrl(HostingSettings::websiteBaseUrl() + QUICKSTART_PAGE));
}

void MainMenuCommands::onDocumentationMenuSelected()
{
    openUrl(QUrl(HostingSettings::websiteBaseUrl() + DOCUMENTATION_PAGE));
}

void MainMenuCommands::onMarkdownQuickReferenceMenuSelected()
{
    openUrl(QUrl(MARKDOWN_REFERENCE_URL));
}

void MainMenuCommands::onReleaseNotesMenuSelected()
{
    openUrl(QUrl(HostingSettings::websiteBaseUrl() + RELEASE_NOTES_PAGE));
}

void MainMenuCommands::onSubmitFeedbackMenuSelected()
{
    ToolbarDialogs::get()->execFeedback(m_window);
}

void MainMenuCommands::onAccountMenuSelected()
{
    // The same account dialog as the top bar's account button.
    ToolbarDialogs::get()->execAccount(m_window);
}

void MainMenuCommands::onAboutMenuSelected()
{
    // Created on first use and kept by the dialog set, as for the top bar.
    ToolbarDialogs::get()->showAbout(m_window);
}

void MainMenuCommands::onCheckForUpdatesMenuSelected()
{
    // Uses the same updater object that the preferences dialog is given.
    UpdateCheck::checkWithUserInterface(m_updater, m_window);
}
