/*
 * Drives the layout switcher, both toolbars and a check box row as real widgets and checks what
 * they show and report: signals, stored settings, icons, colours and grabbed pixels. Input comes
 * either as events sent straight to a widget or as signals emitted on the shared hub, which the
 * widgets listen to. Dialogs and the export menu are scripted: they record their calls and give a
 * prepared answer. The hub, preferences, appearance, account and process scheduler are shared by
 * the whole process, so what one test leaves in them can reach the next.
 */
#include "ToolbarTestSupport.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/run/ProcessScheduler.h"
#include "app/shell/SignalBus.h"
#include "app/toolbar/LayoutSwitcherButton.h"
#include "app/toolbar/TopLeftToolbar.h"
#include "app/toolbar/TopRightToolbar.h"
#include "app/widgets/SelectableCheckBox.h"
#include "app/widgets/SvgButton.h"
#include "app/widgets/controls/CustomCheckBox.h"
#include "appearance/scheme/Appearance.h"
#include "core/account/AccountInfo.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "app/shell/PendingCommands.h"
#include "support/TestEnvironment.h"
#include "utils/process/ProcessController.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QtTest>

using ToolbarTest::ScriptedDialogs;

namespace {

using Flags = QVector<bool>;

// Left, centre, right is the order of the Flags values in these tests and of the arguments of
// layoutSwitcherChanged.
Flags flagsOf(const LayoutSwitcherButton &button)
{
    return {button.isLeftColumnShown(), button.isCenterColumnShown(), button.isRightColumnShown()};
}

// Reaches any allowed state through the setters: all three shown first, then
// centre, left and right in turn.
void setFlags(LayoutSwitcherButton &button, const Flags &flags)
{
    // The switcher replaces some states by others, so no step on the way may hit one of those.
    // With the right column shown first, {false, false, true} passes through left and right, then
    // right alone; without it, hiding the centre would change the right column as well.
    button.setRightColumnVisible(true);
    button.setCenterColumnVisible(flags[1]);
    button.setLeftColumnVisible(flags[0]);
    button.setRightColumnVisible(flags[2]);
}

Flags storedFlags()
{
    // A new QSettings reads what was saved under the application's default names, apart from the
    // button's own state. A key that is missing reads as false.
    const QSettings settings;
    return {settings.value(QStringLiteral("editor.show.left.panel")).toBool(),
            settings.value(QStringLiteral("editor.show.central.panel")).toBool(),
            settings.value(QStringLiteral("editor.show.right.panel")).toBool()};
}

void sendMove(QWidget *widget, const QPoint &pos)
{
    // Sent straight to the widget, so hovering doesn't depend on the real cursor. sendEvent
    // returns after the event was handled and doesn't take it over, hence the object on the stack.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// QTest takes a null point for the widget's centre; the origin is sent as it is.
void sendPress(QWidget *widget, const QPoint &pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, widget->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

void sendEvent(QWidget *widget, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestToolbarWidgets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layoutSwitcherColumnUnderMouse_data();
    void layoutSwitcherColumnUnderMouse();
    void layoutSwitcherPress_data();
    void layoutSwitcherPress();
    void layoutSwitcherAnnouncedStates();
    void layoutSwitcherMindMap();
    void layoutSwitcherHoverPaint();

    void leftToolbarMindMapToggle();
    void leftToolbarStyle();

    void rightToolbarCurrentProject();
    void rightToolbarRunHoverAndRunning();
    void rightToolbarButtonsShowHoverFrame_data();
    void rightToolbarButtonsShowHoverFrame();
    void rightToolbarRunAndStopRequests();
    void rightToolbarProjectDialogs_data();
    void rightToolbarProjectDialogs();
    void rightToolbarExportMenu();
    void rightToolbarAccount();

    void selectableCheckBox();

private:
    QString m_projectA;
    QString m_projectB;
};

void TestToolbarWidgets::init()
{
    // Sets the theme back before each test; leftToolbarStyle() ends with Dark selected.
    ToolbarTest::useAppearance(QStringLiteral("Light"));
    // The dialogs are scripted here: their entries are live.
    PendingCommands::setEntryNames({});
}

void TestToolbarWidgets::cleanup()
{
    // Runs after a failed test too, so scripted dialogs and live entries don't reach the next one.
    ToolbarDialogs::setCurrent(nullptr);
    PendingCommands::restoreEntryNames();
}

void TestToolbarWidgets::layoutSwitcherColumnUnderMouse_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("column");
    // A null point means that the mouse isn't over the widget, so the pixel in the top left corner
    // itself belongs to no column; the other rows use y = 5 to keep clear of it.
    QTest::newRow("not over the widget") << QPoint(0, 0) << -1;
    QTest::newRow("left edge") << QPoint(0, 5) << 0;
    QTest::newRow("left end") << QPoint(18, 5) << 0;
    // The columns cover x 0 to 18, 19 to 38 and 39 to 55, so they are 19, 20 and 17 pixels wide.
    QTest::newRow("centre start") << QPoint(19, 5) << 1;
    QTest::newRow("centre end") << QPoint(38, 5) << 1;
    QTest::newRow("right start") << QPoint(39, 5) << 2;
    QTest::newRow("right end") << QPoint(55, 5) << 2;
    // An x outside the left and centre ranges counts as right, even one before the left edge.
    QTest::newRow("negative x") << QPoint(-3, 5) << 2;
}

void TestToolbarWidgets::layoutSwitcherColumnUnderMouse()
{
    QFETCH(QPoint, pos);
    QFETCH(int, column);
    LayoutSwitcherButton button;
    QCOMPARE(button.size(), QSize(56, 22));
    QCOMPARE(button.columnUnderMouse(pos), column);
}

void TestToolbarWidgets::layoutSwitcherPress_data()
{
    QTest::addColumn<Flags>("before");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<Flags>("after");
    // Left, centre, right shown.
    QTest::newRow("only centre, press centre") << Flags{false, true, false} << QPoint(28, 11)
                                               << Flags{true, false, true};
    // Without the right column the left would stand alone, which isn't allowed either, so the
    // centre comes back.
    QTest::newRow("left and right, press right") << Flags{true, false, true} << QPoint(45, 11)
                                                 << Flags{true, true, false};
    QTest::newRow("only right, press right") << Flags{false, false, true} << QPoint(45, 11)
                                             << Flags{true, true, false};
    QTest::newRow("left and centre, press left") << Flags{true, true, false} << QPoint(5, 11)
                                                 << Flags{false, true, false};
    QTest::newRow("left and centre, press right") << Flags{true, true, false} << QPoint(50, 11)
                                                  << Flags{true, true, true};
    // The origin hits no column: the flags stay as they are, though the test still expects one
    // announcement and one change signal.
    QTest::newRow("press at the origin") << Flags{true, false, true} << QPoint(0, 0) << Flags{true, false, true};
}

void TestToolbarWidgets::layoutSwitcherPress()
{
    QFETCH(Flags, before);
    QFETCH(QPoint, press);
    QFETCH(Flags, after);
    LayoutSwitcherButton button;
    setFlags(button, before);
    QCOMPARE(flagsOf(button), before);

    // Created after setFlags(), so that signals caused by it aren't counted.
    QSignalSpy announced(SignalBus::get(), &SignalBus::layoutSwitcherChanged);
    QSignalSpy leftChanged(PreferencesData::get(), &PreferencesData::viewShowLeftPanelChanged);
    sendPress(&button, press);

    QCOMPARE(flagsOf(button), after);
    QCOMPARE(announced.count(), 1);
    // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE((Flags{announced[0][0].toBool(), announced[0][1].toBool(), announced[0][2].toBool()}), after);
    // Stored, with the preferences' change signals fired.
    QCOMPARE(storedFlags(), after);
    // Expected once in every row, also where the left column keeps its state, such as {true,
    // false, true} to {true, true, false}.
    QCOMPARE(leftChanged.count(), 1);
    QVERIFY(!PreferencesData::get()->dirty());
}

void TestToolbarWidgets::layoutSwitcherAnnouncedStates()
{
    // Counts on a button that starts with left and centre shown and right hidden; the three
    // signals below repeat just that.
    LayoutSwitcherButton button;
    QSignalSpy announced(SignalBus::get(), &SignalBus::layoutSwitcherChanged);
    QSignalSpy dirtyChanged(PreferencesData::get(), &PreferencesData::dirtyChanged);

    // Equal to the stored flags: nothing is saved or announced.
    emit SignalBus::get()->leftColumnStateChanged(true);
    emit SignalBus::get()->centralColumnStateChanged(true);
    emit SignalBus::get()->rightColumnStateChanged(false);
    QCOMPARE(announced.count(), 0);
    QCOMPARE(dirtyChanged.count(), 0);

    // Hiding the centre while only the left is beside it brings the right in.
    emit SignalBus::get()->centralColumnStateChanged(false);
    QCOMPARE(flagsOf(button), (Flags{true, false, true}));
    QCOMPARE(announced.count(), 1);
    // Hiding the left and then the right brings left and centre back.
    emit SignalBus::get()->leftColumnStateChanged(false);
    // With the left gone the right stands alone, {false, false, true}; hiding it too would leave
    // nothing.
    emit SignalBus::get()->rightColumnStateChanged(false);
    QCOMPARE(flagsOf(button), (Flags{true, true, false}));
    // One announcement for each of the three changes; the columns brought in along the way add
    // none of their own.
    QCOMPARE(announced.count(), 3);
    QCOMPARE(storedFlags(), (Flags{true, true, false}));
}

void TestToolbarWidgets::layoutSwitcherMindMap()
{
    // A child is visible only once its window is shown, so the button needs a parent on screen.
    // The parent also deletes it.
    QWidget parent;
    auto *button = new LayoutSwitcherButton(&parent);
    parent.show();
    QSignalSpy announced(SignalBus::get(), &SignalBus::layoutSwitcherChanged);
    emit SignalBus::get()->mindMapViewToggled(true);
    QVERIFY(button->isHidden());
    // Entering the mind map hides the button without an announcement; leaving it announces the
    // flags once, unchanged.
    QCOMPARE(announced.count(), 0);
    emit SignalBus::get()->mindMapViewToggled(false);
    QVERIFY(button->isVisible());
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced[0], (QList<QVariant>{true, true, false}));
}

void TestToolbarWidgets::layoutSwitcherHoverPaint()
{
    const Appearance *appearance = Appearance::current();
    LayoutSwitcherButton button;
    // A point of each segment away from its dot and outline.
    const QPoint left(4, 4), centre(22, 4), right(50, 4);
    // grab() renders the widget without showing it. The segments are in the starting layout: left
    // and centre on, right off.
    QImage image = button.grab().toImage();
    QCOMPARE(image.pixelColor(left), appearance->topToolbarLayoutSwitcherBackgroundChecked);
    QCOMPARE(image.pixelColor(centre), appearance->topToolbarLayoutSwitcherBackgroundChecked);
    QCOMPARE(image.pixelColor(right), appearance->topToolbarLayoutSwitcherBackground);
    // The dots of the shown columns.
    QVERIFY(image.pixelColor(9, 11) != appearance->topToolbarLayoutSwitcherBackgroundChecked);
    // A hidden column has no dot, so the middle of the right segment shows plain background.
    QCOMPARE(image.pixelColor(47, 11), appearance->topToolbarLayoutSwitcherBackground);

    sendMove(&button, QPoint(28, 11));
    image = button.grab().toImage();
    // The hover colour wins over the checked one in the segment under the mouse, while its
    // neighbour keeps its own.
    QCOMPARE(image.pixelColor(centre), appearance->topToolbarLayoutSwitcherBackgroundHovered);
    QCOMPARE(image.pixelColor(left), appearance->topToolbarLayoutSwitcherBackgroundChecked);

    sendEvent(&button, QEvent::Leave);
    image = button.grab().toImage();
    QCOMPARE(image.pixelColor(centre), appearance->topToolbarLayoutSwitcherBackgroundChecked);
    // Keeps a picture in the build folder to look at; the test fails if it can't be written.
    QVERIFY(button.grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/layoutswitcher.png")));
}

void TestToolbarWidgets::leftToolbarMindMapToggle()
{
    TopLeftToolbar toolbar;
    QCOMPARE(toolbar.height(), 30);
    QVERIFY(toolbar.searchBtn()->isHidden());
    QCOMPARE(toolbar.searchBtn()->toolTip(), QStringLiteral("Search"));
    SvgButton *button = toolbar.mindMapSwitcherBtn();
    // The icon shows where a press leads, not the view that is open: the mind map here, the text
    // editor once the map is on.
    QCOMPARE(button->svgFilename(), QStringLiteral(":/icons/toolbar_mindmap_view.svg"));

    QSignalSpy toggled(SignalBus::get(), &SignalBus::mindMapViewToggled);
    // The press switches, not the release.
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled[0][0].toBool(), true);
    QVERIFY(toolbar.isMindMapOn());
    QCOMPARE(button->svgFilename(), QStringLiteral(":/icons/toolbar_texteditor.svg"));
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);

    // Showing a side column leaves the mind map without announcing it.
    emit SignalBus::get()->layoutSwitcherChanged(false, true, true);
    QVERIFY(!toolbar.isMindMapOn());
    QCOMPARE(button->svgFilename(), QStringLiteral(":/icons/toolbar_mindmap_view.svg"));
    QCOMPARE(toggled.count(), 1);
    // Only the centre: the flag stays.
    emit SignalBus::get()->mindMapViewToggled(true);
    emit SignalBus::get()->layoutSwitcherChanged(false, true, false);
    QVERIFY(toolbar.isMindMapOn());

    // The toolbar also took over the state set through the hub, so this press switches off instead
    // of on.
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(toggled.last()[0].toBool(), false);
    QVERIFY(!toolbar.isMindMapOn());
}

void TestToolbarWidgets::leftToolbarStyle()
{
    // One toolbar lives through both themes, so its colours must follow a change and not just be
    // read at construction.
    TopLeftToolbar toolbar;
    for (const QString &name : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        ToolbarTest::useAppearance(name);
        const Appearance *appearance = Appearance::current();
        SvgButton *button = toolbar.mindMapSwitcherBtn();
        QCOMPARE(button->currentIconColor(), appearance->topToolbarButtonForeground);
        QCOMPARE(button->currentBackgroundColor(), appearance->topToolbarBackground);
        QCOMPARE(button->currentBorderColor(), appearance->topToolbarButtonBorderColor);
        button->setIconEnabled(false);
        QCOMPARE(button->currentIconColor(), appearance->foregroundDisabled);
        button->setIconEnabled(true);
    }
}

void TestToolbarWidgets::rightToolbarCurrentProject()
{
    const QString a = ToolbarTest::makeProject(QStringLiteral("alpha"));
    const QString b = ToolbarTest::makeProject(QStringLiteral("beta"));
    ProjectsTreeModel projects;
    QStringListModel openFiles;
    // Built on empty models, so what happens below reaches the toolbar through change signals of
    // the models and the hub.
    TopRightToolbar toolbar(&projects, &openFiles);
    QCOMPARE(toolbar.height(), 30);
    const auto actionButtons = {toolbar.runBtn(), toolbar.stopBtn(), toolbar.exportBtn(), toolbar.publishBtn()};

    projects.openProject(Project(a));
    QCOMPARE(toolbar.currentProjectPath(), a);
    projects.openProject(Project(b));
    // Two projects and no document: none is current and the buttons are off.
    QCOMPARE(toolbar.currentProjectPath(), QString());
    for (SvgButton *button : actionButtons)
        QVERIFY(!button->isEnabled());
    QVERIFY(toolbar.stopBtn()->isHidden());

    // The project of the document shown becomes current.
    emit SignalBus::get()->currentTabChanged(b + QStringLiteral("/notes.md"));
    QCOMPARE(toolbar.currentProjectPath(), b);
    QVERIFY(toolbar.runBtn()->isEnabled());
    QVERIFY(toolbar.exportBtn()->isEnabled());
    QVERIFY(toolbar.publishBtn()->isEnabled());
    // Stop stays disabled and hidden for a project that isn't running, unlike the other three
    // buttons.
    QVERIFY(!toolbar.stopBtn()->isEnabled());
    QVERIFY(toolbar.stopBtn()->isHidden());
    QCOMPARE(toolbar.runBtn()->toolTip(), QStringLiteral("Run project as a website"));
    // The welcome tab and a file of no open project change nothing.
    emit SignalBus::get()->currentTabChanged(QStringLiteral(":welcome_page:"));
    emit SignalBus::get()->currentTabChanged(QStringLiteral("/elsewhere/x.md"));
    QCOMPARE(toolbar.currentProjectPath(), b);

    // With a document open the project count does not reset the choice.
    openFiles.setStringList({b + QStringLiteral("/notes.md")});
    projects.closeProject(a);
    QCOMPARE(toolbar.currentProjectPath(), b);
    // The last document closed with one project open: that project.
    openFiles.setStringList({});
    QCOMPARE(toolbar.currentProjectPath(), b);
    // A second project with no document open makes the choice ambiguous again, so it is cleared;
    // closing b then leaves a as the only one and so current.
    projects.openProject(Project(a));
    QCOMPARE(toolbar.currentProjectPath(), QString());
    projects.closeProject(b);
    QCOMPARE(toolbar.currentProjectPath(), a);
    projects.closeProject(a);
    QCOMPARE(toolbar.currentProjectPath(), QString());
    for (SvgButton *button : actionButtons)
        QVERIFY(!button->isEnabled());
}

void TestToolbarWidgets::rightToolbarRunHoverAndRunning()
{
    const QString a = ToolbarTest::makeProject(QStringLiteral("alpha"));
    ProjectsTreeModel projects;
    QStringListModel openFiles;
    TopRightToolbar toolbar(&projects, &openFiles);
    projects.openProject(Project(a));
    SvgButton *run = toolbar.runBtn();
    const QColor foreground = Appearance::current()->topToolbarButtonForeground;
    QCOMPARE(run->svgFilename(), QStringLiteral(":/icons/toolbar_run.svg"));
    QCOMPARE(run->currentIconColor(), foreground);

    sendEvent(run, QEvent::Enter);
    QCOMPARE(run->svgFilename(), QStringLiteral(":/icons/toolbar_run_hovered.svg"));
    QVERIFY(!run->currentIconColor().isValid()); // its own colours
    sendEvent(run, QEvent::Leave);
    QCOMPARE(run->svgFilename(), QStringLiteral(":/icons/toolbar_run.svg"));
    QCOMPARE(run->currentIconColor(), foreground);

    // A run child of another project changes nothing here.
    const QString b = ToolbarTest::makeProject(QStringLiteral("beta"));
    // runStarted is counted right after exec(), so it has to be emitted within that call;
    // runFinished comes later and is waited for.
    QSignalSpy started(ProcessScheduler::get(), &ProcessScheduler::runStarted);
    QSignalSpy finished(ProcessScheduler::get(), &ProcessScheduler::runFinished);
    ProcessController *other = ProcessScheduler::get()->getRunProcess(b);
    other->exec(QStringLiteral("sleep"), {QStringLiteral("30")}, b);
    QCOMPARE(started.count(), 1);
    QVERIFY(toolbar.stopBtn()->isHidden());
    other->stop(true);
    // wait() counts only a signal emitted after it is called. The other project's run has to end
    // here, or its finish could be taken for the one awaited below.
    QVERIFY(finished.wait(5000));

    ProcessController *controller = ProcessScheduler::get()->getRunProcess(a);
    controller->exec(QStringLiteral("sleep"), {QStringLiteral("30")}, a);
    QCOMPARE(started.count(), 2);
    QVERIFY(toolbar.isProjectRunning());
    // While the project runs the same button offers to open the document, so icon and tool tip
    // change together and stop appears beside it.
    QCOMPARE(run->svgFilename(), QStringLiteral(":/icons/toolbar_run_open.svg"));
    QCOMPARE(run->toolTip(), QStringLiteral("Open document in website"));
    QVERIFY(!toolbar.stopBtn()->isHidden());
    QVERIFY(toolbar.stopBtn()->isEnabled());
    // While the project runs, hovering keeps the open-in-website icon.
    sendEvent(run, QEvent::Enter);
    QCOMPARE(run->svgFilename(), QStringLiteral(":/icons/toolbar_run_open.svg"));
    sendEvent(run, QEvent::Leave);

    controller->stop(true);
    QVERIFY(finished.wait(5000));
    // Checked after the wait, as stop() returns before the child is reported as finished.
    QVERIFY(!toolbar.isProjectRunning());
    QVERIFY(toolbar.stopBtn()->isHidden());
    QCOMPARE(run->svgFilename(), QStringLiteral(":/icons/toolbar_run.svg"));
}

void TestToolbarWidgets::rightToolbarButtonsShowHoverFrame_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("run") << "run";
    QTest::newRow("publish") << "publish";
    QTest::newRow("export") << "export";
}

void TestToolbarWidgets::rightToolbarButtonsShowHoverFrame()
{
    QFETCH(QString, button);
    const QString a = ToolbarTest::makeProject(QStringLiteral("alpha"));
    ProjectsTreeModel projects;
    QStringListModel openFiles;
    TopRightToolbar toolbar(&projects, &openFiles);
    projects.openProject(Project(a));
    SvgButton *target = button == QLatin1String("run")       ? toolbar.runBtn()
                        : button == QLatin1String("publish") ? toolbar.publishBtn()
                                                             : toolbar.exportBtn();
    const Appearance *appearance = Appearance::current();
    // Guards the test itself: with equal colours the background checks below would pass even if
    // nothing changed.
    QVERIFY(appearance->topToolbarButtonBackgroundHovered != appearance->topToolbarBackground);
    QVERIFY(target->isEnabled());
    QCOMPARE(target->currentBorderColor(), appearance->topToolbarButtonBorderColor);
    // Under the mouse, every one of the three shows the same frame and
    // background, whatever its owner changes on hovering (the run button
    // swaps its icon).
    sendEvent(target, QEvent::Enter);
    QCOMPARE(target->currentBorderColor(), appearance->topToolbarButtonBorderColorHovered);
    QCOMPARE(target->currentBackgroundColor(), appearance->topToolbarButtonBackgroundHovered);
    sendEvent(target, QEvent::Leave);
    QCOMPARE(target->currentBorderColor(), appearance->topToolbarButtonBorderColor);
    QCOMPARE(target->currentBackgroundColor(), appearance->topToolbarBackground);
}

void TestToolbarWidgets::rightToolbarRunAndStopRequests()
{
    const QString a = ToolbarTest::makeProject(QStringLiteral("alpha"));
    ProjectsTreeModel projects;
    QStringListModel openFiles;
    TopRightToolbar toolbar(&projects, &openFiles);
    QSignalSpy runRequested(SignalBus::get(), &SignalBus::projectRunRequested);
    QSignalSpy stopRequested(SignalBus::get(), &SignalBus::projectStopRequested);

    // No current project: the menu commands ask for nothing.
    emit SignalBus::get()->runMenuSelected();
    emit SignalBus::get()->stopMenuSelected();
    QCOMPARE(runRequested.count() + stopRequested.count(), 0);

    projects.openProject(Project(a));
    // The button and the menu command lead to the same request, which carries the path of the
    // current project.
    QTest::mouseClick(toolbar.runBtn(), Qt::LeftButton);
    QCOMPARE(runRequested.count(), 1);
    QCOMPARE(runRequested[0][0].toString(), a);
    emit SignalBus::get()->runMenuSelected();
    QCOMPARE(runRequested.count(), 2);
    // No process was started in this test, so the stop request goes out without a running project.
    emit SignalBus::get()->stopMenuSelected();
    QCOMPARE(stopRequested.count(), 1);
    QCOMPARE(stopRequested[0][0].toString(), a);
}

void TestToolbarWidgets::rightToolbarProjectDialogs_data()
{
    // The answer is the dialog's result, 1 for accepted and 0 for rejected. An empty call means
    // that no dialog may open, an empty notification that none may be shown.
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("notification");
    const QString publishing = QStringLiteral("Publishing to Quillory hosting...");
    QTest::newRow("publish accepted") << "publish" << true << 1 << "publish" << publishing;
    QTest::newRow("publish rejected") << "publish" << true << 0 << "publish" << QString();
    // A project that has no stored record doesn't get as far as the dialog, so the answer of 1 has
    // no effect.
    QTest::newRow("publish without record") << "publish" << false << 1 << QString() << QString();
    QTest::newRow("website accepted") << "website" << true << 1 << "website"
                                      << QStringLiteral("Exporting as a website...");
    QTest::newRow("website without record") << "website" << false << 1 << QString() << QString();
    QTest::newRow("pdf accepted") << "pdf" << true << 1 << "pdf" << QStringLiteral("Exporting as PDF files...");
    QTest::newRow("pdf rejected") << "pdf" << true << 0 << "pdf" << QString();
}

void TestToolbarWidgets::rightToolbarProjectDialogs()
{
    QFETCH(QString, command);
    QFETCH(bool, stored);
    QFETCH(int, answer);
    QFETCH(QString, call);
    QFETCH(QString, notification);

    const QString a = ToolbarTest::makeProject(QStringLiteral("alpha"));
    if (stored)
        ToolbarTest::storeRecord(a);
    ProjectsTreeModel projects;
    QStringListModel openFiles;
    TopRightToolbar toolbar(&projects, &openFiles);
    projects.openProject(Project(a));
    ScriptedDialogs dialogs;
    dialogs.answer = answer;
    QSignalSpy notified(SignalBus::get(), &SignalBus::showProgressNotification);

    // Publishing has a button of its own. The exports are triggered on the menu's actions, website
    // first and PDF second, without opening the menu; rightToolbarExportMenu() covers that way.
    if (command == QLatin1String("publish"))
        QTest::mouseClick(toolbar.publishBtn(), Qt::LeftButton);
    else
        toolbar.exportMenu()->actions().at(command == QLatin1String("website") ? 0 : 1)->trigger();

    // The scripted dialogs log a call as its word, a space and the project path, so this checks
    // the target too.
    QCOMPARE(dialogs.calls, call.isEmpty() ? QStringList() : QStringList{call + QLatin1Char(' ') + a});
    QCOMPARE(notified.count(), notification.isEmpty() ? 0 : 1);
    if (!notification.isEmpty())
        QCOMPARE(notified[0], (QList<QVariant>{true, notification}));
}

void TestToolbarWidgets::rightToolbarExportMenu()
{
    const QString a = ToolbarTest::makeProject(QStringLiteral("alpha"));
    ToolbarTest::storeRecord(a);
    ProjectsTreeModel projects;
    // A toolbar without a model of open files is allowed; the lone project still becomes current,
    // as the dialog call below shows.
    TopRightToolbar toolbar(&projects, nullptr);
    projects.openProject(Project(a));
    ScriptedModalCalls modal;
    ScriptedDialogs dialogs;
    dialogs.answer = QDialog::Accepted;
    QSignalSpy notified(SignalBus::get(), &SignalBus::showProgressNotification);

    // The menu opens where the button was clicked; the choice runs its dialog.
    modal.answers << QStringLiteral("Export as a website...");
    // A point away from the button's centre, so a menu opened at a fixed place on the button would
    // not pass the position check.
    const QPoint click(5, 20);
    QTest::mouseClick(toolbar.exportBtn(), Qt::LeftButton, Qt::NoModifier, click);
    QCOMPARE(modal.calls.count(), 1);
    QCOMPARE(modal.calls[0].kind, QStringLiteral("menu"));
    // The scripted menu reports its entries joined by line breaks, so this fixes both their texts
    // and their order, on which the indices 0 and 1 in rightToolbarProjectDialogs() rest.
    QCOMPARE(modal.calls[0].text, QStringLiteral("Export as a website...\nExport as PDF files..."));
    QCOMPARE(modal.menuPositions[0], toolbar.exportBtn()->mapToGlobal(click));
    QVERIFY(!toolbar.exportMenu()->actions().at(0)->icon().isNull());
    QCOMPARE(dialogs.calls, QStringList{QStringLiteral("website ") + a});
    QCOMPARE(notified.count(), 1);

    // A dismissed menu does nothing.
    QTest::mouseClick(toolbar.exportBtn(), Qt::LeftButton, Qt::NoModifier, click);
    // The one prepared answer was used up by the first click, so this menu opens and closes
    // without a choice.
    QCOMPARE(modal.calls.count(), 2);
    QCOMPARE(dialogs.calls.count(), 1);
    QCOMPARE(notified.count(), 1);
}

void TestToolbarWidgets::selectableCheckBox()
{
    SelectableCheckBox box;
    box.resize(200, 30);
    QCOMPARE(box.minimumHeight(), 30);
    QCOMPARE(box.maximumHeight(), 30);
    // Found by object name, so renaming the inner box in the widget breaks this test.
    auto *inner = box.findChild<CustomCheckBox *>(QStringLiteral("checkBox"));
    QVERIFY(inner);
    box.setText(QStringLiteral("Draft"));
    QCOMPARE(inner->text(), QStringLiteral("Draft"));
    QCOMPARE(box.text(), QStringLiteral("Draft"));
    box.setChecked(true);
    QVERIFY(inner->checked());
    QVERIFY(box.checked());
    box.show();
    // Positions are settled only once the window is on screen, so the indent is read after this.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Indented by 30 pixels.
    QCOMPARE(inner->x(), 30);

    // The row's background shows the selection; unselected it is see-through.
    const QPoint indent(10, 15);
    QCOMPARE(box.grab().toImage().pixelColor(indent), box.palette().color(QPalette::Window));
    box.setSelected(true);
    QVERIFY(box.selected());
    QCOMPARE(box.grab().toImage().pixelColor(indent), Appearance::current()->backgroundSelectedFocused);
    QVERIFY(box.grab().save(QStringLiteral(QUILLORY_BINARY_DIR "/selectablecheckbox.png")));
    box.setSelected(false);
    QCOMPARE(box.grab().toImage().pixelColor(indent), box.palette().color(QPalette::Window));
}

void TestToolbarWidgets::rightToolbarAccount()
{
    ProjectsTreeModel projects;
    TopRightToolbar toolbar(&projects, nullptr);
    QCOMPARE(toolbar.accountBtn()->svgFilename(), QStringLiteral(":/icons/toolbar_account_empty.svg"));
    QVERIFY(!toolbar.accountBtn()->currentIconColor().isValid());

    ScriptedDialogs dialogs;
    // A second click while the login prompt is open opens nothing more.
    dialogs.during = [&]() { QTest::mouseClick(toolbar.accountBtn(), Qt::LeftButton); };
    QTest::mouseClick(toolbar.accountBtn(), Qt::LeftButton);
    // One entry, although the second click arrived while the first call was still running: a
    // nested click must be dropped, not queued.
    QCOMPARE(dialogs.calls, QStringList{QStringLiteral("login")});
    // Taken out again, or the login after the log-out would set off another click.
    dialogs.during = nullptr;

    // A log-out without a valid token prompts for a login, after the event loop.
    emit AccountInfo::get()->loggedOut();
    // Still one straight after the signal, since the prompt is put off to the event loop;
    // QTRY_COMPARE runs the loop until the second call comes.
    QCOMPARE(dialogs.calls.count(), 1);
    QTRY_COMPARE(dialogs.calls.count(), 2);
    QCOMPARE(dialogs.calls.last(), QStringLiteral("login"));
    emit AccountInfo::get()->loggedIn();
    // Gives a prompt put off in the same way time to show up before its absence is checked.
    QTest::qWait(10);
    QCOMPARE(dialogs.calls.count(), 2);
}

QUILLORY_TEST_MAIN_GUI(TestToolbarWidgets)
#include "tst_toolbarwidgets.moc"
