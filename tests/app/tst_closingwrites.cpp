// The program's window with the real Markdown editors and the real file
// system monitor, and a writer's text at the moments it is most easily
// lost: the file renamed, moved (within the project or out of it) or deleted
// right after typing, deleted and written again at once, changed by another
// program right after a save, a full disk or a read-only file or folder when
// the tab closes (Ctrl+W), when the program quits (Ctrl+Q) or when it is told
// to stop (SIGTERM), and a file that is not UTF-8 text typed into.

#include "QuestionBarTestSupport.h"
#include "WorkspaceTestSupport.h"

#include "app/editing/DocumentEditPanel.h"
#include "app/editing/OpenFilesModel.h"
#include "app/markdown/MarkdownPanels.h"
#include "app/preview/CustomQtWebView.h"
#include "app/preview/PreviewHtml5Page.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/ClosingGuard.h"
#include "app/shell/SignalBus.h"
#include "app/startup/StopOnSignal.h"
#include "app/widgets/CustomTabBarFlat.h"
#include "app/workspace/CentralWorkspace.h"
#include "core/files/FileUtils.h"
#include "support/FailingDisk.h"
#include "support/LogCapture.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "support/WidgetGrab.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QtTest>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

using DocumentPanelTest::answerBar;
using DocumentPanelTest::barFailure;
using DocumentPanelTest::barQuestion;

namespace {

QByteArray cwReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text the preview shows.
QString cwPreviewText(PreviewHtml5Page *preview)
{
    return preview->webView()->page()->mainFrame()->toPlainText();
}

// The paths of the preview requests the spy saw.
QStringList cwRequestedPaths(const QSignalSpy &requests)
{
    QStringList paths;
    for (const QList<QVariant> &request : requests)
        paths << request.at(0).toString();
    return paths;
}

// The production window, shown and active, with a project folder open.
struct ClosingWritesWindow
{
    explicit ClosingWritesWindow(const QString &projectFolder)
    {
        registerMarkdownPanels();
        window = WorkspaceTest::makeMainWindow();
        window->show();
        QApplication::setActiveWindow(window.get());
        active = QTest::qWaitForWindowActive(window.get());
        window->openProjectFolder(projectFolder);
    }
    ~ClosingWritesWindow()
    {
        QApplication::setActiveWindow(nullptr);
        window.reset();
        WorkspaceTest::useTestPanels();
    }

    // Opens the document and waits until its editor holds it.
    DocumentEditPanel *open(const QString &path)
    {
        window->openFileTab(path);
        DocumentEditPanel *panel = currentPanel();
        if (!panel || !QTest::qWaitFor([panel] { return panel->contentLoaded(); }, 10000))
            return nullptr;
        // The pause in typing never ends by itself here: the steps decide
        // when a write is due.
        panel->setSaveInterval(600000);
        panel->documentEdit()->setFocus();
        return panel;
    }
    int tabs() const { return window->openFilesModel()->count(); }
    // The keys of a menu entry (Ctrl+W, Ctrl+Q), pressed in the window.
    void press(const char *entry)
    {
        QAction *action = window->findChild<QAction *>(QLatin1String(entry));
        QVERIFY(action);
        QTest::keySequence(window.get(), action->shortcut());
    }
    DocumentEditPanel *currentPanel() const
    {
        CentralWorkspace *workspace = window->centralWorkspace();
        return qobject_cast<DocumentEditPanel *>(workspace->pageAt(workspace->currentIndex()));
    }

    std::unique_ptr<MainWindow> window;
    bool active = false;
};

// Closes the document's tab one of the ways a writer can.
void cwClose(ClosingWritesWindow &shown, const QString &closing, const QString &project)
{
    MainWindow *window = shown.window.get();
    if (closing == QLatin1String("Ctrl+W")) {
        shown.press("actionClose");
    } else if (closing == QLatin1String("Close Project")) {
        // The File menu's entry for the project, as the menu shows it.
        auto *menu = window->findChild<QMenu *>(QStringLiteral("menuFile"));
        QVERIFY(menu);
        emit menu->aboutToShow();
        QAction *entry = nullptr;
        for (QAction *action : window->findChildren<QAction *>()) {
            if (action->data().toString() == project && action->text().startsWith(QLatin1String("Close Project")))
                entry = action;
        }
        QVERIFY(entry);
        entry->trigger();
    } else if (closing == QLatin1String("Close All Projects")) {
        window->findChild<QAction *>(QStringLiteral("actionClose_All_Projects"))->trigger();
    } else if (closing == QLatin1String("Close All Windows")) {
        window->findChild<QAction *>(QStringLiteral("actionClose_All_Windows"))->trigger();
    } else {
        auto *tabBar = window->findChild<CustomTabBarFlat *>();
        QVERIFY(tabBar);
        const int tab = window->openFilesModel()->indexOfItemValue(
            closing == QLatin1String("Close Others") ? project + QStringLiteral("/other-0.md")
                                                     : project + QStringLiteral("/chapter.md"));
        QVERIFY(tab >= 0);
        if (closing == QLatin1String("Close Others"))
            emit tabBar->closingOthersRequested(tab);
        else
            emit tabBar->tabClosingRequested(tab);
    }
}

} // namespace

class TestClosingWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileMovedOrDeletedRightAfterTyping_data();
    void fileMovedOrDeletedRightAfterTyping();
    void outsideChangeRightAfterSave_data();
    void outsideChangeRightAfterSave();
    void fullDiskWhenClosing_data();
    void fullDiskWhenClosing();
    void fullDiskWhenToldToStop();
    void readOnlyWhenClosing_data();
    void readOnlyWhenClosing();
    void notUtf8DocumentTypedIntoAndClosed();
    void textFromDiskNotUtf8_data();
    void textFromDiskNotUtf8();
    void deletedAndWrittenAgainAMomentLater();
    void rewrittenByDeleteAndCreate_data();
    void rewrittenByDeleteAndCreate();
    void folderInTheFilesPlace_data();
    void folderInTheFilesPlace();
    void readOnlyMountSaidNotAsked();
    void emptiedByAnotherProgramWhenClosing_data();
    void emptiedByAnotherProgramWhenClosing();
    void outsideChangeRightBeforeClosing_data();
    void outsideChangeRightBeforeClosing();
    void toldToStopWhileAsked_data();
    void toldToStopWhileAsked();
};

void TestClosingWrites::initTestCase()
{
    WorkspaceTest::showAllColumns();
}

void TestClosingWrites::fileMovedOrDeletedRightAfterTyping_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("pauseEndsFirst");
    // The button the writer chooses when asked; empty: nothing is asked.
    QTest::addColumn<QString>("answer");
    for (const char *change : {"renamed", "moved to another folder"}) {
        QTest::addRow("%s, the notice comes first", change) << change << false << "";
        QTest::addRow("%s, the pause ends first", change) << change << true << "";
    }
    QTest::addRow("moved out of the project, saved again") << "moved out of the project" << false << "Save Again";
    QTest::addRow("deleted, saved again") << "deleted" << false << "Save Again";
    QTest::addRow("deleted, the pause ends first, closed without saving")
        << "deleted" << true << "Close Without Saving";
    QTest::addRow("deleted and written again at once, typing kept")
        << "deleted and written again" << false << "Keep Mine";
}

void TestClosingWrites::fileMovedOrDeletedRightAfterTyping()
{
    QFETCH(QString, change);
    QFETCH(bool, pauseEndsFirst);
    QFETCH(QString, answer);

    const QString project = TestEnvironment::makeTempDir(QStringLiteral("moves")) + QStringLiteral("/Book");
    const QString elsewhere = TestEnvironment::makeTempDir(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(project + QStringLiteral("/drafts")));
    const QString path = project + QStringLiteral("/notes.md");
    const QByteArray before("# Notes\n");
    QVERIFY(TestEnvironment::writeFile(path, before));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    ScriptedModalCalls modal;

    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("typed just now"));
    QVERIFY(panel->hasUnsavedChanges());
    const QString typed = panel->editorText();

    // Another program renames, moves or deletes the file within the pause;
    // the program hears of it from the file system monitor.
    QString newPath;
    if (change == QLatin1String("renamed"))
        newPath = project + QStringLiteral("/renamed.md");
    else if (change == QLatin1String("moved to another folder"))
        newPath = project + QStringLiteral("/drafts/notes.md");
    else if (change == QLatin1String("moved out of the project"))
        newPath = elsewhere + QStringLiteral("/notes.md");
    const QByteArray checkedOut("# Notes\n\nAs another program wrote it.\n");
    if (newPath.isEmpty())
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(QFile::rename(path, newPath));
    if (change == QLatin1String("deleted and written again"))
        QVERIFY(TestEnvironment::writeFile(path, checkedOut));
    if (pauseEndsFirst) {
        // The save finds the file gone and brings nothing back.
        panel->save();
        QVERIFY(!QFile::exists(path));
        QVERIFY(panel->hasUnsavedChanges());
    }

    if (change == QLatin1String("renamed") || change == QLatin1String("moved to another folder")) {
        // The tab goes with the file and keeps its text, typing included,
        // which is written at the new path.
        QTRY_COMPARE(panel->filePath(), newPath);
        QCOMPARE(shown.tabs(), 1);
        QCOMPARE(shown.window->openFilesModel()->itemValueOfIndex(0), newPath);
        QCOMPARE(panel->editorText(), typed);
        panel->save();
        QTRY_COMPARE(cwReadBytes(newPath), typed.toUtf8());
        QTRY_VERIFY(!panel->hasUnsavedChanges());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(modal.calls.size(), 0);
        return;
    }

    // Asked on the bar above the text, never in a box that takes keys, with
    // the tab and its text still there.
    QTRY_VERIFY(!barQuestion(*panel).isEmpty());
    const QString asked = barQuestion(*panel);
    QCOMPARE(modal.calls.size(), 0);
    QVERIFY(asked.contains(QStringLiteral("notes.md")));
    if (change == QLatin1String("deleted and written again")) {
        // The file at its path is another version of the same document, its
        // lines put in where the writer typed: the file keeps its text until
        // the writer answers.
        QVERIFY2(asked.contains(QStringLiteral("changed by another program")), qPrintable(asked));
        QCOMPARE(shown.tabs(), 1);
        QCOMPARE(panel->filePath(), path);
        QCOMPARE(panel->editorText(), typed);
        panel->save();
        QCOMPARE(cwReadBytes(path), checkedOut);
        QVERIFY(answerBar(*panel, answer));
        panel->save();
        QTRY_COMPARE(cwReadBytes(path), typed.toUtf8());
        return;
    }
    QVERIFY2(asked.contains(QStringLiteral("deleted by another program")), qPrintable(asked));
    // Typing goes on while the bar asks; no key answers it.
    QTest::keyClick(panel->documentEdit(), Qt::Key_Space);
    QTest::keyClick(panel->documentEdit(), Qt::Key_Tab);
    QTest::keyClick(panel->documentEdit(), Qt::Key_Return);
    QTest::keyClick(panel->documentEdit(), Qt::Key_Space);
    QTest::keyClick(panel->documentEdit(), Qt::Key_Return);
    QCOMPARE(barQuestion(*panel), asked);
    QCOMPARE(shown.tabs(), 1);
    const QString typedOn = panel->editorText();
    QVERIFY(typedOn.startsWith(typed));
    QVERIFY(answerBar(*panel, answer));
    if (answer == QLatin1String("Close Without Saving")) {
        QTRY_COMPARE(shown.tabs(), 0);
        QVERIFY(!QFile::exists(path));
        return;
    }
    // Saved again where it was; a copy moved elsewhere keeps its bytes.
    QTRY_COMPARE(cwReadBytes(path), typedOn.toUtf8());
    QTRY_VERIFY(!panel->hasUnsavedChanges());
    QCOMPARE(shown.tabs(), 1);
    QCOMPARE(panel->filePath(), path);
    if (!newPath.isEmpty())
        QCOMPARE(cwReadBytes(newPath), before);
    QCOMPARE(modal.calls.size(), 0);
}

void TestClosingWrites::outsideChangeRightAfterSave_data()
{
    QTest::addColumn<bool>("typedSince");
    QTest::addRow("nothing typed since the save") << false;
    QTest::addRow("typed since the save") << true;
}

void TestClosingWrites::outsideChangeRightAfterSave()
{
    QFETCH(bool, typedSince);

    const QString project = TestEnvironment::makeTempDir(QStringLiteral("aftersave")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/notes.md");
    QVERIFY(TestEnvironment::writeFile(path, "# Notes\n"));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    ScriptedModalCalls modal;

    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("Saved words."));
    const QString saved = panel->editorText();
    panel->save();
    QTRY_COMPARE(cwReadBytes(path), saved.toUtf8());
    QTRY_VERIFY(!panel->hasUnsavedChanges());
    if (typedSince) {
        QTest::keyClicks(panel->documentEdit(), QStringLiteral(" More words."));
        QVERIFY(panel->hasUnsavedChanges());
    }

    // A moment after the save, another program writes the file in place.
    const QByteArray theirs("# Notes\n\nWritten by another program.\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(theirs), qint64(theirs.size()));
    }
    // Shown at once, or asked about while the writer holds typing of their
    // own; the pause in typing has not ended.
    if (typedSince) {
        // Both changed the last line: asked on the bar, the file kept.
        QTRY_VERIFY(barQuestion(*panel).contains(QStringLiteral("changed by another program")));
        QCOMPARE(cwReadBytes(path), theirs);
        QVERIFY(answerBar(*panel, QStringLiteral("Take the File's")));
    }
    QTRY_COMPARE(panel->editorText(), QString::fromUtf8(theirs));
    QCOMPARE(modal.calls.size(), 0);
    QVERIFY(!panel->hasUnsavedChanges());
    QCOMPARE(cwReadBytes(path), theirs);
}

void TestClosingWrites::fullDiskWhenClosing_data()
{
    QTest::addColumn<FailingDisk::Kind>("kind");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QString>("answer");
    const QList<QPair<FailingDisk::Kind, const char *>> kinds = {{FailingDisk::FullFileSystem, "full file system"},
                                                                 {FailingDisk::SizeLimit, "device refusing the rest"}};
    for (const auto &kind : kinds) {
        QTest::addRow("%s, Ctrl+W, kept open", kind.second) << kind.first << "Ctrl+W" << "Keep Open";
        QTest::addRow("%s, Ctrl+W, closed without saving", kind.second)
            << kind.first << "Ctrl+W" << "Close Without Saving";
        QTest::addRow("%s, Ctrl+Q, kept open", kind.second) << kind.first << "Ctrl+Q" << "Keep Open";
    }
}

void TestClosingWrites::fullDiskWhenClosing()
{
    QFETCH(FailingDisk::Kind, kind);
    QFETCH(QString, closing);
    QFETCH(QString, answer);

    FailingDisk disk(kind, 16);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString project = disk.filePath(QStringLiteral("Book"));
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/chapter.md");
    // Larger than the room left: the whole new version cannot be written.
    const QByteArray old = "# Chapter\n\n" + QByteArray("An earlier line of the chapter.\n").repeated(200);
    QVERIFY(TestEnvironment::writeFile(path, old));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    QVERIFY(disk.arm());

    ScriptedModalCalls modal;
    QString pictureFault;
    // The question as the writer sees it, kept as a picture (where the
    // picture's own file can still be written).
    modal.answers << QVariant::fromValue(ScriptedModalCalls::BoxAnswer([&](QMessageBox &box) {
        if (kind != FailingDisk::FullFileSystem)
            return answer;
        box.show();
        pictureFault = WidgetGrab::grabAndCheck(&box, WidgetGrab::folder(QStringLiteral("closingwrites")),
                                                QStringLiteral("full-disk-question"));
        box.hide();
        return answer;
    }));
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    const QString words = QStringLiteral("Words that do not fit.");
    QTest::keyClicks(panel->documentEdit(), words);
    const QString typed = panel->editorText();
    QVERIFY(typed.endsWith(words));
    // The window has the keyboard, as under the writer's hands.
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    QCOMPARE(QApplication::activeWindow(), shown.window.get());
    shown.press(closing == QLatin1String("Ctrl+W") ? "actionClose" : "actionQuit");

    // The writer is told, once, which text could not be written, and asked
    // whether to keep it open or close without it.
    QTRY_COMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("messageBox"));
    QVERIFY2(pictureFault.isEmpty(), qPrintable(pictureFault));
    QVERIFY2(modal.calls.at(0).text.contains(QStringLiteral("cannot be saved")), qPrintable(modal.calls.at(0).text));
    QVERIFY(modal.calls.at(0).text.contains(QStringLiteral("chapter.md")));
    QCOMPARE(cwReadBytes(path), old);
    if (answer == QLatin1String("Close Without Saving")) {
        QCOMPARE(shown.tabs(), 0);
        disk.disarm();
        QCOMPARE(cwReadBytes(path), old);
        return;
    }
    // The window and the tab stay, with the text in the editor to copy.
    QVERIFY(shown.window->isVisible());
    QCOMPARE(shown.tabs(), 1);
    QCOMPARE(shown.currentPanel(), panel);
    QCOMPARE(panel->editorText(), typed);
    panel->documentEdit()->selectAll();
    QCOMPARE(panel->documentEdit()->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')),
             typed);

    // With room again, the tab closes with its text written.
    disk.disarm();
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    shown.press("actionClose");
    QTRY_COMPARE(shown.tabs(), 0);
    QCOMPARE(QString::fromUtf8(cwReadBytes(path)), typed);
    QCOMPARE(modal.calls.size(), 1);
}

void TestClosingWrites::fullDiskWhenToldToStop()
{
    FailingDisk disk(FailingDisk::FullFileSystem, 16);
    if (!disk.error().isEmpty())
        QSKIP(qPrintable(disk.error()));
    const QString project = disk.filePath(QStringLiteral("Book"));
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/chapter.md");
    const QByteArray old = "# Chapter\n\n" + QByteArray("An earlier line of the chapter.\n").repeated(200);
    QVERIFY(TestEnvironment::writeFile(path, old));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    QVERIFY(disk.arm());
    ScriptedModalCalls modal;
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("Words that do not fit."));
    QVERIFY(panel->hasUnsavedChanges());

    // Told to stop while the program starts (as the watcher sees SIGTERM):
    // there is no one to ask, so the document is named in the log.
    LogCapture log;
    StopOnSignal stop;
    ::raise(SIGTERM);
    QTRY_VERIFY(stop.stopRequested());
    QCOMPARE(stop.exec(), 0);
    QCOMPARE(modal.calls.size(), 0);
    bool named = false;
    for (const QString &line : log.texts(QtCriticalMsg))
        named = named || (line.contains(QStringLiteral("could not be written")) && line.contains(path));
    QVERIFY2(named, qPrintable(log.texts(QtCriticalMsg).join(QLatin1Char('\n'))));
    QCOMPARE(cwReadBytes(path), old);
    disk.disarm();
}

void TestClosingWrites::readOnlyWhenClosing_data()
{
    QTest::addColumn<QString>("readOnly");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("reason");
    const QList<QPair<const char *, const char *>> places = {{"folder", "Its folder is read-only"},
                                                             {"file", "The file is read-only"}};
    for (const auto &place : places) {
        QTest::addRow("read-only %s, kept open", place.first) << place.first << "Ctrl+W" << "Keep Open" << place.second;
        // No answer: the box is left with Escape.
        QTest::addRow("read-only %s, Escape", place.first) << place.first << "Ctrl+W" << "" << place.second;
        QTest::addRow("read-only %s, closed without saving", place.first)
            << place.first << "Ctrl+W" << "Close Without Saving" << place.second;
    }
    // Every other way the tab can close asks the same question.
    for (const char *closing : {"Close Project", "Close All Projects", "Close All Windows", "the tab's button",
                                "Close Others", "a sixteenth document"})
        QTest::addRow("read-only file, %s, kept open", closing)
            << "file" << closing << "Keep Open" << "The file is read-only";
    QTest::addRow("read-only file, Close Project, closed without saving")
        << "file" << "Close Project" << "Close Without Saving" << "The file is read-only";
}

void TestClosingWrites::readOnlyWhenClosing()
{
    QFETCH(QString, readOnly);
    QFETCH(QString, closing);
    QFETCH(QString, answer);
    QFETCH(QString, reason);

    const QString project = TestEnvironment::makeTempDir(QStringLiteral("readonly")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/chapter.md");
    const QByteArray old = "# Chapter\n\nAn earlier line.\n";
    QVERIFY(TestEnvironment::writeFile(path, old));
    // The other documents some ways of closing need, written before the
    // folder is locked.
    QStringList others;
    const int otherCount = closing == QLatin1String("a sixteenth document") ? OpenFilesModel::MAX_ITEMS
                           : closing == QLatin1String("Close Others")       ? 1
                                                                            : 0;
    for (int i = 0; i < otherCount; ++i) {
        others << project + QStringLiteral("/other-%1.md").arg(i);
        QVERIFY(TestEnvironment::writeFile(others.last(), "# Another document\n"));
    }
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    // Read-only for root too: mounted read-only over itself.
    auto locked = std::make_unique<ReadOnlyFolder>(readOnly == QLatin1String("folder") ? project : path);
    if (!locked->isActive())
        QSKIP(qPrintable(locked->error()));

    ScriptedModalCalls modal;
    if (!answer.isEmpty())
        modal.answers << answer;
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("Words typed in a locked place."));
    const QString typed = panel->editorText();
    // Opening the sixteenth document closes the oldest: this one.
    const QStringList opening = closing == QLatin1String("a sixteenth document") ? others : QStringList();
    for (const QString &other : opening)
        shown.window->openFileTab(other);
    if (closing == QLatin1String("Close Others")) {
        shown.window->openFileTab(others.first());
        QTRY_COMPARE(shown.tabs(), 2);
    }
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    if (opening.isEmpty())
        cwClose(shown, closing, project);

    // One question, the closing one, naming the document and what keeps it
    // from being written.
    QTRY_COMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("messageBox"));
    const QString text = modal.calls.at(0).text;
    QVERIFY2(text.contains(QStringLiteral("cannot be saved")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("chapter.md")), qPrintable(text));
    QVERIFY2(text.contains(reason), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("space on the disk")), qPrintable(text));
    QCOMPARE(cwReadBytes(path), old);
    const auto projectOpen = [&shown, &project] {
        return shown.window->projectsTreeModel()->getOpenedProjectPaths().contains(project);
    };
    if (answer == QLatin1String("Close Without Saving")) {
        QTRY_COMPARE(shown.window->openFilesModel()->indexOfItemValue(path), -1);
        QCOMPARE(cwReadBytes(path), old);
        QVERIFY(closing != QLatin1String("Close Project") || !projectOpen());
        return;
    }
    // The tab stays, with the text typed, and so does its project.
    const int tab = shown.window->openFilesModel()->indexOfItemValue(path);
    QVERIFY(tab >= 0);
    QCOMPARE(shown.window->centralWorkspace()->pageAt(tab), panel);
    QCOMPARE(panel->editorText(), typed);
    QVERIFY(panel->hasUnsavedChanges());
    QVERIFY(projectOpen());

    // A later quit asks again, and the text survives it.
    if (closing != QLatin1String("Ctrl+W")) {
        modal.answers << QStringLiteral("Keep Open");
        shown.press("actionQuit");
        QTRY_COMPARE(modal.calls.size(), 2);
        QVERIFY2(modal.calls.at(1).text.contains(reason), qPrintable(modal.calls.at(1).text));
        QVERIFY(shown.window->isVisible());
        QCOMPARE(shown.window->openFilesModel()->indexOfItemValue(path), tab);
        QCOMPARE(panel->editorText(), typed);
    }
    const int asked = modal.calls.size();

    // Writable again, the tab closes with its text written.
    locked.reset();
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    if (opening.isEmpty()) {
        cwClose(shown, closing, project);
    } else {
        shown.window->centralWorkspace()->setCurrentIndex(tab);
        shown.press("actionClose");
    }
    QTRY_COMPARE(shown.window->openFilesModel()->indexOfItemValue(path), -1);
    QCOMPARE(QString::fromUtf8(cwReadBytes(path)), typed);
    QCOMPARE(modal.calls.size(), asked);
    QVERIFY(!closing.contains(QLatin1String("Project")) || !projectOpen());
}

void TestClosingWrites::notUtf8DocumentTypedIntoAndClosed()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("latin1")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/menu.md");
    // Latin-1: each accented letter one byte that starts no UTF-8 character.
    const QByteArray latin1("Caf\xe9 cr\xe8me\n");
    QVERIFY(TestEnvironment::writeFile(path, latin1));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    ScriptedModalCalls modal;

    // The notice names the file and says why it is not edited.
    auto *notice = panel->findChild<QLabel *>(QStringLiteral("notUtf8Notice"));
    QVERIFY(notice);
    QTRY_VERIFY(notice->isVisible());
    QVERIFY2(notice->text().contains(QStringLiteral("menu.md")), qPrintable(notice->text()));
    QVERIFY2(notice->text().contains(QStringLiteral("not UTF-8")), qPrintable(notice->text()));
    const QString pictureFault = WidgetGrab::grabAndCheck(
        shown.window.get(), WidgetGrab::folder(QStringLiteral("closingwrites")), QStringLiteral("not-utf8-notice"));
    QVERIFY2(pictureFault.isEmpty(), qPrintable(pictureFault));

    // Typing changes nothing, on screen or on disk.
    const QString shownText = panel->editorText();
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("typed"));
    // The keys the editor handles itself, too.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backspace, Qt::Key_Delete})
        QTest::keyClick(panel->documentEdit(), key);
    QTest::keyClick(panel->documentEdit(), Qt::Key_Home);
    QTest::keyClick(panel->documentEdit(), Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(panel->documentEdit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(panel->editorText(), shownText);
    QVERIFY(!panel->hasUnsavedChanges());
    panel->save();
    QCOMPARE(cwReadBytes(path), latin1);

    // The tab closes without a question, the file as it was.
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    shown.press("actionClose");
    QTRY_COMPARE(shown.tabs(), 0);
    QCOMPARE(modal.calls.size(), 0);
    QCOMPARE(cwReadBytes(path), latin1);
}

void TestClosingWrites::textFromDiskNotUtf8_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("utf8");
    const QList<QPair<const char *, QByteArray>> forms = {
        {"Latin-1", QByteArray("# Caf\xe9\n\ncr\xe8me\n")},
        {"UTF-16 with its mark", QByteArray("\xff\xfe#\0 \0C\0a\0f\0\xe9\0\n\0", 16)},
        {"a character cut at the end", QByteArray("# Caf\xc3\xa9\n\ncr\xc3")},
        {"UTF-8", QByteArray("# Caf\xc3\xa9\n\ncr\xc3\xa8me\n")},
    };
    for (const char *route : {"first load", "reload after an outside change", "Take the File's", "followed move"}) {
        for (const auto &form : forms)
            QTest::addRow("%s, %s", route, form.first) << route << form.second << (form.second == forms.last().second);
    }
}

// Whenever the panel takes a text from disk, bytes that are not UTF-8 make
// the document read-only with the notice, and the file is never written.
void TestClosingWrites::textFromDiskNotUtf8()
{
    QFETCH(QString, route);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, utf8);

    const QString project = TestEnvironment::makeTempDir(QStringLiteral("encodings")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project + QStringLiteral("/moved")));
    const QString path = project + QStringLiteral("/menu.md");
    // Before the other program's bytes: UTF-8 text of the same size.
    const QByteArray before = "#" + QByteArray(bytes.size() - 2, 'a') + "\n";
    QVERIFY(TestEnvironment::writeFile(path, route == QLatin1String("first load") ? bytes : before));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    ScriptedModalCalls modal;
    QString onDisk = path;
    // Another program's bytes, written in place (the same file); with
    // keepTime its size and time stay, so that only its bytes tell.
    const auto writeInPlace = [](const QString &target, const QByteArray &data, bool keepTime = false) {
        struct stat was {};
        if (::stat(QFile::encodeName(target).constData(), &was) != 0)
            return false;
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            return false;
        file.close();
        const struct timespec times[2] = {was.st_atim, was.st_mtim};
        return !keepTime || ::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0) == 0;
    };
    if (route == QLatin1String("reload after an outside change")) {
        QVERIFY(writeInPlace(path, bytes));
    } else if (route == QLatin1String("Take the File's")) {
        // Typed on the line the other program rewrites: asked.
        QTest::keyClick(panel->documentEdit(), Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(panel->documentEdit(), QStringLiteral("typed first"));
        QVERIFY(writeInPlace(path, bytes));
        QTRY_VERIFY(!barQuestion(*panel).isEmpty());
        QVERIFY2(barQuestion(*panel).contains(QStringLiteral("changed by another program")),
                 qPrintable(barQuestion(*panel)));
        QVERIFY(answerBar(*panel, QStringLiteral("Take the File's")));
    } else if (route == QLatin1String("followed move")) {
        // Moved to a folder the program does not watch, and rewritten there
        // before it hears of the move: it finds the same file there and
        // follows it.
        onDisk = project + QStringLiteral("/moved/menu.md");
        QVERIFY(QFile::rename(path, onDisk));
        QVERIFY(writeInPlace(onDisk, bytes, true));
        QTRY_COMPARE(panel->filePath(), onDisk);
    }
    const QString expected = FileUtils::decodeFileText(bytes, "UTF-8");
    QTRY_COMPARE(panel->editorText(), expected);

    auto *notice = panel->findChild<QLabel *>(QStringLiteral("notUtf8Notice"));
    QCOMPARE(notice && notice->isVisible(), !utf8);
    QCOMPARE(panel->documentEdit()->isReadOnly(), !utf8);
    QCOMPARE(panel->keptAsOnDisk(), !utf8);
    if (!utf8)
        QVERIFY2(notice->text().contains(QStringLiteral("menu.md")), qPrintable(notice->text()));

    // Keys, a save and closing the tab.
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("typed"));
    panel->save();
    if (utf8) {
        // The control: the text takes the keys and is written.
        QCOMPARE(panel->editorText(), expected + QStringLiteral("typed"));
        QTRY_COMPARE(cwReadBytes(onDisk), bytes + "typed");
    } else {
        QCOMPARE(panel->editorText(), expected);
        QVERIFY(!panel->hasUnsavedChanges());
    }
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    shown.press("actionClose");
    QTRY_COMPARE(shown.tabs(), 0);
    QCOMPARE(cwReadBytes(onDisk), utf8 ? bytes + "typed" : bytes);
    QCOMPARE(modal.calls.size(), 0);
}

void TestClosingWrites::deletedAndWrittenAgainAMomentLater()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("checkout")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/notes.md");
    QVERIFY(TestEnvironment::writeFile(path, "# Notes\n"));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    // The file stays away longer than any step of this test takes: only
    // its coming back can end the wait.
    CentralWorkspace::Delays delays;
    delays.goneFileQuestionMs = 600000;
    shown.window->centralWorkspace()->setDelays(delays);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    ScriptedModalCalls modal;
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("typed just now"));
    const QString typed = panel->editorText();

    // A checkout deletes the file; the program hears of it; the checkout
    // writes the file again.
    LogCapture log;
    QVERIFY(QFile::remove(path));
    QTRY_VERIFY(log.texts(QtInfoMsg).join(QLatin1Char('\n')).contains(QStringLiteral("kept open")));
    const QByteArray checkedOut("# Notes\n\nAs the checkout wrote it.\n");
    QVERIFY(TestEnvironment::writeFile(path, checkedOut));

    // Asked once, about a changed file, never about a deleted one: both put
    // lines after the heading.
    QTRY_VERIFY(!barQuestion(*panel).isEmpty());
    QVERIFY2(barQuestion(*panel).contains(QStringLiteral("changed by another program")),
             qPrintable(barQuestion(*panel)));
    QCOMPARE(shown.tabs(), 1);
    QCOMPARE(panel->editorText(), typed);
    QVERIFY(answerBar(*panel, QStringLiteral("Keep Mine")));
    panel->save();
    QTRY_COMPARE(cwReadBytes(path), typed.toUtf8());
    QCOMPARE(modal.calls.size(), 0);
}

void TestClosingWrites::rewrittenByDeleteAndCreate_data()
{
    QTest::addColumn<bool>("current");
    // "at once": deleted and written again before the program hears of
    // either; "once heard": written again as soon as the program heard of
    // the deletion; "later": written again after its tab closed.
    QTest::addColumn<QString>("when");
    for (const bool current : {true, false}) {
        const char *place = current ? "the current tab" : "behind another tab";
        QTest::addRow("%s, written again at once", place) << current << "at once";
        QTest::addRow("%s, written again once the deletion is heard", place) << current << "once heard";
        QTest::addRow("%s, written again after its tab closed", place) << current << "later";
    }
}

// A checkout deletes an open, unchanged document and writes it again: its
// tab stays and shows the new text. Whatever happens to a document's tab,
// the preview shows the current tab's document.
void TestClosingWrites::rewrittenByDeleteAndCreate()
{
    QFETCH(bool, current);
    QFETCH(QString, when);

    const QString project = TestEnvironment::makeTempDir(QStringLiteral("rewrite")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString other = project + QStringLiteral("/other.md");
    const QString path = project + QStringLiteral("/chapter.md");
    QVERIFY(TestEnvironment::writeFile(other, "# Other\n\nThe other document.\n"));
    QVERIFY(TestEnvironment::writeFile(path, "# Chapter\n\nAs it was.\n"));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    auto *preview = shown.window->findChild<PreviewHtml5Page *>();
    QVERIFY(preview);
    DocumentEditPanel *otherPanel = shown.open(other);
    QPointer<DocumentEditPanel> panel = shown.open(path);
    QVERIFY(otherPanel && panel && otherPanel != panel);
    OpenFilesModel *tabs = shown.window->openFilesModel();
    if (!current)
        shown.window->centralWorkspace()->setCurrentIndex(tabs->indexOfItemValue(other));
    QTRY_VERIFY_WITH_TIMEOUT(cwPreviewText(preview).contains(current ? "As it was." : "The other document."), 20000);
    QSignalSpy requests(SignalBus::get(), &SignalBus::markdownHtmlPreviewRequested);
    QSignalSpy deletions(SignalBus::get(), &SignalBus::fileDeletedExternally);
    LogCapture log;

    const QByteArray rewritten("# Chapter\n\nAs the checkout wrote it.\n");
    const QString rewrittenText = QString::fromUtf8(rewritten);
    if (when == QLatin1String("at once")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(TestEnvironment::writeFile(path, rewritten));
    } else if (when == QLatin1String("once heard")) {
        // Written again right after the open documents heard of the
        // deletion, inside the same notice.
        bool written = false;
        const QMetaObject::Connection writeBack =
            connect(SignalBus::get(), &SignalBus::fileDeletedExternally, this, [&](const QString &deleted) {
                if (deleted == path && !written)
                    written = TestEnvironment::writeFile(path, rewritten);
            });
        QVERIFY(QFile::remove(path));
        QTRY_VERIFY(written);
        disconnect(writeBack);
    } else {
        // Away for good: the unchanged document's tab closes.
        QVERIFY(QFile::remove(path));
        QTRY_COMPARE_WITH_TIMEOUT(shown.tabs(), 1, 20000);
        QCOMPARE(shown.window->centralWorkspace()->currentFilePath(), other);
        QTRY_VERIFY_WITH_TIMEOUT(cwPreviewText(preview).contains("The other document."), 20000);
        // Made again once the tab is closed: the editor that held it, free
        // now, takes the file in, and nothing of it reaches the preview.
        QVERIFY(panel);
        QVERIFY(TestEnvironment::writeFile(path, rewritten));
        QTRY_COMPARE_WITH_TIMEOUT(panel->editorText(), rewrittenText, 20000);
        QCOMPARE(shown.tabs(), 1);
        QVERIFY2(!cwRequestedPaths(requests).contains(path), qPrintable(cwRequestedPaths(requests).join(", ")));
        QVERIFY(cwPreviewText(preview).contains("The other document."));
        QVERIFY(!cwPreviewText(preview).contains("checkout"));
        return;
    }

    // The tab stays, its editor holds the new text, nothing unsaved.
    QTRY_COMPARE_WITH_TIMEOUT(panel->editorText(), rewrittenText, 20000);
    QCOMPARE(shown.tabs(), 2);
    QCOMPARE(tabs->indexOfItemValue(path), 1);
    QVERIFY(!panel->hasUnsavedChanges());
    QCOMPARE(cwReadBytes(path), rewritten);
    if (current) {
        QTRY_VERIFY_WITH_TIMEOUT(cwPreviewText(preview).contains("As the checkout wrote it."), 20000);
    } else {
        // The document behind another tab asks for no preview.
        QVERIFY2(!cwRequestedPaths(requests).contains(path), qPrintable(cwRequestedPaths(requests).join(", ")));
        QVERIFY(cwPreviewText(preview).contains("The other document."));
    }
    // Where the program heard of the deletion, the tab is decided on with
    // the file back, and stays.
    if (deletions.contains({path})) {
        QTRY_VERIFY(log.texts(QtInfoMsg).join(QLatin1Char('\n')).contains(QStringLiteral("the file is back")));
        QCOMPARE(shown.tabs(), 2);
        QCOMPARE(panel->editorText(), rewrittenText);
    }
}

void TestClosingWrites::folderInTheFilesPlace_data()
{
    QTest::addColumn<bool>("whileAsked");
    // rm doc.md, asked about the deleted file; mkdir doc.md; Save Again.
    QTest::addRow("made while the writer is asked") << true;
    // rm doc.md; mkdir doc.md, before the program hears of either.
    QTest::addRow("made at once") << false;
}

void TestClosingWrites::folderInTheFilesPlace()
{
    QFETCH(bool, whileAsked);

    const QString project = TestEnvironment::makeTempDir(QStringLiteral("folder")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/doc.md");
    QVERIFY(TestEnvironment::writeFile(path, "# Doc\n"));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    CentralWorkspace::Delays delays;
    delays.goneFileQuestionMs = 0;
    shown.window->centralWorkspace()->setDelays(delays);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    ScriptedModalCalls modal;
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("typed just now"));
    const QString typed = panel->editorText();

    QVERIFY(QFile::remove(path));
    if (whileAsked) {
        QTRY_VERIFY(barQuestion(*panel).contains(QStringLiteral("deleted by another program")));
        QVERIFY(QDir().mkdir(path));
        QVERIFY(answerBar(*panel, QStringLiteral("Save Again")));
    } else {
        QVERIFY(QDir().mkdir(path));
        // Nothing is told until a save finds the folder.
        panel->save();
    }

    // Saving again says what stands there, above the text.
    QTRY_VERIFY(!barFailure(*panel).isEmpty());
    const QString told = barFailure(*panel);
    QVERIFY2(told.contains(QStringLiteral("A folder stands at its path")), qPrintable(told));
    QCOMPARE(modal.calls.size(), 0);
    QCOMPARE(panel->editorText(), typed);
    QVERIFY(panel->hasUnsavedChanges());
    QVERIFY(QFileInfo(path).isDir());

    // A later save tells nothing new, and the closing question gives the
    // same reason, not the disk's space.
    QString pictureFault;
    modal.answers << QVariant::fromValue(ScriptedModalCalls::BoxAnswer([&](QMessageBox &box) {
        box.show();
        pictureFault = WidgetGrab::grabAndCheck(&box, WidgetGrab::folder(QStringLiteral("closingwrites")),
                                                QStringLiteral("folder-in-the-files-place"));
        box.hide();
        return QStringLiteral("Keep Open");
    }));
    LogCapture log;
    QTest::keyClicks(panel->documentEdit(), QStringLiteral(" More."));
    panel->save();
    QTRY_VERIFY(log.texts(QtWarningMsg).join(QLatin1Char('\n')).contains(QStringLiteral("no file stands at the path")));
    QCOMPARE(modal.calls.size(), 0);
    QCOMPARE(barFailure(*panel), told);
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    shown.press("actionClose");
    QTRY_COMPARE(modal.calls.size(), 1);
    const QString closing = modal.calls.at(0).text;
    QVERIFY2(closing.contains(QStringLiteral("A folder stands at its path")), qPrintable(closing));
    QVERIFY2(!closing.contains(QStringLiteral("space on the disk")), qPrintable(closing));
    QVERIFY2(pictureFault.isEmpty(), qPrintable(pictureFault));
    QCOMPARE(shown.tabs(), 1);
    QCOMPARE(panel->editorText(), typed + QStringLiteral(" More."));
    QVERIFY(QFileInfo(path).isDir());
}

void TestClosingWrites::readOnlyMountSaidNotAsked()
{
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("cancel")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/chapter.md");
    const QByteArray old = "# Chapter\n\nAn earlier line.\n";
    QVERIFY(TestEnvironment::writeFile(path, old));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    auto locked = std::make_unique<ReadOnlyFolder>(path);
    if (!locked->isActive())
        QSKIP(qPrintable(locked->error()));
    ScriptedModalCalls modal;
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("Words typed into a read-only file."));
    const QString typed = panel->editorText();

    // The pause in typing ends: no mode change could help on a read-only
    // mount, so it is said above the text, not asked.
    panel->save();
    QCOMPARE(modal.calls.size(), 0);
    auto *notice = panel->findChild<QLabel *>(QStringLiteral("cannotWriteNotice"));
    QVERIFY(notice && !notice->isHidden());
    QVERIFY2(notice->text().contains(QStringLiteral("mounted read-only")), qPrintable(notice->text()));
    // The file as it is and the text in the editor, unsaved.
    QCOMPARE(panel->editorText(), typed);
    QVERIFY(panel->hasUnsavedChanges());
    QCOMPARE(cwReadBytes(path), old);

    // The closing guard protects it.
    modal.answers << QStringLiteral("Keep Open");
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    shown.press("actionClose");
    QTRY_COMPARE(modal.calls.size(), 1);
    QVERIFY2(modal.calls.at(0).text.contains(QStringLiteral("The file is read-only")),
             qPrintable(modal.calls.at(0).text));
    QCOMPARE(shown.tabs(), 1);
    QCOMPARE(panel->editorText(), typed);

    // Writable again, the text is written as the tab closes.
    locked.reset();
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    shown.press("actionClose");
    QTRY_COMPARE(shown.tabs(), 0);
    QCOMPARE(QString::fromUtf8(cwReadBytes(path)), typed);
}

// Ends the way a row names: a key of the window, or a signal while the
// program runs (as the watcher sees it).
void cwEnd(ClosingWritesWindow &shown, const QString &ending)
{
    if (ending.startsWith(QLatin1String("SIG"))) {
        StopOnSignal stop;
        ::raise(ending == QLatin1String("SIGHUP") ? SIGHUP : ending == QLatin1String("SIGINT") ? SIGINT : SIGTERM);
        QTRY_VERIFY(stop.stopRequested());
        QCOMPARE(stop.exec(), 0);
        return;
    }
    QApplication::setActiveWindow(shown.window.get());
    QVERIFY(QTest::qWaitForWindowActive(shown.window.get()));
    shown.press(ending == QLatin1String("Ctrl+W") ? "actionClose" : "actionQuit");
}

void TestClosingWrites::emptiedByAnotherProgramWhenClosing_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<bool>("typed");
    for (const char *ending : {"Ctrl+W", "Ctrl+Q", "SIGTERM", "SIGHUP"}) {
        QTest::addRow("%s, nothing typed", ending) << QString::fromLatin1(ending) << false;
        QTest::addRow("%s, typed", ending) << QString::fromLatin1(ending) << true;
    }
}

// Another program empties the document's file (its text kept in the editor,
// never taken), then the document closes or the program ends: the editor's
// text is written back (nothing of the file's is lost by it), whatever the
// writer typed, and nobody is asked.
void TestClosingWrites::emptiedByAnotherProgramWhenClosing()
{
    QFETCH(QString, ending);
    QFETCH(bool, typed);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("emptied")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/chapter.md");
    QVERIFY(TestEnvironment::writeFile(path, "\xEF\xBB\xBF# Chapter\r\n\r\nAn earlier line.\r\n"));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    ScriptedModalCalls modal;
    LogCapture log;
    QByteArray expected = "\xEF\xBB\xBF# Chapter\r\n\r\nAn earlier line.\r\n";
    if (typed) {
        QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(panel->documentEdit(), QStringLiteral("Typed words."));
        expected += "Typed words.";
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    cwEnd(shown, ending);
    // In the file's own form: its byte-order mark and line endings.
    QTRY_COMPARE(cwReadBytes(path), expected);
    QCOMPARE(modal.calls.size(), 0);
    if (ending == QLatin1String("Ctrl+W"))
        QTRY_COMPARE(shown.tabs(), 0);
    QVERIFY2(log.texts(QtCriticalMsg).isEmpty(), qPrintable(log.texts(QtCriticalMsg).join(QLatin1Char('\n'))));
}

void TestClosingWrites::outsideChangeRightBeforeClosing_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("answer");
    for (const char *ending : {"Ctrl+W", "Ctrl+Q"}) {
        for (const char *answer : {"Keep Mine", "Take the File's"})
            QTest::addRow("%s, %s", ending, answer) << QString::fromLatin1(ending) << QString::fromLatin1(answer);
    }
}

// The writer typed, another program changed the file, and the document
// closes before the change was looked at: the writer is asked which text to
// keep, once, and the closing goes on with that text on disk, with no word
// of a full disk.
void TestClosingWrites::outsideChangeRightBeforeClosing()
{
    QFETCH(QString, ending);
    QFETCH(QString, answer);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("beforeclose")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/chapter.md");
    QVERIFY(TestEnvironment::writeFile(path, "# Chapter\n"));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    ScriptedModalCalls modal;
    modal.answers << answer;
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("Mine."));
    const QString mine = panel->editorText();
    const QByteArray theirs = "# Chapter\n\nWritten by another program.\n";
    QVERIFY(TestEnvironment::writeFile(path, theirs));
    cwEnd(shown, ending);

    QTRY_COMPARE(cwReadBytes(path), answer == QLatin1String("Keep Mine") ? mine.toUtf8() : theirs);
    QCOMPARE(modal.calls.size(), 1);
    QVERIFY2(modal.calls.at(0).text.contains(QStringLiteral("Which text do you want to keep?")),
             qPrintable(modal.calls.at(0).text));
    // The closing went on, with no box after the question.
    if (ending == QLatin1String("Ctrl+W"))
        QTRY_COMPARE(shown.tabs(), 0);
    QCOMPARE(modal.calls.size(), 1);
}

void TestClosingWrites::toldToStopWhileAsked_data()
{
    QTest::addColumn<QString>("signalName");
    QTest::addRow("SIGTERM") << QStringLiteral("SIGTERM");
    QTest::addRow("SIGHUP") << QStringLiteral("SIGHUP");
}

// Told to stop while the writer is asked which text to keep: nobody answers
// any more, the text shown is written over the other program's, as the
// question's default would, and nothing says it could not be.
void TestClosingWrites::toldToStopWhileAsked()
{
    QFETCH(QString, signalName);
    const QString project = TestEnvironment::makeTempDir(QStringLiteral("whileasked")) + QStringLiteral("/Book");
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QStringLiteral("/chapter.md");
    QVERIFY(TestEnvironment::writeFile(path, "# Chapter\n"));
    ClosingWritesWindow shown(project);
    QVERIFY(shown.active);
    DocumentEditPanel *panel = shown.open(path);
    QVERIFY(panel);
    ScriptedModalCalls modal;
    LogCapture log;
    StopOnSignal stop;
    QTest::keyClick(panel->documentEdit(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(panel->documentEdit(), QStringLiteral("Mine."));
    const QString mine = panel->editorText();
    QVERIFY(TestEnvironment::writeFile(path, "# Chapter\n\nWritten by another program.\n"));
    panel->save();
    QTRY_VERIFY(!barQuestion(*panel).isEmpty());
    // The signal comes while the bar asks; the closing writes answer it as
    // Keep Mine.
    ::raise(signalName == QLatin1String("SIGHUP") ? SIGHUP : SIGTERM);
    QVERIFY(QTest::qWaitFor([&stop] { return stop.stopRequested(); }, 10000));
    ClosingGuard::get()->mayQuit(false);
    QCOMPARE(cwReadBytes(path), mine.toUtf8());
    QCOMPARE(modal.calls.size(), 0);
    QVERIFY(barQuestion(*panel).isEmpty());
    QCOMPARE(panel->editorText(), mine);
    QVERIFY(!panel->hasUnsavedChanges());
    for (const QString &line : log.texts(QtWarningMsg) + log.texts(QtCriticalMsg))
        QVERIFY2(!line.contains(QStringLiteral("could not be written")), qPrintable(line));
}

QUILLORY_TEST_MAIN_GUI(TestClosingWrites)
#include "tst_closingwrites.moc"
