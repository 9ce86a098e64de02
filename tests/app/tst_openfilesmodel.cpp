/*
 * Drives the model behind the open-document tabs and checks it on two sides: the rows it holds in
 * memory and the rows it stores in the application database. The tests create files in temporary
 * folders, add tabs for them, then close, edit or move documents and compare both sides. A newly
 * added document is stored some time after the add returns, so the tests poll for its row, whereas
 * the effect of closing a stored document is read back at once. Renames, moves and deletions reach
 * the model as signals of the shared BackgroundTask and SignalBus objects, which the last test
 * emits itself.
 */
#include "app/editing/OpenFilesModel.h"
#include "app/projects/ProjectsTreeModel.h"
#include "app/shell/SignalBus.h"
#include "app/worker/BackgroundTask.h"
#include "core/db/AppConfigDatabase.h"
#include "core/db/ProjectFile.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Returns the folder without a trailing slash, so callers append "/a.md" themselves. Names in the
// list are created directly inside the folder; no subfolders are made for them.
QString makeOpenFilesFolder(const QString &name, const QStringList &files)
{
    const QString folder = TestEnvironment::makeTempDir(QStringLiteral("open")) + QLatin1Char('/') + name;
    QDir().mkpath(folder);
    for (const QString &file : files) {
        // The file is closed, and so flushed, when it goes out of scope at the end of each pass,
        // so the text is on disk before a model looks at it.
        QFile out(folder + QLatin1Char('/') + file);
        out.open(QIODevice::WriteOnly);
        out.write("# Title\n");
    }
    return folder;
}

// Asks the database layer again on each call, which is what lets QTRY_VERIFY poll it until a
// pending write has landed. A path without a row gives an object whose isValid() is false.
ProjectFile storedFile(const QString &path)
{
    return AppConfigDatabase::instance()->projectFileDao.findByFullPath(path);
}

} // namespace

// Qt Test runs the private slots as separate tests. There is no shared fixture: each test makes
// its own models, with the projects model declared first, because the open-files model is given a
// pointer to it and locals are destroyed in reverse order.
class TestOpenFilesModel : public QObject
{
    Q_OBJECT

private slots:
    void openingStoresTheDocument();
    void atMostFifteenDocuments();
    void closingKeepsARecentRow();
    void closingAllButOne();
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // per row added here.
    void storedRowsAfterClosing_data();
    void storedRowsAfterClosing();
    void editingMarkAndSavedState();
    void documentsOfAProject();
    void closedBeforeItsFirstWrite();
    void renamedMovedAndDeletedFiles();
};

void TestOpenFilesModel::openingStoresTheDocument()
{
    const QString folder = makeOpenFilesFolder(QStringLiteral("store"), {QStringLiteral("a.md")});
    ProjectsTreeModel projects;
    OpenFilesModel model(&projects);
    QSignalSpy counts(&model, &OpenFilesModel::countChanged);
    QSignalSpy backups(SignalBus::get(), &SignalBus::backupRequested);
    const QString path = folder + QStringLiteral("/a.md");

    QCOMPARE(model.addItem(QStringLiteral("a.md"), path, QStringLiteral(":/icons/ignored.svg")), 0);
    // Adding a path that is already open gives back its existing row, so two calls leave one row
    // and one countChanged.
    QCOMPARE(model.addItem(QStringLiteral("a.md"), path, QString()), 0);
    QCOMPARE(model.count(), 1);
    QCOMPARE(counts.count(), 1);
    // The document's icon comes from its kind, not from the caller.
    QCOMPARE(model.getItemByIndex(0).itemIconFile(), QStringLiteral(":/icons/file_text.svg"));
    QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("a.md"));
    QCOMPARE(model.data(model.index(0), OpenFilesModel::ItemValueRole).toString(), path);
    // The stored row appears only after addItem has returned, hence the polling. Once it is there,
    // the recent flag can be read without waiting.
    QTRY_VERIFY(storedFile(path).opened());
    QVERIFY(storedFile(path).recent());
    QVERIFY(backups.count() >= 1);

    // The welcome tab is a row, never a stored document.
    const int welcome = model.addItem(QStringLiteral("Welcome"), OpenFileItem::WELCOME_PAGE, QStringLiteral(":/icons/quillory_simple.svg"));
    QCOMPARE(welcome, 1);
    QCOMPARE(model.getItemByIndex(1).itemIconFile(), QStringLiteral(":/icons/quillory_simple.svg"));
    // That something is not written cannot be polled for: the check would pass on its first try.
    // The fixed pause gives a wrongly queued write time to show up.
    QTest::qWait(80);
    QVERIFY(!storedFile(OpenFileItem::WELCOME_PAGE).isValid());
    // Only rows 0 and 1 exist here. An index outside them gives an invalid item or an empty value.
    QVERIFY(!model.getItemByIndex(5).isValid());
    QVERIFY(model.itemValueOfIndex(-1).isEmpty());
}

void TestOpenFilesModel::atMostFifteenDocuments()
{
    QStringList names;
    // Sixteen names, doc0 to doc15, are one more than the limit, so exactly one tab has to give
    // way.
    for (int i = 0; i < 16; ++i)
        names << QStringLiteral("doc%1.md").arg(i);
    const QString folder = makeOpenFilesFolder(QStringLiteral("many"), names);
    ProjectsTreeModel projects;
    OpenFilesModel model(&projects);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    int last = -1;
    for (const QString &name : names)
        last = model.addItem(name, folder + QLatin1Char('/') + name, QString());
    QCOMPARE(model.count(), OpenFilesModel::MAX_ITEMS);
    // The returned index is the row after the oldest tab has gone: the sixteenth document ends at
    // 14, not 15.
    QCOMPARE(last, OpenFilesModel::MAX_ITEMS - 1);
    // The oldest tab went first.
    QCOMPARE(removed.count(), 1);
    // rowsRemoved carries parent, first and last, so argument 1 is the first removed row.
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(model.getItemByIndex(0).itemText(), QStringLiteral("doc1.md"));
    QCOMPARE(model.getItemByIndex(14).itemText(), QStringLiteral("doc15.md"));
    // The closed first document's pending write stores it closed.
    QTRY_VERIFY(storedFile(folder + QStringLiteral("/doc15.md")).opened());
    // The row has to exist before its opened flag says anything, so its arrival is waited for
    // first.
    QTRY_VERIFY(storedFile(folder + QStringLiteral("/doc0.md")).isValid());
    QVERIFY(!storedFile(folder + QStringLiteral("/doc0.md")).opened());
    QVERIFY(storedFile(folder + QStringLiteral("/doc1.md")).opened());
}

void TestOpenFilesModel::storedRowsAfterClosing_data()
{
    // Open tabs: a.md, b.md, the welcome tab, c.md.
    QTest::addColumn<QString>("operation");
    // This column names documents only, while "rows" also counts the welcome tab. After
    // "removeByIndex 1", a.md and c.md stay open next to the welcome tab, which makes 3 rows.
    QTest::addColumn<QStringList>("stillOpen");
    QTest::addColumn<int>("rows");
    QTest::newRow("one by row") << "removeByIndex 1" << QStringList{"a.md", "c.md"} << 3;
    QTest::newRow("one by path") << "removeByItemValue c.md" << QStringList{"a.md", "b.md"} << 3;
    // The welcome tab is closed along with the other documents, which leaves 1 row.
    QTest::newRow("all but a path") << "removeOthersExceptItemValue a.md" << QStringList{"a.md"} << 1;
    // When the path to keep is not open, nothing is closed, rather than everything.
    QTest::newRow("all but a path not open") << "removeOthersExceptItemValue z.md"
                                             << QStringList{"a.md", "b.md", "c.md"} << 4;
    // Row 2 is the welcome tab, so it alone remains and no document is still open.
    QTest::newRow("all but the welcome tab") << "removeOthersExceptIndex 2" << QStringList{} << 1;
    QTest::newRow("all") << "clearItems" << QStringList{} << 0;
    // Takes no argument because the folder is only known at run time. The welcome tab lies outside
    // the project and stays as the 1 row.
    QTest::newRow("the project's") << "removeFilesByProjectPath" << QStringList{} << 1;
}

void TestOpenFilesModel::storedRowsAfterClosing()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, stillOpen);
    QFETCH(int, rows);
    const QStringList names = {QStringLiteral("a.md"), QStringLiteral("b.md"), QStringLiteral("c.md")};
    const QString folder = makeOpenFilesFolder(QStringLiteral("rows"), names);
    ProjectsTreeModel projects;
    OpenFilesModel model(&projects);
    auto pathOf = [&](const QString &name) { return folder + QLatin1Char('/') + name; };
    model.addItem(QStringLiteral("a.md"), pathOf(QStringLiteral("a.md")), QString());
    model.addItem(QStringLiteral("b.md"), pathOf(QStringLiteral("b.md")), QString());
    model.addItem(QStringLiteral("Welcome"), OpenFileItem::WELCOME_PAGE, QStringLiteral(":/icons/quillory_simple.svg"));
    model.addItem(QStringLiteral("c.md"), pathOf(QStringLiteral("c.md")), QString());
    // c.md is added last, so its row is the one waited for before anything is closed.
    QTRY_VERIFY(storedFile(pathOf(QStringLiteral("c.md"))).opened());

    // The first word picks the call and the second is its argument, a row or a file name. value(1)
    // gives an empty string for operations of a single word, where at(1) would assert.
    const QStringList words = operation.split(QLatin1Char(' '));
    const QString argument = words.value(1);
    if (words.first() == QLatin1String("removeByIndex"))
        model.removeByIndex(argument.toInt());
    else if (words.first() == QLatin1String("removeByItemValue"))
        model.removeByItemValue(pathOf(argument));
    else if (words.first() == QLatin1String("removeOthersExceptItemValue"))
        model.removeOthersExceptItemValue(pathOf(argument));
    else if (words.first() == QLatin1String("removeOthersExceptIndex"))
        model.removeOthersExceptIndex(argument.toInt());
    else if (words.first() == QLatin1String("clearItems"))
        model.clearItems();
    else
        model.removeFilesByProjectPath(folder);

    QCOMPARE(model.count(), rows);
    for (const QString &name : names) {
        const ProjectFile stored = storedFile(pathOf(name));
        QVERIFY2(stored.isValid(), qPrintable(name));
        // Closed documents stay as recent ones.
        QVERIFY(stored.recent());
        // The stored flag and the rows in memory are held to the same list, so a tab that closes
        // in only one of the two fails here. Nothing is polled: the close must be stored by the
        // time the call returns.
        QCOMPARE(stored.opened(), stillOpen.contains(name));
        QCOMPARE(model.indexOfItemValue(pathOf(name)) >= 0, stillOpen.contains(name));
    }
    QVERIFY(!storedFile(OpenFileItem::WELCOME_PAGE).isValid());
}

void TestOpenFilesModel::closingKeepsARecentRow()
{
    const QString folder = makeOpenFilesFolder(QStringLiteral("close"), {QStringLiteral("a.md"), QStringLiteral("b.md")});
    ProjectsTreeModel projects;
    OpenFilesModel model(&projects);
    const QString a = folder + QStringLiteral("/a.md");
    model.addItem(QStringLiteral("a.md"), a, QString());
    model.addItem(QStringLiteral("b.md"), folder + QStringLiteral("/b.md"), QString());
    // Waits for the first write, so that the close below meets a row that is already stored.
    // closedBeforeItsFirstWrite covers the other order.
    QTRY_VERIFY(storedFile(a).opened());
    QSignalSpy counts(&model, &OpenFilesModel::countChanged);

    model.removeByIndex(0);
    // There is no row 7: the call removes nothing and emits no countChanged, which keeps the count
    // below at 1.
    model.removeByIndex(7);
    QCOMPARE(model.count(), 1);
    QCOMPARE(counts.count(), 1);
    QVERIFY(!storedFile(a).opened());
    QVERIFY(storedFile(a).recent());

    model.clearItems();
    QCOMPARE(model.count(), 0);
    // clearItems adds one more countChanged to the one from removeByIndex.
    QCOMPARE(counts.count(), 2);
    QVERIFY(!storedFile(folder + QStringLiteral("/b.md")).opened());
}

void TestOpenFilesModel::closingAllButOne()
{
    const QString folder = makeOpenFilesFolder(QStringLiteral("others"), {"a.md", "b.md", "c.md", "d.md"});
    ProjectsTreeModel projects;
    OpenFilesModel model(&projects);
    for (const char *name : {"a.md", "b.md", "c.md", "d.md"})
        model.addItem(QLatin1String(name), folder + QLatin1Char('/') + QLatin1String(name), QString());
    QTRY_VERIFY(storedFile(folder + QStringLiteral("/d.md")).opened());
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy counts(&model, &OpenFilesModel::countChanged);

    model.removeOthersExceptIndex(1);
    QCOMPARE(model.count(), 1);
    QCOMPARE(model.itemValueOfIndex(0), folder + QStringLiteral("/b.md"));
    // Three documents close in two steps, because removed rows must be contiguous: a.md before the
    // kept row, then c.md and d.md together after it. countChanged still comes once for the whole
    // operation.
    QCOMPARE(removed.count(), 2);
    QCOMPARE(counts.count(), 1);
    QVERIFY(storedFile(folder + QStringLiteral("/b.md")).opened());
    QVERIFY(!storedFile(folder + QStringLiteral("/a.md")).opened());
    QVERIFY(!storedFile(folder + QStringLiteral("/d.md")).opened());
}

void TestOpenFilesModel::editingMarkAndSavedState()
{
    // A name with characters that mean something in an address.
    const QString folder = makeOpenFilesFolder(QStringLiteral("state"), {"a.md", "notes #2?.md"});
    ProjectsTreeModel projects;
    OpenFilesModel model(&projects);
    const QString odd = folder + QStringLiteral("/notes #2?.md");
    model.addItem(QStringLiteral("a.md"), folder + QStringLiteral("/a.md"), QString());
    // This way of adding passes no tab text or icon, only the stored-file object made from the
    // path.
    model.addProjectFile(ProjectFile(odd));
    QCOMPARE(model.editingIndex(), -1);
    model.markAsEditing(1);
    // Row 9 does not exist, so the mark has to stay on row 1 instead of being moved or cleared.
    model.markAsEditing(9);
    QCOMPARE(model.editingIndex(), 1);
    QVERIFY(!model.getItemByIndex(0).editing());

    // No stored row yet: one is made, named after the whole file name.
    model.saveFileStatus(odd, 4, 2, 6, 30);
    const OpenFileItem item = model.getItemByIndex(1);
    QCOMPARE(item.cursorPosition(), 4);
    QCOMPARE(item.selectionStart(), 2);
    QCOMPARE(item.selectionEnd(), 6);
    QCOMPARE(item.scrollContentY(), 30);
    // In a URL, "#" starts the fragment and "?" the query, so a name taken from a parsed address
    // would be cut to "notes ". The whole name shows that the path was handled as a plain file
    // path.
    QCOMPARE(storedFile(odd).name(), QStringLiteral("notes #2?.md"));
    QCOMPARE(storedFile(odd).scrollContentY(), 30);

    // A document gone from the disk keeps what it had.
    QVERIFY(QFile::remove(odd));
    // The values differ from those saved before, so a cursor still at 4 proves that the call was
    // ignored.
    model.saveFileStatus(odd, 9, 9, 9, 9);
    QCOMPARE(model.getItemByIndex(1).cursorPosition(), 4);
    // A path that is not open changes nothing.
    model.saveFileStatus(folder + QStringLiteral("/other.md"), 1, 1, 1, 1);
    QVERIFY(!storedFile(folder + QStringLiteral("/other.md")).isValid());
}

void TestOpenFilesModel::documentsOfAProject()
{
    const QString base = TestEnvironment::makeTempDir(QStringLiteral("projects"));
    // "proj2" begins with the text "proj", so a bare prefix comparison would close its document
    // too. "proj/sub/b.md" checks that nested documents count as the project's.
    for (const char *path : {"proj/a.md", "proj/sub/b.md", "proj2/c.md"}) {
        const QString full = base + QLatin1Char('/') + QLatin1String(path);
        QDir().mkpath(QFileInfo(full).absolutePath());
        // The temporary object creates an empty file and closes it at the end of the statement.
        QFile(full).open(QIODevice::WriteOnly);
    }
    ProjectsTreeModel projects;
    OpenFilesModel model(&projects);
    // The foreign document sits between the two of the project, so the removal has to take rows 0
    // and 2 and step over row 1.
    for (const char *path : {"proj/a.md", "proj2/c.md", "proj/sub/b.md"})
        model.addItem(QFileInfo(QLatin1String(path)).fileName(), base + QLatin1Char('/') + QLatin1String(path), QString());
    model.removeFilesByProjectPath(base + QStringLiteral("/proj"));
    QCOMPARE(model.count(), 1);
    QCOMPARE(model.itemValueOfIndex(0), base + QStringLiteral("/proj2/c.md"));
}

void TestOpenFilesModel::closedBeforeItsFirstWrite()
{
    const QString folder = makeOpenFilesFolder(QStringLiteral("quick"), {QStringLiteral("a.md")});
    ProjectsTreeModel projects;
    OpenFilesModel model(&projects);
    const QString path = folder + QStringLiteral("/a.md");
    model.addItem(QStringLiteral("a.md"), path, QString());
    // Follows the add without any wait, so the document is closed while its first write is still
    // pending.
    model.removeByIndex(0);
    // The pending write stores it as closed: it does not come back next start.
    QTRY_VERIFY(storedFile(path).isValid());
    QVERIFY(!storedFile(path).opened());
    QVERIFY(storedFile(path).recent());
}

void TestOpenFilesModel::renamedMovedAndDeletedFiles()
{
    const QString folder = makeOpenFilesFolder(QStringLiteral("moves"), {"a.md", "b.md", "c.md"});
    ProjectsTreeModel projects;
    OpenFilesModel model(&projects);
    // Only a.md exists on disk here. The other paths are enough for the BackgroundTask signals,
    // which report finished operations and are followed without a look at the files.
    for (const char *name : {"sub/x.md", "sub/deep/y.md", "a.md", "subway/z.md"})
        model.addItem(QFileInfo(QLatin1String(name)).fileName(), folder + QLatin1Char('/') + QLatin1String(name), QString());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    BackgroundTask *task = BackgroundTask::get();

    // A renamed folder moves the documents inside it; their tab text stays.
    emit task->fileRenamed(folder + QStringLiteral("/sub"), folder + QStringLiteral("/notes"));
    QCOMPARE(model.itemValueOfIndex(0), folder + QStringLiteral("/notes/x.md"));
    QCOMPARE(model.itemValueOfIndex(1), folder + QStringLiteral("/notes/deep/y.md"));
    QCOMPARE(model.getItemByIndex(1).itemText(), QStringLiteral("y.md"));
    // A sibling whose name only starts the same stays.
    QCOMPARE(model.itemValueOfIndex(3), folder + QStringLiteral("/subway/z.md"));
    // One dataChanged for each of the two documents under "sub"; a.md and subway/z.md cause none.
    QCOMPARE(changed.count(), 2);

    // A document another program renamed changes its tab text too, once
    // the file shows the move (its inode under the new name); the monitor's
    // guess alone moves nothing. (The gone file's own wait is made long, so
    // that only the proof moves the tab.)
    model.setGoneFileWait(3600 * 1000);
    // Shortens the tree's settling time so that the waits below end quickly.
    projects.setSettleMs(20);
    QVERIFY(projects.openProject(Project(folder)).isValid());
    // What the files are is judged once the project is open.
    QTRY_VERIFY_WITH_TIMEOUT(!projects.hasUnsettledChanges(), 30000);
    // Created after the project has settled, so the passes caused by opening it are not counted.
    QSignalSpy reconciled(&projects, &ProjectsTreeModel::rowsReconciled);
    // The file is really renamed before the signal goes out, because the model follows an outside
    // rename only when the disk bears it out.
    QVERIFY(QFile::rename(folder + QStringLiteral("/a.md"), folder + QStringLiteral("/renamed.md")));
    emit SignalBus::get()->fileRenamedExternally(folder + QStringLiteral("/a.md"),
                                                 folder + QStringLiteral("/renamed.md"));
    QTRY_COMPARE(model.getItemByIndex(2).itemText(), QStringLiteral("renamed.md"));
    QCOMPARE(model.itemValueOfIndex(2), folder + QStringLiteral("/renamed.md"));
    // A deletion and an addition that read as a rename move no tab.
    model.addItem(QStringLiteral("c.md"), folder + QStringLiteral("/c.md"), QString());
    QVERIFY(QFile::remove(folder + QStringLiteral("/c.md")));
    {
        // The inner scope closes this file, so its different text is on disk before the signal
        // pairs it with c.md.
        QFile other(folder + QStringLiteral("/NewCh.md"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("# Another chapter altogether\n");
    }
    // The two checks after the wait would also hold before the pair has been looked at. Requiring
    // one more reconciliation than this count, with nothing unsettled, makes sure they test the
    // verdict.
    const int judged = reconciled.count();
    emit SignalBus::get()->fileRenamedExternally(folder + QStringLiteral("/c.md"),
                                                 folder + QStringLiteral("/NewCh.md"));
    QTRY_VERIFY_WITH_TIMEOUT(reconciled.count() > judged && !projects.hasUnsettledChanges(), 30000);
    QCOMPARE(model.indexOfItemValue(folder + QStringLiteral("/NewCh.md")), -1);
    QVERIFY(model.indexOfItemValue(folder + QStringLiteral("/c.md")) >= 0);
    // Closes the extra tab, so four are left for the counts below: x.md, y.md, renamed.md and
    // subway/z.md.
    model.removeByItemValue(folder + QStringLiteral("/c.md"));
    // Puts the normal wait back. With the hour set above, the last check of this test would time
    // out.
    model.setGoneFileWait(OpenFilesModel::GONE_FILE_WAIT_MS);

    // A moved folder takes its documents along.
    emit task->filesMovedInto({{folder + QStringLiteral("/notes"), folder + QStringLiteral("/archive/notes")}},
                              folder + QStringLiteral("/archive"));
    QCOMPARE(model.itemValueOfIndex(1), folder + QStringLiteral("/archive/notes/deep/y.md"));

    // A deleted folder closes what is inside it.
    emit task->filesDeleted({folder + QStringLiteral("/archive")}, {}, {});
    // The two documents under "archive" were rows 0 and 1, so renamed.md moves up from row 2 to
    // row 0.
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.itemValueOfIndex(0), folder + QStringLiteral("/renamed.md"));
    // So does a document another program deleted, once it had a moment to
    // come back (one written again meanwhile would stay).
    QVERIFY(QFile::remove(folder + QStringLiteral("/renamed.md")));
    emit SignalBus::get()->fileDeletedExternally(folder + QStringLiteral("/renamed.md"));
    // Read straight after the signal: the tab must still be there, unlike after filesDeleted,
    // which closes its tabs at once. The next line then waits for it to go.
    QCOMPARE(model.count(), 2);
    QTRY_COMPARE(model.count(), 1);
}

// The class with Q_OBJECT is defined in a source file, not a header, so its moc output has to be
// included after it.
QUILLORY_TEST_MAIN_GUI(TestOpenFilesModel)
#include "tst_openfilesmodel.moc"
