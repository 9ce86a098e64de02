// The main window's answers to the start-up lists, the models and the signal
// hub: open projects and documents, column layout, window title.

#include "app/appearanceedit/AppearanceEditDialog.h"
#include "app/backup/BackupController.h"
#include "app/editing/OpenFilesModel.h"
#include "app/editing/panel/DocumentEditDialog.h"
#include "app/leftcolumn/LeftColumnPanel.h"
#include "app/mainwindow/MainMenuCommands.h"
#include "app/mainwindow/MainWindow.h"

#include "app/projects/ProjectOpenCheck.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/screenshot/ScreenshotController.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/CustomMacToolbar.h"
#include "app/widgets/RightColumnPanel.h"
#include "app/worker/BackgroundTask.h"
#include "app/worker/OwnFileChanges.h"
#include "app/workspace/CentralWorkspace.h"
#include "core/account/AccountInfo.h"
#include "core/db/AppConfigDatabase.h"
#include "core/files/FileUtils.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

namespace {
// Wires the window to the loaders, models, signal hub, disk monitor and account, then answers
// them. Start-up comes as a list of projects and a list of documents: the documents wait for the
// projects, because a document gets a tab only if an open project contains it, and two flags
// record which list is in. Later requests to open a project or a document pass through
// openProjectFolder and openFileTab, which update the models and then tell the rest of the program
// through the hub. Reports from the disk are sorted into the application's own changes, which are
// only logged, and outside changes, which are relayed to the hub.
const char *mainWindowBoolText(bool value)
{
    return value ? "true" : "false";
}
} // namespace

// To be called once, when the models and m_fileTask are already set: they are used here directly
// and the class gives them no default value. A second call would connect everything again, and
// each signal would then be answered twice.
void MainWindow::connectReactions()
{
    BackgroundTask *task = BackgroundTask::get();
    connect(task, &BackgroundTask::openProjectsLoaded, this, &MainWindow::onOpenProjectsLoaded);
    connect(task, &BackgroundTask::openFilesLoaded, this, &MainWindow::onOpenFilesLoaded);
    connect(task, &BackgroundTask::emptyProjectCreated, this, &MainWindow::onEmptyProjectCreated);
    // Slots run in the order of their connection, so the window sets its own welcome page and
    // column widths before the hub passes the new count on to other listeners.
    connect(m_projectsTreeModel, &ProjectsTreeModel::projectCountChanged, this, &MainWindow::onProjectCountChanged);
    connect(m_projectsTreeModel, &ProjectsTreeModel::projectCountChanged, SignalBus::get(),
            &SignalBus::projectCountChanged);
    connect(m_openFilesModel, &OpenFilesModel::countChanged, this, &MainWindow::onOpenFilesCountChanged);

    // Backups and screenshots answer the hub themselves; a restore reopens
    // its projects and documents as at start-up.
    m_backupController = new BackupController(this, this);
    m_backupController->setFileTask(m_fileTask);
    // A restore uses the start-up handlers as they are. They can run again because they skip
    // projects and documents that are already open.
    connect(m_backupController, &BackupController::openProjectsRestored, this, &MainWindow::onOpenProjectsLoaded);
    connect(m_backupController, &BackupController::openFilesRestored, this, &MainWindow::onOpenFilesLoaded);
    m_screenshotController = new ScreenshotController(this, &m_appHelper, this);
    // A screenshot taken while the mind map shows hides its section dialog
    // with the window and brings both back.
    m_screenshotController->setMindMapDialogHooks(
        {[this]() -> QWidget * {
             // The view is looked up when a screenshot is taken, not when the hook is set. Outside
             // the mind map the hook gives null, so there is no dialog to hide.
             return m_centralWorkspace->isMindMapView() ? m_centralWorkspace->madeDocumentEditDialog() : nullptr;
         },
         [](QWidget *dialog, bool taking) {
             // The hook receives a plain QWidget; for null or another kind of widget the cast
             // gives null and nothing happens.
             if (auto *editDialog = qobject_cast<DocumentEditDialog *>(dialog))
                 editDialog->setTakingScreenshot(taking);
         }});

    SignalBus *bus = SignalBus::get();
    connect(bus, &SignalBus::activateMainWindow, this, &MainWindow::onActivateMainWindow);
    connect(bus, &SignalBus::layoutSwitcherChanged, this, &MainWindow::onLayoutSwitcherChanged);
    connect(bus, &SignalBus::mindMapViewToggled, this, &MainWindow::onMindMapViewToggled);
    connect(bus, &SignalBus::currentTabChanged, this, &MainWindow::onCurrentTabChanged);
    connect(bus, &SignalBus::previewRefreshRequired, this, &MainWindow::onPreviewRefreshRequired);
    connect(bus, &SignalBus::openingFileTab, this, &MainWindow::onOpeningFileTab);
    connect(bus, &SignalBus::fileActivated, this, &MainWindow::onFileActivated);
    connect(bus, &SignalBus::projectOpenedFromListView, this, &MainWindow::onProjectOpenedFromListView);
    connect(bus, &SignalBus::openProjectOfNewDocumentOrFolder, this,
            &MainWindow::onOpenProjectOfNewDocumentOrFolder);
    connect(bus, &SignalBus::updatingWindowTitle, this, &MainWindow::onUpdatingWindowTitle);
    connect(bus, &SignalBus::trayIconMenuPreferencesTriggered, this, &MainWindow::onTrayIconMenuPreferencesTriggered);
    connect(bus, &SignalBus::showAppearanceEditDialog, this, &MainWindow::onShowAppearanceEditDialog);

    // Files the application writes itself are its own changes.
    OwnFileChanges *ownChanges = OwnFileChanges::get();
    // The path is recorded here so that mainWindowIsOwnChange recognises it when the monitor
    // reports the same file later. The recorder is also the context object, so the connection ends
    // with it.
    connect(bus, &SignalBus::fileAddedInternally, ownChanges,
            [ownChanges](const QString &filePath) { ownChanges->touch(filePath); });

    // Changes made on disk by other programs.
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    connect(monitor, &FileSystemMonitor::fileAdded, this, &MainWindow::onFileAdded);
    connect(monitor, &FileSystemMonitor::fileRenamed, this, &MainWindow::onFileRenamed);
    connect(monitor, &FileSystemMonitor::fileModified, this, &MainWindow::onFileModified);
    connect(monitor, &FileSystemMonitor::fileDeleted, this, &MainWindow::onFileDeleted);

    // Queued, so the window is shown from the event loop, after the code that announced the login
    // has returned.
    connect(AccountInfo::get(), &AccountInfo::loggedIn, this, &MainWindow::onLoggedIn, Qt::QueuedConnection);
}

// Opens each listed project that is not open yet, then settles the welcome page and sets the flag
// that onOpenFilesLoaded waits for. The flag is set after the loop, so the documents find the full
// set of open projects.
void MainWindow::onOpenProjectsLoaded(const QList<Project> &openProjects)
{
    QtLog::debug() << "MainWindow::onOpenProjectsLoaded - openProjects: " << openProjects.size();
    QElapsedTimer timer;
    timer.start();
    // Taken before the loop, so that a restored list does not open again what was open before it
    // arrived.
    const QStringList opened = m_projectsTreeModel->getOpenedProjectPaths();
    QtLog::debug() << "MainWindow::onOpenProjectsLoaded " << "- already opened project paths: " << opened.join(", ");
    for (const Project &project : openProjects) {
        QtLog::debug() << "MainWindow::onOpenProjectsLoaded - checking project: " << project.fullPath();
        if (opened.contains(project.fullPath()))
            continue;
        // Left in the stored list: it opens again once its database is sound.
        if (!ProjectOpenCheck::mayOpen(this, project.fullPath()))
            continue;
        QtLog::debug() << "MainWindow::onOpenProjectsLoaded - opening project: " << project.fullPath();
        const QModelIndex index = m_projectsTreeModel->openProject(project);
        QtLog::debug() << "MainWindow::onOpenProjectsLoaded - project open: " << index.row();
        // Sent straight after the opening, while the index still fits the model: a QModelIndex is
        // not meant to be kept across later changes of its model, such as the next project being
        // opened.
        emit SignalBus::get()->projectFolderOpened(index);
    }
    // Counts what is really open, so this covers an empty list as well as one whose projects were
    // all refused by the check.
    if (m_projectsTreeModel->projectCount() <= 0)
        openWelcomePage();
    m_openProjectsLoaded = true;
    QtLog::debug() << "MainWindow::onOpenProjectsLoaded " << "- spent " << timer.elapsed() << " milliseconds"
                   << ", projectCount: " << m_projectsTreeModel->projectCount()
                   << ", m_openProjectsLoaded: " << mainWindowBoolText(m_openProjectsLoaded)
                   << ", m_openFilesLoaded: " << mainWindowBoolText(m_openFilesLoaded);
    // With the first list this is still false, because onOpenFilesLoaded sets its flag only after
    // this one, and that handler ends the progress itself. The block serves a list that comes once
    // the documents are in, for example from a restored backup.
    if (m_openProjectsLoaded && m_openFilesLoaded) {
        emit SignalBus::get()->updateProgressNotification(QString(), 100, true);
        m_macToolbar->updateRunStopButtons(false);
        if (m_projectsTreeModel->projectCount() > 0)
            closeWelcomeAndShowProjects();
    }
}

// Adds a tab for each listed document that lies in an open project and is not open yet, then
// brings the title, the current tab and the progress display up to date.
void MainWindow::onOpenFilesLoaded(const QList<ProjectFile> &openFiles)
{
    QtLog::debug() << "MainWindow::onOpenFilesLoaded - openFiles: " << openFiles.size();
    if (!m_openProjectsLoaded) {
        QtLog::debug() << "MainWindow::onOpenFilesLoaded - waiting projects to be opened...";
        // The list is copied into the timer's function, as the reference may be gone by then, and
        // the timer is dropped if the window is destroyed. With the default delay of 50 ms,
        // projects that arrive 120 ms after the documents are noticed by the third retry, at about
        // 150 ms.
        QTimer::singleShot(m_retryDelayMs, this, [this, openFiles]() { onOpenFilesLoaded(openFiles); });
        return;
    }
    QElapsedTimer timer;
    timer.start();
    const QStringList projectPaths = m_projectsTreeModel->getOpenedProjectPaths();
    QtLog::debug() << "MainWindow::onOpenFilesLoaded - projectPaths=" << projectPaths.join(", ");
    const int total = openFiles.size();
    for (int i = 0; i < total; ++i) {
        const ProjectFile &file = openFiles.at(i);
        QtLog::debug() << "MainWindow::onOpenFilesLoaded - check filePath: " << file.fullPath();
        // A negative index means the document has no tab yet. The model is asked anew for every
        // entry, so tabs added earlier in this loop count too.
        if (m_openFilesModel->indexOfItemValue(file.fullPath()) < 0) {
            for (const QString &projectPath : projectPaths) {
                // A document outside all open projects gets no tab. Where projects are nested, as
                // /w and /w/sub, both contain /w/sub/a.md; the break after the first match keeps
                // it from being added twice.
                if (FileUtils::isParent(projectPath, file.fullPath())) {
                    QtLog::debug() << "MainWindow::onOpenFilesLoaded - opening file: " << file.fullPath();
                    m_openFilesModel->addProjectFile(file);
                    break;
                }
            }
        }
        // Skipped documents count as well, so the progress reaches its end: a list of three sends
        // 1, 2 and 3 of 3 even if only one was opened. An empty list sends nothing here.
        emit SignalBus::get()->updateSplashFilesProgress(i + 1, total);
    }
    m_openFilesLoaded = true;
    emit SignalBus::get()->updatingWindowTitle();
    const OpenFileItem current = m_openFilesModel->getItemByIndex(m_centralWorkspace->currentIndex());
    // Announces the restored tab as if the writer had chosen it, so that listeners to a tab
    // selection also act on the first document. Without a valid current item nothing is sent.
    if (current.isValid())
        emit SignalBus::get()->tabSelectedByUser(current.itemValue());
    // Reached for an empty list too, so the progress display and the run and stop buttons are
    // settled even when there was no document to restore.
    emit SignalBus::get()->updateProgressNotification(QString(), 100, true);
    m_macToolbar->updateRunStopButtons(false);
    QtLog::debug() << "MainWindow::onOpenFilesLoaded " << "- spent " << timer.elapsed() << " milliseconds"
                   << ", m_openProjectsLoaded: " << mainWindowBoolText(m_openProjectsLoaded)
                   << ", m_openFilesLoaded: " << mainWindowBoolText(m_openFilesLoaded);
}

void MainWindow::onEmptyProjectCreated(const QString &projectName, const QString &projectPath, bool success)
{
    QtLog::debug() << "MainWindow::onNewProjectCreated - projectName=" << projectName
                   << ", projectPath=" << projectPath;
    // The dialog shows a failure itself; nothing to open then. A cloned
    // folder whose database may not be opened is there all the same: the
    // writer is told why it is not opened.
    if (!success) {
        if (QFileInfo(projectPath).isDir())
            ProjectOpenCheck::mayOpen(this, projectPath);
        return;
    }
    // A refused folder has already been explained to the writer by the check inside
    // openProjectFolder, so the handler just stops and leaves the present page as it is.
    if (!openProjectFolder(projectPath, projectName))
        return;
    closeWelcomeAndShowProjects();
}

void MainWindow::onProjectCountChanged()
{
    if (m_projectsTreeModel->projectCount() <= 0)
        openWelcomePage();
    // The left column is shown only while a project is open.
    adjustHorizontalSplitterSizes();
}

void MainWindow::onOpenFilesCountChanged()
{
    const int count = m_openFilesModel->count();
    // A count of zero is not passed to the hub from here; closing the last document only has the
    // column widths worked out again.
    if (count <= 0)
        adjustHorizontalSplitterSizes();
    else
        emit SignalBus::get()->openFilesCountChanged(count);
}

void MainWindow::onActivateMainWindow()
{
    // The window has to be visible before it can be raised and made active, hence the order.
    show();
    raise();
    activateWindow();
}

// Applies the three switches first and the widths last, so that the splitter is divided among the
// columns as they now stand.
void MainWindow::onLayoutSwitcherChanged(bool leftColumnShown, bool centerColumnShown, bool rightColumnShown)
{
    m_leftColumnPanel->setVisible(leftColumnShown);
    m_centralWorkspace->setVisible(centerColumnShown);
    m_rightColumnPanel->setVisible(rightColumnShown);
    // A preview is asked for only when its column is shown; hiding the column causes no new
    // rendering request.
    if (rightColumnShown)
        m_centralWorkspace->requestPreview();
    adjustHorizontalSplitterSizes();
}

void MainWindow::onMindMapViewToggled(bool on)
{
    // Leaving the mind map does not bring the side columns back here; this handler only makes room
    // for the map on entering it.
    if (!on)
        return;
    m_leftColumnPanel->hide();
    m_rightColumnPanel->hide();
    m_centralWorkspace->show();
}

void MainWindow::onCurrentTabChanged(const QString &)
{
    // The path goes unread: here a change of tab matters only because the widths may depend on the
    // document shown.
    adjustHorizontalSplitterSizes();
}

void MainWindow::onPreviewRefreshRequired()
{
    m_centralWorkspace->requestPreview();
}

void MainWindow::onOpeningFileTab(const QString &filePath, bool setFocus)
{
    openFileTab(filePath);
    if (setFocus)
        setFocusInEditor();
}

void MainWindow::onFileActivated(const QString &filePath)
{
    // A document that already has a tab only receives the focus. Unlike onOpeningFileTab, this
    // does not refresh its name and icon through openFileTab.
    if (m_openFilesModel->indexOfItemValue(filePath) < 0)
        openFileTab(filePath);
    setFocusInEditor();
}

void MainWindow::onProjectOpenedFromListView(const QString &projectPath)
{
    // The welcome page is left only after the project has really opened; on a refusal it stays.
    if (openProjectFolder(projectPath))
        closeWelcomeAndShowProjects();
}

void MainWindow::onOpenProjectOfNewDocumentOrFolder(const QString &projectPath)
{
    if (openProjectFolder(projectPath))
        closeWelcomeAndShowProjects();
}

// Opens a document or, if it has a tab already, renews that tab, and makes it the current one.
// Both branches yield the row used by the steps that follow.
void MainWindow::openFileTab(const QString &filePath)
{
    QtLog::debug() << "MainWindow::openFileTab - filePath=" << filePath;
    QElapsedTimer timer;
    timer.start();
    const QString fileName = QFileInfo(filePath).fileName();
    // The icon depends on the draft and unlisted states as well as on the name, which is why an
    // open tab is updated too instead of merely being selected.
    const QString iconPath = m_appHelper.getIconPathByFilename(fileName, m_projectsTreeModel->isDraft(filePath),
                                                               m_projectsTreeModel->isUnlisted(filePath));
    int row = m_openFilesModel->indexOfItemValue(filePath);
    if (row < 0)
        row = m_openFilesModel->addItem(fileName, filePath, iconPath);
    else
        row = m_openFilesModel->updateItem(row, fileName, filePath, iconPath);
    // Must come before the title signal: onUpdatingWindowTitle reads the workspace's current index
    // and would otherwise name the previous document.
    m_centralWorkspace->setCurrentIndex(row);
    emit SignalBus::get()->updatingWindowTitle();
    QTimer::singleShot(50, this, [this, row]() { m_openFilesModel->markAsEditing(row); });
    QtLog::debug() << "MainWindow::openFileTab - Spent " << timer.elapsed()
                   << " milliseconds to open file in editor: " << filePath;
}

// Asks for the focus at once and then five more times, so another control that is given the focus
// within the next 500 ms may lose it to the editor again.
void MainWindow::setFocusInEditor()
{
    m_centralWorkspace->setFocusInEditor();
    // Again every 100 ms for half a second, while the tab and the window settle.
    for (int delay = 100; delay <= 500; delay += 100)
        QTimer::singleShot(delay, this, [this]() { m_centralWorkspace->setFocusInEditor(); });
}

// Checks the folder's database, records the project as opened and recent, and only then opens it
// in the tree. On a refusal neither the stored list nor the tree is touched.
bool MainWindow::openProjectFolder(const QString &projectFolder, const QString &projectDisplayName)
{
    if (!ProjectOpenCheck::mayOpen(this, projectFolder))
        return false;
    const ProjectDao &dao = m_appConfigDb->projectDao;
    // A known project is updated in place, which keeps its other stored values; its name changes
    // only when the caller passes one.
    Project project = dao.findByFullPath(projectFolder);
    if (project.isValid()) {
        project.setOpened(true);
        project.setRecent(true);
        if (!projectDisplayName.isEmpty())
            project.setName(projectDisplayName);
        dao.update(project);
    } else {
        project = Project(projectFolder);
        // Without a given name the last part of the path is used: /home/w/Notes becomes Notes. The
        // path should come without a trailing slash, since fileName() is empty for one that ends
        // in it.
        project.setName(projectDisplayName.isEmpty() ? QFileInfo(projectFolder).fileName() : projectDisplayName);
        project.setOpened(true);
        project.setRecent(true);
        dao.insert(project);
    }
    const QModelIndex index = m_projectsTreeModel->openProject(project);
    // The same announcement as at start-up, so listeners need not know which way a project was
    // opened.
    emit SignalBus::get()->projectFolderOpened(index);
    return true;
}

// Works out the title afresh each time. It names the document only where the tab bar does not tell
// several apart: one open document, or a hidden bar. With three documents and the bar shown it
// stays empty.
void MainWindow::onUpdatingWindowTitle()
{
    QString title;
    if (m_openFilesModel->count() == 1 || !m_preferencesData->viewShowTabBar()) {
        const OpenFileItem item = m_openFilesModel->getItemByIndex(m_centralWorkspace->currentIndex());
        const QString path = item.isValid() ? item.itemValue() : QString();
        QtLog::debug() << "MainWindow::onUpdatingWindowTitle " << "- filePath=" << path;
        // The welcome page is an item in the open documents with a reserved value in place of a
        // path, so it is tested before the value is treated as a file name.
        if (path == OpenFileItem::WELCOME_PAGE) {
            title = tr("Welcome");
            adjustHorizontalSplitterSizes();
        } else if (!path.isEmpty()) {
            title = QFileInfo(path).fileName();
        }
    }
    QtLog::debug() << "MainWindow::updateWindowTitle - windowTitle=" << title;
    setWindowTitle(title);
    // The toolbar is given the same text, also when it is empty, so that no earlier name remains
    // there.
    m_macToolbar->setWindowTitle(title);
}

// ---- Changes on disk ----
// The monitor reports every change, the application's own too (a save, a
// rename from the tree). Own changes are the paths OwnFileChanges recorded
// while one of the application's windows is active; everything else is an
// outside change and is relayed, also while a window is active: a document
// changed by another program while the writer types is its own change,
// whichever window has the focus. A document's saves are not recorded
// there: its panel tells its own writes from others by what it wrote (size,
// time and bytes), so that another program's change right after a save is
// seen too. (A panel also checks its file before each write, so that a
// change reported late is never written over.)

namespace {
bool mainWindowIsOwnChange(const QStringList &paths)
{
    if (QApplication::activeWindow() == nullptr)
        return false;
    for (const QString &path : paths) {
        // One recorded path is enough. In a rename from the tree where just the new path was
        // recorded, the whole rename still counts as the application's own.
        if (OwnFileChanges::get()->isOwn(path))
            return true;
    }
    return false;
}
} // namespace

void MainWindow::onFileAdded(const QString &filePath)
{
    const bool own = mainWindowIsOwnChange({filePath});
    QtLog::debug() << "MainWindow::onFileAdded - isOwnChange=" << mainWindowBoolText(own)
                   << ", activeModalWidget=" << mainWindowBoolText(QApplication::activeModalWidget() != nullptr)
                   << ", activePopupWidget=" << mainWindowBoolText(QApplication::activePopupWidget() != nullptr)
                   << ", filePath=" << filePath;
    if (!own)
        emit SignalBus::get()->fileAddedExternally(filePath);
}

void MainWindow::onFileRenamed(const QString &fromFilePath, const QString &toFilePath)
{
    // Both ends are checked, because either of them may be the one that was recorded.
    const bool own = mainWindowIsOwnChange({fromFilePath, toFilePath});
    QtLog::debug() << "MainWindow::onFileRenamed - isOwnChange=" << mainWindowBoolText(own)
                   << ", fromFilePath=" << fromFilePath << ", toFilePath=" << toFilePath;
    if (!own)
        emit SignalBus::get()->fileRenamedExternally(fromFilePath, toFilePath);
}

void MainWindow::onFileModified(const QString &filePath)
{
    // Used for the log line only; the decision below rests on mainWindowIsOwnChange, which looks
    // at the active window itself.
    const bool appActive = QApplication::activeWindow() != nullptr;
    // Own changes of the tree's operations; a panel tells its own saves.
    const bool own = mainWindowIsOwnChange({filePath});
    QtLog::debug() << "MainWindow::onFileModified - isAppActive=" << mainWindowBoolText(appActive)
                   << ", isOwnChange=" << mainWindowBoolText(own) << ", filePath=" << filePath;
    if (!own)
        emit SignalBus::get()->fileModifiedExternally(filePath);
}

void MainWindow::onFileDeleted(const QString &filePath)
{
    const bool own = mainWindowIsOwnChange({filePath});
    QtLog::debug() << "MainWindow::onFileDeleted - isOwnChange=" << mainWindowBoolText(own)
                   << ", filePath=" << filePath;
    if (!own)
        emit SignalBus::get()->fileDeletedExternally(filePath);
}

// ---- Account, tray, appearance editor ----

void MainWindow::onLoggedIn()
{
    centerAndShow();
    raise();
    activateWindow();
}

void MainWindow::onTrayIconMenuPreferencesTriggered()
{
    // The window may be hidden while the tray icon is in use, so it is shown before the dialog
    // opens. m_menuCommands starts as null and must have been made before this signal can arrive.
    if (!isVisible())
        show();
    // The same kept dialog as the File menu's entry.
    m_menuCommands->onPreferencesMenuSelected();
}

AppearanceEditDialog *MainWindow::appearanceEditDialog() const
{
    // Null when no editor was opened or the last one has been destroyed, as a QPointer clears
    // itself with its object; callers have to check.
    return m_appearanceEditDialog;
}

void MainWindow::onShowAppearanceEditDialog(const QString &appearanceName, const QString &appearanceJson)
{
    if (m_appearanceEditDialog) {
        m_appearanceEditDialog->close();
        // Deletion waits for the event loop, so a dialog whose own code led to this call is not
        // destroyed while that code still runs. The pointer is cleared by hand because the old
        // object lives on until then.
        m_appearanceEditDialog->deleteLater();
        m_appearanceEditDialog = nullptr;
    }
    // The window is the parent and so destroys the dialog with itself if it is still there.
    m_appearanceEditDialog = new AppearanceEditDialog(appearanceName, appearanceJson, this);
    m_appearanceEditDialog->show();
    m_appearanceEditDialog->raise();
    m_appearanceEditDialog->activateWindow();
}
