/*
 * Builds the main window and keeps its layout in step with the preferences, the open projects and
 * the current document. The tab bar sits on top, the bottom bar below, and between them a vertical
 * splitter holds the bottom tool pages under a horizontal splitter with the left column, the
 * workspace and the preview. The View preferences are applied once during construction and again
 * on their change signals, most of them as signals on the shared bus. Pane sizes are computed from
 * current state and set anew after changes instead of being adjusted step by step.
 */
#include "app/mainwindow/MainWindow.h"

#include "app/bottombar/BottomBar.h"
#include "app/bottombar/BottomFindPage.h"
#include "app/editing/OpenFilesModel.h"
#include "app/leftcolumn/LeftColumnConnections.h"
#include "app/mainwindow/BottomOutputPages.h"
#include "app/leftcolumn/LeftColumnPanel.h"
#include "app/outline/OutlinePage.h"
#include "app/outline/OutlineTreeModel.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/mainwindow/MainMenuBar.h"
#include "app/mainwindow/MainMenuCommands.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/shell/WindowEventRelay.h"
#include "app/startup/StartupKeyBuffer.h"
#include "app/toolbar/CustomMacToolbar.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/widgets/RightColumnPanel.h"
#include "app/worker/BackgroundTask.h"
#include "app/workspace/CentralWorkspace.h"
#include "appearance/qss/CustomQss.h"
#include "appearance/scheme/Appearance.h"
#include "core/db/AppConfigDatabase.h"
#include "core/files/FileTask.h"
#include "core/settings/PreferencesData.h"
#include "utils/QtLog.h"
#include "utils/platform/MacUtils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

MainWindow *MainWindow::m_instance = nullptr;

// Null until set() has been called, and null again once the registered window is destroyed. The
// constructor does not register the window itself.
MainWindow *MainWindow::get()
{
    return m_instance;
}

void MainWindow::set(MainWindow *window)
{
    m_instance = window;
}

// Several initialisers use members set before them: the open files model takes the projects model,
// the left stack takes its panel, and the right stack is fetched from the right panel. C++
// initialises members in the order of their declaration in the class, not of this list, so the
// declarations must keep these dependencies in order.
MainWindow::MainWindow(QtUpdater *updater, QWidget *parent)
    : QMainWindow(parent)
    , m_updater(updater)
    , m_preferencesData(PreferencesData::get())
    , m_appConfigDb(AppConfigDatabase::instance())
    , m_projectsTreeModel(new ProjectsTreeModel(this))
    , m_outlineTreeModel(new OutlineTreeModel(this))
    , m_openFilesModel(new OpenFilesModel(m_projectsTreeModel, this))
    , m_tabBar(new CustomTabBarFlat(this))
    , m_leftColumnPanel(new LeftColumnPanel(this))
    , m_leftColumnToolbar(new LeftColumnToolbar(m_leftColumnPanel))
    , m_leftStack(new QStackedWidget(m_leftColumnPanel))
    , m_projectsPage(new ProjectsPage(m_leftColumnToolbar, m_projectsTreeModel, m_leftStack))
    // The outline page and the preview take these places once they exist.
    , m_outlinePage(new OutlinePage(m_leftColumnToolbar, m_outlineTreeModel, m_leftStack))
    , m_centralWorkspace(new CentralWorkspace(m_tabBar, updater, m_projectsTreeModel, m_outlineTreeModel,
                                              m_openFilesModel, this))
    , m_rightColumnPanel(new RightColumnPanel(this))
    , m_rightStack(qobject_cast<QStackedWidget *>(m_rightColumnPanel->stackWidget()))
    , m_previewPage(new PreviewHtml5Page(m_projectsTreeModel, m_rightStack))
    , m_bottomStack(new QStackedWidget(this))
    , m_bottomBar(new BottomBar(this))
    , m_fileTask(new FileTask(this))
{
    setObjectName(QStringLiteral("MainWindow"));
    m_outlinePage->setObjectName(QStringLiteral("outlinePage"));
    // The central widget must be in place before buildLayout(), which installs the window's main
    // layout on it.
    setCentralWidget(new QWidget(this));
    centralWidget()->setObjectName(QStringLiteral("centralWidget"));
    setWindowTitle(tr("Quillory"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/quillory.svg")));

    m_macToolbar = new CustomMacToolbar(m_projectsTreeModel, m_openFilesModel, this);

    // Texts of the platform's application menu, looked up so that they are
    // part of the translation catalogue; Qt translates the menu itself.
    for (const char *text : {QT_TRANSLATE_NOOP("MAC_APPLICATION_MENU", "Quillory"),
                             QT_TRANSLATE_NOOP("MAC_APPLICATION_MENU", "Preferences..."),
                             QT_TRANSLATE_NOOP("MAC_APPLICATION_MENU", "Services"),
                             QT_TRANSLATE_NOOP("MAC_APPLICATION_MENU", "Hide Others"),
                             QT_TRANSLATE_NOOP("MAC_APPLICATION_MENU", "Show All"),
                             QT_TRANSLATE_NOOP("MAC_APPLICATION_MENU", "Hide %1"),
                             QT_TRANSLATE_NOOP("MAC_APPLICATION_MENU", "Quit %1"),
                             QT_TRANSLATE_NOOP("MAC_APPLICATION_MENU", "About %1")})
        QCoreApplication::translate("MAC_APPLICATION_MENU", text);

    buildLayout();
    // The menu bar comes before the commands object, which receives it. Both come after
    // buildLayout(), so the window handed to the commands already has its panels.
    m_mainMenuBar = new MainMenuBar(this);
    setMenuBar(m_mainMenuBar);
    m_menuCommands = new MainMenuCommands(this, m_mainMenuBar, updater);

    // Called once by hand, because the signals connected below report later changes, not the state
    // at startup. A changed appearance setting takes two steps: onGeneralAppearanceChanged()
    // reloads the scheme and then emits currentAppearanceChanged, which leads back here.
    applyCurrentAppearance();
    connect(m_preferencesData, &PreferencesData::generalAppearanceChanged, this,
            &MainWindow::onGeneralAppearanceChanged);
    connect(m_preferencesData, &PreferencesData::currentAppearanceChanged, this, &MainWindow::applyCurrentAppearance);
    connect(m_preferencesData, &PreferencesData::generalLanguageChanged, this, &MainWindow::applyCurrentLanguage);

    // The same pattern for the View settings: the stored values are applied directly first, then
    // the change signals are connected to the same methods.
    applyViewShowTabBar();
    applyViewShowLeftPanel();
    applyViewShowCentralPanel();
    applyViewShowRightPanel();
    applyViewShowStatusBar();
    connect(m_preferencesData, &PreferencesData::viewShowTabBarChanged, this, &MainWindow::applyViewShowTabBar);
    connect(m_preferencesData, &PreferencesData::viewShowLeftPanelChanged, this, &MainWindow::applyViewShowLeftPanel);
    connect(m_preferencesData, &PreferencesData::viewShowCentralPanelChanged, this,
            &MainWindow::applyViewShowCentralPanel);
    connect(m_preferencesData, &PreferencesData::viewShowRightPanelChanged, this,
            &MainWindow::applyViewShowRightPanel);
    connect(m_preferencesData, &PreferencesData::viewShowStatusBarChanged, this,
            &MainWindow::applyViewShowStatusBar);

    connectReactions();
    // Escape, activation, closing and the desktop's light or dark switch.
    m_windowEventRelay = new WindowEventRelay(this);
    // A desktop switch between light and dark takes the same path as a change of the appearance
    // preference, so the scheme is loaded again from the preferences.
    m_windowEventRelay->setAutomaticAppearanceReaction([this]() { onGeneralAppearanceChanged(); });
    QtLog::debug() << "MainWindow::MainWindow - initialised";
}

// Takes the window apart in a fixed order: unregister, cut the signals from objects that outlive
// the window, then delete the parts that use others. The remaining children go later, in the base
// class destructors.
MainWindow::~MainWindow()
{
    if (m_instance == this)
        m_instance = nullptr;
    // Nothing reaches the window's slots while its parts go; the workspace,
    // which saves into and listens to the models, goes first.
    SignalBus::get()->disconnect(this);
    BackgroundTask::get()->disconnect(this);
    m_preferencesData->disconnect(this);
    // The menu commands reach the workspace through the window, so they go while it still exists.
    delete m_menuCommands;
    delete m_centralWorkspace;
    // The bottom pages are children of the window and outlive the workspace; the callback given to
    // them in initBottomStack() tests this pointer.
    m_centralWorkspace = nullptr;
}

// Fills the panels first, then places them in the splitters. initBottomBar() must run before
// initBottomStack(), which passes on the find page created there.
void MainWindow::buildLayout()
{
    initLeftColumnPanel();
    initLeftStack();
    initRightStack();
    initBottomBar();
    initBottomStack();

    m_horizontalSplitter = new QSplitter(Qt::Horizontal, this);
    m_horizontalSplitter->setObjectName(QStringLiteral("horizontalSplitter"));
    m_horizontalSplitter->setHandleWidth(0);
    m_horizontalSplitter->addWidget(m_leftColumnPanel);
    m_horizontalSplitter->addWidget(m_centralWorkspace);
    m_horizontalSplitter->addWidget(m_rightColumnPanel);
    // QSplitter emits this when a handle is moved, not on setSizes(), so the sizes set by
    // adjustHorizontalSplitterSizes() do not overwrite the width the user chose.
    connect(m_horizontalSplitter, &QSplitter::splitterMoved, this, [this](int, int index) {
        // Only the handle right of the left column changes the remembered width.
        if (index == 1)
            m_leftColumnWidth = m_leftColumnPanel->width();
    });

    m_verticalSplitter = new QSplitter(Qt::Vertical, this);
    m_verticalSplitter->setObjectName(QStringLiteral("verticalSplitter"));
    m_verticalSplitter->setFrameStyle(0);
    m_verticalSplitter->setHandleWidth(1);
    m_verticalSplitter->addWidget(m_horizontalSplitter);
    m_verticalSplitter->addWidget(m_bottomStack);
    // These numbers act as proportions, since QSplitter scales them to the height it has.
    // adjustVerticalSplitterSizes() replaces them with sizes taken from the real height.
    m_verticalSplitter->setSizes({500, 200});

    auto *layout = new QVBoxLayout(centralWidget());
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabBar, 0);
    // With the only non-zero stretch, the splitter takes up the spare height, while the tab bar
    // and the bottom bar keep theirs.
    layout->addWidget(m_verticalSplitter, 1);
    layout->addWidget(m_bottomBar, 0);
}

void MainWindow::initLeftColumnPanel()
{
    auto *layout = new QVBoxLayout(m_leftColumnPanel);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_leftColumnToolbar, 0);
    layout->addWidget(m_leftStack, 1);
    connect(m_leftColumnToolbar, &LeftColumnToolbar::projectsViewRequested, this, [this]() {
        m_leftStack->setCurrentWidget(m_projectsPage);
        adjustHorizontalSplitterSizes();
    });
    // Unlike the projects view, the outline is also refreshed by the workspace when it comes to
    // the front.
    connect(m_leftColumnToolbar, &LeftColumnToolbar::outlineViewRequested, this, [this]() {
        m_leftStack->setCurrentWidget(m_outlinePage);
        m_centralWorkspace->refreshOutline();
        adjustHorizontalSplitterSizes();
    });
}

void MainWindow::initLeftStack()
{
    m_leftStack->addWidget(m_projectsPage);
    m_leftStack->addWidget(m_outlinePage);
    m_leftStack->setCurrentWidget(m_projectsPage);
    connectLeftColumnToProjectsPage(m_leftColumnToolbar, m_projectsPage);
}

void MainWindow::initRightStack()
{
    m_rightStack->addWidget(m_previewPage);
    m_rightStack->setCurrentWidget(m_previewPage);
}

// Creates the find page and puts it into the bottom stack; the bar itself is connected to its
// pages in initBottomStack().
void MainWindow::initBottomBar()
{
    m_findPage = new BottomFindPage(m_bottomStack);
    m_findPage->setObjectName(QStringLiteral("bottomFindPage"));
    m_bottomStack->addWidget(m_findPage);
}

void MainWindow::initBottomStack()
{
    m_bottomStack->hide();
    // The pages get a callback instead of a path, so they ask for the current document when they
    // need it. Without a workspace the answer is an empty string.
    m_bottomOutputPages = new BottomOutputPages(
        m_bottomStack, [this]() { return m_centralWorkspace ? m_centralWorkspace->currentFilePath() : QString(); },
        this);
    connect(m_bottomOutputPages, &BottomOutputPages::stackVisibilityChanged, this,
            [this]() { adjustVerticalSplitterSizes(); });
    m_bottomOutputPages->connectBottomBar(m_bottomBar, m_findPage);
}

// ---- Layout numbers ----

QList<int> MainWindow::horizontalSizes(int splitterWidth, int leftWidth, bool centralShown, bool noPreview)
{
    // With a splitter 1200 wide and a left column of 200, 1000 remain: {200, 0, 1000} with the
    // centre hidden, {200, 1000, 0} without preview, {200, 500, 500} otherwise. The hidden centre
    // is tested first and so takes precedence over a missing preview.
    const int rest = splitterWidth - leftWidth;
    if (!centralShown)
        return {leftWidth, 0, rest};
    if (noPreview)
        return {leftWidth, rest, 0};
    return {leftWidth, rest / 2, rest / 2};
}

QRect MainWindow::centeredGeometry(const QRect &screen)
{
    // The width is 85 percent of the screen's, and the height follows from the width at 16 to 9,
    // less 38. A screen of 1920 by 1080 at the origin gives 1632 by 880.
    const int width = int(screen.width() * 0.85);
    const int height = int(width * 0.0625 * 9) - 38;
    // QRect::right() is left + width - 1, hence the matching "- 1" on the window's side. In the
    // example, 1919 / 2 - 1631 / 2 = 959 - 815 = 144, which leaves 144 pixels on both sides; y
    // comes to 539 - 439 = 100. Adding the screen's own edges keeps the result right on a second
    // screen that does not start at 0.
    const int x = (screen.left() + screen.right()) / 2 - (width - 1) / 2;
    const int y = (screen.top() + screen.bottom()) / 2 - (height - 1) / 2;
    return QRect(x, y, width, height);
}

// True when the preview gets no room: nothing is open, the right panel is switched off, or the
// welcome tab is current. The count is tested first, so the model is not asked for an item when it
// has none.
bool MainWindow::isNoPreviewCondition() const
{
    if (m_openFilesModel->count() <= 0 || !m_preferencesData->viewShowRightPanel())
        return true;
    const OpenFileItem item = m_openFilesModel->getItemByIndex(m_centralWorkspace->currentIndex());
    return item.isWelcomePage();
}

// Sets the three pane widths from the preferences, the open projects and the current tab. Call it
// after changing one of these, as the splitter does not follow them by itself.
void MainWindow::adjustHorizontalSplitterSizes()
{
    QtLog::debug() << "MainWindow::adjustHorizontalSplitterSizes";
    int left = 0;
    // Without an open project the left column gets no width even if its preference is on. The
    // remembered width is left alone, so the column returns as wide as it was.
    if (m_preferencesData->viewShowLeftPanel() && !m_projectsTreeModel->getOpenedProjectPaths().isEmpty()) {
        // Zero means that no width has been remembered yet.
        if (m_leftColumnWidth == 0)
            m_leftColumnWidth = DEFAULT_LEFT_COLUMN_WIDTH;
        left = m_leftColumnWidth;
    }
    m_horizontalSplitter->setSizes(horizontalSizes(m_horizontalSplitter->width(), left,
                                                   m_preferencesData->viewShowCentralPanel(),
                                                   isNoPreviewCondition()));
}

void MainWindow::adjustVerticalSplitterSizes()
{
    const int height = m_verticalSplitter->height();
    // The bottom pages get a third of the height, and the rounding remainder goes to the top: 1000
    // splits into 667 and 333. With the stack hidden the split is 1000 and 0.
    const int bottom = m_bottomStack->isVisible() ? height / 3 : 0;
    m_verticalSplitter->setSizes({height - bottom, bottom});
}

void MainWindow::centerAndShow()
{
    MacUtils::hideWindowTitleBar(this);
    // screen() can be null, in which case the primary screen is used.
    QScreen *current = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect geometry = centeredGeometry(current->geometry());
    resize(geometry.size());
    move(geometry.topLeft());
    // The writer may type before the restored document's editor has the
    // focus: those keys are held and reach it once it has.
    if (!m_shownOnce)
        m_startupKeys = new StartupKeyBuffer(this);
    // Set after the test above, so a later call centres and shows the window again without a
    // second key buffer.
    m_shownOnce = true;
    show();
    // Done after show(), when the layout has given the splitter the width this calculation reads.
    adjustHorizontalSplitterSizes();
    initEditorFocusAndRequestPreview();
    // Projects and files are loaded separately, so the loading message appears if either is still
    // outstanding.
    if (m_openProjectsLoaded && m_openFilesLoaded)
        emit SignalBus::get()->updateProgressNotification(QString(), 100, true);
    else
        emit SignalBus::get()->showProgressNotification(false, tr("Loading last opened projects..."));
}

void MainWindow::initEditorFocusAndRequestPreview()
{
    // Checks every 100 ms by starting a new single shot until the open files are loaded. With the
    // window as context object, a pending shot is dropped when the window is destroyed.
    QTimer::singleShot(100, this, [this]() {
        if (!m_openFilesLoaded) {
            initEditorFocusAndRequestPreview();
            return;
        }
        // The focus must be set before the held keys are released, or they would not reach the
        // editor.
        m_centralWorkspace->setFocusInEditor();
        if (m_startupKeys)
            m_startupKeys->release();
        if (m_preferencesData->viewShowRightPanel())
            m_centralWorkspace->requestPreview();
    });
}

// ---- Welcome tab ----

void MainWindow::openWelcomePage()
{
    QtLog::debug() << "MainWindow::openWelcomePage...";
    const int row = m_openFilesModel->addItem(tr("Welcome"), OpenFileItem::WELCOME_PAGE,
                                              QStringLiteral(":/icons/quillory_simple.svg"));
    // The tab is made current before the sizes are computed, because isNoPreviewCondition() looks
    // at the current tab to decide whether the preview gets room.
    m_centralWorkspace->setCurrentIndex(row);
    adjustHorizontalSplitterSizes();
    m_bottomBar->collapseToolPage();
}

void MainWindow::closeWelcomeAndShowProjects()
{
    // The tab is found by its value, not by its title, which depends on the language. A negative
    // row means there is no welcome tab, and the rest still runs.
    const int row = m_openFilesModel->indexOfItemValue(OpenFileItem::WELCOME_PAGE);
    if (row >= 0)
        m_openFilesModel->removeByIndex(row);
    m_macToolbar->setLeftColumnVisible(true);
    m_leftColumnToolbar->showProjectsView();
}

// ---- Appearance, language, View preferences ----

void MainWindow::applyCurrentAppearance()
{
    setStyleSheet(CustomQss::get()->mainQss());
    QPalette filled = palette();
    filled.setBrush(QPalette::All, QPalette::Window, QBrush(Appearance::current()->background, Qt::SolidPattern));
    for (QStackedWidget *stack : {m_leftStack, m_rightStack, m_bottomStack}) {
        // The right stack comes from a qobject_cast, which gives null if the panel's widget is of
        // another type.
        if (!stack)
            continue;
        stack->setAutoFillBackground(false);
        stack->setPalette(filled);
    }
    update();
}

void MainWindow::onGeneralAppearanceChanged()
{
    QtLog::debug() << "MainWindow::onGeneralAppearanceChanged...";
    // The scheme and the style sheet are renewed before the signal goes out, because listeners
    // such as applyCurrentAppearance() read both while handling it.
    Appearance::loadFromPreferences();
    CustomQss::get()->applyTheme();
    QtLog::debug() << "MainWindow::onGeneralAppearanceChanged " << "- emit currentAppearanceChanged";
    emit m_preferencesData->currentAppearanceChanged();
}

void MainWindow::applyCurrentLanguage()
{
    onUpdatingWindowTitle();
    // The title is text stored in the model and does not change with the language by itself, so it
    // is set again here.
    const int welcome = m_openFilesModel->indexOfItemValue(OpenFileItem::WELCOME_PAGE);
    if (welcome >= 0)
        m_openFilesModel->setItemText(welcome, tr("Welcome"));
}

// Like the next three methods, passes the stored preference on through the bus instead of touching
// the widget here. They serve both the first application at startup and later changes.
void MainWindow::applyViewShowTabBar()
{
    emit SignalBus::get()->viewTabBarMenuSelected(m_preferencesData->viewShowTabBar());
}

void MainWindow::applyViewShowLeftPanel()
{
    emit SignalBus::get()->leftColumnStateChanged(m_preferencesData->viewShowLeftPanel());
}

void MainWindow::applyViewShowCentralPanel()
{
    emit SignalBus::get()->centralColumnStateChanged(m_preferencesData->viewShowCentralPanel());
}

void MainWindow::applyViewShowRightPanel()
{
    emit SignalBus::get()->rightColumnStateChanged(m_preferencesData->viewShowRightPanel());
}

void MainWindow::applyViewShowStatusBar()
{
    const bool shown = m_preferencesData->viewShowStatusBar();
    // Without the bar no toggle is left to hide its page: the page goes too.
    if (!shown && m_bottomOutputPages)
        m_bottomOutputPages->hideToolPage();
    m_bottomBar->setVisible(shown);
}

// ---- Window events ----

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The background comes from the current scheme at paint time, so after a theme change the
    // update() in applyCurrentAppearance() is enough to redraw it.
    painter.fillRect(rect(), Appearance::current()->background);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    m_centralWorkspace->adjustEditorGeometryIfNeeded();
    // When resized, the splitter shares the change among its panes; setting the sizes again brings
    // the left column back to its remembered width. With the column hidden there is no width to
    // restore.
    if (m_leftColumnPanel->isVisible())
        adjustHorizontalSplitterSizes();
}

// Passes the choice on to the event relay, which handles the closing of the window.
void MainWindow::setQuitOnClose(bool quit)
{
    m_windowEventRelay->setQuitOnClose(quit);
}
