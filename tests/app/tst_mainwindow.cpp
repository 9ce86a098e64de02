/*
 * Builds main windows and drives them through their own methods and through signals sent by hand
 * on SignalBus, BackgroundTask and PreferencesData, then reads back splitter sizes, tabs, titles
 * and stored project state. Those three objects are shared by the whole process, so a preference
 * changed in one test outlives its window. The size and geometry rules are checked apart from any
 * window, by calling static functions with rows of numbers. Tests that depend on real widths first
 * show the window and wait until it is exposed.
 */
#include "DatabaseLinkTestSupport.h"
#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/editing/OpenFilesModel.h"
#include "app/leftcolumn/LeftColumnPanel.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/mainwindow/MainWindow.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/RightColumnPanel.h"
#include "app/worker/BackgroundTask.h"
#include "app/workspace/CentralHelpBackground.h"
#include "app/workspace/CentralWorkspace.h"
#include "appearance/qss/CustomQss.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

// Qt Test runs the private slots in the order declared here. A slot whose name ends in _data
// supplies the rows for the slot of the same name without that ending, while init and
// cleanupTestCase are names Qt Test calls by itself.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void objectTree();
    void horizontalSizes_data();
    void horizontalSizes();
    void splitterFollowsProjectsAndTabs();
    void centeredGeometry_data();
    void centeredGeometry();
    void welcomeTab();
    void leftColumnSwitchesPages();
    void startUpDocumentsWaitForProjects();
    void windowTitle();
    void closingSavesAndHides();
    void viewPreferencesShowAndHideColumns();
    void openingADocumentIsBackedUp();
    void newEmptyProjectOpens();
    void projectWhoseDatabaseIsNoSoundFileIsNotOpened_data();
    void projectWhoseDatabaseIsNoSoundFileIsNotOpened();
    void grabWindow();

};

// Runs before every test and again before every data row, so a row cannot inherit the panels or
// appearance that the row before it chose.
void TestMainWindow::init()
{
    WorkspaceTest::useTestPanels();
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    WorkspaceTest::showAllColumns();
}

// Runs once, after the last test, and turns off the panel switch that init turned on. The switch
// belongs to no window, so destroying the windows does not reset it.
void TestMainWindow::cleanupTestCase()
{
    WorkspaceTest::useTestPanels(false);
}

// Checks a window as it is built, before any project, document or show() call. The order of the
// splitter's widgets matters beyond this test: others read sizes() by index, with 0 as the left
// column, 1 as the centre and 2 as the right column.
void TestMainWindow::objectTree()
{
    auto window = WorkspaceTest::makeMainWindow();
    QCOMPARE(window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Quillory"));
    QSplitter *horizontal = window->horizontalSplitter();
    QCOMPARE(horizontal->count(), 3);
    QCOMPARE(horizontal->widget(0), window->leftColumnPanel());
    QCOMPARE(horizontal->widget(1), window->centralWorkspace());
    QCOMPARE(horizontal->widget(2), window->rightColumnPanel());
    QCOMPARE(horizontal->handleWidth(), 0);
    QSplitter *vertical = window->verticalSplitter();
    QCOMPARE(vertical->widget(0), horizontal);
    QCOMPARE(vertical->widget(1), window->bottomStack());
    QCOMPARE(vertical->handleWidth(), 1);
    QVERIFY(window->bottomStack()->isHidden());
    QCOMPARE(window->leftStack()->currentWidget(), window->projectsPage());
    QCOMPARE(window->leftStack()->widget(1), window->outlinePage());
    // This starting width is the 260 that the splitter tests expect once a project is open.
    QCOMPARE(window->leftColumnWidth(), 260);
    QCOMPARE(window->centralWidget()->objectName(), QStringLiteral("centralWidget"));
    QVERIFY(!window->isVisible());
}

// The left column takes its width first and the rest goes to the other two. With the centre and
// the preview both shown, each gets half: 1224 - 260 = 964, so 482 and 482. With noPreview the
// centre takes all 964.
void TestMainWindow::horizontalSizes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("central");
    QTest::addColumn<bool>("noPreview");
    QTest::addColumn<QList<int>>("sizes");
    // The zero for the left column is an input here: the function is handed the width and does not
    // itself ask whether a project is open.
    QTest::newRow("no project open") << 1224 << 0 << true << true << QList<int>{0, 1224, 0};
    QTest::newRow("welcome only, preview on") << 1224 << 260 << true << true << QList<int>{260, 964, 0};
    QTest::newRow("a document with preview") << 1224 << 260 << true << false << QList<int>{260, 482, 482};
    // 1261 - 260 = 1001 does not halve evenly. Both halves round down to 500, so the three sizes
    // add up to 1260, one less than the width.
    QTest::newRow("odd remaining width") << 1261 << 260 << true << false << QList<int>{260, 500, 500};
    QTest::newRow("central hidden") << 1224 << 260 << false << false << QList<int>{260, 0, 964};
    // A hidden centre overrides noPreview: the right entry still receives the 964, so the
    // remaining width is not left without an owner.
    QTest::newRow("central and right hidden") << 1224 << 260 << false << true << QList<int>{260, 0, 964};
}

void TestMainWindow::horizontalSizes()
{
    QFETCH(int, width);
    QFETCH(int, left);
    QFETCH(bool, central);
    QFETCH(bool, noPreview);
    QFETCH(QList<int>, sizes);
    QCOMPARE(MainWindow::horizontalSizes(width, left, central, noPreview), sizes);
}

void TestMainWindow::splitterFollowsProjectsAndTabs()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    // The sizes compared below come from a real layout, so the window has to be on screen before
    // they are read.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QSplitter *splitter = window->horizontalSplitter();

    // No project: the left column gets nothing even with its preference on.
    window->openWelcomePage();
    QCOMPARE(splitter->sizes().at(0), 0);
    QCOMPARE(splitter->sizes().at(2), 0);

    const QString project = ToolbarTest::makeProject(QStringLiteral("Notes"));
    emit SignalBus::get()->projectOpenedFromListView(project);
    // Opening a project also closes the welcome tab opened above, which is why the count is back
    // at 0.
    QCOMPARE(window->openFilesModel()->count(), 0);
    QCOMPARE(splitter->sizes().at(0), 260);
    // With no document open there is nothing to preview, so the centre gets everything beside the
    // left column.
    QCOMPARE(splitter->sizes().at(1), splitter->width() - 260);

    // A document with the preview on shares the rest with the preview.
    window->openFileTab(project + QStringLiteral("/notes.md"));
    // The new split may arrive only after some events have run, so this retries until it matches.
    // The centre is compared once afterwards, because both sizes belong to the same change.
    QTRY_COMPARE(splitter->sizes().at(2), (splitter->width() - 260) / 2);
    QCOMPARE(splitter->sizes().at(1), (splitter->width() - 260) / 2);

    // Dragging the first handle is remembered.
    emit splitter->splitterMoved(300, 1);
    // The signal is sent by hand and no handle has moved. The remembered width must therefore be
    // the panel's actual width, not the 300 carried by the signal.
    QCOMPARE(window->leftColumnWidth(), window->leftColumnPanel()->width());
}

// In these rows the window is 85% as wide as the screen and centred both ways. For 1440 by 900 the
// width is 1224, x is (1440 - 1224) / 2 = 108 and y is (900 - 650) / 2 = 125. The second screen
// starts at 1440, so x becomes 1440 + 108 = 1548; without that offset the window would land on the
// first screen.
void TestMainWindow::centeredGeometry_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("window");
    QTest::newRow("1440 wide") << QRect(0, 0, 1440, 900) << QRect(108, 125, 1224, 650);
    QTest::newRow("1920 wide") << QRect(0, 0, 1920, 1080) << QRect(144, 100, 1632, 880);
    QTest::newRow("second screen") << QRect(1440, 0, 1440, 900) << QRect(1548, 125, 1224, 650);
}

void TestMainWindow::centeredGeometry()
{
    QFETCH(QRect, screen);
    QFETCH(QRect, window);
    QCOMPARE(MainWindow::centeredGeometry(screen), window);
}

void TestMainWindow::welcomeTab()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->openWelcomePage();
    // The second call must find the tab made by the first, so the count stays at 1.
    window->openWelcomePage();
    OpenFilesModel *openFiles = window->openFilesModel();
    QCOMPARE(openFiles->count(), 1);
    QCOMPARE(openFiles->getItemByIndex(0).itemValue(), OpenFileItem::WELCOME_PAGE);
    QCOMPARE(openFiles->getItemByIndex(0).itemIconFile(), QStringLiteral(":/icons/quillory_simple.svg"));
    QCOMPARE(window->centralWorkspace()->currentIndex(), 0);
    QCOMPARE(window->windowTitle(), QStringLiteral("Welcome"));

    // A language change names the tab again.
    openFiles->setItemText(0, QStringLiteral("Willkommen?"));
    // The language itself is unchanged, so the made-up text set above is what shows that the tab
    // was named anew.
    emit PreferencesData::get()->generalLanguageChanged();
    QCOMPARE(openFiles->getItemByIndex(0).itemText(), QStringLiteral("Welcome"));

    window->closeWelcomeAndShowProjects();
    QCOMPARE(openFiles->count(), 0);
    // Once the last tab is gone, the centre shows its help background in place of an empty tab
    // area.
    QCOMPARE(window->centralWorkspace()->rootStack()->currentWidget(), window->centralWorkspace()->helpBackground());
}

void TestMainWindow::leftColumnSwitchesPages()
{
    auto window = WorkspaceTest::makeMainWindow();
    QSignalSpy outlineNotFound(SignalBus::get(), &SignalBus::outlineNotFound);
    window->leftColumnToolbar()->showOutlineView();
    QCOMPARE(window->leftStack()->currentWidget(), window->outlinePage());
    // No document is open, so switching to the outline has to report exactly once that there is
    // none.
    QCOMPARE(outlineNotFound.count(), 1);
    window->leftColumnToolbar()->showProjectsView();
    QCOMPARE(window->leftStack()->currentWidget(), window->projectsPage());
}

void TestMainWindow::startUpDocumentsWaitForProjects()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Sets the sizes before any project is known, giving a left column of 0 to compare with the
    // 260 expected later.
    window->adjustHorizontalSplitterSizes();
    QCOMPARE(window->horizontalSplitter()->sizes().at(0), 0);
    const QString project = ToolbarTest::makeProject(QStringLiteral("Garden"));
    const QString elsewhere = ToolbarTest::makeProject(QStringLiteral("Elsewhere"));
    QSignalSpy progress(SignalBus::get(), &SignalBus::updateSplashFilesProgress);
    ProjectFile inside(project + QStringLiteral("/notes.md"));
    inside.setName(QStringLiteral("notes.md"));
    ProjectFile outside(elsewhere + QStringLiteral("/notes.md"));
    outside.setName(QStringLiteral("notes.md"));

    // The documents arrive first and wait for the projects.
    emit BackgroundTask::get()->openFilesLoaded({inside, outside});
    // Whether a document may open depends on the open projects, so the list is held back and
    // openFilesLoaded() stays false until they arrive.
    QCOMPARE(window->openFilesModel()->count(), 0);
    QVERIFY(!window->openFilesLoaded());
    // Only the first project is announced. The document under the other folder then belongs to no
    // open project and has to be skipped.
    emit BackgroundTask::get()->openProjectsLoaded({Project(project)});
    QVERIFY(window->openProjectsLoaded());
    // The projects tree shows as soon as a project is open.
    QCOMPARE(window->horizontalSplitter()->sizes().at(0), 260);
    QTRY_VERIFY(window->openFilesLoaded());
    QCOMPARE(window->openFilesModel()->count(), 1);
    QCOMPARE(window->openFilesModel()->itemValueOfIndex(0), inside.fullPath());
    // The skipped document still counts.
    QCOMPARE(progress.count(), 2);
    // Two documents were handed over and one was opened, yet the last signal carries 2 and 2. If
    // skipped documents were left out, progress would stop short of its total.
    QCOMPARE(progress.last().at(0).toInt(), 2);
    QCOMPARE(progress.last().at(1).toInt(), 2);
    QCOMPARE(window->projectsTreeModel()->projectCount(), 1);

    // No project at all: the welcome tab.
    auto empty = WorkspaceTest::makeMainWindow();
    // The first window still exists and BackgroundTask is shared, so this signal is not addressed
    // to the new window alone. Only the new window's tabs are checked.
    emit BackgroundTask::get()->openProjectsLoaded({});
    QCOMPARE(empty->openFilesModel()->indexOfItemValue(OpenFileItem::WELCOME_PAGE), 0);
}

void TestMainWindow::windowTitle()
{
    auto window = WorkspaceTest::makeMainWindow();
    const QString project = ToolbarTest::makeProject(QStringLiteral("Titles"));
    QFile extra(project + QStringLiteral("/more.md"));
    // Opening for writing creates the empty file, so there is a second document on disk to open.
    QVERIFY(extra.open(QIODevice::WriteOnly));
    extra.close();
    window->openProjectFolder(project);
    window->openFileTab(project + QStringLiteral("/notes.md"));
    QCOMPARE(window->windowTitle(), QStringLiteral("notes.md"));
    window->openFileTab(project + QStringLiteral("/more.md"));
    // With two documents open and the tab bar on, the title is blank, although a single document
    // was named there. Turning the tab bar off brings the current document's name back.
    QCOMPARE(window->windowTitle(), QString());
    PreferencesData::get()->setViewShowTabBar(false, false);
    // The preference was set with false as its second argument, and the test asks for the new
    // title itself. The column tests pass true and wait for the window to react.
    emit SignalBus::get()->updatingWindowTitle();
    QCOMPARE(window->windowTitle(), QStringLiteral("more.md"));
}

void TestMainWindow::closingSavesAndHides()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QSignalSpy closing(SignalBus::get(), &SignalBus::beforeAppClosing);
    window->close();
    QCOMPARE(closing.count(), 1);
    // The window is still read after close(), so closing has to hide it and not delete it.
    QVERIFY(!window->isVisible());
}

void TestMainWindow::viewPreferencesShowAndHideColumns()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    PreferencesData *preferences = PreferencesData::get();
    QSignalSpy left(SignalBus::get(), &SignalBus::leftColumnStateChanged);
    preferences->setViewShowRightPanel(false, true);
    // The columns are polled because they may follow the preference a little later; the bottom bar
    // further down is expected to follow at once.
    QTRY_VERIFY(window->rightColumnPanel()->isHidden());
    preferences->setViewShowLeftPanel(false, true);
    // More than one signal is accepted, so only the last one is checked for the state it reports.
    QVERIFY(left.count() >= 1);
    QCOMPARE(left.last().at(0).toBool(), false);
    QTRY_VERIFY(window->leftColumnPanel()->isHidden());
    preferences->setViewShowLeftPanel(true, true);
    QTRY_VERIFY(!window->leftColumnPanel()->isHidden());
    preferences->setViewShowStatusBar(false, true);
    QVERIFY(window->bottomBar()->isHidden());
    preferences->setViewShowStatusBar(true, true);
    QVERIFY(!window->bottomBar()->isHidden());
    // Preferences are shared by all windows in the process, so the right panel is switched back on
    // for whatever runs next.
    preferences->setViewShowRightPanel(true, true);
}

void TestMainWindow::openingADocumentIsBackedUp()
{
    auto window = WorkspaceTest::makeMainWindow();
    const QString project = ToolbarTest::makeProject(QStringLiteral("Backed"));
    window->openProjectFolder(project);
    QSignalSpy finished(SignalBus::get(), &SignalBus::backupFinished);
    window->openFileTab(project + QStringLiteral("/notes.md"));
    // The backup reports through a signal, so the event loop has to run while waiting, here for up
    // to 5000 ms. A further backup in that time does no harm to the check.
    QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, 5000);
}

void TestMainWindow::newEmptyProjectOpens()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->openWelcomePage();
    const QString failed = TestEnvironment::makeTempDir(QStringLiteral("failed"));
    // Sent with false for a bare temporary folder, the signal must leave the project tree empty.
    emit BackgroundTask::get()->emptyProjectCreated(QStringLiteral("Failed"), failed, false);
    QCOMPARE(window->projectsTreeModel()->projectCount(), 0);

    const QString project = ToolbarTest::makeProject(QStringLiteral("Fresh"));
    emit BackgroundTask::get()->emptyProjectCreated(QStringLiteral("Fresh Start"), project, true);
    QCOMPARE(window->projectsTreeModel()->getOpenedProjectPaths(), QStringList{project});
    // The welcome tab opened at the start gives way once a project has really opened.
    QCOMPARE(window->openFilesModel()->indexOfItemValue(OpenFileItem::WELCOME_PAGE), -1);
    const Project stored = AppConfigDatabase::instance()->projectDao.findByFullPath(project);
    // The stored name comes from the signal, which deliberately differs here from the name given
    // to makeProject.
    QCOMPARE(stored.name(), QStringLiteral("Fresh Start"));
    QVERIFY(stored.opened());
}

// Makes one row for every pairing of a database kind with a way of opening a project, so three
// kinds would give twelve rows. All of them share the expectations in the test.
void TestMainWindow::projectWhoseDatabaseIsNoSoundFileIsNotOpened_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("route");
    // The test compares these texts literally. A text it does not recognise falls into its last
    // branch and runs as the cloned route, so change both places together.
    const QStringList routes = {QStringLiteral("open a folder"), QStringLiteral("project list"),
                                QStringLiteral("open at start"), QStringLiteral("cloned")};
    for (const QString &kind : DatabaseLinkTest::kinds()) {
        for (const QString &route : routes)
            QTest::newRow(qPrintable(kind + QStringLiteral(", ") + route)) << kind << route;
    }
}

void TestMainWindow::projectWhoseDatabaseIsNoSoundFileIsNotOpened()
{
    QFETCH(QString, kind);
    QFETCH(QString, route);
    const QString root = TestEnvironment::makeTempDir(QStringLiteral("linked"));
    const QString project = root + QStringLiteral("/Linked");
    const QString outside = root + QStringLiteral("/outside");
    QVERIFY(DatabaseLinkTest::placeDatabase(kind, project, outside));
    QVERIFY(TestEnvironment::writeFile(project + QStringLiteral("/notes.md"), "# Notes\n"));
    // Both snapshots are taken after the files are in place and before a window exists, so any
    // difference found later was made by the attempt to open the project.
    const auto outsideBefore = DatabaseLinkTest::snapshot(outside);
    const auto projectBefore = DatabaseLinkTest::snapshot(project);

    auto window = WorkspaceTest::makeMainWindow();
    window->openWelcomePage();
    // Records modal dialogs so that the expected warning can be read here without a user to
    // dismiss it. It stays in place to the end, so it also counts dialogs raised by the sound
    // project.
    ScriptedModalCalls modal;
    if (route == QLatin1String("open a folder")) {
        // Only this route returns a result. The others go through signals, so their outcome shows
        // only in the common checks below.
        QVERIFY(!window->openProjectFolder(project));
    } else if (route == QLatin1String("project list")) {
        emit SignalBus::get()->projectOpenedFromListView(project);
    } else if (route == QLatin1String("open at start")) {
        Project stored(project);
        // The project claims to be open already. The check of the database further down makes sure
        // this claim is not stored when opening is refused.
        stored.setOpened(true);
        emit BackgroundTask::get()->openProjectsLoaded({stored});
    } else {
        emit BackgroundTask::get()->emptyProjectCreated(QStringLiteral("Linked"), project, false);
    }

    // Told why, once; the window stays as it was, usable.
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("warning"));
    QVERIFY2(modal.calls.first().text.contains(QLatin1String("cannot be opened: its database file \".qyconfig\"")),
             qPrintable(modal.calls.first().text));
    QCOMPARE(window->projectsTreeModel()->projectCount(), 0);
    QVERIFY(window->openFilesModel()->indexOfItemValue(OpenFileItem::WELCOME_PAGE) >= 0);
    QVERIFY(!AppConfigDatabase::instance()->projectDao.findByFullPath(project).opened());
    // Nothing made or changed, inside or outside.
    QCOMPARE(DatabaseLinkTest::snapshot(outside), outsideBefore);
    QCOMPARE(DatabaseLinkTest::snapshot(project), projectBefore);
    // The file must still be a symbolic link for the kinds that have "link" in their name and an
    // ordinary entry for the others. Renaming a kind therefore affects this check.
    QCOMPARE(QFileInfo(project + QStringLiteral("/.qyconfig")).isSymLink(), kind.contains(QLatin1String("link")));

    // A sound project opens as before.
    const QString sound = ToolbarTest::makeProject(QStringLiteral("Sound"));
    QVERIFY(window->openProjectFolder(sound));
    QCOMPARE(window->projectsTreeModel()->getOpenedProjectPaths(), QStringList{sound});
    // Still the single warning from before: opening the sound project raised none.
    QCOMPARE(modal.calls.size(), 1);
}

// Draws the window with its real panels, once per appearance, and has each picture checked.
void TestMainWindow::grabWindow()
{
    WorkspaceTest::useTestPanels(false);
    const QString folder = WidgetGrab::folder(QStringLiteral("mainwindow"));
    for (const QString &name : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        ToolbarTest::useAppearance(name);
        // The style sheet is applied after the appearance is chosen and before the window is
        // built, so the window starts out in the colours being tested.
        CustomQss::get()->applyTheme();
        auto window = WorkspaceTest::makeMainWindow();
        const QString project = ToolbarTest::makeProject(QStringLiteral("Garden Journal"));
        window->openProjectFolder(project);
        window->openFileTab(project + QStringLiteral("/notes.md"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->adjustHorizontalSplitterSizes();
        QImage image;
        const QString fault = WidgetGrab::grabAndCheck(window.get(), folder, name.toLower(), &image);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The left column shows its own background below the tree.
        const QPoint inLeft = window->leftColumnPanel()->mapTo(window.get(), QPoint(130, window->leftColumnPanel()->height() - 5));
        // The sampled point is 130 across, the middle of a column 260 wide, and 5 pixels above its
        // bottom edge. It is mapped to window coordinates because the picture covers the whole
        // window.
        QCOMPARE(image.pixelColor(inLeft), Appearance::current()->leftPanelBackground);
    }
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    // init sets the Light appearance again before the next test but does not apply the style
    // sheet, so that is done here.
    CustomQss::get()->applyTheme();
    WorkspaceTest::useTestPanels();
}

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class would lack its meta-object code.
QUILLORY_TEST_MAIN_GUI(TestMainWindow)
#include "tst_mainwindow.moc"
