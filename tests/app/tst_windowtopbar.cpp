/*
 * Builds a real main window with its top bar over two models and checks which items the bar shows,
 * in what order and in what state. The tests drive it through the projects model, the signal bus,
 * direct slot calls and simulated mouse events, then read the result back from the toolbar's
 * private object. Runs are played by a sleep command started through the shared process scheduler.
 * Such a process can outlast the window of its test, so it is remembered in the test class and
 * stopped in cleanup().
 */
#include "QyVersion.h"
#include "ToolbarTestSupport.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/run/ProcessScheduler.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/CustomButtonSignals.h"
#include "app/toolbar/CustomMacToolbar.h"
#include "app/toolbar/CustomMacToolbarPrivate.h"
#include "app/toolbar/LayoutSwitcherButton.h"
#include "app/toolbar/ToolbarItem.h"
#include "app/toolbar/TopLeftToolbar.h"
#include "app/toolbar/TopRightToolbar.h"
#include "app/widgets/SvgButton.h"
#include "appearance/scheme/Appearance.h"
#include "app/shell/PendingCommands.h"
#include "support/TestEnvironment.h"
#include "utils/process/ProcessController.h"
#include "utils/widgets/ResizableElidedLabel.h"

#include <QMainWindow>
#include <QSignalSpy>
#include <QStringListModel>
#include <QToolBar>
#include <QtTest>

#include <memory>

using Position = CustomMacToolbarPrivate::Position;

namespace {

// A main window with its top bar, over a projects model and a list of open
// documents.
struct Window
{
    // The order of these members matters. They are destroyed in reverse, so the main window goes
    // before the two models whose addresses the toolbar was given, and the toolbar is created
    // last, when everything it receives exists.
    ProjectsTreeModel projects;
    QStringListModel openFiles;
    QMainWindow mainWindow;
    CustomMacToolbar *toolbar;

    Window()
        : toolbar(new CustomMacToolbar(&projects, &openFiles, &mainWindow))
    {
        // The main window takes ownership of the central widget.
        mainWindow.setCentralWidget(new QWidget);
        mainWindow.resize(960, 200);
    }
    CustomMacToolbarPrivate *d() const { return toolbar->d(); }
    // Gives the names in the order in which the bar shows the items, so one comparison checks both
    // the selection and the sequence.
    QStringList visibleIdentifiers() const
    {
        QStringList identifiers;
        for (ToolbarItem *item : d()->visibleItems())
            identifiers << item->identifier();
        return identifiers;
    }
    // Also answers for an item that is hidden now: the result is then the place it would take
    // among the visible ones.
    int visibleIndexOf(Position position) const { return d()->visibleIndexOf(d()->item(position)); }
};

// Words must be parted by exactly one space, since a double space would add an empty entry to the
// list and make the comparison fail.
QStringList split(const char *identifiers)
{
    return QString::fromLatin1(identifiers).split(QLatin1Char(' '));
}

} // namespace

class TestWindowTopBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void itemsAtStart();
    void itemVisibility_data();
    void itemVisibility();
    void currentProjectRules();
    void layoutFollowsColumnsAndMindMap();
    void titleTooltipsAndVisibility();
    void buttonItemSignalsAndPositions();
    void logoOpensAbout();
    void grabLightAndDark();

private:
    // Set while a test has a run going. It is borrowed from the scheduler and not deleted here;
    // keeping it in a member lets cleanup() reach a run whose test has returned early.
    ProcessController *m_running = nullptr;
};

void TestWindowTopBar::init()
{
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    // The dialogs are scripted here: their entries are live.
    PendingCommands::setEntryNames({});
}

// Runs after each test and each data row. A failed check returns from the test at once, before its
// own stop call, and the sleep would otherwise go on into the next test.
void TestWindowTopBar::cleanup()
{
    if (m_running && m_running->isRunning()) {
        QSignalSpy finished(m_running, &ProcessController::finished);
        m_running->stop(true);
        // Waiting runs the event loop until the signal arrives, for at most five seconds. The
        // result is not checked, so a slow end does not fail a test here.
        finished.wait(5000);
    }
    m_running = nullptr;
}

void TestWindowTopBar::itemsAtStart()
{
    Window window;
    // This list holds the hidden items as well, so its size is fixed while the number of visible
    // ones varies.
    QCOMPARE(window.d()->items().count(), int(CustomMacToolbarPrivate::ItemCount));
    QCOMPARE(window.visibleIdentifiers(),
             split("logo mindMapSwitcher layoutSwitcher flexibleSpace title flexibleSpace run publish export "
                   "space account"));
    QCOMPARE(window.visibleIndexOf(CustomMacToolbarPrivate::LayoutSwitcher), 2);
    // Stop is hidden without a run. Counting from 0, run stands at 6, so 7 is the place where stop
    // would enter, now taken by publish.
    QCOMPARE(window.visibleIndexOf(CustomMacToolbarPrivate::Stop), 7);
    // No item at all gives -1 and not a place.
    QCOMPARE(window.d()->visibleIndexOf(nullptr), -1);
    // True although the window has not been shown yet: this is the bar's own setting, whereas
    // QWidget::isVisible() stays false until the window is on screen.
    QVERIFY(window.toolbar->isVisible());
    QVERIFY(!window.toolbar->isMindMapOn());

    // The bar sits in the window's top area; what is in it is what is shown.
    window.mainWindow.show();
    // The loop below compares with QWidget::isVisible(), which can be true only once the window
    // itself is shown.
    QVERIFY(QTest::qWaitForWindowExposed(&window.mainWindow));
    QCOMPARE(window.mainWindow.toolBarArea(window.d()->toolBar()), Qt::TopToolBarArea);
    QVERIFY(!window.d()->toolBar()->isMovable());
    for (ToolbarItem *item : window.d()->items()) {
        // Items that have no widget are left out of the comparison.
        if (item->widget())
            QCOMPARE(item->widget()->isVisible(), item->isShown());
    }
}

void TestWindowTopBar::itemVisibility_data()
{
    QTest::addColumn<bool>("mindMapOn");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("visible");
    // The index is the same with and without a run, because it names the place of the stop item
    // whether or not it is shown. The mind map removes the layout switcher in front of it, which
    // moves it from 7 to 6.
    QTest::addColumn<int>("stopIndex");
    QTest::newRow("idle") << false << false
                          << split("logo mindMapSwitcher layoutSwitcher flexibleSpace title flexibleSpace run "
                                   "publish export space account")
                          << 7;
    QTest::newRow("running") << false << true
                             << split("logo mindMapSwitcher layoutSwitcher flexibleSpace title flexibleSpace run "
                                      "stop publish export space account")
                             << 7;
    QTest::newRow("mind map") << true << false
                              << split("logo mindMapSwitcher flexibleSpace title flexibleSpace run publish export "
                                       "space account")
                              << 6;
    QTest::newRow("mind map, running") << true << true
                                       << split("logo mindMapSwitcher flexibleSpace title flexibleSpace run stop "
                                                "publish export space account")
                                       << 6;
}

void TestWindowTopBar::itemVisibility()
{
    QFETCH(bool, mindMapOn);
    QFETCH(bool, running);
    QFETCH(QStringList, visible);
    QFETCH(int, stopIndex);

    Window window;
    const QString project = ToolbarTest::makeProject(QStringLiteral("alpha"));
    window.projects.openProject(Project(project));
    QCOMPARE(window.d()->currentProjectPath(), project);
    if (mindMapOn) {
        // The switcher acts on the press, so no release is sent.
        QTest::mousePress(window.d()->leftToolbar()->mindMapSwitcherBtn(), Qt::LeftButton);
        QVERIFY(window.toolbar->isMindMapOn());
    }
    if (running) {
        // The scheduler hands out the process that belongs to this project's path, which is how
        // the bar can tell that the current project is running. The 30 seconds of sleep leave time
        // for the checks, and the run is stopped long before they are over.
        m_running = ProcessScheduler::get()->getRunProcess(project);
        m_running->exec(QStringLiteral("sleep"), {QStringLiteral("30")}, project);
        QVERIFY(window.d()->isProjectRunning());
    }
    // Read straight after the run has started, so the stop item must already have been added by
    // then.
    QCOMPARE(window.visibleIdentifiers(), visible);
    QCOMPARE(window.visibleIndexOf(CustomMacToolbarPrivate::Stop), stopIndex);

    if (running) {
        // The stop item leaves again when the run ends.
        QSignalSpy finished(ProcessScheduler::get(), &ProcessScheduler::runFinished);
        m_running->stop(true);
        // Waits for the scheduler's signal, not the process's own, and the stop item must be gone
        // by the time that wait returns.
        QVERIFY(finished.wait(5000));
        QVERIFY(!window.d()->item(CustomMacToolbarPrivate::Stop)->isShown());
    }
}

// A project is current only while it is the single open one. With alpha open it is alpha, with
// beta added there is none and the three actions are disabled, and after alpha is closed it is
// beta and they are enabled again.
void TestWindowTopBar::currentProjectRules()
{
    Window window;
    const QString a = ToolbarTest::makeProject(QStringLiteral("alpha"));
    const QString b = ToolbarTest::makeProject(QStringLiteral("beta"));
    const QList<Position> actions{CustomMacToolbarPrivate::Run, CustomMacToolbarPrivate::Publish,
                                  CustomMacToolbarPrivate::Export};
    // Reads the three buttons anew on each call, in the order run, publish, export.
    const auto enabledStates = [&]() {
        QList<bool> states;
        for (Position position : actions)
            states << window.d()->item(position)->widget()->isEnabled();
        return states;
    };

    window.projects.openProject(Project(a));
    QCOMPARE(window.d()->currentProjectPath(), a);
    QCOMPARE(enabledStates(), (QList<bool>{true, true, true}));
    window.projects.openProject(Project(b));
    QCOMPARE(window.d()->currentProjectPath(), QString());
    QCOMPARE(enabledStates(), (QList<bool>{false, false, false}));
    window.projects.closeProject(a);
    QCOMPARE(window.d()->currentProjectPath(), b);
    QCOMPARE(enabledStates(), (QList<bool>{true, true, true}));

    // Run and stop go out as requests for the current project.
    QSignalSpy runRequested(SignalBus::get(), &SignalBus::projectRunRequested);
    QSignalSpy stopRequested(SignalBus::get(), &SignalBus::projectStopRequested);
    window.d()->onBtnRunClicked();
    // No run was started in this test, and the request still goes out: the slot does not depend on
    // a running process.
    window.d()->onBtnStopClicked();
    QCOMPARE(runRequested.count(), 1);
    QCOMPARE(runRequested[0][0].toString(), b);
    QCOMPARE(stopRequested.count(), 1);
}

void TestWindowTopBar::layoutFollowsColumnsAndMindMap()
{
    Window window;
    LayoutSwitcherButton *layout = window.d()->layoutSwitcher();
    QSignalSpy announced(SignalBus::get(), &SignalBus::layoutSwitcherChanged);

    // The column setters go through the switcher's rule, save and announce.
    window.toolbar->setLeftColumnVisible(false);
    // The left column is already hidden when the centre one goes, and the switcher then shows the
    // left one again. The last announcement is therefore true, false, true for left, centre and
    // right, and each setter has announced once.
    window.toolbar->setCenterColumnVisible(false);
    QCOMPARE(announced.count(), 2);
    QCOMPARE(announced.last(), (QList<QVariant>{true, false, true}));
    QVERIFY(layout->isLeftColumnShown() && layout->isRightColumnShown());

    // The mind map takes the layout item out of the bar ...
    emit SignalBus::get()->mindMapViewToggled(true);
    QVERIFY(!window.d()->item(CustomMacToolbarPrivate::LayoutSwitcher)->isShown());
    // The button's icon stands for the view it leads to, so it shows the text editor while the
    // mind map is on.
    QCOMPARE(window.d()->leftToolbar()->mindMapSwitcherBtn()->svgFilename(),
             QStringLiteral(":/icons/toolbar_texteditor.svg"));
    // ... and a side column shown from elsewhere (the View menu) brings it back.
    window.toolbar->setRightColumnVisible(false);
    emit SignalBus::get()->rightColumnStateChanged(true);
    QVERIFY(window.d()->item(CustomMacToolbarPrivate::LayoutSwitcher)->isShown());
    QVERIFY(!window.toolbar->isMindMapOn());
    // The shortcut is written in the platform's native form, so the expected text is built with Qt
    // and not spelled out.
    QCOMPARE(window.d()->leftToolbar()->mindMapSwitcherBtn()->toolTip(),
             QStringLiteral("Go to Mind Map (%1)")
                 .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M).toString(QKeySequence::NativeText)));
}

void TestWindowTopBar::titleTooltipsAndVisibility()
{
    Window window;
    window.toolbar->setWindowTitle(QStringLiteral("notes.md - Garden Journal"));
    QCOMPARE(window.d()->windowTitle(), QStringLiteral("notes.md - Garden Journal"));

    const auto tooltip = [&](Position position) { return window.d()->item(position)->widget()->toolTip(); };
    QCOMPARE(tooltip(CustomMacToolbarPrivate::Logo),
             QStringLiteral("Quillory ") + QString::fromLatin1(getQyAppVersion()));
    // Search and stop are not in the bar at this point, yet their widgets exist and carry their
    // tooltips.
    QCOMPARE(tooltip(CustomMacToolbarPrivate::Search), QStringLiteral("Search"));
    QCOMPARE(tooltip(CustomMacToolbarPrivate::LayoutSwitcher), QStringLiteral("Layout Columns Switcher"));
    QCOMPARE(tooltip(CustomMacToolbarPrivate::Run), QStringLiteral("Run Project as a Website"));
    QCOMPARE(tooltip(CustomMacToolbarPrivate::Stop), QStringLiteral("Stop the Project Website"));
    QCOMPARE(tooltip(CustomMacToolbarPrivate::Publish), QStringLiteral("Publish to Quillory Hosting"));
    QCOMPARE(tooltip(CustomMacToolbarPrivate::Export), QStringLiteral("Export Project"));
    QCOMPARE(tooltip(CustomMacToolbarPrivate::Account), QStringLiteral("Account"));
    // The slot toggles. This call turns the mind map on, which changes the tooltip to the way
    // back, and the second call below restores the document view.
    window.d()->onBtnMindMapClicked();
    QCOMPARE(tooltip(CustomMacToolbarPrivate::MindMapSwitcher),
             QStringLiteral("Go to Document (%1)")
                 .arg(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return).toString(QKeySequence::NativeText)));
    window.d()->onBtnMindMapClicked();

    // Without a shown window the tool bar's isVisible() would be false in any case, and the checks
    // below would prove nothing.
    window.mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.mainWindow));
    window.toolbar->setVisible(false);
    QVERIFY(!window.toolbar->isVisible());
    QVERIFY(!window.d()->toolBar()->isVisible());
    // Hiding twice must leave the bar hidden; only toggleToolbarShown() reverses the state.
    window.toolbar->setVisible(false);
    QVERIFY(!window.d()->toolBar()->isVisible());
    window.toolbar->toggleToolbarShown();
    QVERIFY(window.toolbar->isVisible());
    QVERIFY(window.d()->toolBar()->isVisible());
}

void TestWindowTopBar::buttonItemSignalsAndPositions()
{
    Window window;
    // Moved away from the screen's corner, so that positions in the window and on the screen
    // differ and a mix-up between them shows.
    window.mainWindow.move(137, 91);
    window.mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.mainWindow));
    ToolbarItem *exportItem = window.d()->item(CustomMacToolbarPrivate::Export);
    QWidget *button = exportItem->widget();
    QVERIFY(exportItem->qtSignals());
    // The title is not a button item and has no signals object, so callers must expect null here.
    QVERIFY(!window.d()->item(CustomMacToolbarPrivate::Title)->qtSignals());

    QSignalSpy entered(exportItem->qtSignals(), &CustomButtonSignals::mouseEntered);
    QSignalSpy exited(exportItem->qtSignals(), &CustomButtonSignals::mouseExited);
    QSignalSpy down(exportItem->qtSignals(), &CustomButtonSignals::mouseDown);
    QEvent enter(QEvent::Enter);
    // Sent straight to the button, so the result does not depend on where the real pointer is.
    QApplication::sendEvent(button, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    QCOMPARE(entered.count(), 1);
    QCOMPARE(exited.count(), 1);

    // A press 10 pixels from the left edge, wherever the window is.
    const QPoint at(10, 6);
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QCOMPARE(down.count(), 1);
    // One press is kept in three coordinate systems: relative to the button, which is (10, 6)
    // here, to the main window and to the screen. The last two are compared with Qt's own mapping
    // of the same point.
    QCOMPARE(exportItem->mousePos(), at);
    QCOMPARE(exportItem->mousePosInWindow(), button->mapTo(&window.mainWindow, at));
    QCOMPARE(exportItem->mousePosInScreen(), button->mapToGlobal(at));
}

void TestWindowTopBar::logoOpensAbout()
{
    Window window;
    // Has to exist before the click: it records the request under the name "about" in place of a
    // real dialog.
    ToolbarTest::ScriptedDialogs dialogs;
    QTest::mouseClick(window.d()->item(CustomMacToolbarPrivate::Logo)->widget(), Qt::LeftButton);
    QCOMPARE(dialogs.calls, QStringList{QStringLiteral("about")});
}

void TestWindowTopBar::grabLightAndDark()
{
    Window window;
    const QString project = ToolbarTest::makeProject(QStringLiteral("Garden Journal"));
    window.projects.openProject(Project(project));
    window.toolbar->setWindowTitle(QStringLiteral("notes.md - Garden Journal"));
    window.mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window.mainWindow));

    // Two appearances, each without and with a run, give four pictures, such as
    // windowtopbar-light.png and windowtopbar-dark-running.png.
    for (const QString &appearanceName : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        // Switched while the bar is on screen, so an existing bar has to take over the new
        // colours. The background is read afterwards, because it belongs to the appearance now in
        // use.
        ToolbarTest::useAppearance(appearanceName);
        const QColor background = Appearance::current()->topToolbarBackground;
        for (const bool running : {false, true}) {
            if (running) {
                m_running = ProcessScheduler::get()->getRunProcess(project);
                m_running->exec(QStringLiteral("sleep"), {QStringLiteral("30")}, project);
                QVERIFY(window.d()->isProjectRunning());
            }
            QWidget *bar = window.d()->barWidget();
            const QString file = QStringLiteral(QUILLORY_BINARY_DIR "/windowtopbar-%1%2.png")
                                     .arg(appearanceName.toLower(), running ? QStringLiteral("-running") : QString());
            QVERIFY(bar->grab().save(file));
            // Taken halfway across and one pixel below the top edge, where the bar's plain
            // background is expected.
            QCOMPARE(bar->grab().toImage().pixelColor(bar->width() / 2, 1), background);
            // Every button in the bar shows its icon: part of it stands out
            // from the bar's background.
            for (ToolbarItem *item : window.d()->visibleItems()) {
                if (item->kind() != ToolbarItem::Button)
                    continue;
                const double share = ToolbarTest::shareUnlike(item->widget(), background);
                // More than 4 percent of the pixels must differ from the background. For a button
                // of 30 by 30 pixels, which has 900, that means more than 36.
                QVERIFY2(share > 0.04, qPrintable(QStringLiteral("%1 in %2: %3 of the pixels")
                                                      .arg(item->identifier(), appearanceName)
                                                      .arg(share)));
            }
            if (running) {
                // The run ends before the next appearance begins, since that round starts with the
                // picture without a run.
                QSignalSpy finished(m_running, &ProcessController::finished);
                m_running->stop(true);
                QVERIFY(finished.wait(5000));
            }
        }
    }
    ToolbarTest::useAppearance(QStringLiteral("Light"));
}

// As the test class is defined in this source file, its moc output has to be included here as
// well.
QUILLORY_TEST_MAIN_GUI(TestWindowTopBar)
#include "tst_windowtopbar.moc"
