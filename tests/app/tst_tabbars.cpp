/*
 * Drives the scrolling tab bar, the flat tab bar, the "more" button and the tab widget with mouse,
 * key and hover events, and compares their signals, geometry and colours with expected values.
 * Tests shared by the two bars run once per kind through a "flat" data column and a fixture that
 * forwards to the bar it built. Menus are answered by a script that must exist before the press
 * that opens one. Bars report by tab index and leave selection and removal to their owner, so
 * several tests play that owner themselves. Layout and deferred deletion are flushed by hand
 * wherever a later step depends on them.
 */
#include "app/widgets/CustomTabBar.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/widgets/CustomTabBarMoreButton.h"
#include "app/widgets/CustomTabButton.h"
#include "app/widgets/CustomTabButtonFlat.h"
#include "app/widgets/CustomTabWidget.h"
#include "appearance/scheme/Appearance.h"
#include "core/settings/PreferencesData.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "utils/widgets/ResizableElidedLabel.h"
#include "utils/widgets/SvgWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

const QString DOC_ICON = QStringLiteral(":/icons/file_text.svg");

// One of the two tab bars in a window of its own, with a line edit before it
// in the tab order. Both bars have the same signals, and their tabs the same
// children ("icon", "label", "closeIcon").
struct BarFixture
{
    // Builds just one of the two bars, and the forwarding methods below choose by which pointer is
    // set. The line edit takes 60 pixels and the layout has no margins or spacing, so the bar gets
    // exactly the given width: with 300 the window is 360 wide and the bar 300.
    BarFixture(bool flat, int tabs, int width = 400)
    {
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        lineEdit = new QLineEdit;
        lineEdit->setFixedWidth(60);
        layout->addWidget(lineEdit);
        if (flat)
            flatBar = new CustomTabBarFlat;
        else
            scrollingBar = new CustomTabBar;
        layout->addWidget(bar());
        for (int i = 0; i < tabs; ++i)
            addTab(QStringLiteral("doc%1.md").arg(i));
        window.resize(60 + width, 28);
    }

    // The cast gives both branches of the conditional a common type, since the two bar classes are
    // unrelated pointers to the compiler.
    QWidget *bar() const { return flatBar ? static_cast<QWidget *>(flatBar) : scrollingBar; }
    int addTab(const QString &text)
    {
        // The scrolling bar takes a third argument that the flat one lacks. The fixture passes
        // false, so the shared tests compare like with like.
        return flatBar ? flatBar->addTab(DOC_ICON, text) : scrollingBar->addTab(DOC_ICON, text, false);
    }
    QWidget *tab(int i) const
    {
        return flatBar ? static_cast<QWidget *>(flatBar->tabAt(i)) : scrollingBar->tabAt(i);
    }
    int count() const { return flatBar ? flatBar->count() : scrollingBar->count(); }
    void removeTabs(int first, int last)
    {
        flatBar ? flatBar->removeTabs(first, last) : scrollingBar->removeTabs(first, last);
    }
    void setCurrentIndex(int index)
    {
        flatBar ? flatBar->setCurrentIndex(index) : scrollingBar->setCurrentIndex(index);
    }
    int currentIndex() const { return flatBar ? flatBar->currentIndex() : scrollingBar->currentIndex(); }
    bool selected(int i) const { return flatBar ? flatBar->tabAt(i)->selected() : scrollingBar->tabAt(i)->selected(); }
    QString text(int i) const { return flatBar ? flatBar->tabAt(i)->text() : scrollingBar->tabAt(i)->text(); }
    void updateTab(int i, const QString &text)
    {
        flatBar ? flatBar->updateTab(i, DOC_ICON, text) : scrollingBar->updateTab(i, DOC_ICON, text, false);
    }
    // Searches the whole subtree of the tab by object name and gives null when nothing matches.
    // Callers use the result unchecked, so a renamed child breaks the tests here.
    QWidget *child(int i, const char *name) const { return tab(i)->findChild<QWidget *>(QLatin1String(name)); }

    bool show()
    {
        window.show();
        // click() goes through windowHandle(), which exists once the window has been shown, so a
        // test that clicks has to call show() first.
        return QTest::qWaitForWindowExposed(&window);
    }

    // A press and release as the window system delivers them: the widget under
    // the point gets them, and a right press also asks for a context menu.
    void click(QWidget *target, Qt::MouseButton button, QPoint local = QPoint(-1, -1))
    {
        // The point (-1, -1) stands for "no point given" and becomes the centre of the target. It
        // lies outside the widget, so it can't clash with a real spot such as (2, 2).
        if (local == QPoint(-1, -1))
            local = target->rect().center();
        // mapTo needs the target to be inside the window, and it reads the geometry of this
        // moment. After tabs are removed the layout has to be brought up to date first, or the
        // press lands where the tab used to be.
        const QPoint inWindow = target->mapTo(&window, local);
        // The event goes to the native window rather than to the target widget, so Qt does the hit
        // testing itself. A child that is transparent for mouse events is passed over here, which
        // a press sent straight to that child would not show.
        QTest::mousePress(window.windowHandle(), button, Qt::NoModifier, inWindow);
        QTest::mouseRelease(window.windowHandle(), button, Qt::NoModifier, inWindow);
    }

    // The widgets below are reparented to this window by its layout and are deleted with it, so
    // the raw pointers need no cleanup.
    QWidget window;
    QLineEdit *lineEdit = nullptr;
    // Both bar pointers have to start as null, because bar() and the other forwarders test flatBar
    // to decide which kind they are talking to.
    CustomTabBarFlat *flatBar = nullptr;
    CustomTabBar *scrollingBar = nullptr;
};

// Collects the first argument of every recorded emission. Comparing the whole list checks the
// number of emissions, their order and their indexes at once: {1} means one signal, for tab 1, and
// an empty list means no signal.
QList<int> indexesOf(const QSignalSpy &spy)
{
    QList<int> indexes;
    for (const QList<QVariant> &arguments : spy)
        indexes << arguments.first().toInt();
    return indexes;
}

// Declares the column alone; the caller adds the rows, as every row has to supply a value for each
// declared column.
void addBarKinds()
{
    QTest::addColumn<bool>("flat");
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot whose name ends in _data
// fills the table for the slot of the same name without that ending, which then runs once per row.
class TestTabBars : public QObject
{
    Q_OBJECT

private slots:
    void pressesReachTheTab_data();
    void pressesReachTheTab();
    void pressesAfterRemovals_data();
    void pressesAfterRemovals();
    void contextMenuCommands_data();
    void contextMenuCommands();
    void closeOthersDisabledWithOneTab_data();
    void closeOthersDisabledWithOneTab();
    void ownerRemovesTabFromMenuCommand_data();
    void ownerRemovesTabFromMenuCommand();
    void updateTabOutsideTheTabs_data();
    void updateTabOutsideTheTabs();
    void currentIndexSelectsOneTab_data();
    void currentIndexSelectsOneTab();
    void keyboard_data();
    void keyboard();
    void keyboardOpensMenu_data();
    void keyboardOpensMenu();

    void flatTabsShareTheWidth();
    void flatTabColors_data();
    void flatTabColors();
    void flatCloseIconShowsUnderThePointer();
    void flatBarFollowsAppearance();

    void scrollingBarMarginsAndRemovals();
    void scrollingTabFitsItsContents();
    void scrollingTabStyleSheet_data();
    void scrollingTabStyleSheet();
    void clippedIndexesOnResizeAndScroll();
    void overWideTabShowsItsCloseIcon();
    void moreButton();
    void tabWidget();
    void tabWidgetKeepsBarInStepAfterRemovals();
};

void TestTabBars::pressesReachTheTab_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<QString>("spot");
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("closing");
    // The row names are built with the kind in front, which keeps them unique across the two
    // passes of the loop: five spots for two kinds give ten rows.
    for (const bool flat : {true, false}) {
        const char *kind = flat ? "flat" : "scrolling";
        QTest::addRow("%s, icon", kind) << flat << "icon" << int(Qt::LeftButton) << true << false;
        QTest::addRow("%s, label", kind) << flat << "label" << int(Qt::LeftButton) << true << false;
        QTest::addRow("%s, edge", kind) << flat << "edge" << int(Qt::LeftButton) << true << false;
        QTest::addRow("%s, middle button", kind) << flat << "label" << int(Qt::MiddleButton) << true << false;
        // A press on the close icon must ask for closing and not count as a press of the tab as
        // well, or the owner would select a tab that is about to go.
        QTest::addRow("%s, close icon", kind) << flat << "closeIcon" << int(Qt::LeftButton) << false << true;
    }
}

void TestTabBars::pressesReachTheTab()
{
    QFETCH(bool, flat);
    QFETCH(QString, spot);
    QFETCH(int, button);
    QFETCH(bool, pressed);
    QFETCH(bool, closing);
    BarFixture fixture(flat, 3);
    fixture.setCurrentIndex(0);
    QVERIFY(fixture.show());
    // The signals are looked up by their text signature because bar() gives a plain QWidget. One
    // line then serves both bar classes, while a pointer to a member would need the exact type.
    QSignalSpy pressSpy(fixture.bar(), SIGNAL(tabPressed(int)));
    QSignalSpy closeSpy(fixture.bar(), SIGNAL(tabClosingRequested(int)));
    // "edge" isn't the name of a child, so it needs a branch of its own: a point near the corner
    // of the tab, instead of the centre of a child.
    if (spot == QLatin1String("edge"))
        fixture.click(fixture.tab(1), Qt::MouseButton(button), QPoint(2, 2));
    else
        fixture.click(fixture.child(1, spot.toLatin1().constData()), Qt::MouseButton(button));
    QCOMPARE(indexesOf(pressSpy), pressed ? QList<int>{1} : QList<int>());
    QCOMPARE(indexesOf(closeSpy), closing ? QList<int>{1} : QList<int>());
    // The bar reports; only its owner selects.
    QCOMPARE(fixture.currentIndex(), 0);
}

void TestTabBars::pressesAfterRemovals_data()
{
    addBarKinds();
    QTest::newRow("flat") << true;
    QTest::newRow("scrolling") << false;
}

void TestTabBars::pressesAfterRemovals()
{
    QFETCH(bool, flat);
    BarFixture fixture(flat, 4);
    QVERIFY(fixture.show());
    // The guarded pointer turns null when the tab is deleted, so the test can tell a tab that is
    // merely detached from one that is gone.
    QPointer<QWidget> removed = fixture.tab(0);
    QWidget *fourth = fixture.tab(3);
    // Of tabs 0 to 3 the first two go, so the old tab 3 now stands at index 1. The presses below
    // must report 1 and not 3, which shows that a tab doesn't keep the index it was added with.
    fixture.removeTabs(0, 1);
    QCOMPARE(fixture.count(), 2);
    QCOMPARE(fixture.tab(1), fourth);
    // Delivers the pending layout requests and nothing else. The clicks need the new geometry,
    // while the removed tab must stay alive for the checks on it further down.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QSignalSpy pressSpy(fixture.bar(), SIGNAL(tabPressed(int)));
    QSignalSpy closeSpy(fixture.bar(), SIGNAL(tabClosingRequested(int)));
    fixture.click(fixture.child(1, "label"), Qt::LeftButton);
    fixture.click(fixture.child(1, "closeIcon"), Qt::LeftButton);
    QCOMPARE(indexesOf(pressSpy), QList<int>{1});
    QCOMPARE(indexesOf(closeSpy), QList<int>{1});
    // A removed tab that still reports (before the event loop deletes it) reports -1.
    QVERIFY(removed);
    QVERIFY(!removed->parent());
    // Emits the tab's own signal by name, as if it had been pressed after its removal. The bar
    // can't find it among its tabs any more and has to cope with that.
    QMetaObject::invokeMethod(removed, "tabPressed");
    QCOMPARE(pressSpy.last().first().toInt(), -1);
    // Deferred deletions are asked for by type, since a plain round of event processing may leave
    // them waiting. After this the guarded pointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!removed);
    // A range that meets no tab removes nothing.
    fixture.removeTabs(2, 1);
    // The call above gives a reversed range, 2 to 1; this one is in order but starts beyond the
    // last index, which is 1.
    fixture.removeTabs(5, 9);
    QCOMPARE(fixture.count(), 2);
}

void TestTabBars::contextMenuCommands_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("signal");
    for (const bool flat : {true, false}) {
        const char *kind = flat ? "flat" : "scrolling";
        // SIGNAL() yields a plain string, so the signal to watch can travel through the table as
        // text and be turned back into a signature in the test.
        QTest::addRow("%s, close", kind) << flat << "Close" << SIGNAL(tabClosingRequested(int));
        QTest::addRow("%s, close others", kind) << flat << "Close Others" << SIGNAL(closingOthersRequested(int));
        QTest::addRow("%s, close all", kind) << flat << "Close All" << SIGNAL(closingAllRequested(int));
    }
}

void TestTabBars::contextMenuCommands()
{
    QFETCH(bool, flat);
    QFETCH(QString, entry);
    QFETCH(QString, signal);
    // Set up before anything is clicked, so that the menu is answered by the script instead of
    // waiting for a user. It also records what was shown and where.
    ScriptedModalCalls modal;
    modal.answers << entry;
    BarFixture fixture(flat, 3);
    QVERIFY(fixture.show());
    QSignalSpy pressSpy(fixture.bar(), SIGNAL(tabPressed(int)));
    QSignalSpy commandSpy(fixture.bar(), signal.toLatin1().constData());
    QSignalSpy othersSpy(fixture.bar(), SIGNAL(closingOthersRequested(int)));
    QWidget *label = fixture.child(2, "label");
    fixture.click(label, Qt::RightButton);
    // The right press is a press of the tab, and opens the menu where it was.
    QCOMPARE(indexesOf(pressSpy), QList<int>{2});
    // The menu has already been opened and answered when click() returns, so these records can be
    // compared without waiting.
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.first().kind, QStringLiteral("menu"));
    QCOMPARE(modal.calls.first().text, QStringLiteral("Close\nClose Others\nClose All"));
    QCOMPARE(modal.menuPositions.last(), label->mapToGlobal(label->rect().center()));
    // The command may arrive through the event loop after the menu has closed, so this comparison
    // polls instead of checking once.
    QTRY_COMPARE(indexesOf(commandSpy), QList<int>{2});
    // The two spies watch the same signal in the "Close Others" row. In the other rows this one
    // makes sure that the chosen command doesn't trigger its neighbour too.
    if (entry != QLatin1String("Close Others"))
        QCOMPARE(othersSpy.count(), 0);
}

void TestTabBars::closeOthersDisabledWithOneTab_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("tabs");
    QTest::addColumn<bool>("enabled");
    for (const bool flat : {true, false}) {
        const char *kind = flat ? "flat" : "scrolling";
        // With a single tab there are no others to close, so two tabs is the smallest number that
        // enables the entry.
        QTest::addRow("%s, one tab", kind) << flat << 1 << false;
        QTest::addRow("%s, two tabs", kind) << flat << 2 << true;
    }
}

void TestTabBars::closeOthersDisabledWithOneTab()
{
    QFETCH(bool, flat);
    QFETCH(int, tabs);
    QFETCH(bool, enabled);
    ScriptedModalCalls modal;
    QList<QAction *> actions;
    // The answer is a function here, not a text: it copies the actions of the live menu and picks
    // the second one, "Close Others", even when that is disabled. value(1) gives null if the menu
    // has fewer entries, and the size check below then fails in a readable way.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::MenuAnswer([&actions](QMenu &menu) {
        actions = menu.actions();
        return actions.value(1);
    }));
    BarFixture fixture(flat, tabs);
    QVERIFY(fixture.show());
    QSignalSpy othersSpy(fixture.bar(), SIGNAL(closingOthersRequested(int)));
    fixture.click(fixture.child(0, "label"), Qt::RightButton);
    // The actions are read after the menu has closed, so the test counts on them outliving the
    // call that showed them.
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Close Others"));
    QCOMPARE(actions.at(1)->isEnabled(), enabled);
    QVERIFY(actions.at(0)->isEnabled());
    QVERIFY(actions.at(2)->isEnabled());
    // The keys of the commands show in the menu.
    QCOMPARE(actions.at(0)->shortcut(), QKeySequence(QKeySequence::Close));
    QCOMPARE(actions.at(2)->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    QVERIFY(actions.at(0)->isShortcutVisibleInContextMenu());
    // Gives a queued command the chance to arrive. Without this the empty list expected for one
    // tab would prove nothing, as a late signal would be missed. For two tabs the expected list is
    // {0}, the tab that was clicked.
    QCoreApplication::processEvents();
    QCOMPARE(indexesOf(othersSpy), enabled ? QList<int>{0} : QList<int>());
}

void TestTabBars::ownerRemovesTabFromMenuCommand_data()
{
    // Takes over the same column and the same two rows, one for each kind of bar.
    pressesAfterRemovals_data();
}

void TestTabBars::ownerRemovesTabFromMenuCommand()
{
    // The owner closes the tab whose menu asked for it, and opens its menu
    // again: the menu is refilled for the tab that now holds the place.
    QFETCH(bool, flat);
    ScriptedModalCalls modal;
    // The answers are used up in order: the first right click gets "Close", the second "Close
    // All".
    modal.answers << QStringLiteral("Close") << QStringLiteral("Close All");
    BarFixture fixture(flat, 2);
    QVERIFY(fixture.show());
    QSignalSpy closeSpy(fixture.bar(), SIGNAL(tabClosingRequested(int)));
    QSignalSpy allSpy(fixture.bar(), SIGNAL(closingAllRequested(int)));
    // Starts at -2 because -1 is a value the bar can really report, for a tab it no longer holds.
    int removedIndex = -2;
    BarFixture *owner = &fixture;
    // Plays the owner and removes the tab while the bar is still emitting its request, so the bar
    // must not touch that tab once the signal returns.
    auto removeOne = [owner, &removedIndex](int index) {
        removedIndex = index;
        owner->removeTabs(index, index);
    };
    if (flat)
        QObject::connect(fixture.flatBar, &CustomTabBarFlat::tabClosingRequested, fixture.flatBar, removeOne);
    else
        QObject::connect(fixture.scrollingBar, &CustomTabBar::tabClosingRequested, fixture.scrollingBar, removeOne);
    fixture.click(fixture.child(0, "label"), Qt::RightButton);
    QTRY_COMPARE(removedIndex, 0);
    QCOMPARE(fixture.count(), 1);
    // The removed tab is deleted first and the layout brought up to date after it, so that the
    // second click finds the remaining tab in its new place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    fixture.click(fixture.child(0, "label"), Qt::RightButton);
    // The tab clicked now was added at index 1 and has moved to 0, so the command has to carry 0.
    QTRY_COMPARE(indexesOf(allSpy), QList<int>{0});
    QCOMPARE(modal.calls.size(), 2);
    // Still a single request: the second menu must not repeat the command of the first.
    QCOMPARE(indexesOf(closeSpy), QList<int>{0});
}

void TestTabBars::updateTabOutsideTheTabs_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("texts");
    for (const bool flat : {true, false}) {
        const char *kind = flat ? "flat" : "scrolling";
        // Two tabs make 0 and 1 the valid indexes. The rows take both of them and the nearest
        // values outside, -1 and 2, for which the texts must stay as they were.
        QTest::addRow("%s, first", kind) << flat << 0 << QStringList{"new.md", "doc1.md"};
        QTest::addRow("%s, last", kind) << flat << 1 << QStringList{"doc0.md", "new.md"};
        QTest::addRow("%s, below 0", kind) << flat << -1 << QStringList{"doc0.md", "doc1.md"};
        QTest::addRow("%s, the count", kind) << flat << 2 << QStringList{"doc0.md", "doc1.md"};
    }
}

void TestTabBars::updateTabOutsideTheTabs()
{
    QFETCH(bool, flat);
    QFETCH(int, index);
    QFETCH(QStringList, texts);
    BarFixture fixture(flat, 2);
    fixture.updateTab(index, QStringLiteral("new.md"));
    // The extra parentheses keep the macro from taking the comma inside the braces as the end of
    // its first argument.
    QCOMPARE((QStringList{fixture.text(0), fixture.text(1)}), texts);
}

void TestTabBars::currentIndexSelectsOneTab_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("index");
    for (const bool flat : {true, false}) {
        const char *kind = flat ? "flat" : "scrolling";
        QTest::addRow("%s, middle", kind) << flat << 1;
        QTest::addRow("%s, none", kind) << flat << -1;
        // An index beyond the tabs is stored as given and not clamped: currentIndex() must give
        // back 5 although the last tab is 2.
        QTest::addRow("%s, past the end", kind) << flat << 5;
    }
}

void TestTabBars::currentIndexSelectsOneTab()
{
    QFETCH(bool, flat);
    QFETCH(int, index);
    BarFixture fixture(flat, 3);
    QSignalSpy pressSpy(fixture.bar(), SIGNAL(tabPressed(int)));
    // Selects another tab first, so the next call has something to deselect. Otherwise the rows
    // for -1 and 5 would pass on a bar that had not selected anything yet.
    fixture.setCurrentIndex(2);
    fixture.setCurrentIndex(index);
    QCOMPARE(fixture.currentIndex(), index);
    // For -1 and 5 the comparison is false for all three tabs, so none may be selected. For 1 it
    // is true for the middle tab alone.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(fixture.selected(i), i == index);
    QCOMPARE(pressSpy.count(), 0);
    // Removing tabs leaves the stored index for the owner to set again.
    fixture.removeTabs(0, 0);
    // In the "middle" row the index stays 1 although the tab it meant has moved to 0.
    QCOMPARE(fixture.currentIndex(), index);
}

void TestTabBars::keyboard_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Holds the index the bar should report, or -1 when the key must not produce a signal.
    QTest::addColumn<int>("pressed");
    for (const bool flat : {true, false}) {
        const char *kind = flat ? "flat" : "scrolling";
        // The fixture has three tabs, so right from 1 gives 2, and right from 2 stays silent
        // instead of wrapping round to 0.
        QTest::addRow("%s, right", kind) << flat << 1 << int(Qt::Key_Right) << 0 << 2;
        QTest::addRow("%s, right at the end", kind) << flat << 2 << int(Qt::Key_Right) << 0 << -1;
        QTest::addRow("%s, left", kind) << flat << 1 << int(Qt::Key_Left) << 0 << 0;
        QTest::addRow("%s, left at the start", kind) << flat << 0 << int(Qt::Key_Left) << 0 << -1;
        QTest::addRow("%s, home", kind) << flat << 2 << int(Qt::Key_Home) << 0 << 0;
        QTest::addRow("%s, end", kind) << flat << 0 << int(Qt::Key_End) << 0 << 2;
        // Without a current tab the step to the right starts from -1, and -1 + 1 gives the first
        // tab.
        QTest::addRow("%s, right without a current tab", kind) << flat << -1 << int(Qt::Key_Right) << 0 << 0;
        // The arrow counts without modifiers only; together with Ctrl it is left alone, like a key
        // the bar has no use for.
        QTest::addRow("%s, ctrl+right", kind) << flat << 1 << int(Qt::Key_Right) << int(Qt::ControlModifier) << -1;
        QTest::addRow("%s, a letter", kind) << flat << 1 << int(Qt::Key_A) << 0 << -1;
    }
}

void TestTabBars::keyboard()
{
    QFETCH(bool, flat);
    QFETCH(int, current);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, pressed);
    BarFixture fixture(flat, 3);
    fixture.setCurrentIndex(current);
    QVERIFY(fixture.show());
    // The bar is the next stop after the line edit.
    fixture.lineEdit->setFocus();
    QTest::keyClick(&fixture.window, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), fixture.bar());
    QSignalSpy pressSpy(fixture.bar(), SIGNAL(tabPressed(int)));
    QTest::keyClick(fixture.bar(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(indexesOf(pressSpy), pressed >= 0 ? QList<int>{pressed} : QList<int>());
    // The key asks for a tab in the same way as a mouse press does, so the current index is
    // unchanged until an owner sets it.
    QCOMPARE(fixture.currentIndex(), current);
}

void TestTabBars::keyboardOpensMenu_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    for (const bool flat : {true, false}) {
        const char *kind = flat ? "flat" : "scrolling";
        QTest::addRow("%s, menu key", kind) << flat << int(Qt::Key_Menu) << 0;
        QTest::addRow("%s, shift+F10", kind) << flat << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }
}

void TestTabBars::keyboardOpensMenu()
{
    QFETCH(bool, flat);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    ScriptedModalCalls modal;
    // One answer is enough, because the first key press below must not open a menu and so leaves
    // it for the second.
    modal.answers << QStringLiteral("Close");
    BarFixture fixture(flat, 3);
    QVERIFY(fixture.show());
    // The focus mark checked below needs two things, the focus on the bar and a current tab. The
    // focus comes first here and the current tab later.
    fixture.bar()->setFocus();
    QSignalSpy closeSpy(fixture.bar(), SIGNAL(tabClosingRequested(int)));
    // Without a current tab there is nothing to open a menu for.
    QTest::keyClick(fixture.bar(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(modal.calls.size(), 0);
    fixture.setCurrentIndex(1);
    // The current tab shows that the keys work on it.
    QVERIFY(flat ? fixture.flatBar->tabAt(1)->focusMarked() : fixture.scrollingBar->tabAt(1)->focusMarked());
    QVERIFY(flat ? !fixture.flatBar->tabAt(0)->focusMarked() : !fixture.scrollingBar->tabAt(0)->focusMarked());
    QTest::keyClick(fixture.bar(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(modal.calls.size(), 1);
    // A key press has no pointer position, so the menu opens at the lower left corner of the
    // current tab.
    QCOMPARE(modal.menuPositions.last(), fixture.tab(1)->mapToGlobal(fixture.tab(1)->rect().bottomLeft()));
    QTRY_COMPARE(indexesOf(closeSpy), QList<int>{1});
    // Moving the focus away must take the mark off the tab, although it is still the current one.
    fixture.lineEdit->setFocus();
    QVERIFY(flat ? !fixture.flatBar->tabAt(1)->focusMarked() : !fixture.scrollingBar->tabAt(1)->focusMarked());
}

// The width is split evenly: 300 for three tabs gives 100 each, and a fourth brings that down to
// 300 / 4 = 75, however long its text is.
void TestTabBars::flatTabsShareTheWidth()
{
    BarFixture fixture(true, 3, 300);
    QVERIFY(fixture.show());
    CustomTabBarFlat *bar = fixture.flatBar;
    QCOMPARE(bar->height(), 28);
    QCOMPARE(bar->bottomBorderWidth(), 1.0);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(bar->tabAt(i)->width(), 100);
        QCOMPARE(bar->tabAt(i)->height(), 28);
    }
    QCOMPARE(bar->addTab(DOC_ICON, QStringLiteral("a-very-long-document-name-that-cannot-fit.md")), 3);
    // Adding a tab to a visible bar changes the widths when the layout request is handled, so the
    // new width is waited for.
    QTRY_COMPARE(bar->tabAt(3)->width(), 75);
    auto *label = bar->tabAt(3)->findChild<ResizableElidedLabel *>(QStringLiteral("label"));
    // 0x2026 is the ellipsis character, which shows that the label cuts its text instead of
    // widening the tab.
    QVERIFY(label->elidedText().endsWith(QChar(0x2026)));
    CustomTabButtonFlat *tab = bar->tabAt(0);
    QCOMPARE(tab->objectName(), QStringLiteral("CustomTabButtonFlat"));
    QCOMPARE(tab->closeIcon()->svgFilename(), QStringLiteral(":/icons/close.svg"));
    QCOMPARE(tab->closeIcon()->size(), QSize(14, 14));
    // The icon lets the mouse through, so a press on it reaches the tab beneath.
    QVERIFY(tab->findChild<SvgWidget *>(QStringLiteral("icon"))->testAttribute(Qt::WA_TransparentForMouseEvents));
}

void TestTabBars::flatTabColors_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("not selected") << false;
    QTest::newRow("selected") << true;
}

// Compares the colour properties and then the painted pixels, since a property may be right while
// the painting ignores it.
void TestTabBars::flatTabColors()
{
    QFETCH(bool, selected);
    const Appearance *appearance = Appearance::current();
    CustomTabButtonFlat tab(DOC_ICON, QStringLiteral("notes.md"));
    tab.setSelected(selected);
    const QColor text = selected ? appearance->tabBarForegroundSelected : appearance->tabBarForeground;
    const QColor background = selected ? appearance->tabBarBackgroundSelected : appearance->tabBarBackground;
    const QColor border = selected ? appearance->tabBarBorderColorSelected : appearance->tabBarBorderColor;
    QCOMPARE(tab.backgroundColor(), background);
    QCOMPARE(tab.backgroundColorHovered(), appearance->tabBarBackgroundHovered);
    QCOMPARE(tab.topBorderColor(), border);
    QCOMPARE(tab.rightBorderColor(), border);
    QCOMPARE(tab.bottomBorderColorHovered(), border);
    QCOMPARE(tab.rightBorderWidth(), 1.0);
    QCOMPARE(tab.bottomBorderWidth(), 1.0);
    auto *label = tab.findChild<ResizableElidedLabel *>(QStringLiteral("label"));
    QCOMPARE(label->color(), text);
    QCOMPARE(label->styleSheet(),
             QStringLiteral("color: %1;background-color: %2;").arg(text.name(), background.name()));
    // The tab has no parent or layout to size it, so it gets its size here; grab() then renders it
    // without showing it.
    tab.resize(200, 28);
    const QImage image = tab.grab().toImage();
    // The row 14 is half the height of 28. Column 3 lies in the background left of the contents,
    // and 199 is the last of 200 columns, where the border of width 1 is drawn. The numbers hold
    // when one image pixel stands for one widget pixel.
    QCOMPARE(image.pixelColor(3, 14), background);
    QCOMPARE(image.pixelColor(199, 14), border);
    // The hovered background shows under the pointer, and goes with it.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&tab, &enter);
    QCOMPARE(tab.grab().toImage().pixelColor(3, 14), appearance->tabBarBackgroundHovered);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tab, &leave);
    QCOMPARE(tab.grab().toImage().pixelColor(3, 14), background);
}

// The icon is hidden by painting it transparent, so it keeps its place in the tab. Enter and leave
// events are sent by hand, which makes the result independent of where the real pointer is.
void TestTabBars::flatCloseIconShowsUnderThePointer()
{
    const Appearance *appearance = Appearance::current();
    CustomTabButtonFlat tab(DOC_ICON, QStringLiteral("notes.md"));
    SvgWidget *closeIcon = tab.closeIcon();
    QCOMPARE(closeIcon->currentIconColor(), QColor(Qt::transparent));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&tab, &enter);
    QCOMPARE(closeIcon->currentIconColor(), appearance->tabBarCloseIconColor);
    // Guards the comparison above: two invalid colours would be equal as well, and the icon could
    // stay unseen without the test noticing.
    QVERIFY(appearance->tabBarCloseIconColor.isValid());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tab, &leave);
    QCOMPARE(closeIcon->currentIconColor(), QColor(Qt::transparent));
    // Selecting under the pointer resets the icon until the next enter.
    QApplication::sendEvent(&tab, &enter);
    tab.setSelected(true);
    QCOMPARE(closeIcon->currentIconColor(), QColor(Qt::transparent));
    QApplication::sendEvent(&tab, &leave);
    // Leave and enter again: the second enter brings the colour back, so selection doesn't switch
    // the hover effect off for good.
    QApplication::sendEvent(&tab, &enter);
    QCOMPARE(closeIcon->currentIconColor(), appearance->tabBarCloseIconColor);
}

// Changes the shared appearance object in place, so the old colours are kept and put back at the
// end, with the signal sent again for whoever listens.
void TestTabBars::flatBarFollowsAppearance()
{
    Appearance *appearance = Appearance::current();
    CustomTabBarFlat bar;
    bar.addTab(DOC_ICON, QStringLiteral("a.md"));
    bar.addTab(DOC_ICON, QStringLiteral("b.md"));
    bar.setCurrentIndex(0);
    QCOMPARE(bar.topBorderColor(), appearance->separatorColor);
    QCOMPARE(bar.bottomBorderColor(), appearance->separatorColor);
    const QColor before = appearance->tabBarBackground;
    const QColor beforeSelected = appearance->tabBarBackgroundSelected;
    appearance->tabBarBackground = QColor("#102030");
    appearance->tabBarBackgroundSelected = QColor("#405060");
    // Writing the colours tells nobody, so the bar refreshes when this signal comes. It is emitted
    // here on behalf of the preferences object.
    emit PreferencesData::get()->currentAppearanceChanged();
    QCOMPARE(bar.styleSheet(), QStringLiteral("background-color: #102030;"));
    // Tab 0 is the current one and must take the new selected colour, while tab 1 takes the plain
    // one. The refresh therefore has to keep the selection.
    QCOMPARE(bar.tabAt(0)->backgroundColor(), QColor("#405060"));
    QCOMPARE(bar.tabAt(1)->backgroundColor(), QColor("#102030"));
    appearance->tabBarBackground = before;
    appearance->tabBarBackgroundSelected = beforeSelected;
    emit PreferencesData::get()->currentAppearanceChanged();
    QCOMPARE(bar.tabAt(1)->backgroundColor(), before);
}

void TestTabBars::scrollingBarMarginsAndRemovals()
{
    CustomTabBar bar;
    QCOMPARE(bar.height(), 28);
    QCOMPARE(bar.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(bar.addTab(DOC_ICON, QStringLiteral("a.md"), false), 0);
    // The left margin of 1 exists while there are tabs and goes back to 0 with the last of them,
    // as checked further down.
    QCOMPARE(bar.layout()->contentsMargins(), QMargins(1, 0, 0, 0));
    QCOMPARE(bar.addTab(DOC_ICON, QStringLiteral("b.md"), false), 1);
    QCOMPARE(bar.addTab(DOC_ICON, QStringLiteral("c.md"), false), 2);
    // New tabs go before the trailing stretch.
    auto *row = bar.findChild<QWidget *>(QStringLiteral("tabsContainer"))->layout();
    // Three tabs and the stretch make four items. The stretch has to remain last, at index 3, to
    // keep the tabs packed to the left.
    QCOMPARE(row->count(), 4);
    QCOMPARE(row->itemAt(2)->widget(), bar.tabAt(2));
    QVERIFY(row->itemAt(3)->spacerItem());
    bar.setCurrentIndex(1);
    // Created after the current index is set, so that whatever this reports isn't counted against
    // the removals.
    QSignalSpy clippedSpy(&bar, &CustomTabBar::clippedIndexesChanged);
    bar.removeTabs(2, 1);
    QCOMPARE(bar.count(), 3);
    // The range includes both ends, so 0 to 2 empties the bar. The stored index stays 1 even then.
    bar.removeTabs(0, bar.count() - 1);
    QCOMPARE(bar.count(), 0);
    QCOMPARE(bar.currentIndex(), 1);
    QCOMPARE(bar.layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(clippedSpy.count(), 0);
    // An index without a tab counts as not clipped, whether it is just past the end of the empty
    // bar or negative.
    QVERIFY(!bar.isClipped(0));
    QVERIFY(!bar.isClipped(-1));
    bar.setZeroHeight();
    QCOMPARE(bar.height(), 0);
    bar.setNormalHeight();
    QCOMPARE(bar.height(), 28);
}

void TestTabBars::scrollingTabFitsItsContents()
{
    CustomTabButton tab(DOC_ICON, QStringLiteral("notes.md"), false);
    const int width = tab.width();
    // Equal minimum and maximum fix the width, so the row can't squeeze the tab and has to scroll
    // instead.
    QCOMPARE(tab.minimumWidth(), width);
    QCOMPARE(tab.maximumWidth(), width);
    // 5 + 16 + 3 + text + 3 + 14 + 5
    QCOMPARE(width, 46 + tab.label()->sizeHint().width());
    // New text alone leaves the width as it was; the fixed width is computed again when
    // adjustWidth() is called. A caller that changes the text has to do both.
    tab.setText(QStringLiteral("a much longer name for the same document.md"));
    QCOMPARE(tab.width(), width);
    tab.adjustWidth();
    QVERIFY(tab.width() > width);
    QCOMPARE(tab.minimumWidth(), tab.maximumWidth());
    QCOMPARE(tab.height(), 28);
}

void TestTabBars::scrollingTabStyleSheet_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("preview");
    QTest::newRow("plain") << false << false;
    QTest::newRow("selected") << true << false;
    QTest::newRow("preview") << false << true;
    QTest::newRow("selected preview") << true << true;
}

void TestTabBars::scrollingTabStyleSheet()
{
    QFETCH(bool, selected);
    QFETCH(bool, preview);
    const Appearance *appearance = Appearance::current();
    CustomTabButton tab(DOC_ICON, QStringLiteral("notes.md"), preview);
    tab.setSelected(selected);
    const QColor text = selected ? appearance->tabBarForegroundSelected : appearance->tabBarForeground;
    const QColor background = selected ? appearance->tabBarBackgroundSelected : appearance->tabBarBackground;
    // The style sheet is compared as an exact string, so the order of its parts and the missing
    // semicolon after the italic part matter as much as the colours.
    QString expected = QStringLiteral("color: %1;background-color: %2;").arg(text.name(), background.name());
    if (preview)
        expected += QStringLiteral("font-style: italic");
    QCOMPARE(tab.label()->styleSheet(), expected);
    QCOMPARE(tab.backgroundColor(), background);
    // Unlike a flat tab, this one has no hover colour of its own and uses its current background
    // for both.
    QCOMPARE(tab.backgroundColorHovered(), background);
    QCOMPARE(tab.rightBorderColor(), appearance->separatorColor);
    auto *closeIcon = qobject_cast<SvgWidget *>(tab.closeIcon());
    QCOMPARE(closeIcon->currentIconColor(), appearance->foreground);
    // The close icon keeps the foreground colour under the pointer.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(closeIcon, &enter);
    QCOMPARE(closeIcon->currentIconColor(), appearance->foreground);
    // Flipping the mode must change the style at once: rows that start in preview lose the italic
    // part, and the others gain it.
    tab.setPreviewMode(!preview);
    QCOMPARE(tab.label()->styleSheet().endsWith(QLatin1String("font-style: italic")), !preview);
}

void TestTabBars::clippedIndexesOnResizeAndScroll()
{
    BarFixture fixture(false, 6, 200);
    CustomTabBar *bar = fixture.scrollingBar;
    bar->setScrollDelay(0);
    QVERIFY(fixture.show());
    const int tabWidth = bar->tabAt(0)->width();
    // The test makes sense only if the tabs don't fit. Their width depends on the font, so this is
    // checked instead of assumed.
    QVERIFY(6 * tabWidth > 200);
    QSignalSpy clippedSpy(bar, &CustomTabBar::clippedIndexesChanged);
    // With no current tab a resize reports nothing.
    fixture.window.resize(60 + 260, 28);
    QTRY_COMPARE(bar->width(), 260);
    QCOMPARE(clippedSpy.count(), 0);
    QList<int> expected;
    for (int i = 0; i < 6; ++i) {
        const QRect geometry = bar->tabAt(i)->geometry();
        // Works out the rule independently of the bar. QRect::right() is one less than the true
        // edge, hence the + 1 on the tab, and a small overhang is tolerated: with an area at 0
        // that is 260 wide the limit is 259 + 2 = 261, so a tab ending at 261 still counts as
        // visible and one ending at 262 is clipped. The left side can be ignored while the row is
        // unscrolled.
        if (geometry.right() + 1 > bar->scrollArea()->geometry().right() + 2)
            expected << i;
    }
    // The bar has grown from 200 to 260 since the first width check, so this makes sure that
    // something is still clipped and the comparison isn't between two empty lists.
    QVERIFY(!expected.isEmpty());
    QVERIFY(!expected.contains(0));
    QCOMPARE(bar->clippedIndexes(), expected);
    // Scrolling always reports.
    QScrollBar *scrollBar = bar->scrollArea()->horizontalScrollBar();
    scrollBar->setValue(scrollBar->maximum());
    QCOMPARE(clippedSpy.count(), 1);
    // The signal carries the new list itself, unpacked here from the recorded argument. At the far
    // right the first tab is cut off and the last one is fully in view.
    const QList<int> afterScroll = clippedSpy.last().first().value<QList<int>>();
    QVERIFY(afterScroll.contains(0));
    QVERIFY(!afterScroll.contains(5));
    // One pixel of scrolling is enough for tab 0 to count as clipped on the left.
    scrollBar->setValue(1);
    QCOMPARE(clippedSpy.count(), 2);
    QVERIFY(clippedSpy.last().first().value<QList<int>>().contains(0));
    // With a current tab, a resize reports and brings that tab into view.
    bar->setCurrentIndex(5);
    fixture.window.resize(60 + 240, 28);
    // At least 3 and not exactly 3, because bringing the tab into view scrolls the row, and that
    // can report again.
    QTRY_VERIFY(clippedSpy.count() >= 3);
    QTRY_VERIFY(!bar->isClipped(5));
}

void TestTabBars::overWideTabShowsItsCloseIcon()
{
    // Starts without tabs, so the test can choose one text that fits and one that is wider than
    // the bar.
    BarFixture fixture(false, 0, 150);
    CustomTabBar *bar = fixture.scrollingBar;
    fixture.addTab(QStringLiteral("short.md"));
    fixture.addTab(QStringLiteral("a document name far too long for the whole row of tabs.md"));
    QVERIFY(fixture.show());
    auto *tab = bar->tabAt(1);
    // Such a tab can't be shown whole at any scroll position, so one of its ends has to be given
    // up.
    QVERIFY(tab->width() > bar->scrollArea()->width());
    QCOMPARE(bar->scrollArea()->horizontalScrollBar()->value(), 0);
    bar->setCurrentIndex(1);
    QWidget *viewport = bar->scrollArea()->viewport();
    QTRY_VERIFY(bar->scrollArea()->horizontalScrollBar()->value() > 0);
    // Maps the icon into viewport coordinates, which already take the scrolling into account. Full
    // containment means that the end with the close icon is the one kept in view.
    const QRect closeIcon(tab->closeIcon()->mapTo(viewport, QPoint(0, 0)), tab->closeIcon()->size());
    QVERIFY(viewport->rect().contains(closeIcon));
}

void TestTabBars::moreButton()
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *before = new QLineEdit;
    layout->addWidget(before);
    auto *more = new CustomTabBarMoreButton;
    layout->addWidget(more);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(more->height(), 28);
    QCOMPARE(more->leftBorderWidth(), 1.0);
    more->setCount(12);
    QCOMPARE(more->countText(), QStringLiteral("12"));
    QSignalSpy pressSpy(more, &CustomTabBarMoreButton::mousePressed);
    // A press on any part of it, its icons and count included, reaches it.
    for (const char *name : {"iconDownArrow", "iconListIndicator", "labelCount"}) {
        auto *child = more->findChild<QWidget *>(QLatin1String(name));
        // The children let the mouse through, so the press lands on the button itself. That is
        // also why the position in the signal can be compared with the spot that was pressed, in
        // global coordinates.
        QVERIFY(child->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QPoint inWindow = child->mapTo(&window, child->rect().center());
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, inWindow);
        QCOMPARE(pressSpy.last().first().toPoint(), window.mapToGlobal(inWindow));
    }
    QCOMPARE(pressSpy.count(), 3);
    // Reached with Tab; Space and Return press it, its list opening below it.
    before->setFocus();
    QTest::keyClick(&window, Qt::Key_Tab);
    QVERIFY(more->hasFocus());
    QTest::keyClick(more, Qt::Key_Space);
    QTest::keyClick(more, Qt::Key_Return);
    QTest::keyClick(more, Qt::Key_Down);
    // Three mouse presses plus Space and Return make 5; the Down key must not add a sixth.
    QCOMPARE(pressSpy.count(), 5);
    // A key press carries no position, so the button gives its own lower left corner.
    QCOMPARE(pressSpy.last().first().toPoint(), more->mapToGlobal(QPoint(0, more->height())));
}

void TestTabBars::tabWidget()
{
    CustomTabWidget widget;
    widget.resize(400, 300);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    CustomTabBar *bar = widget.tabBar();
    // A widget without pages hides its bar. The first page brings it out, and removing the last
    // one hides it again.
    QVERIFY(bar->isHidden());
    QCOMPARE(widget.buttonMore(), bar->buttonMore());
    QCOMPARE(widget.stackedWidget()->lineWidth(), 0);
    auto *first = new QLabel(QStringLiteral("first"));
    auto *second = new QLabel(QStringLiteral("second"));
    auto *third = new QLabel(QStringLiteral("third"));
    QCOMPARE(widget.addTab(first, DOC_ICON, QStringLiteral("Output"), false), 0);
    QVERIFY(!bar->isHidden());
    QCOMPARE(widget.addTab(second, DOC_ICON, QStringLiteral("Log"), false), 1);
    QCOMPARE(widget.addTab(third, DOC_ICON, QStringLiteral("Preview"), true), 2);
    // The first page added becomes the current one, and the two added after it don't take its
    // place.
    QCOMPARE(widget.currentIndex(), 0);
    QCOMPARE(bar->currentIndex(), 0);
    QVERIFY(bar->tabAt(0)->selected());
    // A press on a tab shows its page, and the bar follows the stack.
    QTest::mousePress(bar->tabAt(2)->label(), Qt::LeftButton);
    QCOMPARE(widget.currentIndex(), 2);
    QCOMPARE(bar->currentIndex(), 2);
    QVERIFY(bar->tabAt(2)->selected());
    widget.setCurrentIndex(1);
    QCOMPARE(widget.stackedWidget()->currentWidget(), second);
    QVERIFY(bar->tabAt(1)->selected());
    // Keys on the bar go the same way.
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_Right);
    // Right from tab 1 asks for tab 2. The bar alone would merely report this; the tab widget is
    // the owner that carries it out.
    QCOMPARE(widget.currentIndex(), 2);
    // Removed pages stay alive: they belong to the caller.
    QPointer<QLabel> kept = third;
    // The range takes away the current page, 2, together with 1, leaving the first page and a
    // visible bar.
    widget.removeTabs(1, 2);
    // Had removeTabs() scheduled the pages for deletion, it would happen here and the guarded
    // pointer would be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(kept);
    QCOMPARE(widget.stackedWidget()->count(), 1);
    QCOMPARE(bar->count(), 1);
    QVERIFY(!bar->isHidden());
    widget.removeTabs(0, 0);
    QVERIFY(bar->isHidden());
    // The pages have been taken out of the widget by now, so the test deletes them itself.
    delete second;
    delete third;
    delete first;
}

void TestTabBars::tabWidgetKeepsBarInStepAfterRemovals()
{
    CustomTabWidget widget;
    // The pages live on the stack, so the tab widget must not delete them. They are declared after
    // it and are destroyed before it.
    QLabel pages[3];
    for (QLabel &page : pages)
        widget.addTab(&page, DOC_ICON, QStringLiteral("page"), false);
    widget.setCurrentIndex(2);
    // The page before the current one goes: the same page stays current, now
    // at index 1, and its tab stays the selected one.
    widget.removeTabs(0, 0);
    QCOMPARE(widget.stackedWidget()->currentWidget(), &pages[2]);
    // Removing page 0 shifts the current page from 2 to 1. The stack moves its index by itself
    // while the bar keeps the stored one, so the tab widget has to pass the new index on.
    QCOMPARE(widget.currentIndex(), 1);
    QCOMPARE(widget.tabBar()->currentIndex(), 1);
    QVERIFY(widget.tabBar()->tabAt(1)->selected());
    QVERIFY(!widget.tabBar()->tabAt(0)->selected());
    // Takes the remaining pages out while both sides still exist, so the widget has no tabs left
    // when the array goes out of scope.
    widget.removeTabs(0, 1);
}


// The test class is declared in a source file, so its generated meta-object code is included at
// the very end, where the class is already known.
QUILLORY_TEST_MAIN_GUI(TestTabBars)
#include "tst_tabbars.moc"
