/*
 * Drives a ProjectsPage over a ProjectsTreeModel and a project written to disk, then compares what
 * the tree shows, which signals leave and what ends up stored. The tests start from the project,
 * model and page that init builds, and reach the page through the global SignalBus, slots invoked
 * by name, and signals emitted on the view, the model or the page itself. ScriptedModalCalls
 * records the dialogs, menus and message boxes that open and supplies scripted answers. Results of
 * BackgroundTask arrive later, so the tests await its signals, the files or the rows with the QTRY
 * macros before going on.
 */
#include "ProjectsTreeTestSupport.h"
#include "support/ByteNamedFiles.h"
#include "support/LogCapture.h"
#include "support/WidgetGrab.h"
#include "support/ScriptedModalCalls.h"
#include "support/TestEnvironment.h"
#include "app/helpers/ClipboardProxy.h"
#include "app/projects/ProjectsPage.h"
#include "app/projects/ProjectsTreeView.h"
#include "core/files/ProjectNodeType.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "appearance/qss/CustomQss.h"
#include "core/db/ProjectConfigDatabase.h"
#include "publisher/site/ProjectSiteGenerator.h"
#include "support/StdoutCapture.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace TreeTest;
using namespace WorkerTest;

// QtTest runs init before and cleanup after every test function and every data row, so the members
// carry nothing from one test to the next. State in singletons such as the clipboard proxy does
// outlive a test and has to be reset by hand.
class TstProjectsPage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void filtersShowAndHideRows_data();
    void filtersShowAndHideRows();
    void collapsedFolderIsFilteredWhenExpanded();
    void clipboardCommandsNeedTheTreeFocus();
    void pasteRunsTheMoveOrCopyDialog();
    void contextMenuEntries_data();
    void contextMenuEntries();
    void contextMenuRunsFromARightClick();
    void marksGoToTheWorkerPerProject();
    void marksTheDatabaseRefuses_data();
    void marksTheDatabaseRefuses();
    void dragAcrossProjectsAsksOnce();
    void clicksOpenDocumentsOnly();
    void tabSelectionRevealsTheItem();
    void pageShowsProjectsInBold();
    void namesThatAreNotUtf8AreShown();

private:
    QModelIndex indexOf(const QString &relative) const;
    void select(const QStringList &relativePaths);
    QStringList hiddenNames(const QModelIndex &parent) const;

    // Declared before the page because the page is given a raw pointer to it: members are
    // destroyed in reverse order, so the page goes first even without cleanup.
    std::unique_ptr<ProjectsTreeModel> m_model;
    std::unique_ptr<ProjectsPage> m_page;
    // Path of the project folder without a trailing slash; expected paths are built as m_project +
    // "/a.md".
    QString m_project;
};

// The project's files, order and marks are all in place before the model opens it, so the first
// read already sees them. The page is built before the project is opened and therefore receives
// the rows as they arrive, which is what the filter tests start from.
void TstProjectsPage::init()
{
    clearAppDb();
    useAppearance(QStringLiteral("Light"));
    m_project = makeProject({"a.md", "b.rtxt", "pic.png", "data.bin", "notes/one.md", "notes/shot.png",
                             "notes/deep/c.md", "archive/old.md", "archive/old.png"},
                            "Garden Notes");
    // Puts pic.png ahead of data.bin, the reverse of alphabetical order. Expected lists such as
    // {"pic.png", "data.bin"} are in row order and depend on this.
    storeOrder(m_project, {"archive", "notes", "a.md", "b.rtxt", "pic.png", "data.bin"});
    // The two flags are draft and unlisted, so a.md starts as a draft. The menu, mark and export
    // tests rely on it being the one document with that mark.
    storeMarks(m_project, m_project + "/a.md", true, false);
    qApp->setStyleSheet(CustomQss::get()->mainQss());
    m_model = std::make_unique<ProjectsTreeModel>();
    m_page = std::make_unique<ProjectsPage>(nullptr, m_model.get());
    m_page->setObjectName(QStringLiteral("leftColumnPanel"));
    m_page->resize(280, 360);
    ProjectConfigDatabase::create(m_project)->projectMetadataDao.setProjectDisplayName(QStringLiteral("Garden Notes"));
    m_model->openProject(Project(m_project));
    // index(0, 0) is the project row, the single top-level row while one project is open.
    m_page->treeView()->expand(m_model->index(0, 0));
}

// The page is destroyed ahead of the model it points to. Emptying the clipboard proxy keeps paths
// cut or copied in one test from being pasted in the next.
void TstProjectsPage::cleanup()
{
    m_page.reset();
    m_model.reset();
    ClipboardProxy::get()->setFilePaths({});
}

// Looks the path up anew on each call instead of keeping an index, since rows are added and moved
// while tests run. The result is invalid as long as the model has no row for the path, which lets
// a test poll it until the row appears.
QModelIndex TstProjectsPage::indexOf(const QString &relative) const
{
    return m_model->getIndexByFullPath(QDir(m_project).filePath(relative));
}

// Replaces the selection with the given paths; an empty string stands for the project row. The
// Select flag adds each row to the ones before it, so two paths give a selection of two. The
// view's current index is left as it was.
void TstProjectsPage::select(const QStringList &relativePaths)
{
    QItemSelectionModel *selection = m_page->treeView()->selectionModel();
    selection->clearSelection();
    for (const QString &path : relativePaths)
        selection->select(path.isEmpty() ? m_model->index(0, 0) : indexOf(path), QItemSelectionModel::Select);
}

// Looks at direct children only and returns their names in row order. The hidden flag is kept by
// the view per row, so it can be read under a collapsed parent too.
QStringList TstProjectsPage::hiddenNames(const QModelIndex &parent) const
{
    QStringList names;
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        if (m_page->treeView()->isRowHidden(row, parent))
            names << nameOf(m_model->index(row, 0, parent));
    }
    return names;
}

// The first column holds the name of the page's slot, which the test invokes by that string.
void TstProjectsPage::filtersShowAndHideRows_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("hiddenAtTop");
    QTest::addColumn<QStringList>("hiddenInNotes");

    QTest::newRow("documents") << "onFilterDocFiles" << QStringList{"pic.png", "data.bin"}
                               << QStringList{"shot.png"};
    QTest::newRow("resources") << "onFilterResFiles" << QStringList{"a.md", "b.rtxt"} << QStringList{"one.md"};
    QTest::newRow("all files") << "onFilterAllFiles" << QStringList() << QStringList();
}

void TstProjectsPage::filtersShowAndHideRows()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, hiddenAtTop);
    QFETCH(QStringList, hiddenInNotes);

    // Documents only from the start, as rows arrive.
    const QModelIndex root = m_model->index(0, 0);
    QCOMPARE(hiddenNames(root), (QStringList{"pic.png", "data.bin"}));

    m_page->treeView()->expand(indexOf("notes"));
    // Checked straight after expand with no waiting, so expanding a folder has to read its
    // children synchronously.
    QVERIFY(m_model->childrenLoaded(indexOf("notes")));
    // The model has to learn of the expansion as well, not just the view.
    QVERIFY(indexOf("notes").data(ProjectsTreeModel::FolderExpandedRole).toBool());
    // A filter that is not the first one, so that rows are shown again too.
    QMetaObject::invokeMethod(m_page.get(), filter == "onFilterResFiles" ? "onFilterAllFiles" : "onFilterResFiles");
    // On the same thread invokeMethod calls the slot directly, so the hidden rows can be compared
    // right after it. For "documents" the sequence is resources and then documents, which must
    // hide pic.png and show a.md again.
    QMetaObject::invokeMethod(m_page.get(), filter.toLatin1().constData());

    QCOMPARE(hiddenNames(root), hiddenAtTop);
    QCOMPARE(hiddenNames(indexOf("notes")), hiddenInNotes);
    // Projects and folders always show.
    QVERIFY(!m_page->treeView()->isRowHidden(0, QModelIndex()));
    QVERIFY(!m_page->treeView()->isRowHidden(indexOf("deep").row(), indexOf("notes")));
}

// Expanding once under the documents filter reads the rows of notes and hides shot.png. Changing
// the filter while the folder is collapsed leaves that state stale, and the next expand has to
// bring it up to date.
void TstProjectsPage::collapsedFolderIsFilteredWhenExpanded()
{
    const QModelIndex notes = indexOf("notes");
    m_page->treeView()->expand(notes);
    m_page->treeView()->collapse(notes);
    QVERIFY(!indexOf("notes").data(ProjectsTreeModel::FolderExpandedRole).toBool());
    m_page->onFilterResFiles();
    // Not walked while collapsed.
    QCOMPARE(hiddenNames(indexOf("notes")), QStringList{"shot.png"});
    m_page->treeView()->expand(indexOf("notes"));
    // The two names trade places: shot.png is shown again and one.md is hidden, so the expand both
    // hides and unhides.
    QCOMPARE(hiddenNames(indexOf("notes")), QStringList{"one.md"});
}

// The commands come over the global bus, so a page whose tree lacks the focus has to ignore them.
// The first half runs before the page is shown, when its tree cannot have the focus, and expects a
// debug line per command and an untouched clipboard.
void TstProjectsPage::clipboardCommandsNeedTheTreeFocus()
{
    select({"a.md", "b.rtxt"});
    ClipboardProxy *clipboard = ClipboardProxy::get();
    clipboard->setFilePaths({});
    {
        LogCapture log;
        emit SignalBus::get()->cutMenuSelected();
        emit SignalBus::get()->copyMenuSelected();
        emit SignalBus::get()->pasteMenuSelected();
        const QStringList lines = log.texts(QtDebugMsg);
        QVERIFY(lines.contains("ProjectsPage::onCutMenuSelected - skipped (no focus)"));
        QVERIFY(lines.contains("ProjectsPage::onCopyMenuSelected - skipped (no focus)"));
        QVERIFY(lines.contains("ProjectsPage::onPasteMenuSelected - skipped (no focus)"));
    }
    QVERIFY(clipboard->filePaths().isEmpty());

    m_page->show();
    // A widget gets keyboard focus only in an active window, and activation is up to the window
    // system. Hence the wait for the window first and for the focus afterwards.
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    m_page->treeView()->setFocus();
    QTRY_VERIFY(m_page->treeView()->hasFocus());
    emit SignalBus::get()->cutMenuSelected();
    QCOMPARE(clipboard->filePaths(), (QStringList{m_project + "/a.md", m_project + "/b.rtxt"}));
    QVERIFY(clipboard->cutting());
    // The selection is unchanged, so this shows copy clearing the cutting flag that the cut before
    // it had set.
    emit SignalBus::get()->copyMenuSelected();
    QVERIFY(!clipboard->cutting());
}

// Counts the dialogs that opened. The handlers run the dialog inside the emit, so the call is
// already recorded when the emit returns.
void TstProjectsPage::pasteRunsTheMoveOrCopyDialog()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    m_page->treeView()->setFocus();
    QTRY_VERIFY(m_page->treeView()->hasFocus());
    ClipboardProxy *clipboard = ClipboardProxy::get();
    ScriptedModalCalls modal;

    // Cut two documents, paste on a folder of the same project: moved.
    select({"a.md", "b.rtxt"});
    emit SignalBus::get()->cutMenuSelected();
    select({"notes"});
    QString description;
    // The answer runs while the dialog is open, which is the moment its label can be read.
    // Rejecting it means no file is moved, so a.md is still there for the copy step below.
    modal.answers << QVariant::fromValue(ScriptedModalCalls::DialogAnswer([&description](QDialog &dialog) {
        description = dialog.findChild<QLabel *>("labelDesc")->text();
        return int(QDialog::Rejected);
    }));
    emit SignalBus::get()->pasteMenuSelected();
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).title, QStringLiteral("Move"));
    QCOMPARE(description, QStringLiteral("Move \"2 Files\" to directory:"));
    // The cut paths are dropped once the move dialog has been shown, even though it was rejected.
    QVERIFY(clipboard->filePaths().isEmpty());

    // Copied: the copy dialog, and the clipboard keeps its paths.
    select({"a.md"});
    emit SignalBus::get()->copyMenuSelected();
    select({"notes"});
    emit SignalBus::get()->pasteMenuSelected();
    QCOMPARE(modal.calls.size(), 2);
    QCOMPARE(modal.calls.at(1).title, QStringLiteral("Copy"));
    QCOMPARE(clipboard->filePaths(), QStringList{m_project + "/a.md"});
    // A second paste opens a third dialog because the copied paths are still there; after a cut
    // there would be none left.
    emit SignalBus::get()->pasteMenuSelected();
    QCOMPARE(modal.calls.size(), 3);

    // A cut folder pasted on its own subfolder is left out: nothing to do.
    select({"notes"});
    emit SignalBus::get()->cutMenuSelected();
    // Expanding first gives notes/deep a row that can be selected as the target.
    m_page->treeView()->expand(indexOf("notes"));
    select({"notes/deep"});
    emit SignalBus::get()->pasteMenuSelected();
    // Leaving out notes empties the list, so the count stays at 3 and no dialog opens.
    QCOMPARE(modal.calls.size(), 3);
}

// In these rows Close Project goes with exactly one selected item, even an image, and is off for
// none or two. The marks are on once a document is selected, alone or with a folder, and off for
// the project row or an image. The draft entry changes its text when the selection holds a.md, the
// stored draft.
void TstProjectsPage::contextMenuEntries_data()
{
    QTest::addColumn<QStringList>("selection");
    QTest::addColumn<bool>("closeProject");
    QTest::addColumn<bool>("marks");
    QTest::addColumn<QString>("draftText");

    // "" stands for the project row.
    QTest::newRow("nothing") << QStringList() << false << false << "Mark as Draft";
    QTest::newRow("the project") << QStringList{""} << true << false << "Mark as Draft";
    QTest::newRow("two documents") << QStringList{"b.rtxt", "notes"} << false << true << "Mark as Draft";
    QTest::newRow("images only") << QStringList{"pic.png"} << true << false << "Mark as Draft";
    QTest::newRow("draft and folder") << QStringList{"a.md", "notes"} << false << true << "Remove Draft Mark";
}

void TstProjectsPage::contextMenuEntries()
{
    QFETCH(QStringList, selection);
    QFETCH(bool, closeProject);
    QFETCH(bool, marks);
    QFETCH(QString, draftText);

    select(selection);
    // The page updates texts and enabled states when the menu is about to show. Emitting the
    // signal runs that update without opening the menu.
    emit m_page->contextMenu()->aboutToShow();
    const QList<QAction *> actions = m_page->menuActions();
    QStringList texts;
    for (QAction *action : actions)
        texts << action->text();
    // Fixes the order of the entries, on which the numeric positions below depend: 5 is the draft
    // mark, 6 the unlisted mark and 12 Close Project. A new entry in between shifts them all.
    QCOMPARE(texts, (QStringList{"New Folder", "New Document", "Cut", "Copy", "Paste", draftText,
                                 "Mark as Unlisted", "Rename...", "Copy To...", "Move To...", "Delete...",
                                 "Show in File Manager", "Close Project", "Close All Projects"}));
    QCOMPARE(actions.at(12)->isEnabled(), closeProject);
    QCOMPARE(actions.at(5)->isEnabled(), marks);
    QCOMPARE(actions.at(6)->isEnabled(), marks);
    // Cut, Copy, Rename, Copy To, Move To and Delete need a selection; the project row counts as
    // one.
    for (int i : {2, 3, 7, 8, 9, 10})
        QCOMPARE(actions.at(i)->isEnabled(), !selection.isEmpty());
    // New Folder, New Document, Show in File Manager and Close All Projects stay enabled even with
    // nothing selected.
    for (int i : {0, 1, 11, 13})
        QVERIFY(actions.at(i)->isEnabled());
    QCOMPARE(actions.at(7)->shortcut().toString(), QStringLiteral("Shift+F6, F2"));
}

void TstProjectsPage::contextMenuRunsFromARightClick()
{
    ScriptedModalCalls modal;
    QSignalSpy closeAll(SignalBus::get(), &SignalBus::closeAllProjectsMenuSelected);
    modal.answers << QStringLiteral("Close All Projects");
    // The signal Qt sends for a right click under the custom context menu policy, with a position
    // in the page's own coordinates. The menu opens in global ones, hence mapToGlobal in the check
    // below.
    emit m_page->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("menu"));
    QCOMPARE(modal.menuPositions.at(0), m_page->mapToGlobal(QPoint(10, 10)));
    QCOMPARE(closeAll.count(), 1);
}

// The switch takes one direction for the whole selection. Because a.md is a draft, notes is sent
// for unmarking too although it has no mark, while pic.png is left out. All paths of the project
// travel in one signal.
void TstProjectsPage::marksGoToTheWorkerPerProject()
{
    QSignalSpy unmarked(BackgroundTask::get(), &BackgroundTask::unmarkedAsDraft);
    // A draft document and a plain folder: the mark goes from both.
    select({"a.md", "notes", "pic.png"});
    QMetaObject::invokeMethod(m_page.get(), "onDraftSwitchMenuSelected");
    QTRY_COMPARE(unmarked.count(), 1);
    QCOMPARE(unmarked.at(0).at(0).toStringList(), (QStringList{m_project + "/a.md", m_project + "/notes"}));
    // Awaited separately, since the row may change after the worker's signal has arrived.
    QTRY_VERIFY(!indexOf("a.md").data(ProjectsTreeModel::IsDraftRole).toBool());
}

namespace {
// Makes every write of the project's file rows fail, as a database on a disk
// gone read-only does, while reads go on.
void projectspageRefuseRowWrites(const QString &project)
{
    // A connection of its own, apart from those the application opens on the same file. The inner
    // block ends the lives of the database handle before removeDatabase, which would otherwise
    // warn that the connection is still in use.
    const QString name = QStringLiteral("projectspage-refuse");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(ProjectConfigDatabase::getDatabaseFile(project));
        QVERIFY(db.open());
        // For INSERT this yields "CREATE TRIGGER refuse_INSERT BEFORE INSERT ON file_metadata".
        // Triggers belong to the schema stored in the file, so they act on the application's
        // connections as well and outlast this one.
        for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON file_metadata "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                    .arg(QLatin1String(event))),
                     qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Drops the three triggers by name. The statement has no IF EXISTS, so it fails unless
// projectspageRefuseRowWrites has run on the same project.
void projectspageAllowRowWrites(const QString &project)
{
    const QString name = QStringLiteral("projectspage-allow");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(ProjectConfigDatabase::getDatabaseFile(project));
        QVERIFY(db.open());
        for (const char *event : {"INSERT", "UPDATE", "DELETE"}) {
            QSqlQuery query(db);
            QVERIFY2(query.exec(QStringLiteral("DROP TRIGGER refuse_%1").arg(QLatin1String(event))),
                     qPrintable(query.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

// markedBefore has to match what is stored when the switch runs: a.md is a draft from init, "Quiet
// Corner.md" is made unlisted in the test, and archive/old.md has neither mark.
void TstProjectsPage::marksTheDatabaseRefuses_data()
{
    QTest::addColumn<bool>("draftMark");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("markedBefore");

    QTest::newRow("mark as draft") << true << "archive/old.md" << false;
    QTest::newRow("remove the draft mark") << true << "a.md" << true;
    QTest::newRow("mark as unlisted") << false << "archive/old.md" << false;
    QTest::newRow("remove the unlisted mark") << false << "archive/Quiet Corner.md" << true;
}

// Stores the starting marks, blocks writes to the file rows, tries the switch and expects tree,
// icon and database to stay as they were. It then exports the site twice, with writes still
// blocked and with them allowed again.
void TstProjectsPage::marksTheDatabaseRefuses()
{
    QFETCH(bool, draftMark);
    QFETCH(QString, target);
    QFETCH(bool, markedBefore);
    const int role = draftMark ? ProjectsTreeModel::IsDraftRole : ProjectsTreeModel::IsUnlistedRole;
    const QString targetPath = QDir(m_project).filePath(target);
    // Written for every data row, not just the one that targets it, because the export check at
    // the end looks for its title each time.
    QFile quiet(QDir(m_project).filePath(QStringLiteral("archive/Quiet Corner.md")));
    QVERIFY(quiet.open(QIODevice::WriteOnly));
    quiet.write("# Quiet Corner\n\nOnly by its address.\n");
    quiet.close();
    // The tree may be judging the new file on its own thread meanwhile, and
    // make its row first: the mark is stored until it holds.
    QTRY_VERIFY([&]() {
        storeMarks(m_project, quiet.fileName(), false, true);
        const FileMetadata::Ptr row = metadataOf(m_project, quiet.fileName());
        return row && row->isUnlisted();
    }());
    QCOMPARE(indexOf(target).data(role).toBool(), markedBefore);
    const QString iconBefore = iconOf(indexOf(target));
    // Comes after the marks are stored and the icon is noted, as storing a mark would fail from
    // here on.
    projectspageRefuseRowWrites(m_project);

    ScriptedModalCalls modal;
    BackgroundTask *worker = BackgroundTask::get();
    // The switch reverses the present state, so the signal to await is the opposite one: with a
    // draft target that is already marked it is unmarkedAsDraft, with an unmarked one
    // markedAsDraft.
    QSignalSpy result(worker, draftMark ? (markedBefore ? &BackgroundTask::unmarkedAsDraft : &BackgroundTask::markedAsDraft)
                                        : (markedBefore ? &BackgroundTask::unmarkedAsUnlisted
                                                        : &BackgroundTask::markedAsUnlisted));
    select({target});
    QMetaObject::invokeMethod(m_page.get(), draftMark ? "onDraftSwitchMenuSelected" : "onUnlistedSwitchMenuSelected");
    QTRY_COMPARE(result.count(), 1);
    QCOMPARE(result.at(0).at(0).toStringList(), QStringList{targetPath});
    // The second argument reports whether the change was stored; the paths come along even when it
    // was not.
    QCOMPARE(result.at(0).at(1).toBool(), false);

    // The tree shows what is stored, and the writer is told.
    QCOMPARE(indexOf(target).data(role).toBool(), markedBefore);
    QCOMPARE(iconOf(indexOf(target)), iconBefore);
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("warning"));
    QVERIFY2(modal.calls.at(0).text.contains(QFileInfo(target).fileName()), qPrintable(modal.calls.at(0).text));
    const auto stored = ProjectConfigDatabase::create(m_project)->fileMetadataDao.findByFullPath(targetPath);
    // A document without a row in the database counts as unmarked, so a null result gives false
    // and agrees with markedBefore for archive/old.md.
    QCOMPARE(stored && (draftMark ? stored->isDraft() : stored->isUnlisted()), markedBefore);

    // An export over a database that takes no judgement it has to store
    // stops, publishing nothing; the marked stay out either way.
    {
        ProjectSiteGenerator refused(m_project, QString(), QString());
        bool exported = true;
        const QByteArray said = captureStdoutBytes([&] { exported = refused.generate(); });
        // Both outcomes are accepted: the export succeeds, or it stops and says why. What must
        // hold in either case is that the draft a.md gets no page.
        QVERIFY2(exported || said.contains("did not take the changes"), said.constData());
        QVERIFY(!QDir(refused.outputPath()).exists(QStringLiteral("a.html")));
    }
    // Once it takes them, what was marked before stays out of the site.
    projectspageAllowRowWrites(m_project);
    ProjectSiteGenerator generator(m_project, QString(), QString());
    captureStdoutBytes([&] { generator.generate(); });
    const QDir out(generator.outputPath());
    QVERIFY(out.exists(QStringLiteral("b.html")));
    QVERIFY(!out.exists(QStringLiteral("a.html")));
    // Marking this document was refused in two of the data rows, so it has to be published like
    // any unmarked one.
    QVERIFY(out.exists(QStringLiteral("archive/old.html")));
    QFile list(out.filePath(QStringLiteral("document-list-1.json")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    const QByteArray listed = list.readAll();
    QVERIFY(listed.contains("\"outputPathRelativeToRoot\":\"archive/old.html\""));
    QVERIFY(!listed.contains("\"outputPathRelativeToRoot\":\"a.html\""));
    // The title would show up here if the document were listed. In the row that tries to remove
    // its unlisted mark, the refusal has to keep it off the list.
    QVERIFY(!listed.contains("Quiet Corner"));
}

// Emits the model's move requests directly in place of mouse drags. Three cases follow: between
// projects with one question, between folders of a project, and within one folder.
void TstProjectsPage::dragAcrossProjectsAsksOnce()
{
    const QString other = makeProject({"x.md", "sub/y.md"}, "Other");
    m_model->openProject(Project(other));
    ScriptedModalCalls modal;
    QSignalSpy movedBefore(BackgroundTask::get(), &BackgroundTask::filesMovedBefore);

    // Three documents of the first project dropped before one of the other.
    modal.answers << QStringLiteral("Don't Copy");
    const QModelIndexList sources{indexOf("a.md"), indexOf("b.rtxt"), indexOf("notes/one.md")};
    const QModelIndex target = m_model->getIndexByFullPath(other + "/x.md");
    emit m_model->moveBeforeRequested(sources, target);
    // Three documents, one of them from a subfolder, still give a single question.
    QCOMPARE(modal.calls.size(), 1);
    QCOMPARE(modal.calls.at(0).kind, QStringLiteral("messageBox"));
    QCOMPARE(modal.calls.at(0).text,
             QStringLiteral("Do you want to copy images and files associated to this document?"));
    QTRY_COMPARE(movedBefore.count(), 1);
    // one.md lands beside x.md in the target's folder; its former folder notes is not recreated in
    // the path.
    QTRY_VERIFY(QFileInfo::exists(other + "/a.md") && QFileInfo::exists(other + "/one.md"));

    // Within one project but into another folder: no question.
    emit m_model->moveAfterRequested({m_model->getIndexByFullPath(other + "/sub/y.md")},
                                     m_model->getIndexByFullPath(other + "/x.md"));
    // The count stays at 1 because this request is for a move after a row, and the spy listens for
    // moves before one.
    QTRY_COMPARE(movedBefore.count(), 1);
    QCOMPARE(modal.calls.size(), 1);
    QTRY_VERIFY(QFileInfo::exists(other + "/y.md"));

    // Between rows of one folder: a reorder, stored, and no question.
    QSignalSpy reordered(m_model.get(), &ProjectsTreeModel::filesReordered);
    // data.bin comes after pic.png in the stored order, so this is a real change of order.
    emit m_model->moveBeforeRequested({indexOf("data.bin")}, indexOf("pic.png"));
    QCOMPARE(reordered.count(), 1);
    QCOMPARE(modal.calls.size(), 1);
    // Selected in addition to what was selected before.
    QVERIFY(m_page->selectedIndexes().contains(indexOf("data.bin")));
    QCOMPARE(m_page->treeView()->currentIndex(), indexOf("data.bin"));
    // Compares neighbours instead of fixed row numbers, which depend on the documents moved out
    // earlier.
    QCOMPARE(indexOf("data.bin").row() + 1, indexOf("pic.png").row());
}

// A single click opens a document when it is the sole selection; activation reports documents
// whatever the selection.
void TstProjectsPage::clicksOpenDocumentsOnly()
{
    QSignalSpy opening(SignalBus::get(), &SignalBus::openingFileTab);
    QSignalSpy activated(SignalBus::get(), &SignalBus::fileActivated);
    ProjectsTreeView *view = m_page->treeView();

    select({"b.rtxt"});
    emit view->singleClicked(indexOf("b.rtxt"));
    QCOMPARE(opening.count(), 1);
    QCOMPARE(opening.at(0).at(0).toString(), m_project + "/b.rtxt");
    QCOMPARE(opening.at(0).at(1).toBool(), false);

    // Two clicks that must open nothing: one on an image, one on a document while two rows are
    // selected. The count stays at 1.
    emit view->singleClicked(indexOf("pic.png"));
    select({"a.md", "b.rtxt"});
    emit view->singleClicked(indexOf("a.md"));
    QCOMPARE(opening.count(), 1);

    // Two rows are still selected here, yet activating a.md is reported. The folder and the
    // project row are not.
    emit view->activated(indexOf("a.md"));
    emit view->activated(indexOf("notes"));
    emit view->activated(m_model->index(0, 0));
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).toString(), m_project + "/a.md");
}

void TstProjectsPage::tabSelectionRevealsTheItem()
{
    select({"a.md"});
    // This tab has no file behind it, so there is nothing to reveal and the selection stays on
    // a.md.
    emit SignalBus::get()->tabSelectedByUser(QStringLiteral(":welcome_page:"));
    QCOMPARE(m_page->firstSelectedIndex(), indexOf("a.md"));

    // Two unread folders deep: read, expanded and selected.
    emit SignalBus::get()->tabSelectedByUser(m_project + "/notes/deep/c.md");
    const QModelIndex deep = indexOf("notes/deep/c.md");
    QVERIFY(deep.isValid());
    QCOMPARE(m_page->firstSelectedIndex(), deep);
    QCOMPARE(m_page->selectedIndexes().size(), 1);
    QVERIFY(m_page->treeView()->isExpanded(indexOf("notes")));
    QVERIFY(m_page->treeView()->isExpanded(indexOf("notes/deep")));
}

// Finds the project name by its pixels: everything in the row that differs from the background
// counts as ink, and the span from first to last inked column is compared with the width of the
// expected name in bold.
void TstProjectsPage::pageShowsProjectsInBold()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->treeView()->expand(indexOf("notes"));
    select({"notes/one.md"});
    const QImage shot = m_page->grab().toImage();
    QVERIFY(shot.save(QStringLiteral(QUILLORY_BINARY_DIR "/projectspage.png")));

    // The display name, not the folder name, is drawn in the project row,
    // from 26 pixels into the row.
    ProjectsTreeView *view = m_page->treeView();
    const QRect row = view->visualRect(m_model->index(0, 0));
    const QPoint origin = view->viewport()->mapTo(m_page.get(), row.topLeft());
    // Sampled 3 pixels from the right edge at mid-height of the row, on the premise that the name
    // does not reach that far. The scan below stops before the same column.
    const QColor background = shot.pixelColor(shot.width() - 3, origin.y() + row.height() / 2);
    QFont bold = view->font();
    bold.setWeight(75);
    // One pixel larger than the view's font; the reference width has to be measured at the size
    // the row is drawn in.
    bold.setPixelSize(QFontInfo(view->font()).pixelSize() + 1);
    const int nameWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("Garden Notes"));
    // Stays -1 when no ink is found, which then fails the check on the left edge.
    int firstInk = -1;
    int lastInk = -1;
    // Starts 2 pixels left of the expected edge, so ink at 24 or 25 is caught and fails the check
    // for 26. Columns form the outer loop, which makes the first hit the leftmost one.
    for (int x = origin.x() + 24; x < shot.width() - 3; ++x) {
        for (int y = origin.y(); y < origin.y() + row.height(); ++y) {
            if (shot.pixelColor(x, y) != background) {
                firstInk = firstInk < 0 ? x : firstInk;
                lastInk = x;
            }
        }
    }
    QVERIFY(firstInk >= origin.x() + 26);
    const int extent = lastInk - firstInk + 1;
    // Allows a fifth either way for glyph bearings and smoothing: a name width of 100 accepts 80
    // to 120.
    QVERIFY2(extent >= nameWidth * 8 / 10 && extent <= nameWidth * 12 / 10,
             qPrintable(QStringLiteral("%1 for %2").arg(extent).arg(nameWidth)));
}

void TstProjectsPage::namesThatAreNotUtf8AreShown()
{
    // Written from raw bytes, since a QString path could not carry a byte that is not valid UTF-8.
    for (const QByteArray &name : ByteNamedFiles::fixtureNames())
        QVERIFY(ByteNamedFiles::write(QFile::encodeName(m_project) + '/' + name, "text"));
    const QModelIndex root = m_model->index(0, 0);
    // The project row was already expanded in init, before these files existed, so its children
    // are read again.
    m_model->loadChildren(root);
    QTRY_VERIFY(indexOf(QStringLiteral("Sub")).isValid());
    m_page->treeView()->expand(indexOf(QStringLiteral("Sub")));
    QTRY_VERIFY(m_model->childrenLoaded(indexOf(QStringLiteral("Sub"))));

    // Under the default filter (documents) as under every other, each is a
    // row of its folder with the replacement mark where a byte is not UTF-8,
    // which cannot be chosen, opened or dragged, and says why.
    for (const QString &filter : {QStringLiteral("onFilterDocFiles"), QStringLiteral("onFilterResFiles")}) {
        QVERIFY(QMetaObject::invokeMethod(m_page.get(), qPrintable(filter)));
        const QList<QPair<QModelIndex, QString>> expected{{root, QStringLiteral("bad\uFFFD.md")},
                                                          {root, QStringLiteral("lone\uFFFD.md")},
                                                          {indexOf(QStringLiteral("Sub")), QStringLiteral("x\uFFFDy.md")}};
        for (const auto &shown : expected) {
            // Searched by the shown name because these rows have an empty path, which rules out
            // indexOf.
            QModelIndex found;
            for (int row = 0; row < m_model->rowCount(shown.first); ++row) {
                if (nameOf(m_model->index(row, 0, shown.first)) == shown.second)
                    found = m_model->index(row, 0, shown.first);
            }
            QVERIFY2(found.isValid(), qPrintable(shown.second));
            QVERIFY(!m_page->treeView()->isRowHidden(found.row(), shown.first));
            QCOMPARE(typeOf(found), int(ProjectNodeType::UnreadableName));
            QVERIFY(found.data(ProjectsTreeModel::FilePathRole).toString().isEmpty());
            QVERIFY(!(m_model->flags(found) & (Qt::ItemIsSelectable | Qt::ItemIsDragEnabled)));
            QVERIFY(found.data(Qt::ToolTipRole).toString().contains(shown.second));
        }
    }
    QVERIFY(QMetaObject::invokeMethod(m_page.get(), "onFilterAllFiles"));
    // The folder's order, told to the worker after a rename, names real paths only.
    for (const QString &path : m_model->getChildrenPaths(root))
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));

    m_page->resize(300, 420);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    // Returns a description of what is wrong, or an empty string when the picture passes.
    const QString fault = WidgetGrab::grabAndCheck(m_page.get(), WidgetGrab::folder(QStringLiteral("projectspage")),
                                                   QStringLiteral("names-not-utf8"));
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QUILLORY_TEST_MAIN_GUI(TstProjectsPage)
#include "tst_projectspage.moc"
