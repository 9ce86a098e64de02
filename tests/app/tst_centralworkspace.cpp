/*
 * Checks that a central workspace, its tab bar and an open-files model stay aligned while
 * documents are opened, switched, closed, renamed and dropped. Each test builds its own Workspace,
 * acts through the model, the tab bar or the shared SignalBus, and then reads the pages, the tab
 * state, the emitted signals or the calls recorded by a panel. Direct effects are compared at
 * once, and delayed ones are awaited with the QTRY_ macros. The panel creators, the preferences
 * and the bus are shared by the whole process, so a test that changes them puts the usual ones
 * back. Panel creators have to be chosen before a Workspace is built, because its panel pools are
 * already filled after construction.
 */
#include "DocumentPanelTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/bottombar/BottomBar.h"
#include "app/editing/OpenFilesModel.h"
#include "app/editing/editor/DocumentEdit.h"
#include "app/editing/thumbnails/ImageThumbnail.h"
#include "app/editing/thumbnails/ImageThumbnailsPanel.h"
#include "app/editing/thumbnails/ImageThumbnailsPopup.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/richtext/RichTextPanels.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/welcome/WelcomePage.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/worker/BackgroundTask.h"
#include "app/workspace/CentralHelpBackground.h"
#include "app/workspace/CentralWorkspace.h"
#include "core/db/Project.h"
#include "core/settings/PreferencesData.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using WorkspaceTest::TestPanel;

namespace {

// A project on disk with Markdown and rich-text documents and an image,
// opened in a projects model; the open-files model, the tab bar and the
// workspace over them, with short delays.
struct Workspace
{
    // Folder path without a trailing slash; path() adds the separator.
    QString project;
    // The order of these members matters: the open-files model takes the address of the projects
    // model, and the tab bar needs the window as its parent.
    ProjectsTreeModel projects;
    OpenFilesModel openFiles{&projects};
    QWidget window;
    // Owned by the window through the Qt parent, so nothing here deletes it.
    CustomTabBarFlat *tabBar = new CustomTabBarFlat(&window);
    // Declared last and so destroyed first, while the window, the tab bar and both models that it
    // was given still exist.
    std::unique_ptr<CentralWorkspace> workspace;

    Workspace()
    {
        // All files, pic.png included, get the same 8 characters of text, so pic.png is an image
        // in name only until a test saves a real picture over it. They are written before the
        // project is opened.
        project = TestEnvironment::makeTempDir(QStringLiteral("ws")) + QStringLiteral("/Journal");
        for (const char *name : {"a.md", "b.md", "c.md", "d.md", "e.md", "r1.rtxt", "r2.rtxt", "pic.png"}) {
            QDir().mkpath(project);
            QFile file(project + QLatin1Char('/') + QLatin1String(name));
            file.open(QIODevice::WriteOnly);
            file.write("# Title\n");
        }
        projects.openProject(Project(project));
        build();
    }
    void build()
    {
        workspace = std::make_unique<CentralWorkspace>(tabBar, nullptr, &projects, nullptr, &openFiles, &window);
        // Zero delays keep the tests fast, but the delayed steps are still awaited through the
        // event loop. A test that needs a pending step sets its own delays.
        CentralWorkspace::Delays delays;
        delays.poolRefillMs = 0;
        delays.editingMarkMs = 0;
        delays.scrollResetMs = 0;
        delays.tabBarShowMs = 0;
        workspace->setDelays(delays);
    }
    QString path(const char *name) const { return project + QLatin1Char('/') + QLatin1String(name); }
    // Returns the row of the document, which is also its tab and page index. Adding a row to a
    // list that already has a current document does not switch to the new one, so tests that need
    // it shown select it themselves.
    int open(const char *name) { return openFiles.addItem(QLatin1String(name), path(name), QString()); }
    QString currentName() const { return QFileInfo(workspace->currentFilePath()).fileName(); }
    // Null when the page is something else than a TestPanel, such as the welcome page or a real
    // panel.
    TestPanel *panelAt(int index) const { return dynamic_cast<TestPanel *>(workspace->pageAt(index)); }
    // Page i, tab i and row i stand for the same document.
    bool inStep() const
    {
        // Compared first, so that the loop below can use one row number for model, pages and tabs
        // alike.
        if (workspace->pageStack()->count() != openFiles.count() || tabBar->count() != openFiles.count())
            return false;
        for (int row = 0; row < openFiles.count(); ++row) {
            // Pages that are not test panels have no recorded path to compare and are passed over.
            const TestPanel *panel = panelAt(row);
            if (panel && panel->filePath() != openFiles.itemValueOfIndex(row))
                return false;
        }
        // With nothing open both sides are -1, so an empty workspace counts as in step.
        return tabBar->currentIndex() == workspace->currentIndex();
    }
};

// Makes a free-standing heading with nothing but a text, enough for the test panels to record
// which section an edit was meant for.
std::shared_ptr<OutlineHeading> heading(const char *text)
{
    auto item = std::make_shared<OutlineHeading>();
    item->setText(QLatin1String(text));
    return item;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data supplies the
// rows for the slot of the same name, which then runs once for each row.
class TestCentralWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void startsOnTheHelpBackground();
    void closingTabs_data();
    void closingTabs();
    void closingTheLastDocument();
    void windowMenuTabs_data();
    void windowMenuTabs();
    void tabBarNeedsTwoDocuments();
    void panelPoolsStayBounded();
    void renamedDocumentReloads();
    void welcomeTabRequestsNothing();
    void mindMapViewAndLayout();
    void sectionEditsGoToTheCurrentPanel();
    void editorStateSavedAfterTabPress();
    void windowCloseNeedsTheActiveWindow();
    void droppedDocumentsOpen();
    void documentsWithoutEditorsShowANote();
    void documentsOpenInRealPanels();
    void wordCountsGoWhenNoDocumentIsShown_data();
    void wordCountsGoWhenNoDocumentIsShown();
    void insertImagePopupGoesWithItsDocument_data();
    void insertImagePopupGoesWithItsDocument();
    void grabStates();
};

void TestCentralWorkspace::init()
{
    // Runs before each test and each data row. A failed check returns from a test before its
    // closing lines, so the usual panels and the tab bar preference are set again here for the
    // next one.
    WorkspaceTest::useTestPanels();
    PreferencesData::get()->setViewShowTabBar(true, false);
}

void TestCentralWorkspace::cleanupTestCase()
{
    // Takes the test panels out of the shared factory once the last test is done.
    WorkspaceTest::useTestPanels(false);
}

void TestCentralWorkspace::startsOnTheHelpBackground()
{
    Workspace ws;
    QCOMPARE(ws.workspace->rootStack()->currentWidget(), ws.workspace->helpBackground());
    QCOMPARE(ws.workspace->currentIndex(), -1);
    // The window is not shown in this test, so isVisible() would be false in any case; isHidden()
    // tells the state of the bar itself.
    QVERIFY(ws.tabBar->isHidden());
    // One free panel of each kind is ready.
    QCOMPARE(ws.workspace->markdownPoolSize(), 1);
    QCOMPARE(ws.workspace->richTextPoolSize(), 1);

    ws.open("a.md");
    QCOMPARE(ws.workspace->rootStack()->currentWidget(), ws.workspace->pageStack());
    QCOMPARE(ws.currentName(), QStringLiteral("a.md"));
    QVERIFY(ws.inStep());
    // The panel learns the project folder from the path of the document, as open() passes no
    // project.
    QCOMPARE(ws.panelAt(0)->projectPath, ws.project);
}

void TestCentralWorkspace::closingTabs_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("closing");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedIndex");
    // Closing the first tab while it is current leaves no left neighbour, so b.md takes over and
    // moves from index 1 to 0.
    QTest::newRow("first of three, first current") << 0 << 0 << "b.md" << 0;
    // Otherwise the left neighbour of a closed current tab takes over: closing 2 selects b.md at
    // 1, and closing 1 in the last row selects a.md at 0.
    QTest::newRow("last of three, last current") << 2 << 2 << "b.md" << 1;
    // The current document stays the same but its index drops from 2 to 1, because a tab before it
    // went away. Closing one after it, as in the next row, changes neither.
    QTest::newRow("left of the current one") << 2 << 0 << "c.md" << 1;
    QTest::newRow("right of the current one") << 0 << 2 << "a.md" << 0;
    QTest::newRow("middle, current") << 1 << 1 << "a.md" << 0;
}

void TestCentralWorkspace::closingTabs()
{
    QFETCH(int, current);
    QFETCH(int, closing);
    QFETCH(QString, expected);
    QFETCH(int, expectedIndex);
    Workspace ws;
    ws.open("a.md");
    ws.open("b.md");
    ws.open("c.md");
    ws.workspace->setCurrentIndex(current);
    // Created after the set-up, so that it records just what the closing causes.
    QSignalSpy scrollReset(SignalBus::get(), &SignalBus::scrollRatioChanged);

    // Stands for a click on the close button. Rows, pages and current index are compared without
    // waiting, so the workspace has to bring them in step within this call.
    emit ws.tabBar->tabClosingRequested(closing);

    QCOMPARE(ws.openFiles.count(), 2);
    QCOMPARE(ws.currentName(), expected);
    QCOMPARE(ws.workspace->currentIndex(), expectedIndex);
    QVERIFY(ws.inStep());
    // The closed document's scroll ratio is reset a moment later.
    QTRY_COMPARE(scrollReset.count(), 1);
    // The files were opened in the order a, b, c, so the closing index gives the name. Argument 1
    // of the signal is the path and argument 2 the ratio.
    QCOMPARE(scrollReset.at(0).at(1).toString(), ws.path(closing == 0 ? "a.md" : closing == 1 ? "b.md" : "c.md"));
    QCOMPARE(scrollReset.at(0).at(2).toDouble(), 0.0);
}

void TestCentralWorkspace::closingTheLastDocument()
{
    Workspace ws;
    ws.open("a.md");
    ws.open("b.md");
    QTRY_VERIFY(ws.tabBar->isVisible() || ws.window.isHidden());
    // Read again after its tab is closed. The pointer stays good because a closed panel is kept in
    // its pool for reuse instead of being deleted.
    TestPanel *first = ws.panelAt(0);
    emit ws.tabBar->tabClosingRequested(0);
    QVERIFY(first->closing);
    // One document is left, which is too few for a tab bar.
    QVERIFY(ws.tabBar->isHidden());

    QSignalSpy previewNotFound(SignalBus::get(), &SignalBus::previewNotFound);
    QSignalSpy mindMap(SignalBus::get(), &SignalBus::mindMapViewToggled);
    // Index 0 again: after the first closing b.md has moved into that place.
    emit ws.tabBar->tabClosingRequested(0);

    QCOMPARE(ws.openFiles.count(), 0);
    QCOMPARE(ws.workspace->rootStack()->currentWidget(), ws.workspace->helpBackground());
    // An empty note is the plain help background, unlike the one that names a document without an
    // editor.
    QVERIFY(ws.workspace->helpBackground()->note().isEmpty());
    QVERIFY(previewNotFound.count() >= 1);
    // The mind map is switched off exactly once, with false as the argument, when the last
    // document goes.
    QCOMPARE(mindMap.count(), 1);
    QCOMPARE(mindMap.at(0).at(0).toBool(), false);
    QVERIFY(ws.tabBar->isHidden());
    QCOMPARE(ws.workspace->currentIndex(), -1);
    QCOMPARE(ws.tabBar->count(), 0);
}

void TestCentralWorkspace::windowMenuTabs_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("expected");
    QTest::newRow("previous on the first wraps to the last") << 0 << "previous" << 2;
    QTest::newRow("previous") << 2 << "previous" << 1;
    QTest::newRow("next on the last wraps to the first") << 2 << "next" << 0;
    QTest::newRow("next") << 0 << "next" << 1;
    // Tab numbers count from zero, and one past the end is cut to the last tab: 8 with three tabs
    // gives index 2. The next row shows the base, where tab 1 is the second tab.
    QTest::newRow("tab 8 of three selects the third") << 0 << "tab 8" << 2;
    QTest::newRow("tab 1") << 2 << "tab 1" << 1;
}

void TestCentralWorkspace::windowMenuTabs()
{
    QFETCH(int, current);
    QFETCH(QString, command);
    QFETCH(int, expected);
    Workspace ws;
    ws.open("a.md");
    ws.open("b.md");
    ws.open("c.md");
    ws.workspace->setCurrentIndex(current);
    // Created after setCurrentIndex(), so the single signal expected below comes from the menu
    // command.
    QSignalSpy selected(SignalBus::get(), &SignalBus::tabSelectedByUser);

    SignalBus *bus = SignalBus::get();
    // The tab commands carry their number after the four characters of "tab ", so "tab 8" sends 8.
    if (command == QLatin1String("previous"))
        emit bus->previousWindowTabMenuSelected();
    else if (command == QLatin1String("next"))
        emit bus->nextWindowTabMenuSelected();
    else
        emit bus->windowTabMenuSelected(command.mid(4).toInt());

    QCOMPARE(ws.workspace->currentIndex(), expected);
    QVERIFY(ws.inStep());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toString(), ws.openFiles.itemValueOfIndex(expected));
    // The pressed document gets the focus and, a moment later, the editing mark.
    QCOMPARE(ws.panelAt(expected)->calls.count(QStringLiteral("focus")), 1);
    // The mark is set after a delay, so this waits, whereas the focus call above has to be there
    // already.
    QTRY_COMPARE(ws.openFiles.editingIndex(), expected);
}

void TestCentralWorkspace::tabBarNeedsTwoDocuments()
{
    Workspace ws;
    ws.open("a.md");
    // Lets a delayed show run if one was started, so that a bar appearing for a single document
    // would be noticed.
    QTest::qWait(5);
    QVERIFY(ws.tabBar->isHidden());
    ws.open("b.md");
    QTRY_VERIFY(!ws.tabBar->isHidden());

    // The View menu: off hides it, editor-only hides it, and with the
    // preference off nothing shows it.
    emit SignalBus::get()->viewTabBarMenuSelected(false);
    QVERIFY(ws.tabBar->isHidden());
    emit SignalBus::get()->viewTabBarMenuSelected(true);
    QVERIFY(!ws.tabBar->isHidden());
    emit SignalBus::get()->editorOnlyMenuSelected(true);
    QVERIFY(ws.tabBar->isHidden());
    emit SignalBus::get()->editorOnlyMenuSelected(false);
    QVERIFY(!ws.tabBar->isHidden());
    // The menu signal alone must not override a preference that is off: the bar stays hidden even
    // though the signal carries true.
    PreferencesData::get()->setViewShowTabBar(false, false);
    emit SignalBus::get()->viewTabBarMenuSelected(true);
    QVERIFY(ws.tabBar->isHidden());
    // The preferences object is shared, and the check below needs the bar to be allowed, or it
    // would stay hidden for the wrong reason.
    PreferencesData::get()->setViewShowTabBar(true, false);

    // A second document closed before the delayed show leaves the bar hidden.
    ws.openFiles.clearItems();
    // The bar now has 30 ms to wait, long enough to close the second document first. The 60 ms
    // wait further down outlasts it, so a show that ignored the new count would be seen.
    ws.workspace->setDelays({0, 0, 0, 30});
    ws.open("a.md");
    ws.open("b.md");
    ws.openFiles.removeByIndex(1);
    QTest::qWait(60);
    QVERIFY(ws.tabBar->isHidden());
}

void TestCentralWorkspace::panelPoolsStayBounded()
{
    Workspace ws;
    // Markdown: at most three open at once; rich text: at most two.
    const QList<QStringList> steps = {
        {"+a.md", "+b.md", "+r1.rtxt", "+c.md"},
        {"-b.md", "-a.md", "+d.md", "+r2.rtxt"},
        {"-r1.rtxt", "-c.md", "+e.md", "+a.md"},
        {"-d.md", "-e.md", "-a.md", "+b.md"},
    };
    // The highest number of documents of each kind open at the same time so far. Pools may grow
    // with this peak but not with the number of documents opened in total.
    int maxMarkdown = 0;
    int maxRichText = 0;
    for (const QStringList &step : steps) {
        for (const QString &action : step) {
            const QString name = action.mid(1);
            if (action.startsWith(QLatin1Char('+')))
                ws.open(qPrintable(name));
            else
                ws.openFiles.removeByItemValue(ws.path(qPrintable(name)));
            int markdown = 0;
            int richText = 0;
            // The conditional picks the counter and the increment applies to it, so each open row
            // is counted as either Markdown or rich text.
            for (int row = 0; row < ws.openFiles.count(); ++row)
                (ws.openFiles.itemValueOfIndex(row).endsWith(QLatin1String(".md")) ? markdown : richText)++;
            maxMarkdown = qMax(maxMarkdown, markdown);
            maxRichText = qMax(maxRichText, richText);
            QVERIFY(ws.inStep());
            // A pool counts the panels in use as well as the free ones. After the first step three
            // Markdown documents are open, so the pool may hold four panels: three in use and one
            // spare.
            QVERIFY(ws.workspace->markdownPoolSize() <= maxMarkdown + 1);
            QVERIFY(ws.workspace->richTextPoolSize() <= maxRichText + 1);
        }
        // After the refill each pool holds a free panel again.
        QTRY_COMPARE(ws.workspace->markdownPoolSize(), maxMarkdown + 1);
        // The sizes follow the peak and not the present number: after the last step one document
        // of each kind is open, yet the pools still hold 4 and 3 panels.
        QTRY_COMPARE(ws.workspace->richTextPoolSize(), maxRichText + 1);
    }
    // Guards the step table itself: the bounds above mean little unless the peaks of 3 and 2 are
    // really reached.
    QCOMPARE(maxMarkdown, 3);
    QCOMPARE(maxRichText, 2);
    // Reused panels load the new document and lose the closing mark.
    QVERIFY(!ws.panelAt(0)->closing);
    // The last step leaves r2.rtxt and b.md open in that order, so row 0 is the rich-text
    // document, shown by a panel that has to carry its path and no old closing mark.
    QCOMPARE(ws.panelAt(0)->filePath(), ws.path("r2.rtxt"));
    // Exactly one of the two may be true while a document is current.
    QVERIFY(ws.workspace->isCurrentMarkdownEditor() != ws.workspace->isCurrentRichTextEditor());
}

void TestCentralWorkspace::renamedDocumentReloads()
{
    Workspace ws;
    ws.open("a.md");
    TestPanel *panel = ws.panelAt(0);
    // Opening has already loaded the document, so the rename is measured against this count.
    const int loads = panel->loads;
    // The row stays the same and gets a new path; the same panel must take it over and load
    // exactly once more.
    ws.openFiles.updateItem(0, QStringLiteral("z.md"), ws.path("z.md"), QStringLiteral(":/icons/file_text.svg"));
    QCOMPARE(panel->filePath(), ws.path("z.md"));
    QCOMPARE(panel->loads, loads + 1);
}

void TestCentralWorkspace::welcomeTabRequestsNothing()
{
    Workspace ws;
    ws.open("a.md");
    TestPanel *panel = ws.panelAt(0);
    // Drops what opening recorded, so that the checks below see just what the switches to and from
    // the welcome tab cause.
    panel->calls.clear();
    QSignalSpy tabChanged(SignalBus::get(), &SignalBus::currentTabChanged);
    QSignalSpy title(SignalBus::get(), &SignalBus::updatingWindowTitle);
    const int welcome =
        ws.openFiles.addItem(QStringLiteral("Welcome"), OpenFileItem::WELCOME_PAGE, QStringLiteral(":/icons/quillory_simple.svg"));
    ws.workspace->setCurrentIndex(welcome);
    // The welcome page is chosen by the special value of the row, which stands where a document
    // has its path.
    QVERIFY(qobject_cast<WelcomePage *>(ws.workspace->pageAt(welcome)));
    QVERIFY(tabChanged.count() >= 1);
    QCOMPARE(tabChanged.last().at(0).toString(), OpenFileItem::WELCOME_PAGE);
    QVERIFY(title.count() >= 1);
    // Leaving a document must not ask its panel for a preview, an outline or a word count.
    QVERIFY(panel->calls.isEmpty());

    // Neither a mind map nor a preview for the welcome tab.
    emit SignalBus::get()->mindMapViewToggled(true);
    QVERIFY(!ws.workspace->isMindMapView());
    QSignalSpy previewNotFound(SignalBus::get(), &SignalBus::previewNotFound);
    ws.workspace->requestPreview();
    QCOMPARE(previewNotFound.count(), 1);

    // Back on the document: geometry, preview, outline and word count.
    emit ws.tabBar->tabPressed(0);
    // The whole list is compared, so the order counts too, and no request may be made twice. The
    // focus comes last and belongs to the tab press.
    QCOMPARE(panel->calls, QStringList({"geometry", "preview", "refreshOutline", "countWords", "focus"}));
}

void TestCentralWorkspace::mindMapViewAndLayout()
{
    Workspace ws;
    ws.open("a.md");
    emit SignalBus::get()->mindMapViewToggled(true);
    QVERIFY(ws.workspace->isMindMapView());
    // The mind map is drawn from headings, so switching it on asks the current panel for a fresh
    // outline.
    QVERIFY(ws.panelAt(0)->calls.contains(QStringLiteral("refreshOutline")));
    // Showing only the centre keeps the mind map; a side column leaves it.
    emit SignalBus::get()->layoutSwitcherChanged(false, true, false);
    QVERIFY(ws.workspace->isMindMapView());
    emit SignalBus::get()->layoutSwitcherChanged(true, true, false);
    QCOMPARE(ws.workspace->rootStack()->currentWidget(), ws.workspace->pageStack());

    // Switched on again first, because the side column has just ended the mind map and switching
    // off would otherwise change nothing.
    emit SignalBus::get()->mindMapViewToggled(true);
    emit SignalBus::get()->mindMapViewToggled(false);
    QCOMPARE(ws.workspace->rootStack()->currentWidget(), ws.workspace->pageStack());
}

void TestCentralWorkspace::sectionEditsGoToTheCurrentPanel()
{
    Workspace ws;
    ws.open("a.md");
    ws.open("b.md");
    ws.workspace->setCurrentIndex(1);
    TestPanel *other = ws.panelAt(0);
    TestPanel *current = ws.panelAt(1);
    // Opening and switching have left calls in both panels; both lists start empty so that they
    // can be compared whole.
    other->calls.clear();
    current->calls.clear();
    SignalBus *bus = SignalBus::get();
    // Selecting in the outline or in the mind map just scrolls, while activating also moves the
    // focus into the editor. Each of the section edits that follow is passed on and then followed
    // by an outline refresh.
    emit bus->outlineSelectionChanged(12);
    emit bus->mindMapSelectionChanged(30);
    emit bus->outlineActivated(40);
    emit bus->outlineMovingSectionBefore(heading("One"), heading("Two"));
    emit bus->outlineMovingSectionAfter(heading("One"), heading("Two"));
    emit bus->outlineMovingSectionInto(heading("One"), heading("Two"));
    emit bus->outlineCopyingSectionInto(heading("One"), heading("Two"));
    emit bus->outlineDeletingSection(heading("One"));
    emit bus->outlineInsertingSectionInto(heading("One"), QStringLiteral("New"), 2);
    emit bus->outlineInsertingSectionAfter(heading("One"), QStringLiteral("New"));
    emit bus->outlineRenamingSection(heading("One"), QStringLiteral("Uno"));
    const QStringList expected = {"scrollTo 12", "scrollTo 30", "scrollTo 40", "focus",
                                  "moveBefore One Two", "refreshOutline", "moveAfter One Two", "refreshOutline",
                                  "moveInto One Two", "refreshOutline", "copyInto One Two", "refreshOutline",
                                  "delete One", "refreshOutline", "insertInto One New 2", "refreshOutline",
                                  "insertAfter One New", "refreshOutline", "rename One Uno", "refreshOutline"};
    QCOMPARE(current->calls, expected);
    QVERIFY(other->calls.isEmpty());

    // Without a document page the edits go nowhere, and a refresh says so.
    ws.openFiles.clearItems();
    QSignalSpy outlineNotFound(bus, &SignalBus::outlineNotFound);
    emit bus->outlineDeletingSection(heading("One"));
    ws.workspace->refreshOutline();
    // The spy also covers the delete before the refresh, so a count of one means that the edit
    // itself reported nothing.
    QCOMPARE(outlineNotFound.count(), 1);
}

void TestCentralWorkspace::editorStateSavedAfterTabPress()
{
    Workspace ws;
    ws.open("a.md");
    ws.open("b.md");
    // Only the cursor is set; the test panel is expected to report 6 as the selection end and 7 as
    // the scroll position with it.
    ws.panelAt(0)->cursor = 5;
    emit ws.tabBar->tabPressed(0);
    // The state is saved a moment after the press. Once the cursor has arrived, the other values
    // are read without waiting, as they are stored along with it.
    QTRY_COMPARE(ws.openFiles.getItemByIndex(0).cursorPosition(), 5);
    QCOMPARE(ws.openFiles.getItemByIndex(0).selectionEnd(), 6);
    QCOMPARE(ws.openFiles.getItemByIndex(0).scrollContentY(), 7);
    QVERIFY(ws.openFiles.getItemByIndex(0).editing());

    ws.panelAt(0)->cursor = 9;
    // There is no later moment when the program closes, so the state has to be in the model as
    // soon as this signal returns.
    emit SignalBus::get()->beforeAppClosing();
    QCOMPARE(ws.openFiles.getItemByIndex(0).cursorPosition(), 9);
}

void TestCentralWorkspace::windowCloseNeedsTheActiveWindow()
{
    Workspace ws;
    ws.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ws.window));
    ws.open("a.md");
    ws.open("b.md");
    ws.open("c.md");
    QWidget dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Activation can depend on the window system and arrive late, so the menu signal is sent only
    // after the dialog is really active.
    QTRY_COMPARE(QApplication::activeWindow(), &dialog);
    emit SignalBus::get()->windowCloseMenuSelected();
    // With another window in front the command belongs to that window, so no document may be
    // closed.
    QCOMPARE(ws.openFiles.count(), 3);

    QApplication::setActiveWindow(&ws.window);
    QTRY_COMPARE(QApplication::activeWindow(), &ws.window);
    emit SignalBus::get()->windowCloseMenuSelected();
    QCOMPARE(ws.openFiles.count(), 2);
    // Opening b.md and c.md left a.md current, so that is the one closed, and its right neighbour
    // takes over.
    QCOMPARE(ws.currentName(), QStringLiteral("b.md"));

    // Close All needs no active window.
    QApplication::setActiveWindow(&dialog);
    QSignalSpy previewNotFound(SignalBus::get(), &SignalBus::previewNotFound);
    emit SignalBus::get()->windowCloseAllMenuSelected();
    QCOMPARE(ws.openFiles.count(), 0);
    QVERIFY(previewNotFound.count() >= 1);
}

void TestCentralWorkspace::droppedDocumentsOpen()
{
    Workspace ws;
    QSignalSpy opening(SignalBus::get(), &SignalBus::openingFileTab);
    // Plays a drag in the order Qt sends it: the drop follows only when the enter event was
    // accepted. The events just point to the mime data, which therefore lives until both have been
    // handled.
    auto drop = [&ws](const QList<QUrl> &urls, bool *accepted) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ws.workspace.get(), &enter);
        *accepted = enter.isAccepted() && ws.workspace->isDragHighlighted();
        if (!*accepted)
            return;
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ws.workspace.get(), &dropEvent);
    };
    const QString outside = TestEnvironment::makeTempDir(QStringLiteral("outside")) + QStringLiteral("/x.md");
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(outside).open(QIODevice::WriteOnly);

    // Starts as true, so the refusal checked below must come from the event.
    bool accepted = true;
    // None of the three qualifies: an image, a folder, and a Markdown file that lies outside the
    // opened project.
    drop({QUrl::fromLocalFile(ws.path("pic.png")), QUrl::fromLocalFile(ws.project), QUrl::fromLocalFile(outside)},
         &accepted);
    QVERIFY(!accepted);
    QVERIFY(!ws.workspace->isDragHighlighted());

    // One suitable file is enough for the drag to be accepted. The image between the two documents
    // is then skipped, which leaves two openings in the order of the list.
    drop({QUrl::fromLocalFile(ws.path("a.md")), QUrl::fromLocalFile(ws.path("pic.png")),
          QUrl::fromLocalFile(ws.path("r1.rtxt"))},
         &accepted);
    QVERIFY(accepted);
    QVERIFY(!ws.workspace->isDragHighlighted());
    QCOMPARE(opening.count(), 2);
    QCOMPARE(opening.at(0).at(0).toString(), ws.path("a.md"));
    QCOMPARE(opening.at(1).at(0).toString(), ws.path("r1.rtxt"));
    QCOMPARE(opening.at(1).at(1).toBool(), true);
}

void TestCentralWorkspace::documentsWithoutEditorsShowANote()
{
    // Has to come before the workspace is built, which would otherwise fill its pools with test
    // panels.
    WorkspaceTest::useTestPanels(false);
    Workspace ws;
    QCOMPARE(ws.workspace->markdownPoolSize(), 0);
    ws.open("a.md");
    ws.open("b.md");
    // A document without an editor still gets its tab, although the root stack shows the help
    // background instead of a page.
    QCOMPARE(ws.tabBar->count(), 2);
    QCOMPARE(ws.workspace->rootStack()->currentWidget(), ws.workspace->helpBackground());
    // The note follows the current document, which is still a.md after b.md has been added.
    QVERIFY(ws.workspace->helpBackground()->note().contains(QStringLiteral("a.md")));
    QVERIFY(ws.workspace->helpBackground()->note().contains(QStringLiteral("cannot be edited")));
    emit ws.tabBar->tabPressed(1);
    QVERIFY(ws.workspace->helpBackground()->note().contains(QStringLiteral("b.md")));
    // The welcome tab shows its own page.
    const int welcome = ws.openFiles.addItem(QStringLiteral("Welcome"), OpenFileItem::WELCOME_PAGE, QString());
    emit ws.tabBar->tabPressed(welcome);
    QCOMPARE(ws.workspace->rootStack()->currentWidget(), ws.workspace->pageStack());
    ws.openFiles.clearItems();
    QVERIFY(ws.workspace->helpBackground()->note().isEmpty());
    WorkspaceTest::useTestPanels();
}

void TestCentralWorkspace::documentsOpenInRealPanels()
{
    // Set before the workspace is built, so that its first free panels are of this type too. The
    // creator outlives the loop and therefore keeps its own copy of the kind.
    for (auto kind : {DocumentPanelFactory::Markdown, DocumentPanelFactory::RichText})
        DocumentPanelFactory::setCreator(kind, [kind](FileTask *task, QWidget *parent) {
            return new TestDocumentPanel(kind == DocumentPanelFactory::RichText, task, parent);
        });
    Workspace ws;
    ws.open("a.md");
    ws.open("b.md");
    auto *first = dynamic_cast<TestDocumentPanel *>(ws.workspace->pageAt(0));
    auto *second = dynamic_cast<TestDocumentPanel *>(ws.workspace->pageAt(1));
    // Checked before use, as the casts give null when the pages are of another type.
    QVERIFY(first && second);
    QCOMPARE(first->editorText(), QStringLiteral("# Title\n"));
    QCOMPARE(first->projectPath(), ws.project);

    // Typing in a tab that is closed before the pause is written all the same.
    first->typeAtEnd(QStringLiteral("\nwritten on closing\n"));
    emit ws.tabBar->tabClosingRequested(0);
    // The write finishes after the tab has gone, so the file is polled. The expected bytes are the
    // 8 original ones followed by the typed text.
    QTRY_COMPARE(DocumentPanelTest::textBytes(ws.path("a.md")), QByteArray("# Title\n\nwritten on closing\n"));
    // The freed panel takes the next document of its kind.
    ws.open("c.md");
    // With a.md closed, b.md is row 0 and c.md row 1. The page must be the very object that showed
    // a.md, with neither its typed text nor its path left over.
    QCOMPARE(ws.workspace->pageAt(1), static_cast<QWidget *>(first));
    QCOMPARE(first->editorText(), QStringLiteral("# Title\n"));
    QCOMPARE(first->filePath(), ws.path("c.md"));
    WorkspaceTest::useTestPanels();
}

void TestCentralWorkspace::wordCountsGoWhenNoDocumentIsShown_data()
{
    QTest::addColumn<QString>("leaving");
    QTest::newRow("to the welcome tab") << QStringLiteral("welcome");
    QTest::newRow("to a document no editor can show") << QStringLiteral("unavailable");
    QTest::newRow("by closing the last tab") << QStringLiteral("close");
    QTest::newRow("by closing all tabs") << QStringLiteral("close all");
}

void TestCentralWorkspace::wordCountsGoWhenNoDocumentIsShown()
{
    QFETCH(QString, leaving);
    registerMarkdownPanels();
    // Without a creator for this kind a rich-text document has no editor, which the "unavailable"
    // row relies on.
    DocumentPanelFactory::setCreator(DocumentPanelFactory::RichText, nullptr);
    // The bar is not handed to the workspace; the counts and their removal reach it through shared
    // signals.
    BottomBar bar;
    bar.resize(1000, BottomBar::BAR_HEIGHT);
    bar.show();
    Workspace ws;
    ws.window.resize(900, 600);
    ws.window.show();
    // Counted from "# Title\n": the lone # is no word, the line break is one of the 8 characters,
    // and the empty line after it makes the second line.
    const QString counted = QStringLiteral("1 words, 8 chars, 2 lines");
    ws.open("a.md");
    QTRY_COMPARE(bar.labelCounting()->text(), counted);

    // Created once the count is shown, so that earlier signals do not satisfy the check below.
    QSignalSpy notFound(SignalBus::get(), &SignalBus::wordsCountNotFound);
    if (leaving == QLatin1String("welcome")) {
        ws.workspace->setCurrentIndex(
            ws.openFiles.addItem(QStringLiteral("Welcome"), OpenFileItem::WELCOME_PAGE, QString()));
    } else if (leaving == QLatin1String("unavailable")) {
        // open() returns the new row, which is then selected, since adding it would leave a.md
        // current.
        ws.workspace->setCurrentIndex(ws.open("r1.rtxt"));
        QVERIFY(ws.workspace->helpBackground()->note().contains(QStringLiteral("r1.rtxt")));
    } else if (leaving == QLatin1String("close")) {
        emit ws.tabBar->tabClosingRequested(0);
    } else {
        ws.openFiles.clearItems();
    }
    QVERIFY(notFound.count() >= 1);
    QCOMPARE(bar.labelCounting()->text(), QString());
    // A count on its way for the document shown before stays out.
    emit BackgroundTask::get()->wordsCounted(1, 8, 2);
    // The signal is delivered by hand with the numbers of a.md; with no document shown the label
    // must stay empty.
    QCOMPARE(bar.labelCounting()->text(), QString());

    // A document shown again is counted again.
    if (ws.openFiles.count() > 0)
        emit ws.tabBar->tabPressed(0);
    else
        ws.open("b.md");
    // The same text is right in all four cases, because b.md has the same content as a.md.
    QTRY_COMPARE(bar.labelCounting()->text(), counted);
    WorkspaceTest::useTestPanels();
}

void TestCentralWorkspace::insertImagePopupGoesWithItsDocument_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("Markdown to Markdown") << "a.md" << "b.md";
    QTest::newRow("rich text to rich text") << "r1.rtxt" << "r2.rtxt";
    QTest::newRow("Markdown to rich text") << "a.md" << "r1.rtxt";
}

void TestCentralWorkspace::insertImagePopupGoesWithItsDocument()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // The program's own panels and insert-image popups.
    registerMarkdownPanels();
    registerRichTextPanels();
    ImageThumbnailsPopup::registerForEditors();
    Workspace ws;
    // Replaces the placeholder text in pic.png by a real picture, which the thumbnails need.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QVERIFY(picture.save(ws.path("pic.png")));
    // The layout makes both widgets children of the window and gives the workspace the spare
    // height. Both have to be really visible here, because the test follows the visibility of
    // editor and popup.
    auto *layout = new QVBoxLayout(&ws.window);
    layout->addWidget(ws.tabBar);
    layout->addWidget(ws.workspace.get(), 1);
    ws.window.resize(900, 600);
    ws.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ws.window));
    ws.open(first.toUtf8().constData());
    ws.open(second.toUtf8().constData());
    emit ws.tabBar->tabPressed(0);
    QCOMPARE(ws.currentName(), first);
    auto *panel = dynamic_cast<DocumentEditPanel *>(ws.workspace->pageAt(0));
    QVERIFY(panel);
    DocumentEdit *edit = panel->documentEdit();
    QTRY_VERIFY(edit->isVisible());
    // Text and file as they are before any picture is inserted, for comparison after the click on
    // the hidden document's popup.
    const QString before = panel->editorText();
    const QByteArray onDisk = DocumentPanelTest::textBytes(ws.path(first.toUtf8().constData()));

    // Ctrl+Shift+I opens the popup; the project's pictures arrive in it.
    QTest::keyClick(edit, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    auto *popup = qobject_cast<ImageThumbnailsPopup *>(edit->imageThumbnailsPopup());
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    // Delivers the list of pictures by hand under the project and document it belongs to, so the
    // test need not wait for it to be generated.
    emit SignalBus::get()->imageThumbnailsGenerated(ws.project, ws.path(first.toUtf8().constData()),
                                                    {ws.path("pic.png")});
    QTRY_COMPARE(popup->panel()->thumbnails().size(), 1);

    // Another tab becomes current: the popup goes with its editor.
    emit ws.tabBar->tabPressed(1);
    QCOMPARE(ws.currentName(), second);
    QTRY_VERIFY(!edit->isVisible());
    // Checked apart from the editor, since a popup is a window of its own and need not vanish with
    // the widget that opened it.
    QTRY_VERIFY(!popup->isVisible());

    // Brought back by whatever means, a click on its tile writes nothing
    // into the document that is not shown.
    popup->show();
    QVERIFY(popup->isVisible());
    QTest::mouseClick(popup->panel()->thumbnails().first(), Qt::LeftButton);
    // The click still closes the popup, although it inserts nothing.
    QVERIFY(!popup->isVisible());
    QCOMPARE(panel->editorText(), before);
    QCOMPARE(DocumentPanelTest::textBytes(ws.path(first.toUtf8().constData())), onDisk);

    // Shown again, the editor takes the picture from its popup as before.
    emit ws.tabBar->tabPressed(0);
    QTRY_VERIFY(edit->isVisible());
    QTest::keyClick(edit, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY(popup->isVisible());
    emit SignalBus::get()->imageThumbnailsGenerated(ws.project, ws.path(first.toUtf8().constData()),
                                                    {ws.path("pic.png")});
    // Still one tile after the second delivery: a new list replaces the earlier tiles instead of
    // adding to them.
    QTRY_COMPARE(popup->panel()->thumbnails().size(), 1);
    QTest::mouseClick(popup->panel()->thumbnails().first(), Qt::LeftButton);
    QTRY_VERIFY(panel->editorText() != before);
    // A changed text alone could be any edit, so the name of the picture is looked for as well; on
    // failure the text is printed.
    QVERIFY2(panel->editorText().contains(QStringLiteral("pic.png")), qPrintable(panel->editorText()));

    // The popup maker is shared by the editors of the whole process, so it is removed here before
    // the usual test panels return.
    DocumentEditAddOns::setImageThumbnailsPopupMaker({});
    WorkspaceTest::useTestPanels();
}

void TestCentralWorkspace::grabStates()
{
    // Without editors the third picture shows the note for a document that cannot be edited.
    WorkspaceTest::useTestPanels(false);
    Workspace ws;
    auto *layout = new QVBoxLayout(&ws.window);
    // No margins or gaps, so that the pictures show the tab bar and the workspace edge to edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ws.tabBar);
    layout->addWidget(ws.workspace.get(), 1);
    ws.window.resize(760, 460);
    ws.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ws.window));
    const QString folder = WidgetGrab::folder(QStringLiteral("workspace"));
    // The result is a description of what is wrong with the picture, and an empty one means that
    // it passed.
    QString fault = WidgetGrab::grabAndCheck(&ws.window, folder, QStringLiteral("1-help-background"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    ws.openFiles.addItem(QStringLiteral("Welcome"), OpenFileItem::WELCOME_PAGE, QStringLiteral(":/icons/quillory_simple.svg"));
    // The second row makes the tab bar appear, while the welcome page, added first, stays current
    // for the next picture.
    ws.open("a.md");
    // The bar appears after a delay; grabbing earlier could miss it. The window is shown here, so
    // isVisible() can be used.
    QTRY_VERIFY(ws.tabBar->isVisible());
    fault = WidgetGrab::grabAndCheck(&ws.window, folder, QStringLiteral("2-welcome"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    emit ws.tabBar->tabPressed(1);
    fault = WidgetGrab::grabAndCheck(&ws.window, folder, QStringLiteral("3-document-without-editor"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    WorkspaceTest::useTestPanels();
}

// The class with Q_OBJECT is defined in a source file, so the code that moc generates for it is
// included right after this.
QUILLORY_TEST_MAIN_GUI(TestCentralWorkspace)
#include "tst_centralworkspace.moc"
