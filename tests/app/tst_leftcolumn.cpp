/*
 * Drives the left column's toolbar, its painted panel and the central help page through synthetic
 * mouse clicks and direct calls, then compares signals, icons, texts, colours and positions with
 * expected values. The tests build their own widgets; what carries over between them is the
 * application-wide appearance, which is put back before each test. Where a click opens a menu or
 * dialog, a ScriptedModalCalls object created beforehand records the call and hands out the queued
 * answer, so the order is always script first, click second. Signals are observed with spies or
 * lambdas connected before the action under test.
 */
#include "ToolbarTestSupport.h"
#include "app/leftcolumn/LeftColumnConnections.h"
#include "app/leftcolumn/LeftColumnPanel.h"
#include "app/leftcolumn/LeftColumnToolbar.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/widgets/SvgButton.h"
#include "app/workspace/CentralHelpBackground.h"
#include "appearance/scheme/Appearance.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/widgets/IconButton.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

// Qt Test runs the private slots as test functions. A slot named like another plus _data fills
// that test's table, and the test then runs once per row, so the two names must stay paired. The
// name init is reserved too: it runs before each test function and each row.
class TestLeftColumn : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void startsInTheProjectsView();
    void viewButtonsActAsOneSwitch_data();
    void viewButtonsActAsOneSwitch();
    void showOutlineViewAlwaysAnnounces();
    void collapseAndExpandAlternate();
    void filterMenuChangesIconThenFilters_data();
    void filterMenuChangesIconThenFilters();
    void buttonsTakeTheLeftPanelColours();
    void panelPaintsTheColumnBackground();
    void helpBackgroundTextsAndLinks();
    void helpBackgroundOpenProject();
};

void TestLeftColumn::init()
{
    // The appearance outlives a single test. panelPaintsTheColumnBackground ends in Dark, for
    // example, so without this reset the tests after it would start with dark colours.
    ToolbarTest::useAppearance(QStringLiteral("Light"));
}

void TestLeftColumn::startsInTheProjectsView()
{
    LeftColumnToolbar toolbar;
    QVERIFY(toolbar.projectsViewButton()->checked());
    QVERIFY(!toolbar.outlineViewButton()->checked());
    QVERIFY(!toolbar.isCurrentOutlineView());
    // The toolbar is never shown here, so isVisible() would be false for its children in any case.
    // isHidden() tells whether the button itself was hidden.
    QVERIFY(!toolbar.filterButton()->isHidden());
    QCOMPARE(toolbar.collapseOrExpandButton()->toolTip(), QStringLiteral("Collapse"));
    QCOMPARE(toolbar.filterButton()->toolTip(), QStringLiteral("Files Filter"));
    QCOMPARE(toolbar.filterButton()->svgFilename(), QStringLiteral(":/icons/btn_filter_doc.svg"));
    QCOMPARE(toolbar.projectsViewButton()->size(), QSize(24, 24));
    QStringList texts;
    // The order of the actions matters as well as their texts, since the lists are compared
    // element by element.
    for (QAction *action : toolbar.filterActions())
        texts << action->text();
    QCOMPARE(texts, QStringList({"Show All Files", "Show Document Files Only", "Show Resource Files Only"}));
}

void TestLeftColumn::viewButtonsActAsOneSwitch_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<bool>("outlineShown");
    // A click flips the view whichever of the two buttons is hit: clicking the button of the view
    // already shown moves to the other one. So one click on "projects" from the initial projects
    // view announces "outline".
    QTest::newRow("projects button while shown") << QStringList{"projects"} << QStringList{"outline"} << true;
    QTest::newRow("outline button") << QStringList{"outline"} << QStringList{"outline"} << true;
    QTest::newRow("outline, then projects") << QStringList{"outline", "projects"}
                                            << QStringList{"outline", "projects"} << false;
    // The second click lands on the button that is already checked and flips back, giving
    // "outline" then "projects" and ending in the projects view.
    QTest::newRow("outline twice") << QStringList{"outline", "outline"} << QStringList{"outline", "projects"} << false;
}

void TestLeftColumn::viewButtonsActAsOneSwitch()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, announced);
    QFETCH(bool, outlineShown);
    LeftColumnToolbar toolbar;
    toolbar.resize(260, 44);
    toolbar.show();
    // Both signals append to one list, so the comparison covers their order and any surplus
    // emission, which two separate counters would not show.
    QStringList heard;
    connect(&toolbar, &LeftColumnToolbar::projectsViewRequested, this, [&heard]() { heard << "projects"; });
    connect(&toolbar, &LeftColumnToolbar::outlineViewRequested, this, [&heard]() { heard << "outline"; });
    for (const QString &click : clicks) {
        QWidget *button = click == QLatin1String("projects") ? toolbar.projectsViewButton()
                                                             : toolbar.outlineViewButton();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(heard, announced);
    QCOMPARE(toolbar.isCurrentOutlineView(), outlineShown);
    QCOMPARE(toolbar.projectsViewButton()->checked(), !outlineShown);
    // The filter exists only in the projects view.
    QCOMPARE(toolbar.filterButton()->isHidden(), outlineShown);
}

void TestLeftColumn::showOutlineViewAlwaysAnnounces()
{
    LeftColumnToolbar toolbar;
    QSignalSpy outline(&toolbar, &LeftColumnToolbar::outlineViewRequested);
    QSignalSpy projects(&toolbar, &LeftColumnToolbar::projectsViewRequested);
    // Unlike a button click, this call does not toggle: the second call announces the outline
    // again instead of going back, hence two outline signals and no projects signal.
    toolbar.showOutlineView();
    toolbar.showOutlineView();
    QCOMPARE(outline.count(), 2);
    QCOMPARE(projects.count(), 0);
    toolbar.showProjectsView();
    QCOMPARE(projects.count(), 1);
    QVERIFY(!toolbar.isCurrentOutlineView());
}

void TestLeftColumn::collapseAndExpandAlternate()
{
    LeftColumnToolbar toolbar;
    toolbar.show();
    QSignalSpy collapse(&toolbar, &LeftColumnToolbar::collapseRequested);
    QSignalSpy expand(&toolbar, &LeftColumnToolbar::expandRequested);
    SvgButton *button = toolbar.collapseOrExpandButton();

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(collapse.count(), 1);
    QCOMPARE(expand.count(), 0);
    // Icon and tooltip name what the next click will do, not the present state: once a collapse
    // has been requested the button offers to expand.
    QCOMPARE(button->svgFilename(), QStringLiteral(":/icons/btn_expand.svg"));
    QCOMPARE(button->toolTip(), QStringLiteral("Expand"));

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(expand.count(), 1);
    QCOMPARE(button->svgFilename(), QStringLiteral(":/icons/btn_collapse.svg"));
    QCOMPARE(button->toolTip(), QStringLiteral("Collapse"));
}

void TestLeftColumn::filterMenuChangesIconThenFilters_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("filter");
    QTest::newRow("resources") << "Show Resource Files Only" << ":/icons/btn_filter_res.svg" << "res-files";
    QTest::newRow("all") << "Show All Files" << ":/icons/btn_filter_all.svg" << "all-files";
    QTest::newRow("documents") << "Show Document Files Only" << ":/icons/btn_filter_doc.svg" << "doc-files";
}

void TestLeftColumn::filterMenuChangesIconThenFilters()
{
    QFETCH(QString, choice);
    QFETCH(QString, icon);
    QFETCH(QString, filter);
    // The model is declared before the column because locals are destroyed in reverse order. The
    // page, a child of the column, is thus gone before the model it points to.
    ProjectsTreeModel model;
    QWidget column;
    auto *toolbar = new LeftColumnToolbar(&column);
    auto *page = new ProjectsPage(toolbar, &model, &column);
    connectLeftColumnToProjectsPage(toolbar, page);
    auto *layout = new QVBoxLayout(&column);
    layout->addWidget(toolbar);
    layout->addWidget(page, 1);
    column.resize(260, 400);
    column.show();
    // Start from a filter other than the row's own, so that the final check cannot pass on the
    // starting state. The rows for resources and documents start from all files, and the row for
    // all files starts from documents.
    page->onFilterAllFiles();
    if (filter == QLatin1String("all-files"))
        page->onFilterDocFiles();

    // The icon is the chosen filter's before anyone hears of it.
    QString iconWhenAnnounced;
    // Captures the icon at the moment of the signal. Were the signal emitted before the icon
    // changed, this would hold the previous icon even though the later check of the button passed.
    auto remember = [&]() { iconWhenAnnounced = toolbar->filterButton()->svgFilename(); };
    connect(toolbar, &LeftColumnToolbar::filterAllFiles, this, remember);
    connect(toolbar, &LeftColumnToolbar::filterDocFiles, this, remember);
    connect(toolbar, &LeftColumnToolbar::filterResFiles, this, remember);

    ScriptedModalCalls modal;
    // The answer is the text of the menu entry to choose. It has to be queued before the click,
    // because the menu runs inside the click's own event handling.
    modal.answers << choice;
    QTest::mouseClick(toolbar->filterButton(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 6));
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("menu"));
    // The menu opens at the clicked point, not at a corner of the button; the off-centre position
    // (5, 6) makes the two distinguishable.
    QCOMPARE(modal.menuPositions.at(0), toolbar->filterButton()->mapToGlobal(QPoint(5, 6)));
    QCOMPARE(iconWhenAnnounced, icon);
    QCOMPARE(toolbar->filterButton()->svgFilename(), icon);
    QCOMPARE(page->currentFilter(), filter);
}

void TestLeftColumn::buttonsTakeTheLeftPanelColours()
{
    LeftColumnToolbar toolbar;
    // Dark comes first so that the first pass is a real change from the Light set by init. The
    // toolbar is built once, outside the loop, so its buttons must pick up colours from the
    // current appearance and not keep those from construction.
    for (const QString &name : {QStringLiteral("Dark"), QStringLiteral("Light")}) {
        ToolbarTest::useAppearance(name);
        const Appearance *appearance = Appearance::current();
        for (SvgButton *button : {toolbar.projectsViewButton(), toolbar.collapseOrExpandButton()}) {
            button->updateCurrentColors(false, false);
            QColor expectedIcon = button->checked() ? appearance->leftPanelButtonForegroundDefault
                                                    : appearance->leftPanelButtonForeground;
            QCOMPARE(button->currentIconColor(), expectedIcon);
            // A checked view button shows the pressed background.
            QCOMPARE(button->currentBackgroundColor(), button->checked()
                                                           ? appearance->leftPanelButtonBackgroundPressed
                                                           : QColor(Qt::transparent));
            // With the second argument true, the hovered background replaces the pressed one even
            // on a checked button, so both buttons are held to the same pair of colours.
            button->updateCurrentColors(false, true);
            QCOMPARE(button->currentIconColor(), appearance->leftPanelButtonForegroundDefault);
            QCOMPARE(button->currentBackgroundColor(), appearance->leftPanelButtonBackgroundHovered);
        }
    }
}

void TestLeftColumn::panelPaintsTheColumnBackground()
{
    const QString folder = WidgetGrab::folder(QStringLiteral("leftcolumn"));
    for (const QString &name : {QStringLiteral("Light"), QStringLiteral("Dark")}) {
        ToolbarTest::useAppearance(name);
        LeftColumnPanel panel;
        QCOMPARE(panel.objectName(), QStringLiteral("leftColumnPanel"));
        auto *toolbar = new LeftColumnToolbar(&panel);
        auto *stack = new QStackedWidget(&panel);
        auto *layout = new QVBoxLayout(&panel);
        layout->setSpacing(0);
        // Without margins the toolbar spans the full 260 pixels of the panel, which the position
        // limits of 50 and 180 below rely on.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(toolbar);
        layout->addWidget(stack, 1);
        panel.resize(260, 160);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QImage image;
        // An empty string means the grab passed its checks; otherwise the text becomes the failure
        // message. The image is filled in for the pixel check that follows.
        const QString fault = WidgetGrab::grabAndCheck(&panel, folder, name.toLower(), &image);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The point is halfway across and three quarters down the 260 by 160 panel, in the area of
        // the empty stack below the toolbar, so the panel's own background must show through
        // there.
        QCOMPARE(image.pixelColor(130, 120), Appearance::current()->leftPanelBackground);
        // The view buttons sit at the left edge, the filter at the right.
        QVERIFY(toolbar->projectsViewButton()->x() < 50);
        QVERIFY(toolbar->filterButton()->x() > 180);
    }
}

void TestLeftColumn::helpBackgroundTextsAndLinks()
{
    ProjectsTreeModel model;
    // The window's menu entries give the shortcuts the page shows.
    QWidget window;
    const QList<QPair<QString, QString>> entries = {
        {QStringLiteral("actionCreate_Empty_Project"), QStringLiteral("Ctrl+Alt+Shift+N")},
        {QStringLiteral("actionOpen_Folder_as_Project"), QStringLiteral("Ctrl+Shift+O")},
    };
    for (const auto &entry : entries) {
        auto *action = new QAction(&window);
        // The actions get an object name and a shortcut but no text, so the page has to find them
        // by name. They are in place before the page is constructed.
        action->setObjectName(entry.first);
        action->setShortcut(QKeySequence(entry.second));
    }
    // The window owns the page and deletes it; the reference below is just an alias. The model is
    // declared before the window and so outlives the page.
    auto *pageOwned = new CentralHelpBackground(&model, &window);
    CentralHelpBackground &page = *pageOwned;
    window.resize(500, 400);
    page.resize(500, 400);
    window.show();
    QStringList shown;
    for (IconButton *button : page.findChildren<IconButton *>()) {
        // isVisible() is true only when the ancestors are shown too, so the window must be shown
        // before this loop.
        if (button->isVisible())
            shown << button->objectName() + QLatin1Char('=') + button->labelText()->text();
    }
    // Sorting makes the comparison independent of the order in which the page creates its buttons.
    shown.sort();
    QCOMPARE(shown, QStringList({"btnNewDocument=New Document", "btnNewProject=New Project",
                                 "btnOpenProject=Open Project"}));
    const auto shortcutText = [&page](const char *label) {
        return page.findChild<QLabel *>(QLatin1String(label))->text();
    };
    // Native text differs between platforms, so the expected string is produced by the same
    // conversion instead of being written out.
    QCOMPARE(shortcutText("shortcutCreateProject"),
             QKeySequence(QStringLiteral("Ctrl+Alt+Shift+N")).toString(QKeySequence::NativeText));
    QCOMPARE(shortcutText("shortcutOpenProject"),
             QKeySequence(QStringLiteral("Ctrl+Shift+O")).toString(QKeySequence::NativeText));
    // No such entry in this window: no key is advertised.
    QCOMPARE(shortcutText("shortcutNewDocument"), QString());
    auto *shortcut = page.findChild<QLabel *>(QStringLiteral("shortcutOpenProject"));
    QVERIFY(shortcut->styleSheet().contains(Appearance::current()->foregroundDisabled.name()));
    QCOMPARE(page.findChild<QLabel *>(QStringLiteral("labelDoubleClickFiles"))->text(),
             QStringLiteral("Double-click files on left side to open"));

    // The group stays centred when the column is resized.
    auto *link = page.findChild<IconButton *>(QStringLiteral("btnOpenProject"));
    for (const QSize size : {QSize(500, 400), QSize(900, 700)}) {
        page.resize(size);
        // Layout changes are applied through posted events, so they must be processed before the
        // position is read.
        QApplication::processEvents();
        const QPoint centre = link->mapTo(&page, link->rect().center());
        // Only the vertical position is checked. At height 400 the link's centre must lie within
        // 60 pixels of 200, at height 700 within 60 of 350, so a link fixed at one height cannot
        // satisfy both sizes.
        QVERIFY(qAbs(centre.y() - size.height() / 2) < 60);
    }
}

void TestLeftColumn::helpBackgroundOpenProject()
{
    ProjectsTreeModel model;
    CentralHelpBackground page(&model);
    page.show();
    auto *link = page.findChild<IconButton *>(QStringLiteral("btnOpenProject"));
    QSignalSpy opened(SignalBus::get(), &SignalBus::projectOpenedFromListView);
    ScriptedModalCalls modal;

    // No answer is queued for this first click, which plays the part of a cancelled folder dialog:
    // the dialog is asked for, but no project is announced.
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("directory"));
    QCOMPARE(modal.calls.at(0).title, QStringLiteral("Open a Folder as Project"));
    QCOMPARE(modal.calls.at(0).dir, QDir::homePath());
    QCOMPARE(opened.count(), 0);

    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("chosen"));
    modal.answers << folder;
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(opened.count(), 1);
    // The first argument of the first recorded signal is the chosen folder, passed on unchanged.
    QCOMPARE(opened.at(0).at(0).toString(), folder);

    // New Document and New Project run their dialogs.
    QTest::mouseClick(page.findChild<IconButton *>(QStringLiteral("btnNewDocument")), Qt::LeftButton);
    QCOMPARE(modal.calls.last().kind, QStringLiteral("dialog"));
    // The previous call was already of kind "dialog", so the kind alone could not show that New
    // Project opened anything; the count must grow by one. New Document needed no count, since the
    // call before it was a "directory".
    const int calls = modal.calls.size();
    QTest::mouseClick(page.findChild<IconButton *>(QStringLiteral("btnNewProject")), Qt::LeftButton);
    QCOMPARE(modal.calls.size(), calls + 1);
    QCOMPARE(modal.calls.last().kind, QStringLiteral("dialog"));
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition, or its meta-object code would be missing at link time.
QUILLORY_TEST_MAIN_GUI(TestLeftColumn)
#include "tst_leftcolumn.moc"
