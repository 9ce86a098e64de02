// The main window's answers to outside changes on disk, the hosting account,
// the tray's preferences entry and requests for the appearance editor.

#include "ToolbarTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "app/appearanceedit/AppearanceEditDialog.h"
#include "app/mainwindow/MainMenuCommands.h"
#include "app/mainwindow/MainWindow.h"
#include "app/preferences/PreferencesDialog.h"
#include "app/shell/SignalBus.h"
#include "app/worker/OwnFileChanges.h"
#include "core/account/AccountInfo.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"
#include "utils/fsmonitor/FileSystemMonitor.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Each test builds a fresh main window, emits a signal on one of the application's shared objects
// and checks how the window answers. Those objects are used by one test after another, so a test
// that changes their state puts it back at its end.
class TestWindowReactions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void outsideChangesRelayedOwnChangesNot_data();
    void outsideChangesRelayedOwnChangesNot();
    void loginBringsTheWindowBack();
    void trayPreferencesShowTheWindowAndTheDialog();
    void oneAppearanceEditorAtATime();

private:
};

// Qt Test calls this before each test function and before each data row, so the relay test alone
// passes through here 22 times.
void TestWindowReactions::init()
{
    WorkspaceTest::useTestPanels();
    ToolbarTest::useAppearance(QStringLiteral("Light"));
}

void TestWindowReactions::cleanupTestCase()
{
    // Switches off, once after the last test, what init() switched on.
    WorkspaceTest::useTestPanels(false);
}

void TestWindowReactions::outsideChangesRelayedOwnChangesNot_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("appActive");
    // A fourth value, "temporary", registers nothing as touched. It only gives the reported file a
    // suffixed name, so with the window active that name has to be enough to hold the report back.
    QTest::addColumn<QString>("ownPath"); // what the application touched itself: "", "file", "folder"
    QTest::addColumn<bool>("relayed");
    // Five rows for each of the four kinds of change, and the two temporary-file rows after the
    // loop, make 22. A report is held back only when the window is active and the path counts as
    // the application's own.
    for (const char *change : {"added", "renamed", "modified", "deleted"}) {
        QTest::addRow("%s in the background", change) << change << false << "" << true;
        // Another program's change reaches the tree also while the window has the focus.
        QTest::addRow("%s by another program while the window is active", change) << change << true << "" << true;
        QTest::addRow("%s by the application while the window is active", change) << change << true << "file" << false;
        QTest::addRow("%s inside a folder the application changes", change) << change << true << "folder" << false;
        // In the background every report counts, as it always did.
        QTest::addRow("%s by the application in the background", change) << change << false << "file" << true;
    }
    // A save's temporary file beside the document comes and goes while the
    // user types: the application's own.
    QTest::addRow("added: a save's temporary file") << "added" << true << "temporary" << false;
    QTest::addRow("deleted: a save's temporary file") << "deleted" << true << "temporary" << false;
}

void TestWindowReactions::outsideChangesRelayedOwnChangesNot()
{
    QFETCH(QString, change);
    QFETCH(bool, appActive);
    QFETCH(QString, ownPath);
    QFETCH(bool, relayed);
    auto window = WorkspaceTest::makeMainWindow();
    if (appActive) {
        window->show();
        QApplication::setActiveWindow(window.get());
        // Activation may arrive through the event loop, so this waits for it instead of checking
        // once.
        QTRY_VERIFY(QApplication::activeWindow() == window.get());
    } else {
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());
    }

    SignalBus *bus = SignalBus::get();
    // All four signals are watched in every row, so a change relayed as the wrong kind is noticed
    // too.
    QSignalSpy added(bus, &SignalBus::fileAddedExternally);
    QSignalSpy renamed(bus, &SignalBus::fileRenamedExternally);
    QSignalSpy modified(bus, &SignalBus::fileModifiedExternally);
    QSignalSpy deleted(bus, &SignalBus::fileDeletedExternally);
    const QString document = TestEnvironment::homePath() + QStringLiteral("/notes/a.md");
    QVERIFY(QDir().mkpath(TestEnvironment::homePath() + QStringLiteral("/notes")));
    {
        QFile file(document);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The temporary name is a.md.x7Qa2B: the document's full name, a dot and six characters, the
    // form QSaveFile gives its temporary files.
    const QString path = ownPath == QLatin1String("temporary") ? document + QStringLiteral(".x7Qa2B") : document;
    const QString newPath = TestEnvironment::homePath() + QStringLiteral("/notes/b.md");
    // A grace long enough for the test, never reached by its run.
    OwnFileChanges::get()->setGraceMs(60000);
    // A rename is registered under its new name alone, which must hold the report back although
    // the old path was never touched. The folder case touches only the parent and expects the file
    // inside it to be covered.
    if (ownPath == QLatin1String("file"))
        OwnFileChanges::get()->touch(change == QLatin1String("renamed") ? newPath : path);
    else if (ownPath == QLatin1String("folder"))
        OwnFileChanges::get()->touch(TestEnvironment::homePath() + QStringLiteral("/notes"));
    FileSystemMonitor *monitor = FileSystemMonitor::get();
    QSignalSpy *expected = nullptr;
    if (change == QLatin1String("added")) {
        // The monitor's signals are emitted by hand, so no row depends on when the system reports
        // a change.
        emit monitor->fileAdded(path);
        expected = &added;
    } else if (change == QLatin1String("renamed")) {
        emit monitor->fileRenamed(path, newPath);
        expected = &renamed;
    } else if (change == QLatin1String("modified")) {
        emit monitor->fileModified(path);
        expected = &modified;
    } else {
        emit monitor->fileDeleted(path);
        expected = &deleted;
    }
    // There is no wait before this count: the relay has to happen within the emitting call. The
    // sum over all four spies also rules out extra signals, as a rename relayed as an addition too
    // would give 2 instead of 1.
    QCOMPARE(added.count() + renamed.count() + modified.count() + deleted.count(), relayed ? 1 : 0);
    if (relayed) {
        QCOMPARE(expected->count(), 1);
        QCOMPARE(expected->first().first().toString(), path);
        if (change == QLatin1String("renamed"))
            QCOMPARE(expected->first().at(1).toString(), newPath);
    }
    // The touched paths and the long grace sit in a shared object, and later rows use the same
    // file names. Left in place, they could hold back reports that those rows expect to see.
    OwnFileChanges::get()->forgetAll();
    OwnFileChanges::get()->setGraceMs(OwnFileChanges::GRACE_MS);
    QApplication::setActiveWindow(nullptr);
}

void TestWindowReactions::loginBringsTheWindowBack()
{
    auto window = WorkspaceTest::makeMainWindow();
    QVERIFY(!window->isVisible());
    emit AccountInfo::get()->loggedIn();
    // Queued: nothing happens within the emitting call.
    QVERIFY(!window->isVisible());
    QTRY_VERIFY(window->isVisible());
}

void TestWindowReactions::trayPreferencesShowTheWindowAndTheDialog()
{
    auto window = WorkspaceTest::makeMainWindow();
    // Unlike the login, this is answered within the emitting call, so the checks below need no
    // waiting.
    emit SignalBus::get()->trayIconMenuPreferencesTriggered();
    QVERIFY(window->isVisible());
    // The File menu's preferences dialog, kept for the next time.
    PreferencesDialog *dialog = window->menuCommands()->preferencesDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), window.get());
    dialog->close();
    // The second request must show the very dialog that was closed. Comparing the pointers proves
    // that closing only hid it and that no new one was made.
    emit SignalBus::get()->trayIconMenuPreferencesTriggered();
    QCOMPARE(window->menuCommands()->preferencesDialog(), dialog);
    QVERIFY(dialog->isVisible());
    dialog->close();
}

void TestWindowReactions::oneAppearanceEditorAtATime()
{
    auto window = WorkspaceTest::makeMainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    emit SignalBus::get()->showAppearanceEditDialog(QStringLiteral("Dark (Copy)"), QStringLiteral("{\n}\n"));
    // A QPointer turns null when its object is deleted. The first editor is deleted during this
    // test, and a plain pointer to it would be left dangling.
    QPointer<AppearanceEditDialog> first = window->appearanceEditDialog();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->parentWidget(), window.get());

    emit SignalBus::get()->showAppearanceEditDialog(QStringLiteral("Light (Copy)"), QStringLiteral("{\n}\n"));
    QPointer<AppearanceEditDialog> second = window->appearanceEditDialog();
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY(second->isVisible());
    // The first one closes at once and is gone once the loop runs.
    QVERIFY(!first || !first->isVisible());
    QTRY_VERIFY(!first);
    // The editors are children of the window, so one left over from the first request would be
    // counted here.
    QCOMPARE(window->findChildren<AppearanceEditDialog *>().size(), 1);
    // The check returns a description of what is wrong with the picture, and an empty text when it
    // finds nothing.
    const QString fault = WidgetGrab::grabAndCheck(second, WidgetGrab::folder(QStringLiteral("windowreactions")),
                                                   QStringLiteral("appearance-editor"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// The moc file included below is needed because a class with Q_OBJECT is defined in this source
// file; without it the meta-object code would be missing at link time.
QUILLORY_TEST_MAIN_GUI(TestWindowReactions)
#include "tst_windowreactions.moc"
