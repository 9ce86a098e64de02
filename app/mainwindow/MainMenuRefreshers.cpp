// The menus brought in line with the application just before they open:
// check marks, enabled entries, and the entries that list open projects, open
// documents and recently used projects and documents.

#include "app/editing/OpenFileItem.h"
#include "app/editing/OpenFilesModel.h"
#include "app/mainwindow/MainMenuBar.h"
#include "app/mainwindow/MainMenuCommands.h"
#include "app/mainwindow/MainWindow.h"
#include "app/projectlist/ProjectListEntries.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/PendingCommands.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/CustomMacToolbar.h"
#include "app/workspace/CentralWorkspace.h"
#include "core/db/AppConfigDatabase.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>

namespace {

// Looks the text up in the "MainWindow" context at the moment of the call. As the text arrives
// through a variable, lupdate cannot find it here, so callers mark their literals with
// QT_TRANSLATE_NOOP and the same context; an unmarked text would not reach the translation
// catalogue.
QString refresherTr(const char *text)
{
    return QCoreApplication::translate("MainWindow", text);
}

// Takes every entry off the menu; those it owns go once control is back in
// the event loop, as one of them may be the entry being chosen.
void clearRecentMenuEntries(QMenu *menu)
{
    // actions() returns the list by value, so taking entries off the menu inside the loop does not
    // disturb the iteration.
    for (QAction *entry : menu->actions()) {
        menu->removeAction(entry);
        // The entries made by the two load methods below have the menu as parent, and so do the
        // separator and the "Clear Menu" entry, which QMenu creates itself. An entry with another
        // parent is taken off the menu but left to its owner.
        if (entry->parent() == menu)
            entry->deleteLater();
    }
}

} // namespace

void MainMenuCommands::onFileMenuAboutToShow()
{
    // What these lists contain depends on which projects are open: recent projects leave the open
    // ones out, recent files leave out documents outside them. They are therefore rebuilt when the
    // menu opens instead of being patched.
    loadRecentProjects();
    loadRecentFiles();
    refreshCloseProjectActions();
}

void MainMenuCommands::onEditMenuAboutToShow()
{
    // Outside a Markdown editor the three insert entries are hidden, not greyed out. Visibility is
    // set in both directions, so they return as soon as a Markdown editor is current again.
    const bool markdown = m_window->centralWorkspace()->isCurrentMarkdownEditor();
    for (const char *name : {"actionInsert_Table", "actionInsert_Horizontal_Line", "actionInsert_Code_Block"})
        action(name)->setVisible(markdown);
}

void MainMenuCommands::onFormatMenuAboutToShow()
{
    CentralWorkspace *workspace = m_window->centralWorkspace();
    const QString path = workspace->currentFilePath();
    // The welcome tab also has a non-empty path value, so a test for an empty path alone would
    // leave the formatting entries enabled there.
    const bool document = !path.isEmpty() && path != OpenFileItem::WELCOME_PAGE;
    for (const char *name : {"actionHeading_1", "actionHeading_2", "actionHeading_3", "actionHeading_4",
                             "actionHeading_5", "actionHeading_6", "actionCancel_Heading", "actionBold_Text",
                             "actionItalic_Text", "actionStrikethrough_Text", "actionHyperlink"})
        action(name)->setEnabled(document);
    // Blockquote carries one condition more than the entries above: with a document open in the
    // rich text editor they are enabled and this one is not.
    action("actionBlockquote")->setEnabled(document && !workspace->isCurrentRichTextEditor());
}

void MainMenuCommands::onViewMenuAboutToShow()
{
    // setChecked() may emit toggled() but does not emit triggered(), so a slot connected to
    // triggered() does not take this update for a choice by the user.
    action("actionShow_Tab_Bar")->setChecked(m_preferences->viewShowTabBar());
    action("actionShow_Left_Panel")->setChecked(m_preferences->viewShowLeftPanel());
    action("actionShow_Central_Panel")->setChecked(m_preferences->viewShowCentralPanel());
    action("actionShow_Right_Panel")->setChecked(m_preferences->viewShowRightPanel());
    action("actionShow_Status_Bar")->setChecked(m_preferences->viewShowStatusBar());
    const bool mindMapOn = m_window->macToolbar()->isMindMapOn();
    // The two entries are set from one value in opposite ways, so exactly one of them is enabled:
    // the one leading to the view that is not showing.
    action("actionGo_to_Mind_Map_View")->setEnabled(!mindMapOn);
    action("actionGo_to_Document_View")->setEnabled(mindMapOn);
    // The text names what choosing the entry will do, so it follows the window's state at the time
    // the menu opens.
    action("actionFull_Screen")
        ->setText(m_window->isFullScreen() ? refresherTr(QT_TRANSLATE_NOOP("MainWindow", "Exit Full Screen"))
                                           : refresherTr(QT_TRANSLATE_NOOP("MainWindow", "Enter Full Screen")));
}

void MainMenuCommands::onFocusMenuAboutToShow()
{
    checkPreferenceEntry(m_menuBar->focusModeActions(), focusModeValues(), m_preferences->editorFocusMode());
    checkPreferenceEntry(m_menuBar->keyboardSoundActions(), keyboardSoundValues(),
                         m_preferences->editorKeyboardSound());
}

void MainMenuCommands::onRunMenuAboutToShow()
{
    refreshRunProjectActions();
}

void MainMenuCommands::onWindowMenuAboutToShow()
{
    refreshWindowTabActions();
}

// Drops the previous entries and builds new ones from the first rows of the open files model. The
// placeholder stays in the menu as a fixed mark: inserting before it puts the entries in row
// order.
void MainMenuCommands::refreshWindowTabActions()
{
    QMenu *menu = m_menuBar->menu(QStringLiteral("menuWindow"));
    QAction *placeholder = action("actionTab_Placeholder");
    // Later: the entry chosen may be the one whose command led here.
    for (QAction *entry : qAsConst(m_windowTabActions)) {
        menu->removeAction(entry);
        // The old entry lives on until the event loop deletes it. Its key is taken away now
        // because the new entry for the same position gets the same one, and Qt triggers neither
        // action when a shortcut is ambiguous.
        entry->setShortcut(QKeySequence());
        entry->deleteLater();
    }
    m_windowTabActions.clear();
    OpenFilesModel *openFiles = m_window->openFilesModel();
    // qMin() takes its arguments by reference, which would require an out-of-class definition of
    // the constant; the int() cast passes a temporary instead.
    const int count = qMin(openFiles->count(), int(MAX_WINDOW_TAB_ENTRIES));
    // Rows count from 0: rows 0 to 8 get Alt+1 to Alt+9, and row 9 gets Alt+0. With 12 documents
    // open, rows 10 and 11 have no entry.
    for (int i = 0; i < count; ++i) {
        // The welcome tab is listed by its title, not by its pseudo path.
        const OpenFileItem item = openFiles->getItemByIndex(i);
        const QString name = item.isWelcomePage() ? item.itemText() : QFileInfo(item.itemValue()).fileName();
        auto *entry = new QAction(menuEntryText(name), m_window);
        // The data is the row at the time of building, not the path. It points at another document
        // once rows are added before it, removed or moved, so the entries must be rebuilt after
        // such a change.
        entry->setData(i);
        // Alt and the digit: Meta is the desktop's own key here.
        entry->setShortcut(QKeySequence(Qt::ALT | (i < 9 ? Qt::Key(Qt::Key_1 + i) : Qt::Key_0)));
        connect(entry, &QAction::triggered, this, &MainMenuCommands::onWindowTabMenuSelected);
        menu->insertAction(placeholder, entry);
        m_windowTabActions.append(entry);
    }
}

// Shared by the Close Project and Run Project entries, which differ in list, menu, placeholder,
// text and slot. The text comes in untranslated and is looked up here, so a rebuild picks up the
// current language.
void MainMenuCommands::rebuildProjectEntries(QList<QAction *> &entries, QMenu *menu, QAction *placeholder,
                                             const char *text, const char *logLine,
                                             void (MainMenuCommands::*slot)())
{
    qDeleteAll(entries);
    entries.clear();
    for (const QString &projectPath : m_window->projectsTreeModel()->getOpenedProjectPaths()) {
        QtLog::debug() << logLine << projectPath;
        // The path is escaped before it goes into the translated text, so a folder named "R&D"
        // keeps its ampersand while the text around it is left as translated.
        auto *entry = new QAction(refresherTr(text).arg(menuEntryText(ProjectListEntries::displayPath(projectPath))),
                                  m_window);
        // The slots read the project from here. The visible text will not do for that, as it holds
        // the display form of the path, escaped for the menu.
        entry->setData(projectPath);
        connect(entry, &QAction::triggered, this, slot);
        menu->insertAction(placeholder, entry);
        entries.append(entry);
    }
}

void MainMenuCommands::refreshCloseProjectActions()
{
    rebuildProjectEntries(m_closeProjectActions, m_menuBar->menu(QStringLiteral("menuFile")),
                          action("actionClose_Project_Placeholder"),
                          QT_TRANSLATE_NOOP("MainWindow", "Close Project \"%1\""),
                          "MainWindow::refreshCloseProjectActions - projectPath=",
                          &MainMenuCommands::onCloseProjectMenuSelected);
}

void MainMenuCommands::refreshRunProjectActions()
{
    rebuildProjectEntries(m_runProjectActions, m_menuBar->menu(QStringLiteral("menuRun")),
                          action("actionRun_Project_Placeholder"),
                          QT_TRANSLATE_NOOP("MainWindow", "Run Project \"%1\""),
                          "MainWindow::refreshRunProjectActions - projectPath=",
                          &MainMenuCommands::onRunProjectMenuSelected);
    for (QAction *entry : qAsConst(m_runProjectActions)) {
        // The rebuild has just made new actions, so the object name and the disabled state of a
        // pending command have to be applied to them again.
        entry->setObjectName(QStringLiteral("actionRun_Project"));
        PendingCommands::disableIfPending(entry);
    }
}

void MainMenuCommands::onRunProjectMenuSelected()
{
    // sender() is null when the slot is called directly instead of through a signal; there is then
    // no entry to read a project from.
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    const QString projectPath = entry->data().toString();
    QtLog::debug() << "MainWindow::onRunProjectMenuSelected - projectPath=" << projectPath;
    emit SignalBus::get()->projectRunRequested(projectPath);
}

void MainMenuCommands::onWindowTabMenuSelected()
{
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    bool ok = false;
    // toInt() returns 0 when the data is not a number, and 0 is also the first tab. The ok flag
    // tells the two apart.
    const int index = entry->data().toInt(&ok);
    if (ok && index >= 0)
        emit SignalBus::get()->windowTabMenuSelected(index);
}

// ---- Recent projects and documents ----

void MainMenuCommands::loadRecentProjects()
{
    QtLog::debug() << "MainWindow::loadRecentProjects - loading recent projects...";
    // The limit applies to what is read, before filtering. If 50 projects are read, 3 of them are
    // open and 2 have no folder, 45 are listed.
    const QList<Project> recent = m_database->projectDao.loadListOfRecent(MAX_RECENT_PROJECTS);
    const QStringList opened = m_window->projectsTreeModel()->getOpenedProjectPaths();
    QMenu *menu = m_menuBar->menu(QStringLiteral("menuRecent_Projects"));
    clearRecentMenuEntries(menu);
    int added = 0;
    for (const Project &project : recent) {
        const QString fullPath = project.fullPath();
        if (fullPath.isEmpty() || opened.contains(fullPath))
            continue;
        // A folder that is not there (deleted, or on a disk that is not
        // mounted) is not listed, but its project keeps its stored settings.
        if (!QFileInfo(fullPath).isDir()) {
            QtLog::debug() << "MainWindow::loadRecentProjects - folder not found, not listed: " << fullPath;
            continue;
        }
        QtLog::debug() << "MainWindow::loadRecentProjects - projectName=" << project.name()
                       << ", fullPath=" << fullPath;
        // With the menu as parent, the entry is deleted by clearRecentMenuEntries() at the next
        // refill.
        auto *entry = new QAction(menuEntryText(ProjectListEntries::displayPath(fullPath)), menu);
        entry->setData(fullPath);
        connect(entry, &QAction::triggered, this, &MainMenuCommands::onRecentProjectMenuSelected);
        menu->addAction(entry);
        ++added;
    }
    QtLog::debug() << "MainWindow::loadRecentProjects - recentSize=" << added;
    // Counts the projects that passed the filters, not those read, so a menu without projects gets
    // no separator and no "Clear Menu".
    if (added > 0) {
        menu->addSeparator();
        menu->addAction(refresherTr(QT_TRANSLATE_NOOP("MainWindow", "Clear Menu")), this,
                        &MainMenuCommands::onClearRecentProjectMenuSelected);
        // Cleared earlier in this run, the list is back with new entries.
        menu->setEnabled(true);
    }
}

void MainMenuCommands::loadRecentFiles()
{
    QtLog::debug() << "MainWindow::loadRecentFiles - loading recent files...";
    const QList<ProjectFile> recent = m_database->projectFileDao.loadListOfRecent(MAX_RECENT_FILES);
    QtLog::debug() << "MainWindow::loadRecentFiles - recentSize=" << recent.size();
    ProjectsTreeModel *model = m_window->projectsTreeModel();
    QMenu *menu = m_menuBar->menu(QStringLiteral("menuRecent_Files"));
    clearRecentMenuEntries(menu);
    for (const ProjectFile &file : recent) {
        const QString fullPath = file.fullPath();
        // Only documents of open projects are listed; a document gone from
        // an open project's folder is forgotten.
        if (fullPath.isEmpty() || model->getProjectPathOfFile(fullPath).isEmpty())
            continue;
        // This test must come after the one for open projects. The other way round, documents of
        // closed projects, perhaps on a disk that is not mounted, would lose their records too.
        if (!QFileInfo::exists(fullPath)) {
            m_database->projectFileDao.removeByFullPath(fullPath);
            continue;
        }
        QtLog::debug() << "MainWindow::loadRecentFiles - fullPath=" << fullPath;
        auto *entry = new QAction(menuEntryText(ProjectListEntries::displayPath(fullPath)), menu);
        entry->setData(fullPath);
        connect(entry, &QAction::triggered, this, &MainMenuCommands::onRecentFileMenuSelected);
        menu->addAction(entry);
    }
    if (!recent.isEmpty()) {
        menu->addSeparator();
        menu->addAction(refresherTr(QT_TRANSLATE_NOOP("MainWindow", "Clear Menu")), this,
                        &MainMenuCommands::onClearRecentFileMenuSelected);
        menu->setEnabled(true);
    }
}

void MainMenuCommands::onRecentProjectMenuSelected()
{
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    const QString fullPath = entry->data().toString();
    // The welcome tab gives way only if the project was opened. The entry leaves the menu in both
    // cases; the next opening of the File menu builds the list again from the database.
    if (m_window->openProjectFolder(fullPath, QString()))
        m_window->closeWelcomeAndShowProjects();
    m_menuBar->menu(QStringLiteral("menuRecent_Projects"))->removeAction(entry);
    // The entry is the sender of the signal being handled, so deleting it at once would destroy an
    // object still in use.
    entry->deleteLater();
}

void MainMenuCommands::onRecentFileMenuSelected()
{
    auto *entry = qobject_cast<QAction *>(sender());
    if (!entry)
        return;
    const QString fullPath = entry->data().toString();
    // A record may have gone since the menu was filled, so the database is asked again before a
    // tab is requested.
    if (m_database->projectFileDao.findByFullPath(fullPath).isValid())
        emit SignalBus::get()->openingFileTab(fullPath, true);
    m_menuBar->menu(QStringLiteral("menuRecent_Files"))->removeAction(entry);
    entry->deleteLater();
}

void MainMenuCommands::onClearRecentProjectMenuSelected()
{
    QMenu *menu = m_menuBar->menu(QStringLiteral("menuRecent_Projects"));
    // This also removes the "Clear Menu" entry whose signal is being handled, which works because
    // the deletion is deferred.
    clearRecentMenuEntries(menu);
    menu->setEnabled(false);
    // The menu is refilled from the database, so emptying it on screen alone would last only until
    // the File menu opens again.
    m_database->projectDao.clearRecent();
}

void MainMenuCommands::onClearRecentFileMenuSelected()
{
    // Same steps as for recent projects: empty the menu, disable it, then clear the stored list it
    // is refilled from.
    QMenu *menu = m_menuBar->menu(QStringLiteral("menuRecent_Files"));
    clearRecentMenuEntries(menu);
    menu->setEnabled(false);
    m_database->projectFileDao.clearRecent();
}
