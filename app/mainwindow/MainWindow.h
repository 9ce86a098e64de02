#pragma once

#include "app/bottombar/BottomBar.h"
#include "app/helpers/AppHelper.h"
#include "core/db/Project.h"
#include "core/db/ProjectFile.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

class AppConfigDatabase;
class AppearanceEditDialog;
class BackupController;
class BottomFindPage;
class BottomOutputPages;
class CentralWorkspace;
class CustomMacToolbar;
class CustomTabBarFlat;
class FileTask;
class LeftColumnPanel;
class LeftColumnToolbar;
class MainMenuBar;
class MainMenuCommands;
class OpenFilesModel;
class OutlineTreeModel;
class PreferencesData;
class ProjectsPage;
class ProjectsTreeModel;
class QSplitter;
class QStackedWidget;
class QtUpdater;
class RightColumnPanel;
class ScreenshotController;
class StartupKeyBuffer;
class WindowEventRelay;

// The single document window of the graphical mode. It owns the shared models
// of the user interface (projects tree, open documents), builds the column
// layout — the left column with the projects and outline pages, the central
// workspace under the tab bar of open documents, the right column with the
// preview, the bottom tool pages — and the top bar, and applies the
// appearance, the language and the View preferences. It also applies the
// start-up lists of open projects and documents and keeps the columns and the
// title in step with them.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static const int DEFAULT_LEFT_COLUMN_WIDTH = 260;

    explicit MainWindow(QtUpdater *updater, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The registered window, null until the graphical start-up has built one.
    static MainWindow *get();
    static void set(MainWindow *window);

    void centerAndShow();
    void adjustHorizontalSplitterSizes();
    void adjustVerticalSplitterSizes();
    void initEditorFocusAndRequestPreview();
    void openWelcomePage();
    void closeWelcomeAndShowProjects();
    void openFileTab(const QString &filePath);
    void setFocusInEditor();
    // False, with a word to the writer, for a folder whose project database
    // may not be opened.
    bool openProjectFolder(const QString &projectFolder, const QString &projectDisplayName = QString());
    // Without a tray icon to fall back on, closing the window ends the
    // application (after the listeners of beforeAppClosing saved their state).
    void setQuitOnClose(bool quit);

    ProjectsTreeModel *projectsTreeModel() const { return m_projectsTreeModel; }
    OpenFilesModel *openFilesModel() const { return m_openFilesModel; }
    CentralWorkspace *centralWorkspace() const { return m_centralWorkspace; }
    CustomMacToolbar *macToolbar() const { return m_macToolbar; }
    CustomTabBarFlat *tabBar() const { return m_tabBar; }
    MainMenuBar *mainMenuBar() const { return m_mainMenuBar; }
    MainMenuCommands *menuCommands() const { return m_menuCommands; }
    LeftColumnPanel *leftColumnPanel() const { return m_leftColumnPanel; }
    LeftColumnToolbar *leftColumnToolbar() const { return m_leftColumnToolbar; }
    QStackedWidget *leftStack() const { return m_leftStack; }
    ProjectsPage *projectsPage() const { return m_projectsPage; }
    QWidget *outlinePage() const { return m_outlinePage; }
    RightColumnPanel *rightColumnPanel() const { return m_rightColumnPanel; }
    QSplitter *horizontalSplitter() const { return m_horizontalSplitter; }
    QSplitter *verticalSplitter() const { return m_verticalSplitter; }
    QStackedWidget *bottomStack() const { return m_bottomStack; }
    BottomBar *bottomBar() const { return m_bottomBar; }
    BottomFindPage *findPage() const { return m_findPage; }
    BottomOutputPages *bottomOutputPages() const { return m_bottomOutputPages; }
    int leftColumnWidth() const { return m_leftColumnWidth; }
    bool openProjectsLoaded() const { return m_openProjectsLoaded; }
    bool openFilesLoaded() const { return m_openFilesLoaded; }
    AppearanceEditDialog *appearanceEditDialog() const;

    // The column widths (left, centre, right) for a splitter of that width:
    // leftWidth is 0 when the left column is not shown; without a preview the
    // centre takes the rest.
    static QList<int> horizontalSizes(int splitterWidth, int leftWidth, bool centralShown, bool noPreview);
    // The window's geometry, centred on a screen of that geometry.
    static QRect centeredGeometry(const QRect &screen);

    // The delay of the start-up documents while the projects are not in yet.
    void setRetryDelayMs(int ms) { m_retryDelayMs = ms; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void initLeftColumnPanel();
    void initLeftStack();
    void initRightStack();
    void initBottomBar();
    void initBottomStack();
    void applyCurrentAppearance();
    void onGeneralAppearanceChanged();
    void applyCurrentLanguage();
    void applyViewShowTabBar();
    void applyViewShowLeftPanel();
    void applyViewShowCentralPanel();
    void applyViewShowRightPanel();
    void applyViewShowStatusBar();

    void onOpenProjectsLoaded(const QList<Project> &openProjects);
    void onOpenFilesLoaded(const QList<ProjectFile> &openFiles);
    void onEmptyProjectCreated(const QString &projectName, const QString &projectPath, bool success);
    void onProjectCountChanged();
    void onOpenFilesCountChanged();
    void onActivateMainWindow();
    void onLayoutSwitcherChanged(bool leftColumnShown, bool centerColumnShown, bool rightColumnShown);
    void onMindMapViewToggled(bool on);
    void onCurrentTabChanged(const QString &currentFilePath);
    void onPreviewRefreshRequired();
    void onOpeningFileTab(const QString &filePath, bool setFocus);
    void onFileActivated(const QString &filePath);
    void onProjectOpenedFromListView(const QString &projectPath);
    void onOpenProjectOfNewDocumentOrFolder(const QString &projectPath);
    void onUpdatingWindowTitle();
    void onFileAdded(const QString &filePath);
    void onFileRenamed(const QString &fromFilePath, const QString &toFilePath);
    void onFileModified(const QString &filePath);
    void onFileDeleted(const QString &filePath);
    void onLoggedIn();
    void onTrayIconMenuPreferencesTriggered();
    void onShowAppearanceEditDialog(const QString &appearanceName, const QString &appearanceJson);

private:
    void buildLayout();
    void connectReactions();
    bool isNoPreviewCondition() const;

    static MainWindow *m_instance;

    QtUpdater *m_updater;
    PreferencesData *m_preferencesData;
    AppConfigDatabase *m_appConfigDb;
    ProjectsTreeModel *m_projectsTreeModel;
    OutlineTreeModel *m_outlineTreeModel = nullptr;
    OpenFilesModel *m_openFilesModel;
    CustomMacToolbar *m_macToolbar = nullptr;
    QSplitter *m_horizontalSplitter = nullptr;
    QSplitter *m_verticalSplitter = nullptr;
    CustomTabBarFlat *m_tabBar;
    MainMenuBar *m_mainMenuBar = nullptr;
    MainMenuCommands *m_menuCommands = nullptr;
    int m_leftColumnWidth = DEFAULT_LEFT_COLUMN_WIDTH;
    LeftColumnPanel *m_leftColumnPanel;
    LeftColumnToolbar *m_leftColumnToolbar;
    QStackedWidget *m_leftStack;
    ProjectsPage *m_projectsPage;
    QWidget *m_outlinePage;
    CentralWorkspace *m_centralWorkspace;
    RightColumnPanel *m_rightColumnPanel;
    QStackedWidget *m_rightStack;
    QWidget *m_previewPage;
    QStackedWidget *m_bottomStack;
    BottomBar *m_bottomBar;
    BottomFindPage *m_findPage = nullptr;
    BottomOutputPages *m_bottomOutputPages = nullptr;
    AppHelper m_appHelper;
    FileTask *m_fileTask;
    bool m_openProjectsLoaded = false;
    bool m_openFilesLoaded = false;
    WindowEventRelay *m_windowEventRelay = nullptr;
    BackupController *m_backupController = nullptr;
    ScreenshotController *m_screenshotController = nullptr;
    int m_retryDelayMs = 50;
    // Keys typed between the first showing of the window and the restored
    // editor taking the focus.
    QPointer<StartupKeyBuffer> m_startupKeys;
    bool m_shownOnce = false;
    // At most one appearance editor at a time.
    QPointer<AppearanceEditDialog> m_appearanceEditDialog;
};
